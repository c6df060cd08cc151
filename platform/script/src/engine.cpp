// The script engine's class: its language, its one program, and the
// conversion of arguments and results between VARIANTs and Python values.
#include <new>

#include "com_object.h"
#include "platform/tessum.h"
#include "program.h"

namespace kscript {
namespace {

// An argument as Python sees it; false for a VARIANT of no such type.
bool FromVariant(const VARIANT& v, Value* out) {
    // Each case sets the kind together with the one member that belongs to it, because the
    // evaluator reads only the member the kind points to. A date goes in as its raw day count, so
    // 1.5 is noon on the day after DATE 0.
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: out->kind = Value::Kind::None; return true;
    case VT_BOOL:
        out->kind = Value::Kind::Bool;
        // Anything but VARIANT_FALSE counts as true, so a stored 1 works as well as -1.
        out->b = v.boolVal != VARIANT_FALSE;
        return true;
    case VT_I1: out->kind = Value::Kind::Int, out->i = v.cVal; return true;
    case VT_UI1: out->kind = Value::Kind::Int, out->i = v.bVal; return true;
    case VT_I2: out->kind = Value::Kind::Int, out->i = v.iVal; return true;
    case VT_UI2: out->kind = Value::Kind::Int, out->i = v.uiVal; return true;
    case VT_I4:
    case VT_INT: out->kind = Value::Kind::Int, out->i = v.lVal; return true;
    case VT_UI4:
    case VT_UINT: out->kind = Value::Kind::Int, out->i = v.ulVal; return true;
    case VT_I8: out->kind = Value::Kind::Int, out->i = v.llVal; return true;
    case VT_UI8:
        // Integers are 64-bit here.
        if (v.ullVal > uint64_t(INT64_MAX)) return false;
        out->kind = Value::Kind::Int, out->i = int64_t(v.ullVal);
        return true;
    case VT_R4: out->kind = Value::Kind::Float, out->f = v.fltVal; return true;
    case VT_R8: out->kind = Value::Kind::Float, out->f = v.dblVal; return true;
    case VT_DATE: out->kind = Value::Kind::Float, out->f = v.date; return true;
    case VT_BSTR:
        out->kind = Value::Kind::Str;
        // The length comes from the BSTR itself, so embedded null characters are kept. A null BSTR
        // has length 0 and becomes the empty text.
        out->s.assign(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
        return out->s.size() <= kMaxTextLength;
    default: return false;
    }
}

// The result as a VARIANT; false when it is of no type the engine hands out.
bool ToVariant(const Value& v, VARIANT* out) {
    // None, a module and a function have no VARIANT form. For these the output is left as it was,
    // which Run relies on to return VT_EMPTY.
    switch (v.kind) {
    case Value::Kind::Bool:
        out->vt = VT_BOOL;
        out->boolVal = v.b ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case Value::Kind::Int:
        out->vt = VT_I8;
        out->llVal = v.i;
        return true;
    case Value::Kind::Float:
        out->vt = VT_R8;
        out->dblVal = v.f;
        return true;
    case Value::Kind::Str: {
        BSTR text = SysAllocStringLen(v.s.data(), UINT(v.s.size()));
        // The type is set only after the allocation succeeded, so the handler in Run never clears
        // a VARIANT that claims a text it does not have. On success the caller of Run owns the
        // text.
        if (!text) throw std::bad_alloc();
        out->vt = VT_BSTR;
        out->bstrVal = text;
        return true;
    }
    default: return false;
    }
}

// The elements of a 1-D SAFEARRAY of VARIANT, by its bounds.
bool Arguments(SAFEARRAY** array, std::vector<Value>* values) {
    if (!array || !*array) return true;  // no arguments
    SAFEARRAY* sa = *array;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(sa) != 1 || FAILED(SafeArrayGetVartype(sa, &vt)) || vt != VT_VARIANT) return false;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(sa, 1, &lower)) || FAILED(SafeArrayGetUBound(sa, 1, &upper))) return false;
    // Both bounds are inclusive and the lower one need not be 0: bounds 1 to 3 give three values.
    // An empty array has its upper bound one below the lower, so the loop does not run.
    for (LONG i = lower; i <= upper; ++i) {
        Variant element;
        if (FAILED(SafeArrayGetElement(sa, &i, static_cast<VARIANT*>(&element)))) return false;
        Value v;
        if (!FromVariant(element, &v)) return false;
        values->push_back(std::move(v));
    }
    return true;
}

// Calls must come in the order put_Language, AddCode, Run: each of the last two fails until the
// one before it has succeeded once.
class ScriptEngine : public ksys::ComObject<ScriptEngine, IScriptEngine> {
public:
    STDMETHOD(put_Language)(BSTR language) override {
        if (std::u16string_view(language ? language : u"", SysStringLen(language)) != u"Python") return E_INVALIDARG;
        python_ = true;
        return S_OK;
    }
    STDMETHOD(AddCode)(BSTR code) override {
        if (!python_) return E_FAIL;
        try {
            // Parsing into a local program keeps the current one callable when the new code is
            // refused.
            Program program;
            if (!program.Parse(std::u16string_view(code ? code : u"", SysStringLen(code)))) return E_FAIL;
            program_ = std::move(program);
            defined_ = true;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    STDMETHOD(Run)(BSTR name, SAFEARRAY** arguments, VARIANT* result) override {
        if (!result) return E_POINTER;
        // The previous content of the result is overwritten, not released, so the caller must pass
        // a VARIANT that owns nothing.
        VariantInit(result);
        try {
            std::vector<Value> values;
            // The name must match the defined one exactly, case included. The number of arguments
            // is not checked here but in Program::Call, which raises a ScriptError for a mismatch.
            if (!defined_ || std::u16string_view(name ? name : u"", SysStringLen(name)) != program_.Name() ||
                !Arguments(arguments, &values))
                return E_FAIL;
            Value v = program_.Call(values);
            // The answer is ignored on purpose of the contract: a value without a VARIANT form
            // leaves VT_EMPTY, and the call still counts as a success.
            ToVariant(v, result);
            return S_OK;
        } catch (const ScriptError&) {
            return E_FAIL;
        } catch (const std::bad_alloc&) {
            VariantClear(result);
            return E_OUTOFMEMORY;
        }
    }

private:
    bool python_ = false;
    bool defined_ = false;
    Program program_;
};

// Constructed during static initialization, which ties the class to its CLSID before a caller can
// ask for it.
const ksys::ClassRegistration<ScriptEngine> registration(CLSID_ScriptEngine);

}  // namespace
}  // namespace kscript
