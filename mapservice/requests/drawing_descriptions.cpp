/*
 * Stores, exchanges and creates the descriptions that say how a layer is to be drawn. Each
 * description has one row list, PersistRows, for its binary stream, and a Serialize and
 * Deserialize pair for XML; the effect values they move live in the LayerEffectsImpl base. The
 * feature description goes back to its defaults before reading XML, while the raster one keeps
 * what it holds. The factory sorts a layer by the interfaces it answers, asks the matching helper
 * first and turns to the registered factories when no helper serves the layer.
 */
#include "mapservice/requests/drawing_descriptions.h"

#include "platform/carto.h"

namespace grivex {

namespace {

// Serialize and Deserialize share these element names, so changing one makes documents already
// written unreadable for that element.
constexpr WCHAR kFeatureRenderer[] = u"FeatureRenderer";
constexpr WCHAR kRasterRenderer[] = u"RasterRenderer";
constexpr WCHAR kScaleSymbols[] = u"ScaleSymbols";
constexpr WCHAR kTransparency[] = u"Transparency";
constexpr WCHAR kBrightness[] = u"Brightness";
constexpr WCHAR kContrast[] = u"Contrast";
constexpr WCHAR kLabelingDescription[] = u"LabelingDescription";
constexpr WCHAR kSourceLayerID[] = u"SourceLayerID";

constexpr DWORD kCreateContext = 23;

// Both interfaces are required; a layer answering just one of them is not handled as a feature
// layer.
bool IsFeatureLayer(IUnknown* layer) {
    return QueryAs<IDisplayFeatureLayer>(layer) && QueryAs<IFeatureLayer>(layer);
}
bool IsRasterLayer(IUnknown* layer) {
    return bool(QueryAs<IRasterLayer>(layer));
}

// A helper factory of the suite, made once: null when it cannot be made.
template <class I>
void MakeHelper(REFCLSID clsid, ComPtr<I>& helper) {
    // The result is not checked here: on failure the pointer stays null, the caller tests it, and
    // the next request tries again.
    if (!helper) TsCreateInstance(clsid, nullptr, kCreateContext, KCOM_UUIDOF(I), helper.out());
}

}  // namespace

// ---------------------------------------------------------------- feature layer drawing description
HRESULT FeatureLayerDrawingDescription::get_FeatureRenderer(IFeatureRenderer** renderer) {
    return GetRef(renderer_, renderer);
}
HRESULT FeatureLayerDrawingDescription::putref_FeatureRenderer(IFeatureRenderer* renderer) {
    return PutValue(renderer_, renderer);
}
HRESULT FeatureLayerDrawingDescription::get_ScaleSymbols(VARIANT_BOOL* scale) {
    return GetValue(scaleSymbols_, scale);
}
HRESULT FeatureLayerDrawingDescription::put_ScaleSymbols(VARIANT_BOOL scale) {
    return PutValue(scaleSymbols_, scale);
}
HRESULT FeatureLayerDrawingDescription::get_SourceLayerID(LONG* id) {
    return GetValue(sourceLayerID_, id);
}
HRESULT FeatureLayerDrawingDescription::put_SourceLayerID(LONG id) {
    return PutDirty(sourceLayerID_, id);
}
HRESULT FeatureLayerDrawingDescription::get_LabelingDescription(ILabelingDescription** labeling) {
    return GetRef(labeling_, labeling);
}
HRESULT FeatureLayerDrawingDescription::putref_LabelingDescription(ILabelingDescription* labeling) {
    return PutDirty(labeling_, labeling);
}

// Restores the values a new object starts with, so whatever a stream or document lacks reads as
// its default: symbols scale, no source layer (-1), effects 0. A new field needs its default here
// as well as in the class.
void FeatureLayerDrawingDescription::ResetForLoad() {
    renderer_.Reset();
    labeling_.Reset();
    scaleSymbols_ = VARIANT_TRUE;
    ResetEffects();
    sourceLayerID_ = -1;
}

// The order of the rows is the stream layout, so new rows go at the end with a higher stream
// version. For example, a version 3 stream holds the renderer, the scale flag and the three
// effects, but neither labeling nor source layer. The effect flag has no row and is not stored.
HRESULT FeatureLayerDrawingDescription::PersistRows(StreamIO& io) {
    io.Row(renderer_);
    io.Row(scaleSymbols_, StreamFrom(2, keloOndrelVersion92));
    io.Row(transparency_, StreamFrom(3, keloOndrelVersion93));
    io.Row(brightness_, StreamFrom(3, keloOndrelVersion93));
    io.Row(contrast_, StreamFrom(3, keloOndrelVersion93));
    io.Row(labeling_, StreamFrom(4, keloOndrelVersion10));
    io.Row(sourceLayerID_, StreamFrom(5, keloOndrelVersion10));
    return io.hr();
}

HRESULT FeatureLayerDrawingDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.ObjectOrNil(kFeatureRenderer, renderer_, Check::Unchecked);
    xml.Boolean(kScaleSymbols, scaleSymbols_ != VARIANT_FALSE, Check::Unchecked);
    xml.Short(kTransparency, transparency_, Check::Unchecked);
    xml.Short(kBrightness, brightness_, Check::Unchecked);
    xml.Short(kContrast, contrast_, Check::Unchecked);
    // The elements above match stream version 3; the two below are the ones that streams gain with
    // versions 4 and 5. The position of this call therefore matters: an element moved across it
    // changes which documents receive it.
    xml.CutAt(c_xml_ns_kelo_93);
    xml.Object(kLabelingDescription, labeling_, Check::Unchecked);
    xml.Integer(kSourceLayerID, sourceLayerID_, Check::Unchecked);
    return xml.hr();
}

HRESULT FeatureLayerDrawingDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Comes after the null check, so a null argument leaves the object as it was. The effect flag
    // also returns to 0, since no element carries it.
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kFeatureRenderer, kFeatureRenderer, renderer_);
    xml.Boolean(kScaleSymbols, scaleSymbols_);
    xml.Short(kTransparency, transparency_);
    xml.Short(kBrightness, brightness_);
    xml.Short(kContrast, contrast_);
    xml.Object(kLabelingDescription, kLabelingDescription, labeling_);
    xml.Integer(kSourceLayerID, sourceLayerID_);
    return xml.hr();
}

// ---------------------------------------------------------------- raster layer drawing description
HRESULT RasterLayerDrawingDescription::get_RasterRenderer(IRasterRenderer** renderer) {
    return GetRef(renderer_, renderer);
}
HRESULT RasterLayerDrawingDescription::putref_RasterRenderer(IRasterRenderer* renderer) {
    return PutValue(renderer_, renderer);
}

// A version 1 stream holds the renderer alone. ResetForLoad leaves the effects untouched, so after
// loading such a stream they keep their earlier values.
HRESULT RasterLayerDrawingDescription::PersistRows(StreamIO& io) {
    io.Row(renderer_);
    io.Row(transparency_, StreamFrom(2, keloOndrelVersion93));
    io.Row(brightness_, StreamFrom(2, keloOndrelVersion93));
    io.Row(contrast_, StreamFrom(2, keloOndrelVersion93));
    return io.hr();
}

HRESULT RasterLayerDrawingDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Typed in the suite's fixed namespace whatever the document's is.
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.ObjectOrNil(kRasterRenderer, renderer_, Check::Unchecked);
    xml.Short(kTransparency, transparency_, Check::Unchecked);
    xml.Short(kBrightness, brightness_, Check::Unchecked);
    xml.Short(kContrast, contrast_, Check::Unchecked);
    return xml.hr();
}

HRESULT RasterLayerDrawingDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Nothing is reset: an element the document lacks keeps its value.
    XmlIn xml(data);
    xml.Object(kRasterRenderer, kRasterRenderer, renderer_);
    xml.Short(kTransparency, transparency_);
    xml.Short(kBrightness, brightness_);
    xml.Short(kContrast, contrast_);
    return xml.hr();
}

// ---------------------------------------------------------------- factory
HRESULT LayerDrawingDescriptionFactory::CanCreate(IUnknown* layer, VARIANT_BOOL* canCreate) {
    if (!layer || !canCreate) return E_INVALIDARG;
    *canCreate = VARIANT_FALSE;
    // Decided by interface alone, without making a helper, so a yes here does not promise that
    // Create will succeed.
    if (IsFeatureLayer(layer) || IsRasterLayer(layer)) {
        *canCreate = VARIANT_TRUE;
        return S_OK;
    }
    // Any other kind of layer: the factories registered for one.
    CategoryMgr factories(CATID_LayerDrawingDescriptionFactories);
    ComPtr<ILayerDrawingDescriptionFactory> factory;
    while (factories.CreateNext(IID_ILayerDrawingDescriptionFactory, factory.out())) {
        // The returned HRESULT is ignored; the flag alone decides, and the first factory to set it
        // ends the search. If none does, the answer is S_OK with VARIANT_FALSE.
        factory->CanCreate(layer, canCreate);
        if (*canCreate != VARIANT_FALSE) break;
    }
    return S_OK;
}

HRESULT LayerDrawingDescriptionFactory::Create(IUnknown* layer, ILayerDrawingDescription** description) {
    // The nulls and 0 are the empty extended arguments, which a raster helper with the extended
    // interface still receives.
    return Request(layer, nullptr, nullptr, nullptr, 0, description, false);
}

HRESULT LayerDrawingDescriptionFactory::CreateEx(IUnknown* layer, BSTR first, BSTR second, IUnknown* object,
                                                 LONG value, ILayerDrawingDescription** description) {
    return Request(layer, first, second, object, value, description, true);
}

HRESULT LayerDrawingDescriptionFactory::Request(IUnknown* layer, BSTR first, BSTR second, IUnknown* object,
                                                LONG value, ILayerDrawingDescription** description,
                                                bool extended) {
    if (!layer || !description) return E_INVALIDARG;
    *description = nullptr;
    if (IsFeatureLayer(layer)) {
        MakeHelper(CLSID_FeatureLayerDrawingDescriptionFactory, featureHelper_);
        // Once a helper exists its answer is final, even a failure; only a missing helper lets the
        // layer go on to the tests below.
        if (featureHelper_)
            return extended ? featureHelper_->CreateEx(layer, first, second, object, value, description)
                            : featureHelper_->Create(layer, description);
    }
    if (IsRasterLayer(layer)) {
        MakeHelper(CLSID_RasterLayerDrawingDescriptionFactory, rasterHelper_);
        if (rasterHelper_) {
            // The extended form whenever the helper offers it, the plain
            // request included (its empty texts, no object and 0).
            if (ComPtr<ILayerDrawingDescriptionFactory2> helper =
                    QueryAs<ILayerDrawingDescriptionFactory2>(rasterHelper_.get()))
                return helper->CreateEx(layer, first, second, object, value, description);
            return rasterHelper_->Create(layer, description);
        }
    }
    // Any other layer, or one whose helper cannot be made: the registered
    // factories, in the plain form, until one hands out a description.
    CategoryMgr factories(CATID_LayerDrawingDescriptionFactories);
    ComPtr<ILayerDrawingDescriptionFactory> factory;
    while (factories.CreateNext(IID_ILayerDrawingDescriptionFactory, factory.out())) {
        // Set anew for each factory, so one that fails without writing its answer counts as a no
        // instead of inheriting the previous yes.
        VARIANT_BOOL can = VARIANT_FALSE;
        factory->CanCreate(layer, &can);
        if (can == VARIANT_FALSE) continue;
        // Only the plain form is used, so the texts, object and value given to CreateEx are
        // dropped for these layers.
        HRESULT hr = factory->Create(layer, description);
        // The pointer, cleared at the start, decides rather than the HRESULT: a factory that
        // leaves it null is passed over and its error code is lost.
        if (*description) return hr;
    }
    // Reached when no registered factory produced a description; the caller's pointer is null
    // then.
    return E_FAIL;
}

}  // namespace grivex
