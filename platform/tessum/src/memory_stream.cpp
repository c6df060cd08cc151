// The core library's growable memory stream (IObjectStream) that carries
// the document version it is written for.
#include <atomic>
#include <new>
#include <vector>

#include "internal.h"

namespace {

// A stream's size and position stay within what a ULONG-sized buffer view
// (GetBuffer) can describe.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

std::atomic<LONG> g_failWriteAfter{0};

// True when this write is the one the test asked to fail.
bool WriteShouldFail() {
    LONG n = g_failWriteAfter.load();
    while (n > 0) {
        if (g_failWriteAfter.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

class MemoryStream final : public IObjectStream, public IDocumentVersion {
public:
    MemoryStream() = default;
    // A copy starts with a reference count of its own.
    MemoryStream(const MemoryStream& other) : data_(other.data_), pos_(other.pos_), version_(other.version_) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream || riid == IID_IObjectStream)
            *ppv = static_cast<IObjectStream*>(this);
        else if (riid == IID_IDocumentVersion)
            *ppv = static_cast<IDocumentVersion*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

    // ISequentialStream: a read past the end gives what there is.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
        if (read) *read = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        uint64_t left = pos_ < data_.size() ? data_.size() - pos_ : 0;
        ULONG n = cb < left ? cb : ULONG(left);
        if (n) std::memcpy(pv, data_.data() + pos_, n);
        pos_ += n;
        if (read) *read = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        if (written) *written = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (WriteShouldFail()) return STG_E_MEDIUMFULL;
        if (cb == 0) return S_OK;
        uint64_t end = pos_ + cb;
        if (end > kMaxSize) return STG_E_MEDIUMFULL;
        if (end > data_.size()) {
            HRESULT hr = Resize(end);
            if (FAILED(hr)) return hr;
        }
        std::memcpy(data_.data() + pos_, pv, cb);
        pos_ = end;
        if (written) *written = cb;
        return S_OK;
    }

    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(pos_); break;
        case STREAM_SEEK_END: base = int64_t(data_.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        int64_t to;
        if (__builtin_add_overflow(base, move.QuadPart, &to) || to < 0) return STG_E_INVALIDFUNCTION;
        if (uint64_t(to) > kMaxSize) return STG_E_INVALIDFUNCTION;
        pos_ = uint64_t(to);
        if (newPos) newPos->QuadPart = pos_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
        return Resize(size.QuadPart);
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (!dest) return STG_E_INVALIDPOINTER;
        uint64_t left = pos_ < data_.size() ? data_.size() - pos_ : 0;
        ULONG n = ULONG(cb.QuadPart < left ? cb.QuadPart : left);
        ULONG put = 0;
        HRESULT hr = n ? dest->Write(data_.data() + pos_, n, &put) : S_OK;
        if (put > n) put = n;
        // What was handed over counts as read, even when the other side
        // took less.
        pos_ += n;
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
        stat->cbSize.QuadPart = data_.size();
        return S_OK;
    }
    // A clone is a stream of its own holding a copy of the bytes, at the
    // same position and for the same document version.
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
        if (!clone) return STG_E_INVALIDPOINTER;
        *clone = nullptr;
        MemoryStream* copy = nullptr;
        try {
            copy = new MemoryStream(*this);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        *clone = copy;
        return S_OK;
    }

    // IObjectStream
    HRESULT STDMETHODCALLTYPE GetBuffer(const BYTE** data, ULONG* size) override {
        if (!data || !size) return E_POINTER;
        *data = data_.data();
        *size = ULONG(data_.size());
        return S_OK;
    }

    // IDocumentVersion (IUnknown through the stream's)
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

private:
    ~MemoryStream() = default;

    HRESULT Resize(uint64_t size) {
        try {
            data_.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::vector<BYTE> data_;
    uint64_t pos_ = 0;
    keloOndrelVersion version_ = keloOndrelVersionCurrent;
};

}  // namespace

HRESULT CreateMemoryStream(void* /*buffer*/, IObjectStream** stream, BOOL /*owning*/) {
    if (!stream) return E_POINTER;
    *stream = new (std::nothrow) MemoryStream();
    return *stream ? S_OK : E_OUTOFMEMORY;
}

LONG TsTestFailStreamWriteAfter(LONG n) { return g_failWriteAfter.exchange(n < 0 ? 0 : n); }
