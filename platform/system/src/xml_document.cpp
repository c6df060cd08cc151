// Documents of the XML reader and writer: parsing with the hostile-input
// guards, and producing the writer's text with its namespace bindings.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <mutex>

#include "xml_internal.h"

namespace ksys::xml {

namespace {

// ---------------------------------------------------------------- parsing
// What the callbacks of the parse running on this thread learn.
struct ParseState {
    int depth = 0;
    bool tooDeep = false;
    bool dtd = false;
    bool failed = false;  // libxml2 reported an error (some it recovers from)
};
thread_local ParseState* current = nullptr;

void Refuse(void* ctx, bool* flag) {
    *flag = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                  const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
    if (++current->depth > kMaxDepth) return Refuse(ctx, &current->tooDeep);
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                          attributes);
}

void EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    --current->depth;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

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

// ---------------------------------------------------------------- writing
// Calls f for every element under (and including) root, in document order.
template <class F> void ForEachElement(xmlNodePtr root, F f) {
    xmlNodePtr n = root;
    while (n) {
        f(n);
        xmlNodePtr child = n->children;
        while (child && child->type != XML_ELEMENT_NODE) child = child->next;
        if (child) {
            n = child;
            continue;
        }
        for (;;) {
            if (n == root) return;
            xmlNodePtr next = n->next;
            while (next && next->type != XML_ELEMENT_NODE) next = next->next;
            if (next) {
                n = next;
                break;
            }
            n = n->parent;
        }
    }
}

// The prefixes of one text: the fixed ones, and ns1, ns2... for the other
// namespaces in the order they are first used.
class Bindings {
public:
    explicit Bindings(const std::string& documentNs) : documentNs_(documentNs) {}

    std::string PrefixOf(const std::string& ns) {
        if (ns == documentNs_) return use(typens_, "typens");
        if (ns == XsdNamespace()) return use(xs_, "xs");
        if (ns == XsiNamespace()) return use(xsi_, "xsi");
        auto it = others_.find(ns);
        if (it != others_.end()) return it->second;
        std::string prefix = "ns" + std::to_string(order_.size() + 1);
        others_.emplace(ns, prefix);
        order_.push_back(ns);
        return prefix;
    }
    void UseXsi() { xsi_ = true; }
    void UseXs() { xs_ = true; }

    // Declares the bindings on the root; answers the xsi one (null if unused).
    xmlNsPtr Declare(xmlNodePtr root) {
        xmlNsPtr xsi = xsi_ ? Bind(root, XsiNamespace(), "xsi") : nullptr;
        if (xs_) Bind(root, XsdNamespace(), "xs");
        if (typens_) Bind(root, documentNs_, "typens");
        for (const std::string& ns : order_) Bind(root, ns, others_[ns].c_str());
        return xsi;
    }
    // Whether a declaration could not be made (no memory).
    bool failed() const { return failed_; }

private:
    static std::string use(bool& flag, const char* prefix) {
        flag = true;
        return prefix;
    }
    xmlNsPtr Bind(xmlNodePtr root, const std::string& ns, const char* prefix) {
        xmlNsPtr made = xmlNewNs(root, reinterpret_cast<const xmlChar*>(ns.c_str()), BAD_CAST prefix);
        failed_ = failed_ || !made;
        return made;
    }

    const std::string& documentNs_;
    bool typens_ = false, xs_ = false, xsi_ = false, failed_ = false;
    std::unordered_map<std::string, std::string> others_;
    std::vector<std::string> order_;
};

// Serializes with two-space indentation whatever this thread's libxml2
// settings are, so that the same tree always gives the same text.
HRESULT Save(xmlDocPtr doc, std::string* text) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return E_OUTOFMEMORY;
    // libxml2's default grows the buffer by what each write needs, which
    // makes copying a large text quadratic wherever realloc moves blocks.
    xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT);
    int oldIndentOutput = xmlIndentTreeOutput;
    const char* oldIndent = xmlTreeIndentString;
    xmlIndentTreeOutput = 1;
    xmlTreeIndentString = "  ";
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT);
    long written = save ? xmlSaveDoc(save, doc) : -1;
    int closed = save ? xmlSaveClose(save) : -1;
    xmlIndentTreeOutput = oldIndentOutput;
    xmlTreeIndentString = oldIndent;
    HRESULT hr = written < 0 || closed < 0 ? E_OUTOFMEMORY : S_OK;
    if (SUCCEEDED(hr))
        text->assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return hr;
}

}  // namespace

XmlDocument::~XmlDocument() {
    for (xmlNodePtr n : discarded_) xmlFreeNode(n);
    xmlFreeDoc(doc_);
}

void XmlDocument::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

HRESULT XmlDocument::CreateWriter(const char16_t* documentNamespace, XmlDocument** out) {
    *out = nullptr;
    std::string ns;
    HRESULT hr = NamespaceToUtf8(documentNamespace, &ns);
    if (FAILED(hr)) return hr;
    StartLibxml();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) return E_OUTOFMEMORY;
    // Named when the text is produced (the root object names its type).
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "root", nullptr);
    if (!root) {
        xmlFreeDoc(doc);
        return E_OUTOFMEMORY;
    }
    xmlDocSetRootElement(doc, root);
    XmlDocument* d = new XmlDocument(doc, true);
    d->documentNamespace_ = std::move(ns);
    *out = d;
    return S_OK;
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

    StartLibxml();
    ParseState state;
    xmlDocPtr doc = nullptr;
    bool wellFormed = false;
    {
        ParseScope scope(&state);
        xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(utf8.data(), int(utf8.size()));
        if (!ctxt) return E_OUTOFMEMORY;
        xmlCtxtUseOptions(ctxt, kParseOptions);
        xmlSAXHandler* sax = ctxt->sax;
        sax->startElementNs = &StartElement;
        sax->endElementNs = &EndElement;
        sax->internalSubset = &RefuseSubset;
        sax->externalSubset = &RefuseSubset;
        sax->entityDecl = &RefuseEntity;
        sax->resolveEntity = &ResolveNothing;
        sax->serror = &RecordError;
        sax->warning = &DropMessage;
        sax->error = &DropMessage;
        sax->fatalError = &DropMessage;
        xmlParseDocument(ctxt);
        doc = ctxt->myDoc;
        ctxt->myDoc = nullptr;
        wellFormed = ctxt->wellFormed && ctxt->nsWellFormed;
        xmlFreeParserCtxt(ctxt);
    }

    if (state.tooDeep) hr = XML_E_TOOLARGE;
    else if (!wellFormed || state.failed || state.dtd || !doc || doc->intSubset || doc->extSubset ||
             !xmlDocGetRootElement(doc))
        hr = XML_E_MALFORMED;
    if (FAILED(hr)) {
        if (doc) xmlFreeDoc(doc);
        return hr;
    }
    XmlDocument* d = new XmlDocument(doc, false);
    TypeRef rootType;
    if (RecordedType(xmlDocGetRootElement(doc), &rootType) == S_OK) d->documentNamespace_ = std::move(rootType.ns);
    *out = d;
    return S_OK;
}

ElementMark* XmlDocument::Mark(xmlNodePtr element) {
    if (!element->_private) {
        marks_.push_back(std::make_unique<ElementMark>());
        element->_private = marks_.back().get();
    }
    return static_cast<ElementMark*>(element->_private);
}

void XmlDocument::Discard(xmlNodePtr element) {
    xmlUnlinkNode(element);
    discarded_.push_back(element);
}

HRESULT XmlDocument::GetText(const std::string& rootName, BSTR* xml) {
    *xml = nullptr;
    xmlNodePtr root = this->root();
    const ElementMark* rootMark = static_cast<const ElementMark*>(root->_private);
    std::string name = rootName;
    if (name.empty() && rootMark && rootMark->kind == ElementMark::Object) name = rootMark->typeName;
    if (name.empty()) return E_INVALIDARG;  // nothing names the root element
    xmlNodeSetName(root, BAD_CAST name.c_str());

    // The xsi attributes are made for this text only: prefixes depend on
    // every namespace in the document, known only now.
    Bindings bindings(documentNamespace_);
    std::vector<std::pair<xmlNodePtr, std::string>> types, nils;
    ForEachElement(root, [&](xmlNodePtr n) {
        const ElementMark* m = static_cast<const ElementMark*>(n->_private);
        if (!m) return;
        if (m->kind == ElementMark::Nil) {
            bindings.UseXsi();
            nils.emplace_back(n, "true");
        } else if (m->kind == ElementMark::Schema) {
            bindings.UseXsi();
            bindings.UseXs();
            types.emplace_back(n, "xs:" + m->typeName);
        } else if (!m->typeName.empty()) {
            bindings.UseXsi();
            const std::string& ns = m->typeNs.empty() ? documentNamespace_ : m->typeNs;
            types.emplace_back(n, ns.empty() ? m->typeName : bindings.PrefixOf(ns) + ":" + m->typeName);
        }
    });
    xmlNsPtr xsi = bindings.Declare(root);
    bool made = !bindings.failed() && (xsi || (types.empty() && nils.empty()));
    std::vector<xmlAttrPtr> attrs;
    auto apply = [&](const std::vector<std::pair<xmlNodePtr, std::string>>& list, const char* attr) {
        for (size_t i = 0; made && i < list.size(); ++i) {
            attrs.push_back(xmlNewNsProp(list[i].first, xsi, BAD_CAST attr, BAD_CAST list[i].second.c_str()));
            made = attrs.back() != nullptr;
        }
    };
    apply(types, "type");
    apply(nils, "nil");

    std::string text;
    HRESULT hr = made ? Save(doc_, &text) : E_OUTOFMEMORY;
    for (xmlAttrPtr a : attrs)
        if (a) xmlRemoveProp(a);
    xmlFreeNsList(root->nsDef);
    root->nsDef = nullptr;
    if (FAILED(hr)) return hr;
    if (text.size() > kMaxDocumentBytes) return XML_E_TOOLARGE;  // the reader would refuse it
    return NewBstr(text, xml);
}

HRESULT RecordedType(xmlNodePtr element, TypeRef* type) {
    xmlChar* value = xmlGetNsProp(element, BAD_CAST "type", BAD_CAST XsiNamespace().c_str());
    if (!value) return S_FALSE;
    std::string qname(TrimSpace(reinterpret_cast<const char*>(value)));
    xmlFree(value);
    size_t colon = qname.find(':');
    std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    if (!IsNcName(local) || (colon != std::string::npos && !IsNcName(prefix))) return XML_E_MALFORMED;
    // An unprefixed name is in the default namespace, as XML Schema reads it.
    xmlNsPtr ns = xmlSearchNs(element->doc, element, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
    if (!prefix.empty() && !ns) return XML_E_MALFORMED;
    type->name = std::move(local);
    type->ns = ns && ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    return S_OK;
}

bool IsNil(xmlNodePtr element) {
    xmlChar* value = xmlGetNsProp(element, BAD_CAST "nil", BAD_CAST XsiNamespace().c_str());
    if (!value) return false;
    bool nil = false;
    bool ok = SUCCEEDED(ParseBoolean(reinterpret_cast<const char*>(value), &nil));
    xmlFree(value);
    return ok && nil;
}

}  // namespace ksys::xml
