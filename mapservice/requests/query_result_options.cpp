/*
 * Moves the state of two request objects to and from XML and the binary stream. One PersistRows
 * per class serves loading and saving alike, so the order of its calls is the stream layout.
 * Serialize and Deserialize meet in the element names below and turn formats into words and back.
 * A member whose element or row is absent keeps its value, so whatever is reset before reading
 * decides the result.
 */
#include "mapservice/requests/query_result_options.h"

#include "framework/converters.h"

namespace grivex {

namespace {

// Serialize and Deserialize share these element names; after a change to one, documents already
// written lose that value on reading.
constexpr WCHAR kFormat[] = u"Format";
constexpr WCHAR kFormatProperties[] = u"FormatProperties";
constexpr WCHAR kGeoTransformation[] = u"GeoTransformation";
constexpr WCHAR kRelationshipID[] = u"RelationshipID";
constexpr WCHAR kRelatedTableDefinitionExpression[] = u"RelatedTableDefinitionExpression";
constexpr WCHAR kRelatedTableFields[] = u"RelatedTableFields";
constexpr WCHAR kOutputSpatialReference[] = u"OutputSpatialReference";
constexpr WCHAR kResultFormat[] = u"ResultFormat";
constexpr WCHAR kIncludeGeometry[] = u"IncludeGeometry";
constexpr WCHAR kGeometryResultOptions[] = u"GeometryResultOptions";
constexpr WCHAR kOutputTimeReference[] = u"OutputTimeReference";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypePropertySet[] = u"PropertySet";
// The same text as the element name kGeoTransformation, but this one names the object's type. The
// two can differ: an OutputSpatialReference element holds a SpatialReference.
constexpr WCHAR kTypeGeoTransformation[] = u"GeoTransformation";
constexpr WCHAR kTypeSpatialReference[] = u"SpatialReference";
constexpr WCHAR kTypeGeometryResultOptions[] = u"GeometryResultOptions";
constexpr WCHAR kTypeTimeReference[] = u"TimeReference";

}  // namespace

// ---------------------------------------------------------------- QueryResultOptions
HRESULT QueryResultOptions::PersistRows(StreamIO& io) {
    io.Row(format_);
    io.RowReleasedFirst(properties_);
    // The 2 is the first stream version that holds this row; INT_MIN lets a save for any document
    // version write it.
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
    // Nothing is reset beforehand, so without a Format element the object keeps the format it had.
    xml.Word(kFormat, format_, [](BSTR word) { return ConvertXMLStringToQueryResultFormat(word); });
    xml.Object(kFormatProperties, kTypePropertySet, properties_);
    xml.Object(kGeoTransformation, kTypeGeoTransformation, geoTransformation_);
    return xml.hr();
}

// ---------------------------------------------------------------- RelateDescription
void RelateDescription::ResetForLoad() {
    // Resets just the three members that every stream version holds. The six others are left alone
    // here, and a stream too old for their rows does not change them.
    fields_ = String();
    format_ = keloRelateResultRelatedRecordSetAsObject;
    relationshipId_ = -1;
}

HRESULT RelateDescription::PersistRows(StreamIO& io) {
    // Streams below version 2 hold the first three rows alone; that is also
    // all Save writes behind the word -1.
    const Rows fromVersion2 = StreamFrom(2, keloOndrelVersion10);
    io.Row(relationshipId_);
    io.Row(fields_);
    io.Row(format_);
    io.Row(definitionExpression_, fromVersion2);
    io.Row(includeGeometry_, fromVersion2);
    io.RowReleasedFirst(geometryResultOptions_, fromVersion2);
    io.RowReleasedFirst(outputSpatialReference_, fromVersion2);
    io.RowReleasedFirst(geoTransformation_, fromVersion2);
    // A version 1 stream ends after three rows, version 2 after eight, and version 3 adds this
    // ninth. A new row belongs behind it with a higher version.
    io.RowReleasedFirst(outputTimeReference_, StreamFrom(3, keloOndrelVersion10));
    return io.hr();
}

HRESULT RelateDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Integer(kRelationshipID, relationshipId_, Check::Unchecked);
    xml.Text(kRelatedTableDefinitionExpression, definitionExpression_, Check::Unchecked);
    xml.Text(kRelatedTableFields, fields_, Check::Unchecked);
    xml.Object(kOutputSpatialReference, outputSpatialReference_, Check::Unchecked);
    xml.Object(kGeoTransformation, geoTransformation_, Check::Unchecked);
    xml.Text(kResultFormat, ConvertRelateResultFormatToXMLString(format_), Check::Unchecked);
    // VARIANT_TRUE is -1, but any nonzero value is written as true.
    xml.Boolean(kIncludeGeometry, includeGeometry_ != VARIANT_FALSE, Check::Unchecked);
    xml.Object(kGeometryResultOptions, geometryResultOptions_);
    xml.Object(kOutputTimeReference, outputTimeReference_);
    return xml.hr();
}

HRESULT RelateDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // The definition expression, the output references and the
    // transformation keep their values unless the document holds them.
    includeGeometry_ = VARIANT_TRUE;
    // ResetForLoad covers neither these options nor the geometry flag, so both get their defaults
    // here; otherwise a document without them would leave the values of an earlier request.
    geometryResultOptions_.Reset();
    ResetForLoad();
    XmlIn xml(data);
    xml.Integer(kRelationshipID, relationshipId_);
    xml.Text(kRelatedTableDefinitionExpression, definitionExpression_);
    xml.Text(kRelatedTableFields, fields_);
    xml.Object(kOutputSpatialReference, kTypeSpatialReference, outputSpatialReference_);
    xml.Object(kGeoTransformation, kTypeGeoTransformation, geoTransformation_);
    xml.Word(kResultFormat, format_, [](BSTR word) { return ConvertXMLStringToRelateResultFormat(word); });
    xml.Boolean(kIncludeGeometry, includeGeometry_);
    xml.Object(kGeometryResultOptions, kTypeGeometryResultOptions, geometryResultOptions_);
    xml.Object(kOutputTimeReference, kTypeTimeReference, outputTimeReference_);
    return xml.hr();
}

}  // namespace grivex
