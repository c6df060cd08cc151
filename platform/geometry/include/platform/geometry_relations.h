// How geometries relate to a location: whether a polygon contains a point,
// how near a point lies to a polygon's boundary, and the geometry bag, a
// plain list of geometries. Included by platform/curves.h.
//
// Slots are binding where the suite's callers name them:
// IRelationalOperator 3, IHitTest 3; the bag's IGeometryCollection 3, 4, 5.
#pragma once

#if defined(KGEOM_BUILD)
#define KGEOM_API extern "C" __attribute__((visibility("default")))
#else
#define KGEOM_API extern "C"
#endif

// Contains: whether the other geometry lies inside this one. A polygon
// answers it for a point: inside its rings by the even-odd rule (so a ring
// inside another is a hole), a point on a ring counting as outside; arcs
// are taken as their densified segments. Another kind of geometry given:
// E_NOTIMPL; an empty point or polygon: false.
KCOM_INTERFACE_IID(IRelationalOperator, "{1B07790E-38C5-11D0-92D2-00805F7C28B0}");
struct IRelationalOperator : IUnknown {
    STDMETHOD(Contains)(IGeometry* other, VARIANT_BOOL* contains) = 0;  // 3
};

// The parts of a geometry a hit test looks at; a polygon answers only the
// boundary (others: E_NOTIMPL).
enum keloGeometryHitPartType : int32_t { keloGeometryPartBoundary = 4 };

// HitTest: whether the query point lies within searchRadius of the part
// kind asked for. A polygon measures the distance to the nearest segment of
// its rings (arcs densified); hit is set to whether that distance is at most
// the radius. The optional outs (null: not wanted) get, on a hit, the
// nearest point of the boundary, the distance, the ring's and the segment's
// index within it, and whether the query point lies to the right of the
// segment's direction; they are left alone on a miss. E_POINTER for a null
// query point or hit flag; an empty polygon or query point hits nothing.
// Every call counts in KgeomTestHitTestCount.
KCOM_INTERFACE_IID(IHitTest, "{0EB12C6E-18F6-11D1-8337-0000F8775BE9}");
struct IHitTest : IUnknown {
    STDMETHOD(HitTest)(IPoint* query, double searchRadius, LONG part, IPoint* hitPoint, double* hitDistance,
                       LONG* hitPartIndex, LONG* hitSegmentIndex, VARIANT_BOOL* rightSide,
                       VARIANT_BOOL* hit) = 0;  // 3
};

// Test support: how many polygon hit tests have been asked in this process.
KGEOM_API LONG KgeomTestHitTestCount();

// A geometry bag (type 17): geometries of any kind in order, held by
// reference (get_Geometry hands out the one held). AddGeometry appends, or
// inserts before or after the index a VT_I4 variant gives (a missing
// parameter, VT_EMPTY or null: append; before the count: append); an index
// outside the list is E_INVALIDARG, a null geometry E_POINTER.
// RemoveGeometries takes parts out. Its envelope is the union of its
// geometries'; it is empty while it holds none. IGeometryEnum visits the
// geometries held: Next hands out the next one (S_OK), or null and S_FALSE
// past the last; Reset starts again. ITransform2D transforms every
// geometry (the first failure is the answer; Scale without an origin scales
// about the bag's centre). Persisted (IPersistStream: a count and an object
// record per part, then the spatial reference's record; XML "GeometryBag",
// one "Geometry" element per part) and copied (IClone: a copy holds copies
// of the parts).
KCOM_DEFINE_GUID(CLSID_GeometryBag, "{10B5F5C0-3781-11D2-BCC5-0000F875BCCE}");
KCOM_INTERFACE_IID(IGeometryEnum, "{BD2503EF-DEA7-11D0-867F-0000F8751720}");
struct IGeometryEnum : IUnknown {
    STDMETHOD(Next)(IGeometry** part) = 0;   // 3
    STDMETHOD(Reset)() = 0;                  // 4
    STDMETHOD(get_Count)(LONG* count) = 0;   // 5
};
// The multi-part text geometry (ours): a geometry bag whose parts are the
// word paths of a text split into one part per word, answering
// IMultiPartTextGeometry besides; persisted like the bag.
KCOM_INTERFACE_IID(IMultiPartTextGeometry, "{B5B8CDA0-9D24-11D3-810D-0080C75E8A71}");
struct IMultiPartTextGeometry : IUnknown {};
KCOM_DEFINE_GUID(CLSID_MultiPartTextGeometry, "{A0554983-E159-4A99-834C-26053B978EFA}");

