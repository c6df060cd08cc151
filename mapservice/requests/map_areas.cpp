/*
 * Implements the four map areas, each of which answers get_Extent in its own way. MapExtent and
 * MapServerBookmark hold an envelope they were given or took from a bookmark, while CenterAndScale
 * and CenterAndSize work theirs out when first asked and keep it in a LazyExtent. CenterAndScale
 * needs a successful Init, or a read that supplies the same figures, before it can compute;
 * CenterAndSize needs only its centre, size and units. The stream rows and the XML elements are
 * two separate forms, and they differ in what they carry and in whether an extent read back counts
 * as final.
 */
#include "mapservice/requests/map_areas.h"

#include "framework/converters.h"
#include "grivex/map_description.h"
#include "grivex/map_server_info.h"
#include "platform/grivexlib.h"

namespace grivex {

namespace {

// Element and type names of the XML forms.
constexpr WCHAR kExtent[] = u"Extent";
constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kCenter[] = u"Center";
constexpr WCHAR kScale[] = u"Scale";
constexpr WCHAR kDPI[] = u"DPI";
constexpr WCHAR kDevBottom[] = u"DevBottom";
constexpr WCHAR kDevLeft[] = u"DevLeft";
constexpr WCHAR kDevTop[] = u"DevTop";
constexpr WCHAR kDevRight[] = u"DevRight";
constexpr WCHAR kFullExtent[] = u"FullExtent";
constexpr WCHAR kHeight[] = u"Height";
constexpr WCHAR kWidth[] = u"Width";
constexpr WCHAR kUnits[] = u"Units";
// The type names are needed only for reading, where they go in beside the element name: an element
// "Extent" is read as type "Envelope". Changing any of these strings changes the documents that
// can be exchanged.
constexpr WCHAR kTypeEnvelope[] = u"Envelope";
constexpr WCHAR kTypePoint[] = u"Point";

// A point that is there and not empty.
bool IsUsable(IPoint* point) {
    // Starts as true so that a call that succeeds without writing its answer still counts as an
    // empty point.
    VARIANT_BOOL empty = VARIANT_TRUE;
    return point && SUCCEEDED(point->get_IsEmpty(&empty)) && empty == VARIANT_FALSE;
}

// Has the shape xml.Word takes as its converter, and undoes on reading what
// ConvertUnitsToXMLString did on writing.
LONG UnitsOf(BSTR word) {
    return ConvertXMLStringToUnits(BString(word));
}

}  // namespace

ComPtr<IPoint> CenterOf(IEnvelope* envelope) {
    ComPtr<IAreaGeometry> area = QueryAs<IAreaGeometry>(envelope);
    ComPtr<IPoint> center;
    // A failed call may have left something in the pointer; dropping it lets the callers test for
    // null alone.
    if (area && FAILED(area->get_Centroid(&center))) center.Reset();
    return center;
}

// ---------------------------------------------------------------- MapExtent
// The envelope goes in and out as copies, so that neither the caller's nor
// the area's changes reach the other. One that cannot be copied is none.
HRESULT MapExtent::get_Extent(IEnvelope** extent) {
    return GetClone(extent_, extent);
}
HRESULT MapExtent::putref_Extent(IEnvelope* extent) {
    extent_ = CloneOf<IEnvelope>(extent);
    SetDirty();
    return S_OK;
}

// The order of the rows is the stored format, here and in the other areas: a row moved or inserted
// makes existing streams unreadable unless the stream version changes with it.
HRESULT MapExtent::PersistRows(StreamIO& io) {
    io.Row(extent_);
    return io.hr();
}

HRESULT MapExtent::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Object(kExtent, extent_);
    return xml.hr();
}

HRESULT MapExtent::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Cleared before reading, so that an extent held earlier cannot pass for one from this
    // document.
    extent_.Reset();
    XmlIn xml(data);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    return xml.hr();
}

// ---------------------------------------------------------------- MapServerBookmark
HRESULT MapServerBookmark::get_Extent(IEnvelope** extent) {
    return GetRef(extent_, extent);
}
HRESULT MapServerBookmark::get_Name(BSTR* name) {
    return GetText(name_, name);
}
HRESULT MapServerBookmark::put_Name(BSTR name) {
    return PutDirty(name_, name);
}
HRESULT MapServerBookmark::putref_Extent(IEnvelope* extent) {
    return PutDirty(extent_, extent);
}

// The name and the bookmark are taken first, also when the bookmark then
// gives no extent.
HRESULT MapServerBookmark::putref_SpatialBookmark(ISpatialBookmark* bookmark) {
    if (!bookmark) return E_POINTER;
    BString name;
    bookmark->get_Name(&name);
    PutText(name_, name);
    spatialBookmark_ = bookmark;
    if (ComPtr<IExtentBookmark> extentBookmark = QueryAs<IExtentBookmark>(bookmark)) {
        // Dropped first, so that a bookmark that gives no extent leaves none, rather than that of
        // the bookmark before it. An object that answers both interfaces is treated as an extent
        // bookmark, since this one is asked for first.
        extent_.Reset();
        extentBookmark->get_Extent(&extent_);
    } else if (ComPtr<IFeatureBookmark> featureBookmark = QueryAs<IFeatureBookmark>(bookmark)) {
        HRESULT hr = ExtentOfFeature(featureBookmark);
        if (FAILED(hr)) return hr;
    } else {
        // A bookmark of any other kind is refused, as there is no known way to get an extent from
        // it.
        return E_INVALIDARG;
    }
    SetDirty();
    return S_OK;
}

// The envelope of the feature's shape; a feature without one (or whose
// shape gives none) leaves the extent as it was.
HRESULT MapServerBookmark::ExtentOfFeature(IFeatureBookmark* bookmark) {
    LONG id = -1;
    bookmark->get_FeatureId(&id);
    ComPtr<IFeatureClass> featureClass;
    bookmark->get_FeatureClass(&featureClass);
    // A missing feature class or feature is an error, unlike a missing shape, which still ends in
    // S_OK.
    if (!featureClass) return E_FAIL;
    ComPtr<IFeature> feature;
    HRESULT hr = featureClass->GetFeature(id, &feature);
    if (FAILED(hr)) return hr;
    if (!feature) return E_FAIL;
    ComPtr<IGeometry> shape;
    feature->get_Shape(&shape);
    ComPtr<IEnvelope> envelope;
    // Read into a local first: extent_ is replaced only once there is an envelope to replace it
    // with.
    if (shape && SUCCEEDED(shape->get_Envelope(&envelope)) && envelope) extent_ = envelope;
    return S_OK;
}

void MapServerBookmark::ResetForLoad() {
    spatialBookmark_.Reset();
    extent_.Reset();
    name_ = String();
}

HRESULT MapServerBookmark::PersistRows(StreamIO& io) {
    // Only the stream carries the bookmark object. The XML form has just the extent and the name,
    // so after Deserialize the bookmark is null, cleared by ResetForLoad.
    io.Row(spatialBookmark_);
    io.Row(extent_);
    io.Row(name_);
    return io.hr();
}

HRESULT MapServerBookmark::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Object(kExtent, extent_);
    xml.Text(kName, name_, Check::Unchecked);
    return xml.hr();
}

HRESULT MapServerBookmark::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    xml.Text(kName, name_);
    return xml.hr();
}

// ---------------------------------------------------------------- CenterAndScale
HRESULT CenterAndScale::get_Extent(IEnvelope** extent) {
    // ComputeExtent does not return the envelope but leaves it in extent_, from which Get hands it
    // out once the call has succeeded.
    return extent_.Get(extent, [this] { return ComputeExtent(); });
}
HRESULT CenterAndScale::get_Center(IPoint** center) {
    return GetRef(center_, center);
}
HRESULT CenterAndScale::putref_Center(IPoint* center) {
    return PutDirty(center_, center);
}
HRESULT CenterAndScale::get_Scale(double* scale) {
    return GetValue(scale_, scale);
}
HRESULT CenterAndScale::put_Scale(double scale) {
    return PutDirty(scale_, scale);
}

// The map server is reached only through the interfaces it answers: the
// object given may be any of its interfaces, or an object without them.
HRESULT CenterAndScale::Init(IUnknown* mapServer, IMapDescription* description, IImageDisplay* display) {
    if (!mapServer || !description || !display) return E_POINTER;
    ComPtr<IMapServer> server;
    HRESULT hr = mapServer->QueryInterface(IID_IMapServer, server.out());
    if (FAILED(hr)) return hr;
    BString mapName;
    description->get_Name(&mapName);
    ComPtr<IMapServerInfo> info;
    hr = server->GetServerInfo(mapName, &info);
    if (FAILED(hr)) return hr;
    if (!info) return E_FAIL;

    // Reset before the call, so that a service that gives no full extent leaves null, which
    // ComputeExtent refuses, and not the full extent of an earlier binding.
    fullExtent_.Reset();
    info->get_FullExtent(&fullExtent_);
    extent_.envelope().Reset();
    // The service's current extent is only a starting value: it supplies the centre when none was
    // set, and it is the envelope that ExtentInMapView moves to the centre.
    info->get_Extent(&extent_.envelope());
    info->get_Units(&units_);
    description->get_Rotation(&rotation_);

    spatialReference_.Reset();
    description->get_SpatialReference(&spatialReference_);
    // The description's own spatial reference wins; that of the service's default description is
    // used only when it has none.
    if (!spatialReference_) {
        ComPtr<IMapDescription> byDefault;
        info->get_DefaultMapDescription(&byDefault);
        if (byDefault) byDefault->get_SpatialReference(&spatialReference_);
    }

    display->get_ImageDPI(&dpi_);
    // Only right and bottom are set. With left and top at zero, an 800 by 600 image gives the
    // rectangle 0, 0, 800, 600.
    display->get_ImageWidth(&deviceRect_.right);
    display->get_ImageHeight(&deviceRect_.bottom);

    // A map of an earlier binding must not outlive it.
    map_.Reset();
    // Having no map object is no error: map_ then stays null and ComputeExtent takes the path
    // through MapServiceHelpers.
    if (ComPtr<IMapServerObjects> objects = QueryAs<IMapServerObjects>(mapServer)) objects->get_Map(mapName, &map_);

    // The envelope now holds the service's extent, not one for this centre and scale. Without
    // clearing the flag, get_Extent would hand it out as the result.
    extent_.Invalidate();
    SetDirty();
    return S_OK;
}

HRESULT CenterAndScale::ComputeExtent() {
    const RECT& r = deviceRect_;
    // Each of these is zero or null until Init, a setter or a read supplies it. The rectangle is
    // refused only when all four sides are zero.
    if (dpi_ == 0.0 || (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) || scale_ == 0.0 || !fullExtent_)
        return E_FAIL;
    // The derived centre is kept in center_, so get_Center and both stored forms show it from then
    // on, and a later attempt does not derive it again.
    if (!center_ && extent_.envelope()) center_ = CenterOf(extent_.envelope());
    if (!IsUsable(center_)) return E_FAIL;

    // With a map at hand its own view decides the extent, taking rotation and units into account;
    // otherwise the helper computes it from the centre, scale, rectangle, resolution and spatial
    // reference.
    if (map_) {
        ComPtr<IMapView> view = QueryAs<IMapView>(map_.get());
        if (!view) return E_FAIL;
        return ExtentInMapView(view);
    }
    ComPtr<IEnvelope> extent;
    HRESULT hr =
        MapServiceHelpers::GetCenterAndScaleExtent(center_, scale_, &deviceRect_, dpi_, spatialReference_, &extent);
    if (FAILED(hr) || !extent) return E_FAIL;
    // Replaced only on success, so that after a failure the starting envelope is still there for
    // the next attempt.
    extent_.envelope() = extent;
    return S_OK;
}

// The extent the map's own view shows for the centre and scale, fitted by a
// display transformation over the view's.
HRESULT CenterAndScale::ExtentInMapView(IMapView* view) {
    ComPtr<IDisplayTransformation> made;
    if (FAILED(CreateObject(CLSID_DisplayTransformation, made))) return E_FAIL;
    ComPtr<IDisplay> display;
    view->get_Display(&display);
    ComPtr<IDisplayTransformation> viewTransformation, transformation;
    if (display) display->get_DisplayTransformation(&viewTransformation);
    if (!viewTransformation) return E_FAIL;
    made->putref_Transformation(viewTransformation);
    made->get_Transformation(&transformation);
    if (!transformation) return E_FAIL;

    // The transformation gets a copy through its non-const pointer, so deviceRect_ cannot be
    // changed by the call.
    RECT frame = deviceRect_;
    transformation->put_DeviceFrame(&frame);
    transformation->put_Bounds(fullExtent_);
    transformation->put_Resolution(dpi_);
    transformation->put_Rotation(rotation_);
    // Without a current extent (none from the service, or none read since
    // Init) a copy of the full extent is the one moved to the centre.
    ComPtr<IEnvelope> extent = extent_.envelope() ? extent_.envelope() : CloneOf<IEnvelope>(fullExtent_);
    if (!extent) return E_FAIL;
    extent_.envelope() = extent;
    // The envelope is moved in place, and extent_ holds the same object, so the held extent moves
    // too even if a later step fails.
    extent->CenterAt(center_);
    transformation->put_Bounds(extent);
    transformation->put_Units(units_);
    transformation->put_ScaleRatio(scale_);
    ComPtr<IEnvelope> fitted;
    // Read back last, after the centred bounds, the units and the scale ratio are all set, since
    // the result has to reflect them together.
    transformation->get_FittedBounds(&fitted);
    if (!fitted) return E_FAIL;
    extent_.envelope() = fitted;

    ComPtr<ISpatialReference> mapReference;
    if (ComPtr<IMap> map = QueryAs<IMap>(map_.get())) map->get_SpatialReference(&mapReference);
    // Projects in place: extent_ already holds this same object, so the extent handed out is the
    // projected one.
    fitted->Project(mapReference);
    return S_OK;
}

void CenterAndScale::ResetForLoad() {
    center_.Reset();
    extent_.envelope().Reset();
    fullExtent_.Reset();
    scale_ = 0.0;
    dpi_ = 0.0;
    extent_.Invalidate();
}

// The device rectangle is stored bottom, left, top, right.
HRESULT CenterAndScale::PersistRows(StreamIO& io) {
    io.Row(center_);
    io.Row(scale_);
    // The valid flag is not stored. An extent loaded from a stream is therefore a starting value
    // again, and the first get_Extent computes a new one from the other rows.
    io.Row(extent_.envelope());
    io.Row(dpi_);
    io.Row(deviceRect_.bottom);
    io.Row(deviceRect_.left);
    io.Row(deviceRect_.top);
    io.Row(deviceRect_.right);
    io.Row(fullExtent_);
    return io.hr();
}

// A final extent is written alone; otherwise what computes it.
HRESULT CenterAndScale::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Object(kCenter, center_);
    xml.Double(kScale, scale_);
    // The flag is tested as well as the pointer, because after Init the envelope may be the
    // service's extent, which must not be written as final.
    if (extent_.valid() && extent_.envelope()) {
        xml.Object(kExtent, extent_.envelope());
        return xml.hr();
    }
    // Without a full extent ComputeExtent would fail in any case, so the resolution and the
    // rectangle are left out with it.
    if (fullExtent_) {
        xml.Double(kDPI, dpi_);
        xml.Integer(kDevBottom, deviceRect_.bottom);
        xml.Integer(kDevLeft, deviceRect_.left);
        xml.Integer(kDevTop, deviceRect_.top);
        xml.Integer(kDevRight, deviceRect_.right);
        xml.Object(kFullExtent, fullExtent_);
    }
    return xml.hr();
}

// An "Extent" is final: it is handed out as it is, and nothing after it is
// read. The device rectangle keeps what it held when the document has none.
HRESULT CenterAndScale::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kCenter, kTypePoint, center_);
    xml.Double(kScale, scale_);
    if (xml.Find(kExtent) >= 0) {
        // Marking the extent valid makes get_Extent return it without computing, which matters
        // because this form carries no resolution or full extent. An element that did not yield an
        // envelope leaves the flag clear.
        if (xml.Object(kExtent, kTypeEnvelope, extent_.envelope())) extent_.Validate();
        return xml.hr();
    }
    xml.Double(kDPI, dpi_);
    xml.Integer(kDevBottom, deviceRect_.bottom);
    xml.Integer(kDevLeft, deviceRect_.left);
    xml.Integer(kDevTop, deviceRect_.top);
    xml.Integer(kDevRight, deviceRect_.right);
    xml.Object(kFullExtent, kTypeEnvelope, fullExtent_);
    return xml.hr();
}

// ---------------------------------------------------------------- CenterAndSize
HRESULT CenterAndSize::get_Extent(IEnvelope** extent) {
    return extent_.Get(extent, [this] { return ComputeExtent(); });
}
HRESULT CenterAndSize::get_Center(IPoint** center) {
    return GetRef(center_, center);
}
HRESULT CenterAndSize::putref_Center(IPoint* center) {
    return PutDirty(center_, center);
}
HRESULT CenterAndSize::get_Height(double* height) {
    return GetValue(height_, height);
}
HRESULT CenterAndSize::put_Height(double height) {
    return PutDirty(height_, height);
}
HRESULT CenterAndSize::get_Width(double* width) {
    return GetValue(width_, width);
}
HRESULT CenterAndSize::put_Width(double width) {
    return PutDirty(width_, width);
}
HRESULT CenterAndSize::get_Units(keloUnits* units) {
    return GetValue(units_, units);
}
HRESULT CenterAndSize::put_Units(keloUnits units) {
    return PutDirty(units_, units);
}

// The width and height are converted from the area's units into the unit
// of the centre's spatial reference.
HRESULT CenterAndSize::ComputeExtent() {
    // One of the two may be zero, giving an envelope with no width or no height; both zero, or
    // either one negative, is refused.
    if ((height_ == 0.0 && width_ == 0.0) || height_ < 0.0 || width_ < 0.0) return E_FAIL;
    // No setter supplies an envelope here, so this applies to an area read from a stream or
    // document that had an extent but no centre.
    if (!center_ && extent_.envelope()) center_ = CenterOf(extent_.envelope());
    if (!IsUsable(center_)) return E_FAIL;

    ComPtr<ISpatialReference> reference;
    center_->get_SpatialReference(&reference);
    const keloUnits mapUnits = LookupUnitCode(reference);
    // Halved because the envelope reaches equally far to both sides. A width that converts to 2000
    // map units gives 1000, and a centre at x = 5000 then gives XMin 4000 and XMax 6000.
    const double halfWidth = ConvertUnits(width_, units_, mapUnits) * 0.5;
    const double halfHeight = ConvertUnits(height_, units_, mapUnits) * 0.5;
    ComPtr<IEnvelope> extent;
    if (FAILED(CreateObject(CLSID_Envelope, extent))) return E_FAIL;
    double x = 0.0, y = 0.0;
    center_->get_X(&x);
    center_->get_Y(&y);
    extent->put_XMin(x - halfWidth);
    extent->put_XMax(x + halfWidth);
    extent->put_YMin(y - halfHeight);
    extent->put_YMax(y + halfHeight);
    // The corners were worked out in the centre's coordinates, so the envelope carries the same
    // reference.
    extent->putref_SpatialReference(reference);
    extent_.envelope() = extent;
    return S_OK;
}

void CenterAndSize::ResetForLoad() {
    extent_.envelope().Reset();
    center_.Reset();
    height_ = 0.0;
    width_ = 0.0;
    units_ = keloUnknownUnits;
    extent_.Invalidate();
}

HRESULT CenterAndSize::PersistRows(StreamIO& io) {
    // The extent comes first here, whereas CenterAndScale stores its centre and scale before it.
    io.Row(extent_.envelope());
    io.Row(center_);
    io.Row(height_);
    io.Row(width_);
    io.Row(units_);
    return io.hr();
}

HRESULT CenterAndSize::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    // Writes whatever envelope is held and computes nothing; the centre, size and units follow in
    // every case, unlike in CenterAndScale, where a final extent replaces the inputs.
    xml.Object(kExtent, extent_.envelope());
    xml.Object(kCenter, center_);
    xml.Double(kHeight, height_, Check::Unchecked);
    xml.Double(kWidth, width_, Check::Unchecked);
    xml.Text(kUnits, ConvertUnitsToXMLString(units_), Check::Unchecked);
    return xml.hr();
}

HRESULT CenterAndSize::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    // Not marked valid, unlike in CenterAndScale: the first get_Extent computes from the centre
    // and size, and this envelope serves only to supply a missing centre.
    xml.Object(kExtent, kTypeEnvelope, extent_.envelope());
    xml.Object(kCenter, kTypePoint, center_);
    xml.Double(kHeight, height_);
    xml.Double(kWidth, width_);
    xml.Word(kUnits, units_, UnitsOf);
    return xml.hr();
}

}  // namespace grivex
