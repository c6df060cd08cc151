/*
 * Resets three kinds of table metadata (a relationship, a subtype, and the subtypes of one table)
 * and carries them to and from streams and XML. Each type has a single PersistRows for both
 * loading and saving, so its row order is the stream format. Deserialize calls ResetForLoad before
 * it reads, so an element that is absent ends as the default and not as an older value. The types
 * nest through the collections they hold: a table's list of subtypes, and a subtype's list of
 * field domains, each pass through the helpers as one object.
 */
#include "mapservice/results/table_info.h"

#include "platform/grivexlib.h"

namespace grivex {

namespace {

constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kRelationshipID[] = u"RelationshipID";
constexpr WCHAR kRelatedTableID[] = u"RelatedTableID";
constexpr WCHAR kRole[] = u"Role";
constexpr WCHAR kCardinality[] = u"Cardinality";
constexpr WCHAR kKeyField[] = u"KeyField";
constexpr WCHAR kIsComposite[] = u"IsComposite";
constexpr WCHAR kRelationshipTableId[] = u"RelationshipTableId";
constexpr WCHAR kKeyFieldInRelationshipTable[] = u"KeyFieldInRelationshipTable";
constexpr WCHAR kSubtypeCode[] = u"SubtypeCode";
constexpr WCHAR kSubtypeName[] = u"SubtypeName";
constexpr WCHAR kFieldDomainInfos[] = u"FieldDomainInfos";
// The type name of the nested list, which Deserialize passes beside the element name; the two
// differ and are not interchangeable.
constexpr WCHAR kFieldDomainInfosType[] = u"ArrayOfFieldDomainInfo";
constexpr WCHAR kTableID[] = u"TableID";
constexpr WCHAR kSubtypeFieldName[] = u"SubtypeFieldName";
constexpr WCHAR kSubtypeInfos[] = u"SubtypeInfos";
constexpr WCHAR kSubtypeInfosType[] = u"ArrayOfSubtypeInfo";

}  // namespace

// ---------------------------------------------------------------- RelateInfo
void RelateInfo::ResetForLoad() {
    // These values repeat the member initialisers in the class, and both places have to agree for
    // a loaded relate to start like a new one. internalFlag_ is not touched and keeps its value
    // through a load.
    internalName_ = String();
    name_ = String();
    relationshipId_ = -1;
    relatedTableId_ = -1;
    cardinality_ = keloRelCardinalityOneToOne;
    keyField_ = String();
    isComposite_ = VARIANT_FALSE;
    keyFieldInRelationshipTable_ = String();
    relationshipTableId_ = -1;
    role_ = keloRelRoleAny;
}

HRESULT RelateInfo::PersistRows(StreamIO& io) {
    io.Row(name_);
    // The related table comes before the relationship here, the reverse of the XML order. Both are
    // LONG, so swapping the two rows would exchange the IDs of existing streams without an error.
    io.Row(relatedTableId_);
    io.Row(relationshipId_);
    // Behind -1 only what Load reads for it: the internal name came with
    // version 2.
    io.Row(internalName_, StreamFrom(2, keloOndrelVersion10));
    // The six rows under this condition arrived together. A version 2 stream ends before them and
    // leaves the reset values, such as one-to-one and a relationship table of -1.
    constexpr Rows kFrom3 = StreamFrom(3, keloOndrelVersion101);
    io.Row(role_, kFrom3);
    io.Row(cardinality_, kFrom3);
    io.Row(keyField_, kFrom3);
    io.Row(isComposite_, kFrom3);
    io.Row(relationshipTableId_, kFrom3);
    io.Row(keyFieldInRelationshipTable_, kFrom3);
    return io.hr();
}

HRESULT RelateInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Text(kName, name_, Check::Unchecked);
    out.Integer(kRelationshipID, relationshipId_, Check::Unchecked);
    out.Integer(kRelatedTableID, relatedTableId_, Check::Unchecked);
    // The 10.0 documents end here; 9.x and 10.1 ones carry the rest.
    if (out.CutAt(c_xml_ns_kelo_10)) return S_OK;
    // Role and cardinality are written as words, so the converters used here and those in
    // Deserialize have to know the same ones.
    out.Text(kRole, MapServiceHelpers::ConvertRelRoleToXMLString(role_), Check::Unchecked);
    out.Text(kCardinality, MapServiceHelpers::ConvertCardinalityToXMLString(cardinality_), Check::Unchecked);
    // An empty key field is left out, and the reset in Deserialize gives the empty text back.
    if (!keyField_.IsEmpty()) out.Text(kKeyField, keyField_, Check::Unchecked);
    out.Boolean(kIsComposite, isComposite_ != VARIANT_FALSE, Check::Unchecked);
    // -1 means no relationship table and is left out; 0 is an ID like any other and is written.
    if (relationshipTableId_ != -1) out.Integer(kRelationshipTableId, relationshipTableId_, Check::Unchecked);
    if (!keyFieldInRelationshipTable_.IsEmpty())
        out.Text(kKeyFieldInRelationshipTable, keyFieldInRelationshipTable_, Check::Unchecked);
    return S_OK;
}

HRESULT RelateInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Comes after the null check, so a call without data leaves the relate as it was. From here on
    // the old values are gone, even if a later read fails.
    ResetForLoad();
    XmlIn in(data);
    in.Text(kName, name_);
    in.Integer(kRelationshipID, relationshipId_);
    in.Integer(kRelatedTableID, relatedTableId_);
    // A word the converters do not know fails the read as every unknown
    // word does (rather than keeping their E_FAIL as a value).
    in.Word(kRole, role_, MapServiceHelpers::ConvertXMLStringToRelRoleType);
    in.Word(kCardinality, cardinality_, MapServiceHelpers::ConvertXMLStringToCardinalityType);
    in.Text(kKeyField, keyField_);
    in.Boolean(kIsComposite, isComposite_);
    in.Integer(kRelationshipTableId, relationshipTableId_);
    in.Text(kKeyFieldInRelationshipTable, keyFieldInRelationshipTable_);
    return in.hr();
}

// ---------------------------------------------------------------- SubtypeInfo
void SubtypeInfo::ResetForLoad() {
    code_ = -1;
    name_ = String();
    domains_.Reset();
}

HRESULT SubtypeInfo::PersistRows(StreamIO& io) {
    io.Row(code_);
    io.Row(name_);
    io.Row(domains_);
    return io.hr();
}

HRESULT SubtypeInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Integer(kSubtypeCode, code_, Check::Unchecked);
    out.Text(kSubtypeName, name_, Check::Unchecked);
    // Unchecked, as the two values before it: the S_OK below does not depend on how writing the
    // domains went. MapTableSubtypeInfo treats its list differently.
    out.Object(kFieldDomainInfos, domains_, Check::Unchecked);
    return S_OK;
}

HRESULT SubtypeInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn in(data);
    in.Integer(kSubtypeCode, code_);
    in.Text(kSubtypeName, name_);
    in.Object(kFieldDomainInfos, kFieldDomainInfosType, domains_);
    return in.hr();
}

// ---------------------------------------------------------------- MapTableSubtypeInfo
void MapTableSubtypeInfo::ResetForLoad() {
    tableId_ = -1;
    subtypeFieldName_ = String();
    subtypes_.Reset();
}

HRESULT MapTableSubtypeInfo::PersistRows(StreamIO& io) {
    io.Row(tableId_);
    // Version 1 held a number here that nothing reads.
    io.Legacy<LONG>(StreamRange(1, 1));
    // The legacy row has to stay ahead of this one. In a version 1 stream it steps over the
    // number; without it this text would be read from the wrong position. A version 2 stream has
    // no such number, and the range 1 to 1 leaves it out.
    io.Row(subtypeFieldName_);
    io.Row(subtypes_);
    return io.hr();
}

HRESULT MapTableSubtypeInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Integer(kTableID, tableId_, Check::Unchecked);
    out.Text(kSubtypeFieldName, subtypeFieldName_, Check::Unchecked);
    // Always written, nil without a list; its answer is the answer.
    out.ObjectOrNil(kSubtypeInfos, subtypes_);
    return out.hr();
}

HRESULT MapTableSubtypeInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn in(data);
    in.Integer(kTableID, tableId_);
    in.Text(kSubtypeFieldName, subtypeFieldName_);
    // A nil or absent list leaves subtypes_ null from the reset, the same state that Serialize
    // writes as nil.
    in.Object(kSubtypeInfos, kSubtypeInfosType, subtypes_);
    return in.hr();
}

}  // namespace grivex
