// The document functions of the XML reader and writer.
#include "xml_internal.h"

using namespace ksys::xml;

namespace {

// The object of a document's root element, asked for riid.
HRESULT ReadRoot(XmlDocument* doc, LPCOLESTR fallbackNamespace, LPCOLESTR fallbackTypeName, REFIID riid,
                 void** object) {
    // The object is made as plain IUnknown first and only then asked for riid. An object that was
    // built but lacks that interface therefore fails with the result of QueryInterface, not with
    // an XML error.
    Held<IUnknown> read;
    // A nil root names no object to make.
    HRESULT hr = doc->node(doc->root()).nil
                     ? XML_E_UNKNOWNTYPE
                     : ReadObject(doc, doc->root(), 1, fallbackNamespace, fallbackTypeName, &read.p);
    if (FAILED(hr)) return hr;
    return read.p->QueryInterface(riid, object);
}

// The document behind a writer's or a reader's view (null for anything else).
XmlOutput* WriterOf(IXMLSerializeData* data) {
    // A null pointer, a foreign object and a reader's view all end as null here, so the callers
    // need one test and answer E_INVALIDARG for each.
    XmlData* view = data ? ViewOf(data) : nullptr;
    return view ? OutputOf(view) : nullptr;
}
XmlDocument* ReaderOf(IXMLSerializeData* data) {
    XmlData* view = data ? ViewOf(data) : nullptr;
    return view ? DocumentOf(view) : nullptr;
}

// What the document functions answer when the heap gives out.
template <class F> HRESULT Guarded(F&& f) {
    // No C++ exception may cross the exported COM-style functions, so whatever f throws becomes
    // E_OUTOFMEMORY. Failures that f returns pass through unchanged.
    try {
        return f();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

KSYS_API HRESULT XmlCreateWriter(LPCOLESTR documentNamespace, IXMLSerializeData** writer) {
    if (!writer) return E_POINTER;
    *writer = nullptr;
    try {
        Held<XmlOutput> out;
        HRESULT hr = XmlOutput::Create(documentNamespace, &out.p);
        if (FAILED(hr)) return hr;
        // The caller gets a view of the root element, not the document itself; the other writer
        // functions find the document again through OutputOf.
        return NewView(out.p, &out.p->root(), writer);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlWriterGetText(IXMLSerializeData* writer, LPCOLESTR rootName, BSTR* xml) {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    // A null writer is E_POINTER here, whereas the refusal functions below answer E_INVALIDARG for
    // it.
    if (!writer) return E_POINTER;
    try {
        XmlData* view = ViewOf(writer);
        XmlOutput* out = view ? OutputOf(view) : nullptr;
        if (!out) return E_INVALIDARG;
        // A null or empty name skips the check and goes to GetText as it is. Any other name must
        // be a single XML name without a colon: "a:b" gives E_INVALIDARG before any text is built.
        if (rootName && *rootName) {
            std::string name;
            HRESULT hr = NameToUtf8(rootName, &name);
            if (FAILED(hr)) return hr;
            if (!IsNcName(name)) return E_INVALIDARG;
        }
        return out->GetText(rootName, xml);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlCreateReader(LPCOLESTR xml, IXMLSerializeData** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    if (!xml) return E_POINTER;
    try {
        Held<XmlDocument> doc;
        HRESULT hr = XmlDocument::Parse(xml, &doc.p);
        if (FAILED(hr)) return hr;
        // The root's recorded type is looked up before the view exists, so a failure there fails
        // the creation and the caller's reader stays null.
        int type = -1;
        hr = doc.p->RecordedType(doc.p->root(), &type);
        if (FAILED(hr)) return hr;
        return NewView(doc.p, doc.p->root(), 1, type, reader);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlWriteObject(IUnknown* object, LPCOLESTR rootName, LPCOLESTR documentNamespace, BSTR* xml) {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    if (!object) return E_POINTER;
    Held<IXMLSerialize> serialize;
    // Whatever code the query fails with is replaced, so callers can tell an object without XML
    // support from one whose Serialize failed.
    if (FAILED(object->QueryInterface(IID_IXMLSerialize, serialize.out())) || !serialize.p)
        return XML_E_NOTSERIALIZABLE;
    try {
        Held<IXMLSerializeData> writer;
        HRESULT hr = XmlCreateWriter(documentNamespace, &writer.p);
        if (FAILED(hr)) return hr;
        // The object fills the root element itself. Text is taken only after it succeeds, so a
        // partly written document is not handed out. rootName is checked after this call, in
        // XmlWriterGetText.
        hr = serialize.p->Serialize(writer.p);
        if (FAILED(hr)) return hr;
        return XmlWriterGetText(writer.p, rootName, xml);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlReadObject(LPCOLESTR xml, LPCOLESTR fallbackNamespace, LPCOLESTR fallbackTypeName, REFIID riid,
                               void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!xml) return E_POINTER;
    try {
        // The document is local to this call. A caller that wants to know which elements stayed
        // unread has to use XmlCreateReader, XmlReaderReadObject and then the unread functions.
        Held<XmlDocument> doc;
        HRESULT hr = XmlDocument::Parse(xml, &doc.p);
        if (FAILED(hr)) return hr;
        return ReadRoot(doc.p, fallbackNamespace, fallbackTypeName, riid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlWriterGetRefusals(IXMLSerializeData* writer, LONG* count) {
    if (!count) return E_POINTER;
    *count = 0;
    XmlOutput* out = WriterOf(writer);
    if (!out) return E_INVALIDARG;
    *count = LONG(out->refusals().size());
    return S_OK;
}

KSYS_API HRESULT XmlWriterGetRefusal(IXMLSerializeData* writer, LONG index, BSTR* typeName, BSTR* element,
                                     HRESULT* reason) {
    if (!typeName || !element || !reason) return E_POINTER;
    *typeName = *element = nullptr;
    *reason = S_OK;
    XmlOutput* out = WriterOf(writer);
    if (!out) return E_INVALIDARG;
    const auto& refusals = out->refusals();
    // With two refusals, 0 and 1 are valid while -1 and 2 give E_INVALIDARG. The reason is then
    // still S_OK, so callers must test the return value first.
    if (index < 0 || size_t(index) >= refusals.size()) return E_INVALIDARG;
    const XmlOutput::Refusal& r = refusals[size_t(index)];
    BSTR t = SysAllocStringLen(r.typeName.data(), UINT(r.typeName.size()));
    BSTR e = SysAllocStringLen(r.element.data(), UINT(r.element.size()));
    // Both strings must exist before either is handed out. SysFreeString accepts null, so freeing
    // both releases whichever one was allocated.
    if (!t || !e) {
        SysFreeString(t);
        SysFreeString(e);
        return E_OUTOFMEMORY;
    }
    *typeName = t;
    *element = e;
    *reason = r.reason;
    return S_OK;
}

KSYS_API HRESULT KsysTestXmlWriterGrowth(IXMLSerializeData* writer, ULONG* moves, ULONGLONG* unitsCopied) {
    if (!moves || !unitsCopied) return E_POINTER;
    XmlOutput* out = WriterOf(writer);
    // On this return both counters keep the values the caller had in them.
    if (!out) return E_INVALIDARG;
    out->Growth(moves, unitsCopied);
    return S_OK;
}

KSYS_API HRESULT XmlReaderReadObject(IXMLSerializeData* reader, LPCOLESTR fallbackNamespace,
                                     LPCOLESTR fallbackTypeName, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    XmlDocument* doc = ReaderOf(reader);
    if (!doc) return E_INVALIDARG;
    // Reading starts at the document's root, whichever element the given view stands for.
    return Guarded([&] { return ReadRoot(doc, fallbackNamespace, fallbackTypeName, riid, object); });
}

KSYS_API HRESULT XmlReaderGetUnread(IXMLSerializeData* reader, LONG* count) {
    if (!count) return E_POINTER;
    *count = 0;
    XmlDocument* doc = ReaderOf(reader);
    if (!doc) return E_INVALIDARG;
    return Guarded([&] {
        std::vector<XmlDocument::Unread> unread;
        // The list is built afresh on each call and covers the whole document, so the count can
        // change once more has been read.
        doc->FindUnread(&unread);
        *count = LONG(unread.size());
        return S_OK;
    });
}

KSYS_API HRESULT XmlReaderGetUnreadElement(IXMLSerializeData* reader, LONG index, BSTR* path, LONG* why) {
    if (!path || !why) return E_POINTER;
    *path = nullptr;
    *why = 0;
    XmlDocument* doc = ReaderOf(reader);
    if (!doc) return E_INVALIDARG;
    return Guarded([&] {
        std::vector<XmlDocument::Unread> unread;
        doc->FindUnread(&unread);
        // The index refers to a list searched again here, so it matches an earlier count only if
        // nothing was read in between. Walking three unread elements costs four searches: one for
        // the count and one per element.
        if (index < 0 || size_t(index) >= unread.size()) return E_INVALIDARG;
        const XmlDocument::Unread& u = unread[size_t(index)];
        *path = SysAllocStringLen(u.path.data(), UINT(u.path.size()));
        // The reason is stored only after the path was allocated, so on failure the caller sees a
        // null path and 0.
        if (!*path) return E_OUTOFMEMORY;
        *why = u.why;
        return S_OK;
    });
}
