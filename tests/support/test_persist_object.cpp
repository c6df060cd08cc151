/*
 * Provides a persistable object with a number, a text and a dirty flag, stored as a stream or as
 * XML. The setters mark it changed, and a successful Load or a Save asked to do so marks it clean.
 * CreateTestPersistObject returns one with its values set, while the class object used by
 * TestPersistObjectRegistration makes an empty one for a reader to fill. Living objects of both
 * origins are counted together.
 */
#include "test_persist_object.h"

#include <atomic>
#include <new>

#include "fake_object.h"
#include "test_class.h"

namespace {

std::atomic<LONG> g_alive{0};

class TestPersistObject final : public FakeObject<ITestPersistObject, IPersistStream, IXMLSerialize> {
public:
    TestPersistObject() { ++g_alive; }

    HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
        if (!value) return E_POINTER;
        *value = value_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG value) override {
        value_ = value;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = SysAllocString(text_.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Text(BSTR text) override {
        // SysStringLen takes the length stored with the string and gives 0 for null.
        text_ = String(text, SysStringLen(text));
        dirty_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_TestPersistObject;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stm) override {
        // Both parts are read into locals, so a failure in the text leaves the old value, text and
        // dirty flag together.
        LONG value = 0;
        String text;
        HRESULT hr = TsStreamRead(stm, &value);
        if (SUCCEEDED(hr)) hr = text.Read(stm);
        if (FAILED(hr)) return hr;
        value_ = value;
        text_ = text;
        dirty_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stm, BOOL clearDirty) override {
        HRESULT hr = TsStreamWrite(stm, &value_);
        if (SUCCEEDED(hr)) hr = text_.Write(stm);
        // A failed write keeps the object dirty, so the change is not taken as saved.
        if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // Two bytes for each UTF-16 unit plus 8 fixed bytes, 4 of them for the value: "abc" gives
        // 8 + 2 * 3 = 14.
        size->QuadPart = 8 + 2 * text_.Length();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        HRESULT hr = data->put_TypeName(BString(u"TestPersistObject"));
        if (SUCCEEDED(hr)) hr = data->put_TypeNamespace(c_bstr_xml_ns_kelo);
        if (SUCCEEDED(hr)) hr = data->AddInteger(BString(u"Value"), value_);
        if (SUCCEEDED(hr)) hr = data->AddString(BString(u"Text"), BString(text_.c_str()));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        LONG index = -1;
        // An absent element is not an error and leaves its member alone, so a blank object keeps 0
        // or empty text.
        if (data->Find(BString(u"Value"), &index) == S_OK) {
            HRESULT hr = data->GetInteger(index, &value_);
            if (FAILED(hr)) return hr;
        }
        if (data->Find(BString(u"Text"), &index) == S_OK) {
            BString text;
            HRESULT hr = data->GetString(index, &text);
            if (FAILED(hr)) return hr;
            text_ = String(text.get(), text.Length());
        }
        return S_OK;
    }

private:
    ~TestPersistObject() override { --g_alive; }

    LONG value_ = 0;
    String text_;
    // A blank object starts clean, so IsDirty gives S_FALSE until a setter is called.
    bool dirty_ = false;
};

struct MakeTestPersistObject {
    TestPersistObject* operator()() const { return new (std::nothrow) TestPersistObject(); }
};
StaticTestFactory<MakeTestPersistObject> g_factory;

}  // namespace

TestPersistObjectRegistration::TestPersistObjectRegistration()
    : TestClassRegistration(CLSID_TestPersistObject, u"TestPersistObject", &g_factory) {}

HRESULT CreateTestPersistObject(LONG value, const WCHAR* text, ITestPersistObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ITestPersistObject* obj = new (std::nothrow) TestPersistObject();
    if (!obj) return E_OUTOFMEMORY;
    // The values go in through the setters, so the object is handed out dirty. A test that needs a
    // clean one has to save it with clearDirty first.
    obj->put_Value(value);
    BString b(text);
    obj->put_Text(b);
    *out = obj;
    return S_OK;
}

// Falls when an object is destroyed, not when a single reference is released, so a count that
// stays up points to a reference still held.
LONG TestPersistObjectsAlive() { return g_alive.load(); }
