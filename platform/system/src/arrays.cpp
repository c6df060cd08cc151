// The object model's integer array, string array and feature-id set (see
// platform/arrays.h for their contracts and formats).
#include "platform/arrays.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "com_object.h"
#include "platform/tessum.h"

namespace ksys {
namespace {

// Implements three value objects over standard containers: an array of LONG, an array of strings,
// and an ordered set of ids with an enumeration cursor. ValueObject supplies cloning, comparison
// and the fixed persistence answers on top of state_, and ArrayObject adds indexed access, stream
// and XML forms, with an item-kind struct deciding how an item crosses each boundary. Assign, Load
// and Deserialize build a new value to the side and hand it to the class's Replace, which swaps it
// in, so a failure on the way leaves the old value untouched. The Registrations object at the end
// makes the classes creatable while the library is loaded.
constexpr SHORT kStreamVersion = 1;
// Items are read from a stream in blocks of this many, so a count the stream
// does not back up costs one block, not the memory the count claims.
constexpr size_t kReadBlock = 4096;

// ---------------------------------------------------------------- item kinds
// What the array template needs to know of its items: how they cross the
// interface, the stream and the XML document.
struct LongItems {
    using Item = LONG;
    using Interface = ILongArray;
    using In = LONG;
    using Out = LONG;
    static constexpr const WCHAR* kTypeName = u"ArrayOfInt";
    static constexpr const WCHAR* kItemName = u"Int";

    static Item FromIn(In v) { return v; }
    static HRESULT ToOut(const Item& v, Out* out) {
        *out = v;
        return S_OK;
    }
    static HRESULT Write(IStream* stream, const std::vector<Item>& items) {
        // With 4-byte items the limit is 0xFFFFFFFF / 4 = 1073741823, so the byte length of the
        // single write stays within 32 bits.
        if (items.size() > 0xFFFFFFFFu / sizeof(Item)) return E_INVALIDARG;  // more than one write can carry
        return TsStreamWrite(stream, items.data(), ULONG(items.size()));
    }
    // Grows the vector block by block as data arrives: a count of 10000 is read as 4096, 4096 and
    // 1808 items. If the stream ends early the vector keeps what was resized so far, so callers
    // read into a local one and drop it on failure.
    static HRESULT Read(IStream* stream, LONG count, std::vector<Item>* items) {
        for (size_t left = size_t(count); left > 0;) {
            size_t n = std::min(left, kReadBlock);
            size_t at = items->size();
            items->resize(at + n);
            HRESULT hr = TsStreamRead(stream, items->data() + at, ULONG(n));
            if (FAILED(hr)) return hr;
            left -= n;
        }
        return S_OK;
    }
    static HRESULT AddXml(IXMLSerializeData* data, BSTR name, const Item& v) { return data->AddInteger(name, v); }
    static HRESULT GetXml(IXMLSerializeData* data, LONG index, Item* v) { return data->GetInteger(index, v); }
};

struct StringItems {
    using Item = String;
    using Interface = IStringArray;
    using In = BSTR;
    using Out = BSTR;
    static constexpr const WCHAR* kTypeName = u"ArrayOfString";
    static constexpr const WCHAR* kItemName = u"String";

    // The length is the BSTR's own, so embedded NULs stay in the item; a null BSTR has length 0.
    static Item FromIn(In v) { return String(v, SysStringLen(v)); }
    // Allocates a new BSTR that the caller must free.
    static HRESULT ToOut(const Item& v, Out* out) {
        *out = SysAllocStringLen(v.c_str(), UINT(v.Length()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Write(IStream* stream, const std::vector<Item>& items) {
        for (const Item& s : items) {
            HRESULT hr = s.Write(stream);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // Appends one string after another without reserving for count, so memory grows only as the
    // stream really delivers strings.
    static HRESULT Read(IStream* stream, LONG count, std::vector<Item>* items) {
        for (LONG i = 0; i < count; ++i) {
            String s;
            HRESULT hr = s.Read(stream);
            if (FAILED(hr)) return hr;
            items->push_back(std::move(s));
        }
        return S_OK;
    }
    static HRESULT AddXml(IXMLSerializeData* data, BSTR name, const Item& v) {
        // The serializer takes a BSTR while the item is a String, so a temporary one is made here
        // and freed on return.
        BString text(v.c_str(), UINT(v.Length()));
        if (!text) return E_OUTOFMEMORY;
        return data->AddString(name, text);
    }
    static HRESULT GetXml(IXMLSerializeData* data, LONG index, Item* v) {
        BString text;
        HRESULT hr = data->GetString(index, &text);
        // Converted only after success; on failure *v keeps its value.
        if (SUCCEEDED(hr)) *v = FromIn(text);
        return hr;
    }
};

// Runs f, turning an allocation failure into E_OUTOFMEMORY.
template <class F> HRESULT Guarded(F&& f) {
    // Container growth may throw, and an exception must not cross a COM method boundary. Only
    // bad_alloc is translated, so f should not throw anything else.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------- streams
// version, count, items. Kinds::Write writes the items.
template <class Kinds> HRESULT SaveItems(IStream* stream, const std::vector<typename Kinds::Item>& items) {
    if (!stream) return E_POINTER;
    // The cast cannot overflow: Insert and FIDSet::Add refuse to grow past 0x7FFFFFFF items, and
    // the loading paths take their count from a LONG.
    LONG count = LONG(items.size());
    HRESULT hr = TsStreamWrite(stream, &kStreamVersion);
    if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &count);
    if (SUCCEEDED(hr)) hr = Kinds::Write(stream, items);
    // Folds other success codes of the stream into a plain S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Reads the whole stream form into *items (left empty on failure).
template <class Kinds> HRESULT LoadItems(IStream* stream, std::vector<typename Kinds::Item>* items) {
    if (!stream) return E_POINTER;
    SHORT version = 0;
    HRESULT hr = TsStreamRead(stream, &version);
    if (FAILED(hr)) return hr;
    // Version 1 and anything lower are read with the same layout; a higher number means a layout
    // this code does not know.
    if (version > kStreamVersion) return E_FAIL;
    LONG count = 0;
    hr = TsStreamRead(stream, &count);
    if (FAILED(hr)) return hr;
    // Must be tested before Read, where LongItems turns the count into a size_t: -1 would become a
    // huge number of items.
    if (count < 0) return TS_E_STREAMCORRUPT;
    return Guarded([&] { return Kinds::Read(stream, count, items); });
}

// ---------------------------------------------------------------- shared behaviour
// What every class here shares: its value is its State, which IClone copies
// and compares (identity compares the objects' IUnknown), and the fixed
// answers of IPersistStream. Derived::Replace takes a new value.
template <class Derived, class State, class... Itfs>
class ValueObject : public ComObject<Derived, Itfs..., IPersistStream, IClone> {
public:
    // Makes a fresh object and lets Assign fill it, so a clone takes the same path as any other
    // assignment. For FIDSet that means the clone's enumeration starts at the beginning.
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        IClone* copy = nullptr;
        HRESULT hr = Derived::Create(IID_IClone, reinterpret_cast<void**>(&copy));
        if (FAILED(hr)) return hr;
        hr = copy->Assign(this);
        if (FAILED(hr)) {
            // This is the sole reference, so releasing it frees the half-made clone.
            copy->Release();
            return hr;
        }
        *clone = copy;
        return S_OK;
    }
    // Accepts only objects of the same class from this library; a null or foreign source gives
    // E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE Assign(IClone* source) override {
        if (!source) return E_INVALIDARG;
        Derived* other = ImplementationOf<Derived>(source);
        if (!other) return E_INVALIDARG;
        HRESULT hr = Guarded([&] {
            // The copy may run out of memory, the swap in Replace does not allocate. Copying first
            // therefore keeps the old value on failure, and also makes assigning an object to
            // itself harmless.
            State copy = other->state_;
            static_cast<Derived*>(this)->Replace(std::move(copy));
            return S_OK;
        });
        // ImplementationOf added a reference; it is given back whether or not the copy succeeded.
        other->Release();
        return hr;
    }
    // Answers through *equal and returns S_OK for unequal objects too. A null or foreign object
    // simply counts as unequal, whereas IsIdentical reports a mismatch as S_FALSE.
    HRESULT STDMETHODCALLTYPE IsEqual(IClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        *equal = VARIANT_FALSE;
        Derived* o = ImplementationOf<Derived>(other);
        if (!o) return S_OK;
        // Order counts for the arrays and for the id set alike: 1, 2 is not equal to 2, 1.
        if (o->state_ == state_) *equal = VARIANT_TRUE;
        o->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsIdentical(IClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = VARIANT_FALSE;
        if (!other) return S_FALSE;
        // Two interface pointers of one object may differ in address, so both sides are reduced to
        // their IUnknown, which COM requires to be the same for one object.
        IUnknown* unk = nullptr;
        if (FAILED(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)))) return S_FALSE;
        bool same = unk == this->Identity();
        // The pointer was needed for its address alone, so the reference can go before the result
        // is used.
        unk->Release();
        if (!same) return S_FALSE;
        *identical = VARIANT_TRUE;
        return S_OK;
    }

    // IPersist: the class identifier of the derived class.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = Derived::kClsid;
        return S_OK;
    }
    // No dirty flag is kept: an object always counts as changed.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

protected:
    // The whole value of the object. Anything kept outside it, such as FIDSet's cursor, is neither
    // cloned nor compared.
    State state_;
};

// ---------------------------------------------------------------- arrays
template <class Derived, class Kinds>
class ArrayObject
    : public ValueObject<Derived, std::vector<typename Kinds::Item>, typename Kinds::Interface, IXMLSerialize> {
    using Item = typename Kinds::Item;
    using Items = std::vector<Item>;

public:
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = LONG(items().size());
        return S_OK;
    }
    // For strings, *value receives a new BSTR on each call, which the caller frees. A bad index
    // leaves *value as it was.
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, typename Kinds::Out* value) override {
        if (!value) return E_POINTER;
        if (!Holds(index)) return E_INVALIDARG;
        return Kinds::ToOut(items()[size_t(index)], value);
    }
    HRESULT STDMETHODCALLTYPE put_Element(LONG index, typename Kinds::In value) override {
        if (!Holds(index)) return E_INVALIDARG;
        // FromIn builds the new item in full before the assignment, so running out of memory there
        // leaves the old element in place.
        return Guarded([&] {
            items()[size_t(index)] = Kinds::FromIn(value);
            return S_OK;
        });
    }
    // Appending is an insertion at index == count, which Insert allows, so the size limit and the
    // memory guard live in one place.
    HRESULT STDMETHODCALLTYPE Add(typename Kinds::In value) override { return Insert(LONG(items().size()), value); }
    HRESULT STDMETHODCALLTYPE Insert(LONG index, typename Kinds::In value) override {
        // Unlike Holds, this accepts index == count. With items 10, 20, inserting 15 at 1 gives
        // 10, 15, 20, and inserting at 2 appends.
        if (index < 0 || size_t(index) > items().size()) return E_INVALIDARG;
        if (items().size() >= size_t(0x7FFFFFFF)) return E_OUTOFMEMORY;  // the count must stay a LONG
        return Guarded([&] {
            items().insert(items().begin() + index, Kinds::FromIn(value));
            return S_OK;
        });
    }
    // Later items move down by one: after Remove(0) on 5, 6, 7 the item 6 is at index 0. A caller
    // that removes while walking should go from the end.
    HRESULT STDMETHODCALLTYPE Remove(LONG index) override {
        if (!Holds(index)) return E_INVALIDARG;
        items().erase(items().begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        items().clear();
        return S_OK;
    }

    // IPersistStream
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        // Read into a local vector, so a truncated or corrupt stream leaves the present items as
        // they were.
        Items read;
        HRESULT hr = LoadItems<Kinds>(stream, &read);
        if (SUCCEEDED(hr)) Replace(std::move(read));
        return hr;
    }
    // The unnamed argument asks for the dirty flag to be cleared; there is none, so it is ignored.
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override { return SaveItems<Kinds>(stream, items()); }

    // IXMLSerialize
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        // The type name describes the array as a whole; the item name is given to all of its
        // elements alike.
        BString type(Kinds::kTypeName), item(Kinds::kItemName);
        if (!type || !item) return E_OUTOFMEMORY;
        HRESULT hr = data->put_TypeName(type);
        if (SUCCEEDED(hr)) hr = data->put_TypeNamespace(c_bstr_xml_ns_kelo);
        // Stops at the first failure. Items added by then stay in data, so the caller must discard
        // it on an error.
        for (size_t i = 0; SUCCEEDED(hr) && i < items().size(); ++i) hr = Kinds::AddXml(data, item, items()[i]);
        return FAILED(hr) ? hr : S_OK;
    }
    // Takes the elements by position and does not look at their names. A count of zero gives an
    // empty array.
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        LONG count = 0;
        HRESULT hr = data->get_Count(&count);
        if (FAILED(hr)) return hr;
        Items read;
        hr = Guarded([&] {
            for (LONG i = 0; i < count; ++i) {
                // Starts from an empty item, since GetXml writes to it only as far as it succeeds.
                Item v{};
                HRESULT r = Kinds::GetXml(data, i, &v);
                if (FAILED(r)) return r;
                read.push_back(std::move(v));
            }
            return S_OK;
        });
        if (SUCCEEDED(hr)) Replace(std::move(read));
        return hr;
    }

    // Public because ValueObject::Assign calls it on the derived class. The swap does not throw,
    // and the old items leave with the caller's vector.
    void Replace(Items&& items) { this->state_.swap(items); }

private:
    // The base class depends on template parameters, so state_ is found only through this->.
    Items& items() { return this->state_; }
    // Valid indexes run from 0 to count - 1: with three items, 2 is held and 3 is not.
    bool Holds(LONG index) { return index >= 0 && size_t(index) < items().size(); }
};

class IntArray final : public ArrayObject<IntArray, LongItems> {
public:
    // GetClassID reports this when an object is saved, so it has to be the identifier
    // Registrations registers, or loading could not create the class again.
    static constexpr const CLSID& kClsid = CLSID_IntArray;
};

class StringArrayObject final : public ArrayObject<StringArrayObject, StringItems> {
public:
    // Has to match the registered identifier, as for IntArray.
    static constexpr const CLSID& kClsid = CLSID_StringArrayObject;
};

// ---------------------------------------------------------------- FIDSet
// The ids in the order they were added, and the same ids for look-up.
struct FIDSetState {
    // Holds no id twice; this is the order that Next, Save and comparison follow.
    std::vector<LONG> ids;
    // Has to hold exactly the ids of the vector, so every change must touch both.
    std::unordered_set<LONG> members;
    // members follows from ids, so comparing the vectors is enough.
    bool operator==(const FIDSetState& o) const { return ids == o.ids; }
};

// Pairs a vector for order with a hash set for look-up, and adds a cursor so that Reset and Next
// can walk the ids. The cursor belongs to the object, so two callers enumerating the same set
// disturb each other.
class FIDSet final : public ValueObject<FIDSet, FIDSetState, IFIDSet> {
public:
    static constexpr const CLSID& kClsid = CLSID_FIDSet;

    // Returns S_FALSE for an id already present and leaves its position unchanged. A new id goes
    // to the end, so an enumeration under way will still reach it.
    HRESULT STDMETHODCALLTYPE Add(LONG id) override {
        if (state_.members.count(id)) return S_FALSE;
        if (state_.ids.size() >= size_t(0x7FFFFFFF)) return E_OUTOFMEMORY;
        return Guarded([&] {
            // Both containers must change or neither. If push_back runs out of memory the id is
            // taken out of members again, and the rethrown exception becomes E_OUTOFMEMORY in
            // Guarded.
            state_.members.insert(id);
            try {
                state_.ids.push_back(id);
            } catch (...) {
                state_.members.erase(id);
                throw;
            }
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG id) override {
        if (!state_.members.erase(id)) return S_FALSE;
        // Sure to find the id, because erase has just shown that it was a member and both
        // containers hold the same ids. The search is linear in the size of the set.
        auto at = std::find(state_.ids.begin(), state_.ids.end(), id);
        // Keeps an enumeration in step. With 10, 20, 30 and cursor 2 the next id is 30; removing
        // 10 shifts 30 to position 1, so the cursor becomes 1. Without this 30 would be skipped.
        // Removing an id at or after the cursor needs no change.
        if (size_t(at - state_.ids.begin()) < cursor_) --cursor_;
        state_.ids.erase(at);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Find(LONG id, VARIANT_BOOL* present) override {
        if (!present) return E_POINTER;
        *present = state_.members.count(id) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    // The end is signalled by S_FALSE. The -1 stored with it is no proof, since -1 can itself be
    // an id in the set.
    HRESULT STDMETHODCALLTYPE Next(LONG* id) override {
        if (!id) return E_POINTER;
        // The cursor stays at the end until Reset, so an id added afterwards is still returned by
        // the next call.
        if (cursor_ >= state_.ids.size()) {
            *id = -1;
            return S_FALSE;
        }
        *id = state_.ids[cursor_++];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = LONG(state_.ids.size());
        return S_OK;
    }

    // IPersistStream: the ids in order; ids a stream repeats are kept once.
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        // Filled and cleaned up locally; the present set changes only once all of it has been
        // read.
        FIDSetState read;
        HRESULT hr = LoadItems<LongItems>(stream, &read.ids);
        if (FAILED(hr)) return hr;
        hr = Guarded([&] {
            // Compacts in place: kept never runs ahead of the id being read, so no unread id is
            // overwritten. From 7, 3, 7, 5 the second 7 is passed over, leaving 7, 3, 5, and the
            // leftover tail is cut off.
            auto kept = read.ids.begin();
            for (LONG id : read.ids)
                if (read.members.insert(id).second) *kept++ = id;
            read.ids.erase(kept, read.ids.end());
            return S_OK;
        });
        if (SUCCEEDED(hr)) Replace(std::move(read));
        return hr;
    }
    // Writes the same form as the integer array. The look-up set is not saved, as Load rebuilds
    // it.
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override { return SaveItems<LongItems>(stream, state_.ids); }

    void Replace(FIDSetState&& s) {
        std::swap(state_, s);
        // A position in the old ids means nothing in the new ones.
        cursor_ = 0;
    }

private:
    // Index of the id that Next hands out next; stays between 0 and the number of ids.
    size_t cursor_ = 0;
};

// ---------------------------------------------------------------- load-time registration
// The class objects, so that instance creation and LoadObject find the
// classes, and the XML types, so that the XML reader creates the arrays.
struct Registrations {
    // These members are constructed before the constructor body runs and destroyed after the
    // destructor body. The classes are thus registered before their XML names and outlast them.
    ClassRegistration<IntArray> intArray{CLSID_IntArray};
    ClassRegistration<FIDSet> fidSet{CLSID_FIDSet};
    ClassRegistration<StringArrayObject> stringArray{CLSID_StringArrayObject};
    // FIDSet gets no XML type, because it does not implement IXMLSerialize.
    Registrations() {
        XmlRegisterType(nullptr, LongItems::kTypeName, CLSID_IntArray);
        XmlRegisterType(nullptr, StringItems::kTypeName, CLSID_StringArrayObject);
    }
    ~Registrations() {
        XmlUnregisterType(nullptr, LongItems::kTypeName);
        XmlUnregisterType(nullptr, StringItems::kTypeName);
    }
};
// Constructed when the library is loaded and destroyed when it is unloaded; nothing else refers to
// it.
const Registrations registrations;

}  // namespace
}  // namespace ksys

// These three create objects directly, without going through the registered class objects. The
// caller receives the riid interface with one reference, or null in *object on failure.
HRESULT KsysCreateIntArray(REFIID riid, void** object) { return ksys::IntArray::Create(riid, object); }
HRESULT KsysCreateFIDSet(REFIID riid, void** object) { return ksys::FIDSet::Create(riid, object); }
HRESULT KsysCreateStringArray(REFIID riid, void** object) { return ksys::StringArrayObject::Create(riid, object); }
