// Stand-in for the suite's system object model: the persistence and
// serialization interfaces every value object implements, the XML reader and
// writer behind IXMLSerializeData, and the object stream.
#pragma once

#include "platform/com.h"

// Declares the reserved slots of an interface in one line each (their
// bodies answer E_NOTIMPL).
#define KELO_RESERVED_SLOT(n) STDMETHOD(Reserved##n)() = 0

#if defined(KSYS_BUILD)
#define KSYS_API extern "C" __attribute__((visibility("default")))
#else
#define KSYS_API extern "C"
#endif

// Document versions of the suite: each stream and XML namespace is tied to one.
enum keloOndrelVersion : int32_t {
    keloOndrelVersionPre90 = 0,
    keloOndrelVersion90 = 1,
    keloOndrelVersion92 = 2,
    keloOndrelVersion93 = 3,
    keloOndrelVersion10 = 4,
    keloOndrelVersion101 = 5,
    keloOndrelVersionCurrent = 5,
};

KCOM_INTERFACE_IID(IClassID, "{9F9650F1-5F49-4041-BA0F-D10BAFF1D7BC}");
struct IClassID : IUnknown {
    STDMETHOD(get_CLSID)(CLSID* clsid) = 0;
    STDMETHOD(get_ProgID)(BSTR* progId) = 0;
};

KCOM_INTERFACE_IID(IClone, "{9BFF8AEB-E415-11D0-943C-080009EEBECB}");
struct IClone : IUnknown {
    STDMETHOD(Clone)(IClone** clone) = 0;
    STDMETHOD(Assign)(IClone* source) = 0;
    STDMETHOD(IsEqual)(IClone* other, VARIANT_BOOL* equal) = 0;
    STDMETHOD(IsIdentical)(IClone* other, VARIANT_BOOL* identical) = 0;
};

KCOM_INTERFACE_IID(IDocumentVersionSupport, "{C9E7A782-3DDC-411F-8A66-908C579F123D}");
struct IDocumentVersionSupport : IUnknown {
    STDMETHOD(IsSupportedAtVersion)(keloOndrelVersion version, VARIANT_BOOL* supported) = 0;
    STDMETHOD(ConvertToSupportedObject)(keloOndrelVersion version, IUnknown** converted) = 0;
};

KCOM_INTERFACE_IID(IDocumentVersionSupportGEN, "{BB75DA81-8DFE-4122-A9C2-86F07C539AD5}");
struct IDocumentVersionSupportGEN : IUnknown {
    STDMETHOD(IsSupportedAtVersion)(keloOndrelVersion version, VARIANT_BOOL* supported) = 0;
    STDMETHOD(ConvertToSupportedObject)(keloOndrelVersion version, IUnknown** converted) = 0;
};

KCOM_INTERFACE_IID(IXMLVersionSupport, "{72CA65B9-13DE-48B7-8443-717B69B72A99}");
struct IXMLVersionSupport : IUnknown {
    STDMETHOD(get_MinNamespaceSupported)(BSTR* ns) = 0;
};

// The document version a stream is written for. Memory streams of the core
// library carry one; any other stream counts as the current version.
KCOM_INTERFACE_IID(IDocumentVersion, "{FBBC5DB0-0E9C-4DA9-B567-98405870AAF9}");
struct IDocumentVersion : IUnknown {
    STDMETHOD(get_DocumentVersion)(keloOndrelVersion* version) = 0;
    STDMETHOD(put_DocumentVersion)(keloOndrelVersion version) = 0;
};

// A growable memory stream (the core library's CreateMemoryStream).
KCOM_INTERFACE_IID(IObjectStream, "{65652734-C37D-483A-9A12-500F965CA6E8}");
struct IObjectStream : IStream {
    // The bytes written so far (owned by the stream; valid until it changes).
    STDMETHOD(GetBuffer)(const BYTE** data, ULONG* size) = 0;
};

struct IXMLSerializeData;
KCOM_INTERFACE_IID(IXMLSerialize, "{C8545045-6615-48E3-AF27-52A0E5FC35E2}");
struct IXMLSerialize : IUnknown {
    STDMETHOD(Serialize)(IXMLSerializeData* data) = 0;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) = 0;
};

// One object's element in an XML document, seen while the object writes or
// reads itself. Writing: put_TypeName / put_TypeNamespace name the object's
// type; Add* append child elements in call order. Reading: get_Count is the
// number of child elements, Find gives the index of the first child with a
// name (S_OK, or S_FALSE and -1 when there is none), Get* read the child at
// an index. GetObject creates a nested object from the type the document
// records for it; the namespace and type name passed are the fallback.
KCOM_INTERFACE_IID(IXMLSerializeData, "{6E69B81C-30A8-4D50-B784-06C620A8FB1A}");
struct IXMLSerializeData : IUnknown {
    STDMETHOD(put_TypeName)(BSTR name) = 0;
    STDMETHOD(put_TypeNamespace)(BSTR ns) = 0;
    STDMETHOD(get_TypeName)(BSTR* name) = 0;
    STDMETHOD(get_TypeNamespace)(BSTR* ns) = 0;
    STDMETHOD(get_DocumentNamespace)(BSTR* ns) = 0;

    STDMETHOD(AddString)(BSTR name, BSTR value) = 0;
    STDMETHOD(AddInteger)(BSTR name, LONG value) = 0;
    STDMETHOD(AddShort)(BSTR name, SHORT value) = 0;
    STDMETHOD(AddDouble)(BSTR name, DOUBLE value) = 0;
    STDMETHOD(AddFloat)(BSTR name, FLOAT value) = 0;
    STDMETHOD(AddBoolean)(BSTR name, VARIANT_BOOL value) = 0;
    STDMETHOD(AddDate)(BSTR name, DATE value) = 0;
    STDMETHOD(AddBinary)(BSTR name, SAFEARRAY* bytes) = 0;  // one-dimensional VT_UI1 array
    STDMETHOD(AddObject)(BSTR name, IUnknown* object) = 0;  // null writes a nil element
    STDMETHOD(AddVariant)(BSTR name, VARIANT value) = 0;

    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_Name)(LONG index, BSTR* name) = 0;
    STDMETHOD(Find)(BSTR name, LONG* index) = 0;
    STDMETHOD(GetString)(LONG index, BSTR* value) = 0;
    STDMETHOD(GetInteger)(LONG index, LONG* value) = 0;
    STDMETHOD(GetShort)(LONG index, SHORT* value) = 0;
    STDMETHOD(GetDouble)(LONG index, DOUBLE* value) = 0;
    STDMETHOD(GetFloat)(LONG index, FLOAT* value) = 0;
    STDMETHOD(GetBoolean)(LONG index, VARIANT_BOOL* value) = 0;
    STDMETHOD(GetDate)(LONG index, DATE* value) = 0;
    STDMETHOD(GetBinary)(LONG index, SAFEARRAY** bytes) = 0;
    STDMETHOD(GetObject)(LONG index, BSTR ns, BSTR typeName, IUnknown** object) = 0;
    STDMETHOD(GetVariant)(LONG index, VARIANT* value) = 0;
};

// Answered by the views of the XML reader: whoever reads an element tells
// that it could not take the object GetObject gave it (not of the kind it
// holds), so that the element counts as not read (see XmlReaderGetUnread).
KCOM_INTERFACE_IID(IXMLReadNotes, "{F1DBBA7A-7739-45C7-BE42-1B64EFBC25C8}");
struct IXMLReadNotes : IUnknown {
    STDMETHOD(ObjectNotTaken)(LONG index) = 0;
};

// Result codes of the XML stand-in.
constexpr HRESULT XML_E_MALFORMED = (HRESULT)0x8007000Du;     // not a well-formed document
constexpr HRESULT XML_E_BADVALUE = (HRESULT)0x80070057u;      // element text is not of the asked kind
constexpr HRESULT XML_E_UNKNOWNTYPE = (HRESULT)0x80040154u;   // no class for the recorded type
constexpr HRESULT XML_E_NOTSERIALIZABLE = (HRESULT)0x80004002u;  // object lacks IXMLSerialize
constexpr HRESULT XML_E_TOOLARGE = (HRESULT)0x800700DFu;     // document larger or deeper than the reader takes

// ---- documents
// A writer for a document in the given namespace (the document namespace
// that XmlNamespaceUtil::GetDocumentNamespace answers).
KSYS_API HRESULT XmlCreateWriter(LPCOLESTR documentNamespace, IXMLSerializeData** writer);
// The document text of a writer, with its root element named rootName
// (null: the root object's type name). UTF-8 is converted to a BSTR.
KSYS_API HRESULT XmlWriterGetText(IXMLSerializeData* writer, LPCOLESTR rootName, BSTR* xml);
// The adds a writer answered with a failure (a text XML cannot carry, a
// value over the size bound, an object that could not write itself...), in
// the order they came: the type name of the object that added (empty when
// it put none), the element's name and the failure. An object may go on
// after such a failure; these tell the data its document lacks.
KSYS_API HRESULT XmlWriterGetRefusals(IXMLSerializeData* writer, LONG* count);
KSYS_API HRESULT XmlWriterGetRefusal(IXMLSerializeData* writer, LONG index, BSTR* typeName, BSTR* element,
                                     HRESULT* reason);
// Test support: how often a writer's text buffer moved to a larger block
// so far, and how many UTF-16 units those moves copied in all.
KSYS_API HRESULT KsysTestXmlWriterGrowth(IXMLSerializeData* writer, ULONG* moves, ULONGLONG* unitsCopied);
// A reader over a document's root element.
KSYS_API HRESULT XmlCreateReader(LPCOLESTR xml, IXMLSerializeData** reader);
// Reads the object of a reader's root element, as XmlReadObject reads a
// document's.
KSYS_API HRESULT XmlReaderReadObject(IXMLSerializeData* reader, LPCOLESTR fallbackNamespace,
                                     LPCOLESTR fallbackTypeName, REFIID riid, void** object);
// What of a document read through a reader (XmlCreateReader and the views
// made from it) was not read: under the root and under every element read
// as an object, each element no Get* read (a name its reader does not know,
// or one that came again after an element of that name was read) and each
// element whose object its reader could not take (IXMLReadNotes). In
// document order; the path is the element names from the root joined by
// "/", with "[n]" (from 1) where a name stands more than once among its
// siblings.
constexpr LONG XML_UNREAD_UNKNOWN = 1;    // no element of that name is read
constexpr LONG XML_UNREAD_DUPLICATE = 2;  // one of that name was read before
constexpr LONG XML_UNREAD_NOT_TAKEN = 3;  // its object was not of the kind taken
KSYS_API HRESULT XmlReaderGetUnread(IXMLSerializeData* reader, LONG* count);
KSYS_API HRESULT XmlReaderGetUnreadElement(IXMLSerializeData* reader, LONG index, BSTR* path, LONG* why);
// Writes an object as a whole document (its IXMLSerialize::Serialize).
KSYS_API HRESULT XmlWriteObject(IUnknown* object, LPCOLESTR rootName, LPCOLESTR documentNamespace, BSTR* xml);
// Reads an object from a whole document: creates it from the root's recorded
// type (or the fallback) and calls its IXMLSerialize::Deserialize.
KSYS_API HRESULT XmlReadObject(LPCOLESTR xml, LPCOLESTR fallbackNamespace, LPCOLESTR fallbackTypeName,
                               REFIID riid, void** object);

// ---- the type map: (namespace, type name) -> class identifier.
// Providers enter their types when they load (null namespace: the type is
// known in every namespace). Exact namespace matches win over null ones.
KSYS_API HRESULT XmlRegisterType(LPCOLESTR ns, LPCOLESTR typeName, REFCLSID clsid);
KSYS_API HRESULT XmlUnregisterType(LPCOLESTR ns, LPCOLESTR typeName);
KSYS_API HRESULT XmlLookupType(LPCOLESTR ns, LPCOLESTR typeName, CLSID* clsid);
// The index-th entry of the map, in the order of type names, then
// namespaces (ns null: every namespace); S_FALSE past the last. For tools
// that go over every class with an XML form (the fuzz targets).
KSYS_API HRESULT XmlEnumTypes(LONG index, BSTR* ns, BSTR* typeName, CLSID* clsid);

// Wraps an object that cannot write its own XML (a symbol, say) so that it
// can be written and read as a nested object.
KCOM_DEFINE_GUID(CLSID_XMLObjectWrapper, "{869A6541-64E6-455A-8736-51185E5D3C88}");
KCOM_INTERFACE_IID(IXMLObjectWrapper, "{9C953C96-DCDC-4BC5-A0DA-0C1BA95257AE}");
struct IXMLObjectWrapper : IUnknown {
    STDMETHOD(get_Object)(IUnknown** object) = 0;
    STDMETHOD(putref_Object)(IUnknown* object) = 0;
};
