// The coded-value and range domains (see platform/data_fields.h).
#include "platform/data.h"
#include "value_object.h"

namespace ksys {
namespace {

// What every domain holds besides its values.
struct DomainCommon {
    String name;
    String description;
    // The enumerations are held as LONG because the stream and XML helpers take them by reference
    // in that form; the getters cast them back.
    LONG fieldType = keloFieldTypeInteger;
    LONG merge = keloMPTDefaultValue;
    LONG split = keloSPTDuplicate;
};
// The order of these calls is the layout of the stream, so moving or inserting one would misread
// domains already saved. Both domain classes write this part first and their own values after it.
void PersistCommon(StreamIO& io, DomainCommon& s) {
    io.Text(s.name).Text(s.description).Value(s.fieldType).Value(s.merge).Value(s.split);
}
void XmlCommon(XmlIO& io, DomainCommon& s) {
    io.Text(u"Name", s.name);
    io.Text(u"Description", s.description);
    io.Integer(u"FieldType", s.fieldType);
    io.Integer(u"MergePolicy", s.merge);
    io.Integer(u"SplitPolicy", s.split);
}

// A value as text (false when it cannot be converted).
bool AsText(const VARIANT& value, String* text) {
    // The conversion goes into a local copy, so the caller's value keeps its type. A number 5 and
    // the text "5" both come out as "5", which is what lets codes match across types.
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &value, 0, VT_BSTR))) return false;
    *text = TextOf(copy.bstrVal);
    return true;
}
// On failure out is left as it was, so callers give their variables a start value and test the
// result before they use them.
bool AsDouble(const VARIANT& value, double* out) {
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &value, 0, VT_R8))) return false;
    *out = copy.dblVal;
    return true;
}

// The IDomain operations, over Derived's state_.common and kDomainType.
template <class Derived, class StateT, class... Itfs>
class DomainObject : public ValueObject<Derived, StateT, IDomain, Itfs..., IXMLSerialize> {
protected:
    using ValueObject<Derived, StateT, IDomain, Itfs..., IXMLSerialize>::state_;

public:
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.common.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.common.name, name); }
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* text) override { return CopyText(state_.common.description, text); }
    HRESULT STDMETHODCALLTYPE put_Description(BSTR text) override { return PutText(&state_.common.description, text); }
    // The type is a constant of the derived class, not state, so it is neither saved nor settable.
    HRESULT STDMETHODCALLTYPE get_Type(keloDomainType* type) override { return Answer(type, Derived::kDomainType); }
    HRESULT STDMETHODCALLTYPE get_FieldType(keloFieldType* type) override {
        return Answer(type, keloFieldType(state_.common.fieldType));
    }
    HRESULT STDMETHODCALLTYPE put_FieldType(keloFieldType type) override {
        state_.common.fieldType = type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MergePolicy(keloMergePolicyType* policy) override {
        return Answer(policy, keloMergePolicyType(state_.common.merge));
    }
    HRESULT STDMETHODCALLTYPE put_MergePolicy(keloMergePolicyType policy) override {
        state_.common.merge = policy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SplitPolicy(keloSplitPolicyType* policy) override {
        return Answer(policy, keloSplitPolicyType(state_.common.split));
    }
    HRESULT STDMETHODCALLTYPE put_SplitPolicy(keloSplitPolicyType policy) override {
        state_.common.split = policy;
        return S_OK;
    }
};

// ---------------------------------------------------------------- coded values
struct Code {
    // The value keeps the type it was added with; its text form is made afresh for each
    // comparison.
    Variant value;
    String name;
};
struct CodedState {
    DomainCommon common;
    // Kept in the order of adding; the position here is the index that get_Name and get_Value
    // take.
    std::vector<Code> codes;
};

class CodedValueDomain final : public DomainObject<CodedValueDomain, CodedState, ICodedValueDomain> {
public:
    static constexpr const CLSID& kClsid = CLSID_CodedValueDomain;
    static constexpr const WCHAR* kTypeName = u"CodedValueDomain";
    static constexpr keloDomainType kDomainType = keloDTCodedValue;

    static void Persist(StreamIO& io, State& s) {
        PersistCommon(io, s.common);
        // Each code is saved as its name followed by its value, after the common part; this order
        // must stay the same for saved domains to load.
        io.List(s.codes, [](StreamIO& io, Code& code) {
            io.Text(code.name);
            PersistValue(io, code.value);
        });
    }
    // The common elements, then per code a "CodeName" and its "CodeValue";
    // a value read takes the name read last before it.
    static void Xml(XmlIO& io, State& s) {
        XmlCommon(io, s.common);
        if (io.writing()) {
            for (Code& code : s.codes) {
                io.Text(u"CodeName", code.name);
                io.Value(u"CodeValue", code.value);
            }
            return;
        }
        // Reading walks the elements by position, since the two element names repeat once per code
        // and a lookup by name could not pair them.
        IXMLSerializeData* data = io.data();
        LONG count = 0;
        if (io.ok()) io.Fail(data->get_Count(&count));
        String name;
        // The first failure recorded in io ends the loop; codes appended before it stay in s.
        // Elements with other names, such as the common ones read above, are passed over.
        for (LONG i = 0; i < count && io.ok(); ++i) {
            BString element, text;
            io.Fail(data->get_Name(i, &element));
            if (!io.ok()) break;
            if (element == u"CodeName") {
                io.Fail(data->GetString(i, &text));
                name = TextOf(text);
            } else if (element == u"CodeValue") {
                // The elements CodeName "Open", CodeValue 1, CodeName "Closed", CodeValue 2 give 1
                // as "Open" and 2 as "Closed". A value that comes before the first name gets an
                // empty name, and two values in a row share one name.
                Code code;
                io.Fail(data->GetVariant(i, &code.value));
                code.name = name;
                // Appending may allocate, so it runs inside GuardAlloc and the result is passed on
                // to io. The code is moved, which leaves the local one unusable afterwards.
                if (io.ok()) io.Fail(GuardAlloc([&] {
                    s.codes.push_back(std::move(code));
                    return S_OK;
                }));
            }
        }
    }

    // Membership is decided on the text form: with a code 5 held as a number, the text "5" is a
    // member too. A value that has no text form is answered as no member with S_OK, not as an
    // error.
    HRESULT STDMETHODCALLTYPE MemberOf(VARIANT value, VARIANT_BOOL* member) override {
        if (!member) return E_POINTER;
        String text;
        *member = AsText(value, &text) && IndexOf(text) >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // ICodedValues
    HRESULT STDMETHODCALLTYPE get_CodeCount(LONG* count) override { return Answer(count, LONG(state_.codes.size())); }
    // This overload hides the domain's own get_Name for calls made directly on this class; calls
    // through IDomain still reach that one. The result is set to null before the index check, so a
    // refused index leaves no stale pointer behind.
    HRESULT STDMETHODCALLTYPE get_Name(LONG index, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        if (!Valid(index)) return E_INVALIDARG;
        return CopyText(state_.codes[size_t(index)].name, name);
    }
    HRESULT STDMETHODCALLTYPE get_Value(LONG index, VARIANT* value) override {
        if (!value) return E_POINTER;
        // VariantInit does not free what the caller's variant held, so the caller must pass one
        // that owns nothing. It also makes the result empty when the index is refused.
        VariantInit(value);
        if (!Valid(index)) return E_INVALIDARG;
        return VariantCopy(value, &state_.codes[size_t(index)].value);
    }

    // ICodedValueDomain
    HRESULT STDMETHODCALLTYPE AddCode(VARIANT value, BSTR name) override {
        return GuardAlloc([&] {
            String text;
            if (!AsText(value, &text)) return DISP_E_TYPEMISMATCH;
            // A value whose text is already listed renames that code instead of adding another.
            // After AddCode(1, "Open"), AddCode("1", "Opened") leaves one code at the same place,
            // still the number 1, now named "Opened".
            long at = IndexOf(text);
            if (at >= 0) {
                state_.codes[size_t(at)].name = TextOf(name);
                return S_OK;
            }
            Code code;
            // The code is completed in a local and appended last, so a failed copy leaves the list
            // unchanged.
            HRESULT hr = VariantCopy(&code.value, &value);
            if (FAILED(hr)) return hr;
            code.name = TextOf(name);
            state_.codes.push_back(std::move(code));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE DeleteCode(VARIANT value) override {
        String text;
        // A value with no text form is treated like one that is not listed: both give S_FALSE,
        // which SUCCEEDED counts as success.
        long at = AsText(value, &text) ? IndexOf(text) : -1;
        if (at < 0) return S_FALSE;
        // The codes behind the erased one move down by one, so indexes a caller holds for them are
        // out of date.
        state_.codes.erase(state_.codes.begin() + at);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteAll() override {
        state_.codes.clear();
        return S_OK;
    }

private:
    bool Valid(LONG index) const { return index >= 0 && size_t(index) < state_.codes.size(); }
    // A linear search that converts each held value in turn and answers the first match, or -1.
    // Codes that cannot be converted are skipped, so they cannot be matched or deleted by value.
    long IndexOf(const String& text) const {
        for (size_t i = 0; i < state_.codes.size(); ++i) {
            String held;
            if (AsText(state_.codes[i].value, &held) && held == text) return long(i);
        }
        return -1;
    }
};

// ---------------------------------------------------------------- range
struct RangeState {
    DomainCommon common;
    // Both bounds start out empty and are set independently of each other.
    Variant minValue;
    Variant maxValue;
};

class RangeDomain final : public DomainObject<RangeDomain, RangeState, IRangeDomain> {
public:
    static constexpr const CLSID& kClsid = CLSID_RangeDomain;
    static constexpr const WCHAR* kTypeName = u"RangeDomain";
    static constexpr keloDomainType kDomainType = keloDTRange;

    static void Persist(StreamIO& io, State& s) {
        PersistCommon(io, s.common);
        PersistValue(io, s.minValue);
        PersistValue(io, s.maxValue);
    }
    static void Xml(XmlIO& io, State& s) {
        XmlCommon(io, s.common);
        // An empty bound passes false here, which keeps "not set" apart from a bound of 0.
        io.Value(u"MinValue", s.minValue, s.minValue.vt != VT_EMPTY);
        io.Value(u"MaxValue", s.maxValue, s.maxValue.vt != VT_EMPTY);
    }

    HRESULT STDMETHODCALLTYPE MemberOf(VARIANT value, VARIANT_BOOL* member) override {
        if (!member) return E_POINTER;
        double v = 0, lo = 0, hi = 0;
        // All three values must convert to double, then both ends count as inside: for 0 to 10,
        // the value 10 is a member and 10.5 is not. A failed conversion answers false with S_OK,
        // and when the minimum exceeds the maximum nothing is a member.
        bool in = AsDouble(value, &v) && AsDouble(state_.minValue, &lo) && AsDouble(state_.maxValue, &hi) && lo <= v &&
                  v <= hi;
        *member = in ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_MinValue(VARIANT* value) override { return Get(state_.minValue, value); }
    HRESULT STDMETHODCALLTYPE put_MinValue(VARIANT value) override { return Put(&state_.minValue, value); }
    HRESULT STDMETHODCALLTYPE get_MaxValue(VARIANT* value) override { return Get(state_.maxValue, value); }
    HRESULT STDMETHODCALLTYPE put_MaxValue(VARIANT value) override { return Put(&state_.maxValue, value); }

private:
    static HRESULT Get(const Variant& held, VARIANT* value) {
        if (!value) return E_POINTER;
        VariantInit(value);
        return VariantCopy(value, &held);
    }
    // Stores a bound of whatever type it is given; whether it is a number only matters in
    // MemberOf. The two bounds are not compared here, because a caller moving the range sets them
    // one after the other and may pass through a reversed state.
    static HRESULT Put(Variant* held, const VARIANT& value) {
        return GuardAlloc([&] {
            // Copying to a local first means a failed copy leaves the old bound in place.
            Variant copy;
            HRESULT hr = VariantCopy(&copy, &value);
            if (SUCCEEDED(hr)) *held = copy;
            return hr;
        });
    }
};

// A new domain class must be added to this list to be registered; the object itself is not used by
// name.
const Classes<CodedValueDomain, RangeDomain> registered;

}  // namespace
}  // namespace ksys
