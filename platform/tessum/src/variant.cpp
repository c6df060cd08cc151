// Variant: a VARIANT that owns what it holds.
#include "internal.h"

// Keeps a COM VARIANT as an owned value that can be copied, handed over, streamed and compared.
// Ownership moves by copying the structure bit by bit and then re-initialising the source without
// clearing it, so a BSTR or reference is released once. In a stream the kind comes first and its
// payload follows, and Read accepts what Write produces, objects only if its caller allows them.
// Equality works on values, so different numeric kinds can be equal. If the copy made here fails,
// the new variant stays empty.
Variant::Variant(const VARIANT& v) {
    VariantInit(this);
    VariantCopy(this, &v);
}

Variant::Variant(LONG v) {
    VariantInit(this);
    vt = VT_I4;
    lVal = v;
}

Variant::Variant(SHORT v) {
    VariantInit(this);
    vt = VT_I2;
    iVal = v;
}

Variant::Variant(double v) {
    VariantInit(this);
    vt = VT_R8;
    dblVal = v;
}

Variant::Variant(bool v) {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
}

// Copies up to the first zero unit. A null text gives a VT_BSTR holding a null BSTR, not VT_EMPTY.
Variant::Variant(const WCHAR* v) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(v);
}

Variant::Variant(IUnknown* v) {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = v;
    // The variant holds its own reference, so the caller keeps and still has to release its own.
    if (v) v->AddRef();
}

Variant& Variant::operator=(const VARIANT& v) {
    if (&v == this) return *this;
    // Copy first: v may be held inside what this variant releases.
    VARIANT copy;
    VariantInit(&copy);
    // A failed copy leaves the old value untouched. On success the plain VARIANT's contents pass
    // to this object, and copy is not cleared, since it has no destructor and no longer owns them.
    if (FAILED(VariantCopy(&copy, &v))) return *this;
    VariantClear(this);
    *static_cast<VARIANT*>(this) = copy;
    return *this;
}

// out must hold a valid variant; what it held is released.
void Variant::Detach(VARIANT* out) {
    // Detaching into itself would clear the value before it could be handed over.
    if (!out || out == this) return;
    VariantClear(out);
    *out = *static_cast<VARIANT*>(this);
    // out now owns the contents, so this side is reset without releasing them.
    VariantInit(this);
}

namespace {

// The byte count of a kind that travels as its bytes, or 0.
ULONG ScalarBytes(VARTYPE vt) {
    switch (vt) {
        case VT_I1: case VT_UI1:
            return 1;
        case VT_I2: case VT_UI2: case VT_BOOL:
            return 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
            return 4;
        case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY:
            return 8;
        default:
            return 0;
    }
}

bool IsObject(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

}  // namespace

HRESULT Variant::Write(IStream* stream, BOOL clearDirty) const {
    if (!stream) return E_POINTER;
    // An object goes as VT_UNKNOWN, whatever interface it was held as.
    VARTYPE kind = IsObject(vt) ? VARTYPE(VT_UNKNOWN) : vt;
    ULONG bytes = ScalarBytes(kind);
    // Kinds with no stream form, such as arrays and by-reference values, are refused before
    // anything is written, so no kind is left in the stream without its payload.
    if (kind != VT_EMPTY && kind != VT_NULL && kind != VT_BSTR && kind != VT_UNKNOWN && bytes == 0)
        return DISP_E_BADVARTYPE;
    HRESULT hr = TsStreamWrite(stream, &kind);
    if (FAILED(hr)) return hr;
    if (kind == VT_BSTR) return WriteString(bstrVal, stream);
    if (kind == VT_UNKNOWN) return SaveObject(punkVal, stream, clearDirty);
    // The union's members share one address, so writing from bVal covers whichever scalar is held.
    // VT_EMPTY and VT_NULL have no payload; their kind is all that is written.
    return bytes ? TsStreamWrite(stream, &bVal, bytes) : S_OK;
}

HRESULT Variant::Read(IStream* stream, bool objects) {
    if (!stream) return E_POINTER;
    VARTYPE kind = VT_EMPTY;
    HRESULT hr = TsStreamRead(stream, &kind);
    if (FAILED(hr)) return hr;
    // The value is built here and moved over only at the end, so a failed read leaves this variant
    // as it was, though the stream has advanced. The kind stays VT_EMPTY until the payload is
    // complete, so an early return has nothing to release.
    Variant read;
    switch (kind) {
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_BSTR: {
            BSTR text = nullptr;
            hr = ReadString(&text, stream);
            if (FAILED(hr)) return hr;
            read.bstrVal = text;
            break;
        }
        case VT_UNKNOWN: {
            // Refused before LoadObject runs, so a caller that passes false never has an object
            // created from the stream.
            if (!objects) return TS_E_STREAMCORRUPT;
            IUnknown* object = nullptr;
            hr = LoadObject(&object, IID_IUnknown, stream, nullptr);
            if (FAILED(hr)) return hr;
            read.punkVal = object;
            break;
        }
        default: {
            ULONG bytes = ScalarBytes(kind);
            // Also catches VT_DISPATCH, which Write stores as VT_UNKNOWN.
            if (bytes == 0) return TS_E_STREAMCORRUPT;
            hr = TsStreamRead(stream, &read.bVal, bytes);
            if (FAILED(hr)) return hr;
            break;
        }
    }
    read.vt = kind;
    VariantClear(this);
    *static_cast<VARIANT*>(this) = read;
    // The contents belong to this variant now; without the reset, read's end would release them as
    // well.
    VariantInit(&read);
    return S_OK;
}

namespace {

// A numeric kind's value: integers exactly, the others as a long double.
struct Number {
    // Sign and magnitude are kept apart so that signed and unsigned 64-bit values compare without
    // loss. real is filled for integers too, for comparison with a non-integer kind.
    bool integral = false;
    bool negative = false;
    unsigned long long magnitude = 0;  // of an integer
    long double real = 0;
};

bool NumberOf(const VARIANT& v, Number* n) {
    auto whole = [&](long long x) {
        n->integral = true;
        n->negative = x < 0;
        // Subtracting in unsigned arithmetic gives -5 the magnitude 5 and also works for the
        // lowest long long, whose negation would overflow.
        n->magnitude = x < 0 ? 0ull - static_cast<unsigned long long>(x) : static_cast<unsigned long long>(x);
        n->real = static_cast<long double>(x);
    };
    auto unsignedWhole = [&](unsigned long long x) {
        n->integral = true;
        n->magnitude = x;
        n->real = static_cast<long double>(x);
    };
    switch (v.vt) {
        case VT_I1: whole(v.cVal); return true;
        case VT_UI1: unsignedWhole(v.bVal); return true;
        case VT_I2: whole(v.iVal); return true;
        // VARIANT_TRUE is -1, so a true value equals an integer -1, not 1.
        case VT_BOOL: whole(v.boolVal); return true;
        case VT_UI2: unsignedWhole(v.uiVal); return true;
        case VT_I4: case VT_INT: whole(v.lVal); return true;
        case VT_UI4: case VT_UINT: unsignedWhole(v.ulVal); return true;
        case VT_I8: whole(v.llVal); return true;
        case VT_UI8: unsignedWhole(v.ullVal); return true;
        case VT_R4: n->real = v.fltVal; return true;
        case VT_R8: n->real = v.dblVal; return true;
        case VT_DATE: n->real = v.date; return true;
        // Currency is an integer count of ten-thousandths: 15000 stands for 1.5 and equals a
        // double 1.5.
        case VT_CY: n->real = static_cast<long double>(v.cyVal.int64) / 10000.0L; return true;
        default: return false;
    }
}

}  // namespace

bool TsVariantEqual(const VARIANT& a, const VARIANT& b) {
    Number x, y;
    bool xn = NumberOf(a, &x), yn = NumberOf(b, &y);
    if (xn || yn) {
        // A number never equals a non-number, so a LONG 0 differs from VT_EMPTY.
        if (!xn || !yn) return false;
        // The sign test keeps a VT_I8 of -1 apart from the largest VT_UI8. A LONG 3 and a double
        // 3.0 take the next line and are equal.
        if (x.integral && y.integral) return x.negative == y.negative && x.magnitude == y.magnitude;
        return x.real == y.real;  // NaN equals nothing
    }
    if (a.vt != b.vt) return false;
    switch (a.vt) {
        case VT_EMPTY: case VT_NULL:
            return true;
        case VT_BSTR: {
            // A null BSTR has length 0 and so equals an empty one; the n == 0 test keeps memcmp
            // away from null.
            UINT n = SysStringLen(a.bstrVal);
            if (n != SysStringLen(b.bstrVal)) return false;
            return n == 0 || std::memcmp(a.bstrVal, b.bstrVal, n * sizeof(WCHAR)) == 0;
        }
        case VT_UNKNOWN: case VT_DISPATCH: {
            if (a.punkVal == b.punkVal) return true;
            if (!a.punkVal || !b.punkVal) return false;
            IUnknown* ia = nullptr;
            IUnknown* ib = nullptr;
            // Two interface pointers of one object may differ, but COM requires a query for
            // IUnknown to give the same pointer each time, so identity is decided on that. Both
            // queried references are released once compared.
            a.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
            b.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
            bool same = ia && ia == ib;
            if (ia) ia->Release();
            if (ib) ib->Release();
            return same;
        }
        case VT_ERROR:
            return a.scode == b.scode;
        default:
            return false;
    }
}
