// The display stand-in's colour ramp (see platform/display.h for the
// library): a named series of Size colours running from one colour to
// another. It is a plain value: it persists (IPersistStream), copies
// (IClone) and reads and writes its XML (type "AlgorithmicColorRamp", also
// read for "ColorRamp"); see docs/FORMATS.md. The colours go in and out as
// copies. A new ramp has no name, size 0 and neither colour.
#pragma once

#include "platform/display.h"

KCOM_DEFINE_GUID(CLSID_AlgorithmicColorRamp, "{3E8CC1BC-A392-41B7-B996-FB40B9CD8040}");

// Slots 3 to 6 are ours.
KCOM_INTERFACE_IID(IColorRamp, "{BEB87091-C0B4-11D0-8379-080009B996CC}");
struct IColorRamp : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;  // 3
    STDMETHOD(put_Name)(BSTR name) = 0;   // 4
    STDMETHOD(get_Size)(LONG* size) = 0;  // 5
    STDMETHOD(put_Size)(LONG size) = 0;   // 6: a negative size is E_INVALIDARG
};

KCOM_INTERFACE_IID(IAlgorithmicColorRamp, "{FE3D9E7D-690F-45D2-B6B3-EDBA6E131A69}");
struct IAlgorithmicColorRamp : IColorRamp {
    using KcomBase = IColorRamp;
    STDMETHOD(get_FromColor)(IColor** color) = 0;  // 7
    STDMETHOD(put_FromColor)(IColor* color) = 0;   // 8
    STDMETHOD(get_ToColor)(IColor** color) = 0;    // 9
    STDMETHOD(put_ToColor)(IColor* color) = 0;     // 10
};
