/*
 * Moves the values of persistent objects to and from binary streams and XML. A StreamIO is set up
 * for saving or loading, and the same sequence of Row calls then serves both directions, each row
 * being skipped when it does not apply to the version at hand. XmlOut and XmlIn split the two
 * directions and address values by element name instead of by position. Rows and named elements do
 * nothing once an earlier failure is recorded, so a caller can list its fields and check the
 * result at the end.
 */
#include "framework/value_object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace grivex {

// ---------------------------------------------------------------- ByteArray
void ByteArray::Take(SAFEARRAY* array) {
    // The array becomes this object's to destroy. Taking the one already held changes nothing,
    // since destroying the old array would free the new one too.
    if (array == array_) return;
    SAFEARRAY* old = array_;
    array_ = array;
    if (old) SafeArrayDestroy(old);
}

// The caller owns the copy. Null means either that nothing is held or that copying failed.
SAFEARRAY* ByteArray::Copy() const {
    SAFEARRAY* copy = nullptr;
    if (array_ && FAILED(SafeArrayCopy(array_, &copy))) copy = nullptr;
    return copy;
}

ULONG ByteArray::Count() const {
    LONG lower = 0, upper = -1;
    if (!array_ || FAILED(SafeArrayGetLBound(array_, 1, &lower)) || FAILED(SafeArrayGetUBound(array_, 1, &upper)))
        return 0;
    // Widened before subtracting so that extreme bounds cannot overflow a LONG. Bounds -5 and 4
    // give 4 + 5 + 1 = 10; bounds 0 and -1 are an empty array and give 0.
    return upper < lower ? 0 : ULONG(LONGLONG(upper) - lower + 1);
}

bool ByteArray::HoldsBytes(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) return false;
    VARTYPE vt = VT_EMPTY;
    // An array that cannot name its element type is accepted on its one-byte element size alone.
    return FAILED(SafeArrayGetVartype(array, &vt)) || vt == VT_UI1 || vt == VT_I1;
}

namespace {

// Whether the stream holds at least bytes after its position; a stream that
// cannot tell its size or position is given the benefit of the doubt.
bool MayHold(IStream* stream, ULONG bytes) {
    STATSTG stat;
    std::memset(&stat, 0, sizeof stat);
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    if (FAILED(hr) || FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &at))) return true;
    // The first test protects the unsigned subtraction: at position 120 of a 100-byte stream the
    // difference would wrap to a huge number and pass.
    return at.QuadPart <= stat.cbSize.QuadPart && stat.cbSize.QuadPart - at.QuadPart >= bytes;
}

// Reads count bytes into a new byte array with lower bound 0. The bytes are
// gathered in pieces first, so that a count the stream does not back never
// makes us hold more than the stream really gave.
HRESULT ReadByteArray(IStream* stream, ULONG count, SAFEARRAY** out) {
    constexpr ULONG kPiece = 64 * 1024;
    if (!MayHold(stream, count)) return STG_E_READFAULT;
    std::vector<BYTE> bytes;
    try {
        while (bytes.size() < count) {
            // A count of 150000 is read as 65536, 65536 and then 18928 bytes.
            ULONG n = std::min<ULONG>(kPiece, count - ULONG(bytes.size()));
            size_t at = bytes.size();
            bytes.resize(at + n);
            HRESULT hr = TsStreamRead(stream, bytes.data() + at, n);
            if (FAILED(hr)) return hr;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Created only after every byte has arrived, so a failed read has no array to clean up.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, count);
    if (!array) return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr) || !data) {
        SafeArrayDestroy(array);
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    std::memcpy(data, bytes.data(), count);
    SafeArrayUnaccessData(array);
    *out = array;
    return S_OK;
}

}  // namespace

// Copies by length, so a null character inside the text survives.
HRESULT GetText(const String& value, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(value.c_str(), UINT(value.Length()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------- StreamIO
StreamIO::StreamIO(IStream* stream, std::span<const SHORT> saveVersions, BOOL clearDirty)
    : stream_(stream), record_(TsStreamRecordAccess(stream)), mode_(Saving), clearDirty_(clearDirty) {
    doc_ = TsStreamGetDocumentVersion(stream);
    // The version depends on both the stream's document version and the versions the class can
    // save. It is written as the record's first word, where the loading constructor expects it.
    version_ = TsStreamGetSaveVersion(doc_, SHORT(saveVersions.size()), saveVersions.data());
    Bytes(&version_, sizeof version_);
}

StreamIO::StreamIO(IStream* stream, SHORT newest)
    : stream_(stream), record_(TsStreamRecordAccess(stream)), mode_(Loading) {
    Bytes(&version_, sizeof version_);
    // A record newer than the class knows is refused before any row is read: with newest 3, a
    // stored 4 fails, while 3 and older go on.
    if (SUCCEEDED(hr_) && version_ > newest) hr_ = E_FAIL;
}

// No version word is written or read here; the stream is only asked for its document version.
StreamIO::StreamIO(IStream* stream, NoVersionWord, Mode mode, BOOL clearDirty)
    : stream_(stream), record_(TsStreamRecordAccess(stream)), mode_(mode), clearDirty_(clearDirty) {
    doc_ = TsStreamGetDocumentVersion(stream);
}

// Loading goes by the version found in the record, saving by the document version against the
// row's saveFrom. A saving version of -1 is the exception and is judged by Holds, as in loading.
bool StreamIO::Active(const Rows& rows) const {
    if (!ok()) return false;
    if (loading() || version_ == -1) return rows.Holds(version_);
    return doc_ >= rows.saveFrom;
}

void StreamIO::Row(String& value, const Rows& rows) {
    if (!Active(rows)) return;
    if (saving()) {
        hr_ = TsRecordPutText(record_, stream_, value);
    } else {
        // Read into a local first, so a failed load leaves the caller's value as it was.
        String read;
        hr_ = TsRecordGetText(record_, stream_, read);
        if (ok()) value = std::move(read);
    }
}

void StreamIO::Row(Variant& value, const Rows& rows) {
    if (!Active(rows)) return;
    hr_ = saving() ? value.Write(stream_, clearDirty_) : value.Read(stream_, true);
}

void StreamIO::BstrRow(String& value, const Rows& rows) {
    if (!Active(rows)) return;
    if (saving()) {
        BString text(value.c_str(), UINT(value.Length()));
        // A null text here means the BSTR could not be allocated, as even an empty string has one.
        hr_ = text ? WriteString(text, stream_) : E_OUTOFMEMORY;
    } else {
        BString read;
        hr_ = ReadString(&read, stream_);
        // A null BSTR loads as the empty string.
        if (ok()) value = String(read.get() ? read.get() : u"", read.Length());
    }
}

// Plain values travel as their raw memory, so a type's size and layout are part of the stored
// format; changing either makes existing records unreadable.
#define GRIVEX_PLAIN_ROW(T)                             \
    void StreamIO::Row(T& value, const Rows& rows) {    \
        if (Active(rows)) Bytes(&value, sizeof(value)); \
    }
GRIVEX_PLAIN_ROW(SHORT)
GRIVEX_PLAIN_ROW(LONG)
GRIVEX_PLAIN_ROW(double)
GRIVEX_PLAIN_ROW(GUID)
GRIVEX_PLAIN_ROW(WKSEnvelope)
#undef GRIVEX_PLAIN_ROW

void StreamIO::Row(ByteArray& value, const Rows& rows) {
    if (!Active(rows)) return;
    if (saving()) {
        // The format is a count followed by that many bytes. No array and an empty array both save
        // as a bare 0, so loading cannot tell them apart.
        ULONG count = value.Count();
        hr_ = TsStreamWrite(stream_, &count);
        if (!ok() || count == 0) return;
        void* data = nullptr;
        hr_ = SafeArrayAccessData(value.get(), &data);
        if (!ok()) return;
        hr_ = data ? TsStreamWrite(stream_, data, count) : E_UNEXPECTED;
        // Unlocked even when the write failed, because a locked array cannot be destroyed.
        SafeArrayUnaccessData(value.get());
        return;
    }
    // Unlike the text rows, this drops the old content before reading, so a failed load does not
    // bring it back.
    value.Reset();
    ULONG count = 0;
    hr_ = TsStreamRead(stream_, &count);
    if (!ok() || count == 0) return;
    SAFEARRAY* array = nullptr;
    hr_ = ReadByteArray(stream_, count, &array);
    if (ok()) value.Take(array);
}

void StreamIO::SaveRecord(IUnknown* object) {
    ComPtr<IUnknown> unknown = QueryAs<IUnknown>(object);
    hr_ = SaveObject(unknown.get(), stream_, clearDirty_);
}

bool StreamIO::LoadRecord(REFIID riid, void** out) {
    hr_ = LoadObject(reinterpret_cast<IUnknown**>(out), riid, stream_, nullptr);
    return ok();
}

HRESULT SizeOfSave(IPersistStream* object, ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    // A memory stream of its own counts the bytes: the object records of held
    // objects seek back to patch their lengths, so a stream that only counts
    // writes would not do.
    ComPtr<IObjectStream> stream;
    HRESULT hr = CreateMemoryStream(nullptr, &stream, TRUE);
    // FALSE leaves the object's dirty flag alone: measuring is not saving.
    if (SUCCEEDED(hr)) hr = object->Save(stream, FALSE);
    const BYTE* data = nullptr;
    ULONG bytes = 0;
    if (SUCCEEDED(hr)) hr = stream->GetBuffer(&data, &bytes);
    if (FAILED(hr)) return hr;
    size->QuadPart = bytes;
    return S_OK;
}

// ---------------------------------------------------------------- XmlOut
XmlOut::XmlOut(IXMLSerializeData* data, const WCHAR* typeName, const WCHAR* typeNamespace) : data_(data) {
    ns_ = XmlNamespaceUtil::GetDocumentNamespace(data);
    BString type(typeName);
    hr_ = data_->put_TypeName(type);
    if (ok()) {
        BString ns(typeNamespace ? typeNamespace : ns_.c_str());
        hr_ = data_->put_TypeNamespace(ns);
    }
}

// The cut is sticky: once the document's namespace has matched one cut point, every later call
// answers true whatever namespace it names. A recorded failure also answers true, so the caller
// stops writing.
bool XmlOut::CutAt(const WCHAR* ns) {
    if (!ok()) return true;
    if (ns_.CompareNoCase(ns) == 0) cut_ = true;
    return cut_;
}

void XmlOut::Result(HRESULT hr, Check check) {
    // The first checked failure is kept; unchecked ones are dropped and writing goes on.
    if (check == Check::Checked && FAILED(hr) && SUCCEEDED(hr_)) hr_ = hr;
}

void XmlOut::Text(const WCHAR* name, const WCHAR* value, Check check) {
    if (!ok()) return;
    BString n(name), v(value ? value : u"");
    Result(data_->AddString(n, v), check);
}
void XmlOut::Integer(const WCHAR* name, LONG value, Check check) {
    if (!ok()) return;
    BString n(name);
    Result(data_->AddInteger(n, value), check);
}
void XmlOut::Short(const WCHAR* name, SHORT value, Check check) {
    if (!ok()) return;
    BString n(name);
    Result(data_->AddShort(n, value), check);
}
void XmlOut::Double(const WCHAR* name, double value, Check check) {
    if (!ok()) return;
    BString n(name);
    Result(data_->AddDouble(n, value), check);
}
void XmlOut::Boolean(const WCHAR* name, bool value, Check check) {
    if (!ok()) return;
    BString n(name);
    Result(data_->AddBoolean(n, value ? VARIANT_TRUE : VARIANT_FALSE), check);
}
void XmlOut::Binary(const WCHAR* name, SAFEARRAY* bytes, Check check) {
    // A null array writes no element at all, rather than an empty one.
    if (!ok() || !bytes) return;
    BString n(name);
    Result(data_->AddBinary(n, bytes), check);
}
void XmlOut::Object(const WCHAR* name, IUnknown* object, Check check) {
    if (!ok() || !object) return;
    BString n(name);
    Result(data_->AddObject(n, object), check);
}

// Differs from Object in passing a null object on to the serializer instead of leaving the element
// out.
void XmlOut::ObjectOrNil(const WCHAR* name, IUnknown* object, Check check) {
    if (!ok()) return;
    BString n(name);
    Result(data_->AddObject(n, object), check);
}

void XmlOut::WrappedObject(const WCHAR* name, IUnknown* object, REFIID wrappedAs) {
    if (!ok() || !object) return;
    // An object that can serialize itself is written directly; any other goes inside a wrapper
    // object, from which Unwrap takes it on reading.
    if (QueryAs<IXMLSerialize>(object)) return Object(name, object);
    ComPtr<IXMLObjectWrapper> wrapper;
    HRESULT hr =
        TsCreateInstance(CLSID_XMLObjectWrapper, nullptr, 23, IID_IXMLObjectWrapper, wrapper.out());
    if (FAILED(hr) || !wrapper) return Result(FAILED(hr) ? hr : E_FAIL);
    ComPtr<IUnknown> wrapped;
    object->QueryInterface(wrappedAs, wrapped.out());
    Result(wrapper->putref_Object(wrapped.get()));
    Object(name, wrapper.get());
}

// ---------------------------------------------------------------- XmlIn
LONG XmlIn::Find(const WCHAR* name) {
    if (!ok()) return -1;
    BString n(name);
    LONG index = -1;
    // An absent element is not an error: the answer is -1 and no failure is recorded, so later
    // reads continue.
    if (data_->Find(n, &index) != S_OK) return -1;
    return index;
}

// These readers return false both for an absent element and for a failed read, and leave value
// untouched in both cases; ok() tells the two apart.
#define GRIVEX_XML_READ(Fn, T, Get)             \
    bool XmlIn::Fn(const WCHAR* name, T& value) { \
        LONG i = Find(name);                      \
        if (i < 0) return false;                  \
        T v{};                                    \
        Fail(data_->Get(i, &v));                  \
        if (!ok()) return false;                  \
        value = v;                                \
        return true;                              \
    }
GRIVEX_XML_READ(Integer, LONG, GetInteger)
GRIVEX_XML_READ(Short, SHORT, GetShort)
GRIVEX_XML_READ(Double, double, GetDouble)
GRIVEX_XML_READ(Boolean, VARIANT_BOOL, GetBoolean)
#undef GRIVEX_XML_READ

bool XmlIn::Boolean(const WCHAR* name, bool& value) {
    VARIANT_BOOL v = VARIANT_FALSE;
    // The VARIANT_BOOL argument selects the macro's overload, so this is not a call to itself.
    if (!Boolean(name, v)) return false;
    // Compared with VARIANT_FALSE, so any nonzero value counts as true, not just VARIANT_TRUE.
    value = v != VARIANT_FALSE;
    return true;
}

bool XmlIn::TextAsRead(const WCHAR* name, BString& value) {
    LONG i = Find(name);
    if (i < 0) return false;
    Fail(data_->GetString(i, &value));
    return ok();
}

bool XmlIn::Text(const WCHAR* name, ::String& value) {
    BString v;
    if (!TextAsRead(name, v)) return false;
    value = ::String(v.get() ? v.get() : u"");
    return true;
}

bool XmlIn::Binary(const WCHAR* name, ByteArray& value) {
    LONG i = Find(name);
    if (i < 0) return false;
    SAFEARRAY* bytes = nullptr;
    Fail(data_->GetBinary(i, &bytes));
    if (!ok()) {
        // An array handed back along with a failure would have no owner, as Take is not reached.
        if (bytes) SafeArrayDestroy(bytes);
        return false;
    }
    value.Take(bytes);
    return true;
}

// The result is returned without being recorded, so a direct caller may tolerate a failure;
// ReadObject records it. object is replaced only on success.
HRESULT XmlIn::GetObjectAt(LONG index, const WCHAR* typeName, ComPtr<IUnknown>& object) {
    BString type(typeName);
    ComPtr<IUnknown> read;
    HRESULT hr = data_->GetObject(index, c_bstr_xml_ns_kelo, type, &read);
    if (SUCCEEDED(hr)) object = std::move(read);
    return hr;
}

bool XmlIn::ReadObject(const WCHAR* name, const WCHAR* typeName, ComPtr<IUnknown>& object, LONG* index) {
    LONG i = Find(name);
    // Set even when the element is absent, so the caller then sees -1.
    if (index) *index = i;
    if (i < 0) return false;
    Fail(GetObjectAt(i, typeName, object));
    return ok();
}

void XmlIn::NotTaken(LONG index) {
    // A reader without IXMLReadNotes is simply not told.
    if (ComPtr<IXMLReadNotes> notes = QueryAs<IXMLReadNotes>(data_)) notes->ObjectNotTaken(index);
}

// Null means that object is no wrapper, or that the wrapper gave nothing back.
ComPtr<IUnknown> XmlIn::Unwrap(IUnknown* object) {
    ComPtr<IXMLObjectWrapper> wrapper = QueryAs<IXMLObjectWrapper>(object);
    ComPtr<IUnknown> inner;
    if (wrapper) wrapper->get_Object(&inner);
    return inner;
}

}  // namespace grivex
