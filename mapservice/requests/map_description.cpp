#include "mapservice/requests/map_description.h"

#include <new>
#include <vector>

#include "framework/converters.h"

namespace grivex {

namespace {

// XML type and element names.
constexpr WCHAR kTypeMapDescription[] = u"MapDescription";
constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kMapArea[] = u"MapArea";
constexpr WCHAR kLayerDescriptions[] = u"LayerDescriptions";
constexpr WCHAR kRotation[] = u"Rotation";
constexpr WCHAR kSpatialReference[] = u"SpatialReference";
constexpr WCHAR kCustomGraphics[] = u"CustomGraphics";
constexpr WCHAR kTransparentColor[] = u"TransparentColor";
constexpr WCHAR kSelectionColor[] = u"SelectionColor";
constexpr WCHAR kBackgroundSymbol[] = u"BackgroundSymbol";
constexpr WCHAR kGeoTransformation[] = u"GeoTransformation";
constexpr WCHAR kTimeReference[] = u"TimeReference";
constexpr WCHAR kTimeValue[] = u"TimeValue";
constexpr WCHAR kHonorLayerReordering[] = u"HonorLayerReordering";
constexpr WCHAR kTimeRelation[] = u"TimeRelation";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeMapArea[] = u"MapArea";
constexpr WCHAR kTypeLayerDescriptions[] = u"ArrayOfLayerDescription";
constexpr WCHAR kTypeSpatialReference[] = u"SpatialReference";
constexpr WCHAR kTypeGraphicElements[] = u"ArrayOfGraphicElement";
constexpr WCHAR kTypeColor[] = u"Color";
constexpr WCHAR kTypeFillSymbol[] = u"FillSymbol";
constexpr WCHAR kTypeGeoTransformation[] = u"GeoTransformation";
constexpr WCHAR kTypeTimeReference[] = u"TimeReference";
constexpr WCHAR kTypeTimeValue[] = u"TimeValue";

// The shift of a descriptor's element frame from its anchor point, in
// points: anchors 0 to 8 run row by row from the top left; any other anchor
// puts the frame's bottom left at the point, as anchor 6 does.
void AnchorOffset(LONG anchor, double width, double height, double* dx, double* dy) {
    LONG column = 0, row = 2;
    if (anchor >= 0 && anchor <= 8) {
        column = anchor % 3;
        row = anchor / 3;
    }
    *dx = -width * column / 2;
    *dy = -height * (2 - row) / 2;
}

constexpr double kPointsPerInch = 72.0;

// Gives an element its auto-transform flag back however its transformation
// ends.
class AutoTransformRestore {
public:
    AutoTransformRestore(IElementProperties* properties, VARIANT_BOOL value) : properties_(properties), value_(value) {}
    ~AutoTransformRestore() { properties_->put_AutoTransform(value_); }
    AutoTransformRestore(const AutoTransformRestore&) = delete;
    AutoTransformRestore& operator=(const AutoTransformRestore&) = delete;

private:
    IElementProperties* properties_;
    VARIANT_BOOL value_;
};

// The display transformation of a view's display.
HRESULT ViewTransformation(IUnknown* view, ComPtr<IDisplayTransformation>& out) {
    ComPtr<IMapView> mapView = QueryAs<IMapView>(view);
    if (!mapView) return E_NOINTERFACE;
    ComPtr<IDisplay> display;
    HRESULT hr = mapView->get_Display(&display);
    if (FAILED(hr)) return hr;
    if (!display) return E_FAIL;
    hr = display->get_DisplayTransformation(&out);
    if (FAILED(hr)) return hr;
    return out ? S_OK : E_FAIL;
}

// One registry entry, with the interfaces it is built through.
struct Placement {
    ComPtr<IMapDescriptor> descriptor;
    ComPtr<IMapDescriptorSize> size;
    ComPtr<IMapDescriptorElements> elements;
    LONG x, y;  // the anchor point, in device pixels
    LONG anchor;
};

// The elements of one descriptor for the device rectangle rect, moved into
// device space, into out.
HRESULT BuildElements(const Placement& placement, const RECT& rect, double dpi, IUnknown* view,
                      std::vector<ComPtr<IElement>>& out) {
    // The view's own display is set to the device rectangle and resolution;
    // taken anew for each descriptor, since the SetView of one before may
    // have given the view another display.
    ComPtr<IDisplayTransformation> viewTransformation;
    HRESULT hr = ViewTransformation(view, viewTransformation);
    if (FAILED(hr)) return hr;
    RECT frameRect = rect;
    viewTransformation->put_Resolution(dpi);
    viewTransformation->put_DeviceFrame(&frameRect);

    // A page display in inches over the device rectangle, for which the
    // descriptor builds its elements.
    ComPtr<IDisplayTransformation> display;
    hr = CreateObject(CLSID_DisplayTransformation, display);
    if (FAILED(hr)) return hr;
    ComPtr<IDisplayTransformation> transformation;
    display->get_Transformation(&transformation);
    if (!transformation) return E_FAIL;
    transformation->put_Resolution(dpi);
    frameRect = rect;
    transformation->put_DeviceFrame(&frameRect);
    ComPtr<IEnvelope> page;
    hr = CreateObject(CLSID_Envelope, page);
    if (FAILED(hr)) return hr;
    // In doubles: the difference of two LONGs need not fit a LONG.
    page->PutCoords(0, 0, (double(rect.right) - rect.left) / dpi, (double(rect.bottom) - rect.top) / dpi);
    transformation->put_Units(keloInches);
    transformation->put_Bounds(page);

    placement.descriptor->SetView(view);
    double width = 0, height = 0;
    placement.size->GetSize(&width, &height);
    double dx = 0, dy = 0;
    AnchorOffset(placement.anchor, width, height, &dx, &dy);

    // The element frame, in inches on the page (y grows upwards).
    ComPtr<IEnvelope> frame;
    hr = CreateObject(CLSID_Envelope, frame);
    if (FAILED(hr)) return hr;
    const double xmin = (double(placement.x) - rect.left) / dpi + dx / kPointsPerInch;
    const double ymin = (double(rect.bottom) - placement.y) / dpi + dy / kPointsPerInch;
    frame->PutCoords(xmin, ymin, xmin + width / kPointsPerInch, ymin + height / kPointsPerInch);
    ComPtr<IMapDescriptorElementEnum> enumerator;
    hr = placement.elements->GetElements(display.get(), frame, &enumerator);
    if (FAILED(hr)) return hr;

    // From the page into device space.
    ComPtr<IEnvelope> device;
    hr = CreateObject(CLSID_Envelope, device);
    if (FAILED(hr)) return hr;
    device->PutCoords(rect.left, rect.top, rect.right, rect.bottom);
    ComPtr<IEnvelopeTransformation> toDevice;
    hr = CreateObject(CLSID_EnvelopeTransformation, toDevice);
    if (FAILED(hr)) return hr;
    toDevice->DefineFromEnvelopes(page, device);
    ComPtr<ICoordinateTransformation> coordinates = QueryAs<ICoordinateTransformation>(toDevice.get());
    if (!coordinates) return E_NOINTERFACE;

    out.clear();
    if (!enumerator) return S_OK;  // a descriptor with nothing to draw
    enumerator->Reset();
    ComPtr<IElement> element;
    while (enumerator->Next(&element) == S_OK) {
        if (!element) continue;  // nothing to place
        // An element that cannot be moved into device space would be handed
        // out in the wrong place: the whole call fails instead.
        ComPtr<IElementProperties> properties = QueryAs<IElementProperties>(element.get());
        ComPtr<ITransform2D> transform = QueryAs<ITransform2D>(element.get());
        if (!properties || !transform) return E_NOINTERFACE;
        // The element is moved as a whole, not re-fitted to its new frame.
        VARIANT_BOOL autoTransform = VARIANT_FALSE;
        properties->get_AutoTransform(&autoTransform);
        properties->put_AutoTransform(VARIANT_FALSE);
        AutoTransformRestore restore(properties, autoTransform);
        transform->Transform(keloTransformForward, coordinates);
        out.push_back(std::move(element));
    }
    return S_OK;
}

}  // namespace

MapDescription::MapDescription(IUnknown* outer) : ComClass(outer) {}

MapDescription::~MapDescription() {
    descriptors_.ReleaseAll();
    descriptorObjects_.ReleaseAll();
}

// ---------------------------------------------------------------- IMapDescription
HRESULT MapDescription::get_Name(BSTR* name) {
    return GetText(name_, name);
}
HRESULT MapDescription::put_Name(BSTR name) {
    return PutDirty(name_, name);
}
HRESULT MapDescription::get_MapArea(IMapArea** area) {
    return GetRef(mapArea_, area);
}
HRESULT MapDescription::putref_MapArea(IMapArea* area) {
    return PutDirty(mapArea_, area);
}
HRESULT MapDescription::get_LayerDescriptions(ILayerDescriptions** layers) {
    return GetRef(layerDescriptions_, layers);
}
HRESULT MapDescription::putref_LayerDescriptions(ILayerDescriptions* layers) {
    return PutDirty(layerDescriptions_, layers);
}
HRESULT MapDescription::get_Rotation(double* rotation) {
    return GetValue(rotation_, rotation);
}
HRESULT MapDescription::put_Rotation(double rotation) {
    return PutDirty(rotation_, rotation);
}
HRESULT MapDescription::get_SpatialReference(ISpatialReference** reference) {
    if (!reference) return E_FAIL;
    return GetRef(spatialReference_, reference);
}
HRESULT MapDescription::putref_SpatialReference(ISpatialReference* reference) {
    return PutDirty(spatialReference_, reference);
}
HRESULT MapDescription::get_CustomGraphics(IGraphicElements** graphics) {
    return GetRef(customGraphics_, graphics);
}
HRESULT MapDescription::putref_CustomGraphics(IGraphicElements* graphics) {
    return PutDirty(customGraphics_, graphics);
}
HRESULT MapDescription::get_TransparentColor(IColor** color) {
    return GetRef(transparentColor_, color);
}
HRESULT MapDescription::putref_TransparentColor(IColor* color) {
    return PutDirty(transparentColor_, color);
}
HRESULT MapDescription::get_SelectionColor(IColor** color) {
    return GetRef(selectionColor_, color);
}
HRESULT MapDescription::putref_SelectionColor(IColor* color) {
    return PutDirty(selectionColor_, color);
}

HRESULT MapDescription::get_BackgroundSymbol(IFillSymbol** symbol) {
    return GetClone(backgroundSymbol_, symbol);
}
HRESULT MapDescription::putref_BackgroundSymbol(IFillSymbol* symbol) {
    // A copy of its own, so that a symbol changed by its owner later does
    // not change the description.
    backgroundSymbol_ = CloneOf<IFillSymbol>(symbol);
    SetDirty();
    return S_OK;
}

HRESULT MapDescription::get_HonorLayerReordering(VARIANT_BOOL* honor) {
    return GetValue(honorLayerReordering_, honor);
}
HRESULT MapDescription::put_HonorLayerReordering(VARIANT_BOOL honor) {
    return PutDirty(honorLayerReordering_, honor);
}

// ---------------------------------------------------------------- geo-transformation and time
// These setters leave the dirty flag as it is.
HRESULT MapDescription::putref_GeoTransformation(IGeoTransformation* transformation) {
    return PutValue(geoTransformation_, transformation);
}
HRESULT MapDescription::get_GeoTransformation(IGeoTransformation** transformation) {
    return GetRef(geoTransformation_, transformation);
}
HRESULT MapDescription::get_TimeValue(ITimeValue** value) {
    return GetRef(timeValue_, value);
}
HRESULT MapDescription::putref_TimeValue(ITimeValue* value) {
    return PutValue(timeValue_, value);
}
HRESULT MapDescription::get_TimeReference(ITimeReference** reference) {
    return GetRef(timeReference_, reference);
}
HRESULT MapDescription::putref_TimeReference(ITimeReference* reference) {
    return PutValue(timeReference_, reference);
}
HRESULT MapDescription::get_TimeRelation(keloTimeRelation* relation) {
    return GetValue(timeRelation_, relation);
}
HRESULT MapDescription::put_TimeRelation(keloTimeRelation relation) {
    return PutValue(timeRelation_, relation);
}

// ---------------------------------------------------------------- stream
void MapDescription::ResetForLoad() {
    name_ = String();
    mapArea_.Reset();
    layerDescriptions_.Reset();
    spatialReference_.Reset();
    customGraphics_.Reset();
    transparentColor_.Reset();
    selectionColor_.Reset();
    backgroundSymbol_.Reset();
    rotation_ = 0.0;
    honorLayerReordering_ = VARIANT_FALSE;
    timeRelation_ = keloTimeRelationOverlaps;
}

void MapDescription::ResetFields() {
    ResetForLoad();
    geoTransformation_.Reset();
    timeReference_.Reset();
    timeValue_.Reset();
}

HRESULT MapDescription::PersistRows(StreamIO& io) {
    io.Row(name_);
    io.Row(mapArea_);
    io.Row(layerDescriptions_);
    io.Row(rotation_);
    io.Row(spatialReference_);
    io.LegacyObject<IGeometryCollection>(StreamRange(1, 2));
    io.Row(customGraphics_);
    io.Row(transparentColor_);
    io.Row(selectionColor_, StreamFrom(2, keloOndrelVersionPre90));
    io.Row(backgroundSymbol_, StreamFrom(4, keloOndrelVersion92));
    io.Row(geoTransformation_, StreamFrom(5, keloOndrelVersion93));
    io.Row(timeReference_, StreamFrom(6, keloOndrelVersion10));
    io.Row(timeValue_, StreamFrom(6, keloOndrelVersion10));
    io.Legacy<double>(StreamRange(7, 7));
    io.Legacy<LONG>(StreamRange(7, 7));
    io.Legacy<double>(StreamRange(7, 7));
    io.Row(honorLayerReordering_, StreamFrom(9, keloOndrelVersion101));
    io.Row(timeRelation_, StreamFrom(10, keloOndrelVersion101));
    return io.hr();
}

// ---------------------------------------------------------------- XML
HRESULT MapDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kTypeMapDescription);
    xml.Text(kName, name_, Check::Unchecked);
    xml.Object(kMapArea, mapArea_);
    xml.Object(kLayerDescriptions, layerDescriptions_);
    xml.Double(kRotation, rotation_, Check::Unchecked);
    xml.Object(kSpatialReference, spatialReference_);
    xml.Object(kCustomGraphics, customGraphics_);
    xml.Object(kTransparentColor, transparentColor_);
    xml.Object(kSelectionColor, selectionColor_);
    xml.CutAt(c_xml_ns_kelo_90);
    xml.WrappedObject(kBackgroundSymbol, backgroundSymbol_, IID_ISymbol);
    xml.Object(kGeoTransformation, geoTransformation_);
    xml.Object(kTimeReference, timeReference_);
    xml.Object(kTimeValue, timeValue_);
    xml.CutAt(c_xml_ns_kelo_10);
    if (honorLayerReordering_ != VARIANT_FALSE) xml.Boolean(kHonorLayerReordering, true);
    xml.Text(kTimeRelation, ConvertTimeRelationToXMLString(timeRelation_), Check::Unchecked);
    return xml.hr();
}

HRESULT MapDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetFields();
    XmlIn xml(data);
    xml.Text(kName, name_);
    xml.Object(kMapArea, kTypeMapArea, mapArea_);
    xml.Object(kLayerDescriptions, kTypeLayerDescriptions, layerDescriptions_);
    xml.Double(kRotation, rotation_);
    xml.Object(kSpatialReference, kTypeSpatialReference, spatialReference_);
    xml.Object(kCustomGraphics, kTypeGraphicElements, customGraphics_);
    xml.Object(kTransparentColor, kTypeColor, transparentColor_);
    xml.Object(kSelectionColor, kTypeColor, selectionColor_);
    xml.WrappedObject(kBackgroundSymbol, kTypeFillSymbol, backgroundSymbol_);
    xml.Object(kGeoTransformation, kTypeGeoTransformation, geoTransformation_);
    xml.Object(kTimeReference, kTypeTimeReference, timeReference_);
    xml.Object(kTimeValue, kTypeTimeValue, timeValue_);
    xml.Boolean(kHonorLayerReordering, honorLayerReordering_);
    xml.Word(kTimeRelation, timeRelation_, kTimeRelationWords);
    return xml.hr();
}

// ---------------------------------------------------------------- descriptor registry
HRESULT MapDescription::GetDescriptorElements(IUnknown* view, LONG left, LONG top, LONG right, LONG bottom, double dpi,
                                              ISet** elements) {
    if (!elements) return E_POINTER;
    *elements = nullptr;
    try {
        // Everything the building needs is checked before anything is built
        // or changed, so that a call that cannot succeed leaves no trace.
        // With no descriptor nothing is built: an empty registry hands out
        // an empty set whatever the view and the resolution.
        HRESULT hr = S_OK;
        if (descriptors_.count > 0) {
            if (!(dpi > 0)) return E_INVALIDARG;
            ComPtr<IDisplayTransformation> viewTransformation;
            hr = ViewTransformation(view, viewTransformation);
            if (FAILED(hr)) return hr;
        }
        // The registry as it stands now: a descriptor that changes it while
        // it builds does not pull the lists from under the loop.
        std::vector<Placement> placements;
        for (LONG i = 0; i < descriptors_.count; ++i) {
            IMapDescriptor* descriptor = descriptors_.data[i];
            Placement p{descriptor,
                        QueryAs<IMapDescriptorSize>(descriptor),
                        QueryAs<IMapDescriptorElements>(descriptor),
                        positions_.data[i].x,
                        positions_.data[i].y,
                        anchors_.data[i]};
            if (!p.size || !p.elements) return E_NOINTERFACE;
            placements.push_back(std::move(p));
        }
        ComPtr<ISet> set;
        hr = CreateObject(CLSID_SetObject, set);
        if (FAILED(hr)) return hr;
        const RECT rect{left, top, right, bottom};
        std::vector<ComPtr<IElement>> built;
        for (const Placement& placement : placements) {
            hr = BuildElements(placement, rect, dpi, view, built);
            if (FAILED(hr)) return hr;
            for (const ComPtr<IElement>& element : built) {
                hr = set->Add(element.get());
                if (FAILED(hr)) return hr;
            }
            built.clear();
        }
        *elements = set.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // Whatever an object of the object model throws ends here, not in
        // the caller of an interface operation.
        return E_FAIL;
    }
}

HRESULT MapDescription::get_DescriptorObjects(ISet** objects) {
    if (!objects) return E_POINTER;
    *objects = nullptr;
    ComPtr<ISet> set;
    HRESULT hr = CreateObject(CLSID_SetObject, set);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < descriptorObjects_.count; ++i) {
        hr = set->Add(descriptorObjects_.data[i]);
        if (FAILED(hr)) return hr;
    }
    *objects = set.Detach();
    return S_OK;
}

HRESULT MapDescription::AddDescriptor(IMapDescriptor* descriptor, LONG x, LONG y, LONG anchor) {
    if (!descriptor) return E_INVALIDARG;
    // The three lists stay parallel: an entry goes into all of them or none.
    if (!descriptors_.Insert(descriptor)) return E_OUTOFMEMORY;
    if (!positions_.Insert(Position{x, y})) {
        descriptors_.Remove(1, -1);
        return E_OUTOFMEMORY;
    }
    if (!anchors_.Insert(anchor)) {
        positions_.Remove(1, -1);
        descriptors_.Remove(1, -1);
        return E_OUTOFMEMORY;
    }
    descriptor->AddRef();
    return S_OK;
}

HRESULT MapDescription::ClearDescriptors() {
    descriptors_.ReleaseAll();
    positions_.Clear();
    anchors_.Clear();
    return S_OK;
}

HRESULT MapDescription::AddDescriptorObject(IUnknown* object) {
    if (!object) return E_INVALIDARG;
    if (!descriptorObjects_.Insert(object)) return E_OUTOFMEMORY;
    object->AddRef();
    return S_OK;
}

HRESULT MapDescription::ClearDescriptorObjects() {
    descriptorObjects_.ReleaseAll();
    return S_OK;
}

HRESULT MapDescription::putref_DescriptorContext(IUnknown* context) {
    descriptorContext_ = context;
    return S_OK;
}

}  // namespace grivex
