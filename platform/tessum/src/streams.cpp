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


template <class T> void Put(BYTE* buf, size_t at, T v) { std::memcpy(buf + at, &v, sizeof v); }

// The bytes of one record, on the stack when they are few. A buffer the
// heap cannot give is a throw, which the callers' guards turn into
// E_OUTOFMEMORY.
class RecordBuffer {
public:
    explicit RecordBuffer(size_t bytes) : size_(bytes) {
        if (bytes > sizeof small_) {
            large_.resize(bytes);
            data_ = large_.data();
        }
    }
    BYTE* data() { return data_; }
    size_t size() const { return size_; }

private:
    BYTE small_[256];
    std::vector<BYTE> large_;
    BYTE* data_ = small_;
    size_t size_;
};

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

HRESULT StreamRemaining(IStream* stream, uint64_t* left, uint64_t* position) {
    STATSTG st;
    std::memset(&st, 0, sizeof st);
    HRESULT hr = stream->Stat(&st, STATFLAG_NONAME);
    if (st.pwcsName) CoTaskMemFree(st.pwcsName);
    uint64_t pos = 0;
    if (FAILED(hr) || FAILED(StreamPosition(stream, &pos))) return S_FALSE;
    *left = st.cbSize.QuadPart > pos ? st.cbSize.QuadPart - pos : 0;
    if (position) *position = pos;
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

HRESULT StreamReadUnits(IStream* stream, ULONG units, std::u16string* out) {
    const uint64_t bytes = uint64_t(units) * sizeof(WCHAR);
    uint64_t left = 0;
    bool known;
    if (RecordStream* record = RecordStream::From(stream)) {
        if (!record->Holds(bytes)) return STG_E_READFAULT;
        known = true;
    } else {
        known = StreamRemaining(stream, &left) == S_OK;
        if (known && bytes > left) return STG_E_READFAULT;
    }
    std::u16string text;
    try {
        if (known && bytes <= 0xFFFFFFFFu) {
            // The stream holds them all: read them where they go.
            text.resize(units);
            HRESULT hr = units ? ReadFully(stream, reinterpret_cast<BYTE*>(text.data()), ULONG(bytes)) : S_OK;
            if (FAILED(hr)) return hr;
        } else {
            std::string data;
            HRESULT hr = StreamReadBlock(stream, bytes, &data);
            if (FAILED(hr)) return hr;
            text.resize(units);
            if (units) std::memcpy(text.data(), data.data(), data.size());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    out->swap(text);
    return S_OK;
}

HRESULT StreamReadBlock(IStream* stream, uint64_t bytes, std::string* out) {
    uint64_t left = 0;
    if (RecordStream* record = RecordStream::From(stream)) {
        if (!record->Holds(bytes)) return STG_E_READFAULT;
    } else if (StreamRemaining(stream, &left) == S_OK && bytes > left) {
        return STG_E_READFAULT;
    }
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
    RecordBuffer buf(sizeof(ULONG) + s_.size() * sizeof(WCHAR));
    Put(buf.data(), 0, ULONG(s_.size()));
    if (!s_.empty()) std::memcpy(buf.data() + sizeof(ULONG), s_.data(), s_.size() * sizeof(WCHAR));
    // Texts are most of what value objects write inside object records:
    // the record takes the bytes without a call through its stream.
    if (RecordStream* record = RecordStream::From(stream)) return record->Put(buf.data(), buf.size());
    return TsStreamWrite(stream, buf.data(), ULONG(buf.size()));
}

HRESULT String::Read(IStream* stream) {
    if (!stream) return E_POINTER;
    ULONG count = 0;
    std::u16string text;
    if (RecordStream* record = RecordStream::From(stream)) {
        // Inside an object record: the count and the units where they lie.
        HRESULT hr = record->Take(&count, sizeof count);
        if (FAILED(hr)) return hr;
        const uint64_t bytes = uint64_t(count) * sizeof(WCHAR);
        if (!record->Holds(bytes)) return STG_E_READFAULT;
        // The units are there: read straight into the text, whose old units
        // are all overwritten.
        try {
            s_.resize(count);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return record->Take(s_.data(), size_t(bytes));
    }
    HRESULT hr = TsStreamRead(stream, &count);
    if (FAILED(hr)) return hr;
    hr = StreamReadUnits(stream, count, &text);
    if (FAILED(hr)) return hr;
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
    RecordBuffer buf(sizeof(LONG) + size_t(bytes));
    Put(buf.data(), 0, bytes);
    std::memcpy(buf.data() + sizeof(LONG), text, size_t(bytes) - sizeof(WCHAR));
    std::memset(buf.data() + sizeof(LONG) + size_t(bytes) - sizeof(WCHAR), 0, sizeof(WCHAR));
    return TsStreamWrite(stream, buf.data(), ULONG(buf.size()));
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
// The header of a record, with the count still 0.
static void PutHeader(BYTE* head, const CLSID& clsid) {
    std::memcpy(head, &clsid, sizeof clsid);
    std::memset(head + sizeof(GUID), 0, sizeof(ULONG));
}

// Object records nest at most kTsMaxRecordDepth levels on a thread: an
// object that holds itself, or a stream built to nest without end, stops
// there instead of at the end of the stack.
// Looked at twice per record: initial-exec keeps that a plain load instead
// of a call into the dynamic loader (the few bytes come from the static
// TLS reserve even when the library is loaded late).
[[gnu::tls_model("initial-exec")]] static thread_local int recordDepth = 0;

class RecordLevel {
public:
    RecordLevel() : deeper_(++recordDepth > kTsMaxRecordDepth) {}
    ~RecordLevel() { --recordDepth; }
    RecordLevel(const RecordLevel&) = delete;
    RecordLevel& operator=(const RecordLevel&) = delete;
    bool tooDeep() const { return deeper_; }

private:
    bool deeper_;
};

HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    RecordLevel level;
    if (level.tooDeep()) return TS_E_TOODEEP;
    RecordStream* holder = RecordStream::From(stream);
    if (!object) {
        BYTE head[kObjectHeader];
        PutHeader(head, CLSID_NULL);
        return holder ? holder->Put(head, kObjectHeader) : TsStreamWrite(stream, head, kObjectHeader);
    }

    IPersistStream* persist = nullptr;
    HRESULT hr = object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (FAILED(hr)) return hr;
    if (!persist) return E_NOINTERFACE;
    CLSID clsid = CLSID_NULL;
    hr = persist->GetClassID(&clsid);
    // A record is made in memory and goes into the stream with one Write,
    // the count put in before: inside a record being saved, into that
    // record's bytes directly; else into a record stream of its own. The
    // stream must be one that can seek, as the format has always asked of
    // a stream that holds records.
    // A memory stream of ours lends its buffer when the record goes at its
    // end, so that nothing is copied; the record still counts as the one
    // write it stands for.
    RecordStream* record = holder;
    MemoryStreamBytes* memory = nullptr;
    uint64_t start = 0;
    if (SUCCEEDED(hr) && !holder) {
        hr = StreamPosition(stream, &start);
        if (SUCCEEDED(hr)) {
            try {
                memory = MemoryStreamOf(stream);
                if (memory && memory->Position() != memory->Size()) memory = nullptr;
                keloOndrelVersion version = TsStreamGetDocumentVersion(stream);
                record = memory ? RecordStream::Borrowing(memory->Storage(), version) : RecordStream::Writer(version);
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (FAILED(hr)) {
        persist->Release();
        return hr;
    }
    const size_t at = record->Position();
    BYTE head[kObjectHeader];
    PutHeader(head, clsid);
    hr = record->Put(head, kObjectHeader);
    if (SUCCEEDED(hr)) hr = persist->Save(record, clearDirty);
    persist->Release();
    size_t end = record->Position();
    if (SUCCEEDED(hr) && end < at + kObjectHeader) hr = E_UNEXPECTED;  // the object moved back over its header
    if (SUCCEEDED(hr) && end - at - kObjectHeader > 0xFFFFFFFFu) hr = STG_E_MEDIUMFULL;
    if (SUCCEEDED(hr)) {
        ULONG count = ULONG(end - at - kObjectHeader);
        if (record->Size() < at + kObjectHeader) hr = E_UNEXPECTED;  // the object cut its header off
        else record->Patch(at + sizeof(GUID), &count, sizeof count);
    }
    if (memory) {
        if (SUCCEEDED(hr) && memory->WriteFails()) hr = STG_E_MEDIUMFULL;
        // A record that failed leaves the stream as it was.
        ByteBuffer& storage = memory->Storage();
        record->Return(storage);
        if (SUCCEEDED(hr) && end > 0xFFFFFFFFu) hr = STG_E_MEDIUMFULL;
        if (FAILED(hr)) storage.resize(at);
        memory->MoveTo(FAILED(hr) ? at : end);
    } else if (SUCCEEDED(hr) && !holder) {
        hr = TsStreamWrite(stream, record->Bytes(), ULONG(end));
    }
    if (!holder) record->Release();
    return hr;
}

// The bytes of a record, for its object to load from, and the stream moved
// past them: inside a record or a memory stream of ours where they lie,
// else read with one Read (in bounded pieces when the stream cannot tell
// its size, so that a lying count never makes us allocate more than the
// stream holds). *more tells whether the stream had bytes after them.
static HRESULT RecordBytes(IStream* stream, RecordStream* holder, ULONG count, RecordStream** record, bool* more) {
    *record = nullptr;
    *more = false;
    if (holder) {
        size_t left = holder->Size() > holder->Position() ? holder->Size() - holder->Position() : 0;
        if (count > left) return STG_E_READFAULT;
        *more = left > count;
        *record = RecordStream::View(stream, holder->Bytes() + holder->Position(), count, holder->version());
        holder->MoveTo(holder->Position() + count);
        return S_OK;
    }
    if (MemoryStreamBytes* memory = MemoryStreamOf(stream)) {
        size_t left = memory->Size() > memory->Position() ? memory->Size() - memory->Position() : 0;
        if (count > left) return STG_E_READFAULT;
        *more = left > count;
        *record = RecordStream::View(stream, memory->Bytes() + memory->Position(), count,
                                     TsStreamGetDocumentVersion(stream));
        memory->MoveTo(memory->Position() + count);
        return S_OK;
    }
    uint64_t left = 0;
    bool sized = StreamRemaining(stream, &left) == S_OK;
    if (sized && count > left) return STG_E_READFAULT;
    *more = sized && left > count;
    std::string bytes;
    HRESULT hr = StreamReadBlock(stream, count, &bytes);
    if (FAILED(hr)) return hr;
    *record = RecordStream::Owning(std::move(bytes), TsStreamGetDocumentVersion(stream));
    return S_OK;
}

// The class objects one load has used, kept until its outermost record
// is read: a stream of many records makes thousands of objects of a few
// classes, and each look-up by class identifier (table, providers,
// registry) costs more than the object. What a load starts with is what
// it uses; a class registered or revoked meanwhile counts from the next
// load on.
class LoadClasses {
public:
    LoadClasses() { ++t_.depth; }
    ~LoadClasses() {
        if (--t_.depth > 0) return;
        for (int i = 0; i < t_.count; ++i) t_.entries[i].factory->Release();
        t_.count = 0;
    }
    LoadClasses(const LoadClasses&) = delete;
    LoadClasses& operator=(const LoadClasses&) = delete;

    // A new object of clsid (its IUnknown), as TsCreateInstance makes it.
    HRESULT Create(const CLSID& clsid, IUnknown* outer, IUnknown** unk) {
        *unk = nullptr;
        IClassFactory* factory = Find(clsid);
        bool kept = factory != nullptr;
        if (!factory) {
            HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory));
            if (FAILED(hr)) return hr;
            if (!factory) return E_UNEXPECTED;
            kept = Keep(clsid, factory);
        }
        HRESULT hr = factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(unk));
        if (!kept) factory->Release();
        if (FAILED(hr)) {
            *unk = nullptr;
            return hr;
        }
        if (!*unk) return E_UNEXPECTED;
        if (!outer && FAILED(hr = OleRun(*unk))) {
            (*unk)->Release();
            *unk = nullptr;
        }
        return hr;
    }

private:
    static constexpr int kKept = 8;
    struct Entry {
        CLSID clsid;
        IClassFactory* factory;
    };
    // Plain data, constant-initialised: no initialisation call on each
    // access, and initial-exec keeps each access a load from the thread
    // pointer.
    struct Kept {
        int depth;
        int count;
        Entry entries[kKept];
    };
    // Newest first: the classes met last are those of the innermost
    // records, which a holder's items repeat most.
    IClassFactory* Find(const CLSID& clsid) {
        for (int i = t_.count - 1; i >= 0; --i)
            if (t_.entries[i].clsid == clsid) return t_.entries[i].factory;
        return nullptr;
    }
    bool Keep(const CLSID& clsid, IClassFactory* factory) {
        if (t_.count == kKept) return false;
        t_.entries[t_.count++] = {clsid, factory};
        return true;
    }
    [[gnu::tls_model("initial-exec")]] static thread_local Kept t_;
};
[[gnu::tls_model("initial-exec")]] thread_local LoadClasses::Kept LoadClasses::t_{};

HRESULT LoadObject(IUnknown** object, REFIID riid, IStream* stream, IUnknown* outer) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!stream) return E_POINTER;
    RecordLevel level;
    if (level.tooDeep()) return TS_E_STREAMCORRUPT;
    LoadClasses classes;
    try {
        // The header in one read.
        BYTE head[kObjectHeader];
        RecordStream* holder = RecordStream::From(stream);
        HRESULT hr = holder ? holder->Take(head, kObjectHeader) : TsStreamRead(stream, head, kObjectHeader);
        if (FAILED(hr)) return hr;
        CLSID clsid;
        ULONG count;
        std::memcpy(&clsid, head, sizeof clsid);
        std::memcpy(&count, head + sizeof(GUID), sizeof count);
        if (clsid == CLSID_NULL) return count == 0 ? S_OK : TS_E_STREAMCORRUPT;

        // The data next: an object we cannot make still leaves the stream
        // at the record's end, so that the holder can go on with what
        // follows.
        RecordStream* record = nullptr;
        bool more = false;
        hr = RecordBytes(stream, holder, count, &record, &more);
        if (FAILED(hr)) return hr;
        IUnknown* unk = nullptr;
        IPersistStream* persist = nullptr;
        hr = classes.Create(clsid, outer, &unk);
        if (SUCCEEDED(hr)) hr = unk->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
        if (SUCCEEDED(hr) && !persist) hr = E_NOINTERFACE;
        if (SUCCEEDED(hr)) {
            hr = persist->Load(record);
            persist->Release();
            record->Loaded();
            // An object that wanted more than its record holds read what
            // belongs to whatever follows: the record is corrupt. (One that
            // ran into the end of the stream itself reports that.)
            if (record->overread() && (SUCCEEDED(hr) || more)) hr = TS_E_STREAMCORRUPT;
        }
        record->Release();
        if (SUCCEEDED(hr) && riid == IID_IUnknown) {
            // What the class object handed out is the object's IUnknown.
            *object = unk;
            return S_OK;
        }
        if (SUCCEEDED(hr)) hr = unk->QueryInterface(riid, reinterpret_cast<void**>(object));
        if (unk) unk->Release();
        if (FAILED(hr)) *object = nullptr;
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
