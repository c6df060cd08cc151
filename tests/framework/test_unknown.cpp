// The component base: counting, identity, the tear-offs and the error
// reporter, on classes made for these tests.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "counting_outer.h"
#include "framework/unknown.h"
#include "grivex_strings.h"
#include "module_lock_test.h"
#include "platform/tessum.h"
#include "taken_error.h"
#include "test_strings.h"

namespace grivex {
namespace {

KCOM_DEFINE_GUID(CLSID_Plain, "{2F7A8B9C-1D2E-4F30-8A41-5B6C7D8E9F01}");
KCOM_DEFINE_GUID(CLSID_Reporting, "{3E8B9CAD-2E3F-4041-9B52-6C7D8E9FA012}");
KCOM_DEFINE_GUID(IID_Failing, "{4F9CADBE-3F40-4152-AC63-7D8E9FA0B123}");

// Shared by every Plain object in this program, so a test that counts final releases must zero it
// just before the release it measures.
int finalReleases = 0;

class Plain : public ComClass<Plain> {
public:
    static constexpr const WCHAR* kClassName = u"Plain";
    static constexpr const CLSID& kClsid = CLSID_Plain;
    explicit Plain(IUnknown* outer) : ComClass(outer) {}
    void FinalRelease() override { ++finalReleases; }
};

// A class that names an error source and a help file, as the rich-error
// classes do.
class Reporting : public ComClass<Reporting> {
public:
    static constexpr const WCHAR* kClassName = u"Reporting";
    static constexpr const CLSID& kClsid = CLSID_Reporting;
    explicit Reporting(IUnknown* outer) : ComClass(outer) {}
    const WCHAR* GetErrorSource() override { return u"\"Reporting\""; }
    const WCHAR* GetHelpFile() override { return u"\"Tolvar.hlp\""; }
};

// An object made by another object: no class identifier of its own.
class Nameless : public Unknown {
public:
    explicit Nameless(IUnknown* outer) : Unknown(outer) {}
};

// A class that answers ISupportErrorInfo from its own interface table,
// without naming an error source.
class OwnTable : public ComClass<OwnTable, ISupportErrorInfo> {
public:
    static constexpr const WCHAR* kClassName = u"OwnTable";
    static constexpr const CLSID& kClsid = CLSID_Plain;
    explicit OwnTable(IUnknown* outer) : ComClass(outer) {}
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

// The pointer returned carries a reference of its own, which the caller must release. A failed
// query only records a failure and the test runs on, so a caller that could meet a null pointer
// asserts on the result before using it.
template <class I>
I* Query(IUnknown* object, REFIID iid) {
    I* out = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&out)));
    return out;
}

using UnknownTest = ModuleLockTest;

TEST_F(UnknownTest, CountsFromOneAndDestroysAtZero) {
    // Later counts are compared with this starting value and not with zero, so locks already held
    // do not matter. A new object adds one lock and its last release takes it away.
    LONG before = ModuleLockCount.load();
    Plain* object = new Plain(nullptr);
    EXPECT_EQ(before + 1, ModuleLockCount.load());
    EXPECT_EQ(object->InternalUnknown(), object->ControllingUnknown());
    // The count is one after construction, without any AddRef: AddRef answers 2, the first Release
    // 1, and the second Release 0, which destroys the object.
    EXPECT_EQ(2u, object->AddRef());
    EXPECT_EQ(1u, object->Release());
    finalReleases = 0;
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1, finalReleases);
    EXPECT_EQ(before, ModuleLockCount.load());
}

// Objects live in the component runtime's object storage: made on one
// thread and released on another, they leave no module lock and no live
// block behind, and the storage kept for reuse counts as no object.
TEST_F(UnknownTest, ObjectsReleasedOnAnotherThreadLeaveNothingLive) {
    KcomObjectPoolTotals before{};
    KcomObjectPoolState(&before);
    const LONG locks = ModuleLockCount.load();
    std::vector<IUnknown*> objects;
    std::thread maker([&] {
        // No AddRef is made here: the vector holds each object's construction reference, so a
        // single Release on the other thread must answer 0. The vector needs no lock, because the
        // maker is joined before the releaser starts to read it.
        for (int i = 0; i < 3000; ++i) objects.push_back((new Plain(nullptr))->InternalUnknown());
    });
    maker.join();
    EXPECT_EQ(locks + 3000, ModuleLockCount.load());
    std::thread releaser([&] {
        for (IUnknown* object : objects) EXPECT_EQ(0u, object->Release());
    });
    releaser.join();
    EXPECT_EQ(locks, ModuleLockCount.load());
    KcomObjectPoolTotals after{};
    KcomObjectPoolState(&after);
    EXPECT_EQ(before.live, after.live);
    // The kept blocks are checked only where pooling is in use. All 3000 objects were freed by
    // then, so at least that many blocks must remain; more is fine, since earlier tests may have
    // left some.
    if (after.pooled) {
        EXPECT_GE(after.kept, 3000u);
    }
}

TEST_F(UnknownTest, AnswersIUnknownWithItsInternalUnknown) {
    Plain* object = new Plain(nullptr);
    IUnknown* first = Query<IUnknown>(object->InternalUnknown(), IID_IUnknown);
    IUnknown* second = Query<IUnknown>(object->InternalUnknown(), IID_IUnknown);
    EXPECT_EQ(object->InternalUnknown(), first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
    // Starting from a value that is not null shows that the failed query itself wrote the null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IPersistStream, &out));
    EXPECT_EQ(nullptr, out);
    first->Release();
    second->Release();
    // Two successful queries added two references, both released above, and the failed ones added
    // none, so the construction reference is the last.
    EXPECT_EQ(0u, object->Release());
}

TEST_F(UnknownTest, SupportErrorInfoOnlyWithAnErrorSource) {
    Plain* plain = new Plain(nullptr);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, plain->QueryInterface(IID_ISupportErrorInfo, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0u, plain->Release());

    Reporting* reporting = new Reporting(nullptr);
    ISupportErrorInfo* first = Query<ISupportErrorInfo>(reporting->InternalUnknown(), IID_ISupportErrorInfo);
    ISupportErrorInfo* second = Query<ISupportErrorInfo>(reporting->InternalUnknown(), IID_ISupportErrorInfo);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);  // made anew on every query
    EXPECT_EQ(S_OK, first->InterfaceSupportsErrorInfo(IID_Failing));
    EXPECT_EQ(S_OK, first->InterfaceSupportsErrorInfo(IID_IUnknown));
    // One reference from construction and one from each of the two tear-offs make 3.
    EXPECT_EQ(3u, reporting->RefCountForTesting());  // each tear-off holds the object
    // The construction reference goes first, on purpose: the object must outlive it through the
    // tear-offs. Their releases then answer 0 each, which is the count of the tear-off and not of
    // the object, for after the first of them the object still has one reference left.
    EXPECT_EQ(2u, reporting->Release());
    EXPECT_EQ(0u, first->Release());
    EXPECT_EQ(0u, second->Release());
}

TEST_F(UnknownTest, OwnInterfacesForwardToThePlainObjectItself) {
    OwnTable* object = new OwnTable(nullptr);
    ISupportErrorInfo* first = Query<ISupportErrorInfo>(object->InternalUnknown(), IID_ISupportErrorInfo);
    ISupportErrorInfo* second = Query<ISupportErrorInfo>(first, IID_ISupportErrorInfo);
    EXPECT_EQ(first, second);  // its own table, not a tear-off
    // The construction reference, first and second make 3. AddRef and Release through the
    // interface move this same count, where a tear-off would answer with a count of its own.
    EXPECT_EQ(3u, object->RefCountForTesting());
    EXPECT_EQ(4u, first->AddRef());
    EXPECT_EQ(3u, first->Release());
    IUnknown* unknown = Query<IUnknown>(first, IID_IUnknown);
    EXPECT_EQ(object->InternalUnknown(), unknown);
    EXPECT_EQ(E_POINTER, first->QueryInterface(IID_IUnknown, nullptr));
    // The query for IUnknown raised the count to 4. These three releases bring it to 1, and the
    // release through the internal unknown must then answer 0.
    unknown->Release();
    second->Release();
    first->Release();
    EXPECT_EQ(0u, object->InternalUnknown()->Release());
}

TEST_F(UnknownTest, AnAggregatedObjectsInterfacesAnswerAsTheOuterObject) {
    LONG outers = CountingOuter::Alive();
    CountingOuter* outer = new CountingOuter;
    OwnTable* object = new OwnTable(outer);
    // From here on the test never releases the inner object itself; its life is tied to the outer
    // object.
    outer->Aggregate(object->InternalUnknown());
    EXPECT_EQ(static_cast<IUnknown*>(outer), object->ControllingUnknown());

    ISupportErrorInfo* own = Query<ISupportErrorInfo>(outer, IID_ISupportErrorInfo);
    // The outer object had one reference from construction and the query added the second. The
    // inner object's count stays at 1, because its interface passes AddRef and Release on to the
    // outer object.
    EXPECT_EQ(2u, outer->Count());
    EXPECT_EQ(3u, own->AddRef());  // the outer object's count, not the inner one's
    EXPECT_EQ(2u, own->Release());
    EXPECT_EQ(1u, object->RefCountForTesting());
    IUnknown* unknown = Query<IUnknown>(own, IID_IUnknown);
    EXPECT_EQ(static_cast<IUnknown*>(outer), unknown);
    unknown->Release();
    // The internal unknown still answers for itself.
    IUnknown* internal = Query<IUnknown>(object->InternalUnknown(), IID_IUnknown);
    // This is the one pointer that must not pass calls on: the outer object uses it to reach and
    // count the inner one. So the query raises the inner count from 1 to 2 and the outer count
    // stays as it was.
    EXPECT_EQ(object->InternalUnknown(), internal);
    EXPECT_EQ(2u, object->RefCountForTesting());
    internal->Release();

    // A tear-off holds the outer object and queries through it.
    IClassID* identity = Query<IClassID>(own, IID_IClassID);
    EXPECT_EQ(3u, outer->Count());
    ISupportErrorInfo* again = Query<ISupportErrorInfo>(identity, IID_ISupportErrorInfo);
    // The query made on the tear-off goes to the outer object and comes back with the inner
    // object's own table, the same pointer as before. It adds a fourth reference to the outer
    // object.
    EXPECT_EQ(own, again);
    EXPECT_EQ(4u, outer->Count());
    again->Release();
    own->Release();
    // The count falls from 4 to 3 with again, to 2 with own and to 1 here. The last reference
    // belongs to the tear-off, so releasing identity destroys the outer object as well.
    EXPECT_EQ(1u, outer->Release());  // the tear-off keeps it
    EXPECT_EQ(outers + 1, CountingOuter::Alive());
    EXPECT_EQ(0u, identity->Release());
    EXPECT_EQ(outers, CountingOuter::Alive());
}

TEST_F(UnknownTest, ClassIdTearOffOfAnObjectWithoutAClass) {
    Nameless* object = new Nameless(nullptr);
    IClassID* identity = Query<IClassID>(object->InternalUnknown(), IID_IClassID);
    ASSERT_NE(nullptr, identity);
    // The identifier is written, as the null class, never left as it was.
    CLSID clsid = CLSID_Plain;
    EXPECT_EQ(S_OK, identity->get_CLSID(&clsid));
    EXPECT_EQ(CLSID_NULL, clsid);
    BSTR progId = nullptr;
    EXPECT_TRUE(FAILED(identity->get_ProgID(&progId)));
    EXPECT_EQ(nullptr, progId);
    EXPECT_EQ(E_POINTER, identity->get_ProgID(nullptr));
    // The tear-off still holds the object, so this answers 1. The release of the tear-off then
    // ends both.
    EXPECT_EQ(1u, object->Release());
    EXPECT_EQ(0u, identity->Release());
}

// Sets error information that a test can recognise.
void SetMarkerError() {
    ICreateErrorInfo* create = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    create->SetDescription(const_cast<LPOLESTR>(u"marker"));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    // The thread's error slot takes its own reference, so both local pointers can be released
    // afterwards.
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
}

class ReportErrorTest : public ModuleLockTest {
protected:
    // Takes whatever error the test left on the thread, so that it cannot be mistaken for the next
    // test's error, and does so before the base fixture's own teardown.
    void TearDown() override {
        TakeError();
        ModuleLockTest::TearDown();
    }
    ScopedTestStrings strings_{ResourceInstance};
};

TEST_F(ReportErrorTest, SetsTheEntrysTextWithTheClassesSourceAndHelpFile) {
    Reporting* object = new Reporting(nullptr);
    // ReportError hands back the code it was given, so a method can report and return in one
    // statement.
    EXPECT_EQ(E_INVALIDARG, object->ReportError(E_INVALIDARG, IDS_TEST_FAILED, IID_Failing));
    TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(String(kTestFailedText), error.description);
    EXPECT_EQ(String(u"\"Reporting\""), error.source);
    EXPECT_EQ(String(u"\"Tolvar.hlp\""), error.helpFile);
    EXPECT_EQ(0u, error.helpContext);
    EXPECT_EQ(IID_Failing, error.guid);
    object->Release();
}

TEST_F(ReportErrorTest, AClassWithoutSourceOrHelpFileReportsThemEmpty) {
    Plain* object = new Plain(nullptr);
    EXPECT_EQ(E_FAIL, object->ReportError(E_FAIL, IDS_TEST_FAILED, IID_Failing));
    TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(String(kTestFailedText), error.description);
    // Missing source and help file must come out as empty strings while the report itself is still
    // made, with the same description as for a class that has both.
    EXPECT_TRUE(error.source.IsEmpty());
    EXPECT_TRUE(error.helpFile.IsEmpty());
    EXPECT_EQ(0u, error.helpContext);
    object->Release();
}

TEST_F(ReportErrorTest, AnEmptyEntryLeavesTheThreadsErrorAlone) {
    Reporting* object = new Reporting(nullptr);
    for (UINT id : {IDS_TEST_EMPTY, UINT(54321)}) {
        SCOPED_TRACE(id);
        // The marker is set anew in each pass, because TakeError has removed the one from the pass
        // before. Finding it afterwards shows that ReportError neither replaced nor cleared the
        // thread's error.
        SetMarkerError();
        EXPECT_EQ(E_NOTIMPL, object->ReportError(E_NOTIMPL, id, IID_Failing));
        TakenError error = TakeError();
        ASSERT_TRUE(error.present);
        EXPECT_EQ(String(u"marker"), error.description);
    }
    // And a success code comes back as it went in.
    EXPECT_EQ(S_FALSE, object->ReportError(S_FALSE, IDS_TEST_EMPTY, IID_Failing));
    object->Release();
}

}  // namespace
}  // namespace grivex
