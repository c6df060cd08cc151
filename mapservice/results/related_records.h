// Related-record sets and groups: the result of a relate query, filled by
// the map service, stored and written from the 10.0 documents on, and
// written by the set itself as JSON (through the map library's
// JSONSerializerTolvar) and as AMF (through AMFSerializerTolvar).
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/related_records.h"
#include "platform/data.h"

namespace grivex {

// Stored from the 10.0 documents on; before, the word -1 and the same rows.
// Offering no converted object writes nothing, not even to a null out.
using RelatedRecordsVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion10, false, true>;
using RelatedRecordsXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion10>;

class RelatedRecordGroup
    : public ComClass<RelatedRecordGroup, IRelatedRecordGroup, IRelatedRecordGroupEdit, IXMLSerialize,
                      PersistStreamImpl<RelatedRecordGroup>, RelatedRecordsXmlVersionSupport,
                      RelatedRecordsVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"RelatedRecordGroup";
    static constexpr const CLSID& kClsid = CLSID_RelatedRecordGroup;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = true;

    explicit RelatedRecordGroup(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_SourceRowID)(LONG* id) override;
    STDMETHOD(get_Records)(IRecords** records) override;
    STDMETHOD(put_SourceRowID)(LONG id) override;
    STDMETHOD(putref_Records)(IRecords* records) override;
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG sourceRowID_ = -1;
    ComPtr<IRecords> records_;
};

class RelatedRecordSet
    : public ComClass<RelatedRecordSet, IRelatedRecordSet, IRelatedRecordSetEdit, IXMLSerialize,
                      PersistStreamImpl<RelatedRecordSet>, RelatedRecordsXmlVersionSupport,
                      RelatedRecordsVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"RelatedRecordSet";
    static constexpr const CLSID& kClsid = CLSID_RelatedRecordSet;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = true;

    explicit RelatedRecordSet(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_RelatedRecordFields)(IFields** fields) override;
    STDMETHOD(get_RelatedRecordGroups)(IRelatedRecordGroups** groups) override;
    STDMETHOD(putref_RelatedRecordFields)(IFields* fields) override;
    STDMETHOD(putref_RelatedRecordGroups)(IRelatedRecordGroups* groups) override;
    STDMETHOD(WriteJSON)(IJSONWriter* writer, IPropertySet* options, BSTR name) override;
    STDMETHOD(WriteAMF)(IAMFWriter* writer, IPropertySet* options) override;
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IFields> fields_;
    ComPtr<IRelatedRecordGroups> groups_;
};

}  // namespace grivex
