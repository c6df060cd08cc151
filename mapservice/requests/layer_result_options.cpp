#include "mapservice/requests/layer_result_options.h"

namespace grivex {

namespace {

// Element names and type names of the XML form.
constexpr WCHAR kIncludeGeometry[] = u"IncludeGeometry";
constexpr WCHAR kGeometryResultOptions[] = u"GeometryResultOptions";
constexpr WCHAR kReturnFieldNamesInResults[] = u"ReturnFieldNamesInResults";
constexpr WCHAR kFormatValuesInResults[] = u"FormatValuesInResults";
constexpr WCHAR kTypeGeometryResultOptions[] = u"GeometryResultOptions";

}  // namespace

// ---------------------------------------------------------------- LayerResultOptions
HRESULT LayerResultOptions::put_IncludeGeometry(VARIANT_BOOL include) {
    return PutValue(includeGeometry_, include);
}
HRESULT LayerResultOptions::get_IncludeGeometry(VARIANT_BOOL* include) {
    return GetValue(includeGeometry_, include);
}
HRESULT LayerResultOptions::putref_GeometryResultOptions(IGeometryResultOptions* options) {
    if (!options) return E_POINTER;
    return PutDirty(geometryResultOptions_, options);
}
HRESULT LayerResultOptions::get_GeometryResultOptions(IGeometryResultOptions** options) {
    return GetRef(geometryResultOptions_, options);
}
HRESULT LayerResultOptions::put_ReturnFieldNamesInResults(VARIANT_BOOL fieldNames) {
    return PutDirty(returnFieldNames_, fieldNames);
}
HRESULT LayerResultOptions::get_ReturnFieldNamesInResults(VARIANT_BOOL* fieldNames) {
    return GetValue(returnFieldNames_, fieldNames);
}
HRESULT LayerResultOptions::put_FormatValuesInResults(VARIANT_BOOL format) {
    return PutDirty(formatValues_, format);
}
HRESULT LayerResultOptions::get_FormatValuesInResults(VARIANT_BOOL* format) {
    return GetValue(formatValues_, format);
}

// Load and Deserialize start from the values of a new object.
void LayerResultOptions::ResetForLoad() {
    includeGeometry_ = VARIANT_TRUE;
    geometryResultOptions_.Reset();
    formatValues_ = VARIANT_TRUE;
    returnFieldNames_ = VARIANT_FALSE;
}

HRESULT LayerResultOptions::PersistRows(StreamIO& io) {
    io.Row(includeGeometry_);
    io.Row(geometryResultOptions_);
    io.Row(returnFieldNames_);
    io.Row(formatValues_);
    return io.hr();
}

HRESULT LayerResultOptions::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Boolean(kIncludeGeometry, includeGeometry_ != VARIANT_FALSE, Check::Unchecked);
    xml.Object(kGeometryResultOptions, geometryResultOptions_);
    xml.Boolean(kReturnFieldNamesInResults, returnFieldNames_ != VARIANT_FALSE);
    xml.Boolean(kFormatValuesInResults, formatValues_ != VARIANT_FALSE);
    return xml.hr();
}

HRESULT LayerResultOptions::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Boolean(kIncludeGeometry, includeGeometry_);
    xml.Object(kGeometryResultOptions, kTypeGeometryResultOptions, geometryResultOptions_);
    xml.Boolean(kReturnFieldNamesInResults, returnFieldNames_);
    xml.Boolean(kFormatValuesInResults, formatValues_);
    return xml.hr();
}

}  // namespace grivex
