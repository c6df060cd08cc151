// Public interfaces of the library (see include/grivex/grivex.h): the
// dimension feature classes. The shape, the style, the style collection and
// the feature are reached through the object model's dimension interfaces
// (platform/dimension.h); the class extension adds its own three.
//
// The class extension of a dimension feature class keeps the class's
// styles, its reference scale and the units of that scale, and lends every
// feature of the class one table of field indexes and one display
// transformation at the reference scale.
#pragma once
#include "platform/com.h"
#include "platform/dimension.h"

KCOM_INTERFACE_IID(IDimensionClassExtension, "{6558FE26-DA81-11D3-80CE-00C04F601565}");
struct IDimensionClassExtension : IUnknown {
    STDMETHOD(get_DimensionStyles)(IDimensionStyles** styles) = 0;                      // 3
    STDMETHOD(UpdateProperties)() = 0;                                                  // 4
    STDMETHOD(ReloadProperties)() = 0;                                                  // 5
    STDMETHOD(get_ReferenceScale)(double* scale) = 0;                                   // 6
    STDMETHOD(put_ReferenceScale)(double scale) = 0;                                    // 7
    STDMETHOD(get_ReferenceScaleUnits)(LONG* units) = 0;                                // 8
    STDMETHOD(put_ReferenceScaleUnits)(LONG units) = 0;                                 // 9
    STDMETHOD(get_ReferenceScaleTransformation)(ITransformation** transformation) = 0;  // 10
};

// The transformation at the reference scale, centred on a dimension when
// a source (a dimension graphic holding the dimension's shape) is given.
KCOM_INTERFACE_IID(IDimensionClassExtension2, "{7402BFE1-F2F1-22E9-052F-735EBBC50AC2}");
struct IDimensionClassExtension2 : IUnknown {
    STDMETHOD(GetReferenceScaleTransformation)(IUnknown* source, ITransformation** transformation) = 0;  // 3
};

// The class's table of the twenty dimension field indexes, lent (no
// reference counting): valid while the extension lives.
KCOM_INTERFACE_IID(IDimensionClassExtensionImpl, "{1BF9CBEA-EAF6-11D3-80D3-00C04F601565}");
struct IDimensionClassExtensionImpl : IUnknown {
    STDMETHOD(GetFieldIndexTable)(LONG** table) = 0;  // 3
};
