// Pieces shared by the XML reader and writer; not exported.
//
// A document is one libxml2 tree held by XmlDocument (reference counted);
// every IXMLSerializeData handed out is an XmlData view of one element of it
// and keeps the document alive. The form written and read is described in
// docs/FORMATS.md.
#pragma once

#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/system.h"

namespace ksys::xml {

// Interface pointers released when the holder goes.
template <class T> struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p) p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Limits shared by the reader and the writer, so that whatever the writer
// produces the reader takes back.
constexpr int kMaxDepth = 256;                         // element nesting, the root being 1
constexpr size_t kMaxDocumentBytes = size_t(32) << 20;  // UTF-8 bytes of one document
constexpr size_t kMaxTextBytes = XML_MAX_TEXT_LENGTH;   // UTF-8 bytes of one element's text

// ---------------------------------------------------------------- text (xml_text.cpp)
// UTF-16 to UTF-8; a lone surrogate is XML_E_BADVALUE. With xmlChars, every
// character must also be one that XML 1.0 allows in a document.
HRESULT ToUtf8(const char16_t* text, size_t units, bool xmlChars, std::string* out);
// UTF-8 (as libxml2 hands it out, already checked) to UTF-16.
HRESULT ToUtf16(std::string_view utf8, std::u16string* out);
// A new BSTR holding the UTF-8 text.
HRESULT NewBstr(std::string_view utf8, BSTR* out);
// A name given by a caller: a BSTR or a plain wide text, NUL-terminated.
HRESULT NameToUtf8(const char16_t* name, std::string* out);
// An XML name without a colon (element names, type names).
bool IsNcName(const std::string& name);
// A namespace given by a caller (null: none). libxml2 writes namespace
// declarations quoted but not escaped, so the characters that would break
// the declaration or change in it on reading ('<', '&', '"', control
// characters) are XML_E_BADVALUE.
HRESULT NamespaceToUtf8(const char16_t* ns, std::string* out);

// Strips the white space that XML Schema collapses around simple values.
std::string_view TrimSpace(std::string_view text);
// Simple values in their XML Schema forms. Parsers are strict (the whole
// trimmed text, no overflow) and answer XML_E_BADVALUE otherwise.
std::string FormatSigned(int64_t value);
std::string FormatUnsigned(uint64_t value);
std::string FormatDouble(double value);
std::string FormatFloat(float value);
const char* FormatBoolean(bool value);
HRESULT FormatDate(DATE value, std::string* out);
std::string EncodeBase64(const BYTE* data, size_t size);
HRESULT ParseSigned(std::string_view text, int64_t min, int64_t max, int64_t* out);
HRESULT ParseUnsigned(std::string_view text, uint64_t max, uint64_t* out);
HRESULT ParseDouble(std::string_view text, double* out);
HRESULT ParseFloat(std::string_view text, float* out);
HRESULT ParseBoolean(std::string_view text, bool* out);
HRESULT ParseDate(std::string_view text, DATE* out);
HRESULT DecodeBase64(std::string_view text, std::vector<BYTE>* out);

// The XML Schema and instance namespaces (UTF-8).
const std::string& XsdNamespace();
const std::string& XsiNamespace();

// ---------------------------------------------------------------- types (xml_types.cpp)
// A type as an element records it: local name and namespace (empty: none).
struct TypeRef {
    std::string name;
    std::string ns;
};
// The class entered for a type (see XmlLookupType).
HRESULT LookupType(const TypeRef& type, CLSID* clsid);

// ---------------------------------------------------------------- documents (xml_document.cpp)
// What the writer records for an element, applied as xsi attributes when the
// text is produced (the prefixes are known only then).
struct ElementMark {
    enum Kind { Object, Nil, Schema } kind = Object;
    std::string typeName;  // Object: the type's local name; Schema: the XML Schema type
    std::string typeNs;    // Object: the type namespace put (empty: the document's)
};

class XmlDocument {
public:
    // A writer's document with an empty root element.
    static HRESULT CreateWriter(const char16_t* documentNamespace, XmlDocument** out);
    // Parses a document (the text is UTF-16), refusing what docs/FORMATS.md
    // says the reader refuses.
    static HRESULT Parse(const char16_t* text, XmlDocument** out);

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    bool writer() const { return writer_; }
    xmlDocPtr doc() const { return doc_; }
    xmlNodePtr root() const { return xmlDocGetRootElement(doc_); }
    // Writer: the namespace given at creation; reader: the namespace of the
    // root element's recorded type.
    const std::string& documentNamespace() const { return documentNamespace_; }

    // Writer: the mark of an element, made on first use.
    ElementMark* Mark(xmlNodePtr element);
    // Writer: takes an element that failed to be written out of the tree. It
    // is freed with the document, since a view may still point into it.
    void Discard(xmlNodePtr element);
    // Writer: the document text with the root element named rootName (empty:
    // the root's type name).
    HRESULT GetText(const std::string& rootName, BSTR* xml);

private:
    XmlDocument(xmlDocPtr doc, bool writer) : doc_(doc), writer_(writer) {}
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    std::atomic<ULONG> refs_{1};
    xmlDocPtr doc_;
    bool writer_;
    std::string documentNamespace_;
    std::vector<std::unique_ptr<ElementMark>> marks_;
    std::vector<xmlNodePtr> discarded_;
};

// The xsi:type an element records, its prefix resolved through the element's
// namespaces in scope: S_OK, S_FALSE when it records none, XML_E_MALFORMED
// when the value is not a name whose prefix is bound.
HRESULT RecordedType(xmlNodePtr element, TypeRef* type);
// Whether an element carries xsi:nil="true" (or "1").
bool IsNil(xmlNodePtr element);

// ---------------------------------------------------------------- views (xml_data.cpp)
// A new view of an element (depth: the element's nesting, the root being 1).
// A reader's view reports type as its type.
HRESULT NewView(XmlDocument* doc, xmlNodePtr element, int depth, const TypeRef* type, IXMLSerializeData** out);
// The view behind an IXMLSerializeData of this library, or null.
class XmlData;
XmlData* ViewOf(IXMLSerializeData* data);
XmlDocument* DocumentOf(XmlData* view);
// Creates the object of an element of a reader: from its recorded type, else
// from the fallback; S_OK and null for a nil element.
HRESULT ReadObject(XmlDocument* doc, xmlNodePtr element, int depth, const char16_t* fallbackNs,
                   const char16_t* fallbackType, IUnknown** out);

}  // namespace ksys::xml
