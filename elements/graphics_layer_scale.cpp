// The graphics-layer reference scale.
#include "elements/graphics_layer_scale.h"

#include "framework/value_object.h"

namespace grivex {

namespace {
// The version Save writes and the newest one Load accepts.
constexpr SHORT kVersion = 2;
}

HRESULT GraphicsLayerScale::get_ReferenceScale(double* scale) { return GetValue(referenceScale_, scale); }
HRESULT GraphicsLayerScale::put_ReferenceScale(double scale) {
    referenceScale_ = scale;
    dirty = true;
    return S_OK;
}
HRESULT GraphicsLayerScale::get_Units(LONG* units) { return GetValue(units_, units); }
HRESULT GraphicsLayerScale::put_Units(LONG units) {
    units_ = units;
    dirty = true;
    return S_OK;
}

HRESULT GraphicsLayerScale::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsid;
    return S_OK;
}

// Writes version, scale and units in the order Load reads them; the two must change together.
HRESULT GraphicsLayerScale::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    if (FAILED(TsStreamWrite(stream, &kVersion)) || FAILED(TsStreamWrite(stream, &referenceScale_)) ||
        FAILED(TsStreamWrite(stream, &units_)))
        return E_FAIL;
    // Reached after all three writes succeeded, so a failed save leaves the object dirty.
    if (clearDirty) dirty = false;
    return S_OK;
}

HRESULT GraphicsLayerScale::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    SHORT version = 0;
    if (FAILED(TsStreamRead(stream, &version)) || version > kVersion) return E_FAIL;
    if (FAILED(TsStreamRead(stream, &referenceScale_))) return E_FAIL;
    // A version 1 record ends after the scale. Reading units there would take bytes of whatever
    // follows, so units_ keeps its value, 0 in a new object.
    if (version >= 2 && FAILED(TsStreamRead(stream, &units_))) return E_FAIL;
    // The object now matches its stream, so there is nothing to save.
    dirty = false;
    return S_OK;
}

HRESULT GraphicsLayerScale::GetSizeMax(ULARGE_INTEGER*) { return NotImplementedStub(); }

}  // namespace grivex
