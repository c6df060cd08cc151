// Table metadata: standalone tables, relates and subtypes.
//
// Of the relate and subtype information only what their collections need is
// here (the layer information holds relates and reads old subtype lists):
// the read interface, the stream, the XML of the elements every namespace
// has, and the version answers.
#pragma once

#include "framework/placeholder_class.h"
#include "framework/value_object.h"
#include "grivex/collections.h"
#include "mapservice/results/field_domain_info.h"
#include "platform/data.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(StandaloneTableInfo);

// From the 10.0 documents on; ConvertToSupportedObject writes nothing, also
// for a null out.
template <class Itf>
using TableMetadataVersionSupport = DocumentVersionSupportImpl<Itf, keloOndrelVersion10, false, true>;

// One relationship of a layer or table.
class RelateInfo
    : public ComClass<RelateInfo, IRelateInfo, PersistStreamImpl<RelateInfo>, IXMLSerialize,
                      TableMetadataVersionSupport<IDocumentVersionSupport>, InfoXmlVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"RelateInfo";
    static constexpr const CLSID& kClsid = CLSID_RelateInfo;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 2, 3};
    static constexpr SHORT kNewestStreamVersion = 3;
    static constexpr bool kResetBeforeVersion = true;

    explicit RelateInfo(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Name)(BSTR* name) override { return GetText(name_, name); }
    STDMETHOD(get_RelationshipID)(LONG* id) override { return GetValue(relationshipId_, id); }
    STDMETHOD(get_RelatedTableID)(LONG* id) override { return GetValue(relatedTableId_, id); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String internalName_;
    String name_;
    LONG relationshipId_ = -1;
    LONG relatedTableId_ = -1;
    keloRelCardinality cardinality_ = keloRelCardinalityOneToOne;
    String keyField_;
    VARIANT_BOOL isComposite_ = VARIANT_FALSE;
    String keyFieldInRelationshipTable_;
    LONG relationshipTableId_ = -1;
    keloRelRole role_ = keloRelRoleAny;
};

// One subtype: its code, its name and the field domains that apply to it.
class SubtypeInfo
    : public ComClass<SubtypeInfo, ISubtypeInfo, IXMLSerialize, PersistStreamImpl<SubtypeInfo>,
                      InfoXmlVersionSupport, TableMetadataVersionSupport<IDocumentVersionSupportGEN>> {
public:
    static constexpr const WCHAR* kClassName = u"SubtypeInfo";
    static constexpr const CLSID& kClsid = CLSID_SubtypeInfo;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = true;

    explicit SubtypeInfo(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_SubtypeCode)(LONG* code) override { return GetValue(code_, code); }
    STDMETHOD(get_SubtypeName)(BSTR* name) override { return GetText(name_, name); }
    STDMETHOD(get_FieldDomainInfos)(IFieldDomainInfos** infos) override { return GetRef(domains_, infos); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG code_ = -1;
    String name_;
    ComPtr<IFieldDomainInfos> domains_;
};

GRIVEX_PLACEHOLDER_CLASS(MapTableSubtypeInfo);

}  // namespace grivex
