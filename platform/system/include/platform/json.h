// Stand-in for the suite's JSON writer and reader: the interfaces through
// which objects write themselves as JSON and read themselves back, and the
// functions that make a writer or a reader over a text.
//
// Writing is streaming: containers are opened and closed in order, and every
// value inside an object carries a member name (inside an array or at the
// top, no name is given). An object that writes itself (IJSONSerialize) or an
// array that writes its items (IJSONArraySerialize) is handed to WriteObject
// or WriteArray, which open the object or array, let it write its content,
// and close it again.
//
// Reading works on a parsed document: a reader stands on one object or
// array. Members are read by name, items (and, on an object, the members'
// values in document order) by index from 0. ReadObject and ReadTypedObject
// create an object from an item and let it read itself (see below).
#pragma once

#include "platform/com.h"
#include "platform/system.h"

struct IJSONWriter;
struct IJSONReader;

// Result codes of the JSON stand-in.
constexpr HRESULT JSON_E_MALFORMED = (HRESULT)0x8007000Du;  // not well-formed JSON, or not valid UTF-8/UTF-16
constexpr HRESULT JSON_E_TOODEEP = (HRESULT)0x800703E9u;    // nesting past kJsonMaxDepth
constexpr HRESULT JSON_E_NOMEMBER = (HRESULT)0x80070490u;   // no member of that name
constexpr HRESULT JSON_E_STATE = (HRESULT)0x8000FFFFu;      // writer call out of order (E_UNEXPECTED)
// A value of another kind than the one asked for: DISP_E_TYPEMISMATCH; an
// integer outside the 32-bit range: DISP_E_OVERFLOW; an index outside the
// items: E_INVALIDARG.

// Objects and arrays nest at most this deep, in a document read or written.
constexpr LONG kJsonMaxDepth = 256;

// An object that writes its members into an open JSON object and reads them
// back from a reader standing on that object.
KCOM_INTERFACE_IID(IJSONSerialize, "{6D7E3A0F-78EA-4859-AA1B-0D9245E9128C}");
struct IJSONSerialize : IUnknown {
    STDMETHOD(Serialize)(IJSONWriter* writer) = 0;
    STDMETHOD(Deserialize)(IJSONReader* reader) = 0;
};

// An object that writes its items into an open JSON array and reads them
// back from a reader standing on that array.
KCOM_INTERFACE_IID(IJSONArraySerialize, "{66A3C6D2-10EB-49AD-8B57-1F9D238DE55E}");
struct IJSONArraySerialize : IUnknown {
    STDMETHOD(SerializeArray)(IJSONWriter* writer) = 0;
    STDMETHOD(DeserializeArray)(IJSONReader* reader) = 0;
};

// The streaming writer. name: the member name inside an object (required
// there, E_INVALIDARG when null); null inside an array and for the single
// top value (E_INVALIDARG when given). A call out of order (a close that
// matches no open container, a second top value, a value after the text is
// complete) answers JSON_E_STATE; a text or name that is not valid UTF-16, or
// a double that is not finite, answers E_INVALIDARG. A failed call writes
// nothing.
//
// Slots after IUnknown: 3 StartObject, 4 EndObject, 5 StartArray, 6 EndArray,
// 7 WriteString, 8 WriteInteger, 9 WriteDouble, 10 WriteBoolean,
// 11 WriteNull, 12 WriteObject, 13 WriteArray, 14 GetText.
KCOM_INTERFACE_IID(IJSONWriter, "{5D667CC2-4A3A-45EF-8544-D741638D66B9}");
struct IJSONWriter : IUnknown {
    STDMETHOD(StartObject)(BSTR name) = 0;
    STDMETHOD(EndObject)() = 0;
    STDMETHOD(StartArray)(BSTR name) = 0;
    STDMETHOD(EndArray)() = 0;
    STDMETHOD(WriteString)(BSTR name, BSTR value) = 0;  // a null value writes ""
    STDMETHOD(WriteInteger)(BSTR name, LONG value) = 0;
    STDMETHOD(WriteDouble)(BSTR name, DOUBLE value) = 0;
    STDMETHOD(WriteBoolean)(BSTR name, VARIANT_BOOL value) = 0;
    STDMETHOD(WriteNull)(BSTR name) = 0;
    // Opens an object, calls object->Serialize(this), closes the object. A
    // failure of Serialize is returned as it is; Serialize must leave the
    // writer as it found it (every container it opened closed), else the
    // answer is JSON_E_STATE. E_POINTER for a null object.
    STDMETHOD(WriteObject)(BSTR name, IJSONSerialize* object) = 0;
    // The same with an array and array->SerializeArray(this).
    STDMETHOD(WriteArray)(BSTR name, IJSONArraySerialize* array) = 0;
    // The text written, once the top value is complete (JSON_E_STATE before).
    STDMETHOD(GetText)(BSTR* text) = 0;
};

// A reader standing on one object or array of a parsed document.
//
// get_Count: the number of items of an array, or of members of an object.
// HasMember: whether an object has a member of that name (VARIANT_FALSE on
// an array). Read<Kind> (name) reads a member's value, Read<Kind>At (index)
// an item's (on an object: the index-th member's value): JSON_E_NOMEMBER for
// a missing member, E_INVALIDARG for an index outside 0 to count - 1,
// DISP_E_TYPEMISMATCH for a value of another kind (null included). ReadInteger*
// takes any whole number ("3.0" too; a fraction is DISP_E_TYPEMISMATCH) and
// answers DISP_E_OVERFLOW for one outside 32 bits. Strings
// come back as new BSTRs. GetMemberReader: a reader on a member whose value
// is an object or array.
//
// ReadObject (index, out, deserialize) makes an object from an item that is
// a JSON object with a string member "type": the type name is looked up in
// the XML type map (XmlLookupType) in the suite's current namespace, and the
// class found is created with CoCreateInstance (no outer object). An item
// without "type" answers JSON_E_NOMEMBER; a type the map does not know,
// XmlLookupType's code. ReadTypedObject (index, typeName, out, deserialize)
// does the same with the type name given, whatever the item records. A
// null item gives no object: S_OK with *out null. When deserialize is
// VARIANT_TRUE, the new object reads the item: an object item through its
// IJSONSerialize::Deserialize, an array item through its
// IJSONArraySerialize::DeserializeArray, each with a reader on the item
// (E_NOINTERFACE when it lacks the interface); otherwise it is handed out as
// created. On any failure *out is null and nothing is kept.
//
// GetItemReader: the same for an item (on an object: the index-th member's
// value).
//
// Slots after IUnknown: 3 get_Count, 4 HasMember, 5 ReadString,
// 6 ReadInteger, 7 ReadDouble, 8 ReadBoolean, 9 ReadStringAt,
// 10 ReadIntegerAt, 11 ReadDoubleAt, 12 ReadBooleanAt, 13 GetMemberReader,
// 14 ReadObject, 15 ReadTypedObject, 16 GetItemReader.
KCOM_INTERFACE_IID(IJSONReader, "{9C28B0E3-07D7-426E-8386-0914AE59609F}");
struct IJSONReader : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(HasMember)(BSTR name, VARIANT_BOOL* has) = 0;
    STDMETHOD(ReadString)(BSTR name, BSTR* value) = 0;
    STDMETHOD(ReadInteger)(BSTR name, LONG* value) = 0;
    STDMETHOD(ReadDouble)(BSTR name, DOUBLE* value) = 0;
    STDMETHOD(ReadBoolean)(BSTR name, VARIANT_BOOL* value) = 0;
    STDMETHOD(ReadStringAt)(LONG index, BSTR* value) = 0;
    STDMETHOD(ReadIntegerAt)(LONG index, LONG* value) = 0;
    STDMETHOD(ReadDoubleAt)(LONG index, DOUBLE* value) = 0;
    STDMETHOD(ReadBooleanAt)(LONG index, VARIANT_BOOL* value) = 0;
    STDMETHOD(GetMemberReader)(BSTR name, IJSONReader** reader) = 0;
    STDMETHOD(ReadObject)(LONG index, IUnknown** object, VARIANT_BOOL deserialize) = 0;
    STDMETHOD(ReadTypedObject)(LONG index, BSTR typeName, IUnknown** object, VARIANT_BOOL deserialize) = 0;
    STDMETHOD(GetItemReader)(LONG index, IJSONReader** reader) = 0;
};

// A new, empty writer.
KSYS_API HRESULT JsonCreateWriter(IJSONWriter** writer);
// A reader on the top value of a document, which must be an object or an
// array (DISP_E_TYPEMISMATCH otherwise). The text is parsed whole: a text
// that is not well-formed JSON, is truncated, holds invalid UTF-8 (or, for
// the UTF-16 form, an unpaired surrogate) or a number too large for a double
// answers JSON_E_MALFORMED; nesting deeper than kJsonMaxDepth answers
// JSON_E_TOODEEP.
KSYS_API HRESULT JsonCreateReader(LPCOLESTR text, IJSONReader** reader);
KSYS_API HRESULT JsonCreateReaderUtf8(const char* text, ULONG bytes, IJSONReader** reader);
