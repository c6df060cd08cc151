// Records of the data-access stand-in (see platform/data.h): the related
// records of a relate query, each a plain list of values (one per field of
// the related table, in field order), and the ordered record list that
// holds them.
//
// A record's values are copied in and out (VariantCopy); objects among them
// (a geometry, say) are held by reference. put_ValueCount sets the number
// of values, keeping those below the new count and adding VT_EMPTY ones.
//
// Streams (little-endian, after a 16-bit version 1): a record is a 32-bit
// count and per value its 16-bit VARTYPE and what the type carries (the
// property set's value form, see platform/objects.h); a record list a
// 32-bit count and one object record per record. XML in the suite's
// current namespace: "Record" with one "Value" element per value (variant;
// VT_EMPTY and VT_NULL as a nil element, read back as VT_EMPTY), and
// "ArrayOfRecord" with one "Record" element per record.
#pragma once

#include "platform/objects.h"

KCOM_DEFINE_GUID(CLSID_Record, "{8A2D54AB-8596-4FB7-BE40-29A1BAA144A1}");
KCOM_DEFINE_GUID(CLSID_Records, "{6924F2D2-77E3-4DA5-839F-8227BADD9DA0}");

// Indexes run from 0; an index outside the values is E_INVALIDARG, a null
// out-pointer E_POINTER.
KCOM_INTERFACE_IID(IRecord, "{9FE1950F-2727-42DF-A1DE-671188472792}");
struct IRecord : IUnknown {
    STDMETHOD(get_ValueCount)(LONG* count) = 0;            // 3
    STDMETHOD(get_Value)(LONG index, VARIANT* value) = 0;  // 4
    STDMETHOD(put_Value)(LONG index, VARIANT value) = 0;   // 5
    STDMETHOD(put_ValueCount)(LONG count) = 0;             // 6: negative: E_INVALIDARG
};

// The record list, with the six operations of the library's collections:
// get_Element hands out the record with a reference added; Insert takes -1
// or the count to append; a null record may be held.
KCOM_INTERFACE_IID(IRecords, "{5CC3BC63-D6D3-4D98-A05B-30EEA9D23139}");
struct IRecords : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                    // 3
    STDMETHOD(get_Element)(LONG index, IRecord** record) = 0;  // 4
    STDMETHOD(Remove)(LONG index) = 0;                        // 5
    STDMETHOD(RemoveAll)() = 0;                               // 6
    STDMETHOD(Add)(IRecord* record) = 0;                      // 7
    STDMETHOD(Insert)(LONG index, IRecord* record) = 0;       // 8
};
