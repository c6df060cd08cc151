/*
 * Gives five kinds of data source description their stream and XML forms: join, map table, query
 * table, raster and table. They follow one pattern: ResetForLoad restores the defaults,
 * PersistRows lists the stream records in order, Serialize writes named elements through XmlOut,
 * and Deserialize resets and then reads the same elements through XmlIn. A join holds two further
 * descriptions as nested objects. The geometry type of a query table is turned into a word and
 * back by the two converters at the top.
 */
#include "mapservice/requests/data_sources.h"

#include <string_view>

#include "framework/converters.h"

namespace grivex {

namespace {

// Element names shared by the writing and the reading side, and some by several descriptions:
// kWorkspaceID serves the query table, raster and table, kVersionName the map table and table.
// Changing one therefore affects each class that uses it, and documents already written.
constexpr WCHAR kLeftSourceDescription[] = u"LeftSourceDescription";
constexpr WCHAR kRightSourceDescription[] = u"RightSourceDescription";
constexpr WCHAR kLeftTableKey[] = u"LeftTableKey";
constexpr WCHAR kRightTableKey[] = u"RightTableKey";
constexpr WCHAR kJoinType[] = u"JoinType";
constexpr WCHAR kMapTableID[] = u"MapTableID";
constexpr WCHAR kVersionName[] = u"VersionName";
constexpr WCHAR kQuery[] = u"Query";
constexpr WCHAR kOIDFields[] = u"OIDFields";
constexpr WCHAR kGeometryType[] = u"GeometryType";
constexpr WCHAR kSpatialReference[] = u"SpatialReference";
constexpr WCHAR kWorkspaceID[] = u"WorkspaceID";
constexpr WCHAR kRasterName[] = u"RasterName";
constexpr WCHAR kTableName[] = u"TableName";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeSourceDescription[] = u"MapServerSourceDescription";
constexpr WCHAR kTypeSpatialReference[] = u"SpatialReference";

// The numbers have gaps: 8, 10 and 12 have no entry, so a word cannot be turned into one of them.
// The lookup goes by the value in each entry, not by its position, and entries must keep their
// explicit numbers.
constexpr EnumWord kGeometryTypeEntries[] = {
    {0, u"keloGeometryNull"},           {1, u"keloGeometryPoint"},          {2, u"keloGeometryMultipoint"},
    {3, u"keloGeometryPolyline"},       {4, u"keloGeometryPolygon"},        {5, u"keloGeometryEnvelope"},
    {6, u"keloGeometryPath"},           {7, u"keloGeometryAny"},            {9, u"keloGeometryMultiPatch"},
    {11, u"keloGeometryRing"},          {13, u"keloGeometryLine"},          {14, u"keloGeometryCircularArc"},
    {15, u"keloGeometryBezier3Curve"},  {16, u"keloGeometryEllipticArc"},   {17, u"keloGeometryBag"},
    {18, u"keloGeometryTriangleStrip"}, {19, u"keloGeometryTriangleFan"},   {20, u"keloGeometryRay"},
    {21, u"keloGeometrySphere"},        {22, u"keloGeometryTriangles"},
};
constexpr EnumWords kGeometryTypeWords{kGeometryTypeEntries, nullptr};

}  // namespace

BString GeometryTypeToXMLString(LONG value) {
    return WordOf(kGeometryTypeWords, value);
}

// The inverse of GeometryTypeToXMLString, by exact comparison: "keloGeometryPolygon" gives 4,
// while "kelogeometrypolygon" matches no entry. A null word counts as keloGeometryNull. An unknown
// word gives E_FAIL as the value itself; as a LONG that is negative, so it cannot be mistaken for
// a listed type, which lies between 0 and 22. Callers have to tell the two apart before using the
// result as a geometry type.
LONG XMLStringToGeometryType(BString word) {
    if (!word.get()) return keloGeometryNull;
    // Built with the explicit length, so the whole text is compared, including anything after an
    // embedded null character.
    std::u16string_view text(word.get(), word.Length());
    for (const EnumWord& entry : kGeometryTypeWords.entries)
        if (text == entry.word) return entry.value;
    return LONG(E_FAIL);
}

// ---------------------------------------------------------------- join
void JoinTableSourceDescription::ResetForLoad() {
    // Both sides are released and the type falls back to a left outer join, so nothing of an
    // earlier join mixes with the one being loaded.
    left_.Reset();
    right_.Reset();
    leftKey_ = String();
    rightKey_ = String();
    joinType_ = keloLeftOuterJoin;
}

HRESULT JoinTableSourceDescription::PersistRows(StreamIO& io) {
    // Position alone identifies a record: left and right have to stay in this order, or the sides
    // and their keys would change places in existing streams.
    io.Row(left_);
    io.Row(right_);
    io.Row(leftKey_);
    io.Row(rightKey_);
    io.Row(joinType_);
    return io.hr();
}

HRESULT JoinTableSourceDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Object(kLeftSourceDescription, left_);
    xml.Object(kRightSourceDescription, right_);
    xml.Text(kLeftTableKey, leftKey_, Check::Unchecked);
    xml.Text(kRightTableKey, rightKey_, Check::Unchecked);
    xml.Text(kJoinType, ConvertJoinTypeToXMLString(joinType_), Check::Unchecked);
    return xml.hr();
}

HRESULT JoinTableSourceDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Comes after the null check, so a null data leaves the object as it was. Once past this line
    // the former content is lost, even if a later read fails.
    ResetForLoad();
    XmlIn xml(data);
    // A side that cannot be read stays empty; the keys and type still count.
    xml.OptionalObject(kLeftSourceDescription, kTypeSourceDescription, left_);
    // Both sides are asked for under the one general type name, not under that of a particular
    // kind of description.
    xml.OptionalObject(kRightSourceDescription, kTypeSourceDescription, right_);
    xml.Text(kLeftTableKey, leftKey_);
    xml.Text(kRightTableKey, rightKey_);
    // Unlike the geometry type, compared without regard to case.
    xml.Word(kJoinType, joinType_, kJoinTypeWords);
    return xml.hr();
}

// ---------------------------------------------------------------- map table
void MapTableSourceDescription::ResetForLoad() {
    // -1 marks that no map table has been set; 0 is not used for this, which keeps it free as an
    // id.
    mapTableId_ = -1;
    versionName_ = String();
}

HRESULT MapTableSourceDescription::PersistRows(StreamIO& io) {
    io.Row(mapTableId_);
    io.Row(versionName_);
    return io.hr();
}

HRESULT MapTableSourceDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Integer(kMapTableID, mapTableId_, Check::Unchecked);
    // An empty version name is left out of the document altogether. Deserialize matches this by
    // emptying the name before it reads, so no old name remains when the element is absent.
    // TableDataSourceDescription differs and writes its version name even when empty.
    if (!versionName_.IsEmpty()) xml.Text(kVersionName, versionName_, Check::Unchecked);
    return xml.hr();
}

HRESULT MapTableSourceDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Integer(kMapTableID, mapTableId_);
    xml.Text(kVersionName, versionName_);
    return xml.hr();
}

// ---------------------------------------------------------------- query table
void QueryTableDataSourceDescription::ResetForLoad() {
    query_ = String();
    oidFields_ = String();
    geometryType_ = keloGeometryNull;
    spatialReference_.Reset();
    workspaceId_ = String();
}

HRESULT QueryTableDataSourceDescription::PersistRows(StreamIO& io) {
    // The place of the legacy record matters as much as its range. A version 1 stream runs query,
    // OID fields, extra text, geometry type; a version 2 stream goes from the OID fields directly
    // to the geometry type. Moving the legacy row would shift every record after it in the older
    // streams.
    io.Row(query_);
    io.Row(oidFields_);
    // Streams before version 2 hold one more text here; Save writes it
    // (empty) only behind the word -1, whose stream Load reads that way.
    io.Legacy<String>(StreamRange(INT_MIN, 1));
    io.Row(geometryType_);
    io.Row(spatialReference_);
    io.Row(workspaceId_);
    return io.hr();
}

HRESULT QueryTableDataSourceDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Text(kQuery, query_, Check::Unchecked);
    xml.Text(kOIDFields, oidFields_, Check::Unchecked);
    // Written as a word, not as the number the stream holds, so the table above is part of the
    // document format.
    xml.Text(kGeometryType, GeometryTypeToXMLString(geometryType_), Check::Unchecked);
    xml.Object(kSpatialReference, spatialReference_);
    xml.Text(kWorkspaceID, workspaceId_, Check::Unchecked);
    return xml.hr();
}

HRESULT QueryTableDataSourceDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Text(kQuery, query_);
    xml.Text(kOIDFields, oidFields_);
    // The lambda only adapts the parameter type, since the converter takes a BString and is handed
    // a BSTR here. The E_FAIL for an unknown word passes through it unchanged.
    xml.Word(kGeometryType, geometryType_, [](BSTR word) { return XMLStringToGeometryType(BString(word)); });
    // Read as optional, like the sides of a join, so the query, OID fields and geometry type do
    // not depend on a usable reference.
    xml.OptionalObject(kSpatialReference, kTypeSpatialReference, spatialReference_);
    xml.Text(kWorkspaceID, workspaceId_);
    return xml.hr();
}

// ---------------------------------------------------------------- raster
void RasterDataSourceDescription::ResetForLoad() {
    rasterName_ = String();
    workspaceId_ = String();
}

HRESULT RasterDataSourceDescription::PersistRows(StreamIO& io) {
    // The raster name precedes the workspace id in the stream and in the XML alike; in the stream,
    // two texts swapped by mistake would still read without any error.
    io.Row(rasterName_);
    io.Row(workspaceId_);
    return io.hr();
}

HRESULT RasterDataSourceDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Text(kRasterName, rasterName_, Check::Unchecked);
    xml.Text(kWorkspaceID, workspaceId_, Check::Unchecked);
    return xml.hr();
}

HRESULT RasterDataSourceDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Text(kRasterName, rasterName_);
    xml.Text(kWorkspaceID, workspaceId_);
    return xml.hr();
}

// ---------------------------------------------------------------- table
void TableDataSourceDescription::ResetForLoad() {
    tableName_ = String();
    versionName_ = String();
    workspaceId_ = String();
}

HRESULT TableDataSourceDescription::PersistRows(StreamIO& io) {
    // Three texts in a row, told apart by order alone. A new record would need a version range, as
    // the query table's legacy one has, for older streams to stay readable.
    io.Row(tableName_);
    io.Row(versionName_);
    io.Row(workspaceId_);
    return io.hr();
}

HRESULT TableDataSourceDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Text(kTableName, tableName_, Check::Unchecked);
    xml.Text(kVersionName, versionName_, Check::Unchecked);
    xml.Text(kWorkspaceID, workspaceId_, Check::Unchecked);
    return xml.hr();
}

HRESULT TableDataSourceDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Clears all three texts first, so one object can be loaded repeatedly without keeping a name
    // from the previous document.
    ResetForLoad();
    XmlIn xml(data);
    xml.Text(kTableName, tableName_);
    xml.Text(kVersionName, versionName_);
    xml.Text(kWorkspaceID, workspaceId_);
    return xml.hr();
}

}  // namespace grivex
