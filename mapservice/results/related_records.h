// Related-record sets and groups: the result of a relate query, filled by
// the map service and written by the set itself as AMF (through
// AMFSerializerTolvar).
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/related_records.h"
#include "platform/data.h"

namespace grivex {

class RelatedRecordGroup : public ComClass<RelatedRecordGroup, IRelatedRecordGroup, IRelatedRecordGroupEdit> {
public:
    static constexpr const WCHAR* kClassName = u"RelatedRecordGroup";
    static constexpr const CLSID& kClsid = CLSID_RelatedRecordGroup;

    explicit RelatedRecordGroup(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_SourceRowID)(LONG* id) override;
    STDMETHOD(get_Records)(IRecords** records) override;
    STDMETHOD(put_SourceRowID)(LONG id) override;
    STDMETHOD(putref_Records)(IRecords* records) override;

private:
    LONG sourceRowID_ = -1;
    ComPtr<IRecords> records_;
};

class RelatedRecordSet : public ComClass<RelatedRecordSet, IRelatedRecordSet, IRelatedRecordSetEdit> {
public:
    static constexpr const WCHAR* kClassName = u"RelatedRecordSet";
    static constexpr const CLSID& kClsid = CLSID_RelatedRecordSet;

    explicit RelatedRecordSet(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_RelatedRecordFields)(IFields** fields) override;
    STDMETHOD(get_RelatedRecordGroups)(IRelatedRecordGroups** groups) override;
    STDMETHOD(putref_RelatedRecordFields)(IFields* fields) override;
    STDMETHOD(putref_RelatedRecordGroups)(IRelatedRecordGroups* groups) override;
    STDMETHOD(WriteJSON)(IJSONWriter* writer, IPropertySet* options, BSTR name) override;
    STDMETHOD(WriteAMF)(IAMFWriter* writer, IPropertySet* options) override;

private:
    ComPtr<IFields> fields_;
    ComPtr<IRelatedRecordGroups> groups_;
};

}  // namespace grivex
