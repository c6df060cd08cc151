// Renderers and the helper factories of layer drawing descriptions (see
// platform/carto_drawing.h).
#include <atomic>

#include "platform/carto.h"
#include "value_object.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- renderers
struct SymbolRendererState {
    ComPtr<ISymbol> symbol;
    String label;
};

// The fields live in a separate state struct so that Persist and Xml can be static functions
// walking the same data as the getters and setters. A new field has to be added to both of them as
// well as to the struct.
class SingleSymbolRenderer final
    : public ValueObject<SingleSymbolRenderer, SymbolRendererState, IFeatureRenderer, ISingleSymbolRenderer,
                         IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SingleSymbolRenderer;
    static constexpr const WCHAR* kTypeName = u"SingleSymbolRenderer";

    // The order of the chained calls is the order in the stream: symbol first, then label.
    static void Persist(StreamIO& io, State& s) { io.Object(s.symbol).Text(s.label); }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Symbol", s.symbol, u"Symbol");
        io.Text(u"Label", s.label, !s.label.IsEmpty());
    }

    HRESULT STDMETHODCALLTYPE get_Symbol(ISymbol** symbol) override { return state_.symbol.CopyTo(symbol); }
    // Null is accepted and leaves the renderer without a symbol; the call succeeds either way.
    HRESULT STDMETHODCALLTYPE putref_Symbol(ISymbol* symbol) override {
        state_.symbol.Reset(symbol);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Label(BSTR* label) override { return CopyText(state_.label, label); }
    HRESULT STDMETHODCALLTYPE put_Label(BSTR label) override { return PutText(&state_.label, label); }
};

struct StretchRendererState {
    LONG band = 0;
    String label;
};

class StretchRasterRenderer final
    : public ValueObject<StretchRasterRenderer, StretchRendererState, IRasterRenderer, IStretchRasterRenderer,
                         IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_StretchRasterRenderer;
    static constexpr const WCHAR* kTypeName = u"StretchRasterRenderer";

    static void Persist(StreamIO& io, State& s) { io.Value(s.band).Text(s.label); }
    static void Xml(XmlIO& io, State& s) {
        io.Integer(u"BandIndex", s.band);
        io.Text(u"Label", s.label, !s.label.IsEmpty());
    }

    HRESULT STDMETHODCALLTYPE get_BandIndex(LONG* band) override { return Answer(band, state_.band); }
    // The band is stored as given, negative numbers included; no raster is at hand here to compare
    // it with.
    HRESULT STDMETHODCALLTYPE put_BandIndex(LONG band) override {
        state_.band = band;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Label(BSTR* label) override { return CopyText(state_.label, label); }
    HRESULT STDMETHODCALLTYPE put_Label(BSTR label) override { return PutText(&state_.label, label); }
};

// ---------------------------------------------------------------- helper factories
// The library's drawing descriptions, which the helpers make.
KCOM_DEFINE_GUID(kFeatureDescriptionClass, "{AA66C2BA-55BF-4EAA-80AF-648B80228103}");
// Each of the two ids becomes the kDescriptionClass of one helper below, and DrawingHelper::Make
// instantiates it.
KCOM_DEFINE_GUID(kRasterDescriptionClass, "{426F6A04-908C-4749-9AD8-AFF17221C581}");

// What the tests read and set; one record for the process.
struct HelperRecord {
    // Two kinds of count: the made counters rise only after a helper object was created, the call
    // counters on each call, even one that then fails.
    std::atomic<LONG> featureMade{0}, rasterMade{0}, createCalls{0}, createExCalls{0};
    std::atomic<bool> failFeature{false}, failRaster{false}, dropRasterExtended{false};
    // These are bare pointer values without a reference or a copy of the text. They serve to
    // compare with what a caller passed and must not be followed once the caller has let go of the
    // objects.
    std::atomic<IUnknown*> layer{nullptr};
    std::atomic<BSTR> first{nullptr}, second{nullptr};
    std::atomic<IUnknown*> object{nullptr};
    std::atomic<LONG> value{0};
    std::atomic<ILayerDrawingDescription**> out{nullptr};
} record;

// Both interfaces are required, so a layer that offers only IFeatureLayer is not served. CanCreate
// and Make rule out null before they come here.
bool IsFeatureLayer(IUnknown* layer) {
    return QueryAs<IFeatureLayer>(layer) && QueryAs<IDisplayFeatureLayer>(layer);
}
bool IsRasterLayer(IUnknown* layer) { return bool(QueryAs<IRasterLayer>(layer)); }

// One helper: Kind names its layers and the description it makes.
template <class Derived>
class DrawingHelper : public ComObject<Derived, ILayerDrawingDescriptionFactory2> {
public:
    static constexpr const WCHAR* kTypeName = nullptr;

    // Makes the helper object itself; the two-argument Create further down makes a description and
    // differs only in its parameter types. Failing, Made, Serves and kDescriptionClass come from
    // Derived and are bound at compile time, so a new helper must supply all four.
    static HRESULT Create(REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Tested after the result is cleared, so a forced failure leaves a null pointer and,
        // because Made is not reached, an unchanged count.
        if (Derived::Failing()) return E_OUTOFMEMORY;
        // The base has to be named in full: a plain Create(riid, ppv) would find this very
        // function and recurse without end.
        HRESULT hr = ComObject<Derived, ILayerDrawingDescriptionFactory2>::Create(riid, ppv);
        if (SUCCEEDED(hr)) Derived::Made();
        return hr;
    }

    // A layer of the wrong kind is not an error here: the answer is a false flag. Only a null
    // argument gives E_POINTER.
    HRESULT STDMETHODCALLTYPE CanCreate(IUnknown* layer, VARIANT_BOOL* canCreate) override {
        if (!layer || !canCreate) return E_POINTER;
        return AnswerFlag(canCreate, Derived::Serves(layer));
    }
    HRESULT STDMETHODCALLTYPE Create(IUnknown* layer, ILayerDrawingDescription** description) override {
        // Counted before Make looks at the arguments, so a refused call shows up too. The
        // arguments recorded by an earlier CreateEx stay as they were.
        ++record.createCalls;
        return Make(layer, description);
    }
    HRESULT STDMETHODCALLTYPE CreateEx(IUnknown* layer, BSTR first, BSTR second, IUnknown* object, LONG value,
                                       ILayerDrawingDescription** description) override {
        // The arguments are recorded before they are checked, and each call overwrites those of
        // the one before. Only layer and description go on to Make; the strings, the object and
        // the value have no influence on the result.
        ++record.createExCalls;
        record.layer = layer;
        record.first = first;
        record.second = second;
        record.object = object;
        record.value = value;
        record.out = description;
        return Make(layer, description);
    }

private:
    // Shared end of Create and CreateEx. The layer only decides whether a description is made and
    // is not handed to it: a raster layer given to the feature helper yields E_INVALIDARG and a
    // null description.
    static HRESULT Make(IUnknown* layer, ILayerDrawingDescription** description) {
        if (!layer || !description) return E_POINTER;
        *description = nullptr;
        if (!Derived::Serves(layer)) return E_INVALIDARG;
        return TsCreateInstance(Derived::kDescriptionClass, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ILayerDrawingDescription, reinterpret_cast<void**>(description));
    }
};

class FeatureLayerDrawingDescriptionFactory final : public DrawingHelper<FeatureLayerDrawingDescriptionFactory> {
public:
    static constexpr const CLSID& kClsid = CLSID_FeatureLayerDrawingDescriptionFactory;
    static constexpr const CLSID& kDescriptionClass = kFeatureDescriptionClass;
    static bool Serves(IUnknown* layer) { return IsFeatureLayer(layer); }
    static bool Failing() { return record.failFeature; }
    static void Made() { ++record.featureMade; }
};

class RasterLayerDrawingDescriptionFactory final : public DrawingHelper<RasterLayerDrawingDescriptionFactory> {
public:
    static constexpr const CLSID& kClsid = CLSID_RasterLayerDrawingDescriptionFactory;
    static constexpr const CLSID& kDescriptionClass = kRasterDescriptionClass;
    static bool Serves(IUnknown* layer) { return IsRasterLayer(layer); }
    static bool Failing() { return record.failRaster; }
    static void Made() { ++record.rasterMade; }

    // The switch is read on each query, so it also acts on helpers that already exist. It hides
    // just the extended interface; a query for another one goes on to the base as usual.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (record.dropRasterExtended && riid == IID_ILayerDrawingDescriptionFactory2) {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return DrawingHelper::QueryInterface(riid, ppv);
    }
};

const Classes<SingleSymbolRenderer, StretchRasterRenderer, FeatureLayerDrawingDescriptionFactory,
              RasterLayerDrawingDescriptionFactory>
    registered;
// Holders read their renderers with these fallback types.
const TypeAlias featureRenderer{u"FeatureRenderer", CLSID_SingleSymbolRenderer};
const TypeAlias rasterRenderer{u"RasterRenderer", CLSID_StretchRasterRenderer};

}  // namespace
}  // namespace ksys

KCARTO_DRAWING_API void KcartoDrawingHelpersReset() {
    using ksys::record;
    // Assigning to an atomic yields the plain value, which is why one chain can run through
    // several fields. Each store is atomic by itself, the reset as a whole is not.
    record.featureMade = record.rasterMade = record.createCalls = record.createExCalls = 0;
    record.failFeature = record.failRaster = record.dropRasterExtended = false;
    // The pointers are only forgotten; there is nothing to release, since the record holds no
    // references.
    record.layer = nullptr;
    record.first = record.second = nullptr;
    record.object = nullptr;
    record.value = 0;
    record.out = nullptr;
}

KCARTO_DRAWING_API KcartoDrawingHelperRecord KcartoDrawingHelpersRecord() {
    using ksys::record;
    // The values are matched by position, so their order must follow the fields of
    // KcartoDrawingHelperRecord. They are loaded one after another, and a helper call running
    // meanwhile can leave a mix of old and new.
    return {record.featureMade, record.rasterMade, record.createCalls, record.createExCalls, record.layer,
            record.first,       record.second,     record.object,      record.value,         record.out};
}

// Sets both switches each time: passing TRUE, FALSE makes the feature helper fail and at once lets
// the raster helper work again.
KCARTO_DRAWING_API void KcartoDrawingHelpersFailCreation(BOOL feature, BOOL raster) {
    ksys::record.failFeature = feature != FALSE;
    ksys::record.failRaster = raster != FALSE;
}

KCARTO_DRAWING_API void KcartoDrawingHelpersDropRasterExtended(BOOL drop) {
    ksys::record.dropRasterExtended = drop != FALSE;
}
