/*
 * Builds a stream in memory out of typed records and gives its raw bytes back. The constructor
 * decides by the document version whether stream_ is the memory stream itself or a VersionedStream
 * around it; the writers, Position and Rewind go through stream_, while bytes reads the buffer of
 * memory_. Both pointers see one content and one position, because the wrapper forwards each
 * stream call. Records chain, as they return the stream, and a reader needs Rewind first.
 */
#include "test_stream.h"

#include <atomic>

#include <gtest/gtest.h>

#include "fake_object.h"

namespace {

// Passes every call to a memory stream and tells a document version of its
// own, which need not be one the memory stream would take.
class VersionedStream final : public FakeObject<IStream, IDocumentVersion> {
public:
    // Holds a reference of its own on the memory stream until the destructor, so TestStream may
    // release its two pointers in either order.
    VersionedStream(IStream* inner, LONG version) : inner_(inner), version_(version) { inner_->AddRef(); }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* done) override { return inner_->Read(pv, cb, done); }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* done) override {
        return inner_->Write(pv, cb, done);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override {
        return inner_->Seek(move, origin, pos);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* r, ULARGE_INTEGER* w) override {
        return inner_->CopyTo(to, cb, r, w);
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner_->Commit(flags); }
    HRESULT STDMETHODCALLTYPE Revert() override { return inner_->Revert(); }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override {
        return inner_->LockRegion(o, cb, t);
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override {
        return inner_->UnlockRegion(o, cb, t);
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override { return inner_->Stat(stat, flag); }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override { return inner_->Clone(out); }

    HRESULT STDMETHODCALLTYPE get_DocumentVersion(keloOndrelVersion* version) override {
        if (!version) return E_POINTER;
        *version = static_cast<keloOndrelVersion>(version_);
        return S_OK;
    }
    // Takes any value without a range check, which is the reason for this class;
    // get_DocumentVersion casts the same number back.
    HRESULT STDMETHODCALLTYPE put_DocumentVersion(keloOndrelVersion version) override {
        version_ = version;
        return S_OK;
    }

private:
    ~VersionedStream() override { inner_->Release(); }
    IStream* inner_;
    LONG version_;
};

}  // namespace

TestStream::TestStream(LONG documentVersion) {
    EXPECT_EQ(S_OK, CreateMemoryStream(nullptr, &memory_, TRUE));
    // Both ends of the range count as known versions and are set on the memory stream itself. A
    // number below or above it goes to the wrapper.
    if (documentVersion >= keloOndrelVersionPre90 && documentVersion <= keloOndrelVersion101) {
        IDocumentVersion* version = nullptr;
        EXPECT_EQ(S_OK, memory_->QueryInterface(IID_IDocumentVersion, reinterpret_cast<void**>(&version)));
        EXPECT_EQ(S_OK, version->put_DocumentVersion(static_cast<keloOndrelVersion>(documentVersion)));
        version->Release();
        stream_ = memory_;
        // A second reference to the same object, so that the destructor can release stream_ and
        // memory_ alike in both branches.
        stream_->AddRef();
    } else {
        stream_ = new VersionedStream(memory_, documentVersion);
    }
}

TestStream::~TestStream() {
    stream_->Release();
    memory_->Release();
}

// A failed write here, as in the other record methods, fails the test without stopping it, and the
// chain goes on.
TestStream& TestStream::Short(SHORT value) {
    EXPECT_EQ(S_OK, TsStreamWrite(stream_, &value));
    return *this;
}
TestStream& TestStream::Long(LONG value) {
    EXPECT_EQ(S_OK, TsStreamWrite(stream_, &value));
    return *this;
}
TestStream& TestStream::Double(double value) {
    EXPECT_EQ(S_OK, TsStreamWrite(stream_, &value));
    return *this;
}
TestStream& TestStream::Text(const WCHAR* text) {
    EXPECT_EQ(S_OK, String(text).Write(stream_));
    return *this;
}
TestStream& TestStream::Object(IUnknown* object) {
    EXPECT_EQ(S_OK, SaveObject(object, stream_, FALSE));
    return *this;
}
TestStream& TestStream::Raw(const Bytes& bytes) {
    // The data pointer of an empty vector may be null, so nothing is written for it.
    if (!bytes.empty()) {
        EXPECT_EQ(S_OK, TsStreamWrite(stream_, bytes.data(), ULONG(bytes.size())));
    }
    return *this;
}

// Copies the buffer, so the result stays valid when more is written later. It asks memory_ because
// GetBuffer is not part of the IStream that stream_ offers.
Bytes TestStream::bytes() const {
    const BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(S_OK, memory_->GetBuffer(&data, &size));
    return Bytes(data, data + size);
}

ULONG TestStream::Position() const {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER pos;
    pos.QuadPart = 0;
    // Moving by zero from the current place only reports the position: after Raw with 3 bytes on a
    // new stream it is 3.
    EXPECT_EQ(S_OK, stream_->Seek(zero, STREAM_SEEK_CUR, &pos));
    return ULONG(pos.QuadPart);
}

// Counts the whole content, not the part before the position: 20 bytes written and rewound give
// Position 0 and Size 20.
ULONG TestStream::Size() const { return ULONG(bytes().size()); }

void TestStream::Rewind() {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(S_OK, stream_->Seek(zero, STREAM_SEEK_SET, nullptr));
}
