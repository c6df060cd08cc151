// Stand-ins for the object model's small value containers: the integer
// array (IntArray / ILongArray), the feature-id set (FIDSet / IFIDSet) and
// the string array (StringArrayObject / IStringArray). Each is created by
// class identifier through the component runtime, persists itself through
// IPersistStream and copies itself through IClone; the two arrays also read
// and write themselves as XML ("ArrayOfInt", "ArrayOfString").
//
// Streams (little-endian): a 16-bit version 1, a 32-bit count, then the
// items: 32-bit integers for the integer array and the set (in the set's
// order), String::Write text records for the string array. Load refuses a
// version above 1 with E_FAIL and a negative count as corrupt, and replaces
// the content only when the whole stream has been read.
//
// XML: the type "ArrayOfInt" with one "Int" integer element per item, or
// "ArrayOfString" with one "String" element per item, in the suite's
// current namespace; reading takes every child element in order.
#pragma once

#include "platform/system.h"

// Indexes run from 0; an index outside the array gives E_INVALIDARG, a null
// out-pointer E_POINTER. Insert accepts 0 to count (count appends).
KCOM_INTERFACE_IID(ILongArray, "{54F9FFB6-E91F-11D2-9F81-00C04F8ECE27}");
struct ILongArray : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_Element)(LONG index, LONG* value) = 0;
    STDMETHOD(put_Element)(LONG index, LONG value) = 0;
    STDMETHOD(Add)(LONG value) = 0;
    STDMETHOD(Insert)(LONG index, LONG value) = 0;
    STDMETHOD(Remove)(LONG index) = 0;
    STDMETHOD(RemoveAll)() = 0;
};

// Texts are copied in and handed out as new BSTRs; a null BSTR is taken as
// the empty text.
KCOM_INTERFACE_IID(IStringArray, "{206216C9-7253-4A4D-92DD-60329FD9D792}");
struct IStringArray : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_Element)(LONG index, BSTR* value) = 0;
    STDMETHOD(put_Element)(LONG index, BSTR value) = 0;
    STDMETHOD(Add)(BSTR value) = 0;
    STDMETHOD(Insert)(LONG index, BSTR value) = 0;
    STDMETHOD(Remove)(LONG index) = 0;
    STDMETHOD(RemoveAll)() = 0;
};

// A set of feature ids that hands its ids out in the order they were added.
// Add of an id already held and Remove of one not held change nothing and
// answer S_FALSE. Next gives the id at the cursor (S_OK) or, past the last
// one, S_FALSE with -1; Reset moves the cursor to the first id. Removing ids
// while iterating keeps the cursor on the id that was next.
KCOM_INTERFACE_IID(IFIDSet, "{D79BDAF1-CAA8-11D2-B2BE-0000F878229E}");
struct IFIDSet : IUnknown {
    STDMETHOD(Add)(LONG id) = 0;
    STDMETHOD(Remove)(LONG id) = 0;
    STDMETHOD(Find)(LONG id, VARIANT_BOOL* present) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Next)(LONG* id) = 0;
    STDMETHOD(get_Count)(LONG* count) = 0;
};

KCOM_DEFINE_GUID(CLSID_IntArray, "{98BFB808-E91F-11D2-9F81-00C04F8ECE27}");
KCOM_DEFINE_GUID(CLSID_FIDSet, "{D79BDAF0-CAA8-11D2-B2BE-0000F878229E}");
KCOM_DEFINE_GUID(CLSID_StringArrayObject, "{A7F92065-36CE-47B6-A463-4763DA947CC2}");

// Direct creation of a new, empty object (what the class objects registered
// at load hand out), asked for riid.
KSYS_API HRESULT KsysCreateIntArray(REFIID riid, void** object);
KSYS_API HRESULT KsysCreateFIDSet(REFIID riid, void** object);
KSYS_API HRESULT KsysCreateStringArray(REFIID riid, void** object);
