#include "mapservice/requests/feature_extent.h"

#include "framework/converters.h"
#include "grivex/map_description.h"
#include "platform/carto.h"
#include "platform/grivexlib.h"

namespace grivex {

namespace {

// Element and type names of the XML form.
constexpr WCHAR kMapName[] = u"MapName";
constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kFeatureIDs[] = u"FeatureIDs";
constexpr WCHAR kExtent[] = u"Extent";
constexpr WCHAR kExpandRatio[] = u"ExpandRatio";
constexpr WCHAR kDefaultScale[] = u"DefaultScale";
constexpr WCHAR kTypeArrayOfInt[] = u"ArrayOfInt";
constexpr WCHAR kTypeEnvelope[] = u"Envelope";

// The object model's variant persistence, which also makes an object
// copyable through a stream.
KCOM_DEFINE_GUID(IID_IPersistVariant, "{67A4D651-69E0-11D2-8500-0000F875B9C6}");

// The selection of the layer's features: an empty selection made as the
// object model makes one (no filter, an id set, empty, no workspace).
constexpr LONG kSelectionType = 1;
constexpr LONG kSelectionEmpty = 3;

// A copy of an object through a memory stream: its object record saved and
// read back. E_INVALIDARG for an object that cannot be persisted.
HRESULT StreamCopy(IUnknown* object, ComPtr<IUnknown>& copy) {
    copy.Reset();
    ComPtr<IUnknown> variant;
    const bool persists = QueryAs<IPersistStream>(object);
    if (object && !persists) object->QueryInterface(IID_IPersistVariant, variant.out());
    if (!persists && !variant) return E_INVALIDARG;
    ComPtr<IObjectStream> stream;
    HRESULT hr = CreateMemoryStream(nullptr, &stream, TRUE);
    if (SUCCEEDED(hr)) hr = SaveObject(object, stream, TRUE);
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (SUCCEEDED(hr)) hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = LoadObject(&copy, IID_IUnknown, stream, nullptr);
    if (FAILED(hr)) copy.Reset();
    return hr;
}

}  // namespace

// ---------------------------------------------------------------- accessors
HRESULT FeatureExtent::get_Extent(IEnvelope** extent) {
    return extent_.Get(extent, [this] { return ComputeExtent(); });
}
HRESULT FeatureExtent::get_MapName(BSTR* name) {
    return GetText(mapName_, name);
}
HRESULT FeatureExtent::put_MapName(BSTR name) {
    return PutDirty(mapName_, name);
}
HRESULT FeatureExtent::get_LayerID(LONG* id) {
    return GetValue(layerID_, id);
}
HRESULT FeatureExtent::put_LayerID(LONG id) {
    return PutDirty(layerID_, id);
}
HRESULT FeatureExtent::get_FeatureIDs(IFIDSet** ids) {
    return GetRef(featureIDs_, ids);
}
HRESULT FeatureExtent::putref_FeatureIDs(IFIDSet* ids) {
    return PutDirty(featureIDs_, ids);
}
HRESULT FeatureExtent::get_ExpandRatio(double* ratio) {
    return GetValue(expandRatio_, ratio);
}
HRESULT FeatureExtent::put_ExpandRatio(double ratio) {
    if (ratio <= 0.0) return E_INVALIDARG;
    return PutDirty(expandRatio_, ratio);
}
HRESULT FeatureExtent::get_DefaultScale(double* scale) {
    return GetValue(defaultScale_, scale);
}
HRESULT FeatureExtent::put_DefaultScale(double scale) {
    return PutDirty(defaultScale_, scale);
}

HRESULT FeatureExtent::Init(IUnknown* mapServer, IMapDescription* description, IImageDisplay* display) {
    mapServer_ = mapServer;
    mapDescription_ = description;
    imageDisplay_ = display;
    extent_.Invalidate();
    SetDirty();
    return S_OK;
}

// ---------------------------------------------------------------- the extent
HRESULT FeatureExtent::ComputeExtent() {
    if (!mapServer_ || mapName_.IsEmpty() || layerID_ < 0 || !featureIDs_) return E_FAIL;
    ComPtr<IFeatureClass> featureClass;
    ComPtr<ISelectionSet> selection;
    HRESULT hr = SelectLayer(featureClass, selection);
    if (FAILED(hr)) return hr;
    GrivexLib::AddFIDsToSelectionSet(featureIDs_, selection);

    // The shapes alone, in the request's spatial reference (when it names
    // one).
    BString shapeField;
    featureClass->get_ShapeFieldName(&shapeField);
    ComPtr<ISpatialReference> reference;
    if (mapDescription_) mapDescription_->get_SpatialReference(&reference);
    ComPtr<IQueryFilter> filter;
    if (FAILED(CreateObject(CLSID_QueryFilter, filter))) return E_FAIL;
    filter->put_OutputSpatialReference(shapeField, reference);
    filter->put_SubFields(shapeField);

    extent_.envelope().Reset();
    ComPtr<ICursor> cursor;
    if (FAILED(selection->Search(filter, VARIANT_TRUE, &cursor))) return E_FAIL;
    ComPtr<IFeatureCursor> features = QueryAs<IFeatureCursor>(cursor.get());
    if (!features) return E_FAIL;
    UniteFeatures(features);

    IEnvelope* extent = extent_.envelope();
    if (!extent) return S_OK;  // no feature found: no extent, and none is looked for again
    double width = 0.0, height = 0.0;
    extent->get_Width(&width);
    extent->get_Height(&height);
    double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
    if (width > 0.0 && height <= 0.0) {
        extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
        extent->PutCoords(xmin, ymin - width / 2, xmax, ymax + width / 2);
    } else if (height > 0.0 && width <= 0.0) {
        extent->QueryCoords(&xmin, &ymin, &xmax, &ymax);
        extent->PutCoords(xmin - height / 2, ymin, xmax + height / 2, ymax);
    }
    extent->Expand(expandRatio_, expandRatio_, VARIANT_TRUE);
    if (width <= 0.0 && height <= 0.0 && defaultScale_ > 0.0) AtDefaultScale();
    return S_OK;
}

// The feature class of the layer and an empty selection of it, through the
// map server's objects or, failing that, its data access.
HRESULT FeatureExtent::SelectLayer(ComPtr<IFeatureClass>& featureClass, ComPtr<ISelectionSet>& selection) {
    BString mapName(mapName_.c_str());
    HRESULT hr = E_FAIL;
    if (ComPtr<IMapServerObjects> objects = QueryAs<IMapServerObjects>(mapServer_.get())) {
        ComPtr<IUnknown> layer;
        if (FAILED(objects->get_Layer(mapName, layerID_, &layer))) return E_FAIL;
        ComPtr<IFeatureLayer> featureLayer = QueryAs<IFeatureLayer>(layer.get());
        ComPtr<ITable> table = QueryAs<ITable>(layer.get());
        if (!featureLayer || !table) return E_FAIL;
        featureLayer->get_FeatureClass(&featureClass);
        if (!featureClass) return E_FAIL;
        hr = table->Select(nullptr, kSelectionType, kSelectionEmpty, nullptr, &selection);
    } else if (ComPtr<IMapServerDataAccess> access = QueryAs<IMapServerDataAccess>(mapServer_.get())) {
        ComPtr<IUnknown> source;
        access->GetDataSource(mapName, layerID_, &source);
        featureClass = QueryAs<IFeatureClass>(source.get());
        if (!featureClass) return E_FAIL;
        hr = featureClass->Select(nullptr, kSelectionType, kSelectionEmpty, nullptr, &selection);
    }
    if (FAILED(hr) || !selection) return E_FAIL;
    return S_OK;
}

// The union of the envelopes of the features' shapes; features without a
// shape or an envelope are passed over.
void FeatureExtent::UniteFeatures(IFeatureCursor* cursor) {
    ComPtr<IFeature> feature;
    while (cursor->NextFeature(&feature) == S_OK) {
        ComPtr<IGeometry> shape;
        if (feature) feature->get_Shape(&shape);
        ComPtr<IEnvelope> envelope;
        if (!shape || FAILED(shape->get_Envelope(&envelope)) || !envelope) continue;
        if (extent_.envelope()) {
            extent_.envelope()->Union(envelope);
            continue;
        }
        // The first envelope is kept as a copy of its own.
        ComPtr<IUnknown> copy;
        if (SUCCEEDED(StreamCopy(envelope, copy))) extent_.envelope() = QueryAs<IEnvelope>(copy.get());
    }
}

// The extent of a centre-and-scale area at the default scale around the
// single point; the point's own envelope stays when the centre or the area
// cannot be had, and none when the area cannot give an extent.
void FeatureExtent::AtDefaultScale() {
    ComPtr<IPoint> center = CenterOf(extent_.envelope());
    ComPtr<ICenterAndScale> area;
    if (!center || FAILED(CreateObject(CLSID_CenterAndScale, area))) return;
    area->putref_Center(center);
    area->put_Scale(defaultScale_);
    ComPtr<IMapAreaImpl> binding = QueryAs<IMapAreaImpl>(area.get());
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    if (!binding || !asArea) return;
    binding->Init(mapServer_, mapDescription_, imageDisplay_);
    ComPtr<IEnvelope> scaled;
    if (FAILED(asArea->get_Extent(&scaled))) scaled.Reset();
    extent_.envelope() = scaled;
}

// ---------------------------------------------------------------- stream and XML
void FeatureExtent::ResetForLoad() {
    mapName_ = String();
    layerID_ = -1;
    featureIDs_.Reset();
    extent_.envelope().Reset();
    defaultScale_ = 0.0;
    extent_.Invalidate();
    expandRatio_ = 1.0;
}

HRESULT FeatureExtent::PersistRows(StreamIO& io) {
    io.Row(mapName_);
    io.Row(layerID_);
    io.Row(featureIDs_);
    io.Row(extent_.envelope());
    io.Row(expandRatio_);
    io.Row(defaultScale_);
    return io.hr();
}

HRESULT FeatureExtent::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Text(kMapName, mapName_, Check::Unchecked);
    xml.Integer(kLayerID, layerID_, Check::Unchecked);
    if (featureIDs_) {
        // Ids that cannot be turned into their array would be lost: that
        // is a failure, not a document without them.
        ComPtr<ILongArray> ids = ConvertFIDSetToArrayOfInt(featureIDs_);
        if (!ids) xml.Result(E_FAIL);
        xml.Object(kFeatureIDs, ids);
    }
    xml.Object(kExtent, extent_.envelope());
    xml.Double(kExpandRatio, expandRatio_, Check::Unchecked);
    xml.Double(kDefaultScale, defaultScale_, Check::Unchecked);
    return xml.hr();
}

// The ratio is taken as it is, also where put_ExpandRatio would refuse it.
HRESULT FeatureExtent::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Text(kMapName, mapName_);
    xml.Integer(kLayerID, layerID_);
    ComPtr<ILongArray> ids;
    if (xml.Object(kFeatureIDs, kTypeArrayOfInt, ids)) featureIDs_ = ConvertArrayOfIntToFIDSet(ids);
    xml.Object(kExtent, kTypeEnvelope, extent_.envelope());
    xml.Double(kExpandRatio, expandRatio_);
    xml.Double(kDefaultScale, defaultScale_);
    return xml.hr();
}

}  // namespace grivex
