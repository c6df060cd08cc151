// Variant: a VARIANT that owns what it holds.
#include "internal.h"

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

Variant::Variant(const WCHAR* v) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(v);
}

Variant::Variant(IUnknown* v) {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = v;
    if (v) v->AddRef();
}

Variant& Variant::operator=(const VARIANT& v) {
    if (&v == this) return *this;
    // Copy first: v may be held inside what this variant releases.
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopy(&copy, &v))) return *this;
    VariantClear(this);
    *static_cast<VARIANT*>(this) = copy;
    return *this;
}

// out must hold a valid variant; what it held is released.
void Variant::Detach(VARIANT* out) {
    if (!out || out == this) return;
    VariantClear(out);
    *out = *static_cast<VARIANT*>(this);
    VariantInit(this);
}
