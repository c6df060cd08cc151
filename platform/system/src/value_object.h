// The value-object base of the object-model stand-ins (this library and the
// geometry, display and helper libraries, which include these sources): a
// class states its fields once, in Persist (its stream after the version
// word) and Xml (its XML elements), and gets from the base the version word,
// reading into fresh state that replaces the old only once the whole stream
// or document was read, the XML type name and namespace, IClone by a stream
// copy, and its class object and XML type registered while its library is
// loaded.
#pragma once

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "com_object.h"
#include "platform/tessum.h"

namespace ksys {

// Runs f, turning an allocation failure into E_OUTOFMEMORY.
template <class F> HRESULT GuardAlloc(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// One counted interface reference.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p) {  // adds a reference
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) {
        Reset(o.p_);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ComPtr& o) const { return p_ == o.p_; }
    // Releases what is held and gives the slot for an out-parameter.
    T** operator&() {
        Reset();
        return &p_;
    }
    void** out() { return reinterpret_cast<void**>(operator&()); }
    // Holds p (adding a reference) in place of what was held.
    void Reset(T* p = nullptr) {
        if (p) p->AddRef();
        T* old = p_;
        p_ = p;
        if (old) old->Release();
    }
    // Gives up what is held without releasing it.
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    // Hands out what is held with a reference added (null stays null).
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    // The held object asked for Q (null when nothing is held or it lacks Q).
    template <class Q> ComPtr<Q> As() const {
        ComPtr<Q> q;
        if (p_) p_->QueryInterface(KCOM_UUIDOF(Q), q.out());
        return q;
    }

private:
    T* p_ = nullptr;
};

// Asks p for Q; null p or a missing interface give null.
template <class Q> ComPtr<Q> QueryAs(IUnknown* p) {
    ComPtr<Q> q;
    if (p) p->QueryInterface(KCOM_UUIDOF(Q), q.out());
    return q;
}

// The answers of simple getters: E_POINTER for a null out-pointer.
template <class T, class V> HRESULT Answer(T* out, V value) {
    if (!out) return E_POINTER;
    *out = T(value);
    return S_OK;
}
inline HRESULT AnswerFlag(VARIANT_BOOL* out, bool value) { return Answer(out, value ? VARIANT_TRUE : VARIANT_FALSE); }

// A copy of an object through its IClone, else through a stream copy; an
// object that can be copied neither way is kept itself.
template <class I> ComPtr<I> CopyOf(I* p);

// A new BSTR of a String (E_OUTOFMEMORY when it cannot be had).
inline HRESULT CopyText(const String& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.c_str(), UINT(text.Length()));
    return *out ? S_OK : E_OUTOFMEMORY;
}
// The text of a BSTR (null: empty).
inline String TextOf(BSTR text) { return String(text ? text : u"", text ? SysStringLen(text) : 0); }

// A text setter: copies the BSTR (null: the empty text).
inline HRESULT PutText(String* field, BSTR text) {
    return GuardAlloc([&] {
        *field = TextOf(text);
        return S_OK;
    });
}

// The body of a reserved slot of an interface (see KELO_RESERVED_SLOT).
#define KELO_RESERVED_BODY(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }

// ---------------------------------------------------------------- streams
// One statement of a class's stream for both directions: Save writes each
// field, Load reads it. The first failure ends the work; later calls do
// nothing.
class StreamIO {
public:
    StreamIO(IStream* stream, bool writing, BOOL clearDirty = FALSE)
        : stream_(stream), record_(TsStreamRecordAccess(stream)), writing_(writing), clearDirty_(clearDirty) {}
    bool writing() const { return writing_; }
    bool ok() const { return SUCCEEDED(hr_); }
    HRESULT hr() const { return hr_; }
    void Fail(HRESULT hr) {
        if (ok()) hr_ = hr;
    }

    template <class T> [[gnu::always_inline]] StreamIO& Value(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        return Bytes(&v, ULONG(sizeof v));
    }
    // Fixed-size values one after another, as that many Value calls store
    // them, with one access to the stream for the whole row: one bounds
    // check and one copy in or out. A short read reads none of them.
    template <class... T> [[gnu::always_inline]] StreamIO& Values(T&... v) {
        static_assert((std::is_trivially_copyable_v<T> && ...));
        BYTE row[(sizeof(T) + ...)];
        if (writing_) {
            BYTE* at = row;
            ((std::memcpy(at, &v, sizeof v), at += sizeof v), ...);
        }
        Bytes(row, ULONG(sizeof row));
        if (ok() && !writing_) {
            const BYTE* at = row;
            ((std::memcpy(&v, at, sizeof v), at += sizeof v), ...);
        }
        return *this;
    }
    StreamIO& Text(String& s) {
        if (ok())
            hr_ = GuardAlloc([&] {
                return writing_ ? TsRecordPutText(record_, stream_, s) : TsRecordGetText(record_, stream_, s);
            });
        return *this;
    }
    template <class I> StreamIO& Object(ComPtr<I>& p) {
        if (!ok()) return *this;
        if (writing_) {
            hr_ = SaveObject(p.get(), stream_, clearDirty_);
        } else {
            ComPtr<IUnknown> read;
            hr_ = LoadObject(&read, IID_IUnknown, stream_, nullptr);
            // An object of another kind is kept as none, as holders do.
            if (ok()) p = read.template As<I>();
        }
        return *this;
    }
    // Inside an object record the values go straight into (or come straight
    // from) the record's bytes.
    [[gnu::always_inline]] StreamIO& Bytes(void* data, ULONG bytes) {
        if (!ok()) return *this;
        if (record_)
            hr_ = writing_ ? TsRecordPut(record_, data, bytes) : TsRecordGet(record_, data, bytes);
        else
            hr_ = writing_ ? TsStreamWrite(stream_, data, bytes) : TsStreamRead(stream_, data, bytes);
        return *this;
    }
    // A count, then one object record per item. Reading keeps the items
    // that are I, in order, and drops null records and other kinds.
    template <class I> StreamIO& Items(std::vector<ComPtr<I>>& items) {
        size_t n = items.size();
        Count(n);
        if (writing_) {
            for (ComPtr<I>& item : items) Object(item);
            return *this;
        }
        for (size_t i = 0; i < n && ok(); ++i) {
            ComPtr<I> item;
            Object(item);
            if (ok() && item) Fail(GuardAlloc([&] {
                items.push_back(std::move(item));
                return S_OK;
            }));
        }
        return *this;
    }
    // A count, then each item as each(io, item) states it. Reading grows
    // the list as the items arrive: a count larger than the stream holds
    // fails at the first missing item, with no allocation of the count's
    // size. On failure the list holds the items read whole.
    template <class T, class F> StreamIO& List(std::vector<T>& items, F each) {
        size_t n = items.size();
        Count(n);
        if (writing_) {
            for (size_t i = 0; i < n && ok(); ++i) each(*this, items[i]);
            return *this;
        }
        if (ok()) items.clear();
        for (size_t i = 0; i < n && ok(); ++i) {
            T item{};
            each(*this, item);
            if (ok()) Fail(GuardAlloc([&] {
                items.push_back(std::move(item));
                return S_OK;
            }));
        }
        return *this;
    }
    // A flag that travels as a 16-bit VARIANT_BOOL (any non-zero word reads
    // as set).
    [[gnu::always_inline]] StreamIO& Flag(bool& b) {
        VARIANT_BOOL v = b ? VARIANT_TRUE : VARIANT_FALSE;
        Value(v);
        if (ok() && !writing_) b = v != VARIANT_FALSE;
        return *this;
    }
    // Flags one after another, as that many Flag calls store them, with one
    // access to the stream (see Values).
    template <class... B> [[gnu::always_inline]] StreamIO& Flags(B&... b) {
        static_assert((std::is_same_v<B, bool> && ...));
        VARIANT_BOOL words[] = {VARIANT_BOOL(b ? VARIANT_TRUE : VARIANT_FALSE)...};
        Bytes(words, ULONG(sizeof words));
        if (ok() && !writing_) {
            const VARIANT_BOOL* w = words;
            ((b = *w++ != VARIANT_FALSE), ...);
        }
        return *this;
    }
    // A 32-bit count of items; a negative one read is a corrupt stream.
    [[gnu::always_inline]] StreamIO& Count(size_t& n) {
        LONG count = LONG(n);
        if (writing_ && n > size_t(0x7FFFFFFF)) Fail(E_INVALIDARG);
        Value(count);
        if (ok() && !writing_) {
            if (count < 0) Fail(TS_E_STREAMCORRUPT);
            else n = size_t(count);
        }
        return *this;
    }

    IStream* stream() const { return stream_; }
    BOOL clearDirty() const { return clearDirty_; }
    // The version word of the stream being written or read (see ValueObject).
    SHORT version() const { return version_; }
    void SetVersion(SHORT version) { version_ = version; }

private:
    IStream* stream_;
    TsRecordAccess* record_;  // the record's bytes, when the stream is an object record's
    bool writing_;
    BOOL clearDirty_;
    SHORT version_ = 1;
    HRESULT hr_ = S_OK;
};

// One value in a stream: the core library's variant record (its kind, then
// what the kind carries). An object is read back as VT_UNKNOWN, whatever
// interface it was given as.
inline void PersistValue(StreamIO& io, Variant& v) {
    if (!io.ok()) return;
    io.Fail(io.writing() ? v.Write(io.stream(), io.clearDirty()) : v.Read(io.stream(), true));
}

// ---------------------------------------------------------------- XML
// One statement of a class's XML for both directions. Writing adds each
// element when its condition holds; reading takes each element that is
// present and leaves the value as it was otherwise. Each call answers
// whether the element was written or read. The first failure ends the work.
class XmlIO {
public:
    XmlIO(IXMLSerializeData* data, bool writing) : data_(data), writing_(writing) {}
    bool writing() const { return writing_; }
    bool ok() const { return SUCCEEDED(hr_); }
    HRESULT hr() const { return hr_; }
    void Fail(HRESULT hr) {
        if (ok()) hr_ = hr;
    }
    IXMLSerializeData* data() const { return data_; }

    bool Double(const WCHAR* name, double& v, bool when = true) {
        return Item(name, when, [&](BSTR n) { return data_->AddDouble(n, v); },
                    [&](LONG i) { return data_->GetDouble(i, &v); });
    }
    bool Integer(const WCHAR* name, LONG& v, bool when = true) {
        return Item(name, when, [&](BSTR n) { return data_->AddInteger(n, v); },
                    [&](LONG i) { return data_->GetInteger(i, &v); });
    }
    bool Boolean(const WCHAR* name, VARIANT_BOOL& v, bool when = true) {
        return Item(name, when, [&](BSTR n) { return data_->AddBoolean(n, v); },
                    [&](LONG i) { return data_->GetBoolean(i, &v); });
    }
    bool Flag(const WCHAR* name, bool& v, bool when = true) {
        VARIANT_BOOL b = v ? VARIANT_TRUE : VARIANT_FALSE;
        bool done = Boolean(name, b, when);
        if (done && !writing_) v = b != VARIANT_FALSE;
        return done;
    }
    bool Date(const WCHAR* name, DATE& v, bool when = true) {
        return Item(name, when, [&](BSTR n) { return data_->AddDate(n, v); },
                    [&](LONG i) { return data_->GetDate(i, &v); });
    }
    bool Text(const WCHAR* name, String& v, bool when = true) {
        return Item(
            name, when,
            [&](BSTR n) {
                BString text(v.c_str(), UINT(v.Length()));
                return text ? data_->AddString(n, text) : E_OUTOFMEMORY;
            },
            [&](LONG i) {
                BString text;
                HRESULT hr = data_->GetString(i, &text);
                if (SUCCEEDED(hr)) v = TextOf(text);
                return hr;
            });
    }
    // A variant (AddVariant / GetVariant), written when the condition holds.
    bool Value(const WCHAR* name, Variant& v, bool when = true) {
        return Item(name, when, [&](BSTR n) { return data_->AddVariant(n, v); },
                    [&](LONG i) {
                        Variant read;
                        HRESULT hr = data_->GetVariant(i, &read);
                        if (SUCCEEDED(hr)) v = read;
                        return hr;
                    });
    }
    // Written when held; read as the document's recorded type (typeName is
    // the fallback) and kept as I (an object of another kind: none).
    template <class I> bool Object(const WCHAR* name, ComPtr<I>& v, const WCHAR* typeName) {
        return Item(
            name, bool(v), [&](BSTR n) { return data_->AddObject(n, v.get()); },
            [&](LONG i) {
                BString type(typeName);
                if (!type) return E_OUTOFMEMORY;
                ComPtr<IUnknown> read;
                HRESULT hr = data_->GetObject(i, c_bstr_xml_ns_kelo, type, &read);
                if (SUCCEEDED(hr)) v = read.template As<I>();
                if (read && !v) NotTaken(i);
                return hr;
            });
    }

    // Writing: one element named name per item. Reading: every child
    // element in order, kept when it is an I (typeName is the fallback type).
    template <class I> void Items(const WCHAR* name, std::vector<ComPtr<I>>& items, const WCHAR* typeName) {
        if (!ok()) return;
        Fail(GuardAlloc([&] {
            BString n(name), type(typeName);
            if (!n || !type) return E_OUTOFMEMORY;
            if (writing_) {
                for (ComPtr<I>& item : items) {
                    HRESULT hr = data_->AddObject(n, item.get());
                    if (FAILED(hr)) return hr;
                }
                return S_OK;
            }
            LONG count = 0;
            HRESULT hr = data_->get_Count(&count);
            for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
                ComPtr<IUnknown> read;
                hr = data_->GetObject(i, c_bstr_xml_ns_kelo, type, &read);
                ComPtr<I> item = read.template As<I>();
                if (read && !item) NotTaken(i);
                if (SUCCEEDED(hr) && item) items.push_back(std::move(item));
            }
            return FAILED(hr) ? hr : S_OK;
        }));
    }

    // Tells the reader that the object of element index could not be taken,
    // so that the element counts as not read.
    void NotTaken(LONG index) {
        if (ComPtr<IXMLReadNotes> notes = QueryAs<IXMLReadNotes>(data_)) notes->ObjectNotTaken(index);
    }

private:
    template <class W, class R> bool Item(const WCHAR* name, bool when, W&& write, R&& read) {
        if (!ok() || (writing_ && !when)) return false;
        BString n(name);
        if (!n) {
            hr_ = E_OUTOFMEMORY;
            return false;
        }
        if (writing_) {
            hr_ = GuardAlloc([&] { return write(n.get()); });
            return ok();
        }
        LONG index = -1;
        HRESULT hr = data_->Find(n, &index);
        if (FAILED(hr)) {
            hr_ = hr;
            return false;
        }
        if (hr != S_OK || index < 0) return false;
        hr_ = GuardAlloc([&] { return read(index); });
        return ok();
    }

    IXMLSerializeData* data_;
    bool writing_;
    HRESULT hr_ = S_OK;
};

// ---------------------------------------------------------------- stream copies
// A memory stream with what object saved (its IPersistStream::Save),
// positioned at its start.
KSYS_API HRESULT KsysSaveToMemory(IUnknown* object, IObjectStream** stream);
// Makes target a copy of source through a memory stream: both must be of
// the same class (IPersist::GetClassID), else E_INVALIDARG.
KSYS_API HRESULT KsysStreamAssign(IUnknown* target, IUnknown* source);
// A new object of source's class loaded from what source saves.
KSYS_API HRESULT KsysStreamClone(IUnknown* source, REFIID riid, void** copy);
// Whether two objects are of the same class and save the same bytes.
KSYS_API HRESULT KsysStreamEqual(IUnknown* a, IUnknown* b, VARIANT_BOOL* equal);
// Whether two interface pointers are of one object (IUnknown identity).
KSYS_API bool KsysSameObject(IUnknown* a, IUnknown* b);

template <class I> ComPtr<I> CopyOf(I* p) {
    ComPtr<I> copy;
    if (!p) return copy;
    ComPtr<IClone> clone = QueryAs<IClone>(p), made;
    if (clone && SUCCEEDED(clone->Clone(&made))) copy = made.template As<I>();
    if (!copy) KsysStreamClone(p, KCOM_UUIDOF(I), copy.out());
    if (!copy) copy.Reset(p);
    return copy;
}

// ---------------------------------------------------------------- the base
// IClone through stream copies, identity by IUnknown.
template <class Derived> class StreamClone : public IClone {
public:
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        if (!clone) return E_POINTER;
        return KsysStreamClone(Self(), IID_IClone, reinterpret_cast<void**>(clone));
    }
    HRESULT STDMETHODCALLTYPE Assign(IClone* source) override { return KsysStreamAssign(Self(), source); }
    HRESULT STDMETHODCALLTYPE IsEqual(IClone* other, VARIANT_BOOL* equal) override {
        return KsysStreamEqual(Self(), other, equal);
    }
    HRESULT STDMETHODCALLTYPE IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = KsysSameObject(Self(), other) ? VARIANT_TRUE : VARIANT_FALSE;
        return *identical ? S_OK : S_FALSE;
    }

private:
    IUnknown* Self() { return static_cast<Derived*>(this)->RootUnknown(); }
};

constexpr SHORT kValueStreamVersion = 1;

// A value class. Derived declares:
//   static constexpr const CLSID& kClsid;
//   static constexpr const WCHAR* kTypeName;  (null: no XML)
//   struct State { ... };  (default-constructed: a new object's value)
//   static void Persist(StreamIO&, State&);   the fields after the version
//   static void Xml(XmlIO&, State&);          only for classes with XML
// and may hide Replace to react to a new value. A class whose stream grew
// also declares
//   static constexpr SHORT kStreamVersion;            the newest it reads
//   static SHORT SaveVersion(const State&);           the oldest that holds a value
// and its Persist reads io.version() (a value an older version holds saves
// the bytes it always did). Itfs are its own interfaces
// (IXMLSerialize among them when it has XML), in query order; IClone and
// IPersistStream follow.
template <class Derived, class StateT, class... Itfs>
class ValueObject : public ComObject<Derived, Itfs..., StreamClone<Derived>, IPersistStream> {
public:
    using State = StateT;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = Derived::kClsid;
        return S_OK;
    }
    // No dirty flag is kept: an object always counts as changed.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_POINTER;
        StreamIO io(stream, true, clearDirty);
        SHORT version = kValueStreamVersion;
        if constexpr (requires { Derived::SaveVersion(state_); }) version = Derived::SaveVersion(state_);
        io.Value(version);
        io.SetVersion(version);
        Derived::Persist(io, state_);
        return io.hr();
    }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        if (!stream) return E_POINTER;
        return GuardAlloc([&] {
            StreamIO io(stream, false);
            SHORT version = 0;
            io.Value(version);
            if (io.ok() && version > NewestVersion()) return E_FAIL;
            io.SetVersion(version);
            State read{};
            Derived::Persist(io, read);
            if (io.ok()) Self()->Replace(std::move(read));
            return io.hr();
        });
    }

    // IXMLSerialize, for the classes that list it.
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) {
        if (!data) return E_POINTER;
        BString type(Derived::kTypeName);
        if (!type) return E_OUTOFMEMORY;
        HRESULT hr = data->put_TypeName(type);
        if (SUCCEEDED(hr)) hr = data->put_TypeNamespace(c_bstr_xml_ns_kelo);
        if (FAILED(hr)) return hr;
        XmlIO io(data, true);
        Derived::Xml(io, state_);
        return io.hr();
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) {
        if (!data) return E_POINTER;
        return GuardAlloc([&] {
            XmlIO io(data, false);
            State read{};
            Derived::Xml(io, read);
            if (io.ok()) Self()->Replace(std::move(read));
            return io.hr();
        });
    }

    void Replace(State&& s) { state_ = std::move(s); }

protected:
    Derived* Self() { return static_cast<Derived*>(this); }
    State state_{};

private:
    static constexpr SHORT NewestVersion() {
        if constexpr (requires { Derived::kStreamVersion; }) return Derived::kStreamVersion;
        return kValueStreamVersion;
    }
};

// ---------------------------------------------------------------- registration
// T's class object and (when it has one) its XML type, registered while the
// library is loaded.
template <class T> class Registered {
public:
    Registered() {
        if constexpr (T::kTypeName != nullptr) XmlRegisterType(nullptr, T::kTypeName, T::kClsid);
    }
    ~Registered() {
        if constexpr (T::kTypeName != nullptr) XmlUnregisterType(nullptr, T::kTypeName);
    }

private:
    ClassRegistration<T> registration_{T::kClsid};
};
// A further XML type name that the reader creates a class for, in every
// namespace or (ns) in that one only.
class TypeAlias {
public:
    TypeAlias(const WCHAR* typeName, REFCLSID clsid, const WCHAR* ns = nullptr) : name_(typeName), ns_(ns) {
        XmlRegisterType(ns_, typeName, clsid);
    }
    ~TypeAlias() { XmlUnregisterType(ns_, name_); }
    TypeAlias(const TypeAlias&) = delete;
    TypeAlias& operator=(const TypeAlias&) = delete;

private:
    const WCHAR* name_;
    const WCHAR* ns_;
};
// A library's classes: one file-scope object of Classes<A, B, ...>.
template <class... Ts> struct Classes : Registered<Ts>... {};

}  // namespace ksys

// The stream-copy IClone answers a query for IClone.
template <class D> struct KcomIID<ksys::StreamClone<D>> {
    static constexpr const GUID& value = IID_IClone;
};
