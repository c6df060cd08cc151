// AMFSerializerTolvar: writes a related-record set as one AMF3 object graph
// on the feature-database core library's AMF serializer base. It is made on
// its caller's stack for one set (RelatedRecordSet::WriteAMF), set up with
// the base's Init and called once.
//
// The graph (class aliases: the package prefix of the build,
// GRIVEX_AMF_PACKAGE_PREFIX, followed by the names below):
//   set     ".vnt.tasks.RelatedRecordSet", dynamic: geometry type word (or
//           null), spatial reference (or null), fields (array of the base's
//           field objects, or null), "relatedRecordGroups" (array of groups);
//           the dynamic member exceededTransferLimit = true only when the
//           transfer limit left a record out
//   group   ".vnt.tasks.RelatedRecordGroup": "objectId", "relatedRecords"
//           (array of the base's feature objects: attributes, an anonymous
//           dynamic object with one member per field whose value is no
//           object, and the geometry or null)
// Every array declares the items actually written: the transfer limit
// (which counts records over all groups) cuts the groups after the one it
// stops in and the records of that group; with geometry not returned every
// geometry field is left out of the fields.
#pragma once

#include "grivex/collections.h"
#include "grivex/related_records.h"
#include "platform/data.h"
#include "platform/vlscore.h"

namespace grivex {

class AMFSerializerTolvar : public AMFSerializerVlsImpl {
public:
    AMFSerializerTolvar() = default;

    // The serializer lives on its caller's stack: nothing to query, nothing
    // to count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }
    ~AMFSerializerTolvar() override = default;

    // Writes the set (the name is not used): S_OK, E_POINTER for a null
    // set, E_FAIL when the set lacks its fields or groups, a group its
    // records or a geometry field its definition, E_UNEXPECTED for a record
    // whose values do not match the fields, or the first failing answer of
    // the set, its objects or the writer (S_FALSE included).
    virtual HRESULT WriteRelatedRecordSet(const WCHAR* name, IRelatedRecordSet* set);

private:
    struct Group;
    HRESULT StartRelatedRecordSet();
    HRESULT WriteFields(IFields* fields, LONG* geometryField, LONG* fieldCount);
    HRESULT WriteRelatedRecordGroup(const Group& group, IFields* fields, LONG fieldCount, LONG geometryField);
    HRESULT WriteRecord(IRecord* record, IFields* fields, LONG fieldCount, LONG geometryField);

    LONG setTrait_ = -1;    // traits of the set's class, -1 until written
    LONG groupTrait_ = -1;  // traits of the group's class
    LONG recordsWritten_ = 0;
    bool transferLimitExceeded_ = false;
};

}  // namespace grivex
