/*
 * Keeps the answer to a relate query in two value objects and carries their contents to and from
 * streams and XML. Reading XML replaces the contents as a whole, starting from the state of a new
 * object. JSON and AMF only go out: each call makes its own serializer, which must accept Init
 * before it is given the set and then reads the fields and groups through the set's interface.
 */
#include "mapservice/results/related_records.h"

#include "mapservice/results/related_records_amf.h"
#include "platform/sallowe.h"

namespace grivex {

namespace {

// Serialize and Deserialize share these names; a changed one would no longer match the XML
// documents already written.
constexpr WCHAR kSourceRowID[] = u"SourceRowID";
constexpr WCHAR kRecords[] = u"Records";
constexpr WCHAR kRelatedRecordFields[] = u"RelatedRecordFields";
constexpr WCHAR kRelatedRecordGroups[] = u"RelatedRecordGroups";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeRecords[] = u"ArrayOfRecord";
constexpr WCHAR kTypeFields[] = u"Fields";
constexpr WCHAR kTypeGroups[] = u"ArrayOfRelatedRecordGroup";

}  // namespace

// No setter of these classes marks them changed: only Load touches the flag.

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

// -1 is also the id a new group starts with, so afterwards the group holds the same as one just
// made.
void RelatedRecordGroup::ResetForLoad() {
    sourceRowID_ = -1;
    records_.Reset();
}

// The order is the stored layout, id before records; turning it round would misread streams
// already saved.
HRESULT RelatedRecordGroup::PersistRows(StreamIO& io) {
    io.Row(sourceRowID_);
    io.Row(records_);
    return io.hr();
}

HRESULT RelatedRecordGroup::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Integer(kSourceRowID, sourceRowID_, Check::Unchecked);
    xml.Object(kRecords, records_, Check::Unchecked);
    return S_OK;
}

// The reset stands after the null check and before any reading: null data leaves the group as it
// was, and no earlier value survives into what the document gives.
HRESULT RelatedRecordGroup::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Integer(kSourceRowID, sourceRowID_);
    xml.Object(kRecords, kTypeRecords, records_);
    return xml.hr();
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

HRESULT RelatedRecordSet::WriteJSON(IJSONWriter* writer, IPropertySet* options, BSTR name) {
    // One serializer per request, on this stack.
    JSONSerializerTolvar serializer;
    HRESULT hr = serializer.Init(writer, options);
    // S_FALSE ends the call here too and is passed on, so the set is written only after a plain
    // S_OK.
    if (hr != S_OK) return hr;
    return serializer.WriteRelatedRecordSet(name, As<IRelatedRecordSet>());
}

HRESULT RelatedRecordSet::WriteAMF(IAMFWriter* writer, IPropertySet* options) {
    // One serializer per request, on this stack: its traits and counts
    // start afresh for every set written.
    AMFSerializerTolvar serializer;
    HRESULT hr = serializer.Init(writer, options);
    if (hr != S_OK) return hr;
    // The name is null because the AMF serializer ignores it.
    return serializer.WriteRelatedRecordSet(nullptr, As<IRelatedRecordSet>());
}

void RelatedRecordSet::ResetForLoad() {
    fields_.Reset();
    groups_.Reset();
}

HRESULT RelatedRecordSet::PersistRows(StreamIO& io) {
    io.Row(fields_);
    io.Row(groups_);
    return io.hr();
}

HRESULT RelatedRecordSet::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Object(kRelatedRecordFields, fields_, Check::Unchecked);
    xml.Object(kRelatedRecordGroups, groups_, Check::Unchecked);
    return S_OK;
}

HRESULT RelatedRecordSet::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kRelatedRecordFields, kTypeFields, fields_);
    xml.Object(kRelatedRecordGroups, kTypeGroups, groups_);
    return xml.hr();
}

}  // namespace grivex
