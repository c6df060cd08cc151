// Stand-in for the suite's AMF writer: values written one after another in
// the AMF3 format (the published Action Message Format, version 3) into a
// buffer of its own, with the format's three reference tables (strings,
// traits, objects). The writer refuses to produce a malformed stream: a call
// out of order, or a container ended with other than what it declared,
// fails and writes nothing.
//
// What goes out (markers and encodings as the format defines them):
//   WriteNull            null (0x01)
//   WriteBoolean         false (0x02) or true (0x03)
//   WriteInteger         integer (0x04) with its value as a U29 when it lies
//                        in the 29-bit range -2^28 to 2^28 - 1, else a
//                        double (0x05), 8 bytes in network byte order
//   WriteDouble          double (0x05)
//   WriteDate            date (0x08), inline, as milliseconds since
//                        1970-01-01 00:00 (the DATE taken as UTC)
//   WriteStringValue     string (0x06): UTF-8, its length counted in bytes,
//                        or a reference to the same text sent before; the
//                        empty text is never referenced (nor entered)
//   WriteVariant         by the variant's type: VT_EMPTY and VT_NULL null;
//                        VT_BOOL boolean; the integer types (VT_I1 to VT_UI8,
//                        VT_INT, VT_UINT) as WriteInteger (a value outside
//                        the 29-bit range as a double); VT_R4, VT_R8 and VT_CY
//                        double; VT_DATE date; VT_BSTR string (null as
//                        empty); a one-dimensional VT_ARRAY|VT_UI1 byte array
//                        (0x0C). Any other type (objects, other arrays,
//                        VT_BYREF) is DISP_E_BADVARTYPE.
//   StartArray(count)    array (0x09) with count dense items; EndArrayHeader
//                        closes its (empty) associative part; then exactly
//                        count values; EndArray
//   StartObjectWithTraits(alias, sealed, dynamic, &index)
//                        object (0x0A) with inline traits: the class alias
//                        (null or empty: an anonymous object), then exactly
//                        sealed WriteMemberName calls for the sealed names,
//                        EndTraitMembers; index receives the traits' index in
//                        the traits table (its value on entry is not used)
//   StartObjectByTraitReference(index)
//                        object (0x0A) whose traits are those of an earlier
//                        StartObjectWithTraits
//   then: one value per sealed member in order; for dynamic traits any
//   number of dynamic members, each WriteMemberName (not empty) and a
//   value; EndObject (which ends the dynamic members with the empty name).
//
// WriteStringValue's second argument may be null, or point to -1 or to an
// index that an earlier call for the same text gave back (that reference is
// then written; another text's index or one outside the table is
// E_INVALIDARG); it receives the text's index in the string table, -1 for
// the empty text. Class aliases and member names take part in the string
// table as the format says.
//
// Failures (nothing written, nothing changed): a value, name or end where
// the stream cannot have it is AMF_E_STATE; EndArray after more or fewer
// items than StartArray declared, EndTraitMembers after more or fewer names
// than declared, EndObject before every sealed value is written, and a value
// past the declared items or sealed members is AMF_E_COUNT; a count, trait
// index or text length the format cannot carry (a negative count, more than
// 2^28 - 1 items, 2^25 - 1 sealed members or 2^28 - 1 bytes of text) or a
// text that is not valid UTF-16 is E_INVALIDARG; a DATE that is not finite
// is E_INVALIDARG.
//
// Any number of values may follow one another at the top. GetBuffer hands
// out the bytes written so far (valid until the next call that writes) and
// answers S_OK when no container is open, S_FALSE while one is.
#pragma once

#include "platform/com.h"
#include "platform/system.h"

constexpr HRESULT AMF_E_STATE = (HRESULT)0x8000FFFFu;  // call out of order (E_UNEXPECTED)
constexpr HRESULT AMF_E_COUNT = (HRESULT)0x80070018u;  // items or members other than declared

// Slots after IUnknown: 3 WriteNull, 4 WriteBoolean, 5 WriteInteger,
// 6 WriteDouble, 7 WriteDate, 8 WriteStringValue, 9 WriteVariant,
// 10 StartArray, 11 EndArrayHeader, 12 EndArray,
// 13 StartObjectByTraitReference, 14 StartObjectWithTraits,
// 15 EndTraitMembers, 16 EndObject, 17 WriteMemberName, 18 GetBuffer.
KCOM_INTERFACE_IID(IAMFWriter, "{3A5C1F86-BA88-4467-BD9F-FC0AB324EA30}");
struct IAMFWriter : IUnknown {
    STDMETHOD(WriteNull)() = 0;
    STDMETHOD(WriteBoolean)(VARIANT_BOOL value) = 0;
    STDMETHOD(WriteInteger)(LONG value) = 0;
    STDMETHOD(WriteDouble)(DOUBLE value) = 0;
    STDMETHOD(WriteDate)(DATE value) = 0;
    STDMETHOD(WriteStringValue)(BSTR value, LONG* reference) = 0;
    STDMETHOD(WriteVariant)(VARIANT value) = 0;
    STDMETHOD(StartArray)(LONG count) = 0;
    STDMETHOD(EndArrayHeader)() = 0;
    STDMETHOD(EndArray)() = 0;
    STDMETHOD(StartObjectByTraitReference)(LONG traitIndex) = 0;
    STDMETHOD(StartObjectWithTraits)(BSTR classAlias, LONG sealedCount, VARIANT_BOOL dynamic, LONG* traitIndex) = 0;
    STDMETHOD(EndTraitMembers)() = 0;
    STDMETHOD(EndObject)() = 0;
    STDMETHOD(WriteMemberName)(BSTR name) = 0;
    STDMETHOD(GetBuffer)(const BYTE** data, ULONG* size) = 0;
};

// A new writer with an empty buffer and empty reference tables.
KSYS_API HRESULT AmfCreateWriter(IAMFWriter** writer);
