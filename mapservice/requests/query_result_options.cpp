#include "mapservice/requests/query_result_options.h"

#include "framework/converters.h"

namespace grivex {

namespace {

constexpr WCHAR kFormat[] = u"Format";
constexpr WCHAR kFormatProperties[] = u"FormatProperties";
constexpr WCHAR kGeoTransformation[] = u"GeoTransformation";
constexpr WCHAR kTypePropertySet[] = u"PropertySet";
constexpr WCHAR kTypeGeoTransformation[] = u"GeoTransformation";

}  // namespace

// ---------------------------------------------------------------- QueryResultOptions
HRESULT QueryResultOptions::PersistRows(StreamIO& io) {
    io.Row(format_);
    io.RowReleasedFirst(properties_);
    io.RowReleasedFirst(geoTransformation_, StreamFrom(2, INT_MIN));
    return io.hr();
}

HRESULT QueryResultOptions::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Text(kFormat, ConvertQueryResultFormatToXMLString(format_), Check::Unchecked);
    xml.Object(kFormatProperties, properties_);
    xml.Object(kGeoTransformation, geoTransformation_);
    return xml.hr();
}

HRESULT QueryResultOptions::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn xml(data);
    xml.Word(kFormat, format_, [](BSTR word) { return ConvertXMLStringToQueryResultFormat(word); });
    xml.Object(kFormatProperties, kTypePropertySet, properties_);
    xml.Object(kGeoTransformation, kTypeGeoTransformation, geoTransformation_);
    return xml.hr();
}

}  // namespace grivex
