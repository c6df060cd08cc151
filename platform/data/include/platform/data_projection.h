// What a class of the feature workspace answers for its features' drawing
// and projection: the class hears the invalid area its features are given
// (IClassInvalidArea), and names how geometries go from one spatial
// reference to another (IGeometryProjection). Both are logged and can be
// set up through IClassProjectionSetup. Included by platform/data.h.
#pragma once

#include "platform/data_workspace.h"

// The area a feature of the class was given to draw again (null allowed).
// The class keeps each one it is given, in order (the log of
// IClassProjectionSetup).
KCOM_INTERFACE_IID(IClassInvalidArea, "{0817A846-CD02-11D2-9F32-00C04F6BDF0C}");
struct IClassInvalidArea : IUnknown {
    STDMETHOD(put_InvalidArea)(IInvalidArea* area) = 0;  // 3
};

// Slot 13: how geometries of one spatial reference are projected into
// another. It hands out the direction (keloTransformForward), the
// geographic transformation set up for the class (none: null) and a
// further value (0). Null references: E_POINTER. Each call is counted.
KCOM_INTERFACE_IID(IGeometryProjection, "{E73D68E0-37A3-11D2-B28F-0000F878229E}");
struct IGeometryProjection : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12);
    STDMETHOD(GetProjection)(ISpatialReference* from, ISpatialReference* to, LONG* direction,
                             IUnknown** transformation, LONG* extra) = 0;  // 13
};

// Setting up and reading what a class's two interfaces above do: whether
// the class answers each (a class answers both until told otherwise), a
// failure GetProjection answers (S_OK: none), the geographic
// transformation it hands out, the areas it was given and its count of
// GetProjection calls.
KCOM_INTERFACE_IID(IClassProjectionSetup, "{5296CFAC-EE5A-4D6B-AA85-0E609DCE14E6}");
struct IClassProjectionSetup : IUnknown {
    STDMETHOD(put_AnswersInvalidArea)(VARIANT_BOOL answers) = 0;          // 3
    STDMETHOD(put_AnswersGeometryProjection)(VARIANT_BOOL answers) = 0;   // 4
    STDMETHOD(put_ProjectionFailure)(HRESULT failure) = 0;                // 5
    STDMETHOD(putref_GeoTransformation)(IUnknown* transformation) = 0;    // 6
    STDMETHOD(get_InvalidAreaCount)(LONG* count) = 0;                     // 7
    STDMETHOD(GetInvalidArea)(LONG index, IInvalidArea** area) = 0;       // 8: E_INVALIDARG out of range
    STDMETHOD(get_ProjectionCount)(LONG* count) = 0;                      // 9
};
