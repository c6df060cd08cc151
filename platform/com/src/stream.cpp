// Streams on a growable memory block (CreateStreamOnHGlobal with a null
// handle). Clones share the block and keep their own seek position.
#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "internal.h"

namespace kcom {
namespace {

constexpr DWORD kStgmReadWrite = 2;
// Upper limit for the buffer CopyTo uses, so a huge requested count does not cause an equally huge
// allocation.
constexpr ULONG kCopyChunk = 64 * 1024;

// The block does not lock itself: callers hold mutex around Resize and any use of data or size.
// size is the stream length, while the capacity comes from the allocator and can be larger.
struct Block {
    std::mutex mutex;
    BYTE* data = nullptr;
    size_t size = 0;
    ~Block() { Free(data); }

    // Makes room for at least bytes; new bytes are zero.
    bool Reserve(size_t bytes) {
        size_t capacity = data ? BlockSize(data) : 0;
        if (bytes <= capacity) return true;
        // Growing by at least half keeps a run of small writes from reallocating each time: a
        // capacity of 100 asked for 101 becomes 150. If that much is not available, the exact size
        // is tried. On failure data and size stay as they were.
        size_t grown = std::max(bytes, capacity + capacity / 2);
        void* p = Realloc(data, grown, true);
        if (!p && grown > bytes) p = Realloc(data, grown = bytes, true);
        if (!p) return false;
        data = static_cast<BYTE*>(p);
        return true;
    }
    bool Resize(size_t bytes) {
        if (bytes > size && !Reserve(bytes)) return false;
        // Bytes past the end are kept zero, so growing shows zeros.
        if (bytes < size) std::memset(data + bytes, 0, size - bytes);
        size = bytes;
        return true;
    }
};

// Each stream has its own position, but changes to it happen under the shared block's mutex, so
// that position and data move together. The position is atomic because Clone reads it without that
// lock.
class MemoryStream final : public ComObject<IStream> {
public:
    MemoryStream(std::shared_ptr<Block> block, ULONGLONG position) : block_(std::move(block)), position_(position) {}

    // Reaching the end is not an error: the call returns S_OK with a smaller count, possibly zero.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv) return STG_E_INVALIDPOINTER;
        ULONG n = ReadAt(static_cast<BYTE*>(pv), cb);
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (!cb) return S_OK;
        std::lock_guard<std::mutex> lock(block_->mutex);
        ULONGLONG pos = position_.load();
        ULONGLONG end;
        if (__builtin_add_overflow(pos, ULONGLONG(cb), &end)) return STG_E_MEDIUMFULL;
        // Writing beyond the end extends the stream, and the gap reads as zeros. With size 10 and
        // position 20, writing 5 bytes makes the size 25 and leaves bytes 10 to 19 zero.
        if (end > block_->size && (end > SIZE_MAX || !block_->Resize(size_t(end)))) return STG_E_MEDIUMFULL;
        std::memcpy(block_->data + pos, pv, cb);
        position_ = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    // A target past the end is allowed and does not grow the block; only a later write does.
    // Negative or overflowing targets fail and leave the position unchanged.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        std::lock_guard<std::mutex> lock(block_->mutex);
        LONGLONG base;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = LONGLONG(position_.load());
                break;
            case STREAM_SEEK_END:
                base = LONGLONG(block_->size);
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target;
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        position_ = ULONGLONG(target);
        if (newPos) newPos->QuadPart = ULONGLONG(target);
        return S_OK;
    }

    // Positions are not adjusted, so after shrinking a stream may stand past the end, where reads
    // return nothing.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override {
        std::lock_guard<std::mutex> lock(block_->mutex);
        if (newSize.QuadPart > SIZE_MAX || !block_->Resize(size_t(newSize.QuadPart))) return E_OUTOFMEMORY;
        return S_OK;
    }

    // Copies from the current position and advances it. The mutex is taken per chunk inside ReadAt
    // and is free again during dest->Write, which would otherwise deadlock on a clone of this
    // stream.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override {
        if (pcbRead) pcbRead->QuadPart = 0;
        if (pcbWritten) pcbWritten->QuadPart = 0;
        if (!dest) return STG_E_INVALIDPOINTER;
        // Through a buffer, so a destination sharing this block works too.
        std::vector<BYTE> chunk;
        ULONGLONG left = cb.QuadPart, read = 0, written = 0;
        HRESULT hr = S_OK;
        while (left > 0) {
            chunk.resize(size_t(std::min<ULONGLONG>(left, kCopyChunk)));
            ULONG got = ReadAt(chunk.data(), ULONG(chunk.size()));
            // The source ended before cb bytes were read, which still counts as success.
            if (got == 0) break;
            read += got;
            left -= got;
            ULONG put = 0;
            hr = dest->Write(chunk.data(), got, &put);
            // Counted before the result is checked, so a partial write is reported even when the
            // call fails.
            written += put;
            if (FAILED(hr)) break;
            if (put < got) {
                hr = STG_E_MEDIUMFULL;
                break;
            }
        }
        if (pcbRead) pcbRead->QuadPart = read;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return hr;
    }

    // Writes go straight into the block, so there is nothing to commit, and Revert undoes nothing.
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
        std::lock_guard<std::mutex> lock(block_->mutex);
        *stat = STATSTG{};  // a memory stream has no name
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = block_->size;
        stat->grfMode = kStgmReadWrite;
        return S_OK;
    }

    // The clone starts at the current position and then moves on its own, while writes and size
    // changes through either stream show in both.
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
        if (!clone) return STG_E_INVALIDPOINTER;
        *clone = new (std::nothrow) MemoryStream(block_, position_.load());
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    void* Find(REFIID riid) override {
        if (riid == IID_IStream || riid == IID_ISequentialStream) return static_cast<IStream*>(this);
        return nullptr;
    }

    // Reads from the position on; past the end there is nothing to read.
    ULONG ReadAt(BYTE* to, ULONG cb) {
        // Holding the lock from loading the position to storing it keeps two readers of one stream
        // from getting the same bytes.
        std::lock_guard<std::mutex> lock(block_->mutex);
        ULONGLONG pos = position_.load();
        // This check also keeps the subtraction below from wrapping when the position lies past
        // the end.
        if (pos >= block_->size) return 0;
        auto n = ULONG(std::min<ULONGLONG>(cb, block_->size - pos));
        std::memcpy(to, block_->data + pos, n);
        position_ = pos + n;
        return n;
    }

    std::shared_ptr<Block> block_;
    std::atomic<ULONGLONG> position_;
};

}  // namespace
}  // namespace kcom

using namespace kcom;

KCOM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hglobal, BOOL, IStream** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Only a new block is supported; the stream always owns it.
    if (hglobal) return E_INVALIDARG;
    std::shared_ptr<Block> block;
    // make_shared reports lack of memory by throwing, and callers of this API expect an HRESULT
    // instead.
    try {
        block = std::make_shared<Block>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *out = new (std::nothrow) MemoryStream(std::move(block), 0);
    return *out ? S_OK : E_OUTOFMEMORY;
}
