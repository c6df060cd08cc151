/*
 * Provides two COM test objects that carry a LONG through a stream: a description that also writes
 * itself as XML and answers a chosen set of interfaces, and a fill symbol that does neither.
 * Objects come from the Create functions with their values set, or blank from the static class
 * objects, to be filled by Load or, for the description, Deserialize. TestDescriptionRegistration
 * makes the class objects available for its lifetime. Both classes count themselves in g_alive, so
 * TestDescriptionsAlive reports them together.
 */
#include "test_description.h"

#include <atomic>
#include <new>

#include "fake_object.h"
#include "grivex/data_sources.h"
#include "grivex/drawing.h"
#include "platform/display.h"
#include "platform/tessum.h"

namespace {

std::atomic<LONG> g_alive{0};

class TestDescription final : public FakeObject<ITestDescription, IPersistStream, IXMLSerialize> {
public:
    TestDescription(LONG value, LONG kinds) : value_(value), kinds_(kinds) { ++g_alive; }

    HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
        if (!value) return E_POINTER;
        *value = value_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG value) override {
        value_ = value;
        // Set even when the new value equals the old one.
        dirty_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_TestDescription;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        // Both numbers go into locals first, so a stream that ends after the kinds leaves the
        // object and its dirty flag as they were.
        LONG kinds = 0, value = 0;
        HRESULT hr = TsStreamRead(stream, &kinds);
        if (SUCCEEDED(hr)) hr = TsStreamRead(stream, &value);
        if (FAILED(hr)) return hr;
        kinds_ = kinds;
        value_ = value;
        dirty_ = false;
        return S_OK;
    }
    // The order must match Load: kinds, then value. The flag is cleared only after both writes
    // succeed, so a failed save still counts as unsaved.
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
        HRESULT hr = TsStreamWrite(stream, &kinds_);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &value_);
        if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        // This is the same name that TestDescriptionRegistration registers, which ties the written
        // element to the class identifier.
        HRESULT hr = data->put_TypeName(BString(u"TestDescription"));
        if (SUCCEEDED(hr)) hr = data->put_TypeNamespace(c_bstr_xml_ns_kelo);
        if (SUCCEEDED(hr)) hr = data->AddInteger(BString(u"Kinds"), kinds_);
        if (SUCCEEDED(hr)) hr = data->AddInteger(BString(u"Value"), value_);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        // Each element name is paired with the member it fills. A missing element is skipped and
        // the member keeps its value. Members are filled directly, so when Value fails to read,
        // Kinds may already have changed.
        for (auto [name, field] : {std::pair{u"Kinds", &kinds_}, std::pair{u"Value", &value_}}) {
            LONG index = -1;
            if (data->Find(BString(name), &index) != S_OK) continue;
            HRESULT hr = data->GetInteger(index, field);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

private:
    ~TestDescription() override { --g_alive; }
    // The bits of kinds_ decide which description interfaces are answered: kinds 5 (1 + 4) answers
    // IMapServerSourceDescription and IDataSourceDescription but not ILayerDrawingDescription, and
    // 0 answers none. The pointer returned is the ITestDescription one in each case, so a caller
    // may rely only on the IUnknown methods at its start.
    void* QueryOther(REFIID riid) override {
        bool answers = (riid == IID_IMapServerSourceDescription && (kinds_ & kTestSource)) ||
                       (riid == IID_ILayerDrawingDescription && (kinds_ & kTestDrawing)) ||
                       (riid == IID_IDataSourceDescription && (kinds_ & kTestDataSource));
        return answers ? static_cast<ITestDescription*>(this) : nullptr;
    }

    LONG value_;
    LONG kinds_;
    // A new object has not been saved yet, so it starts dirty until a Load or a clearing Save
    // succeeds.
    bool dirty_ = true;
};

class TestFillSymbol final : public FakeObject<ITestDescription, IPersistStream, IFillSymbol, ISymbol> {
public:
    explicit TestFillSymbol(LONG value) : value_(value) { ++g_alive; }

    HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
        if (!value) return E_POINTER;
        *value = value_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG value) override {
        value_ = value;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_TestFillSymbol;
        return S_OK;
    }
    // No flag is kept here, so the symbol reports itself dirty even straight after a Save that was
    // asked to clear it.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override { return TsStreamRead(stream, &value_); }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override { return TsStreamWrite(stream, &value_); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return Null(color); }
    // The colour is accepted and dropped, so get_Color still gives null afterwards. The outline
    // behaves the same way.
    HRESULT STDMETHODCALLTYPE put_Color(IColor*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Outline(ILineSymbol** outline) override { return Null(outline); }
    HRESULT STDMETHODCALLTYPE put_Outline(ILineSymbol*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetupDC(LONG, ITransformation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG, ITransformation*, IGeometry*, IPolygon*) override {
        return E_NOTIMPL;
    }

private:
    ~TestFillSymbol() override { --g_alive; }
    // Success with a null result tells the caller that nothing is set, which differs from a failed
    // call.
    template <class T> static HRESULT Null(T** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }
    LONG value_;
};

struct MakeTestFillSymbol {
    TestFillSymbol* operator()() const { return new (std::nothrow) TestFillSymbol(0); }
};
StaticTestFactory<MakeTestFillSymbol> g_fillSymbolFactory;

// Kinds start at 0, so an object made by class identifier answers none of the three description
// interfaces until it has been read. A holder has to load it before asking for one of them.
struct MakeTestDescription {
    TestDescription* operator()() const { return new (std::nothrow) TestDescription(0, 0); }
};
// Static storage is needed because the factory's AddRef and Release keep no real count, so a
// registration does not prolong its life.
StaticTestFactory<MakeTestDescription> g_factory;

}  // namespace

HRESULT CreateTestDescription(LONG value, LONG kinds, ITestDescription** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) TestDescription(value, kinds);
    // The nothrow allocation gives null on failure, so the output is already null when the error
    // is returned.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The reference gained from QueryInterface is released here, so the caller's own count is
// unchanged. A stored value of -1 looks the same as the failure result.
LONG TestDescriptionValue(IUnknown* object) {
    ITestDescription* description = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_ITestDescription, reinterpret_cast<void**>(&description))))
        return -1;
    LONG value = -1;
    description->get_Value(&value);
    description->Release();
    return value;
}

HRESULT CreateTestFillSymbol(LONG value, ITestDescription** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) TestFillSymbol(value);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The base registers the description and the member registers the fill symbol, in that order, and
// destruction undoes them in reverse. The inherited result() reports on the description's
// registration.
TestDescriptionRegistration::TestDescriptionRegistration()
    : TestClassRegistration(CLSID_TestDescription, u"TestDescription", &g_factory),
      fillSymbol_(CLSID_TestFillSymbol, u"TestFillSymbol", &g_fillSymbolFactory) {}

LONG TestDescriptionsAlive() { return g_alive.load(); }
