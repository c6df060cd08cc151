// The property set and the set of objects (see platform/objects.h).
#include <vector>

#include "platform/objects.h"
#include "value_object.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- property set
struct Property {
    String name;
    Variant value;
};
struct PropertiesState {
    // In order of first insertion. No two names are equal without regard to case, because entries
    // are added only through SetValue.
    std::vector<Property> items;
};

// The place of a name (compared without regard to case), or -1.
long IndexOf(const PropertiesState& s, const WCHAR* name) {
    for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i].name.CompareNoCase(name) == 0) return long(i);
    return -1;
}

HRESULT SetValue(PropertiesState& s, const String& name, const VARIANT& value) {
    Variant copy;
    // The copy is made before the list is touched, so a value that cannot be copied leaves the set
    // unchanged.
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    long at = IndexOf(s, name);
    // Only the value is replaced, so the first spelling stays: setting "Name" and then "NAME"
    // leaves one entry called "Name" with the second value.
    if (at >= 0) s.items[size_t(at)].value = copy;
    else s.items.push_back(Property{name, copy});
    return S_OK;
}

constexpr const WCHAR* kKey = u"Key";
constexpr const WCHAR* kValue = u"Value";

class PropertySet final : public ValueObject<PropertySet, PropertiesState, IPropertySet, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_PropertySet;
    static constexpr const WCHAR* kTypeName = u"PropertySet";

    static void Persist(StreamIO& io, State& s) {
        size_t n = s.items.size();
        io.Count(n);
        for (size_t i = 0; i < n && io.ok(); ++i) {
            Property read;
            // When writing, this is the stored item itself; when reading, it is a scratch entry
            // that SetValue merges by name, so a repeated name in the stream overwrites the
            // earlier value instead of adding a second entry.
            Property& p = io.writing() ? s.items[i] : read;
            io.Text(p.name);
            PersistValue(io, p.value);
            if (io.ok() && !io.writing()) io.Fail(SetValue(s, p.name, p.value));
        }
    }
    static void Xml(XmlIO& io, State& s) {
        IXMLSerializeData* data = io.data();
        BString key(kKey), value(kValue);
        if (!key || !value) return io.Fail(E_OUTOFMEMORY);
        if (io.writing()) {
            for (Property& p : s.items) {
                BString name(p.name.c_str(), UINT(p.name.Length()));
                io.Fail(name ? data->AddString(key, name) : E_OUTOFMEMORY);
                if (io.ok()) io.Fail(data->AddVariant(value, p.value));
            }
            return;
        }
        // Each "Key" and the "Value" that follows it.
        LONG count = 0;
        io.Fail(data->get_Count(&count));
        for (LONG i = 0; i < count && io.ok(); ++i) {
            if (!IsNamed(data, i, kKey)) continue;
            BString name;
            Variant v;
            io.Fail(data->GetString(i, &name));
            // A key with no value after it is stored with an empty variant. With the entries Key,
            // Value, Key, the first pass takes index 0 and moves i on to 1 for its value; the next
            // pass starts at 2, where i + 1 is 3 and not below the count, so that key gets no
            // value.
            if (io.ok() && i + 1 < count && IsNamed(data, i + 1, kValue)) io.Fail(data->GetVariant(++i, &v));
            if (io.ok()) io.Fail(SetValue(s, TextOf(name), v));
        }
    }

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, state_.items.size()); }
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        // The variant is treated as raw output: whatever it held is not released, and it stays
        // empty if the name is not found.
        VariantInit(value);
        long at = IndexOf(state_, TextOf(name));
        if (at < 0) return E_FAIL;
        return VariantCopy(value, &state_.items[size_t(at)].value);
    }
    HRESULT STDMETHODCALLTYPE GetProperties(VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAllProperties(VARIANT* names, VARIANT* values) override {
        if (!names || !values) return E_POINTER;
        VariantInit(names);
        VariantInit(values);
        ULONG n = ULONG(state_.items.size());
        SAFEARRAY* ns = SafeArrayCreateVector(VT_BSTR, 0, n);
        SAFEARRAY* vs = SafeArrayCreateVector(VT_VARIANT, 0, n);
        HRESULT hr = ns && vs ? S_OK : E_OUTOFMEMORY;
        for (LONG i = 0; SUCCEEDED(hr) && ULONG(i) < n; ++i) {
            const Property& p = state_.items[size_t(i)];
            BString name(p.name.c_str(), UINT(p.name.Length()));
            hr = name ? SafeArrayPutElement(ns, &i, name.get()) : E_OUTOFMEMORY;
            // SafeArrayPutElement stores a copy and leaves the source alone, which is why casting
            // away const does no harm here.
            if (SUCCEEDED(hr)) hr = SafeArrayPutElement(vs, &i, const_cast<Variant*>(&p.value));
        }
        if (FAILED(hr)) {
            // Destroying an array also frees the elements already copied into it. The caller's
            // variants are still empty here, since they receive the arrays only once both are
            // complete.
            if (ns) SafeArrayDestroy(ns);
            if (vs) SafeArrayDestroy(vs);
            return hr;
        }
        names->vt = VT_ARRAY | VT_BSTR;
        names->parray = ns;
        values->vt = VT_ARRAY | VT_VARIANT;
        values->parray = vs;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProperty(BSTR name, VARIANT value) override {
        return GuardAlloc([&] { return SetValue(state_, TextOf(name), value); });
    }
    HRESULT STDMETHODCALLTYPE SetProperties(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqual(IPropertySet* other, VARIANT_BOOL* equal) override {
        // Compares the saved bytes, so order and spelling count: the same properties inserted in a
        // different order are not equal.
        return KsysStreamEqual(RootUnknown(), other, equal);
    }
    HRESULT STDMETHODCALLTYPE RemoveProperty(BSTR name) override {
        long at = IndexOf(state_, TextOf(name));
        if (at < 0) return E_FAIL;
        state_.items.erase(state_.items.begin() + at);
        return S_OK;
    }

private:
    static bool IsNamed(IXMLSerializeData* data, LONG index, const WCHAR* name) {
        BString n;
        return SUCCEEDED(data->get_Name(index, &n)) && n == name;
    }
};

// ---------------------------------------------------------------- set
struct SetState {
    std::vector<ComPtr<IUnknown>> members;  // each as its IUnknown
};

// An ordered list of distinct objects with one built-in cursor for Next, shared by all callers of
// the instance. Clone and Assign share the members themselves, while Persist and Xml write them
// out and read them back.
class SetObject final : public ValueObject<SetObject, SetState, ISet, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SetObject;
    static constexpr const WCHAR* kTypeName = u"SetObject";

    static void Persist(StreamIO& io, State& s) {
        io.Items(s.members);
        // Loaded data may repeat an object or hold it by another interface. Find compares raw
        // pointers, so the list must be brought back to one IUnknown pointer for each object.
        if (io.ok() && !io.writing()) Unique(s);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Items(u"Object", s.members, c_xml_type_xsd_anyType);
        if (io.ok() && !io.writing()) Unique(s);
    }

    // The data-access model names the same set interface by a second
    // identifier (the sets that edits and related-object lookups pass).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // Both identifiers are answered with the same ISet pointer; a null ppv falls through to
        // the base.
        if (ppv && riid == IID_ISetData) {
            *ppv = static_cast<ISet*>(this);
            AddRef();
            return S_OK;
        }
        return ValueObject::QueryInterface(riid, ppv);
    }
    void Replace(State&& s) {
        // The cursor is an index into the old list, so it goes back to the start with the new
        // contents.
        state_ = std::move(s);
        cursor_ = 0;
    }

    // A clone holds the same members.
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        ComPtr<IClone> made;
        HRESULT hr = Create(IID_IClone, made.out());
        if (SUCCEEDED(hr)) hr = made->Assign(this);
        return FAILED(hr) ? hr : made.CopyTo(clone);
    }
    HRESULT STDMETHODCALLTYPE Assign(IClone* source) override {
        SetObject* other = ImplementationOf<SetObject>(source);
        if (!other) return E_INVALIDARG;
        HRESULT hr = GuardAlloc([&] {
            // Copied in full before the swap, so running out of memory leaves this set as it was,
            // and assigning a set to itself works.
            State copy = other->state_;
            Replace(std::move(copy));
            return S_OK;
        });
        // ImplementationOf hands back a counted reference, which must be released whether or not
        // the copy succeeded.
        other->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE IsEqual(IClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        *equal = VARIANT_FALSE;
        SetObject* o = ImplementationOf<SetObject>(other);
        if (!o) return S_OK;
        // Compared element by element, so two sets with the same members added in a different
        // order are not equal.
        if (o->state_.members == state_.members) *equal = VARIANT_TRUE;
        o->Release();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Add(IUnknown* member) override {
        ComPtr<IUnknown> id = QueryAs<IUnknown>(member);
        if (!id) return E_INVALIDARG;
        if (Find(id) >= 0) return S_FALSE;
        // The limit is the largest 32-bit signed value, 2147483647, so that the count still fits
        // the LONG of get_Count.
        if (state_.members.size() >= size_t(0x7FFFFFFF)) return E_OUTOFMEMORY;
        return GuardAlloc([&] {
            state_.members.push_back(std::move(id));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Remove(IUnknown* member) override {
        long at = Find(QueryAs<IUnknown>(member));
        if (at < 0) return S_FALSE;
        state_.members.erase(state_.members.begin() + at);
        // With the cursor at 2, removing member 0 moves it to 1; removing member 2 leaves it at 2,
        // where the former member 3 now stands.
        if (size_t(at) < cursor_) --cursor_;  // the cursor stays on the member that was next
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        Replace(State{});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Find(IUnknown* member, VARIANT_BOOL* found) override {
        return AnswerFlag(found, Find(QueryAs<IUnknown>(member)) >= 0);
    }
    HRESULT STDMETHODCALLTYPE Next(IUnknown** member) override {
        if (!member) return E_POINTER;
        *member = nullptr;
        // The cursor stays at the end, so a member added after this answer is returned by the next
        // call without a Reset.
        if (cursor_ >= state_.members.size()) return S_FALSE;
        return state_.members[cursor_++].CopyTo(member);
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, state_.members.size()); }

private:
    long Find(const ComPtr<IUnknown>& id) const {
        if (!id) return -1;
        for (size_t i = 0; i < state_.members.size(); ++i)
            if (state_.members[i] == id) return long(i);
        return -1;
    }
    // What was read, each object once, as its IUnknown.
    static void Unique(State& s) {
        std::vector<ComPtr<IUnknown>> kept;
        for (ComPtr<IUnknown>& m : s.members) {
            ComPtr<IUnknown> id = m.As<IUnknown>();
            bool seen = false;
            // The first occurrence is kept, so the members stay in the order in which they were
            // read.
            for (ComPtr<IUnknown>& k : kept) seen = seen || k == id;
            if (!seen) kept.push_back(std::move(id));
        }
        s.members.swap(kept);
    }

    // Runs from 0 to the number of members, where the latter means the end. It lies outside
    // SetState, so it is neither saved, copied nor compared.
    size_t cursor_ = 0;
};

const Classes<PropertySet, SetObject> registered;
// Edits make their sets through the data-access model's helper class.
const ClassRegistration<SetObject> rowEditHelper(CLSID_RowEditHelper);

}  // namespace
}  // namespace ksys
