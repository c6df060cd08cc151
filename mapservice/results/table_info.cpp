#include "mapservice/results/table_info.h"

namespace grivex {

namespace {

constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kRelationshipID[] = u"RelationshipID";
constexpr WCHAR kRelatedTableID[] = u"RelatedTableID";
constexpr WCHAR kSubtypeCode[] = u"SubtypeCode";
constexpr WCHAR kSubtypeName[] = u"SubtypeName";
constexpr WCHAR kFieldDomainInfos[] = u"FieldDomainInfos";
constexpr WCHAR kFieldDomainInfosType[] = u"ArrayOfFieldDomainInfo";

}  // namespace

// ---------------------------------------------------------------- RelateInfo
void RelateInfo::ResetForLoad() {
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
    io.Row(relatedTableId_);
    io.Row(relationshipId_);
    // Behind -1 only what Load reads for it: the internal name came with
    // version 2.
    io.Row(internalName_, StreamFrom(2, keloOndrelVersion10));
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
    return S_OK;
}

HRESULT RelateInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn in(data);
    in.Text(kName, name_);
    in.Integer(kRelationshipID, relationshipId_);
    in.Integer(kRelatedTableID, relatedTableId_);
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

}  // namespace grivex
