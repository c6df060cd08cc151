/*
 * Stores an annotation's element as a stream in a row's field and reads it back. WriteElementBlob
 * produces what AnnotationElement::Load consumes, so the two must agree on when a header is
 * present and what its sign means. The wrapper loads once, in its constructor, and afterwards
 * passes interface queries it does not answer itself to the element it holds.
 */
#include "features/annotation/annotation_element.h"

#include <new>

namespace grivex {

HRESULT WriteElementBlob(SHORT version, IUnknown* element, LONG releaseMajor, LONG releaseMinor, VARIANT* blob) {
    if (!blob) return E_POINTER;
    ComPtr<IUnknown> made;
    HRESULT hr = TsCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, made.out());
    if (FAILED(hr) || !made) return E_FAIL;
    ComPtr<IStream> stream = QueryAs<IStream>(made.get());
    ComPtr<IBlobStreamVersion> persist = QueryAs<IBlobStreamVersion>(made.get());
    if (!stream || !persist) return E_FAIL;
    // Release 2.1 gives persist version 1, while 2.2 and 3.0 give 2. A release that was never
    // read, with major -1, also gives 2.
    persist->put_Version(releaseMajor == 2 && releaseMinor < 2 ? 1 : 2);
    ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(element);
    LONG id = -1;
    if (compact) compact->get_SymbolID(&id);
    // The compact form needs both the interface and a symbol id; an element whose id is -1 is
    // saved in full.
    SHORT header = compact && id != -1 ? -1 : 1;
    if (version > 0 && FAILED(TsStreamWrite(stream.get(), &header))) return E_FAIL;
    hr = header == -1 && version > 0 ? compact->SaveCompact(stream.get()) : SaveObject(element, stream.get(), TRUE);
    // Any result but S_OK counts as failure, S_FALSE included. The caller's variant is cleared
    // only after this point.
    if (hr != S_OK) return E_FAIL;
    VariantClear(blob);
    blob->vt = VT_UNKNOWN;
    // Detach hands the stream's reference to the variant, whose clearing then releases it.
    blob->punkVal = stream.Detach();
    return S_OK;
}

AnnotationElement::AnnotationElement(IUnknown* row, SHORT version, LONG fieldIndex, ISpatialReference* reference,
                                     ISymbolCollection* symbols)
    : ComClass(nullptr) {
    row_ = QueryAs<IFeature>(row);
    // A constructor returns no result, so a failed load shows only in the element being absent.
    if (FAILED(Load(version, fieldIndex, reference, symbols))) DropElement();
}

AnnotationElement::~AnnotationElement() {
    row_.Reset();
    element_ = nullptr;
    inner_.Reset();
}

void AnnotationElement::DropElement() {
    element_ = nullptr;
    inner_.Reset();
}

HRESULT AnnotationElement::Load(SHORT version, LONG fieldIndex, ISpatialReference* reference,
                                ISymbolCollection* symbols) {
    if (!row_) return E_FAIL;
    Variant value;
    if (FAILED(row_->get_Value(fieldIndex, &value)) || value.vt != VT_UNKNOWN) return E_FAIL;
    ComPtr<IStream> stream = QueryAs<IStream>(value.punkVal);
    if (!stream) return E_FAIL;
    LARGE_INTEGER zero{};
    // A stream from WriteElementBlob stands after its last byte, so reading must start by going
    // back.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return E_FAIL;
    // For version 0 nothing is read here, and the preset 1 leads to the full object record.
    SHORT header = 1;
    if (version > 0 && FAILED(TsStreamRead(stream.get(), &header))) return E_FAIL;
    DropElement();
    if (version > 0 && header <= 0) {
        // The compact form: a text element made inside this wrapper reads it.
        HRESULT hr = TsCreateInstance(CLSID_TextElement, ControllingUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      inner_.out());
        if (FAILED(hr) || !inner_) return E_FAIL;
        ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(ControllingUnknown());
        if (!compact || FAILED(compact->LoadCompact(stream.get(), reference, symbols))) return E_FAIL;
    } else {
        IUnknown* loaded = nullptr;
        HRESULT hr = LoadObject(&loaded, IID_IUnknown, stream.get(), ControllingUnknown());
        inner_.Attach(loaded);
        if (FAILED(hr) || !inner_) return E_FAIL;
    }
    ComPtr<IElement> element;
    // Asking the inner unknown directly keeps the query from going round through the wrapper.
    if (FAILED(inner_->QueryInterface(IID_IElement, element.out())) || !element) return E_FAIL;
    // The reference the query added is this wrapper's own: given back.
    element_ = element.get();
    return S_OK;
}

HRESULT AnnotationElement::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (!inner_) return E_NOINTERFACE;
    return inner_->QueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE AnnotationElement::get_Row(IRow** row) {
    if (!row) return E_POINTER;
    *row = row_.get();
    if (*row) (*row)->AddRef();
    return S_OK;
}

}  // namespace grivex
