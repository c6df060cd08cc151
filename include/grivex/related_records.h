// Public interfaces of the library (see include/grivex/grivex.h): the result
// of a relate query. A related-record set holds the fields of the related
// table and one group per source row; a group holds the source row's id and
// its related records. The service fills them through the edit interfaces
// (objects are held by reference; the same object again changes nothing)
// and has the set write itself as JSON or AMF. Both are stored and written
// from the 10.0 documents on; no operation marks them changed.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

// The object model's types that the set and its groups hold or are handed.
struct IFields;
struct IRecords;
struct IRelatedRecordGroups;
struct IPropertySet;
struct IJSONWriter;
struct IAMFWriter;

KCOM_INTERFACE_IID(IRelatedRecordGroup, "{1DC5A833-C24E-4688-BAF5-DEA8FC54E6AF}");
struct IRelatedRecordGroup : IUnknown {
    STDMETHOD(get_SourceRowID)(LONG* id) = 0;         // 3: -1 for a new group
    STDMETHOD(get_Records)(IRecords** records) = 0;  // 4
};

KCOM_INTERFACE_IID(IRelatedRecordGroupEdit, "{4C97E196-DF7F-4771-A4CC-1E7C46054CCD}");
struct IRelatedRecordGroupEdit : IUnknown {
    STDMETHOD(put_SourceRowID)(LONG id) = 0;           // 3
    STDMETHOD(putref_Records)(IRecords* records) = 0;  // 4: null allowed
};

KCOM_INTERFACE_IID(IRelatedRecordSet, "{CB15D999-15D4-4D34-AE80-4AA9619078EC}");
struct IRelatedRecordSet : IUnknown {
    STDMETHOD(get_RelatedRecordFields)(IFields** fields) = 0;                // 3
    STDMETHOD(get_RelatedRecordGroups)(IRelatedRecordGroups** groups) = 0;  // 4
};

KCOM_INTERFACE_IID(IRelatedRecordSetEdit, "{8A302E7B-7726-457B-B665-3EFEC186FFBB}");
struct IRelatedRecordSetEdit : IUnknown {
    STDMETHOD(putref_RelatedRecordFields)(IFields* fields) = 0;                // 3
    STDMETHOD(putref_RelatedRecordGroups)(IRelatedRecordGroups* groups) = 0;  // 4
    // The set as one JSON object through the writer, as the member name of
    // the object the writer has open (null or empty: the top value); the
    // options are not read. Its failure is answered as it is: an Init that
    // answers other than S_OK writes nothing. See docs/FORMATS.md.
    STDMETHOD(WriteJSON)(IJSONWriter* writer, IPropertySet* options, BSTR name) = 0;  // 5
    // The set as one AMF3 object graph through the writer. The options are
    // those of the feature-database core library's AMF serializer (return
    // geometry, return fields, transfer limit); its failure is answered as
    // it is, and nothing is written then. See docs/FORMATS.md.
    STDMETHOD(WriteAMF)(IAMFWriter* writer, IPropertySet* options) = 0;  // 6
};
