// Error information objects and the per-thread slot.
#include <thread>

#include "com_test_util.h"

namespace {

// Any value other than GUID_NULL serves here: reading it back then tells a stored identifier from
// the null one of a fresh object.
KCOM_DEFINE_GUID(IID_Sample, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

// Works through two interfaces of one object: create only writes and info only reads, so each
// value that comes back shows that both share the same fields.
TEST(ComErrorInfo, ObjectAnswersBothInterfacesAndKeepsFields) {
    Ref<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    Ref<IErrorInfo> info;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.out()), S_OK);
    Ref<ICreateErrorInfo> back;
    ASSERT_EQ(info->QueryInterface(IID_ICreateErrorInfo, back.out()), S_OK);
    EXPECT_EQ(back.get(), create.get());
    Ref<IUnknown> a, b;
    ASSERT_EQ(create->QueryInterface(IID_IUnknown, a.out()), S_OK);
    ASSERT_EQ(info->QueryInterface(IID_IUnknown, b.out()), S_OK);
    // COM identity rule: asking any interface of one object for IUnknown must give the same
    // pointer, so equal pointers here prove one object.
    EXPECT_EQ(a.get(), b.get());
    Ref<IUnknown> none;
    EXPECT_EQ(info->QueryInterface(IID_IStream, none.out()), E_NOINTERFACE);
    EXPECT_EQ(none.get(), nullptr);

    // Nothing set yet: null texts, a null identifier, context 0.
    Bstr text;
    EXPECT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(text.get(), nullptr);
    // Starts as a non-null identifier so that GUID_NULL afterwards must have been written by the
    // call.
    GUID guid = IID_IUnknown;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, GUID_NULL);

    // The quotation marks are part of the source and help texts and must come back unchanged.
    OLECHAR source[] = u"\"Source\"", description[] = u"It failed", help[] = u"\"Tolvar.hlp\"";
    EXPECT_EQ(create->SetGUID(IID_Sample), S_OK);
    EXPECT_EQ(create->SetSource(source), S_OK);
    EXPECT_EQ(create->SetDescription(description), S_OK);
    EXPECT_EQ(create->SetHelpFile(help), S_OK);
    EXPECT_EQ(create->SetHelpContext(17), S_OK);
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, IID_Sample);
    // Taking the address of text frees the string it held, so one holder can serve each getter in
    // turn.
    EXPECT_EQ(info->GetSource(&text), S_OK);
    EXPECT_EQ(text.text(), source);
    EXPECT_EQ(info->GetDescription(&text), S_OK);
    EXPECT_EQ(text.text(), description);
    EXPECT_EQ(info->GetHelpFile(&text), S_OK);
    EXPECT_EQ(text.text(), help);
    DWORD context = 0;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 17u);
    EXPECT_EQ(info->GetDescription(nullptr), E_INVALIDARG);
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

// An error object that counts its references, to see the slot let go.
class CountedError : public IErrorInfo {
public:
    // Refuses every interface, so the slot has to manage with AddRef and Release alone.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }
    // Starts at 1 for the test's own reference. Release never deletes, so the object can live on
    // the stack and its count stays readable.
    std::atomic<ULONG> refs{1};
};

TEST(ComErrorInfo, SlotIsPerThreadAndTakingItEmptiesIt) {
    CountedError error;
    ASSERT_EQ(SetErrorInfo(0, &error), S_OK);
    EXPECT_EQ(error.refs, 2u);
    std::thread([] {
        // The non-null start value shows that an empty slot also writes null. The new thread sees
        // S_FALSE although the main thread's slot is filled at this moment.
        IErrorInfo* seen = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(GetErrorInfo(0, &seen), S_FALSE);
        EXPECT_EQ(seen, nullptr);
    }).join();

    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, &error);
    EXPECT_EQ(error.refs, 2u);  // the slot's reference went to the caller
    // Gives back the reference taken over from the slot, bringing the count from 2 to 1. The
    // pointer keeps its old value until the next call overwrites it.
    taken->Release();
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
    EXPECT_EQ(taken, nullptr);

    // Setting over and clearing release the held object.
    SetErrorInfo(0, &error);
    // The same object replaces itself: one reference is added and one released, so the count stays
    // 2 instead of reaching 3.
    SetErrorInfo(0, &error);
    EXPECT_EQ(error.refs, 2u);
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(error.refs, 1u);
    // The first argument is reserved and must be 0.
    EXPECT_EQ(SetErrorInfo(1, &error), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ComErrorInfo, EndingThreadReleasesItsSlot) {
    CountedError error;
    // The count may be read only after join, when the thread has ended and its slot has been
    // released: 1, then 2 while set, then 1 again.
    std::thread([&] { SetErrorInfo(0, &error); }).join();
    EXPECT_EQ(error.refs, 1u);
}

}  // namespace
