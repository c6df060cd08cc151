// Stream helpers: whole-value reads and writes, document versions, the two
// text records and the object record (formats in docs/FORMATS.md).
#include <bit>
#include <new>
#include <vector>

#include "internal.h"

// Values travel in the stream as they lie in memory: the platform is
// little-endian, as the formats are.
static_assert(std::endian::native == std::endian::little, "stream formats are little-endian");

namespace {

constexpr ULONG kChunk = 64 * 1024;
constexpr ULONG kObjectHeader = sizeof(GUID) + sizeof(ULONG);

// Reads until bytes are in or the stream has no more; a stream may hand out
// fewer bytes than asked on one call without having ended.
HRESULT ReadFully(IStream* stream, BYTE* buf, ULONG bytes) {
    ULONG total = 0;
    while (total < bytes) {
        ULONG n = 0;
        HRESULT hr = stream->Read(buf + total, bytes - total, &n);
        if (n > bytes - total) n = bytes - total;
        total += n;
        if (FAILED(hr)) return hr;
        if (n == 0) break;
    }
    return total == bytes ? S_OK : STG_E_READFAULT;
}

HRESULT WriteFully(IStream* stream, const BYTE* buf, ULONG bytes, ULONG* done) {
    ULONG total = 0;
    HRESULT hr = S_OK;
    while (total < bytes) {
        ULONG n = 0;
        hr = stream->Write(buf + total, bytes - total, &n);
        if (n > bytes - total) n = bytes - total;
        total += n;
        if (FAILED(hr)) break;
        if (n == 0) {
            hr = STG_E_WRITEFAULT;
            break;
        }
    }
    if (done) *done = total;
    return FAILED(hr) ? hr : S_OK;
}

// A buffer of the stream's own; a count from a caller must not throw out of
// the library.
bool Allocate(std::vector<BYTE>& buf, size_t bytes) {
    try {
        buf.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

HRESULT Seek(IStream* stream, uint64_t pos) {
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(pos);
    return stream->Seek(li, STREAM_SEEK_SET, nullptr);
}

template <class T> void Put(std::vector<BYTE>& buf, size_t at, T v) { std::memcpy(buf.data() + at, &v, sizeof v); }

HRESULT WriteBuffer(IStream* stream, const std::vector<BYTE>& buf) {
    return TsStreamWrite(stream, buf.data(), ULONG(buf.size()));
}

}  // namespace

namespace tessum {

HRESULT StreamPosition(IStream* stream, uint64_t* pos) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &at);
    if (SUCCEEDED(hr)) *pos = at.QuadPart;
    return hr;
}

HRESULT StreamRemaining(IStream* stream, uint64_t* left) {
    STATSTG st;
    std::memset(&st, 0, sizeof st);
    HRESULT hr = stream->Stat(&st, STATFLAG_NONAME);
    if (st.pwcsName) CoTaskMemFree(st.pwcsName);
    uint64_t pos = 0;
    if (FAILED(hr) || FAILED(StreamPosition(stream, &pos))) return S_FALSE;
    *left = st.cbSize.QuadPart > pos ? st.cbSize.QuadPart - pos : 0;
    return S_OK;
}

HRESULT StreamSkip(IStream* stream, uint64_t bytes) {
    if (bytes == 0) return S_OK;
    uint64_t left = 0;
    if (StreamRemaining(stream, &left) == S_OK && bytes > left) return STG_E_READFAULT;
    LARGE_INTEGER move;
    move.QuadPart = LONGLONG(bytes);
    if (SUCCEEDED(stream->Seek(move, STREAM_SEEK_CUR, nullptr))) return S_OK;
    BYTE drop[4096];
    while (bytes > 0) {
        ULONG n = bytes < sizeof drop ? ULONG(bytes) : ULONG(sizeof drop);
        HRESULT hr = ReadFully(stream, drop, n);
        if (FAILED(hr)) return hr;
        bytes -= n;
    }
    return S_OK;
}

HRESULT StreamReadBlock(IStream* stream, uint64_t bytes, std::string* out) {
    uint64_t left = 0;
    if (StreamRemaining(stream, &left) == S_OK && bytes > left) return STG_E_READFAULT;
    std::string data;
    try {
        while (data.size() < bytes) {
            uint64_t rest = bytes - data.size();
            ULONG n = rest < kChunk ? ULONG(rest) : kChunk;
            size_t at = data.size();
            data.resize(at + n);
            HRESULT hr = ReadFully(stream, reinterpret_cast<BYTE*>(data.data() + at), n);
            if (FAILED(hr)) return hr;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    out->swap(data);
    return S_OK;
}

}  // namespace tessum

using namespace tessum;

// ---------------------------------------------------------------- raw values
HRESULT TsStreamRead(IStream* stream, void* data, ULONG bytes, ULONG* done) {
    if (done) *done = 0;
    if (!stream || (!data && bytes)) return E_POINTER;
    if (bytes == 0) return S_OK;
    // Into a buffer of our own first, so that a short read leaves the
    // caller's value as it was.
    BYTE small[64];
    std::vector<BYTE> large;
    BYTE* buf = small;
    if (bytes > sizeof small) {
        if (!Allocate(large, bytes)) return E_OUTOFMEMORY;
        buf = large.data();
    }
    HRESULT hr = ReadFully(stream, buf, bytes);
    if (FAILED(hr)) return hr;
    std::memcpy(data, buf, bytes);
    if (done) *done = bytes;
    return S_OK;
}

HRESULT TsStreamWrite(IStream* stream, const void* data, ULONG bytes, ULONG* done) {
    if (done) *done = 0;
    if (!stream || (!data && bytes)) return E_POINTER;
    if (bytes == 0) return S_OK;
    return WriteFully(stream, static_cast<const BYTE*>(data), bytes, done);
}

HRESULT TsStreamRead(IStream* stream, bool* value, ULONG count, ULONG* done) {
    if (done) *done = 0;
    if (!value && count) return E_POINTER;
    std::vector<BYTE> bytes;
    if (!Allocate(bytes, count)) return E_OUTOFMEMORY;
    HRESULT hr = TsStreamRead(stream, bytes.data(), count);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < count; ++i) value[i] = bytes[i] != 0;
    if (done) *done = count;
    return S_OK;
}

HRESULT TsStreamWrite(IStream* stream, const bool* value, ULONG count, ULONG* done) {
    if (done) *done = 0;
    if (!value && count) return E_POINTER;
    std::vector<BYTE> bytes;
    if (!Allocate(bytes, count)) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i) bytes[i] = value[i] ? 1 : 0;
    return TsStreamWrite(stream, bytes.data(), count, done);
}

// ---------------------------------------------------------------- versions
keloOndrelVersion TsStreamGetDocumentVersion(IStream* stream) {
    keloOndrelVersion v = keloOndrelVersionCurrent;
    IDocumentVersion* dv = nullptr;
    if (stream && SUCCEEDED(stream->QueryInterface(IID_IDocumentVersion, reinterpret_cast<void**>(&dv))) && dv) {
        keloOndrelVersion got = keloOndrelVersionCurrent;
        if (SUCCEEDED(dv->get_DocumentVersion(&got))) v = got;
        dv->Release();
    }
    return v;
}

// An empty table has no entry to give: -1, the "not supported" marker.
SHORT TsStreamGetSaveVersion(keloOndrelVersion doc, SHORT n, const SHORT* table) {
    if (!table || n <= 0) return -1;
    if (doc < 0) return table[0];
    return doc >= n ? table[n - 1] : table[doc];
}

// ---------------------------------------------------------------- texts
// String record: ULONG count of UTF-16 units, then the units.
HRESULT String::Write(IStream* stream) const {
    if (!stream) return E_POINTER;
    if (s_.size() > (0xFFFFFFFFu - sizeof(ULONG)) / sizeof(WCHAR)) return E_INVALIDARG;
    std::vector<BYTE> buf(sizeof(ULONG) + s_.size() * sizeof(WCHAR));
    Put(buf, 0, ULONG(s_.size()));
    if (!s_.empty()) std::memcpy(buf.data() + sizeof(ULONG), s_.data(), s_.size() * sizeof(WCHAR));
    return WriteBuffer(stream, buf);
}

HRESULT String::Read(IStream* stream) {
    if (!stream) return E_POINTER;
    ULONG count = 0;
    HRESULT hr = TsStreamRead(stream, &count);
    if (FAILED(hr)) return hr;
    std::string bytes;
    hr = StreamReadBlock(stream, uint64_t(count) * sizeof(WCHAR), &bytes);
    if (FAILED(hr)) return hr;
    std::u16string text(count, u'\0');
    if (count) std::memcpy(text.data(), bytes.data(), bytes.size());
    s_.swap(text);
    return S_OK;
}

// BSTR record: LONG byte count including the terminating NUL unit, then
// those bytes; a null BSTR is the count 0 alone.
HRESULT WriteString(BSTR text, IStream* stream) {
    if (!stream) return E_POINTER;
    if (!text) {
        ULONG zero = 0;
        return TsStreamWrite(stream, &zero);
    }
    uint64_t units = uint64_t(SysStringLen(text)) + 1;
    if (units * sizeof(WCHAR) > 0x7FFFFFFFu) return E_INVALIDARG;
    LONG bytes = LONG(units * sizeof(WCHAR));
    std::vector<BYTE> buf(sizeof(LONG) + size_t(bytes));
    Put(buf, 0, bytes);
    std::memcpy(buf.data() + sizeof(LONG), text, size_t(bytes) - sizeof(WCHAR));  // the NUL stays 0
    return WriteBuffer(stream, buf);
}

HRESULT ReadString(BSTR* text, IStream* stream) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!stream) return E_POINTER;
    LONG bytes = 0;
    HRESULT hr = TsStreamRead(stream, &bytes);
    if (FAILED(hr)) return hr;
    if (bytes == 0) return S_OK;
    if (bytes < 0 || bytes % 2) return TS_E_STREAMCORRUPT;
    std::string data;
    hr = StreamReadBlock(stream, uint64_t(bytes), &data);
    if (FAILED(hr)) return hr;
    UINT units = UINT(bytes / 2) - 1;
    if (data[size_t(bytes) - 1] != 0 || data[size_t(bytes) - 2] != 0) return TS_E_STREAMCORRUPT;
    BSTR b = SysAllocStringByteLen(data.data(), units * UINT(sizeof(WCHAR)));
    if (!b) return E_OUTOFMEMORY;
    *text = b;
    return S_OK;
}

// ---------------------------------------------------------------- objects
// Object record: CLSID, ULONG byte count of the object's data, the data.
static HRESULT WriteObjectHeader(IStream* stream, const CLSID& clsid, ULONG count) {
    std::vector<BYTE> buf(kObjectHeader);
    Put(buf, 0, clsid);
    Put(buf, sizeof(GUID), count);
    return WriteBuffer(stream, buf);
}

HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    if (!object) return WriteObjectHeader(stream, CLSID_NULL, 0);

    IPersistStream* persist = nullptr;
    HRESULT hr = object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (FAILED(hr)) return hr;
    if (!persist) return E_NOINTERFACE;
    CLSID clsid = CLSID_NULL;
    uint64_t start = 0, end = 0;
    hr = persist->GetClassID(&clsid);
    // The count is patched in once the data is written: the stream must seek.
    if (SUCCEEDED(hr)) hr = StreamPosition(stream, &start);
    if (SUCCEEDED(hr)) hr = WriteObjectHeader(stream, clsid, 0);
    if (SUCCEEDED(hr)) hr = persist->Save(stream, clearDirty);
    persist->Release();
    if (SUCCEEDED(hr)) hr = StreamPosition(stream, &end);
    if (FAILED(hr)) return hr;
    if (end < start + kObjectHeader) return E_UNEXPECTED;  // the object moved back over its header
    uint64_t count = end - start - kObjectHeader;
    if (count > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    ULONG count32 = ULONG(count);
    hr = Seek(stream, start + sizeof(GUID));
    if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &count32);
    if (SUCCEEDED(hr)) hr = Seek(stream, end);
    return hr;
}

HRESULT LoadObject(IUnknown** object, REFIID riid, IStream* stream, IUnknown* outer) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!stream) return E_POINTER;
    BYTE head[kObjectHeader];
    HRESULT hr = TsStreamRead(stream, head, kObjectHeader);
    if (FAILED(hr)) return hr;
    CLSID clsid;
    ULONG count;
    std::memcpy(&clsid, head, sizeof clsid);
    std::memcpy(&count, head + sizeof(GUID), sizeof count);
    if (clsid == CLSID_NULL) return count == 0 ? S_OK : TS_E_STREAMCORRUPT;

    uint64_t left = 0;
    if (StreamRemaining(stream, &left) == S_OK && count > left) return STG_E_READFAULT;
    uint64_t start = 0;
    bool placed = SUCCEEDED(StreamPosition(stream, &start));

    IUnknown* unk = nullptr;
    IPersistStream* persist = nullptr;
    hr = TsCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (SUCCEEDED(hr) && !unk) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = unk->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr) && !persist) hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        // An object we cannot make still leaves the stream at the record's
        // end, so that the holder could go on with what follows.
        if (unk) unk->Release();
        StreamSkip(stream, count);
        return hr;
    }
    hr = persist->Load(stream);
    persist->Release();
    if (SUCCEEDED(hr) && placed) {
        // A stream that cannot tell its position cannot be checked: the
        // object's own reading is trusted then.
        uint64_t end = 0;
        hr = StreamPosition(stream, &end);
        if (SUCCEEDED(hr) && (end < start || end - start > count)) hr = TS_E_STREAMCORRUPT;
        if (SUCCEEDED(hr)) hr = StreamSkip(stream, count - (end - start));
    }
    if (SUCCEEDED(hr)) hr = unk->QueryInterface(riid, reinterpret_cast<void**>(object));
    unk->Release();
    if (FAILED(hr)) *object = nullptr;
    return hr;
}
