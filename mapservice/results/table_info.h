// Table metadata: relates, subtypes and the subtypes of a table. The
// standalone table information is in standalone_table_info.h.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "mapservice/results/field_domain_info.h"
#include "platform/data.h"

namespace grivex {

// From the 10.0 documents on; ConvertToSupportedObject writes nothing, also
// for a null out.
template <class Itf>
using TableMetadataVersionSupport = DocumentVersionSupportImpl<Itf, keloOndrelVersion10, false, true>;

// One relationship of a layer or table.
class RelateInfo
    : public ComClass<RelateInfo, IRelateInfo, IRelateInfo2, IRelateInfoImpl, PersistStreamImpl<RelateInfo>,
                      IXMLSerialize, TableMetadataVersionSupport<IDocumentVersionSupport>, InfoXmlVersionSupport> {
public:
    // Serialize hands this name to XmlOut, so renaming it would reach beyond the code into the
    // XML.
    static constexpr const WCHAR* kClassName = u"RelateInfo";
    static constexpr const CLSID& kClsid = CLSID_RelateInfo;
    // One slot for each document version. The fifth is 10.0 and gets stream version 2, the sixth
    // is 10.1 and gets 3, in line with the row conditions in PersistRows. The slots before them
    // hold -1, behind which only the name and the two IDs are stored.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 2, 3};
    // Has to match the highest version that PersistRows knows rows for; a new group of rows needs
    // a new number here and in kSaveVersions.
    static constexpr SHORT kNewestStreamVersion = 3;
    // Also set for SubtypeInfo but not for MapTableSubtypeInfo, so the three do not share one load
    // sequence.
    static constexpr bool kResetBeforeVersion = true;
    // Saving leaves the changed flag standing. Unlike StandaloneTableInfo, this class does not ask
    // the same of Load.
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit RelateInfo(IUnknown* outer) : ComClass(outer) {}

    // IRelateInfo, IRelateInfo2 and the getters of IRelateInfoImpl
    STDMETHOD(get_Name)(BSTR* name) override { return GetText(name_, name); }
    // Identifies the relationship itself; the table at its other end has its own ID in the next
    // getter. Both are LONG and start at -1, so mixing them up gives no compile error.
    STDMETHOD(get_RelationshipID)(LONG* id) override { return GetValue(relationshipId_, id); }
    STDMETHOD(get_RelatedTableID)(LONG* id) override { return GetValue(relatedTableId_, id); }
    STDMETHOD(get_Role)(keloRelRole* role) override { return GetValue(role_, role); }
    STDMETHOD(get_Cardinality)(keloRelCardinality* cardinality) override { return GetValue(cardinality_, cardinality); }
    STDMETHOD(get_KeyField)(BSTR* field) override { return GetText(keyField_, field); }
    STDMETHOD(get_IsComposite)(VARIANT_BOOL* composite) override { return GetValue(isComposite_, composite); }
    // The ID of a table that holds the relationship, apart from the related table. -1 means there
    // is none, and keyFieldInRelationshipTable_ belongs to this table.
    STDMETHOD(get_RelationshipTableId)(LONG* id) override { return GetValue(relationshipTableId_, id); }
    STDMETHOD(get_KeyFieldInRelationshipTable)(BSTR* field) override {
        return GetText(keyFieldInRelationshipTable_, field);
    }
    // Travels in streams from version 2 on but has no XML element, so it comes back empty after a
    // round trip through XML.
    STDMETHOD(get_InternalName)(BSTR* name) override { return GetText(internalName_, name); }
    STDMETHOD(get_InternalFlag)(VARIANT_BOOL* flag) override { return GetValue(internalFlag_, flag); }
    // IRelateInfoImpl: only the internal flag marks the relate changed.
    STDMETHOD(put_InternalName)(BSTR name) override { return PutValue(internalName_, name); }
    STDMETHOD(put_Name)(BSTR name) override { return PutValue(name_, name); }
    STDMETHOD(put_RelationshipID)(LONG id) override { return PutValue(relationshipId_, id); }
    STDMETHOD(put_RelatedTableID)(LONG id) override { return PutValue(relatedTableId_, id); }
    // Stored as given and turned into a word only in Serialize.
    STDMETHOD(put_Role)(keloRelRole role) override { return PutValue(role_, role); }
    STDMETHOD(put_Cardinality)(keloRelCardinality cardinality) override { return PutValue(cardinality_, cardinality); }
    STDMETHOD(put_KeyField)(BSTR field) override { return PutValue(keyField_, field); }
    STDMETHOD(put_IsComposite)(VARIANT_BOOL composite) override { return PutValue(isComposite_, composite); }
    // Putting -1 takes the relationship table away again: Serialize then writes no element for it.
    STDMETHOD(put_RelationshipTableId)(LONG id) override { return PutValue(relationshipTableId_, id); }
    STDMETHOD(put_KeyFieldInRelationshipTable)(BSTR field) override {
        return PutValue(keyFieldInRelationshipTable_, field);
    }
    // Marks the relate changed although the flag itself is not saved, so a caller can use it to
    // raise the changed state after the silent setters.
    STDMETHOD(put_InternalFlag)(VARIANT_BOOL flag) override { return PutDirty(internalFlag_, flag); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    // Returns the state that StreamIO gathered over the rows; a single row is not checked on its
    // own.
    HRESULT PersistRows(StreamIO& io);

private:
    String internalName_;
    String name_;
    LONG relationshipId_ = -1;
    LONG relatedTableId_ = -1;
    // One-to-one is also what a relate from a stream older than version 3 or from a 10.0 XML
    // document ends with, since neither carries a cardinality. The value alone does not tell
    // whether it was read or assumed.
    keloRelCardinality cardinality_ = keloRelCardinalityOneToOne;
    String keyField_;
    VARIANT_BOOL isComposite_ = VARIANT_FALSE;
    String keyFieldInRelationshipTable_;
    LONG relationshipTableId_ = -1;
    // Like the cardinality, this default stands for both "any role" and "no role was stored".
    keloRelRole role_ = keloRelRoleAny;
    VARIANT_BOOL internalFlag_ = VARIANT_FALSE;  // neither stored nor written
};

// One subtype: its code, its name and the field domains that apply to it.
class SubtypeInfo
    : public ComClass<SubtypeInfo, ISubtypeInfo, ISubtypeInfoImpl, IXMLSerialize, PersistStreamImpl<SubtypeInfo>,
                      InfoXmlVersionSupport, TableMetadataVersionSupport<IDocumentVersionSupportGEN>> {
public:
    static constexpr const WCHAR* kClassName = u"SubtypeInfo";
    static constexpr const CLSID& kClsid = CLSID_SubtypeInfo;
    // The fifth slot, 10.0, is the first that stores a real version. There is one row layout so
    // far, which is why PersistRows puts no condition on its rows.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = true;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit SubtypeInfo(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_SubtypeCode)(LONG* code) override { return GetValue(code_, code); }
    STDMETHOD(get_SubtypeName)(BSTR* name) override { return GetText(name_, name); }
    // Null until a list is put or loaded, so callers have to expect a subtype without domains.
    STDMETHOD(get_FieldDomainInfos)(IFieldDomainInfos** infos) override { return GetRef(domains_, infos); }
    // Nothing marks a subtype changed.
    STDMETHOD(put_SubtypeCode)(LONG code) override { return PutValue(code_, code); }
    STDMETHOD(put_SubtypeName)(BSTR name) override { return PutValue(name_, name); }
    // Replaces the whole list, and null takes it away. Since the table does not learn of this
    // either, a caller that needs the changed flag has to raise it on the table, for instance
    // through putref_SubtypeInfos.
    STDMETHOD(putref_FieldDomainInfos)(IFieldDomainInfos* infos) override { return PutValue(domains_, infos); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    // -1 marks a code not yet set, and the reset restores it; 0 stays available as a subtype code.
    LONG code_ = -1;
    String name_;
    ComPtr<IFieldDomainInfos> domains_;
};

// The subtypes of one table.
class MapTableSubtypeInfo
    : public ComClass<MapTableSubtypeInfo, IMapTableSubtypeInfo, IMapTableSubtypeInfoImpl, IXMLSerialize,
                      PersistStreamImpl<MapTableSubtypeInfo>, InfoXmlVersionSupport,
                      TableMetadataVersionSupport<IDocumentVersionSupportGEN>> {
public:
    static constexpr const WCHAR* kClassName = u"MapTableSubtypeInfo";
    static constexpr const CLSID& kClsid = CLSID_MapTableSubtypeInfo;
    // Version 1 is not written any more but is still read, with one extra number that PersistRows
    // steps over.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit MapTableSubtypeInfo(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_TableID)(LONG* id) override { return GetValue(tableId_, id); }
    STDMETHOD(get_SubtypeFieldName)(BSTR* name) override { return GetText(subtypeFieldName_, name); }
    STDMETHOD(get_SubtypeInfos)(ISubtypeInfos** subtypes) override { return GetRef(subtypes_, subtypes); }
    // Every setter marks it changed, also with the value it holds.
    STDMETHOD(put_TableID)(LONG id) override { return PutDirty(tableId_, id); }
    STDMETHOD(put_SubtypeFieldName)(BSTR name) override { return PutDirty(subtypeFieldName_, name); }
    // Tells of a new list only. A change made inside the held list or to one of its subtypes does
    // not pass through here and leaves the flag alone.
    STDMETHOD(putref_SubtypeInfos)(ISubtypeInfos* subtypes) override { return PutDirty(subtypes_, subtypes); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // Clears the three members but not the changed flag.
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG tableId_ = -1;
    // Names the field whose value selects the subtype; the codes it is compared with are in the
    // SubtypeInfo objects of the list.
    String subtypeFieldName_;
    // May be null, which is a valid state: the XML then carries a nil element instead of none.
    ComPtr<ISubtypeInfos> subtypes_;
};

}  // namespace grivex
