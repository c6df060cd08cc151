// The typed collections: XMLArray and XMLObjectArray hold the elements of
// one element interface in order and persist them to a stream, to XML and
// to JSON, handing each element to the object save and load, the XML data
// object or the JSON writer and reader; they never look into an element.
// Each of the 27 collection classes is one line of GRIVEX_FOR_EACH_COLLECTION.
//
// Stream: 16-bit version 1, 32-bit count, one object record per element (a
// null element as the null record). XML: type "ArrayOf" + element type name
// (first character raised) in the array namespace, each element a nested
// object. JSON: the elements as the items of an array the writer opened.
#pragma once

#include <vector>

#include "framework/base_array.h"
#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "platform/json.h"
#include "platform/tessum.h"

namespace grivex {

namespace detail {
// "ArrayOf" and the element type name with its first character raised.
BString CollectionTypeName(const BString& elementTypeName);
// The version word 1 and the count.
HRESULT WriteCollectionHeader(IStream* stream, LONG count);
// The count of a stream of version 1 or older; E_FAIL for a newer version.
HRESULT ReadCollectionHeader(IStream* stream, LONG* count);
// How many items to make room for before reading a count that the stream,
// document or reader claims: never more than a small bound, so that a
// claim of 2^31 elements costs nothing until the elements really come.
LONG CollectionReserve(LONG claimed);
}  // namespace detail

// ARRAY_INTERFACE: the collection interface; T: the stored element type;
// Derived: the collection class (its kClassName and kClsid).
template <class ARRAY_INTERFACE, class T, class Derived>
class XMLArray : public ComClass<Derived, IPersistStream, IXMLSerialize, ARRAY_INTERFACE, IDocumentVersionSupport,
                                 IXMLVersionSupport, IJSONArraySerialize> {
    using Base = ComClass<Derived, IPersistStream, IXMLSerialize, ARRAY_INTERFACE, IDocumentVersionSupport,
                          IXMLVersionSupport, IJSONArraySerialize>;

protected:
    // ---- element hooks, in this slot order after the internal unknown's;
    // no interface reaches them
    virtual HRESULT ReplaceElement(LONG index, T element) {
        if (!InRange(index)) return E_INVALIDARG;
        ReleaseElement(elements.data[index]);
        T item{};
        InitElement(&item);
        CopyElement(element, &item);
        elements.data[index] = item;
        dirty = true;
        return S_OK;
    }
    virtual HRESULT SerializeElement(IXMLSerializeData* data, T element) = 0;
    virtual HRESULT DeserializeElement(IXMLSerializeData* data, LONG index, T* element) = 0;
    virtual HRESULT SaveElement(IStream* stream, BOOL clearDirty, T element) = 0;
    virtual HRESULT LoadElement(IStream* stream, T* element) = 0;
    virtual HRESULT WriteJSONElement(IJSONWriter*, T) { return E_NOTIMPL; }
    virtual HRESULT ReadJSONElement(IJSONReader*, LONG, T*) { return E_NOTIMPL; }
    virtual void InitElement(T*) {}
    virtual void CopyElement(T source, T* destination) { *destination = source; }
    virtual void ReleaseElement(T) {}

public:
    // ---- IPersistStream (GetClassID comes with the class)
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        LONG count = 0;
        HRESULT hr = detail::ReadCollectionHeader(stream, &count);
        if (FAILED(hr)) return hr;
        DropElements();
        elements.Reset(detail::CollectionReserve(count));
        for (LONG i = 0; i < count; ++i) {
            hr = ReadOne([&](T* item) { return LoadElement(stream, item); });
            if (FAILED(hr)) return hr;
        }
        dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_POINTER;
        HRESULT hr = detail::WriteCollectionHeader(stream, elements.count);
        for (LONG i = 0; SUCCEEDED(hr) && i < elements.count; ++i)
            hr = SaveElement(stream, clearDirty, elements.data[i]);
        if (FAILED(hr)) return hr;
        if (clearDirty) dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    // ---- IXMLSerialize
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        HRESULT hr = data->put_TypeName(arrayTypeName);
        if (SUCCEEDED(hr) && !arrayNamespace.IsEmpty()) hr = data->put_TypeNamespace(arrayNamespace);
        for (LONG i = 0; SUCCEEDED(hr) && i < elements.count; ++i) hr = SerializeElement(data, elements.data[i]);
        return FAILED(hr) ? hr : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        return ReadAll(data, [&](LONG index, T* item) { return DeserializeElement(data, index, item); });
    }

    // ---- the collection interface
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = elements.count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, T* element) override {
        if (!element) return E_POINTER;
        if (!InRange(index)) return E_INVALIDARG;
        InitElement(element);
        CopyElement(elements.data[index], element);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG index) override {
        if (!InRange(index)) return E_INVALIDARG;
        ReleaseElement(elements.data[index]);
        elements.Remove(1, index);  // a refused shrink leaves the removal standing
        dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        DropElements();
        elements.ReleaseAll();  // holds nothing now: only gives the block back
        dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(T element) override { return Store(-1, element); }
    HRESULT STDMETHODCALLTYPE Insert(LONG index, T element) override {
        if (index < -1 || index > elements.count) return E_INVALIDARG;
        return Store(index, element);
    }

    // ---- IDocumentVersionSupport
    HRESULT STDMETHODCALLTYPE IsSupportedAtVersion(keloOndrelVersion version, VARIANT_BOOL* supported) override {
        if (!supported) return E_POINTER;
        *supported = version >= minimumVersion ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertToSupportedObject(keloOndrelVersion, IUnknown** converted) override {
        if (!converted) return E_POINTER;
        *converted = nullptr;
        return S_OK;
    }

    // ---- IXMLVersionSupport
    HRESULT STDMETHODCALLTYPE get_MinNamespaceSupported(BSTR* ns) override {
        return GetText(XmlNamespaceUtil::MapVersionToNamespace(minimumVersion), ns);
    }

    // ---- IJSONArraySerialize
    HRESULT STDMETHODCALLTYPE SerializeArray(IJSONWriter* writer) override {
        if (!writer) return E_POINTER;
        HRESULT hr = S_OK;
        for (LONG i = 0; SUCCEEDED(hr) && i < elements.count; ++i) hr = WriteJSONElement(writer, elements.data[i]);
        return FAILED(hr) ? hr : S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeserializeArray(IJSONReader* reader) override {
        if (!reader) return E_POINTER;
        return ReadAll(reader, [&](LONG index, T* item) { return ReadJSONElement(reader, index, item); });
    }

protected:
    XMLArray(IUnknown* outer, const WCHAR* elementName_, const WCHAR* elementNamespace_, const WCHAR* arrayNamespace_,
             const WCHAR* elementTypeName_, keloOndrelVersion minimumVersion_)
        : Base(outer),
          arrayNamespace(arrayNamespace_),
          elementName(elementName_),
          elementNamespace(elementNamespace_),
          elementTypeName(elementTypeName_),
          minimumVersion(minimumVersion_) {
        if (elementTypeName.IsEmpty()) elementTypeName = elementName;
        if (arrayNamespace.IsEmpty()) arrayNamespace = elementNamespace;
        arrayTypeName = detail::CollectionTypeName(elementTypeName);
    }

    HRESULT QueryOwnInterface(REFIID riid, void** ppv) override {
        if (riid == KCOM_UUIDOF(ARRAY_INTERFACE))
            *ppv = this->template As<ARRAY_INTERFACE>();
        else if (riid == IID_IXMLSerialize)
            *ppv = this->template As<IXMLSerialize>();
        else if (riid == IID_IJSONArraySerialize)
            *ppv = this->template As<IJSONArraySerialize>();
        else if (riid == IID_IPersistStream || riid == IID_IPersist)
            *ppv = this->template As<IPersistStream>();
        else if (riid == IID_IDocumentVersionSupport)
            *ppv = this->template As<IDocumentVersionSupport>();
        else if (riid == IID_IXMLVersionSupport)
            *ppv = this->template As<IXMLVersionSupport>();
        else
            return E_NOINTERFACE;
        return S_OK;
    }

    // Releases every element, first to last, and empties the array (the
    // block stays).
    void DropElements() {
        for (LONG i = 0; i < elements.count; ++i) ReleaseElement(elements.data[i]);
        elements.count = 0;
    }

    BaseArray<T> elements;
    BString arrayTypeName;
    BString arrayNamespace;
    BString elementName;
    BString elementNamespace;
    BString elementTypeName;
    bool dirty = false;
    keloOndrelVersion minimumVersion;

private:
    bool InRange(LONG index) const { return index >= 0 && index < elements.count; }

    // Stores item at index (-1 appends). An array that cannot grow keeps
    // neither the item nor its reference.
    HRESULT Put(T item, LONG index) {
        if (elements.Insert(item, index)) return S_OK;
        ReleaseElement(item);
        return E_OUTOFMEMORY;
    }
    HRESULT Store(LONG index, T element) {
        T item{};
        InitElement(&item);
        CopyElement(element, &item);
        HRESULT hr = Put(item, index);
        if (SUCCEEDED(hr)) dirty = true;
        return hr;
    }
    // Lets a reading hook fill one new element and appends it.
    template <class Read> HRESULT ReadOne(Read read) {
        T item{};
        InitElement(&item);
        HRESULT hr = read(&item);
        return FAILED(hr) ? hr : Put(item, -1);
    }
    // Deserialize and DeserializeArray: empty (and dirty), then as many
    // items as the source counts (its answer unchecked), each read by index.
    template <class Source, class Read> HRESULT ReadAll(Source* source, Read read) {
        RemoveAll();
        LONG count = 0;
        source->get_Count(&count);
        elements.Reset(detail::CollectionReserve(count));
        for (LONG i = 0; i < count; ++i) {
            HRESULT hr = ReadOne([&](T* item) { return read(i, item); });
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
};

// The collections of interface pointers: each stored element holds one
// reference (a null element none).
template <class ARRAY_INTERFACE, class ELEMENT, class Derived>
class XMLObjectArray : public XMLArray<ARRAY_INTERFACE, ELEMENT*, Derived> {
    using Base = XMLArray<ARRAY_INTERFACE, ELEMENT*, Derived>;

protected:
    HRESULT SerializeElement(IXMLSerializeData* data, ELEMENT* element) override {
        return data->AddObject(this->elementTypeName, QueryAs<IUnknown>(element));
    }
    HRESULT DeserializeElement(IXMLSerializeData* data, LONG index, ELEMENT** element) override {
        ComPtr<IUnknown> object;
        HRESULT hr = data->GetObject(index, this->elementNamespace, this->elementName, &object);
        return FAILED(hr) ? hr : AsElement(object, element);
    }
    HRESULT SaveElement(IStream* stream, BOOL clearDirty, ELEMENT* element) override {
        return SaveObject(QueryAs<IUnknown>(element), stream, clearDirty);
    }
    HRESULT LoadElement(IStream* stream, ELEMENT** element) override {
        ComPtr<IUnknown> object;
        HRESULT hr = LoadObject(&object, IID_IUnknown, stream, nullptr);
        return FAILED(hr) ? hr : AsElement(object, element);
    }
    HRESULT WriteJSONElement(IJSONWriter* writer, ELEMENT* element) override {
        if (ComPtr<IJSONSerialize> object = QueryAs<IJSONSerialize>(element))
            return writer->WriteObject(nullptr, object);
        if (ComPtr<IJSONArraySerialize> array = QueryAs<IJSONArraySerialize>(element))
            return writer->WriteArray(nullptr, array);
        return S_OK;
    }
    HRESULT ReadJSONElement(IJSONReader* reader, LONG index, ELEMENT** element) override {
        ComPtr<IUnknown> object;
        HRESULT hr = reader->ReadObject(index, &object, VARIANT_TRUE);
        if (FAILED(hr)) hr = reader->ReadTypedObject(index, this->elementName, &object, VARIANT_TRUE);
        if (FAILED(hr) || !object) return E_FAIL;
        return object->QueryInterface(KCOM_UUIDOF(ELEMENT), reinterpret_cast<void**>(element));
    }
    void CopyElement(ELEMENT* source, ELEMENT** destination) override {
        *destination = source;
        if (source) source->AddRef();
    }
    void ReleaseElement(ELEMENT* element) override {
        if (element) element->Release();
    }

    using Base::Base;
    ~XMLObjectArray() override { this->DropElements(); }

private:
    // A record or item that came back as no object stays a null element and
    // is not asked for anything.
    static HRESULT AsElement(IUnknown* object, ELEMENT** element) {
        *element = nullptr;
        if (!object) return S_OK;
        return object->QueryInterface(KCOM_UUIDOF(ELEMENT), reinterpret_cast<void**>(element));
    }
};

// (class, collection interface, element name, minimum document version)
#define GRIVEX_FOR_EACH_COLLECTION(X)                                                                 \
    X(MapDescriptions, IMapDescriptions, u"MapDescription", keloOndrelVersion90)                      \
    X(LayerDescriptions, ILayerDescriptions, u"LayerDescription", keloOndrelVersion90)                \
    X(MapLayerInfos, IMapLayerInfos, u"MapLayerInfo", keloOndrelVersion90)                            \
    X(MapServerBookmarks, IMapServerBookmarks, u"MapServerBookmark", keloOndrelVersion90)             \
    X(MapServerRows, IMapServerRows, u"MapServerRow", keloOndrelVersion93)                            \
    X(MapServerRelationships, IMapServerRelationships, u"MapServerRelationship", keloOndrelVersion93) \
    X(MapServerIdentifyResults, IMapServerIdentifyResults, u"MapServerIdentifyResult", keloOndrelVersion90) \
    X(MapServerFindResults, IMapServerFindResults, u"MapServerFindResult", keloOndrelVersion90)       \
    X(MapServerHyperlinks, IMapServerHyperlinks, u"MapServerHyperlink", keloOndrelVersion90)          \
    X(MapImages, IMapImages, u"MapImage", keloOndrelVersion90)                                        \
    X(MapServerLegendClasses, IMapServerLegendClasses, u"MapServerLegendClass", keloOndrelVersion90)  \
    X(MapServerLegendGroups, IMapServerLegendGroups, u"MapServerLegendGroup", keloOndrelVersion90)    \
    X(MapServerLegendInfos, IMapServerLegendInfos, u"MapServerLegendInfo", keloOndrelVersion90)       \
    X(MapFrameDescriptions, IMapFrameDescriptions, u"MapFrameDescription", keloOndrelVersion90)       \
    X(LODInfos, ILODInfos, u"LODInfo", keloOndrelVersion92)                                           \
    X(LayerCacheInfos, ILayerCacheInfos, u"LayerCacheInfo", keloOndrelVersion93)                      \
    X(StandaloneTableDescriptions, IStandaloneTableDescriptions, u"StandaloneTableDescription", keloOndrelVersion10) \
    X(StandaloneTableInfos, IStandaloneTableInfos, u"StandaloneTableInfo", keloOndrelVersion10)       \
    X(RelateInfos, IRelateInfos, u"RelateInfo", keloOndrelVersion10)                                  \
    X(RelatedRecordGroups, IRelatedRecordGroups, u"RelatedRecordGroup", keloOndrelVersion10)          \
    X(SubtypeInfos, ISubtypeInfos, u"SubtypeInfo", keloOndrelVersion10)                               \
    X(FieldDomainInfos, IFieldDomainInfos, u"FieldDomainInfo", keloOndrelVersion10)                   \
    X(ImageResults, IImageResults, u"ImageResult", keloOndrelVersion10)                               \
    X(LabelClassDescriptions, ILabelClassDescriptions, u"LabelClassDescription", keloOndrelVersion10) \
    X(LayerDrawingDescriptions, ILayerDrawingDescriptions, u"LayerDrawingDescription", keloOndrelVersion10) \
    X(MapTableSubtypeInfos, IMapTableSubtypeInfos, u"MapTableSubtypeInfo", keloOndrelVersion10)       \
    X(StatisticDescriptions, IStatisticDescriptions, u"StatisticDescription", keloOndrelVersion101)

// A collection class: its names, identifiers, element interface and
// minimum version; everything else is the template's. Items are read and
// written in the suite's current namespace.
#define GRIVEX_DECLARE_COLLECTION(Name, Itf, elementName, minimumVersion)                                \
    class Name final : public XMLObjectArray<Itf, Itf::Element, Name> {                                  \
    public:                                                                                              \
        static constexpr const WCHAR* kClassName = u"" #Name;                                            \
        static constexpr const CLSID& kClsid = CLSID_##Name;                                             \
        explicit Name(IUnknown* outer)                                                                   \
            : XMLObjectArray(outer, elementName, c_xml_ns_kelo, nullptr, nullptr, minimumVersion) {}     \
    };
GRIVEX_FOR_EACH_COLLECTION(GRIVEX_DECLARE_COLLECTION)
#undef GRIVEX_DECLARE_COLLECTION

// Holders read their collections as nested objects of the collections' XML
// types ("ArrayOfLayerDescription", ...), and the XML reader creates a nested
// object from the type its document records: the module enters these types,
// with the class names, while it is loaded.
struct XmlTypeEntry {
    BString name;
    CLSID clsid;
};
std::vector<XmlTypeEntry> CollectionXmlTypes();

}  // namespace grivex
