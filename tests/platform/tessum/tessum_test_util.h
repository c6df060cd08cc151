// Helpers of the core-library tests: byte views of memory streams, a bare
// stream that can neither seek nor tell its size, scoped environment values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "com_ref.h"
#include "platform/tessum.h"

using Bytes = std::vector<BYTE>;

inline Ref<IObjectStream> NewStream() {
    Ref<IObjectStream> s;
    EXPECT_EQ(CreateMemoryStream(nullptr, &s, TRUE), S_OK);
    return s;
}

// A memory stream holding bytes, at its start.
inline Ref<IObjectStream> StreamOf(const Bytes& bytes) {
    Ref<IObjectStream> s = NewStream();
    if (!bytes.empty()) {
        EXPECT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    return s;
}

inline Bytes Contents(IObjectStream* s) {
    const BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(s->GetBuffer(&data, &size), S_OK);
    return size ? Bytes(data, data + size) : Bytes();
}

inline uint64_t Position(IStream* s) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER pos;
    pos.QuadPart = ~0ull;
    EXPECT_EQ(s->Seek(zero, STREAM_SEEK_CUR, &pos), S_OK);
    return pos.QuadPart;
}

inline void SeekTo(IStream* s, int64_t pos) {
    LARGE_INTEGER li;
    li.QuadPart = pos;
    EXPECT_EQ(s->Seek(li, STREAM_SEEK_SET, nullptr), S_OK);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A stream as a host might hand one over: reads and writes only. Seek and
// Stat answer E_NOTIMPL; a read hands out at most chunk bytes; writes are
// taken until capacity bytes are in, then a write takes nothing.
class BareStream final : public IStream {
public:
    explicit BareStream(Bytes data = {}, ULONG chunk = 0xFFFFFFFFu, size_t capacity = SIZE_MAX)
        : data_(std::move(data)), chunk_(chunk), capacity_(capacity) {}
    HRESULT readResult = S_OK;  // the code a read answers (with what it read)

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* got) override {
        size_t n = std::min<size_t>({cb, chunk_, data_.size() - pos_});
        if (FAILED(readResult)) n = 0;
        std::memcpy(pv, data_.data() + pos_, n);
        pos_ += n;
        if (got) *got = ULONG(n);
        return readResult;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* put) override {
        size_t n = std::min<size_t>(cb, capacity_ - written_.size());
        written_.insert(written_.end(), static_cast<const BYTE*>(pv), static_cast<const BYTE*>(pv) + n);
        if (put) *put = ULONG(n);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    size_t consumed() const { return pos_; }
    const Bytes& written() const { return written_; }

private:
    Bytes data_;
    size_t pos_ = 0;
    ULONG chunk_;
    size_t capacity_;
    Bytes written_;
};

// Sets an environment variable for a scope, putting the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};
