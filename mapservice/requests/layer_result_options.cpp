/*
 * Implements two value objects of a map request: the options for what a layer's results contain,
 * and the description of a standalone table with its filter, time and data source. Property
 * setters fill the fields, and the same fields go to a binary stream through PersistRows and to
 * XML through Serialize and Deserialize. Deserialize calls ResetForLoad before reading, so values
 * from earlier use do not mix with those of the document.
 */
#include "mapservice/requests/layer_result_options.h"

namespace grivex {

namespace {

// Element names and type names of the XML form.
constexpr WCHAR kIncludeGeometry[] = u"IncludeGeometry";
constexpr WCHAR kGeometryResultOptions[] = u"GeometryResultOptions";
constexpr WCHAR kReturnFieldNamesInResults[] = u"ReturnFieldNamesInResults";
constexpr WCHAR kFormatValuesInResults[] = u"FormatValuesInResults";
// Same text as the element name above, but this one is the type expected when the object is read.
constexpr WCHAR kTypeGeometryResultOptions[] = u"GeometryResultOptions";
constexpr WCHAR kID[] = u"ID";
constexpr WCHAR kDefinitionExpression[] = u"DefinitionExpression";
constexpr WCHAR kSourceID[] = u"SourceID";
constexpr WCHAR kSource[] = u"Source";
constexpr WCHAR kTypeMapServerSourceDescription[] = u"MapServerSourceDescription";

}  // namespace

// ---------------------------------------------------------------- LayerResultOptions
HRESULT LayerResultOptions::put_IncludeGeometry(VARIANT_BOOL include) {
    // PutValue stores without marking the object dirty, whereas the other three setters of this
    // class go through PutDirty.
    return PutValue(includeGeometry_, include);
}
HRESULT LayerResultOptions::get_IncludeGeometry(VARIANT_BOOL* include) {
    return GetValue(includeGeometry_, include);
}
HRESULT LayerResultOptions::putref_GeometryResultOptions(IGeometryResultOptions* options) {
    // Null is refused before anything changes, so the options already held stay; ResetForLoad is
    // what clears them.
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
    // This flag and the next have the same type, so swapping their rows would load each into the
    // other from existing streams without any error.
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
    // Comes after the null check, so a call without data leaves the object as it was.
    ResetForLoad();
    XmlIn xml(data);
    xml.Boolean(kIncludeGeometry, includeGeometry_);
    xml.Object(kGeometryResultOptions, kTypeGeometryResultOptions, geometryResultOptions_);
    xml.Boolean(kReturnFieldNamesInResults, returnFieldNames_);
    xml.Boolean(kFormatValuesInResults, formatValues_);
    return xml.hr();
}

// ---------------------------------------------------------------- StandaloneTableDescription
HRESULT StandaloneTableDescription::get_ID(LONG* id) {
    return GetValue(id_, id);
}
HRESULT StandaloneTableDescription::put_ID(LONG id) {
    return PutDirty(id_, id);
}
HRESULT StandaloneTableDescription::get_DefinitionExpression(BSTR* expression) {
    return GetText(definitionExpression_, expression);
}
HRESULT StandaloneTableDescription::put_DefinitionExpression(BSTR expression) {
    return PutDirty(definitionExpression_, expression);
}
HRESULT StandaloneTableDescription::get_SourceID(BSTR* sourceId) {
    return GetText(sourceId_, sourceId);
}
HRESULT StandaloneTableDescription::put_SourceID(BSTR sourceId) {
    return PutDirty(sourceId_, sourceId);
}
HRESULT StandaloneTableDescription::get_Source(IMapServerSourceDescription** source) {
    return GetRef(source_, source);
}
HRESULT StandaloneTableDescription::putref_Source(IMapServerSourceDescription* source) {
    // Unlike the geometry result options above, a null source is not refused here.
    return PutDirty(source_, source);
}

// Clears every field that PersistRows handles, so a table description keeps nothing across a load,
// in contrast to a layer description.
void StandaloneTableDescription::ResetForLoad() {
    id_ = -1;
    definitionExpression_ = String();
    sourceId_ = String();
    time_.Reset();
    source_.Reset();
}

// The first three rows carry no condition and are in every stream. Version 2 adds the time block
// and versions 3 to 5 the source, so a version 2 stream ends after the time.
HRESULT StandaloneTableDescription::PersistRows(StreamIO& io) {
    io.Row(id_);
    io.Row(definitionExpression_);
    io.Row(sourceId_);
    // INT_MIN lies below every document version, so the stream version alone decides whether the
    // time block is present.
    time_.PersistRows(io, StreamFrom(2, INT_MIN));
    // The source also needs a 10.1 document, the same limit the layer description sets for its own
    // source.
    PersistSourceRows(io, source_, {3, 4, 5, keloOndrelVersion101});
    return io.hr();
}

HRESULT StandaloneTableDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Integer(kID, id_, Check::Unchecked);
    xml.Text(kDefinitionExpression, definitionExpression_, Check::Unchecked);
    // Left out when empty; on reading, the empty string set by ResetForLoad already stands for it.
    if (!sourceId_.IsEmpty()) xml.Text(kSourceID, sourceId_, Check::Unchecked);
    // Written even when no time is set, unlike in a layer description, which writes it only when
    // used.
    time_.Serialize(xml, MapTableTime::Written::Always);
    // A version 10 document ends after the time elements. Only one element is left, so the cut
    // guards it instead of returning early.
    if (!xml.CutAt(c_xml_ns_kelo_10)) xml.Object(kSource, source_);
    return xml.hr();
}

HRESULT StandaloneTableDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Integer(kID, id_);
    xml.Text(kDefinitionExpression, definitionExpression_);
    xml.Text(kSourceID, sourceId_);
    time_.Deserialize(xml);
    // Optional because a version 10 document is written without a source; the pointer then stays
    // null from the reset.
    xml.OptionalObject(kSource, kTypeMapServerSourceDescription, source_);
    return xml.hr();
}

}  // namespace grivex
