/*
 * Holds two small response objects, a search hit and a hyperlink, moves their values to and from
 * streams and XML, and releases an array lock when a guard goes out of scope. The property methods
 * hand over to shared helpers, with the setters going through PutDirty. Stream rows are
 * positional, so one PersistRows per class serves both saving and loading, and its row order is
 * the format. XML goes by element name and is written in one fixed namespace.
 */
#include "mapservice/results/find_result.h"

namespace grivex {

namespace {

constexpr WCHAR kValue[] = u"Value";
constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kFeatureID[] = u"FeatureID";
constexpr WCHAR kFieldName[] = u"FieldName";
constexpr WCHAR kShape[] = u"Shape";
constexpr WCHAR kProperties[] = u"Properties";
constexpr WCHAR kLocation[] = u"Location";
constexpr WCHAR kURL[] = u"URL";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeGeometry[] = u"Geometry";
constexpr WCHAR kTypePropertySet[] = u"PropertySet";

}  // namespace

// ---------------------------------------------------------------- MapServerFindResult
HRESULT MapServerFindResult::get_Value(BSTR* value) {
    return GetText(value_, value);
}
HRESULT MapServerFindResult::put_Value(BSTR value) {
    return PutDirty(value_, value);
}
HRESULT MapServerFindResult::get_LayerID(LONG* id) {
    return GetValue(layerID_, id);
}
HRESULT MapServerFindResult::put_LayerID(LONG id) {
    return PutDirty(layerID_, id);
}
HRESULT MapServerFindResult::get_FeatureID(LONG* id) {
    return GetValue(featureID_, id);
}
HRESULT MapServerFindResult::put_FeatureID(LONG id) {
    return PutDirty(featureID_, id);
}
HRESULT MapServerFindResult::get_FieldName(BSTR* name) {
    return GetText(fieldName_, name);
}
HRESULT MapServerFindResult::put_FieldName(BSTR name) {
    return PutDirty(fieldName_, name);
}
HRESULT MapServerFindResult::get_Shape(IGeometry** shape) {
    return GetRef(shape_, shape);
}
HRESULT MapServerFindResult::putref_Shape(IGeometry* shape) {
    return PutDirty(shape_, shape);
}
HRESULT MapServerFindResult::get_Properties(IPropertySet** properties) {
    return GetRef(properties_, properties);
}
HRESULT MapServerFindResult::putref_Properties(IPropertySet* properties) {
    return PutDirty(properties_, properties);
}

// Covers the plain values alone, so that Deserialize can share it without dropping the objects
// held. The ids go back to -1, the value a new object starts with, so a missing element is not
// taken for id 0.
void MapServerFindResult::ResetValues() {
    value_ = String();
    fieldName_ = String();
    layerID_ = -1;
    featureID_ = -1;
}

void MapServerFindResult::ResetForLoad() {
    ResetValues();
    // Each object is replaced by the one its record holds: none when the
    // record cannot be read.
    shape_.Reset();
    properties_.Reset();
}

HRESULT MapServerFindResult::PersistRows(StreamIO& io) {
    // There is a single stream version, so no row here has a version range. A further row would
    // need a new version number and a range, because a stored version 1 record ends after the
    // properties.
    io.Row(value_);
    io.Row(layerID_);
    io.Row(featureID_);
    io.Row(fieldName_);
    io.Row(shape_);
    io.Row(properties_);
    return io.hr();
}

HRESULT MapServerFindResult::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Text(kValue, value_, Check::Unchecked);
    xml.Integer(kLayerID, layerID_, Check::Unchecked);
    xml.Integer(kFeatureID, featureID_, Check::Unchecked);
    xml.Text(kFieldName, fieldName_, Check::Unchecked);
    xml.Object(kShape, shape_);
    xml.Object(kProperties, properties_);
    return xml.hr();
}

HRESULT MapServerFindResult::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Shape and Properties stay as they are unless the document has them.
    ResetValues();
    XmlIn xml(data);
    xml.Text(kValue, value_);
    xml.Integer(kLayerID, layerID_);
    xml.Integer(kFeatureID, featureID_);
    xml.Text(kFieldName, fieldName_);
    // A shape that cannot be read is left out; the rest is still read.
    xml.OptionalObject(kShape, kTypeGeometry, shape_);
    xml.Object(kProperties, kTypePropertySet, properties_);
    return xml.hr();
}

// ---------------------------------------------------------------- MapServerHyperlink
HRESULT MapServerHyperlink::get_Location(IGeometry** location) {
    return GetRef(location_, location);
}
HRESULT MapServerHyperlink::putref_Location(IGeometry* location) {
    return PutDirty(location_, location);
}
HRESULT MapServerHyperlink::get_URL(BSTR* url) {
    return GetText(url_, url);
}
HRESULT MapServerHyperlink::put_URL(BSTR url) {
    return PutDirty(url_, url);
}

void MapServerHyperlink::ResetForLoad() {
    location_.Reset();
    url_ = String();
}

HRESULT MapServerHyperlink::PersistRows(StreamIO& io) {
    io.Row(location_);
    io.Row(url_);
    return io.hr();
}

HRESULT MapServerHyperlink::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Object(kLocation, location_);
    xml.Text(kURL, url_, Check::Unchecked);
    return xml.hr();
}

HRESULT MapServerHyperlink::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Unlike the find result, a hyperlink drops its object here along with its text, so a document
    // without Location leaves the location null.
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kLocation, kTypeGeometry, location_);
    xml.Text(kURL, url_);
    return xml.hr();
}

// ---------------------------------------------------------------- SafeArray
SafeArray::SafeArray(const VARIANT& value)
    : type_(value.vt), data_((value.vt & VT_BYREF) ? static_cast<void*>(value.pparray) : value.parray) {}

// Type 0x2003 (VT_ARRAY with VT_I4) makes data_ the array itself. Type 0x6003 adds VT_BYREF, so
// data_ is the address of the array pointer and is followed only now: if another array has been
// put there meanwhile, that one is unlocked. A plain VT_I4 (0x0003) stops at the first test,
// before the pointer bits taken from the VARIANT's union are used.
SafeArray::~SafeArray() {
    if (!(type_ & VT_ARRAY) || !data_) return;
    SAFEARRAY* array = (type_ & VT_BYREF) ? *static_cast<SAFEARRAY**>(data_) : static_cast<SAFEARRAY*>(data_);
    if (array) SafeArrayUnlock(array);
}

}  // namespace grivex
