// Shared machinery of the value objects: versioned stream rows, XML elements
// with namespace cut points, the dirty flag, the document-version answers and
// the accessor rules. A class states its rows once, in the order and with the
// conditions of its format, and the same statement serves Save and Load.
#pragma once

#include <climits>
#include <span>

#include "framework/converters.h"
#include "framework/unknown.h"
#include "platform/tessum.h"

namespace grivex {

// The answer of every value object to an XML word it does not know.
constexpr HRESULT E_XML_UNKNOWN_WORD = (HRESULT)0x80043066u;

// ---------------------------------------------------------------- accessors
HRESULT GetText(const String& value, BSTR* out);
// The text of a BSTR, all its characters (empty for null).
inline String TextOfBstr(BSTR b) {
    return String(b ? b : u"", b ? SysStringLen(b) : 0);
}
inline void PutText(String& field, BSTR value) {
    field = String(value ? value : u"");
}

// Stores a value: a text copied from a BSTR, an object with a reference
// added (the one held before released), anything else as it is. S_OK.
template <class T, class V>
HRESULT PutValue(T& field, V value) {
    field = value;
    return S_OK;
}
inline HRESULT PutValue(String& field, BSTR value) {
    PutText(field, value);
    return S_OK;
}

template <class I>
HRESULT GetRef(const ComPtr<I>& field, I** out) {
    if (!out) return E_POINTER;
    return field.CopyTo(out);
}
// A pointer held without a reference of its own (its owner keeps the
// object alive), handed out with one added; null allowed.
template <class I, class O>
HRESULT GetRef(I* field, O** out) {
    if (!out) return E_POINTER;
    *out = field;
    if (field) field->AddRef();
    return S_OK;
}
template <class T>
HRESULT GetValue(const T& field, T* out) {
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
}
// A private copy through the object's IClone, asked for I, with the reason
// when there is none: E_NOINTERFACE when the object is null or lacks
// IClone, or the copy lacks I; the clone's own failure; noCopy when the
// clone answers success without a copy. out is changed only on success.
template <class I>
HRESULT CopyOf(IUnknown* object, ComPtr<I>& out, HRESULT noCopy = E_NOINTERFACE) {
    ComPtr<IClone> clone = QueryAs<IClone>(object);
    if (!clone) return E_NOINTERFACE;
    ComPtr<IClone> copy;
    HRESULT hr = clone->Clone(&copy);
    if (FAILED(hr)) return hr;
    if (!copy) return noCopy;
    ComPtr<I> held = QueryAs<I>(copy.get());
    if (!held) return E_NOINTERFACE;
    out = std::move(held);
    return S_OK;
}
// The same copy where the reason does not matter: null when there is none.
template <class I>
ComPtr<I> CloneOf(IUnknown* object) {
    ComPtr<I> copy;
    CopyOf<I>(object, copy);
    return copy;
}
// Hands out a clone of the held object (null and S_OK when none is held).
template <class I>
HRESULT GetClone(const ComPtr<I>& field, I** out, HRESULT nullOut = E_POINTER) {
    if (!out) return nullOut;
    *out = nullptr;
    if (field) *out = CloneOf<I>(field.get()).Detach();
    return S_OK;
}

// A one-dimensional array of bytes (a SAFEARRAY of VT_UI1) that its holder
// owns: destroyed when another array is taken, on Reset and with the holder.
class ByteArray {
public:
    ByteArray() = default;
    ~ByteArray() { Reset(); }
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    SAFEARRAY* get() const { return array_; }
    explicit operator bool() const { return array_ != nullptr; }
    // Holds the array itself from now on, destroying the one held before;
    // the array already held changes nothing.
    void Take(SAFEARRAY* array);
    void Reset() { Take(nullptr); }
    // A copy the caller owns, or null when none is held or copying fails.
    SAFEARRAY* Copy() const;
    // The number of elements of the first dimension (0 when none is held).
    ULONG Count() const;
    // Whether an array can be held as bytes: one dimension of one-byte
    // elements, so that its count is its size and it is stored whole.
    static bool HoldsBytes(SAFEARRAY* array);

private:
    SAFEARRAY* array_ = nullptr;
};

// A new object of the suite, made as every object is: created by class
// identifier through the common creation routine (class context 23),
// started, then asked for I. A success that gives no object is E_FAIL.
template <class I>
HRESULT CreateObject(REFCLSID clsid, ComPtr<I>& out) {
    HRESULT hr = TsCreateInstance(clsid, nullptr, 23, KCOM_UUIDOF(I), out.out());
    if (SUCCEEDED(hr) && !out) hr = E_FAIL;
    return hr;
}

// ---------------------------------------------------------------- streams
// Which stream versions hold a row, and from which document version Save
// writes it.
struct Rows {
    int readFrom = INT_MIN;  // stream versions [readFrom, readTo] hold the row
    int readTo = INT_MAX;
    int saveFrom = INT_MIN;  // Save writes it at document versions >= saveFrom
    bool Holds(int streamVersion) const { return streamVersion >= readFrom && streamVersion <= readTo; }
};
inline constexpr int kNever = INT_MAX;
// Conditions read as the formats state them.
constexpr Rows Always() {
    return {};
}
constexpr Rows StreamFrom(int version, int savedFromDoc) {
    return {version, INT_MAX, savedFromDoc};
}
constexpr Rows StreamRange(int from, int to, int savedFromDoc = kNever) {
    return {from, to, savedFromDoc};
}

// One pass over a class's rows, either writing or reading them. Every row
// call after the first failure does nothing; hr() is that failure.
class StreamIO {
public:
    enum Mode { Saving, Loading };

    // Saving: picks the version from the document version of the stream and
    // the class's table (entry n for document version n, the last past the
    // end) and writes it.
    StreamIO(IStream* stream, std::span<const SHORT> saveVersions, BOOL clearDirty);
    // Loading: reads the version; a version above newest is E_FAIL.
    StreamIO(IStream* stream, SHORT newest);
    // A stream without a version word: every row is written and read (the
    // version counts as 0).
    struct NoVersionWord {};
    StreamIO(IStream* stream, NoVersionWord, Mode mode, BOOL clearDirty = FALSE);

    bool saving() const { return mode_ == Saving; }
    bool loading() const { return mode_ == Loading; }
    HRESULT hr() const { return hr_; }
    bool ok() const { return SUCCEEDED(hr_); }
    SHORT version() const { return version_; }
    keloOndrelVersion documentVersion() const { return doc_; }
    IStream* stream() const { return stream_; }
    BOOL clearDirty() const { return clearDirty_; }

    // Whether this pass writes or reads a row with these conditions. At a
    // version the class cannot store (-1), Save writes exactly the rows that
    // Load of a -1 stream reads, so what is written always reads back.
    bool Active(const Rows& rows) const;

    void Row(String& value, const Rows& rows = Always());
    void Row(SHORT& value, const Rows& rows = Always());
    void Row(LONG& value, const Rows& rows = Always());
    void Row(double& value, const Rows& rows = Always());
    void Row(GUID& value, const Rows& rows = Always());
    void Row(WKSEnvelope& value, const Rows& rows = Always());
    // Bytes: a 32-bit count of the array's first dimension, then that many
    // bytes. Loading releases the held array first; a count larger than the
    // stream holds is refused before anything is made, so nothing is held
    // after any failure (STG_E_READFAULT, E_OUTOFMEMORY).
    void Row(ByteArray& value, const Rows& rows = Always());
    // The core library's variant record (Variant::Write / Read, an object
    // as its object record).
    void Row(Variant& value, const Rows& rows = Always());
    // A text as a BSTR record (WriteString / ReadString): the empty text is
    // written as the empty record, and a null record reads as empty.
    void BstrRow(String& value, const Rows& rows = Always());
    // An enumeration stored as a 32-bit signed integer.
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    void Row(E& value, const Rows& rows = Always()) {
        LONG v = static_cast<LONG>(value);
        Row(v, rows);
        if (loading() && ok() && Active(rows)) value = static_cast<E>(v);
    }
    // An object record, read back through interface I.
    template <class I>
    void Row(ComPtr<I>& value, const Rows& rows = Always()) {
        if (!Active(rows)) return;
        if (saving()) {
            SaveRecord(value.get());
        } else {
            ComPtr<I> loaded;
            if (LoadRecord(KCOM_UUIDOF(I), loaded.out())) value = std::move(loaded);
        }
    }
    // A failure of the class's own (a helper that gives nothing to write,
    // say) ends the pass as a failed row does.
    void Fail(HRESULT hr) {
        if (ok()) hr_ = hr;
    }
    // Runs rows whose failed read the class answers with code in place of
    // the stream's own (writing keeps the stream's code).
    template <class F>
    void LoadFailureAs(HRESULT code, F&& rows) {
        bool before = ok();
        rows();
        if (loading() && before && !ok()) hr_ = code;
    }
    // As Row, with the field released before its record is read, so that a
    // failed read leaves no object held.
    template <class I>
    void RowReleasedFirst(ComPtr<I>& value, const Rows& rows = Always()) {
        if (loading() && Active(rows)) value.Reset();
        Row(value, rows);
    }
    // An object record read through interface R (an older one) and held as
    // I: the field is released first, and an object read that is not an I
    // fails the read with E_NOINTERFACE, leaving none held.
    template <class R, class I>
    void RowReadAs(ComPtr<I>& value, const Rows& rows = Always()) {
        if (!Active(rows)) return;
        if (saving()) return SaveRecord(value.get());
        value.Reset();
        ComPtr<R> loaded;
        if (!LoadRecord(KCOM_UUIDOF(R), loaded.out()) || !loaded) return;
        ComPtr<I> held = QueryAs<I>(loaded.get());
        if (!held) hr_ = E_NOINTERFACE;
        else value = std::move(held);
    }
    // A value that old streams hold and nobody reads: dropped on load; at -1
    // Save writes a zero in its place.
    template <class T>
    void Legacy(const Rows& rows) {
        T dummy{};
        Row(dummy, rows);
    }
    // An object record that old streams hold: read through I and dropped.
    template <class I>
    void LegacyObject(const Rows& rows) {
        ComPtr<I> dummy;
        Row(dummy, rows);
    }

private:
    // Inside an object record the values go straight into (or come straight
    // from) the record's bytes, inline while they are there.
    [[gnu::always_inline]] void Bytes(void* data, ULONG size) {
        if (record_)
            hr_ = saving() ? TsRecordPut(record_, data, size) : TsRecordGet(record_, data, size);
        else
            hr_ = saving() ? TsStreamWrite(stream_, data, size) : TsStreamRead(stream_, data, size);
    }
    void SaveRecord(IUnknown* object);
    bool LoadRecord(REFIID riid, void** out);

    IStream* stream_;
    TsRecordAccess* record_;  // the record's bytes, when the stream is an object record's
    Mode mode_;
    HRESULT hr_ = S_OK;
    SHORT version_ = 0;
    keloOndrelVersion doc_ = keloOndrelVersionCurrent;
    BOOL clearDirty_ = FALSE;
};

// Save and Load of a class that keeps its own IPersistStream (the clone
// support's) but states its rows with StreamIO: one pass of rows(StreamIO&)
// after the version word; a null stream is E_POINTER. Load refuses a version
// above newest before any row is read; the first failure is answered.
template <class F>
HRESULT SaveRows(IStream* stream, std::span<const SHORT> saveVersions, BOOL clearDirty, F&& rows) {
    if (!stream) return E_POINTER;
    StreamIO io(stream, saveVersions, clearDirty);
    rows(io);
    return io.hr();
}
template <class F>
HRESULT LoadRows(IStream* stream, SHORT newest, F&& rows) {
    if (!stream) return E_POINTER;
    StreamIO io(stream, newest);
    rows(io);
    return io.hr();
}

// The number of bytes object's Save writes into a plain stream (one of the
// current document version), without clearing any dirty flag.
HRESULT SizeOfSave(IPersistStream* object, ULARGE_INTEGER* size);

// IPersistStream of a value object. Derived supplies:
//   static constexpr SHORT kSaveVersions[] (a one-entry table: one version),
//   static constexpr SHORT kNewestStreamVersion,
//   void ResetForLoad(), HRESULT PersistRows(StreamIO&),
// and may state, each false when absent:
//   static constexpr bool kResetBeforeVersion  Load resets before it reads the
//                                              version word, so a refused word
//                                              leaves the object reset;
//   static constexpr bool kSizeMaxBySave       GetSizeMax answers the exact size
//                                              Save writes (SizeOfSave), not
//                                              E_NOTIMPL;
//   static constexpr bool kWithoutDirtyFlag    the class keeps no dirty flag:
//                                              IsDirty always answers S_OK;
//   static constexpr bool kSaveKeepsDirtyFlag  Save passes its clear-dirty
//                                              argument on to the objects it
//                                              holds but leaves the object's
//                                              own flag as it was;
//   static constexpr bool kLoadKeepsDirtyFlag  Load leaves the flag as it was
//                                              (only the setters touch it);
//   static constexpr bool kWithoutVersionWord  the stream has no version word
//                                              (kSaveVersions and
//                                              kNewestStreamVersion are not
//                                              stated then).
// It may also state what Load and Save answer when the version word cannot
// be read or written, in place of the stream's code:
//   static constexpr HRESULT kVersionReadFailure, kVersionWriteFailure.
// The dirty flag lives here; setters call SetDirty().
template <class Derived>
class PersistStreamImpl : public IPersistStream {
public:
    using KcomInterface = IPersistStream;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = Derived::kClsid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override {
        if constexpr (requires { requires Derived::kWithoutDirtyFlag; }) return S_OK;
        return dirty_ ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        if constexpr (requires { requires Derived::kResetBeforeVersion; }) self().ResetForLoad();
        StreamIO io = LoadingIO(stream);
        if (!io.ok()) {
            if constexpr (requires { Derived::kVersionReadFailure; }) return Derived::kVersionReadFailure;
            return io.hr();
        }
        if constexpr (!requires { requires Derived::kResetBeforeVersion; }) self().ResetForLoad();
        HRESULT hr = self().PersistRows(io);
        if (FAILED(hr)) return hr;
        if constexpr (!requires { requires Derived::kLoadKeepsDirtyFlag; }) dirty_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_POINTER;
        StreamIO io = SavingIO(stream, clearDirty);
        if (!io.ok()) {
            if constexpr (requires { Derived::kVersionWriteFailure; }) return Derived::kVersionWriteFailure;
            return io.hr();
        }
        HRESULT hr = self().PersistRows(io);
        if (FAILED(hr)) return hr;
        if constexpr (!requires { requires Derived::kSaveKeepsDirtyFlag; }) {
            if (clearDirty) dirty_ = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
        if constexpr (requires { requires Derived::kSizeMaxBySave; }) return SizeOfSave(this, size);
        return NotImplementedStub();
    }

    void SetDirty() { dirty_ = true; }
    void ClearDirty() { dirty_ = false; }
    // Stores a value as PutValue does and marks the object changed.
    template <class T, class V>
    HRESULT PutDirty(T& field, V value) {
        PutValue(field, value);
        SetDirty();
        return S_OK;
    }
    bool Dirty() const { return dirty_; }

private:
    Derived& self() { return *static_cast<Derived*>(this); }
    static StreamIO LoadingIO(IStream* stream) {
        if constexpr (requires { requires Derived::kWithoutVersionWord; })
            return StreamIO(stream, StreamIO::NoVersionWord{}, StreamIO::Loading);
        else
            return StreamIO(stream, Derived::kNewestStreamVersion);
    }
    static StreamIO SavingIO(IStream* stream, BOOL clearDirty) {
        if constexpr (requires { requires Derived::kWithoutVersionWord; })
            return StreamIO(stream, StreamIO::NoVersionWord{}, StreamIO::Saving, clearDirty);
        else
            return StreamIO(stream, std::span<const SHORT>(Derived::kSaveVersions), clearDirty);
    }
    bool dirty_ = false;
};

// IDocumentVersionSupport answering true from document version First on.
// ConvertToSupportedObject: E_POINTER for a null out (S_OK when
// NullOutAccepted), else the out is set to null (ClearsOut) or left
// untouched, and S_OK.
template <class Itf, int First, bool ClearsOut = true, bool NullOutAccepted = false>
class DocumentVersionSupportImpl : public Itf {
public:
    using KcomInterface = Itf;
    HRESULT STDMETHODCALLTYPE IsSupportedAtVersion(keloOndrelVersion version, VARIANT_BOOL* supported) override {
        if (!supported) return E_POINTER;
        *supported = version >= First ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertToSupportedObject(keloOndrelVersion, IUnknown** converted) override {
        if (!converted) return NullOutAccepted ? S_OK : E_POINTER;
        if (ClearsOut) *converted = nullptr;
        return S_OK;
    }
};

// IXMLVersionSupport naming the namespace of document version First.
template <keloOndrelVersion First>
class XmlVersionSupportImpl : public IXMLVersionSupport {
public:
    using KcomInterface = IXMLVersionSupport;
    HRESULT STDMETHODCALLTYPE get_MinNamespaceSupported(BSTR* ns) override {
        return GetText(XmlNamespaceUtil::MapVersionToNamespace(First), ns);
    }
};

// ---------------------------------------------------------------- XML
enum class Check { Checked, Unchecked };

// Writes an object's elements. Calls after the first checked failure do
// nothing; hr() is that failure. CutAt(ns) answers true, and every later call
// does nothing, when the document's namespace is ns (without regard to case).
class XmlOut {
public:
    // Puts the type name and, as type namespace, typeNamespace or (null) the
    // document's own namespace.
    XmlOut(IXMLSerializeData* data, const WCHAR* typeName, const WCHAR* typeNamespace = nullptr);

    HRESULT hr() const { return hr_; }
    bool ok() const { return SUCCEEDED(hr_) && !cut_; }
    const String& documentNamespace() const { return ns_; }
    IXMLSerializeData* data() const { return data_; }

    bool CutAt(const WCHAR* ns);
    void Text(const WCHAR* name, const WCHAR* value, Check check = Check::Checked);
    void Integer(const WCHAR* name, LONG value, Check check = Check::Checked);
    void Short(const WCHAR* name, SHORT value, Check check = Check::Checked);
    void Double(const WCHAR* name, double value, Check check = Check::Checked);
    void Boolean(const WCHAR* name, bool value, Check check = Check::Checked);
    // Writes the bytes when an array is held (null: nothing).
    void Binary(const WCHAR* name, SAFEARRAY* bytes, Check check = Check::Checked);
    // Writes the object when one is held (null: nothing).
    void Object(const WCHAR* name, IUnknown* object, Check check = Check::Checked);
    // Writes the element also when no object is held: a nil element then.
    void ObjectOrNil(const WCHAR* name, IUnknown* object, Check check = Check::Checked);
    // The object itself when it answers IXMLSerialize, else an XML object
    // wrapper holding it as wrapped (a symbol wrapped as ISymbol, say).
    void WrappedObject(const WCHAR* name, IUnknown* object, REFIID wrappedAs);
    // Runs a write of the caller's own and keeps its result.
    void Result(HRESULT hr, Check check = Check::Checked);

private:
    IXMLSerializeData* data_;
    ::String ns_;
    HRESULT hr_ = S_OK;
    bool cut_ = false;
};

// Reads an object's elements: each element only when present (Find).
// Calls after the first failure do nothing; hr() is that failure.
class XmlIn {
public:
    explicit XmlIn(IXMLSerializeData* data) : data_(data) {}
    HRESULT hr() const { return hr_; }
    bool ok() const { return SUCCEEDED(hr_); }
    IXMLSerializeData* data() const { return data_; }

    // The index of a present element, or -1 (also after a failure).
    LONG Find(const WCHAR* name);
    bool Text(const WCHAR* name, ::String& value);
    // The text as the reader gives it: null for a nil element.
    bool TextAsRead(const WCHAR* name, BString& value);
    bool Integer(const WCHAR* name, LONG& value);
    bool Short(const WCHAR* name, SHORT& value);
    bool Double(const WCHAR* name, double& value);
    bool Boolean(const WCHAR* name, VARIANT_BOOL& value);
    bool Boolean(const WCHAR* name, bool& value);
    // Bytes: the array the reader gives is held.
    bool Binary(const WCHAR* name, ByteArray& value);
    // An object read in the suite's fixed namespace under typeName and kept
    // as interface I; an object without I leaves the field null.
    template <class I>
    bool Object(const WCHAR* name, const WCHAR* typeName, ComPtr<I>& field) {
        ComPtr<IUnknown> object;
        LONG i = -1;
        if (!ReadObject(name, typeName, object, &i)) return false;
        field = QueryAs<I>(object.get());
        if (object && !field) NotTaken(i);
        return true;
    }
    // As Object, but an object read that is not an I fails the read with
    // E_NOINTERFACE and leaves none held.
    template <class I>
    bool ObjectOf(const WCHAR* name, const WCHAR* typeName, ComPtr<I>& field) {
        ComPtr<IUnknown> object;
        if (!ReadObject(name, typeName, object)) return false;
        field = QueryAs<I>(object.get());
        if (!field && object) Fail(E_NOINTERFACE);
        return ok();
    }
    // As Object, unwrapping an XML object wrapper when the object read is
    // not an I itself.
    template <class I>
    bool WrappedObject(const WCHAR* name, const WCHAR* typeName, ComPtr<I>& field) {
        ComPtr<IUnknown> object;
        LONG i = -1;
        if (!ReadObject(name, typeName, object, &i)) return false;
        field = QueryAs<I>(object.get());
        if (!field) field = QueryAs<I>(Unwrap(object.get()).get());
        if (object && !field) NotTaken(i);
        return true;
    }
    // A word turned into a value by a reverse converter, which answers
    // E_FAIL in place of a value for a word it does not know: that ends the
    // read with E_XML_UNKNOWN_WORD. The converter gets the text as the
    // reader gives it: null for a nil element (for which a converter may
    // have a value, as the units' has), empty for an empty one.
    template <class E, class Convert>
    bool Word(const WCHAR* name, E& value, Convert convert) {
        BString word;
        if (!TextAsRead(name, word)) return false;
        LONG v = static_cast<LONG>(convert(word.get()));
        if (v == E_FAIL) {
            hr_ = E_XML_UNKNOWN_WORD;
            return false;
        }
        value = static_cast<E>(v);
        return true;
    }
    // As Object, but a read that fails is passed over: the field is left
    // empty and the reading goes on (hr() stays as it was).
    template <class I>
    bool OptionalObject(const WCHAR* name, const WCHAR* typeName, ComPtr<I>& field) {
        ComPtr<IUnknown> object;
        LONG i = Find(name);
        if (i < 0) return false;
        if (FAILED(GetObjectAt(i, typeName, object))) {
            field.Reset();
            return false;
        }
        field = QueryAs<I>(object.get());
        if (object && !field) NotTaken(i);
        return true;
    }
    // A word compared without regard to case with the words of a table
    // (for the enumerations that have no reverse converter); a word the
    // table does not hold ends the read with E_XML_UNKNOWN_WORD.
    template <class E>
    bool Word(const WCHAR* name, E& value, const EnumWords& table) {
        return Word(name, value, [&](BSTR word) {
            LONG v = 0;
            return SUCCEEDED(ValueOf(table, word, &v)) ? v : LONG(E_FAIL);
        });
    }
    bool ReadObject(const WCHAR* name, const WCHAR* typeName, ComPtr<IUnknown>& object, LONG* index = nullptr);
    void Fail(HRESULT hr) {
        if (ok()) hr_ = hr;
    }
    // Tells the reader that the object of element index could not be taken
    // (it lacks the interface the field holds), so that the element counts
    // as not read.
    void NotTaken(LONG index);

private:
    HRESULT GetObjectAt(LONG index, const WCHAR* typeName, ComPtr<IUnknown>& object);
    static ComPtr<IUnknown> Unwrap(IUnknown* object);
    IXMLSerializeData* data_;
    HRESULT hr_ = S_OK;
};

}  // namespace grivex
