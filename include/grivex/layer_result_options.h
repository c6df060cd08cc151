// Public interfaces of the library (see include/grivex/grivex.h): the
// options with which a caller says how the results of a layer are to be
// returned (geometry or not, field names or aliases, formatted values).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

struct IGeometryResultOptions;

KCOM_INTERFACE_IID(ILayerResultOptions, "{874BA262-3901-4B69-B322-94104E4989C1}");
struct ILayerResultOptions : IUnknown {
    STDMETHOD(put_IncludeGeometry)(VARIANT_BOOL include) = 0;                          // 3
    STDMETHOD(get_IncludeGeometry)(VARIANT_BOOL* include) = 0;                         // 4
    STDMETHOD(putref_GeometryResultOptions)(IGeometryResultOptions* options) = 0;      // 5
    STDMETHOD(get_GeometryResultOptions)(IGeometryResultOptions** options) = 0;        // 6
    STDMETHOD(put_ReturnFieldNamesInResults)(VARIANT_BOOL names) = 0;                  // 7
    STDMETHOD(get_ReturnFieldNamesInResults)(VARIANT_BOOL* names) = 0;                 // 8
    STDMETHOD(put_FormatValuesInResults)(VARIANT_BOOL format) = 0;                     // 9
    STDMETHOD(get_FormatValuesInResults)(VARIANT_BOOL* format) = 0;                    // 10
};
