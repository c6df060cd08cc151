/*
 * Supplies the class objects for an extension and a feature that tests can only reach through the
 * code that creates them by class identifier. The fakes therefore share one log, answered by
 * Extensions: they record calls in it and read from it which results to return and which fields to
 * use. WorkspaceFakes clears the log before it registers the factories, so a test sets its answers
 * after constructing it, and reads the log before it is destroyed.
 */
#include "workspace_fakes.h"

#include "fake_object.h"
#include "test_class.h"

ExtensionLog& Extensions() {
    static ExtensionLog log;
    return log;
}

namespace {

class RecordingExtension final
    : public FakeObject<IClassExtension, IObjectClassEvents, IPersistCustomFeaturesExtension> {
public:
    HRESULT STDMETHODCALLTYPE Init(IClassHelper* helper, IPropertySet* properties) override {
        ExtensionLog& log = Extensions();
        ++log.inits;
        // Cleared first, so a null helper leaves null here and not the class of an earlier Init.
        log.initClass = nullptr;
        if (helper) {
            IClass* c = nullptr;
            helper->get_Class(&c);
            log.initClass = c;
            // The log keeps the bare pointer for comparing identity; the reference from get_Class
            // ends here.
            if (c) c->Release();
        }
        log.initHadProperties = properties != nullptr;
        // A missing Tag, or one that is not a string, leaves the text empty.
        log.initTag.clear();
        if (properties) {
            Variant tag;
            if (SUCCEEDED(properties->GetProperty(BString(u"Tag"), &tag)) && tag.vt == VT_BSTR)
                log.initTag = tag.bstrVal;
        }
        // Returned after everything is recorded, so an Init told to fail is still counted.
        return log.initResult;
    }
    HRESULT STDMETHODCALLTYPE Shutdown() override {
        ++Extensions().shutdowns;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OnCreate(IObject* object) override { return Event("create", object); }
    // Deletions leave no entry in events and do not use eventResult.
    HRESULT STDMETHODCALLTYPE OnDelete(IObject*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnChange(IObject* object) override { return Event("change", object); }

    // A 4-byte header "EXT1"; a record is the 32-bit value of one field.
    HRESULT STDMETHODCALLTYPE WriteHeader(IStream* stream) override { return TsStreamWrite(stream, "EXT1", 4); }
    // Four other bytes are a successful read answered with VARIANT_FALSE; only a failing read
    // gives an error, and then ours is not written.
    HRESULT STDMETHODCALLTYPE ReadHeader(IStream* stream, VARIANT_BOOL* ours) override {
        char text[4] = {};
        HRESULT hr = TsStreamRead(stream, text, 4);
        if (FAILED(hr)) return hr;
        *ours = std::string(text, 4) == "EXT1" ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveFeature(IStream* stream, IFeature* feature) override {
        Variant v;
        HRESULT hr = feature->get_Value(Extensions().recordField, &v);
        // The conversion fixes the record at 4 bytes whatever the field's type, matching what
        // LoadFeature reads: a short 7 is saved as the LONG 7. If reading or converting fails,
        // nothing is written.
        if (SUCCEEDED(hr)) hr = v.ChangeType(VT_I4);
        LONG value = SUCCEEDED(hr) ? v.lVal : 0;
        return SUCCEEDED(hr) ? TsStreamWrite(stream, &value) : hr;
    }
    HRESULT STDMETHODCALLTYPE LoadFeature(IStream* stream, IFeature* feature) override {
        LONG value = 0;
        HRESULT hr = TsStreamRead(stream, &value);
        return SUCCEEDED(hr) ? feature->put_Value(Extensions().recordField, Variant(value)) : hr;
    }

private:
    // Logs the event before it touches the row; a null object is logged with id -1, as in "create
    // -1". With eventField at 0 or above it also writes eventValue into the row, and the result is
    // eventResult whether or not that write succeeded.
    HRESULT Event(const char* what, IObject* object) {
        ExtensionLog& log = Extensions();
        LONG oid = -1;
        if (object) object->get_OID(&oid);
        log.events.push_back(std::string(what) + " " + std::to_string(oid));
        log.lastEventObject = object;
        if (object && log.eventField >= 0) object->put_Value(log.eventField, log.eventValue);
        return log.eventResult;
    }
};

// A custom feature: the database's feature inside, IFeatureProject its own.
class WrappingFeature final : public IFeatureProject {
public:
    WrappingFeature() {
        // Passing this as the outer object makes the feature part of this one, and COM then
        // requires asking for IID_IUnknown. The count refs_ is already 1 here, so paired AddRef
        // and Release calls during creation cannot delete the object.
        TsCreateInstance(CLSID_Feature, this, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner_));
    }
    ~WrappingFeature() {
        if (inner_) inner_->Release();
    }
    // IUnknown must be answered here, not by the inner feature, so that the pair has one COM
    // identity. Other interfaces come from the inner feature, or are refused when it could not be
    // created.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IFeatureProject) {
            *ppv = static_cast<IFeatureProject*>(this);
            AddRef();
            return S_OK;
        }
        return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Project(ISpatialReference*) override {
        ++Extensions().projects;
        return S_OK;
    }

private:
    IUnknown* inner_ = nullptr;
    std::atomic<ULONG> refs_{1};
};

struct MakeExtension {
    // The class has several interfaces that each derive from IUnknown, so the cast picks the one
    // to convert through.
    IUnknown* operator()() const { return static_cast<IClassExtension*>(new RecordingExtension); }
};
struct MakeFeature {
    IUnknown* operator()() const { return static_cast<IFeatureProject*>(new WrappingFeature); }
};
// Static objects, so the registered pointers outlive each WorkspaceFakes.
StaticTestFactory<MakeExtension> extensionFactory;
StaticTestFactory<MakeFeature> featureFactory;

}  // namespace

WorkspaceFakes::WorkspaceFakes() {
    Extensions() = ExtensionLog();
    CoRegisterClassObject(CLSID_RecordingExtension, &extensionFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookies_[0]);
    CoRegisterClassObject(CLSID_WrappingFeature, &featureFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookies_[1]);
}

WorkspaceFakes::~WorkspaceFakes() {
    // A zero cookie stands for a registration that failed, which ok reports, and there is nothing
    // to revoke.
    for (DWORD c : cookies_)
        if (c) CoRevokeClassObject(c);
    Extensions() = ExtensionLog();
}
