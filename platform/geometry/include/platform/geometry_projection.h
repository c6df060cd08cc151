// Projecting a geometry with the parts of a projection named (included by
// platform/geometry.h). Points answer it.
#pragma once

// Slot 20: the geometry goes into the spatial reference given, as
// IGeometry::Project takes it there (geographic 4326 and web Mercator 3857
// convert; the reference held, or none held, takes the new one without a
// change; any other pair answers E_NOTIMPL and changes nothing). The
// direction must be keloTransformForward or keloTransformReverse
// (E_INVALIDARG). The stand-in's systems share one datum, so a geographic
// transformation given is not applied; the densifying arguments are not
// used (a point has no segments). A null reference: E_POINTER.
KCOM_INTERFACE_IID(IGeometryProjectEx, "{134B247E-83F6-471C-9AD1-11C35312D5EF}");
struct IGeometryProjectEx : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19);
    STDMETHOD(ProjectEx)(ISpatialReference* reference, LONG direction, IUnknown* transformation,
                         VARIANT_BOOL angularDensify, double maxSegmentLength, double maxDeviation,
                         LONG extra) = 0;  // 20
};
