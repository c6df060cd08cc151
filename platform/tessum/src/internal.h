// Pieces shared by the sources of the core library; not exported.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/tessum.h"

namespace tessum {

// Bytes of the streams in memory. Growing it leaves the new bytes as they
// come (no zeros written first): nearly every byte of a stream is written
// right after the buffer grows, and zeroing each small value before copying
// it cost as much as the copy. Code that grows it over bytes nobody writes
// zeroes them itself (GrowZeroed). It grows by doubling through realloc, so
// that a large stream grows in place or by remapping its pages instead of
// copying them and faulting fresh ones in. Allocation failure throws
// std::bad_alloc.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other) {
        resize(other.size_);
        if (size_) std::memcpy(data_, other.data_, size_);
    }
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { std::free(data_); }

    BYTE* data() { return data_; }
    const BYTE* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void swap(ByteBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    void reserve(size_t bytes) {
        if (bytes <= capacity_) return;
        void* grown = std::realloc(data_, bytes);
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<BYTE*>(grown);
        capacity_ = bytes;
    }
    // Bytes past the old end are left unset.
    void resize(size_t bytes) {
        if (bytes > capacity_) reserve(std::max(bytes, capacity_ * 2));
        size_ = bytes;
    }

private:
    BYTE* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Copies a value's bytes: the sizes of the values streams hold most are
// copied inline, not by a call.
inline void CopyBytes(void* to, const void* from, size_t bytes) {
    switch (bytes) {
    case 0: return;
    case 2: std::memcpy(to, from, 2); return;
    case 4: std::memcpy(to, from, 4); return;
    case 8: std::memcpy(to, from, 8); return;
    case 16: std::memcpy(to, from, 16); return;
    case 20: std::memcpy(to, from, 20); return;
    default: std::memcpy(to, from, bytes);
    }
}

// Resizes bytes to size; bytes past the old end are zeros.
inline void GrowZeroed(ByteBuffer& bytes, size_t size) {
    size_t old = bytes.size();
    bytes.resize(size);
    if (size > old) std::memset(bytes.data() + old, 0, size - old);
}

// Simple case folding of one UTF-16 unit (surrogates stay as they are).
WCHAR FoldUnit(WCHAR c);
std::u16string Fold(const WCHAR* text, size_t chars);

// The current position of a stream (Seek 0 from the current position).
HRESULT StreamPosition(IStream* stream, uint64_t* pos);
// The bytes left after the current position (and the position itself,
// when asked), when the stream can tell (Stat and Seek both answer);
// S_FALSE when it cannot.
HRESULT StreamRemaining(IStream* stream, uint64_t* left, uint64_t* position = nullptr);
// Moves the stream forward by bytes: by seeking, or by reading and dropping
// them when the stream cannot seek. A stream that ends first is a failure.
HRESULT StreamSkip(IStream* stream, uint64_t bytes);
// Reads exactly bytes into out (replacing its content), in bounded chunks so
// that a lying length cannot make us allocate more than the stream holds.
HRESULT StreamReadBlock(IStream* stream, uint64_t bytes, std::string* out);
// Reads that many UTF-16 units into out, as StreamReadBlock reads bytes.
HRESULT StreamReadUnits(IStream* stream, ULONG units, std::u16string* out);

// What the core library's streams over bytes in memory (memory streams and
// record streams) answer alike. Derived gives Bytes() and Size(), and
// NoteShortRead() for a read asked for more than there is; positions and
// sizes stay below 4 GiB. Derived keeps the position, where at() finds it.
// Itf is the stream interface it answers through.
template <class Derived, class Itf> class InMemoryStream : public Itf, public IDocumentVersion {
public:
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

    // ISequentialStream: a read past the end gives what there is.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
        if (read) *read = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        size_t left = Left();
        ULONG n = cb < left ? cb : ULONG(left);
        if (n < cb) self().NoteShortRead();
        if (n) std::memcpy(pv, self().Bytes() + at(), n);
        at() += n;
        if (read) *read = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(at()); break;
        case STREAM_SEEK_END: base = int64_t(self().Size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        int64_t to;
        if (__builtin_add_overflow(base, move.QuadPart, &to) || to < 0 || uint64_t(to) > kMaxSize)
            return STG_E_INVALIDFUNCTION;
        at() = size_t(to);
        if (newPos) newPos->QuadPart = at();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (!dest) return STG_E_INVALIDPOINTER;
        size_t left = Left();
        ULONG n = ULONG(cb.QuadPart < left ? cb.QuadPart : left);
        ULONG put = 0;
        HRESULT hr = n ? dest->Write(self().Bytes() + at(), n, &put) : S_OK;
        if (put > n) put = n;
        // What was handed over counts as read, even when the other side
        // took less.
        at() += n;
        if (read) read->QuadPart = n;
        if (written) written->QuadPart = put;
        if (SUCCEEDED(hr) && put < n) hr = STG_E_MEDIUMFULL;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof *stat);  // no name: the stream has none
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = self().Size();
        return S_OK;
    }

    // IDocumentVersion
    HRESULT STDMETHODCALLTYPE get_DocumentVersion(keloOndrelVersion* version) override {
        if (!version) return E_POINTER;
        *version = version_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DocumentVersion(keloOndrelVersion version) override {
        if (version < keloOndrelVersionPre90 || version > keloOndrelVersionCurrent) return E_INVALIDARG;
        version_ = version;
        return S_OK;
    }

protected:
    size_t Left() const { return at() < self().Size() ? self().Size() - at() : 0; }
    // Writes at the position into a growing buffer (doubling; no zeros
    // first where bytes are about to go, the gap past the end zeros).
    HRESULT WriteInto(ByteBuffer& bytes, const void* pv, size_t cb) {
        size_t end = at() + cb;
        if (end > kMaxSize) return STG_E_MEDIUMFULL;
        // Nearly every write appends within the capacity already there.
        if (at() > bytes.size() || end > bytes.capacity()) return WriteGrowing(bytes, pv, cb);
        if (end > bytes.size()) bytes.resize(end);
        CopyBytes(bytes.data() + at(), pv, cb);
        at() = end;
        return S_OK;
    }
    [[gnu::noinline]] HRESULT WriteGrowing(ByteBuffer& bytes, const void* pv, size_t cb) {
        size_t end = at() + cb;
        try {
            if (at() > bytes.size()) GrowZeroed(bytes, at());
            bytes.resize(end);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        CopyBytes(bytes.data() + at(), pv, cb);
        at() = end;
        return S_OK;
    }

    keloOndrelVersion version_ = keloOndrelVersionCurrent;

private:
    size_t& at() { return self().Cursor(); }
    size_t at() const { return self().Cursor(); }
    Derived& self() { return *static_cast<Derived*>(this); }
    const Derived& self() const { return *static_cast<const Derived*>(this); }
};

// Answered only by the core library's own record streams and memory
// streams, so that the object-record code can reach their bytes.
KCOM_DEFINE_GUID(IID_RecordStream, "{6B5C6485-019A-4DF4-8019-1D947C96A132}");
KCOM_DEFINE_GUID(IID_MemoryStreamBytes, "{AE53BFF6-EDAC-4E9A-92B5-149B88F62103}");

// A memory stream's bytes and position (IID_MemoryStreamBytes).
struct MemoryStreamBytes {
    virtual const BYTE* Bytes() const = 0;
    virtual size_t Size() const = 0;
    virtual size_t Position() const = 0;
    virtual void MoveTo(size_t pos) = 0;
    // The buffer itself, lent to a record being saved at the stream's end.
    virtual ByteBuffer& Storage() = 0;
    // Counts one write for the test's failure injection: whether it fails.
    virtual bool WriteFails() = 0;

protected:
    ~MemoryStreamBytes() = default;
};
// The memory stream behind a stream, or null (no reference added).
MemoryStreamBytes* MemoryStreamOf(IStream* stream);

// The stream of an object record's own data (see record_stream.cpp): either
// a growing buffer an object saves into, or a view of bytes an object
// loads from. Streams are kept for reuse on their thread.
//
// Its position, size and bytes are the record's TsRecordAccess (the cursor
// inline code writes and reads through), so that every way to the bytes
// sees the same stream. While a record is being saved its buffer (bytes_)
// holds the bytes and the room, and the cursor the size: Stored() brings
// the buffer's size up to date before the buffer itself is used, Follow()
// points the cursor at the buffer again after it changed.
class RecordStream final : public InMemoryStream<RecordStream, IStream> {
public:
    // An empty record to save into, for a document version.
    static RecordStream* Writer(keloOndrelVersion version);
    // Saves into storage (a memory stream's buffer, lent for the record's
    // time), from its end on; Return gives it back.
    static RecordStream* Borrowing(ByteBuffer& storage, keloOndrelVersion version);
    void Return(ByteBuffer& storage);
    // A view of size bytes at base, which holder keeps alive. The caller
    // holds holder while it lends the view; Loaded() makes the view hold it
    // when something kept the view past that.
    static RecordStream* View(IUnknown* holder, const BYTE* base, size_t size, keloOndrelVersion version);
    void Loaded() {
        if (refs_ > 1 && lender_) {
            holder_ = lender_;
            holder_->AddRef();
        }
        lender_ = nullptr;
    }
    // A view of bytes read from a stream, kept by the view.
    static RecordStream* Owning(std::string&& bytes, keloOndrelVersion version);
    // The record stream behind a stream, or null (no reference added).
    static RecordStream* From(IStream* stream) {
        if (!stream) return nullptr;
        if (TableOf(stream) == table_.load(std::memory_order_relaxed)) return static_cast<RecordStream*>(stream);
        return Queried(stream);
    }
    // The record stream whose cursor access is.
    static RecordStream* Of(TsRecordAccess* access) { return reinterpret_cast<Cursor_*>(access)->owner; }
    TsRecordAccess* Access() { return &cursor_.access; }

    const BYTE* Bytes() const { return cursor_.access.base; }
    size_t Size() const { return cursor_.access.size; }
    size_t Position() const { return cursor_.access.position; }
    void MoveTo(size_t pos) { cursor_.access.position = pos; }
    size_t& Cursor() { return cursor_.access.position; }
    size_t Cursor() const { return cursor_.access.position; }
    keloOndrelVersion version() const { return version_; }
    // Whether something asked for more than the record holds.
    bool overread() const { return overread_; }
    void NoteShortRead() { overread_ = true; }
    // Writes at the position (a view refuses); reads exactly bytes or
    // fails (STG_E_READFAULT, nothing read).
    HRESULT Put(const void* data, size_t bytes) {
        if (reading_) return STG_E_ACCESSDENIED;
        return TsRecordPutInPlace(&cursor_.access, data, bytes) ? S_OK : PutGrowing(data, bytes);
    }
    HRESULT Take(void* data, size_t bytes) {
        if (bytes > Left()) {
            overread_ = true;
            return STG_E_READFAULT;
        }
        CopyBytes(data, Bytes() + Position(), bytes);
        cursor_.access.position += bytes;
        return S_OK;
    }
    // Whether that many bytes are left to read; noted as an overread when not.
    bool Holds(uint64_t bytes) {
        bool holds = bytes <= Left();
        if (!holds) overread_ = true;
        return holds;
    }
    // Overwrites bytes already written.
    void Patch(size_t at, const void* data, size_t bytes) { std::memcpy(cursor_.access.base + at, data, bytes); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    // ISequentialStream, IStream: what a memory stream does, but a record
    // being read refuses writes.
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

private:
    RecordStream();
    ~RecordStream() = default;
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    static RecordStream* Acquire(keloOndrelVersion version);
    static RecordStream* Queried(IStream* stream);
    // The table of a record stream's IStream: a stream whose first word is
    // it is one of ours (the class is final), which saves the query that
    // every record inside a record would otherwise make of its stream.
    static const void* TableOf(const IStream* stream) {
        const void* table;
        std::memcpy(&table, stream, sizeof table);
        return table;
    }
    static std::atomic<const void*> table_;
    void Reset();
    HRESULT PutGrowing(const void* data, size_t bytes);
    void Stored() { bytes_.resize(cursor_.access.size); }
    void Follow() {
        cursor_.access.base = bytes_.data();
        cursor_.access.size = bytes_.size();
        // Positions stay below 4 GiB however far the buffer grew: a write
        // past that goes to the call, which refuses it.
        cursor_.access.room = std::min(bytes_.capacity(), size_t(kMaxSize));
    }
    void Show(const BYTE* base, size_t size) {
        reading_ = true;
        cursor_.access.base = const_cast<BYTE*>(base);  // never written: no room
        cursor_.access.size = size;
        cursor_.access.room = 0;
    }
    friend struct PoolOwner;

    // The cursor first, so that its address is the owner's way back.
    struct Cursor_ {
        TsRecordAccess access;
        RecordStream* owner;
    };
    Cursor_ cursor_{{nullptr, 0, 0, 0}, this};
    ULONG refs_ = 1;  // one thread's, like the records it serves
    ByteBuffer bytes_;  // a record being saved: its bytes (the size is the cursor's)
    std::string owned_;        // the bytes of a view read from a stream
    bool reading_ = false;
    bool overread_ = false;
    IUnknown* holder_ = nullptr;  // held for a view kept past its load
    IUnknown* lender_ = nullptr;  // held by the caller while it lends the view
};

}  // namespace tessum
