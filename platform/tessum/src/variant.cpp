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
    if (kind != VT_EMPTY && kind != VT_NULL && kind != VT_BSTR && kind != VT_UNKNOWN && bytes == 0)
        return DISP_E_BADVARTYPE;
    HRESULT hr = TsStreamWrite(stream, &kind);
    if (FAILED(hr)) return hr;
    if (kind == VT_BSTR) return WriteString(bstrVal, stream);
    if (kind == VT_UNKNOWN) return SaveObject(punkVal, stream, clearDirty);
    return bytes ? TsStreamWrite(stream, &bVal, bytes) : S_OK;
}

HRESULT Variant::Read(IStream* stream, bool objects) {
    if (!stream) return E_POINTER;
    VARTYPE kind = VT_EMPTY;
    HRESULT hr = TsStreamRead(stream, &kind);
    if (FAILED(hr)) return hr;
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
            if (!objects) return TS_E_STREAMCORRUPT;
            IUnknown* object = nullptr;
            hr = LoadObject(&object, IID_IUnknown, stream, nullptr);
            if (FAILED(hr)) return hr;
            read.punkVal = object;
            break;
        }
        default: {
            ULONG bytes = ScalarBytes(kind);
            if (bytes == 0) return TS_E_STREAMCORRUPT;
            hr = TsStreamRead(stream, &read.bVal, bytes);
            if (FAILED(hr)) return hr;
            break;
        }
    }
    read.vt = kind;
    VariantClear(this);
    *static_cast<VARIANT*>(this) = read;
    VariantInit(&read);
    return S_OK;
}
