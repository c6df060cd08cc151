/*
 * Provides a collection element that holds a number and the interface identifier it answers, and
 * that can be stored as a stream, XML, a JSON object or a JSON array. CreateTestElement sets the
 * identifier and the JSON mode, while the class object makes a default element for a reader to
 * fill. Each successful read ends in CountRead, which counts down to an armed allocation failure,
 * so a test can make the step after a read fail. The countdown and the count of living elements
 * are shared by the whole process.
 */
#include "test_element.h"

#include <atomic>
#include <new>

#include "fake_object.h"
#include "grivex/map_description.h"
#include "test_class.h"

namespace {

std::atomic<LONG> g_alive{0};
std::atomic<LONG> g_readsBeforeAllocationFailure{0};

// Counts one finished read; the last one allowed arms the heap to fail.
void CountRead() {
    // With the count at 2, the first read lowers it to 1 and does nothing more. The second sees
    // fetch_sub return 1, arms the failure and leaves 0, so it fires once and later reads are
    // unaffected.
    LONG left = g_readsBeforeAllocationFailure.load();
    if (left > 0 && g_readsBeforeAllocationFailure.fetch_sub(1) == 1) KcomTestFailAllocationAfter(1);
}

class TestElement final
    : public FakeObject<ITestElement, IPersistStream, IXMLSerialize, IJSONSerialize, IJSONArraySerialize> {
public:
    // The identifier is copied, so the caller's need not outlive the call.
    TestElement(LONG value, const IID& elementIid, TestElementJson json)
        : value_(value), iid_(elementIid), json_(json) {
        ++g_alive;
    }

    HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
        if (!value) return E_POINTER;
        *value = value_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG value) override {
        value_ = value;
        return S_OK;
    }

    // ---- IPersistStream
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_TestElement;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stm) override {
        // The locals keep a short stream from leaving a new identifier beside an old value.
        // CountRead comes last, so a failed read does not use up the countdown.
        IID iid;
        LONG value = 0;
        HRESULT hr = TsStreamRead(stm, &iid);
        if (SUCCEEDED(hr)) hr = TsStreamRead(stm, &value);
        if (FAILED(hr)) return hr;
        iid_ = iid;
        value_ = value;
        CountRead();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stm, BOOL) override {
        // The identifier goes first because Load reads it first.
        HRESULT hr = TsStreamWrite(stm, &iid_);
        return FAILED(hr) ? hr : TsStreamWrite(stm, &value_);
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    // ---- IXMLSerialize
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        HRESULT hr = data->put_TypeName(BString(u"TestElement"));
        if (SUCCEEDED(hr)) hr = data->put_TypeNamespace(c_bstr_xml_ns_kelo);
        if (SUCCEEDED(hr)) hr = data->AddInteger(BString(u"Value"), value_);
        if (SUCCEEDED(hr)) hr = data->AddString(BString(u"Interface"), BString(Guid(iid_).ToString().c_str()));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        LONG index = -1;
        if (data->Find(BString(u"Value"), &index) == S_OK) {
            HRESULT hr = data->GetInteger(index, &value_);
            if (FAILED(hr)) return hr;
        }
        // A missing identifier keeps the current one, but text that is present and does not parse
        // fails the read. By then Value may already have been replaced.
        if (data->Find(BString(u"Interface"), &index) == S_OK) {
            BString text;
            HRESULT hr = data->GetString(index, &text);
            if (FAILED(hr)) return hr;
            if (!Guid::FromString(text, &iid_)) return E_INVALIDARG;
        }
        CountRead();
        return S_OK;
    }

    // ---- IJSONSerialize
    HRESULT STDMETHODCALLTYPE Serialize(IJSONWriter* writer) override {
        if (!writer) return E_POINTER;
        HRESULT hr = writer->WriteString(BString(u"type"), BString(u"TestElement"));
        if (SUCCEEDED(hr)) hr = writer->WriteString(BString(u"interface"), BString(Guid(iid_).ToString().c_str()));
        if (SUCCEEDED(hr)) hr = writer->WriteInteger(BString(u"value"), value_);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IJSONReader* reader) override {
        if (!reader) return E_POINTER;
        VARIANT_BOOL has = VARIANT_FALSE;
        // A failing HasMember is treated like an absent member, so the value is kept. The member
        // names are lower case here, unlike the XML element names.
        if (SUCCEEDED(reader->HasMember(BString(u"value"), &has)) && has) {
            HRESULT hr = reader->ReadInteger(BString(u"value"), &value_);
            if (FAILED(hr)) return hr;
        }
        if (SUCCEEDED(reader->HasMember(BString(u"interface"), &has)) && has) {
            BString text;
            HRESULT hr = reader->ReadString(BString(u"interface"), &text);
            if (FAILED(hr)) return hr;
            if (!Guid::FromString(text, &iid_)) return E_INVALIDARG;
        }
        CountRead();
        return S_OK;
    }

    // ---- IJSONArraySerialize
    HRESULT STDMETHODCALLTYPE SerializeArray(IJSONWriter* writer) override {
        if (!writer) return E_POINTER;
        // Array items have no name, hence the null. The identifier is not written, so an element
        // read back from an array keeps the one it was made with.
        return writer->WriteInteger(nullptr, value_);
    }
    HRESULT STDMETHODCALLTYPE DeserializeArray(IJSONReader* reader) override {
        if (!reader) return E_POINTER;
        HRESULT hr = reader->ReadIntegerAt(0, &value_);
        if (SUCCEEDED(hr)) CountRead();
        return hr;
    }

private:
    ~TestElement() override { --g_alive; }
    // The JSON interfaces answer only in their mode; the element interface
    // a collection asks for is the test element itself.
    bool Answers(REFIID riid) override {
        // The class derives from both JSON interfaces, so they have to be refused here by mode.
        // None matches neither test and turns both away. Other identifiers are not refused at this
        // point.
        if (riid == IID_IJSONSerialize) return json_ == TestElementJson::Object;
        if (riid == IID_IJSONArraySerialize) return json_ == TestElementJson::Array;
        return true;
    }
    // The comparison uses the current iid_, so after a read the element answers the identifier it
    // has read and no longer the one it was created with.
    void* QueryOther(REFIID riid) override { return riid == iid_ ? static_cast<ITestElement*>(this) : nullptr; }

    LONG value_;
    IID iid_;
    TestElementJson json_;
};

// The JSON mode is not part of any stored form, so an element created by class identifier is in
// Object mode even if the one written was in Array mode. The identifier here is only a default
// that reading can replace.
struct MakeTestElement {
    TestElement* operator()() const {
        return new (std::nothrow) TestElement(0, IID_IMapDescription, TestElementJson::Object);
    }
};
StaticTestFactory<MakeTestElement> g_factory;

}  // namespace

HRESULT CreateTestElement(LONG value, ITestElement** out, const IID* elementIid, TestElementJson json) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) TestElement(value, elementIid ? *elementIid : IID_IMapDescription, json);
    // On failure the output is already null.
    return *out ? S_OK : E_OUTOFMEMORY;
}

TestElementRegistration::TestElementRegistration()
    : TestClassRegistration(CLSID_TestElement, u"TestElement", &g_factory) {}

// Compare the count before and after an operation to see whether it released its elements.
LONG TestElementsAlive() { return g_alive.load(); }

// Replaces whatever was left of an earlier countdown. Reads of all elements count towards it, not
// those of a single one.
void TestElementFailAllocationAfterReads(LONG reads) { g_readsBeforeAllocationFailure = reads; }
