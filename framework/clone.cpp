/*
 * Copies and compares persistent objects by way of their saved form. Cloning, assignment and
 * equality write object records to memory streams; Clone and AssignFromRecord rewind theirs before
 * reading, because writing leaves the position at the end, while IsEqual compares the raw buffers.
 * Clone lets LoadObject build a new object, whereas Assign goes through AssignFromRecord to refill
 * an existing one.
 */
#include "framework/clone.h"

#include <cstring>

namespace grivex {

HRESULT TSCloneBase::IsDirty() { return dirty ? S_OK : S_FALSE; }

namespace {

// The object record of object in a new memory stream, left at its end.
HRESULT SaveRecord(IUnknown* object, ComPtr<IObjectStream>& stream, BOOL clearDirty = FALSE) {
    HRESULT hr = CreateMemoryStream(nullptr, &stream, TRUE);
    // A success that hands back no stream is turned into a failure, so callers can use the stream
    // whenever hr succeeded.
    if (SUCCEEDED(hr) && !stream) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = SaveObject(object, stream.get(), clearDirty);
    return hr;
}

HRESULT Rewind(IStream* stream) {
    LARGE_INTEGER zero{};
    return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

HRESULT AssignFromRecord(IPersistStream* target, IUnknown* source, BOOL clearSourceDirty, HRESULT wrongClass) {
    ComPtr<IObjectStream> stream;
    HRESULT hr = SaveRecord(source, stream, clearSourceDirty);
    if (SUCCEEDED(hr)) hr = Rewind(stream.get());
    CLSID recorded = CLSID_NULL;
    CLSID own = CLSID_NULL;
    if (SUCCEEDED(hr)) hr = TsStreamRead(stream.get(), &recorded);
    if (SUCCEEDED(hr)) hr = target->GetClassID(&own);
    // Compared before Load runs, so a record of another class leaves the target's contents as they
    // were.
    if (SUCCEEDED(hr) && recorded != own) hr = wrongClass;
    ULONG length = 0;
    // The record's length word is read only to bring the stream to the data that Load expects.
    if (SUCCEEDED(hr)) hr = TsStreamRead(stream.get(), &length);
    if (SUCCEEDED(hr)) hr = target->Load(stream.get());
    return hr;
}

namespace detail {

HRESULT TSCloneImpl::Clone(IClone** clone) {
    if (!clone) return E_INVALIDARG;
    *clone = nullptr;
    ComPtr<IPersistStream> self = QueryAs<IPersistStream>(static_cast<IClone*>(this));
    if (!self) return E_FAIL;
    ComPtr<IObjectStream> stream;
    HRESULT hr = SaveRecord(self.get(), stream);
    if (SUCCEEDED(hr)) hr = Rewind(stream.get());
    ComPtr<IClone> copy;
    if (SUCCEEDED(hr)) hr = LoadObject(&copy, stream.get());
    if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    *clone = copy.Detach();
    return S_OK;
}

HRESULT TSCloneImpl::Assign(IClone* source) {
    if (!source) return E_INVALIDARG;
    ComPtr<IPersistStream> self = QueryAs<IPersistStream>(static_cast<IClone*>(this));
    if (!self) return E_FAIL;
    return AssignFromRecord(self.get(), source, FALSE, E_FAIL);
}

HRESULT TSCloneImpl::IsEqual(IClone* other, VARIANT_BOOL* equal) {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    if (!other) return S_OK;
    // An object that cannot be saved is not of a persistable class, so not
    // of ours.
    if (!QueryAs<IPersistStream>(other)) return S_OK;
    ComPtr<IObjectStream> mine, theirs;
    HRESULT hr = SaveRecord(static_cast<IClone*>(this), mine);
    if (SUCCEEDED(hr)) hr = SaveRecord(other, theirs);
    const BYTE* a = nullptr;
    const BYTE* b = nullptr;
    ULONG sizeA = 0, sizeB = 0;
    if (SUCCEEDED(hr)) hr = mine->GetBuffer(&a, &sizeA);
    if (SUCCEEDED(hr)) hr = theirs->GetBuffer(&b, &sizeB);
    if (FAILED(hr)) return hr;
    // Sizes are compared first, so memcmp never reads past the shorter buffer; two empty buffers
    // count as equal without their pointers being used.
    if (sizeA == sizeB && (sizeA == 0 || std::memcmp(a, b, sizeA) == 0)) *equal = VARIANT_TRUE;
    return S_OK;
}

HRESULT TSCloneImpl::IsIdentical(IClone* other, VARIANT_BOOL* identical) {
    if (!identical) return E_POINTER;
    *identical = VARIANT_FALSE;
    if (!other) return S_FALSE;
    // COM gives an object one IUnknown pointer for its lifetime, so comparing these works
    // whichever interface other came through.
    ComPtr<IUnknown> mine = QueryAs<IUnknown>(static_cast<IClone*>(this));
    ComPtr<IUnknown> theirs = QueryAs<IUnknown>(other);
    if (!mine || mine.get() != theirs.get()) return S_FALSE;
    *identical = VARIANT_TRUE;
    return S_OK;
}

}  // namespace detail
}  // namespace grivex
