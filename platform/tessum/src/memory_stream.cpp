// The core library's growable memory stream (IObjectStream) that carries
// the document version it is written for.
#include <atomic>
#include <new>
#include <vector>

#include "internal.h"

namespace {

std::atomic<LONG> g_failWriteAfter{0};

// True when this write is the one the test asked to fail.
bool WriteShouldFail() {
    LONG n = g_failWriteAfter.load();
    while (n > 0) {
        if (g_failWriteAfter.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

class MemoryStream final : public tessum::InMemoryStream<MemoryStream, IObjectStream>,
                           public tessum::MemoryStreamBytes {
public:
    MemoryStream() = default;
    // A copy starts with a reference count of its own.
    MemoryStream(const MemoryStream& other) : data_(other.data_) {
        pos_ = other.pos_;
        version_ = other.version_;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream || riid == IID_IObjectStream)
            *ppv = static_cast<IObjectStream*>(this);
        else if (riid == IID_IDocumentVersion)
            *ppv = static_cast<IDocumentVersion*>(this);
        else if (riid == tessum::IID_MemoryStreamBytes)
            *ppv = static_cast<tessum::MemoryStreamBytes*>(this);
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

    // ISequentialStream (reads and the rest of IStream: the base's). A
    // write past the end fills the gap with zeros.
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        if (written) *written = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (WriteShouldFail()) return STG_E_MEDIUMFULL;
        HRESULT hr = WriteInto(data_, pv, cb);
        if (SUCCEEDED(hr) && written) *written = cb;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
        return Resize(size.QuadPart);
    }
    void NoteShortRead() {}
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

    // MemoryStreamBytes (the object records' way to its bytes)
    const BYTE* Bytes() const override { return data_.data(); }
    size_t Size() const override { return data_.size(); }
    size_t Position() const override { return pos_; }
    size_t& Cursor() { return pos_; }
    size_t Cursor() const { return pos_; }
    void MoveTo(size_t pos) override { pos_ = pos; }
    tessum::ByteBuffer& Storage() override { return data_; }
    bool WriteFails() override { return WriteShouldFail(); }

private:
    ~MemoryStream() = default;

    HRESULT Resize(uint64_t size) {
        try {
            tessum::GrowZeroed(data_, size_t(size));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    tessum::ByteBuffer data_;
    size_t pos_ = 0;
};

}  // namespace

HRESULT CreateMemoryStream(void* /*buffer*/, IObjectStream** stream, BOOL /*owning*/) {
    if (!stream) return E_POINTER;
    *stream = new (std::nothrow) MemoryStream();
    return *stream ? S_OK : E_OUTOFMEMORY;
}

namespace tessum {

MemoryStreamBytes* MemoryStreamOf(IStream* stream) {
    void* bytes = nullptr;
    if (!stream || FAILED(stream->QueryInterface(IID_MemoryStreamBytes, &bytes)) || !bytes) return nullptr;
    auto* memory = static_cast<MemoryStreamBytes*>(bytes);
    stream->Release();  // the caller holds the stream
    return memory;
}

}  // namespace tessum

LONG TsTestFailStreamWriteAfter(LONG n) { return g_failWriteAfter.exchange(n < 0 ? 0 : n); }
