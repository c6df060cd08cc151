// Stand-in for the suite's core library: stream helpers with document
// versions, object records, text records, memory streams, instance creation,
// XML namespaces, localized resources, categories, unit conversion, hashing,
// registry integers and the value classes used by every component.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <string_view>
#include <vector>

#include "platform/com.h"
#include "platform/registry.h"
#include "platform/system.h"

#if defined(TESSUM_BUILD)
#define TS_API __attribute__((visibility("default")))
#else
#define TS_API
#endif

// A stream record that contradicts itself (a text record without its
// terminator, an object that read past its record's end, a null object
// record with data): the value of the platform's "document corrupt" code.
constexpr HRESULT TS_E_STREAMCORRUPT = (HRESULT)0x80030109u;
// An object record nested deeper than object records go (256 levels, the
// outermost being 1) when saving: HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW).
// It also stops an object that holds itself. Loading such a stream is
// TS_E_STREAMCORRUPT.
constexpr HRESULT TS_E_TOODEEP = (HRESULT)0x800703E9u;
constexpr int kTsMaxRecordDepth = 256;

// ---------------------------------------------------------------- value classes
// A wide text owned by value. Never null; empty when it holds nothing.
class TS_API String {
public:
    String() = default;
    String(const WCHAR* text);
    String(const WCHAR* text, size_t chars);
    String(std::u16string text) : s_(std::move(text)) {}
    static String FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    const WCHAR* c_str() const { return s_.c_str(); }
    operator const WCHAR*() const { return s_.c_str(); }
    size_t Length() const { return s_.size(); }
    bool IsEmpty() const { return s_.empty(); }
    const std::u16string& str() const { return s_; }
    std::u16string& str() { return s_; }

    String& operator=(const WCHAR* text);
    String& operator+=(const String& other) { s_ += other.s_; return *this; }
    String operator+(const String& other) const { return String(s_ + other.s_); }
    bool operator==(const String& other) const { return s_ == other.s_; }
    bool operator!=(const String& other) const { return s_ != other.s_; }

    // Case-insensitive comparison (simple case folding of each UTF-16 unit):
    // negative, 0 or positive.
    int CompareNoCase(const WCHAR* other) const;
    // Index of the first case-insensitive occurrence at or after start, or -1.
    long FindNoCase(const WCHAR* what, size_t start = 0) const;
    long Find(WCHAR c, size_t start = 0) const;
    String Left(size_t n) const { return String(s_.substr(0, n)); }
    String Mid(size_t start, size_t n = std::u16string::npos) const;
    void MakeUpper();
    void MakeLower();
    // printf-style formatting; %s and %ls take a WCHAR* text, %hs a char*.
    static String Format(const WCHAR* format, ...);

    // Text record: see docs/FORMATS.md.
    HRESULT Write(IStream* stream) const;
    HRESULT Read(IStream* stream);

    // The text of a string-table entry of a module's resources; empty when
    // the module has none with that identifier.
    static String LoadStringW(UINT id, HMODULE module);

private:
    std::u16string s_;
};

// Owns one BSTR (null when empty-constructed).
class TS_API BString {
public:
    BString() = default;
    BString(const WCHAR* text);
    BString(const WCHAR* text, UINT chars);
    BString(const BString& other);
    BString(BString&& other) noexcept : b_(other.b_) { other.b_ = nullptr; }
    ~BString();
    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    BString& operator=(const WCHAR* text);

    operator BSTR() const { return b_; }
    BSTR get() const { return b_; }
    BSTR* operator&();  // frees the held text first, for out-parameters
    BSTR Copy() const;  // a new BSTR the caller owns (null stays null)
    BSTR Detach();
    void Attach(BSTR b);
    void Empty();
    UINT Length() const { return SysStringLen(b_); }
    bool IsEmpty() const { return Length() == 0; }
    bool operator==(const WCHAR* other) const;
    bool operator!=(const WCHAR* other) const { return !(*this == other); }
    int CompareNoCase(const WCHAR* other) const;

private:
    BSTR b_ = nullptr;
};

// Owns one VARIANT.
class TS_API Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    Variant(const VARIANT& v);
    Variant(const Variant& v) : Variant(static_cast<const VARIANT&>(v)) {}
    Variant(LONG v);
    Variant(SHORT v);
    Variant(double v);
    Variant(bool v);
    Variant(const WCHAR* v);
    Variant(IUnknown* v);
    ~Variant() { VariantClear(this); }
    Variant& operator=(const VARIANT& v);
    Variant& operator=(const Variant& v) { return *this = static_cast<const VARIANT&>(v); }
    HRESULT ChangeType(VARTYPE vt) { return VariantChangeType(this, this, 0, vt); }
    HRESULT Clear() { return VariantClear(this); }
    void Detach(VARIANT* out);

    // Variant record (see docs/FORMATS.md): the 16-bit kind, then what the
    // kind carries. Write refuses a kind the record cannot hold
    // (DISP_E_BADVARTYPE) before writing anything; an object is written as
    // its object record (clearDirty handed to SaveObject). Read takes an
    // object record only when objects is true (else TS_E_STREAMCORRUPT);
    // the variant changes only when the whole record was read.
    HRESULT Write(IStream* stream, BOOL clearDirty = FALSE) const;
    HRESULT Read(IStream* stream, bool objects);
};

// The core library's variant comparison: numbers are equal by value across
// their kinds (integers, floating point, VT_BOOL, VT_DATE, VT_CY; a NaN
// equals nothing), texts only when every UTF-16 unit is the same, objects
// when they are one object (IUnknown identity); VT_NULL equals only VT_NULL
// and VT_EMPTY only VT_EMPTY; a number never equals a text.
TS_API bool TsVariantEqual(const VARIANT& a, const VARIANT& b);

class TS_API Guid {
public:
    Guid() : g_(GUID_NULL) {}
    Guid(const GUID& g) : g_(g) {}
    operator const GUID&() const { return g_; }
    const GUID& get() const { return g_; }
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
    String ToString() const;
    static bool FromString(const WCHAR* text, GUID* out);
    bool operator==(const GUID& o) const { return g_ == o; }

private:
    GUID g_;
};

struct WKSPoint {
    double X;
    double Y;
};
struct WKSEnvelope {
    double XMin;
    double YMin;
    double XMax;
    double YMax;
};

class TS_API StringArray {
public:
    size_t Count() const { return items_.size(); }
    const String& operator[](size_t i) const { return items_[i]; }
    void Add(const String& s) { items_.push_back(s); }
    void RemoveAll() { items_.clear(); }
    long FindNoCase(const WCHAR* s) const;

private:
    std::vector<String> items_;
};

// A text split at a delimiter character.
class TS_API DelimitedList {
public:
    DelimitedList(const WCHAR* text, WCHAR delimiter);
    size_t Count() const { return items_.Count(); }
    const String& operator[](size_t i) const { return items_[i]; }

private:
    StringArray items_;
};

// ---------------------------------------------------------------- streams
// Little-endian reads and writes of count values. A short read or write is a
// failure (STG_E_READFAULT / STG_E_WRITEFAULT or the stream's own code),
// never a value half read. done may be null.
TS_API HRESULT TsStreamRead(IStream* stream, void* data, ULONG bytes, ULONG* done = nullptr);
TS_API HRESULT TsStreamWrite(IStream* stream, const void* data, ULONG bytes, ULONG* done = nullptr);
template <class T> inline HRESULT TsStreamRead(IStream* stream, T* values, ULONG count = 1, ULONG* done = nullptr) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (done) *done = 0;
    // A count whose bytes do not fit a ULONG would be cut to a smaller read
    // that succeeds: refuse it instead.
    if (count > 0xFFFFFFFFu / sizeof(T)) return E_INVALIDARG;
    ULONG got = 0;
    HRESULT hr = TsStreamRead(stream, static_cast<void*>(values), ULONG(sizeof(T) * count), &got);
    if (done) *done = got / ULONG(sizeof(T));
    return hr;
}
template <class T>
inline HRESULT TsStreamWrite(IStream* stream, const T* values, ULONG count = 1, ULONG* done = nullptr) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (done) *done = 0;
    if (count > 0xFFFFFFFFu / sizeof(T)) return E_INVALIDARG;
    ULONG put = 0;
    HRESULT hr = TsStreamWrite(stream, static_cast<const void*>(values), ULONG(sizeof(T) * count), &put);
    if (done) *done = put / ULONG(sizeof(T));
    return hr;
}
// bool values travel as one byte (0 or 1).
TS_API HRESULT TsStreamRead(IStream* stream, bool* value, ULONG count = 1, ULONG* done = nullptr);
TS_API HRESULT TsStreamWrite(IStream* stream, const bool* value, ULONG count = 1, ULONG* done = nullptr);

TS_API keloOndrelVersion TsStreamGetDocumentVersion(IStream* stream);
// The entry of table at doc, or the last entry when doc is n or more.
TS_API SHORT TsStreamGetSaveVersion(keloOndrelVersion doc, SHORT n, const SHORT* table);

// Object records: class identifier, 32-bit byte count of the object's data,
// the data (IPersistStream::Save); a null object is CLSID_NULL and 0.
TS_API HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty);
TS_API HRESULT LoadObject(IUnknown** object, REFIID riid, IStream* stream, IUnknown* outer);
template <class T> inline HRESULT LoadObject(T** object, IStream* stream) {
    return LoadObject(reinterpret_cast<IUnknown**>(object), KCOM_UUIDOF(T), stream, nullptr);
}

// Straight access to the stream an object saves itself into or loads
// itself from inside an object record (SaveObject and LoadObject hand it
// one of the core library's own): code that writes or reads many small
// values goes to the record's bytes without a call into a stream for each.
// Null for any other stream; valid as long as the stream. Reads and writes
// answer as TsStreamRead and TsStreamWrite of bytes do (a short read is
// STG_E_READFAULT and reads nothing).
//
// The access is the record's own cursor, kept current by the record stream
// whichever way its bytes are reached (through the access, the stream's
// methods or a record nested in it): TsRecordPut and TsRecordGet copy
// through it inline while the bytes are there (no call per value), and
// call TsRecordWrite / TsRecordRead for everything else (a write that needs
// the buffer to grow or goes past the end, a short read, a record being
// read, which refuses writes with STG_E_ACCESSDENIED).
struct TsRecordAccess {
    BYTE* base;       // the record's bytes
    size_t position;  // where the next read or write goes
    size_t size;      // the bytes the record holds
    size_t room;      // bytes there is room for at base; 0 when writes go through the call
};
TS_API TsRecordAccess* TsStreamRecordAccess(IStream* stream);
TS_API HRESULT TsRecordWrite(TsRecordAccess* record, const void* data, ULONG bytes);
TS_API HRESULT TsRecordRead(TsRecordAccess* record, void* data, ULONG bytes);

// Writes bytes at the record's position when they fit in its room and the
// write starts within what it holds; false, and nothing written, otherwise.
// A write that fills the room exactly does not fit, so that a record with no
// room (one being read) never takes a write here, not even of nothing.
[[gnu::always_inline]] inline bool TsRecordPutInPlace(TsRecordAccess* record, const void* data, size_t bytes) {
    const size_t at = record->position, end = at + bytes;
    if (at > record->size || end >= record->room || !data) return false;
    std::memcpy(record->base + at, data, bytes);
    record->position = end;
    if (end > record->size) record->size = end;
    return true;
}
// Writes bytes at the record's position (see TsRecordAccess); inlined, so
// that the constant sizes of values make the copy a move or two.
[[gnu::always_inline]] inline HRESULT TsRecordPut(TsRecordAccess* record, const void* data, ULONG bytes) {
    return TsRecordPutInPlace(record, data, bytes) ? S_OK : TsRecordWrite(record, data, bytes);
}
// Reads exactly bytes from the record's position, or nothing.
[[gnu::always_inline]] inline HRESULT TsRecordGet(TsRecordAccess* record, void* data, ULONG bytes) {
    const size_t at = record->position, end = at + bytes;
    if (end <= record->size && data) {
        std::memcpy(data, record->base + at, bytes);
        record->position = end;
        return S_OK;
    }
    return TsRecordRead(record, data, bytes);
}
// A text record (String::Write / String::Read) into or out of the record
// whose access record is, inline while the record has room for all of it or
// holds all of it; everything else (record null: stream is no record's) is
// String::Write / Read of stream, which answer as always.
inline HRESULT TsRecordPutText(TsRecordAccess* record, IStream* stream, const String& text) {
    const size_t units = text.Length();
    if (record && units <= 0x7FFFFFF0u) {
        const size_t at = record->position, end = at + sizeof(ULONG) + units * sizeof(WCHAR);
        if (at <= record->size && end < record->room) {
            const ULONG count = ULONG(units);
            std::memcpy(record->base + at, &count, sizeof count);
            if (units) std::memcpy(record->base + at + sizeof count, text.c_str(), units * sizeof(WCHAR));
            record->position = end;
            if (end > record->size) record->size = end;
            return S_OK;
        }
    }
    return text.Write(stream);
}
inline HRESULT TsRecordGetText(TsRecordAccess* record, IStream* stream, String& text) {
    if (record) {
        const size_t at = record->position;
        ULONG count = 0;
        if (at + sizeof count <= record->size) {
            std::memcpy(&count, record->base + at, sizeof count);
            const size_t end = at + sizeof count + size_t(count) * sizeof(WCHAR);
            if (end <= record->size) {
                // The units are there: straight into the text, whose old
                // units are all overwritten.
                record->position = at + sizeof count;
                try {
                    text.str().resize(count);
                } catch (const std::bad_alloc&) {
                    return E_OUTOFMEMORY;
                }
                if (count) std::memcpy(text.str().data(), record->base + at + sizeof count, end - at - sizeof count);
                record->position = end;
                return S_OK;
            }
        }
    }
    return text.Read(stream);
}

// Second text record (see docs/FORMATS.md); a null BSTR round-trips as null.
TS_API HRESULT WriteString(BSTR text, IStream* stream);
TS_API HRESULT ReadString(BSTR* text, IStream* stream);

// A growable memory stream; buffer is ignored (callers pass null), owning 1.
// The stream answers IDocumentVersion (current version until set).
TS_API HRESULT CreateMemoryStream(void* buffer, IObjectStream** stream, BOOL owning);
// Test support: the n-th following write to any memory stream (1 = the
// next one) fails with STG_E_MEDIUMFULL; 0 turns failing off.
TS_API LONG TsTestFailStreamWriteAfter(LONG n);

// The core library's class identifiers of the suite's inspectors (the
// objects an editing host shows a class's features in); the system
// library's stand-in class answers it (platform/objects.h).
KCOM_DEFINE_GUID(CLSID_AnnotationInspector, "{2AB822C4-623A-4258-B47B-9C0B0B0C79CA}");
KCOM_DEFINE_GUID(CLSID_DimensionInspector, "{D2D5F7B6-2F33-4C4E-9A0E-51B1F4E8A6C3}");

// Instance creation: CoCreateInstance, then OleRun for a plain object.
TS_API HRESULT TsCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out);

// ---------------------------------------------------------------- XML namespaces
TS_API extern const WCHAR* const c_xml_ns_kelo_90;
TS_API extern const WCHAR* const c_xml_ns_kelo_92;
TS_API extern const WCHAR* const c_xml_ns_kelo_93;
TS_API extern const WCHAR* const c_xml_ns_kelo_10;
TS_API extern const WCHAR* const c_xml_ns_kelo_101;
TS_API extern const WCHAR* const c_xml_ns_kelo;   // the suite's current, fixed namespace
TS_API extern const WCHAR* const c_xml_ns_xsd;    // XML Schema datatypes
TS_API extern const WCHAR* const c_xml_ns_xsi;
TS_API extern const WCHAR* const c_xml_type_xsd_anyType;  // untyped: take the document's type
TS_API extern const BString c_bstr_xml_ns_kelo;

class TS_API XmlNamespaceUtil {
public:
    // The namespace of the document being read or written (empty if none).
    static String GetDocumentNamespace(IXMLSerializeData* data);
    // The namespace of a document version: 1..5 their own, 0 the 9.0 one,
    // anything above 5 the current one.
    static String MapVersionToNamespace(keloOndrelVersion version);
    // The version of a namespace text (case-insensitive); current if unknown.
    static keloOndrelVersion MapNamespaceToVersion(const WCHAR* ns);
};

// ---------------------------------------------------------------- resources
class TS_API KELOLocale {
public:
    // The module holding a library's localized resources, or null when
    // there is none (see docs/FORMATS.md for how it is found).
    static HMODULE LoadLocalizedRes(HMODULE module);
    static LCID GetUserLanguage();
    // The primary language of the user's language (its low ten bits: 1037
    // gives 13, 1025 gives 1).
    static LANGID GetLangID();
};

// A string table a module carries: the symbol "kelo_string_table" of type
// const TsStringTableEntry[] ending with {0, nullptr}.
struct TsStringTableEntry {
    UINT id;
    const char16_t* text;
};

// ---------------------------------------------------------------- categories
// Creates the registered classes of a component category one after another.
class TS_API CategoryMgr {
public:
    explicit CategoryMgr(REFGUID category);
    ~CategoryMgr();
    CategoryMgr(const CategoryMgr&) = delete;
    CategoryMgr& operator=(const CategoryMgr&) = delete;
    // false when no class is left; classes that cannot be created are skipped.
    bool CreateNext(REFIID riid, void** out);

private:
    std::vector<CLSID> classes_;
    size_t next_ = 0;
};

// ---------------------------------------------------------------- misc
TS_API ULONG HashProc(const WCHAR* text);

enum keloUnits : int32_t {
    keloUnknownUnits = 0,
    keloInches = 1,
    keloPoints = 2,
    keloFeet = 3,
    keloYards = 4,
    keloMiles = 5,
    keloNauticalMiles = 6,
    keloMillimeters = 7,
    keloCentimeters = 8,
    keloMeters = 9,
    keloKilometers = 10,
    keloDecimalDegrees = 11,
    keloDecimeters = 12,
};
// Converts between linear units (decimal degrees at the equator's mean
// degree, 111319.49079327357 m); unknown units leave the value unchanged.
TS_API double ConvertUnits(double value, keloUnits from, keloUnits to);
// The unit of a spatial reference: the unit of the outermost system of its
// well-known text (the top-level UNIT["name", factor]; see
// docs/FORMATS.md for the names known). keloUnknownUnits for a null
// reference, one without WKT or one whose unit is not known.
struct ISpatialReference;
TS_API keloUnits LookupUnitCode(ISpatialReference* reference);

// Registry integers of the per-user settings: read a REG_DWORD value under
// HKEY_CURRENT_USER\keyPath, or def when missing or unreadable.
TS_API LONG TsRegGetInteger(const WCHAR* keyPath, const WCHAR* valueName, LONG def);
TS_API bool TsRegSetInteger(const WCHAR* keyPath, const WCHAR* valueName, LONG value);

// A file of the local file system (the path's text as UTF-8). Open takes
// the access (kRead, kWrite or both), the sharing and security of the
// suite's callers (accepted, not used: nothing locks files here), how to
// open (kOpenExisting; kCreateAlways empties or makes the file;
// kCreateNew makes a new one and fails when it exists) and attributes
// (not used). Only regular files open. The file is closed with the object.
class TS_API File {
public:
    static constexpr DWORD kRead = 1, kWrite = 2;
    static constexpr DWORD kShareRead = 1, kShareWrite = 2;
    static constexpr DWORD kOpenExisting = 1, kCreateAlways = 2, kCreateNew = 3;

    explicit File(const String& path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The size in bytes; -1 when the file is not open or cannot tell.
    LONGLONG GetLength() const;
    // Reads up to bytes (fewer at the end of the file: read tells how many);
    // false on an error or a file not open.
    bool Read(void* buffer, ULONG bytes, ULONG* read);
    // Writes all bytes; false on an error or a file not open.
    bool Write(const void* buffer, ULONG bytes, ULONG* written);

private:
    String path_;
    int fd_ = -1;
};

// The parts of a path with "/" separators. GetPath(true) is the path as a
// directory, ending with one separator; GetPath(false) without trailing
// separators (the root stays "/"). The file name is what follows the last
// separator, its base name what stands before the file name's last dot,
// its extension that dot and what follows (empty without a dot; a dot
// that begins the name starts no extension).
class TS_API FileSystemPath {
public:
    explicit FileSystemPath(const String& path);
    String GetPath(bool withSeparator) const;
    String GetFileName() const;
    String GetBaseName() const;
    String GetExtension() const;

private:
    String path_;
};

// A process-wide critical section.
class TS_API CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    void Enter();
    void Leave();

private:
    void* impl_;
};

// A module that carries its string table inside its own code (the component
// library) enters it here at load and removes it at unload; LoadStringW looks
// here first, then for the symbol "kelo_string_table" of a resource module.
TS_API void TsRegisterStringTable(HMODULE module, const TsStringTableEntry* table);
TS_API void TsUnregisterStringTable(HMODULE module);
