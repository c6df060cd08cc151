// Documents of the XML reader: parsing with the hostile-input guards.
#include <libxml/SAX2.h>
#include <libxml/parser.h>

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

}  // namespace

XmlDocument::~XmlDocument() {
    xmlFreeDoc(doc_);
}

void XmlDocument::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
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
    XmlDocument* d = new XmlDocument(doc);
    TypeRef rootType;
    if (RecordedType(xmlDocGetRootElement(doc), &rootType) == S_OK) d->documentNamespace_ = std::move(rootType.ns);
    *out = d;
    return S_OK;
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
