// Pieces shared by the XML reader and writer; not exported.
//
// A document read is one libxml2 tree held by XmlDocument; a document being
// written is an XmlOutput, its text produced as the values come. Both are
// reference counted: every IXMLSerializeData handed out is an XmlData view
// of one element of one of them and keeps it alive. The form written and
// read is described in docs/FORMATS.md.
#pragma once

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/dict.h>

#include <atomic>
#include <deque>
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
constexpr size_t kMaxAttributes = 256;                  // of one element, and namespace declarations in scope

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

// ---------------------------------------------------------------- writing (xml_writer.cpp)
// A writer's document: its text, produced as the values are added.
class XmlOutput {
public:
    // One element that a view writes into: the root, or an object's element.
    struct Element {
        enum State : uint8_t {
            Open,     // "<name" written; attributes may still come
            Content,  // its start tag closed: children follow
            Closed,   // its end tag written
            Gone,     // taken out again: its object failed
        };
        State state = Open;
        bool parentWasOpen = false;  // the parent's start tag was closed for this element
        int depth = 1;               // the root is 1
        int name = -1;               // interned element name (the root's is given at the end)
        int typeName = -1;           // interned type name put, -1: none
        int typeNs = -1;             // interned type namespace put, -1: the document's
        size_t index = 0;            // in the document's element list, in document order
        uint32_t start = 0;          // body offset where its text (its line) begins
        uint32_t attrAt = 0;         // body offset of its type attribute, after "<name"
        uint32_t attrLen = 0;        // units of that attribute as written (0: none)
        size_t utf8Before = 0;       // UTF-8 bytes of the body before start
    };
    // An add the writer refused, for whoever must not lose data silently.
    struct Refusal {
        std::u16string typeName;  // of the object that added (empty: none put)
        std::u16string element;
        HRESULT reason;
    };

    static HRESULT Create(const char16_t* documentNamespace, XmlOutput** out);
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    Element& root() { return elements_.front(); }
    const std::string& documentNamespace() const { return documentNs_; }

    // Each answers E_UNEXPECTED for an element that cannot take children
    // any more (closed, taken out, or with a child object still open).
    HRESULT AddValue(Element& parent, BSTR name, const char16_t* text, size_t units, const char* schemaType = nullptr);
    HRESULT AddNil(Element& parent, BSTR name);
    HRESULT BeginObject(Element& parent, BSTR name, Element** child);
    // Ends an object's element: kept, or taken out with all it wrote.
    void EndObject(Element& child, bool keep);
    HRESULT PutType(Element& e, BSTR text, bool isNamespace);
    HRESULT TypeName(const Element& e, BSTR* out) const;
    HRESULT TypeNamespace(const Element& e, BSTR* out) const;
    HRESULT DocumentNamespace(BSTR* out) const;
    void Refused(const Element& e, BSTR name, HRESULT reason);
    const std::vector<Refusal>& refusals() const { return refusals_; }
    // How often the text's buffer moved to a larger block, and the units it
    // carried over each time, summed (tests show the growth is geometric).
    void Growth(ULONG* moves, ULONGLONG* unitsCopied) const {
        *moves = moves_;
        *unitsCopied = unitsCopied_;
    }
    // The document text, its root named rootName (null or empty: the root's
    // type name).
    HRESULT GetText(const char16_t* rootName, BSTR* xml) const;

private:
    enum class Kind { Name, TypeName, Namespace };
    struct Text {
        std::u16string text;
        std::string utf8;  // namespaces only
        size_t utf8Size = 0;
        bool valid = false;
    };
    // An xsi attribute in the body, in document order.
    struct Attr {
        enum Kind : uint8_t { None, Nil, Xs, XsiPrefix, Typens, Bare, Other } kind = None;
        int ns = -1;          // Other: the interned namespace
        uint32_t offset = 0;  // Other: where its prefix goes; else where it stands
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
    };

    XmlOutput();
    ~XmlOutput() = default;
    XmlOutput(const XmlOutput&) = delete;
    XmlOutput& operator=(const XmlOutput&) = delete;

    int Intern(std::u16string_view text, Kind kind);
    Attr TypeAttr(const Element& e) const;
    size_t AppendTypeAttr(std::u16string& out, const Element& e, const Attr& a, size_t* splice) const;
    void WriteTypeAttr(Element& e);
    size_t AppendEndTag(std::u16string& out, const Element& e) const;
    HRESULT CanAppend(const Element& parent) const;
    HRESULT CheckChild(const Element& parent, BSTR name, size_t* units);
    void StartChild(Element& parent, const char16_t* name, size_t units, size_t nameUtf8);
    void TakeBack(Element& parent, size_t start, bool parentWasOpen, size_t utf8Before);
    void Rewrite(Element& e, const Element& before);
    void NoteGrowth() {
        if (body_.capacity() != capacity_) {
            ++moves_;
            unitsCopied_ += lastSize_;
            capacity_ = body_.capacity();
        }
        lastSize_ = body_.size();
    }
    static bool AppendEscaped(std::u16string& out, const char16_t* text, size_t units, size_t* textUtf8,
                              size_t* docUtf8);

    std::atomic<ULONG> refs_{1};
    std::string documentNs_;
    std::u16string documentNs16_;
    std::u16string body_;    // the text after the root's "<name"
    size_t bodyUtf8_ = 0;    // its size in UTF-8
    std::vector<Attr> attrs_;
    std::deque<Element> elements_;  // every object element, in document order
    std::vector<Element*> open_;    // the open ones, the root first
    std::vector<Text> texts_;
    std::unordered_map<std::u16string, int, Hash, std::equal_to<>> interned_[2];  // names, namespaces
    std::vector<Refusal> refusals_;
    size_t capacity_ = 0, lastSize_ = 0;
    ULONG moves_ = 0;
    ULONGLONG unitsCopied_ = 0;
};

// ---------------------------------------------------------------- documents read (xml_document.cpp)
using NodeId = uint32_t;
constexpr NodeId kNoNode = 0xFFFFFFFFu;
constexpr int kBadType = -2;

// One element of a document read. Its text is all the character data inside
// it, its descendants' included, in document order: one range of the
// document's text, since the parse appends the text in that order.
struct XmlNode {
    const xmlChar* name = nullptr;  // local name, interned in the document's dictionary
    NodeId next = kNoNode;          // its next sibling element
    NodeId firstChild = kNoNode;
    uint32_t childCount = 0;
    uint32_t textBegin = 0;
    uint32_t textEnd = 0;
    int type = -1;     // its xsi:type (an index of the document's types), -1 none, kBadType unreadable
    bool nil = false;  // xsi:nil="true" or "1"
    // What its readers did with it.
    bool read = false;        // a Get* read it
    bool readAsObject = false;  // an object read itself from it
    bool notTaken = false;    // its reader could not take the object
};

class XmlDocument {
public:
    // Parses a document (the text is UTF-16), refusing what docs/FORMATS.md
    // says the reader refuses.
    static HRESULT Parse(const char16_t* text, XmlDocument** out);

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    NodeId root() const { return 0; }
    const XmlNode& node(NodeId id) const { return nodes_[id]; }
    XmlNode& node(NodeId id) { return nodes_[id]; }
    // What was not read (see XmlReaderGetUnread), found anew at each call.
    struct Unread {
        std::u16string path;
        LONG why;
    };
    void FindUnread(std::vector<Unread>* out) const;
    void UnreadUnder(NodeId id, const std::u16string& path, std::vector<Unread>* out) const;
    std::string_view Text(NodeId id) const {
        const XmlNode& n = nodes_[id];
        return std::string_view(text_).substr(n.textBegin, n.textEnd - n.textBegin);
    }
    // The namespace of the root element's recorded type.
    const std::string& documentNamespace() const { return documentNamespace_; }
    // The xsi:type an element records: S_OK and its index, S_FALSE when it
    // records none, XML_E_MALFORMED when the value is not a name whose
    // prefix is bound.
    HRESULT RecordedType(NodeId id, int* type) const;
    const TypeRef& type(int index) const { return types_[size_t(index)]; }
    // The index of a type (a caller's fallback, say), entered when new.
    int InternType(std::string_view name, std::string_view ns);
    // The class entered for a type, looked up in the type map once per
    // document.
    HRESULT ClassOf(int type, CLSID* clsid);
    // The interned form of an element name, or null when no element of the
    // document has that name.
    const xmlChar* FindName(std::string_view utf8) const;

    // Fills a document from the parser's callbacks.
    class Builder {
    public:
        explicit Builder(XmlDocument* doc);
        int Depth() const { return int(open_.size()); }
        void Start(const xmlChar* name, int nbNamespaces, const xmlChar** namespaces, int nbAttributes,
                   const xmlChar** attributes);
        void End();
        bool Text(const xmlChar* text, int len);  // false: a text run too long
        void Break() { run_ = 0; }

    private:
        struct Binding {
            const xmlChar* prefix;  // null: the default namespace
            const xmlChar* uri;
        };
        int ResolveType(std::string_view value);
        XmlDocument* doc_;
        std::vector<NodeId> open_;
        std::vector<NodeId> lastChild_;  // of each open element (kNoNode: none yet)
        std::vector<Binding> bindings_;  // in scope, outermost first
        std::vector<size_t> scopes_;     // bindings_ size at each open element
        size_t run_ = 0;                 // bytes of the text run going on
    };

private:
    struct Class {
        bool looked = false;
        HRESULT hr = S_OK;
        CLSID clsid{};
    };
    struct PairHash {
        size_t operator()(const std::pair<const xmlChar*, const xmlChar*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };

    XmlDocument() = default;
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    std::atomic<ULONG> refs_{1};
    xmlDictPtr dict_ = nullptr;
    std::vector<XmlNode> nodes_;  // in document order, the root first
    std::string text_;
    std::vector<TypeRef> types_;
    std::vector<Class> classes_;  // beside types_
    std::unordered_map<std::pair<const xmlChar*, const xmlChar*>, int, PairHash> typeIndex_;
    std::string documentNamespace_;
};

// ---------------------------------------------------------------- views (xml_data.cpp)
// A new view of a reader's element (depth: the element's nesting, the root
// being 1), reporting type as its type.
HRESULT NewView(XmlDocument* doc, NodeId element, int depth, int type, IXMLSerializeData** out);
// A new view of a writer's element.
HRESULT NewView(XmlOutput* out, XmlOutput::Element* element, IXMLSerializeData** view);
// The view behind an IXMLSerializeData of this library, or null.
class XmlData;
XmlData* ViewOf(IXMLSerializeData* data);
// The writer of a view, or null for a reader's view; and the other way.
XmlOutput* OutputOf(XmlData* view);
XmlDocument* DocumentOf(XmlData* view);
// Creates the object of an element of a reader: from its recorded type, else
// from the fallback; S_OK and null for a nil element.
HRESULT ReadObject(XmlDocument* doc, NodeId element, int depth, const char16_t* fallbackNs,
                   const char16_t* fallbackType, IUnknown** out);

}  // namespace ksys::xml
