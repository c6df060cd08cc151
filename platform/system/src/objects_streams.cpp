// The memory blob stream and the object stream (see platform/objects.h).
#include "platform/objects.h"
#include "value_object.h"

namespace ksys {
namespace {

// A stream whose operations all go to another stream, Target() (null: none,
// and every operation answers E_UNEXPECTED).
template <class Derived, class Itf, class... Extra>
class ForwardingStream : public ComObject<Derived, Itf, Extra...> {
public:
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
        return Call([&](IStream* s) { return s->Read(pv, cb, read); }, read);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        return Call([&](IStream* s) { return s->Write(pv, cb, written); }, written);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        return Call([&](IStream* s) { return s->Seek(move, origin, newPos); });
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        return Call([&](IStream* s) { return s->SetSize(size); });
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        return Call([&](IStream* s) { return s->CopyTo(dest, cb, read, written); });
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override {
        return Call([&](IStream* s) { return s->Commit(flags); });
    }
    HRESULT STDMETHODCALLTYPE Revert() override {
        return Call([&](IStream* s) { return s->Revert(); });
    }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override {
        return Call([&](IStream* s) { return s->LockRegion(offset, cb, type); });
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override {
        return Call([&](IStream* s) { return s->UnlockRegion(offset, cb, type); });
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
        return Call([&](IStream* s) { return s->Stat(stat, flags); });
    }
    // Clone dispatches through the derived type, so a class changes what a clone is by declaring
    // its own CloneTarget, which hides the one below without a virtual call. The result is cleared
    // first, so every failing path leaves the caller with null.
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
        if (clone) *clone = nullptr;
        return static_cast<Derived*>(this)->CloneTarget(clone);
    }
    HRESULT CloneTarget(IStream** clone) {
        return Call([&](IStream* s) { return s->Clone(clone); });
    }

private:
    // Looks up the target anew on each call, so a stream swapped in between calls takes effect at
    // once. Read and Write pass their count as done, so that without a target the caller sees 0
    // bytes moved instead of an unset value.
    template <class F> HRESULT Call(F&& f, ULONG* done = nullptr) {
        IStream* target = static_cast<Derived*>(this)->Target();
        if (target) return f(target);
        if (done) *done = 0;
        return E_UNEXPECTED;
    }
};

// The version is only a number carried beside the bytes: it is stored, returned and handed on to
// clones, and changing it alters none of the bytes.
class MemoryBlobStream final
    : public ForwardingStream<MemoryBlobStream, IMemoryBlobStream, IBlobStreamVersion> {
public:
    static constexpr const CLSID& kClsid = CLSID_MemoryBlobStream;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The bytes live in a memory stream of the core library.
    MemoryBlobStream() { CreateMemoryStream(nullptr, &memory_, TRUE); }
    IStream* Target() { return memory_.get(); }

    // A clone is a blob stream too, over a copy of the bytes, at the same
    // position and version.
    HRESULT CloneTarget(IStream** clone) {
        if (!clone) return E_POINTER;
        if (!memory_) return E_UNEXPECTED;
        return GuardAlloc([&] {
            ComPtr<IStream> bytes;
            HRESULT hr = memory_->Clone(&bytes);
            if (FAILED(hr)) return hr;
            // The copy comes back as a plain IStream, but get_Memory needs GetBuffer, so it must
            // also offer IObjectStream; one that does not is refused.
            ComPtr<IObjectStream> copy = bytes.As<IObjectStream>();
            if (!copy) return E_UNEXPECTED;
            // The private constructor takes over the cloned bytes instead of creating an empty
            // stream. The version is copied by value, so a later put_Version on either stream
            // leaves the other as it was.
            MemoryBlobStream* made = new MemoryBlobStream(std::move(copy), version_);
            *clone = static_cast<IMemoryBlobStream*>(made);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE put_Version(LONG version) override {
        version_ = version;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Version(LONG* version) override { return Answer(version, version_); }

    // Both results are required, and both are cleared before anything can fail. GetBuffer fills
    // the size itself, while the data pointer is set only on success. No copy is made here: the
    // caller receives the pointer that the underlying stream gave.
    HRESULT STDMETHODCALLTYPE get_Memory(BYTE** data, ULONG* size) override {
        if (!data || !size) return E_POINTER;
        *data = nullptr;
        *size = 0;
        if (!memory_) return E_UNEXPECTED;
        const BYTE* bytes = nullptr;
        HRESULT hr = memory_->GetBuffer(&bytes, size);
        if (SUCCEEDED(hr)) *data = const_cast<BYTE*>(bytes);
        return hr;
    }

private:
    MemoryBlobStream(ComPtr<IObjectStream> memory, LONG version) : memory_(std::move(memory)), version_(version) {}

    // The constructor cannot return a failure, so null here stands for one: Target() then gives
    // null and the forwarded calls answer E_UNEXPECTED, as do CloneTarget and get_Memory.
    ComPtr<IObjectStream> memory_;
    LONG version_ = 2;
};

// Starts with no stream below it, so the forwarded calls answer E_UNEXPECTED until putref_Stream
// has supplied one. It keeps the inherited CloneTarget, so its clone is a clone of the stream
// below and not another ObjectStream.
class ObjectStream final : public ForwardingStream<ObjectStream, ILayeredStream> {
public:
    static constexpr const CLSID& kClsid = CLSID_ObjectStream;
    static constexpr const WCHAR* kTypeName = nullptr;

    IStream* Target() { return stream_.get(); }

    HRESULT STDMETHODCALLTYPE get_Stream(IStream** stream) override { return stream_.CopyTo(stream); }
    HRESULT STDMETHODCALLTYPE putref_Stream(IStream* stream) override {
        // A stream that leads back here would send every call round for
        // ever.
        ComPtr<IStream> below(stream);
        // Walks down the layers before anything is stored, so a refused stream leaves the old one
        // in place. If A already lies over B, giving A to B finds A first, then B through A's
        // get_Stream, and is refused. A null stream skips the walk and simply detaches the current
        // one.
        while (below) {
            // One object can show different pointers for its different interfaces, so object
            // identity is compared and not the pointers.
            if (KsysSameObject(below.get(), RootUnknown())) return E_INVALIDARG;
            ComPtr<ILayeredStream> layer = below.As<ILayeredStream>();
            ComPtr<IStream> next;
            // The walk ends at the first stream that is not itself a layer, or whose layer cannot
            // tell what is below it.
            if (!layer || FAILED(layer->get_Stream(&next))) break;
            below = next;
        }
        stream_.Reset(stream);
        return S_OK;
    }

private:
    ComPtr<IStream> stream_;
};

const Classes<MemoryBlobStream, ObjectStream> registered;

}  // namespace
}  // namespace ksys
