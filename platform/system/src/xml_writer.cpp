// The XML writer: the document text is produced while the objects add their
// values, into one growing UTF-16 buffer, in the form libxml2's formatted
// save gives (docs/FORMATS.md). What is known only at the end (the root's
// name, the namespace declarations on the root and the ns1, ns2... prefixes
// numbered in document order) is put in when the text is asked for, which
// sizes the BSTR once and fills it by copying.
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/tessum.h"
#include "xml_internal.h"

namespace ksys::xml {

namespace {

// libxml2's formatted save indents two spaces a level, up to 60 spaces.
constexpr size_t kIndentUnit = 2;
constexpr size_t kMaxIndent = 60;

bool IsAsciiNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsAsciiNameChar(char16_t c) {
    return IsAsciiNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// UTF-8 bytes of a text already known to be well-formed UTF-16.
size_t Utf8Size(std::u16string_view text) {
    size_t n = 0;
    for (char16_t c : text) n += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDFFF) ? 2 : 3;
    return n;
}

// Whether a name given by a caller is an XML name without a colon (ASCII
// names, nearly all of them, are checked here; others by libxml2).
bool ValidName(const char16_t* name, size_t units) {
    if (units == 0) return false;
    bool ascii = true;
    for (size_t i = 0; i < units && ascii; ++i) ascii = name[i] < 0x80;
    if (ascii) {
        if (!IsAsciiNameStart(name[0])) return false;
        for (size_t i = 1; i < units; ++i)
            if (!IsAsciiNameChar(name[i])) return false;
        return true;
    }
    std::string utf8;
    return SUCCEEDED(ToUtf8(name, units, true, &utf8)) && IsNcName(utf8);
}

void AppendAscii(std::u16string& out, std::string_view text) {
    size_t at = out.size();
    out.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i) out[at + i] = char16_t(static_cast<unsigned char>(text[i]));
}

void AppendIndent(std::u16string& out, int depth) {
    size_t spaces = std::min(kIndentUnit * size_t(depth - 1), kMaxIndent);
    out.append(spaces, u' ');
}

}  // namespace

// ---------------------------------------------------------------- interned texts
int XmlOutput::Intern(std::u16string_view text, Kind kind) {
    auto& map = interned_[kind == Kind::Namespace ? 1 : 0];
    auto it = map.find(text);
    if (it != map.end()) return it->second;
    Text t;
    t.text.assign(text);
    if (kind == Kind::Namespace) {
        t.valid = SUCCEEDED(NamespaceToUtf8(t.text.c_str(), &t.utf8));
        t.utf8Size = t.utf8.size();
    } else {
        t.valid = ValidName(t.text.data(), t.text.size());
        t.utf8Size = Utf8Size(t.text);
    }
    texts_.push_back(std::move(t));
    int index = int(texts_.size() - 1);
    map.emplace(texts_.back().text, index);
    return index;
}

// ---------------------------------------------------------------- the document
XmlOutput::XmlOutput() = default;

HRESULT XmlOutput::Create(const char16_t* documentNamespace, XmlOutput** out) {
    *out = nullptr;
    std::string ns;
    HRESULT hr = NamespaceToUtf8(documentNamespace, &ns);
    if (FAILED(hr)) return hr;
    auto* o = new XmlOutput;
    o->documentNs_ = std::move(ns);
    o->documentNs16_ = documentNamespace ? documentNamespace : u"";
    o->elements_.emplace_back();
    Element& root = o->elements_.back();
    root.depth = 1;
    root.index = 0;
    o->open_.push_back(&root);
    *out = o;
    return S_OK;
}

void XmlOutput::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// What an element's type is, for its xsi:type: the kind of prefix and, for
// the other namespaces, which one.
XmlOutput::Attr XmlOutput::TypeAttr(const Element& e) const {
    Attr a;
    if (e.typeName < 0) return a;
    const std::string& ns = e.typeNs < 0 ? documentNs_ : texts_[size_t(e.typeNs)].utf8;
    if (ns.empty()) a.kind = Attr::Bare;
    else if (ns == documentNs_) a.kind = Attr::Typens;
    else if (ns == XsdNamespace()) a.kind = Attr::Xs;
    else if (ns == XsiNamespace()) a.kind = Attr::XsiPrefix;
    else {
        a.kind = Attr::Other;
        a.ns = e.typeNs;
    }
    return a;
}

// ` xsi:type="p:Name"` of an element, the prefix of another namespace left
// out (it goes in at *splice when the text is made); its UTF-8 size
// without that prefix.
size_t XmlOutput::AppendTypeAttr(std::u16string& out, const Element& e, const Attr& a, size_t* splice) const {
    static constexpr std::string_view kOpen = " xsi:type=\"";
    AppendAscii(out, kOpen);
    size_t u8 = kOpen.size() + 2;  // the quotes
    switch (a.kind) {
    case Attr::Typens: AppendAscii(out, "typens:"), u8 += 7; break;
    case Attr::Xs: AppendAscii(out, "xs:"), u8 += 3; break;
    case Attr::XsiPrefix: AppendAscii(out, "xsi:"), u8 += 4; break;
    case Attr::Other:
        *splice = out.size();
        out += u':';
        u8 += 1;
        break;
    default: break;
    }
    const Text& name = texts_[size_t(e.typeName)];
    out += name.text;
    out += u'"';
    return u8 + name.utf8Size;
}

// Writes the element's type attribute where its start tag has it.
void XmlOutput::WriteTypeAttr(Element& e) {
    Attr a = TypeAttr(e);
    if (a.kind == Attr::None) return;
    size_t before = body_.size();
    size_t splice = 0;
    bodyUtf8_ += AppendTypeAttr(body_, e, a, &splice);
    a.offset = uint32_t(a.kind == Attr::Other ? splice : before);
    attrs_.push_back(a);
    e.attrLen = uint32_t(body_.size() - before);
}

// The innermost open element is the only one that may take children: the
// text of every other is written already.
HRESULT XmlOutput::CanAppend(const Element& parent) const {
    if (parent.state == Element::Closed || parent.state == Element::Gone || open_.back() != &parent)
        return E_UNEXPECTED;
    return S_OK;
}

// Starts a child element of parent: closes parent's start tag when this is
// its first child, then the line and "<name".
void XmlOutput::StartChild(Element& parent, const char16_t* name, size_t units, size_t nameUtf8) {
    if (parent.state == Element::Open) {
        if (parent.index != 0) WriteTypeAttr(parent);  // the root's goes in with its name, at the end
        body_ += u'>';
        bodyUtf8_ += 1;
        parent.state = Element::Content;
    }
    body_ += u'\n';
    AppendIndent(body_, parent.depth + 1);
    body_ += u'<';
    body_.append(name, units);
    bodyUtf8_ += 2 + std::min(kIndentUnit * size_t(parent.depth), kMaxIndent) + nameUtf8;
}

// Takes back everything written from start on, parent's start tag
// included when it was closed for this child.
void XmlOutput::TakeBack(Element& parent, size_t start, bool parentWasOpen, size_t utf8Before) {
    body_.resize(start);
    bodyUtf8_ = utf8Before;
    while (!attrs_.empty() && attrs_.back().offset >= start) attrs_.pop_back();
    if (parentWasOpen) {
        parent.state = Element::Open;
        parent.attrLen = 0;
    }
}

HRESULT XmlOutput::CheckChild(const Element& parent, BSTR name, size_t* units) {
    // A name ends at its first NUL, as a plain wide text does.
    *units = name ? wcslen16(name) : 0;
    if (parent.depth >= kMaxDepth) return XML_E_TOOLARGE;  // also what stops an object that holds itself
    if (!name || !ValidName(name, *units)) return E_INVALIDARG;
    return S_OK;
}

HRESULT XmlOutput::AddValue(Element& parent, BSTR name, const char16_t* text, size_t units, const char* schemaType) {
    HRESULT hr = CanAppend(parent);
    if (FAILED(hr)) return hr;
    size_t nameUnits = 0;
    HRESULT nameHr = CheckChild(parent, name, &nameUnits);
    if (FAILED(nameHr)) {
        // The value's own fault comes first, as it is found first.
        size_t textUtf8 = 0, docUtf8 = 0;
        std::u16string scratch;
        if (text && !AppendEscaped(scratch, text, units, &textUtf8, &docUtf8)) return XML_E_BADVALUE;
        if (textUtf8 > kMaxTextBytes) return XML_E_TOOLARGE;
        return nameHr;
    }
    const size_t nameUtf8 = Utf8Size({name, nameUnits});
    const size_t start = body_.size(), utf8Before = bodyUtf8_;
    const bool parentWasOpen = parent.state == Element::Open;
    StartChild(parent, name, nameUnits, nameUtf8);
    if (schemaType) {
        static constexpr std::string_view kOpen = " xsi:type=\"xs:";
        attrs_.push_back(Attr{Attr::Xs, -1, uint32_t(body_.size())});
        AppendAscii(body_, kOpen);
        AppendAscii(body_, schemaType);
        body_ += u'"';
        bodyUtf8_ += kOpen.size() + std::strlen(schemaType) + 1;
    }
    if (!text || units == 0) {
        body_ += u"/>";
        bodyUtf8_ += 2;
        NoteGrowth();
        return S_OK;
    }
    body_ += u'>';
    size_t textUtf8 = 0, docUtf8 = 0;
    if (!AppendEscaped(body_, text, units, &textUtf8, &docUtf8) || textUtf8 > kMaxTextBytes) {
        hr = textUtf8 > kMaxTextBytes ? XML_E_TOOLARGE : XML_E_BADVALUE;
        TakeBack(parent, start, parentWasOpen, utf8Before);
        return hr;
    }
    body_ += u"</";
    body_.append(name, nameUnits);
    body_ += u'>';
    bodyUtf8_ += 1 + docUtf8 + 3 + nameUtf8;
    NoteGrowth();
    return S_OK;
}

HRESULT XmlOutput::AddNil(Element& parent, BSTR name) {
    HRESULT hr = CanAppend(parent);
    if (FAILED(hr)) return hr;
    size_t units = 0;
    hr = CheckChild(parent, name, &units);
    if (FAILED(hr)) return hr;
    StartChild(parent, name, units, Utf8Size({name, units}));
    static constexpr std::string_view kNil = " xsi:nil=\"true\"/>";
    attrs_.push_back(Attr{Attr::Nil, -1, uint32_t(body_.size())});
    AppendAscii(body_, kNil);
    bodyUtf8_ += kNil.size();
    NoteGrowth();
    return S_OK;
}

HRESULT XmlOutput::BeginObject(Element& parent, BSTR name, Element** child) {
    HRESULT hr = CanAppend(parent);
    if (FAILED(hr)) return hr;
    size_t units = 0;
    hr = CheckChild(parent, name, &units);
    if (FAILED(hr)) return hr;
    int interned = Intern({name, units}, Kind::Name);
    Element e;
    e.depth = parent.depth + 1;
    e.index = elements_.size();
    e.name = interned;
    e.start = uint32_t(body_.size());
    e.utf8Before = bodyUtf8_;
    e.parentWasOpen = parent.state == Element::Open;
    StartChild(parent, name, units, texts_[size_t(interned)].utf8Size);
    e.attrAt = uint32_t(body_.size());
    elements_.push_back(std::move(e));
    *child = &elements_.back();
    open_.push_back(*child);
    NoteGrowth();
    return S_OK;
}

// The end tag of an element with children, on a line of its own; its
// UTF-8 size.
size_t XmlOutput::AppendEndTag(std::u16string& out, const Element& e) const {
    const Text& name = texts_[size_t(e.name)];
    out += u'\n';
    AppendIndent(out, e.depth);
    out += u"</";
    out += name.text;
    out += u'>';
    return 4 + std::min(kIndentUnit * size_t(e.depth - 1), kMaxIndent) + name.utf8Size;
}

void XmlOutput::EndObject(Element& child, bool keep) {
    // Whatever the object left open inside itself ends with it.
    while (open_.size() > 1 && open_.back() != &child) open_.pop_back();
    if (open_.back() == &child) open_.pop_back();
    Element& parent = *open_.back();
    if (!keep) {
        TakeBack(parent, child.start, child.parentWasOpen, child.utf8Before);
        for (size_t i = child.index; i < elements_.size(); ++i) elements_[i].state = Element::Gone;
        return;
    }
    if (child.state == Element::Open) {
        WriteTypeAttr(child);
        body_ += u"/>";
        bodyUtf8_ += 2;
    } else {
        bodyUtf8_ += AppendEndTag(body_, child);
    }
    child.state = Element::Closed;
    NoteGrowth();
}

// ---------------------------------------------------------------- types
HRESULT XmlOutput::PutType(Element& e, BSTR text, bool isNamespace) {
    if (e.state == Element::Gone) return E_UNEXPECTED;
    int value = -1;
    if (isNamespace) {
        if (text && *text) {
            value = Intern(std::u16string_view(text, wcslen16(text)), Kind::Namespace);
            if (!texts_[size_t(value)].valid) {
                std::string check;
                return NamespaceToUtf8(text, &check);  // its reason
            }
        }
        if (value == e.typeNs) return S_OK;
    } else {
        if (text && *text) {
            value = Intern(std::u16string_view(text, wcslen16(text)), Kind::TypeName);
            if (!texts_[size_t(value)].valid) {
                std::string check;
                HRESULT hr = NameToUtf8(text, &check);
                return FAILED(hr) ? hr : E_INVALIDARG;
            }
        }
        if (value == e.typeName) return S_OK;
    }
    Element before = e;
    (isNamespace ? e.typeNs : e.typeName) = value;
    // The root's start tag, and a start tag not yet closed, are written
    // with the type as it is then; a closed one is written again.
    if (e.index != 0 && e.state != Element::Open) Rewrite(e, before);
    return S_OK;
}

// Writes a closed start tag's type attribute again (a type put after the
// element's first child): the text after it moves.
void XmlOutput::Rewrite(Element& e, const Element& before) {
    std::u16string attr;
    size_t splice = 0;
    Attr a = TypeAttr(e);
    size_t newUtf8 = a.kind == Attr::None ? 0 : AppendTypeAttr(attr, e, a, &splice);
    Attr old = TypeAttr(before);
    size_t oldUtf8 = 0;
    if (old.kind != Attr::None) {
        std::u16string scratch;
        size_t ignored = 0;
        oldUtf8 = AppendTypeAttr(scratch, before, old, &ignored);
    }
    const size_t at = e.attrAt, oldEnd = at + e.attrLen;
    body_.replace(at, e.attrLen, attr);
    bodyUtf8_ = bodyUtf8_ - oldUtf8 + newUtf8;
    const long delta = long(attr.size()) - long(e.attrLen);
    e.attrLen = uint32_t(attr.size());
    // The attribute record of this start tag goes, those after it move.
    auto first = std::lower_bound(attrs_.begin(), attrs_.end(), at,
                                  [](const Attr& x, size_t off) { return x.offset < off; });
    auto last = first;
    while (last != attrs_.end() && last->offset < oldEnd) ++last;
    first = attrs_.erase(first, last);
    for (auto it = first; it != attrs_.end(); ++it) it->offset = uint32_t(long(it->offset) + delta);
    if (a.kind != Attr::None) {
        a.offset = uint32_t(a.kind == Attr::Other ? at + splice : at);
        attrs_.insert(first, a);
    }
    for (size_t i = e.index + 1; i < elements_.size(); ++i) {
        Element& later = elements_[i];
        later.start = uint32_t(long(later.start) + delta);
        later.attrAt = uint32_t(long(later.attrAt) + delta);
        later.utf8Before = size_t(long(later.utf8Before) + long(newUtf8) - long(oldUtf8));
    }
}

HRESULT XmlOutput::TypeName(const Element& e, BSTR* out) const {
    *out = nullptr;
    if (e.typeName < 0) return S_OK;
    const std::u16string& t = texts_[size_t(e.typeName)].text;
    *out = SysAllocStringLen(t.data(), UINT(t.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT XmlOutput::TypeNamespace(const Element& e, BSTR* out) const {
    *out = nullptr;
    const std::u16string& t = e.typeNs < 0 ? documentNs16_ : texts_[size_t(e.typeNs)].text;
    if (t.empty()) return S_OK;
    *out = SysAllocStringLen(t.data(), UINT(t.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT XmlOutput::DocumentNamespace(BSTR* out) const {
    *out = nullptr;
    if (documentNs16_.empty()) return S_OK;
    *out = SysAllocStringLen(documentNs16_.data(), UINT(documentNs16_.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------- refusals
void XmlOutput::Refused(const Element& e, BSTR name, HRESULT reason) {
    Refusal r;
    if (e.typeName >= 0) r.typeName = texts_[size_t(e.typeName)].text;
    if (name) r.element.assign(name, SysStringLen(name));
    r.reason = reason;
    refusals_.push_back(std::move(r));
}

// ---------------------------------------------------------------- the text
HRESULT XmlOutput::GetText(const char16_t* rootName, BSTR* xml) const {
    *xml = nullptr;
    const Element& root = elements_.front();
    std::u16string_view name;
    if (rootName && *rootName) name = rootName;
    else if (root.typeName >= 0) name = texts_[size_t(root.typeName)].text;
    if (name.empty()) return E_INVALIDARG;  // nothing names the root element

    // The prefixes, numbered in document order: the root's type first.
    bool xsi = false, xs = false, typens = false;
    std::vector<int> order;              // the other namespaces, by number
    std::vector<int> number(texts_.size(), 0);
    auto use = [&](const Attr& a) {
        switch (a.kind) {
        case Attr::None: return;
        case Attr::Xs: xs = true; break;
        case Attr::Typens: typens = true; break;
        case Attr::Other:
            if (!number[size_t(a.ns)]) {
                order.push_back(a.ns);
                number[size_t(a.ns)] = int(order.size());
            }
            break;
        default: break;
        }
        xsi = true;
    };
    use(TypeAttr(root));
    for (const Attr& a : attrs_) use(a);
    // A start tag still open (asked for the text while an object writes)
    // can only be the innermost element's, the last in the document.
    if (open_.size() > 1 && open_.back()->state == Element::Open) use(TypeAttr(*open_.back()));

    // A document declaring more namespaces than the reader takes on one
    // element would not read back.
    if (order.size() + xsi + xs + typens > kMaxAttributes) return XML_E_TOOLARGE;

    // The start tag of the root, then the body with the prefixes put in,
    // then the end tags of what is still open.
    std::u16string head(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<");
    head += name;
    size_t utf8 = head.size() - name.size() + Utf8Size(name);
    auto declare = [&](std::string_view prefix, const std::u16string& ns, size_t nsUtf8) {
        AppendAscii(head, " xmlns:");
        AppendAscii(head, prefix);
        AppendAscii(head, "=\"");
        head += ns;
        head += u'"';
        utf8 += 10 + prefix.size() + nsUtf8;
    };
    static const std::u16string xsiNs(c_xml_ns_xsi), xsdNs(c_xml_ns_xsd);
    if (xsi) declare("xsi", xsiNs, XsiNamespace().size());
    if (xs) declare("xs", xsdNs, XsdNamespace().size());
    if (typens) declare("typens", documentNs16_, documentNs_.size());
    std::vector<std::string> prefixes(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        prefixes[i] = "ns" + std::to_string(i + 1);
        const Text& ns = texts_[size_t(order[i])];
        declare(prefixes[i], ns.text, ns.utf8Size);
    }
    // A type attribute outside the body, its prefix put in at once.
    auto typeAttr = [&](std::u16string& out, const Element& e) -> size_t {
        Attr a = TypeAttr(e);
        if (a.kind == Attr::None) return 0;
        size_t splice = 0;
        size_t n = AppendTypeAttr(out, e, a, &splice);
        if (a.kind != Attr::Other) return n;
        const std::string& p = prefixes[size_t(number[size_t(a.ns)] - 1)];
        out.insert(splice, std::u16string(p.begin(), p.end()));
        return n + p.size();
    };
    utf8 += typeAttr(head, root);

    std::u16string tail;
    size_t tailUtf8 = 0;
    for (size_t i = open_.size(); i-- > 1;) {
        const Element& e = *open_[i];
        if (e.state == Element::Open) {
            tailUtf8 += typeAttr(tail, e) + 2;
            tail += u"/>";
        } else {
            tailUtf8 += AppendEndTag(tail, e);
        }
    }
    if (root.state == Element::Open) {
        tail += u"/>\n";
        tailUtf8 += 3;
    } else {
        tail += u"\n</";
        tail += name;
        tail += u">\n";
        tailUtf8 += 5 + Utf8Size(name);
    }
    size_t spliced = 0, splicedUtf8 = 0;
    for (const Attr& a : attrs_)
        if (a.kind == Attr::Other) {
            size_t n = prefixes[size_t(number[size_t(a.ns)] - 1)].size();
            spliced += n;
            splicedUtf8 += n;
        }
    utf8 += bodyUtf8_ + splicedUtf8 + tailUtf8;
    if (utf8 > kMaxDocumentBytes) return XML_E_TOOLARGE;  // the reader would refuse it
    const size_t total = head.size() + body_.size() + spliced + tail.size();
    if (total > 0x7FFFFFF0u) return E_OUTOFMEMORY;
    BSTR text = SysAllocStringLen(nullptr, UINT(total));
    if (!text) return E_OUTOFMEMORY;
    char16_t* p = text;
    auto put = [&p](const char16_t* from, size_t n) {
        std::memcpy(p, from, n * sizeof(char16_t));
        p += n;
    };
    put(head.data(), head.size());
    size_t from = 0;
    for (const Attr& a : attrs_) {
        if (a.kind != Attr::Other) continue;
        put(body_.data() + from, a.offset - from);
        for (char c : prefixes[size_t(number[size_t(a.ns)] - 1)]) *p++ = char16_t(c);
        from = a.offset;
    }
    put(body_.data() + from, body_.size() - from);
    put(tail.data(), tail.size());
    *xml = text;
    return S_OK;
}

// ---------------------------------------------------------------- escaping
// Appends a value's text with the escapes libxml2 writes (&lt; &gt; &amp;
// and &#13;), counting the UTF-8 bytes of the text itself (textUtf8) and of
// what was appended (docUtf8). False, with nothing appended, for a
// character XML 1.0 cannot carry or a lone surrogate.
bool XmlOutput::AppendEscaped(std::u16string& out, const char16_t* text, size_t units, size_t* textUtf8,
                              size_t* docUtf8) {
    const size_t start = out.size();
    out.reserve(start + units);
    size_t bytes = 0, extra = 0;
    const char16_t* run = text;
    const char16_t* const end = text + units;
    for (const char16_t* q = text; q < end; ++q) {
        const char16_t c = *q;
        std::u16string_view entity;
        if (c >= 0x20 && c < 0x80) {
            ++bytes;
            if (c == u'<') entity = u"&lt;";
            else if (c == u'>') entity = u"&gt;";
            else if (c == u'&') entity = u"&amp;";
            else continue;
        } else if (c < 0x20) {
            ++bytes;
            if (c == u'\t' || c == u'\n') continue;
            if (c != u'\r') {
                out.resize(start);
                return false;
            }
            entity = u"&#13;";
        } else if (c < 0x800) {
            bytes += 2;
            continue;
        } else if (c >= 0xD800 && c <= 0xDBFF && q + 1 < end && q[1] >= 0xDC00 && q[1] <= 0xDFFF) {
            bytes += 4;
            ++q;
            continue;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            out.resize(start);
            return false;
        } else {
            bytes += 3;
            continue;
        }
        out.append(run, size_t(q - run));
        out.append(entity);
        extra += entity.size() - 1;
        run = q + 1;
    }
    out.append(run, size_t(end - run));
    *textUtf8 = bytes;
    *docUtf8 = bytes + extra;
    return true;
}

}  // namespace ksys::xml
