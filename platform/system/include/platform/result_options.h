// Stand-in for the object model's geometry result options: how geometries
// are returned in query and identify results (densified into short segments
// or generalized within an offset). Created by class identifier through the
// component runtime; persists through IPersistStream, reads and writes XML
// through IXMLSerialize and copies through IClone.
//
// Stream (little-endian): 16-bit version 1 (a higher one is refused with
// E_FAIL), then DensifyGeometries (16-bit VARIANT_BOOL),
// MaximumSegmentLength (double), GeneralizeGeometries (16-bit VARIANT_BOOL),
// MaximumAllowableOffset (double); Load changes the object only when the
// whole stream was read.
// XML: type "GeometryResultOptions" in the suite's current namespace, with
// the elements "DensifyGeometries" (boolean), "MaximumSegmentLength"
// (double), "GeneralizeGeometries" (boolean), "MaximumAllowableOffset"
// (double), all four always written; reading takes each one present.
#pragma once

#include "platform/system.h"

KCOM_DEFINE_GUID(CLSID_GeometryResultOptions, "{5BCF3007-0394-4BFD-A1C2-B055A04BEE07}");

// A new object neither densifies nor generalizes, with both lengths 0.
KCOM_INTERFACE_IID(IGeometryResultOptions, "{F0FCF561-C0DF-4D3C-A562-51063550522D}");
struct IGeometryResultOptions : IUnknown {
    STDMETHOD(get_DensifyGeometries)(VARIANT_BOOL* densify) = 0;       // 3
    STDMETHOD(put_DensifyGeometries)(VARIANT_BOOL densify) = 0;        // 4
    STDMETHOD(get_MaximumSegmentLength)(double* length) = 0;           // 5
    STDMETHOD(put_MaximumSegmentLength)(double length) = 0;            // 6
    STDMETHOD(get_GeneralizeGeometries)(VARIANT_BOOL* generalize) = 0;  // 7
    STDMETHOD(put_GeneralizeGeometries)(VARIANT_BOOL generalize) = 0;   // 8
    STDMETHOD(get_MaximumAllowableOffset)(double* offset) = 0;         // 9
    STDMETHOD(put_MaximumAllowableOffset)(double offset) = 0;          // 10
};
