// The query filter of the data-access object model: which rows a search
// takes (the where clause), which fields it fills (the sub-fields) and the
// spatial reference its geometries are handed out in. QueryFilter is created
// by class identifier through the component runtime, also as the inner
// object of an aggregate (the time query filter of the library holds one);
// it persists through IPersistStream, reads and writes XML through
// IXMLSerialize and copies through IClone.
//
// A new filter has an empty where clause, the sub-fields "*" and no output
// spatial reference. AddField replaces "*" (or nothing) with the field and
// otherwise appends ",field" unless the list already names it (compared
// without regard to case). The filter keeps one output spatial reference,
// for the field it was given with: put_OutputSpatialReference for another
// field takes its place, a null reference removes it, and
// get_OutputSpatialReference of any other field answers null. The setters
// take null texts as empty ones.
//
// Stream (little-endian): a 16-bit version 1 (a higher one is refused with
// E_FAIL), the where clause, the sub-fields and the output field name
// (String records), then the output spatial reference (object record).
// XML (type "QueryFilter" in the suite's current namespace): "WhereClause"
// (string, when not empty), "SubFields" (string), "OutputSpatialReferenceField"
// (string, when a reference is held) and "OutputSpatialReference" (object,
// when held).
#pragma once

#include "platform/geometry.h"

KCOM_DEFINE_GUID(CLSID_QueryFilter, "{FDFEBD96-ED75-11D0-9A95-080009EC734B}");

KCOM_INTERFACE_IID(IQueryFilter, "{FDFEBD94-ED75-11D0-9A95-080009EC734B}");
struct IQueryFilter : IUnknown {
    STDMETHOD(get_SubFields)(BSTR* fields) = 0;                                               // 3
    STDMETHOD(put_SubFields)(BSTR fields) = 0;                                                // 4
    STDMETHOD(AddField)(BSTR field) = 0;                                                      // 5
    STDMETHOD(get_WhereClause)(BSTR* clause) = 0;                                             // 6
    STDMETHOD(put_WhereClause)(BSTR clause) = 0;                                              // 7
    STDMETHOD(get_OutputSpatialReference)(BSTR field, ISpatialReference** reference) = 0;     // 8
    STDMETHOD(put_OutputSpatialReference)(BSTR field, ISpatialReference* reference) = 0;      // 9
};
