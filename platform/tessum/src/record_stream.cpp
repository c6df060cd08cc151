// The stream an object saves itself into, or loads itself from, inside an
// object record: the record's bytes in memory. SaveObject lets an object
// save into one and writes the whole record with one Write; a record held
// by another record is written into its holder's bytes directly. LoadObject
// reads a record's bytes with one Read (or, inside a record already in
// memory, takes them where they lie) and lets the object load from them,
// so that the many small reads and writes of an object's values are calls
// into memory, never into a stream of someone else's.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"

namespace tessum {

namespace {

// Streams kept for reuse on each thread: most records are small and
// short-lived, and a kept stream keeps its buffer.
constexpr size_t kPoolSize = 16;
constexpr size_t kPooledCapacity = 1 << 20;

}  // namespace

// Reached twice per record: plain data, so that initial-exec keeps each
// access a load from the thread pointer (as the record depth); a thread
// that ever pools a stream gets an owner that frees the pool at its end.
struct PoolOfRecords {
    RecordStream* free[kPoolSize];
    size_t count;
    bool owned;  // the owner below is armed
    bool ended;  // the thread's pool is gone: streams released now are freed
};
[[gnu::tls_model("initial-exec")]] static thread_local PoolOfRecords pool{};
struct PoolOwner {
    bool armed = false;
    ~PoolOwner() {
        for (size_t i = 0; i < pool.count; ++i) delete pool.free[i];
        pool.count = 0;
        pool.ended = true;
    }
};
static thread_local PoolOwner poolOwner;

std::atomic<const void*> RecordStream::table_{nullptr};

RecordStream::RecordStream() { table_.store(TableOf(this), std::memory_order_relaxed); }

// A stream from the pool is as Reset left it, a new one as made.
RecordStream* RecordStream::Acquire(keloOndrelVersion version) {
    RecordStream* s;
    if (pool.count) {
        s = pool.free[--pool.count];
    } else {
        s = new RecordStream;
    }
    s->refs_ = 1;
    s->version_ = version;
    return s;
}

RecordStream* RecordStream::Writer(keloOndrelVersion version) { return Acquire(version); }

RecordStream* RecordStream::Borrowing(ByteBuffer& storage, keloOndrelVersion version) {
    RecordStream* s = Acquire(version);
    s->bytes_.swap(storage);
    s->Follow();
    s->MoveTo(s->bytes_.size());
    return s;
}

void RecordStream::Return(ByteBuffer& storage) {
    Stored();
    storage.swap(bytes_);
    bytes_.clear();
    Follow();
}

RecordStream* RecordStream::View(IUnknown* holder, const BYTE* base, size_t size, keloOndrelVersion version) {
    RecordStream* s = Acquire(version);
    s->lender_ = holder;
    // A record of no bytes still reads as a view (not as an empty writer).
    static const BYTE kNothing = 0;
    s->Show(size ? base : &kNothing, size);
    return s;
}

RecordStream* RecordStream::Owning(std::string&& bytes, keloOndrelVersion version) {
    RecordStream* s = Acquire(version);
    s->owned_.swap(bytes);
    static const BYTE kNothing = 0;
    s->Show(s->owned_.empty() ? &kNothing : reinterpret_cast<const BYTE*>(s->owned_.data()), s->owned_.size());
    return s;
}

void RecordStream::Reset() {
    bytes_.clear();
    owned_.clear();
    reading_ = false;
    Follow();
    MoveTo(0);
    overread_ = false;
    if (holder_) holder_->Release();
    holder_ = nullptr;
    lender_ = nullptr;
}

ULONG STDMETHODCALLTYPE RecordStream::Release() {
    ULONG n = --refs_;
    if (n != 0) return n;
    Reset();
    if (!pool.ended && pool.count < kPoolSize && bytes_.capacity() <= kPooledCapacity &&
        owned_.capacity() <= kPooledCapacity) {
        if (!pool.owned) {
            poolOwner.armed = true;
            pool.owned = true;
        }
        pool.free[pool.count++] = this;
    } else {
        delete this;
    }
    return 0;
}

RecordStream* RecordStream::Queried(IStream* stream) {
    void* self = nullptr;
    if (FAILED(stream->QueryInterface(IID_RecordStream, &self)) || !self) return nullptr;
    RecordStream* s = static_cast<RecordStream*>(static_cast<IStream*>(self));
    s->Release();  // the caller holds the stream
    return s;
}

HRESULT STDMETHODCALLTYPE RecordStream::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_RecordStream || riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream)
        *ppv = static_cast<IStream*>(this);
    else if (riid == IID_IDocumentVersion)
        *ppv = static_cast<IDocumentVersion*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE RecordStream::Write(const void* pv, ULONG cb, ULONG* written) {
    if (written) *written = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    HRESULT hr = Put(pv, cb);
    if (SUCCEEDED(hr) && written) *written = cb;
    return hr;
}

// What does not fit in place: the room ran out (or would be filled
// exactly), or the write starts past the end (the gap between becomes
// zeros).
HRESULT RecordStream::PutGrowing(const void* data, size_t bytes) {
    Stored();
    HRESULT hr = WriteInto(bytes_, data, bytes);
    Follow();
    return hr;
}

HRESULT STDMETHODCALLTYPE RecordStream::SetSize(ULARGE_INTEGER size) {
    if (reading_) return STG_E_ACCESSDENIED;
    if (size.QuadPart > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    Stored();
    HRESULT hr = S_OK;
    try {
        GrowZeroed(bytes_, size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    Follow();
    return hr;
}

HRESULT STDMETHODCALLTYPE RecordStream::Clone(IStream** clone) {
    if (!clone) return STG_E_INVALIDPOINTER;
    *clone = nullptr;
    // A copy of the bytes as a memory stream of its own, at the same place.
    IObjectStream* copy = nullptr;
    HRESULT hr = CreateMemoryStream(nullptr, &copy, TRUE);
    if (FAILED(hr)) return hr;
    IDocumentVersion* dv = nullptr;
    if (SUCCEEDED(copy->QueryInterface(IID_IDocumentVersion, reinterpret_cast<void**>(&dv))) && dv) {
        dv->put_DocumentVersion(version_);
        dv->Release();
    }
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(Position());
    if (Size()) hr = copy->Write(Bytes(), ULONG(Size()), nullptr);
    if (SUCCEEDED(hr)) hr = copy->Seek(at, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) {
        copy->Release();
        return hr;
    }
    *clone = copy;
    return S_OK;
}

}  // namespace tessum

using tessum::RecordStream;

TsRecordAccess* TsStreamRecordAccess(IStream* stream) {
    RecordStream* record = RecordStream::From(stream);
    return record ? record->Access() : nullptr;
}

HRESULT TsRecordWrite(TsRecordAccess* record, const void* data, ULONG bytes) {
    if (!record || (!data && bytes)) return E_POINTER;
    return RecordStream::Of(record)->Put(data, bytes);
}

HRESULT TsRecordRead(TsRecordAccess* record, void* data, ULONG bytes) {
    if (!record || (!data && bytes)) return E_POINTER;
    return RecordStream::Of(record)->Take(data, bytes);
}
