#include "mapservice/results/related_records.h"

#include "mapservice/results/related_records_amf.h"

namespace grivex {

// ---------------------------------------------------------------- RelatedRecordGroup
HRESULT RelatedRecordGroup::get_SourceRowID(LONG* id) {
    return GetValue(sourceRowID_, id);
}
HRESULT RelatedRecordGroup::get_Records(IRecords** records) {
    return GetRef(records_, records);
}
HRESULT RelatedRecordGroup::put_SourceRowID(LONG id) {
    return PutValue(sourceRowID_, id);
}
HRESULT RelatedRecordGroup::putref_Records(IRecords* records) {
    return PutValue(records_, records);
}

// ---------------------------------------------------------------- RelatedRecordSet
HRESULT RelatedRecordSet::get_RelatedRecordFields(IFields** fields) {
    return GetRef(fields_, fields);
}
HRESULT RelatedRecordSet::get_RelatedRecordGroups(IRelatedRecordGroups** groups) {
    return GetRef(groups_, groups);
}
HRESULT RelatedRecordSet::putref_RelatedRecordFields(IFields* fields) {
    return PutValue(fields_, fields);
}
HRESULT RelatedRecordSet::putref_RelatedRecordGroups(IRelatedRecordGroups* groups) {
    return PutValue(groups_, groups);
}

HRESULT RelatedRecordSet::WriteJSON(IJSONWriter*, IPropertySet*, BSTR) {
    return NotImplementedStub();
}

HRESULT RelatedRecordSet::WriteAMF(IAMFWriter* writer, IPropertySet* options) {
    // One serializer per request, on this stack: its traits and counts
    // start afresh for every set written.
    AMFSerializerTolvar serializer;
    HRESULT hr = serializer.Init(writer, options);
    if (hr != S_OK) return hr;
    return serializer.WriteRelatedRecordSet(nullptr, As<IRelatedRecordSet>());
}

}  // namespace grivex
