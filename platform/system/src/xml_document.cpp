// Documents of the XML reader: parsing with the hostile-input guards.
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <mutex>

#include "xml_internal.h"

namespace ksys::xml {

namespace {

// ---------------------------------------------------------------- parsing
// What the callbacks of the parse running on this thread build and learn.
// libxml2 parses and checks; the callbacks keep, for each element, what a
// view reads of it: its name, its text, its xsi:type and xsi:nil, its
// children. No tree of libxml2's own is built.
struct ParseState {
    XmlDocument::Builder* builder = nullptr;
    bool tooDeep = false;
    bool dtd = false;
    bool failed = false;  // libxml2 reported an error (some it recovers from)
};
thread_local ParseState* current = nullptr;

void Refuse(void* ctx, bool* flag) {
    *flag = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void StartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int nbNamespaces,
                  const xmlChar** namespaces, int nbAttributes, int, const xmlChar** attributes) {
    XmlDocument::Builder& b = *current->builder;
    if (b.Depth() >= kMaxDepth) return Refuse(ctx, &current->tooDeep);
    try {
        b.Start(localname, nbNamespaces, namespaces, nbAttributes, attributes);
    } catch (...) {
        Refuse(ctx, &current->failed);
    }
}

void EndElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) { current->builder->End(); }

void Characters(void* ctx, const xmlChar* text, int len) {
    try {
        if (!current->builder->Text(text, len)) Refuse(ctx, &current->failed);
    } catch (...) {
        Refuse(ctx, &current->failed);
    }
}

// A CDATA section, a comment or a processing instruction ends a text run
// (libxml2 keeps them as nodes of their own); comments and instructions
// carry no text.
void CData(void* ctx, const xmlChar* text, int len) {
    current->builder->Break();
    Characters(ctx, text, len);
    current->builder->Break();
}
void Comment(void*, const xmlChar*) { current->builder->Break(); }
void Instruction(void*, const xmlChar*, const xmlChar*) { current->builder->Break(); }
// A reference the parser did not replace names an entity no document of
// this format declares.
void Reference(void* ctx, const xmlChar*) { Refuse(ctx, &current->failed); }

// The documents of this format never carry a document type declaration; one
// that does is refused before its internal subset is read, which stops
// entity expansion ("billion laughs") and external entities alike.
void RefuseSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Refuse(ctx, &current->dtd); }
void RefuseEntity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Refuse(ctx, &current->dtd);
}
xmlParserInputPtr ResolveNothing(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// Parse errors are answered as codes, never printed. Every error counts:
// libxml2 goes on after some (a text node grown past its limit loses the
// rest of its text) and still calls the document well-formed.
void RecordError(void*, xmlErrorPtr error) {
    if (current && error && error->level >= XML_ERR_ERROR) current->failed = true;
}
void DropMessage(void*, const char*, ...) {}

// Routes this thread's libxml2 error reports to RecordError while a parse
// runs, and gives the thread back the handlers it had.
class ParseScope {
public:
    explicit ParseScope(ParseState* state)
        : structured_(xmlStructuredError), structuredContext_(xmlStructuredErrorContext),
          generic_(xmlGenericError), genericContext_(xmlGenericErrorContext) {
        current = state;
        xmlSetStructuredErrorFunc(nullptr, &RecordError);
        xmlSetGenericErrorFunc(nullptr, &DropMessage);
    }
    ~ParseScope() {
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
        xmlSetGenericErrorFunc(genericContext_, generic_);
        current = nullptr;
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
    xmlGenericErrorFunc generic_;
    void* genericContext_;
};

// The external entity loader is process-wide in libxml2: ours refuses every
// load while a parse of this reader runs on the thread, and leaves other
// users of libxml2 in the process with the loader they had.
xmlExternalEntityLoader previousLoader = nullptr;

xmlParserInputPtr LoadEntity(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (current) return nullptr;
    return previousLoader ? previousLoader(url, id, ctxt) : nullptr;
}

void StartLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(&LoadEntity);
    });
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// libxml2 spends time in the square of the attributes and namespace
// declarations of one element (it compares each with the ones before), and
// in the namespaces in scope for each prefixed name: so the text is looked
// over first, in one pass, and an element with more than kMaxAttributes of
// either, or more than kMaxAttributes declarations in scope at once, is
// refused before libxml2 sees it. Whatever is not well-formed is left for
// libxml2 to refuse; the scan only counts.
class BoundsScan {
public:
    explicit BoundsScan(std::string_view text) : t_(text) {}

    HRESULT Run() {
        size_t i = 0;
        while ((i = t_.find('<', i)) != t_.npos) {
            std::string_view rest = t_.substr(i);
            if (rest.starts_with("<!--")) i = After(i + 4, "-->");
            else if (rest.starts_with("<![CDATA[")) i = After(i + 9, "]]>");
            else if (rest.starts_with("<?")) i = After(i + 2, "?>");
            else if (rest.starts_with("<!")) return S_OK;  // a declaration: refused by the parse
            else if (rest.starts_with("</")) {
                i = After(i + 2, ">");
                if (!open_.empty()) {
                    inScope_ -= open_.back();
                    open_.pop_back();
                }
            } else {
                ++elements_;
                HRESULT hr = StartTag(i + 1, &i);
                if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
            }
            if (i == t_.npos) return S_OK;
        }
        return S_OK;
    }

private:
    size_t After(size_t from, std::string_view end) const {
        size_t at = t_.find(end, from);
        return at == t_.npos ? at : at + end.size();
    }
    size_t SkipSpace(size_t i) const {
        while (i < t_.size() && IsSpace(t_[i])) ++i;
        return i;
    }
    // S_OK and *next after the tag; S_FALSE where the text is not a tag
    // (left to the parse); XML_E_TOOLARGE.
    HRESULT StartTag(size_t i, size_t* next) {
        while (i < t_.size() && !IsSpace(t_[i]) && t_[i] != '>' && t_[i] != '/') ++i;  // the name
        size_t attributes = 0, declarations = 0;
        for (;;) {
            i = SkipSpace(i);
            if (i >= t_.size()) return S_FALSE;
            if (t_[i] == '>' || t_[i] == '/') break;
            size_t name = i;
            while (i < t_.size() && !IsSpace(t_[i]) && t_[i] != '=' && t_[i] != '>' && t_[i] != '/') ++i;
            std::string_view attribute = t_.substr(name, i - name);
            if (attribute == "xmlns" || attribute.starts_with("xmlns:")) ++declarations;
            else ++attributes;
            if (attributes > kMaxAttributes || declarations > kMaxAttributes ||
                inScope_ + declarations > kMaxAttributes)
                return XML_E_TOOLARGE;
            i = SkipSpace(i);
            if (i >= t_.size() || t_[i] != '=') return S_FALSE;
            i = SkipSpace(i + 1);
            if (i >= t_.size() || (t_[i] != '"' && t_[i] != '\'')) return S_FALSE;
            size_t close = t_.find(t_[i], i + 1);
            if (close == t_.npos) return S_FALSE;
            i = close + 1;
        }
        bool empty = t_[i] == '/';
        *next = i + 1;
        // Nesting deeper than the parse takes is refused by it; the scan
        // need not follow.
        if (!empty && open_.size() <= size_t(kMaxDepth)) {
            open_.push_back(declarations);
            inScope_ += declarations;
        }
        return S_OK;
    }

public:
    // The start tags met: what the document's element records are sized for.
    size_t elements() const { return elements_; }

private:
    std::string_view t_;
    std::vector<size_t> open_;  // declarations of each open element
    size_t inScope_ = 0;
    size_t elements_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- building
XmlDocument::Builder::Builder(XmlDocument* doc) : doc_(doc) {}

void XmlDocument::Builder::Start(const xmlChar* name, int nbNamespaces, const xmlChar** namespaces,
                                 int nbAttributes, const xmlChar** attributes) {
    const NodeId id = NodeId(doc_->nodes_.size());
    XmlNode node;
    node.name = name;
    node.textBegin = uint32_t(doc_->text_.size());
    // The namespaces in scope: the parent's, then this element's own.
    scopes_.push_back(bindings_.size());
    for (int i = 0; i < nbNamespaces; ++i) bindings_.push_back({namespaces[2 * i], namespaces[2 * i + 1]});
    // Attributes come in fives: local name, prefix, URI, value, value end.
    const std::string& xsi = XsiNamespace();
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        if (!a[2] || xsi.compare(reinterpret_cast<const char*>(a[2])) != 0) continue;
        std::string_view value(reinterpret_cast<const char*>(a[3]), size_t(a[4] - a[3]));
        if (std::strcmp(reinterpret_cast<const char*>(a[0]), "nil") == 0) {
            bool nil = false;
            node.nil = SUCCEEDED(ParseBoolean(value, &nil)) && nil;
        } else if (std::strcmp(reinterpret_cast<const char*>(a[0]), "type") == 0) {
            node.type = ResolveType(value);
        }
    }
    if (!open_.empty()) {
        XmlNode& parent = doc_->nodes_[open_.back()];
        if (lastChild_.back() == kNoNode)
            parent.firstChild = id;
        else
            doc_->nodes_[lastChild_.back()].next = id;
        lastChild_.back() = id;
        ++parent.childCount;
    }
    doc_->nodes_.push_back(node);
    open_.push_back(id);
    lastChild_.push_back(kNoNode);
    run_ = 0;
}

void XmlDocument::Builder::End() {
    if (open_.empty()) return;
    doc_->nodes_[open_.back()].textEnd = uint32_t(doc_->text_.size());
    open_.pop_back();
    lastChild_.pop_back();
    bindings_.resize(scopes_.back());
    scopes_.pop_back();
    run_ = 0;
}

// A text run longer than a text element may be is refused, as libxml2's
// own tree refuses to grow a text node past it.
bool XmlDocument::Builder::Text(const xmlChar* text, int len) {
    if (open_.empty() || len <= 0) return true;
    run_ += size_t(len);
    if (run_ > kMaxTextBytes) return false;
    doc_->text_.append(reinterpret_cast<const char*>(text), size_t(len));
    return true;
}

// The xsi:type value, a QName resolved through the namespaces in scope (an
// unprefixed name takes the default namespace, as XML Schema reads it):
// the document's type index, or kBadType when it is not a name whose
// prefix is bound.
int XmlDocument::Builder::ResolveType(std::string_view value) {
    while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsSpace(value.back())) value.remove_suffix(1);
    size_t colon = value.find(':');
    std::string_view prefix = colon == value.npos ? std::string_view() : value.substr(0, colon);
    std::string_view local = colon == value.npos ? value : value.substr(colon + 1);
    if (!IsNcName(std::string(local)) || (colon != value.npos && !IsNcName(std::string(prefix)))) return kBadType;
    const xmlChar* uri = nullptr;
    bool bound = false;
    for (size_t i = bindings_.size(); i-- > 0;) {
        const xmlChar* p = bindings_[i].prefix;
        bool match = prefix.empty() ? p == nullptr
                                    : p && prefix == std::string_view(reinterpret_cast<const char*>(p));
        if (match) {
            uri = bindings_[i].uri;
            bound = true;
            break;
        }
    }
    if (!prefix.empty() && !bound) return kBadType;
    return doc_->InternType(local, uri ? std::string_view(reinterpret_cast<const char*>(uri)) : std::string_view());
}

// ---------------------------------------------------------------- documents
XmlDocument::~XmlDocument() {
    if (dict_) xmlDictFree(dict_);
}

void XmlDocument::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int XmlDocument::InternType(std::string_view name, std::string_view ns) {
    // Both parts are interned, so that a type is known by two pointers.
    static const xmlChar kEmpty[] = "";
    auto intern = [this](std::string_view text) {
        if (text.empty()) return kEmpty;
        const xmlChar* p = xmlDictLookup(dict_, reinterpret_cast<const xmlChar*>(text.data()), int(text.size()));
        if (!p) throw std::bad_alloc();
        return p;
    };
    const xmlChar* n = intern(name);
    const xmlChar* u = intern(ns);
    auto [it, added] = typeIndex_.try_emplace({n, u}, int(types_.size()));
    if (added) {
        types_.push_back(TypeRef{std::string(name), std::string(ns)});
        classes_.push_back(Class{});
    }
    return it->second;
}

// The elements under one element read as an object, in document order
// (documents nest at most kMaxDepth deep, so the recursion is bounded).
void XmlDocument::UnreadUnder(NodeId id, const std::u16string& path, std::vector<Unread>* out) const {
    std::unordered_map<const xmlChar*, std::pair<size_t, bool>> names;  // how many, whether one was read
    for (NodeId c = nodes_[id].firstChild; c != kNoNode; c = nodes_[c].next) {
        auto& n = names[nodes_[c].name];
        ++n.first;
        n.second = n.second || nodes_[c].read;
    }
    std::unordered_map<const xmlChar*, size_t> seen;
    for (NodeId c = nodes_[id].firstChild; c != kNoNode; c = nodes_[c].next) {
        const XmlNode& n = nodes_[c];
        std::u16string name;
        if (FAILED(ToUtf16(reinterpret_cast<const char*>(n.name), &name))) continue;
        size_t k = ++seen[n.name];
        std::u16string at = path + u"/" + name;
        if (names[n.name].first > 1) {
            std::string number = std::to_string(k);
            at += u"[" + std::u16string(number.begin(), number.end()) + u"]";
        }
        if (n.notTaken)
            out->push_back({at, XML_UNREAD_NOT_TAKEN});
        else if (!n.read)
            out->push_back({at, names[n.name].second ? XML_UNREAD_DUPLICATE : XML_UNREAD_UNKNOWN});
        else if (n.readAsObject)
            UnreadUnder(c, at, out);
    }
}

void XmlDocument::FindUnread(std::vector<Unread>* out) const {
    out->clear();
    std::u16string root;
    if (SUCCEEDED(ToUtf16(reinterpret_cast<const char*>(nodes_[0].name), &root))) UnreadUnder(0, root, out);
}

HRESULT XmlDocument::RecordedType(NodeId id, int* type) const {
    const XmlNode& n = nodes_[id];
    if (n.type == kBadType) return XML_E_MALFORMED;
    if (n.type < 0) return S_FALSE;
    *type = n.type;
    return S_OK;
}

HRESULT XmlDocument::ClassOf(int type, CLSID* clsid) {
    Class& c = classes_[size_t(type)];
    if (!c.looked) {
        c.hr = LookupType(types_[size_t(type)], &c.clsid);
        c.looked = true;
    }
    *clsid = c.clsid;
    return c.hr;
}

const xmlChar* XmlDocument::FindName(std::string_view name) const {
    if (name.size() > 0x7FFFFFFF) return nullptr;
    return xmlDictExists(dict_, reinterpret_cast<const xmlChar*>(name.data()), int(name.size()));
}

HRESULT XmlDocument::Parse(const char16_t* text, XmlDocument** out) {
    *out = nullptr;
    size_t units = 0;
    while (text[units])
        if (++units > kMaxDocumentBytes) return XML_E_TOOLARGE;  // a unit is at least one byte of UTF-8
    std::string utf8;
    HRESULT hr = ToUtf8(text, units, false, &utf8);
    if (FAILED(hr)) return hr;
    if (utf8.size() > kMaxDocumentBytes) return XML_E_TOOLARGE;
    if (utf8.empty()) return XML_E_MALFORMED;
    BoundsScan scan(utf8);
    hr = scan.Run();
    if (FAILED(hr)) return hr;

    StartLibxml();
    Held<XmlDocument> doc;
    doc.p = new XmlDocument;
    // Sized once from the scan: no growth, and no copy on the way, at the
    // peak of the document's memory.
    doc.p->nodes_.reserve(scan.elements());
    doc.p->text_.reserve(utf8.size());
    Builder builder(doc.p);
    ParseState state;
    state.builder = &builder;
    bool wellFormed = false;
    {
        ParseScope scope(&state);
        xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(utf8.data(), int(utf8.size()));
        if (!ctxt) return E_OUTOFMEMORY;
        xmlCtxtUseOptions(ctxt, kParseOptions);
        // Names and namespaces are interned in the parser's dictionary: the
        // document keeps it.
        doc.p->dict_ = ctxt->dict;
        xmlDictReference(doc.p->dict_);
        xmlSAXHandler* sax = ctxt->sax;
        sax->startDocument = nullptr;
        sax->endDocument = nullptr;
        sax->startElementNs = &StartElement;
        sax->endElementNs = &EndElement;
        sax->characters = &Characters;
        sax->ignorableWhitespace = &Characters;
        sax->cdataBlock = &CData;
        sax->comment = &Comment;
        sax->processingInstruction = &Instruction;
        sax->reference = &Reference;
        sax->internalSubset = &RefuseSubset;
        sax->externalSubset = &RefuseSubset;
        sax->entityDecl = &RefuseEntity;
        sax->resolveEntity = &ResolveNothing;
        sax->serror = &RecordError;
        sax->warning = &DropMessage;
        sax->error = &DropMessage;
        sax->fatalError = &DropMessage;
        xmlParseDocument(ctxt);
        wellFormed = ctxt->wellFormed && ctxt->nsWellFormed;
        xmlFreeParserCtxt(ctxt);
    }

    if (state.tooDeep) return XML_E_TOOLARGE;
    if (!wellFormed || state.failed || state.dtd || doc.p->nodes_.empty()) return XML_E_MALFORMED;
    int rootType = -1;
    if (doc.p->RecordedType(0, &rootType) == S_OK) doc.p->documentNamespace_ = doc.p->types_[size_t(rootType)].ns;
    *out = doc.p;
    doc.p = nullptr;
    return S_OK;
}

}  // namespace ksys::xml
