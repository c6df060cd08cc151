// Public interfaces of the library (see include/grivex/grivex.h): the
// transformer that expresses the times of a row's start and end fields in
// another time reference.
#pragma once
#include "platform/com.h"

struct IRow;
struct IPropertySet;
struct ITimeReference;

// Converts the values of the start-time and end-time fields of rows from
// one time reference to another. Also answered under IID_ITimeValueTransformer2
// (same table, same pointer).
//   3 TransformToNewRow: a copy of the row in a new row buffer of its
//     table, converted; the row itself is left as it is.
//   4 Transform: converts the row in place.
//   5 putref_FieldAliases: names of fields to aliases (null accepted); a
//     field not found under a given name is looked for under its alias or,
//     the other way, under the name an alias stands for.
//   6 Setup: the field names, the references from and to, and the layout
//     of time texts ("yyyyMMdd", "yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss",
//     anything else ISO 8601). Everything is stored; E_INVALIDARG when a
//     reference is missing.
// The transforms answer S_OK with nothing done when both names are empty
// or the row is no row buffer, E_INVALIDARG for a null row or a missing
// reference. Values that cannot be converted are left as they are.
KCOM_INTERFACE_IID(ITimeValueTransformer, "{7F27DB7C-2113-4D56-BC39-F318C75C8A30}");
KCOM_DEFINE_GUID(IID_ITimeValueTransformer2, "{42CD17E3-08E1-4F81-AF98-5BEAB4CB2ABC}");
struct ITimeValueTransformer : IUnknown {
    STDMETHOD(TransformToNewRow)(IRow* row, IRow** newRow) = 0;  // 3
    STDMETHOD(Transform)(IRow* row) = 0;                         // 4
    STDMETHOD(putref_FieldAliases)(IPropertySet* aliases) = 0;   // 5
    STDMETHOD(Setup)(BSTR startField, BSTR endField, ITimeReference* from, ITimeReference* to,
                     BSTR timeFormat) = 0;  // 6
};
