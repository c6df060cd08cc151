// Stand-ins for the object model's small value objects: the property set,
// the set of objects, the time reference, the time instant and time extent
// (both time values), the geographic transformation, and the XML object
// wrapper (IXMLObjectWrapper, declared in platform/system.h); and its two
// streams, the memory blob stream and the object stream (at the end). Each is
// created by class identifier through the component runtime (the library
// registers its class objects and XML types when it loads), persists through
// IPersistStream, reads and writes XML through IXMLSerialize and copies
// through IClone.
//
// Streams (little-endian) begin with a 16-bit version 1 (a higher one is
// refused with E_FAIL); Load changes the object only when the whole stream
// was read:
//   PropertySet:       32-bit count, then per property its name (String
//                      record) and its value (16-bit VARTYPE, then: nothing
//                      for VT_EMPTY and VT_NULL; the value's bytes for the
//                      numbers, VT_BOOL, VT_DATE, VT_CY and VT_ERROR; a
//                      String record for VT_BSTR; an object record for
//                      VT_UNKNOWN and VT_DISPATCH). Other kinds (arrays,
//                      references) cannot be saved (DISP_E_BADVARTYPE).
//   SetObject:         32-bit count, one object record per member
//   TimeReference:     time-zone id (String record), 16-bit daylight flag
//   TimeInstant:       16-bit empty flag, the time (64-bit DATE)
//   TimeExtent:        16-bit empty flag, start and end (DATEs)
//   GeoTransformation: 32-bit factory code, name (String record)
//   XMLObjectWrapper:  the wrapped object (object record; null: none)
// XML: the suite's current namespace, the class's own type name:
//   "PropertySet": per property a "Key" (string) and its "Value" (variant)
//   "SetObject": one "Object" per member
//   "TimeReference": "TimeZoneID" (string), "RespectsDaylightSaving" (boolean)
//   "TimeInstant": "Time" (date, when not empty)
//   "TimeExtent": "StartTime", "EndTime" (dates, when not empty)
//   "GeoTransformation": "Name" (string), "WKID" (integer, when not 0)
//   "XMLObjectWrapper": "CLSID" (string) and "Bytes" (base64) of the wrapped
//                       object's IPersistStream::Save, written at the
//                       document version of the XML document's namespace
// The XML reader also creates a TimeInstant for the type name "TimeValue".
#pragma once

#include "platform/system.h"

KCOM_DEFINE_GUID(CLSID_PropertySet, "{588E5A11-D09B-11D1-AA7C-00C04FA33A15}");
KCOM_DEFINE_GUID(CLSID_SetObject, "{8F2B6061-AB00-11D2-87F4-0000F8751720}");
// The data-access model's helper of set-wise edits, by which editing code
// makes an empty set: a new set object (the same class as CLSID_SetObject).
KCOM_DEFINE_GUID(CLSID_RowEditHelper, "{33848E03-983B-11D1-8463-0000F875B9C6}");
KCOM_DEFINE_GUID(CLSID_TimeReference, "{CD4B824A-12E3-44D0-8EE4-017BA21B0641}");
KCOM_DEFINE_GUID(CLSID_TimeInstant, "{E1721810-8210-45B1-8590-FC4C911FBA20}");
KCOM_DEFINE_GUID(CLSID_TimeExtent, "{9695B2FA-C73F-4641-B3D6-0246BBC42CEF}");
KCOM_DEFINE_GUID(CLSID_GeoTransformation, "{B1892C39-74D6-4AFB-9729-5671A90BFA1B}");

// Named values. Names are compared without regard to case; SetProperty
// replaces the value of a name already held (keeping its place) and appends
// a new one. Values are copied in and out (VariantCopy); objects in them
// are held by reference. GetProperty of a name not held answers E_FAIL with
// VT_EMPTY. GetAllProperties hands out the names as a VT_ARRAY|VT_BSTR and
// the values as a VT_ARRAY|VT_VARIANT, in the order the names were first
// set. GetProperties and SetProperties are not supported (E_NOTIMPL).
// IsEqual (like IClone::IsEqual) compares what the two sets save: names,
// values and the saved form of the objects in them.
KCOM_INTERFACE_IID(IPropertySet, "{F0BA6ABC-8E9F-11D0-B4AB-0000F8037368}");
struct IPropertySet : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                          // 3
    STDMETHOD(GetProperty)(BSTR name, VARIANT* value) = 0;          // 4
    STDMETHOD(GetProperties)(VARIANT names, VARIANT* values) = 0;   // 5
    STDMETHOD(GetAllProperties)(VARIANT* names, VARIANT* values) = 0;  // 6
    STDMETHOD(SetProperty)(BSTR name, VARIANT value) = 0;           // 7
    STDMETHOD(SetProperties)(VARIANT names, VARIANT values) = 0;    // 8
    STDMETHOD(IsEqual)(IPropertySet* other, VARIANT_BOOL* equal) = 0;  // 9
    STDMETHOD(RemoveProperty)(BSTR name) = 0;                       // 10
};

// Objects, each held once (by IUnknown identity) with one reference, in the
// order they were added. Add of a null object gives E_INVALIDARG, of one
// already held S_FALSE; Remove of one not held S_FALSE. Next hands out the
// member at the cursor with a reference added (S_OK) or, past the last,
// null and S_FALSE; Reset moves the cursor to the first. A clone holds the
// same members (not copies of them).
// The set object answers the same table under a second identifier, the
// data-access model's name of this interface (IID_ISetData).
KCOM_INTERFACE_IID(ISet, "{AAFB54D9-AAF8-11D2-87F3-0000F8751720}");
KCOM_DEFINE_GUID(IID_ISetData, "{33848E02-983B-11D1-8463-0000F875B9C6}");
struct ISet : IUnknown {
    STDMETHOD(Add)(IUnknown* member) = 0;                        // 3
    STDMETHOD(Remove)(IUnknown* member) = 0;                     // 4
    STDMETHOD(RemoveAll)() = 0;                                  // 5
    STDMETHOD(Find)(IUnknown* member, VARIANT_BOOL* found) = 0;  // 6
    STDMETHOD(Next)(IUnknown** member) = 0;                      // 7
    STDMETHOD(Reset)() = 0;                                      // 8
    STDMETHOD(get_Count)(LONG* count) = 0;                       // 9
};

// The time zone that times are given in (an identifier text such as "UTC";
// a new reference has the empty text) and whether it keeps daylight-saving
// time (a new reference does not).
KCOM_INTERFACE_IID(ITimeReference, "{F6CBA4A3-BC48-47BC-9F15-2A561B9E6C71}");
struct ITimeReference : IUnknown {
    STDMETHOD(get_TimeZoneID)(BSTR* id) = 0;
    STDMETHOD(put_TimeZoneID)(BSTR id) = 0;
    STDMETHOD(get_RespectsDaylightSaving)(VARIANT_BOOL* respects) = 0;
    STDMETHOD(put_RespectsDaylightSaving)(VARIANT_BOOL respects) = 0;
};

// A time value: an instant or an extent. A new value is empty; setting a
// time makes it non-empty, SetEmpty empties it again.
KCOM_INTERFACE_IID(ITimeValue, "{4CE86E17-E819-4C72-BD98-E55AE59B0317}");
struct ITimeValue : IUnknown {
    STDMETHOD(get_IsEmpty)(VARIANT_BOOL* empty) = 0;
    STDMETHOD(SetEmpty)() = 0;
};

// One point in time (a DATE). get_Time of an empty instant answers S_FALSE
// and 0.
KCOM_INTERFACE_IID(ITimeInstant, "{18F765F1-EFF3-42A7-9D78-6AE5D4C50149}");
struct ITimeInstant : ITimeValue {
    using KcomBase = ITimeValue;
    STDMETHOD(get_Time)(DATE* time) = 0;
    STDMETHOD(put_Time)(DATE time) = 0;
};

// ---------------------------------------------------------------- time text and zones
// The layouts a time is written in as text (the numbers of the layouts are
// ours). Digits only for the first three, so that a time also fits a
// number field; every other layout name means ISO 8601.
enum keloTimeStringFormat : int32_t {
    keloTimeStringFormatISO8601 = 0,        // yyyy-MM-ddTHH:mm:ss (.SSS when the time has milliseconds)
    keloTimeStringFormatYMD = 1,            // yyyyMMdd
    keloTimeStringFormatYMDHMS = 2,         // yyyyMMddHHmmss
    keloTimeStringFormatYMDHMSSpaced = 3,   // yyyy-MM-dd HH:mm:ss
};

// An instant as text and as a date, answered by TimeInstant beside
// ITimeInstant. Times are proleptic Gregorian wall times without a zone,
// years 1 to 9999, kept to the millisecond.
//   27 QueryTimeString: the time in the layout (E_POINTER for a null out;
//      E_FAIL for an empty instant; E_INVALIDARG for a layout that is not
//      one of keloTimeStringFormat or a time outside the years).
//   28 FromTimeString: the whole text read in the layout, exactly as
//      QueryTimeString writes it (ISO 8601 also without seconds, or a date
//      alone, with "T" or a space between date and time); a text that does
//      not read (null included) answers E_INVALIDARG and empties the
//      instant, so that no earlier time stands in for it.
//   38 QueryDate: the time as a DATE (E_FAIL and 0 for an empty instant).
//   39 FromDate: sets the time (E_INVALIDARG for a value that is not a
//      finite date of those years; the instant is then unchanged).
// The other slots are not supported (E_NOTIMPL).
KCOM_INTERFACE_IID(ITimeInstantFormat, "{5E0C3A71-2B84-4F0D-9D6A-8C1F27B4E903}");
struct ITimeInstantFormat : IUnknown {
    KELO_RESERVED_SLOT(3);
    KELO_RESERVED_SLOT(4);
    KELO_RESERVED_SLOT(5);
    KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7);
    KELO_RESERVED_SLOT(8);
    KELO_RESERVED_SLOT(9);
    KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11);
    KELO_RESERVED_SLOT(12);
    KELO_RESERVED_SLOT(13);
    KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15);
    KELO_RESERVED_SLOT(16);
    KELO_RESERVED_SLOT(17);
    KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19);
    KELO_RESERVED_SLOT(20);
    KELO_RESERVED_SLOT(21);
    KELO_RESERVED_SLOT(22);
    KELO_RESERVED_SLOT(23);
    KELO_RESERVED_SLOT(24);
    KELO_RESERVED_SLOT(25);
    KELO_RESERVED_SLOT(26);
    STDMETHOD(QueryTimeString)(keloTimeStringFormat format, BSTR* text) = 0;  // 27
    STDMETHOD(FromTimeString)(keloTimeStringFormat format, BSTR text) = 0;    // 28
    KELO_RESERVED_SLOT(29);
    KELO_RESERVED_SLOT(30);
    KELO_RESERVED_SLOT(31);
    KELO_RESERVED_SLOT(32);
    KELO_RESERVED_SLOT(33);
    KELO_RESERVED_SLOT(34);
    KELO_RESERVED_SLOT(35);
    KELO_RESERVED_SLOT(36);
    KELO_RESERVED_SLOT(37);
    STDMETHOD(QueryDate)(DATE* time) = 0;  // 38
    STDMETHOD(FromDate)(double time) = 0;  // 39
};

// Converts an instant from one time reference to another (created by
// class identifier; no persistence). The input instant and both references
// are held by reference and read when the converted instant is asked for,
// so a changed reference counts from the next conversion.
// A reference's zone is an ICU zone id ("America/Los_Angeles", "UTC") or
// a Windows zone name that ICU maps to one ("Pacific Standard Time").
// Daylight-saving time is applied only for a reference that respects it;
// otherwise the zone's raw offset at that time.
//   8 get_ConvertedTime: a new instant (E_POINTER for a null out;
//     E_INVALIDARG without an input instant or a reference, or for an
//     empty instant; E_FAIL for a zone that cannot be told, an empty id
//     included; the time outside years 1 to 9999 after conversion:
//     E_INVALIDARG). *converted is null on failure.
// Slots 3, 6 and 7 are not supported (E_NOTIMPL).
KCOM_DEFINE_GUID(CLSID_TimeReferenceConverter, "{06BD7287-0785-4294-BD72-F2933B7FD00D}");
KCOM_INTERFACE_IID(ITimeReferenceConverter, "{B3E15C2D-7A40-4C8E-A1F6-0D92E5B73C48}");
struct ITimeReferenceConverter : IUnknown {
    KELO_RESERVED_SLOT(3);
    STDMETHOD(putref_InputTimeReference)(ITimeReference* reference) = 0;   // 4
    STDMETHOD(putref_OutputTimeReference)(ITimeReference* reference) = 0;  // 5
    KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7);
    STDMETHOD(get_ConvertedTime)(ITimeInstant** converted) = 0;  // 8
    STDMETHOD(putref_InputTime)(ITimeInstant* time) = 0;         // 9
};

// A span of time from start to end (DATEs). Setting only one end of an
// empty extent (or reading only one from XML) sets both to that time. An
// end before the start is refused with E_INVALIDARG (nothing changed). The
// getters of an empty extent answer S_FALSE and 0.
KCOM_INTERFACE_IID(ITimeExtent, "{BD724B95-018F-4367-9883-9560D92293A7}");
struct ITimeExtent : ITimeValue {
    using KcomBase = ITimeValue;
    STDMETHOD(get_StartTime)(DATE* start) = 0;
    STDMETHOD(put_StartTime)(DATE start) = 0;
    STDMETHOD(get_EndTime)(DATE* end) = 0;
    STDMETHOD(put_EndTime)(DATE end) = 0;
    STDMETHOD(SetExtent)(DATE start, DATE end) = 0;
};

// A transformation between two geographic coordinate systems, known by its
// factory code and name (the stand-in does no datum arithmetic).
KCOM_INTERFACE_IID(IGeoTransformation, "{9273BB60-C611-11D2-BD08-0000F875BCCE}");
struct IGeoTransformation : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(get_FactoryCode)(LONG* code) = 0;
    STDMETHOD(put_FactoryCode)(LONG code) = 0;
};

// ---------------------------------------------------------------- streams
// Two streams of the object model, created by class identifier; neither
// persists or has an XML form.
//
// MemoryBlobStream: a growable stream in memory (the same behaviour as the
// core library's memory stream: reads past the end give what there is,
// writes past the end fill the gap with zeros, Clone gives an independent
// copy). It also answers IBlobStreamVersion. get_Memory hands out the address and size of the bytes written so
// far, owned by the stream and valid until it next changes; a stream with
// no bytes gives a size of 0 (the address may then be null).
//
// ObjectStream: a stream laid over another stream (putref_Stream; null
// takes it away again). Read, Write, Seek, SetSize, CopyTo, Commit, Revert,
// the region locks, Stat and Clone go to that stream (Clone gives a clone
// of the stream beneath); without one they answer E_UNEXPECTED. A stream
// that is, or lies over, this object stream is refused with E_INVALIDARG,
// so that no call can go round in a circle.
KCOM_DEFINE_GUID(CLSID_MemoryBlobStream, "{BC929960-E736-11D0-9A93-080009EC734B}");
KCOM_DEFINE_GUID(CLSID_ObjectStream, "{043731D0-A7CF-11D1-8BD1-080009EE4E41}");

KCOM_INTERFACE_IID(IMemoryBlobStream, "{C0C38B07-45C8-4A91-8650-203C5C564B0C}");
struct IMemoryBlobStream : IStream {
    using KcomBase = IStream;
    STDMETHOD(get_Memory)(BYTE** data, ULONG* size) = 0;
};
// The persist version a memory blob stream is given by its writer (a new
// stream's is 2). The stand-in only keeps it: the bytes are the same at
// every version. A Clone keeps it too.
KCOM_INTERFACE_IID(IBlobStreamVersion, "{ECC43C55-0148-4EC1-BF87-B9A183C5DC98}");
struct IBlobStreamVersion : IUnknown {
    STDMETHOD(put_Version)(LONG version) = 0;   // 3
    STDMETHOD(get_Version)(LONG* version) = 0;  // 4
};

KCOM_INTERFACE_IID(ILayeredStream, "{797E3580-4AC2-48AD-8BEB-2A1A8802EFDF}");
struct ILayeredStream : IStream {
    using KcomBase = IStream;
    STDMETHOD(get_Stream)(IStream** stream) = 0;
    STDMETHOD(putref_Stream)(IStream* stream) = 0;
};

// ---------------------------------------------------------------- inspectors
// The annotation inspector (CLSID_AnnotationInspector, platform/tessum.h):
// what an editing host shows annotation in. The stand-in only answers its
// three interfaces (no operations here) and may be aggregated: a class
// extension hands its own queries for them to it.
KCOM_INTERFACE_IID(IObjectInspector, "{014EE841-A498-11D1-846B-0000F875B9C6}");
struct IObjectInspector : IUnknown {};
KCOM_INTERFACE_IID(IObjectInspectorExtension, "{91A7AAC9-8AF6-4898-8276-BCE8FB380F22}");
struct IObjectInspectorExtension : IUnknown {};
KCOM_INTERFACE_IID(IObjectInspectorProperties, "{8C6910A2-FD89-4FE8-B3E4-51F2FF1F99E2}");
struct IObjectInspectorProperties : IUnknown {};


// Edits of a class's objects, told to its extension before they commit
// (IObject: the data-access library's, platform/data_tables.h).
struct IObject;
KCOM_INTERFACE_IID(IObjectClassEvents, "{E53AFB0E-E6D4-11D2-9F29-00C04F6BC979}");
struct IObjectClassEvents : IUnknown {
    STDMETHOD(OnCreate)(IObject* object) = 0;  // 3
    STDMETHOD(OnDelete)(IObject* object) = 0;  // 4
    STDMETHOD(OnChange)(IObject* object) = 0;  // 5
};

// The dimension inspector (CLSID_DimensionInspector, platform/tessum.h)
// answers the three interfaces above and IObjectClassEvents (whose
// operations do nothing: S_OK), and may be aggregated likewise.
// Test support: while a failure code is set (S_OK: none), making a
// dimension inspector answers it; returns the old setting.
KSYS_API HRESULT KsysTestFailDimensionInspector(HRESULT hr);
