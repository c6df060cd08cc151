// The document functions of the XML reader and writer.
#include "xml_internal.h"

using namespace ksys::xml;

KSYS_API HRESULT XmlCreateWriter(LPCOLESTR documentNamespace, IXMLSerializeData** writer) {
    if (!writer) return E_POINTER;
    *writer = nullptr;
    try {
        Held<XmlDocument> doc;
        HRESULT hr = XmlDocument::CreateWriter(documentNamespace, &doc.p);
        if (FAILED(hr)) return hr;
        return NewView(doc.p, doc.p->root(), 1, nullptr, writer);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlWriterGetText(IXMLSerializeData* writer, LPCOLESTR rootName, BSTR* xml) {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    if (!writer) return E_POINTER;
    try {
        XmlData* view = ViewOf(writer);
        if (!view || !DocumentOf(view)->writer()) return E_INVALIDARG;
        std::string name;
        if (rootName && *rootName) {
            HRESULT hr = NameToUtf8(rootName, &name);
            if (FAILED(hr)) return hr;
            if (!IsNcName(name)) return E_INVALIDARG;
        }
        return DocumentOf(view)->GetText(name, xml);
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
        TypeRef type;
        hr = RecordedType(doc.p->root(), &type);
        if (FAILED(hr)) return hr;
        return NewView(doc.p, doc.p->root(), 1, &type, reader);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KSYS_API HRESULT XmlWriteObject(IUnknown* object, LPCOLESTR rootName, LPCOLESTR documentNamespace, BSTR* xml) {
    if (!xml) return E_POINTER;
    *xml = nullptr;
    if (!object) return E_POINTER;
    Held<IXMLSerialize> serialize;
    if (FAILED(object->QueryInterface(IID_IXMLSerialize, serialize.out())) || !serialize.p)
        return XML_E_NOTSERIALIZABLE;
    try {
        Held<IXMLSerializeData> writer;
        HRESULT hr = XmlCreateWriter(documentNamespace, &writer.p);
        if (FAILED(hr)) return hr;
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
        Held<XmlDocument> doc;
        HRESULT hr = XmlDocument::Parse(xml, &doc.p);
        if (FAILED(hr)) return hr;
        Held<IUnknown> read;
        // A nil root names no object to make.
        hr = IsNil(doc.p->root()) ? XML_E_UNKNOWNTYPE
                                  : ReadObject(doc.p, doc.p->root(), 1, fallbackNamespace, fallbackTypeName, &read.p);
        if (FAILED(hr)) return hr;
        return read.p->QueryInterface(riid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
