#include "features/dimension/dimension_styles.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "features/annotation/class_extension_support.h"
#include "framework/value_object.h"

namespace grivex {

namespace {

constexpr SHORT kStreamVersion = 1;
// An object record's head: the class identifier and the byte count.
constexpr ULONG kRecordHead = sizeof(GUID) + sizeof(ULONG);

// Reads one object record asking for a style. A record that was read to
// its end but gives no style (null, a class that cannot be made or does not
// load, an object that is no style) answers S_OK with no style, so that the
// caller passes it over; a failure to read the record itself is answered.
HRESULT ReadStyleRecord(IStream* stream, ComPtr<IDimensionStyle>& style) {
    ULONGLONG start = 0;
    HRESULT hr = StreamPosition(stream, &start);
    BYTE head[kRecordHead];
    if (SUCCEEDED(hr)) hr = TsStreamRead(stream, head, kRecordHead);
    if (FAILED(hr)) return hr;
    ULONG count = 0;
    std::memcpy(&count, head + sizeof(GUID), sizeof count);
    LARGE_INTEGER back{};
    back.QuadPart = LONGLONG(start);
    hr = stream->Seek(back, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    HRESULT loaded = LoadObject(&style, stream);
    if (SUCCEEDED(loaded)) return S_OK;
    ULONGLONG now = 0;
    hr = StreamPosition(stream, &now);
    if (FAILED(hr)) return hr;
    return now == start + kRecordHead + count ? S_OK : loaded;
}

// The names entered for id (normally one).
std::vector<String> NamesOf(const StringMap& names, LONG id) {
    std::vector<String> found;
    names.ForEach([&](const StringMapNode& node) {
        if (LONG(node.value) == id) found.push_back(node.key);
    });
    return found;
}

}  // namespace

DimensionStyles::~DimensionStyles() { Clear(); }

IDimensionStyle* DimensionStyles::Stored(LONG id) const {
    ULONG_PTR value = 0;
    if (!styles_.Lookup(ULONG(id), &value)) return nullptr;
    return reinterpret_cast<IDimensionStyle*>(value);
}

void DimensionStyles::Enter(LONG id, const WCHAR* name, IDimensionStyle* style) {
    styles_.Set(ULONG(id), reinterpret_cast<ULONG_PTR>(style));
    try {
        names_.Set(name, ULONG(id));
    } catch (...) {
        styles_.Remove(ULONG(id));
        throw;
    }
}

void DimensionStyles::Clear() {
    styles_.ForEach([](const IdMapNode& node) { reinterpret_cast<IDimensionStyle*>(node.value)->Release(); });
    styles_.RemoveAll();
    names_.RemoveAll();
}

HRESULT DimensionStyles::AddStyle(IDimensionStyle* style) {
    if (!style) return E_POINTER;
    BString name;
    HRESULT hr = style->get_Name(&name);
    if (FAILED(hr)) return hr;
    String key = TextOfBstr(name);
    if (names_.Lookup(key, nullptr)) return E_FAIL;
    // Every id is handed out once: none is left after the largest.
    if (lastId_ == INT32_MAX) return E_FAIL;
    ComPtr<IDimensionStyle> stored;
    hr = CopyOf<IDimensionStyle>(style, stored, E_FAIL);
    if (FAILED(hr)) return hr;
    ComPtr<IDimensionStyleImpl> impl = QueryAs<IDimensionStyleImpl>(stored.get());
    if (!impl) return E_NOINTERFACE;
    LONG id = lastId_ + 1;
    hr = impl->put_ID(id);
    if (FAILED(hr)) return hr;
    try {
        Enter(id, key, stored.get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    stored.Detach();
    lastId_ = id;
    dirty = true;
    return S_OK;
}

HRESULT DimensionStyles::GetStyle(LONG id, IDimensionStyle** style) {
    if (!style) return E_POINTER;
    *style = nullptr;
    IDimensionStyle* stored = Stored(id);
    if (!stored) return S_OK;
    ComPtr<IDimensionStyle> copy;
    HRESULT hr = CopyOf<IDimensionStyle>(stored, copy, E_FAIL);
    if (FAILED(hr)) return hr;
    *style = copy.Detach();
    return S_OK;
}

HRESULT DimensionStyles::FindStyle(BSTR name, IDimensionStyle** style) {
    if (!style) return E_POINTER;
    *style = nullptr;
    ULONG id = 0;
    if (!names_.Lookup(TextOfBstr(name), &id)) return S_OK;
    return GetStyle(LONG(id), style);
}

HRESULT DimensionStyles::get_Styles(IEnumDimensionStyle** styles) {
    if (!styles) return E_POINTER;
    *styles = nullptr;
    EnumDimensionStyle* enumerator = nullptr;
    try {
        enumerator = new EnumDimensionStyle;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    bool complete = true;
    styles_.ForEach([&](const IdMapNode& node) {
        if (complete) complete = enumerator->Append(reinterpret_cast<IDimensionStyle*>(node.value));
    });
    IUnknown* unknown = enumerator->InternalUnknown();
    HRESULT hr = complete ? unknown->QueryInterface(IID_IEnumDimensionStyle, reinterpret_cast<void**>(styles))
                          : E_OUTOFMEMORY;
    unknown->Release();
    return hr;
}

HRESULT DimensionStyles::get_DefaultStyleID(LONG* id) { return GetValue(defaultStyleId_, id); }

HRESULT DimensionStyles::put_DefaultStyleID(LONG id) {
    if (id < 0) return E_FAIL;
    if (!Stored(id)) return E_INVALIDARG;
    defaultStyleId_ = id;
    return S_OK;
}

HRESULT DimensionStyles::DeleteStyle(LONG id) {
    if (id == defaultStyleId_) return E_INVALIDARG;
    IDimensionStyle* stored = Stored(id);
    if (!stored) return E_INVALIDARG;
    // The names entered for the id, rather than the name the style bears
    // now: a stored style handed out by the enumerator may have been given
    // another name since, and that one may be another style's.
    for (const String& name : NamesOf(names_, id)) names_.Remove(name);
    styles_.Remove(ULONG(id));
    stored->Release();
    return S_OK;
}

HRESULT DimensionStyles::RenameStyle(LONG id, BSTR name) {
    IDimensionStyle* stored = Stored(id);
    if (!stored) return E_INVALIDARG;
    String key = TextOfBstr(name);
    if (names_.Lookup(key, nullptr)) return E_INVALIDARG;
    std::vector<String> old;
    try {
        old = NamesOf(names_, id);
        names_.Set(key, ULONG(id));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = stored->put_Name(name);
    if (FAILED(hr)) {
        names_.Remove(key);
        return hr;
    }
    for (const String& n : old) names_.Remove(n);
    return S_OK;
}

HRESULT DimensionStyles::GetStyleReference(LONG id, IDimensionStyle** style) {
    if (!style) return E_POINTER;
    *style = Stored(id);
    if (*style) (*style)->AddRef();
    return S_OK;
}

// Version 1, the count, one object record per style in map order, the
// default style id. The first failure is answered, the flag left set: a
// count that promised records which are not there would shift whatever
// the stream holds after the collection.
HRESULT DimensionStyles::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    const SHORT versions[] = {kStreamVersion};
    StreamIO io(stream, versions, clearDirty);
    LONG count = styles_.count;
    io.Row(count);
    styles_.ForEach([&](const IdMapNode& node) {
        ComPtr<IDimensionStyle> style(reinterpret_cast<IDimensionStyle*>(node.value));
        io.Row(style);
    });
    io.Row(defaultStyleId_);
    if (!io.ok()) return io.hr();
    dirty = false;
    return S_OK;
}

// The collection is emptied and marked changed first; the last id is kept,
// so that no id is handed out twice. A failed read of the stream ends Load
// with its code, keeping the styles read so far. Records that give no
// style, and styles whose id or name is held already, are passed over.
// A stream cut off after the styles keeps them and the flag set.
HRESULT DimensionStyles::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    Clear();
    dirty = true;
    StreamIO io(stream, kStreamVersion);
    if (!io.ok()) return E_FAIL;
    LONG count = 0;
    io.Row(count);
    if (!io.ok()) return io.hr();
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDimensionStyle> style;
        HRESULT hr = ReadStyleRecord(stream, style);
        if (FAILED(hr)) return hr;
        if (!style) continue;
        LONG id = 0;
        BString name;
        if (FAILED(style->get_ID(&id)) || FAILED(style->get_Name(&name))) continue;
        String key = TextOfBstr(name);
        if (Stored(id) || names_.Lookup(key, nullptr)) continue;
        try {
            Enter(id, key, style.get());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        style.Detach();
        if (id > lastId_) lastId_ = id;
    }
    LONG defaultId = 0;
    if (SUCCEEDED(TsStreamRead(stream, &defaultId))) {
        defaultStyleId_ = defaultId;
        dirty = false;
    }
    return S_OK;
}

// ---------------------------------------------------------------- enumerator
bool EnumDimensionStyle::Append(IDimensionStyle* style) {
    if (!styles_.Insert(style)) return false;
    style->AddRef();
    return true;
}

HRESULT EnumDimensionStyle::Reset() {
    cursor_ = 0;
    return S_OK;
}

HRESULT EnumDimensionStyle::Next(IDimensionStyle** style) {
    if (!style) return E_POINTER;
    *style = nullptr;
    if (cursor_ >= styles_.count) return S_FALSE;
    HRESULT hr = styles_.data[cursor_]->QueryInterface(IID_IDimensionStyle, reinterpret_cast<void**>(style));
    if (FAILED(hr)) return hr;
    ++cursor_;
    return S_OK;
}

}  // namespace grivex
