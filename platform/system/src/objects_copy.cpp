// Stream copies of value objects: the IClone of the object-model stand-ins
// is a save into a memory stream and a load from it.
#include <cstring>

#include "value_object.h"

using ksys::ComPtr;
using ksys::QueryAs;

namespace {

// Copies, assigns and compares objects by way of what they save to a stream. Assigning and cloning
// both have KsysSaveToMemory write the source, then load the target or a new instance from the
// rewound stream; equality compares the two saved byte sequences. Assigning and comparing first
// require equal class identifiers, because the bytes are laid out by the class that saved them.
HRESULT ClassOf(IPersistStream* persist, CLSID* clsid) {
    *clsid = CLSID_NULL;
    HRESULT hr = persist->GetClassID(clsid);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT Rewind(IStream* stream) {
    LARGE_INTEGER zero{};
    return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

KSYS_API HRESULT KsysSaveToMemory(IUnknown* object, IObjectStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(object);
    if (!persist) return object ? E_NOINTERFACE : E_INVALIDARG;
    ComPtr<IObjectStream> memory;
    HRESULT hr = CreateMemoryStream(nullptr, &memory, TRUE);
    if (SUCCEEDED(hr) && !memory) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = persist->Save(memory.get(), FALSE);
    // Saving leaves the position after the last byte written, so without the rewind a later Load
    // would start there and find no data.
    if (SUCCEEDED(hr)) hr = Rewind(memory.get());
    if (FAILED(hr)) return hr;
    return memory.CopyTo(stream);
}

KSYS_API HRESULT KsysStreamAssign(IUnknown* target, IUnknown* source) {
    ComPtr<IPersistStream> to = QueryAs<IPersistStream>(target);
    ComPtr<IPersistStream> from = QueryAs<IPersistStream>(source);
    if (!to || !from) return E_INVALIDARG;
    CLSID a, b;
    HRESULT hr = ClassOf(to.get(), &a);
    if (SUCCEEDED(hr)) hr = ClassOf(from.get(), &b);
    if (FAILED(hr)) return hr;
    if (a != b) return E_INVALIDARG;
    ComPtr<IObjectStream> memory;
    // The source is saved in full before the target is touched, so a failed save leaves the target
    // as it was.
    hr = KsysSaveToMemory(source, &memory);
    if (FAILED(hr)) return hr;
    return to->Load(memory.get());
}

KSYS_API HRESULT KsysStreamClone(IUnknown* source, REFIID riid, void** copy) {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    ComPtr<IPersistStream> from = QueryAs<IPersistStream>(source);
    if (!from) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = ClassOf(from.get(), &clsid);
    if (FAILED(hr)) return hr;
    ComPtr<IObjectStream> memory;
    hr = KsysSaveToMemory(source, &memory);
    if (FAILED(hr)) return hr;
    ComPtr<IPersistStream> made;
    hr = TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream, made.out());
    if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = made->Load(memory.get());
    if (SUCCEEDED(hr)) hr = made->QueryInterface(riid, copy);
    return hr;
}

KSYS_API HRESULT KsysStreamEqual(IUnknown* a, IUnknown* b, VARIANT_BOOL* equal) {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    ComPtr<IPersistStream> pa = QueryAs<IPersistStream>(a);
    ComPtr<IPersistStream> pb = QueryAs<IPersistStream>(b);
    // Null objects, objects that cannot be persisted and objects of different classes are answered
    // as unequal with S_OK; an error comes back only when saving or reading a buffer fails.
    if (!pa || !pb) return S_OK;
    CLSID ca, cb;
    if (FAILED(ClassOf(pa.get(), &ca)) || FAILED(ClassOf(pb.get(), &cb)) || ca != cb) return S_OK;
    ComPtr<IObjectStream> sa, sb;
    HRESULT hr = KsysSaveToMemory(a, &sa);
    if (SUCCEEDED(hr)) hr = KsysSaveToMemory(b, &sb);
    if (FAILED(hr)) return hr;
    const BYTE *da = nullptr, *db = nullptr;
    ULONG na = 0, nb = 0;
    hr = sa->GetBuffer(&da, &na);
    if (SUCCEEDED(hr)) hr = sb->GetBuffer(&db, &nb);
    if (FAILED(hr)) return hr;
    // Two empty streams are equal, and the zero test keeps memcmp from being given their possibly
    // null buffers.
    if (na == nb && (na == 0 || std::memcmp(da, db, na) == 0)) *equal = VARIANT_TRUE;
    return S_OK;
}

KSYS_API bool KsysSameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b) return false;
    // Two interface pointers to one COM object may differ, but asking for IUnknown gives the same
    // pointer each time, so only those are compared.
    ComPtr<IUnknown> ua = QueryAs<IUnknown>(a), ub = QueryAs<IUnknown>(b);
    return ua && ua == ub;
}
