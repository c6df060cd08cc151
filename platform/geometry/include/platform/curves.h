// Curves of the geometry stand-in: polylines and polygons made of parts
// (paths and rings), each part a chain of segments (straight lines and
// circular arcs), with the collection, curve and topology interfaces the
// suite's callers use. Included by platform/geometry.h.
//
// Slots are binding where the suite's callers name them: IPointCollection
// 3, 4, 5, 11, 15, 16, 19; ISegmentCollection 3, 4, 5, 14, 16;
// IGeometryCollection 3, 4, 5, 7; ILineSegment's angle 31; IPolygon 36, 37;
// IGeometryTopology 5; IPolycurve 4 and 6. Reserved slots answer E_NOTIMPL.
//
// A polyline or polygon holds parts; every operation over points or
// segments counts them across all parts in order. Getters of points,
// segments and parts hand out new objects (copies): changing one never
// changes the geometry. A part added to a polyline or polygon is copied.
//
// Arcs: a circular arc runs from its from-point to its to-point about its
// centre, counter-clockwise or clockwise; equal end points make a full
// circle. Moving, rotating and uniform scaling keep arcs; any other change
// of coordinates (unequal scale factors, a coordinate transformation, a
// projection, densifying) first replaces each arc by straight segments no
// farther than 1/1000 of its radius from it.
//
// Streams, XML and the extension rule of curve queries: docs/FORMATS.md.
#pragma once

struct IPoint;
struct IEnvelope;
struct ISegment;
struct ILineSegment;

KCOM_DEFINE_GUID(CLSID_Path, "{30707211-52D5-11D0-A8F2-00608C85EDE5}");
KCOM_DEFINE_GUID(CLSID_Ring, "{7D8F3B2A-5C41-4E86-9A13-2B6E0F4C8D71}");
KCOM_DEFINE_GUID(CLSID_Line, "{6F4E63E0-5AB4-11D0-A8F6-00608C85EDE5}");
KCOM_DEFINE_GUID(CLSID_CircularArc, "{4B2E91C7-0D35-4F6A-8E27-9C1D5A3B6F08}");

// Curve queries beyond a curve's ends (QueryPoint, QueryTangent): without
// extension a distance is held to [0, length]; with one the curve goes on
// along its tangent at that end.
enum keloSegmentExtension : int32_t {
    keloNoExtension = 0,
    keloExtendTangentAtFrom = 1,
    keloExtendTangentAtTo = 4,
    keloExtendTangents = 5,
};

// A one-dimensional geometry. Distances run along the curve from its
// from-point; asRatio takes a distance as a share of the length.
KCOM_INTERFACE_IID(ICurve, "{8C1F7E52-3B9A-4D60-A2E4-5F0B17C93D2E}");
struct ICurve : IGeometry {
    using KcomBase = IGeometry;
    STDMETHOD(get_Length)(double* length) = 0;                 // 15
    STDMETHOD(get_FromPoint)(IPoint** point) = 0;              // 16
    KELO_RESERVED_SLOT(17);
    STDMETHOD(QueryFromPoint)(IPoint* point) = 0;              // 18
    STDMETHOD(get_ToPoint)(IPoint** point) = 0;                // 19
    KELO_RESERVED_SLOT(20);
    STDMETHOD(QueryToPoint)(IPoint* point) = 0;                // 21
    STDMETHOD(QueryPoint)(LONG extension, double distance, VARIANT_BOOL asRatio, IPoint* point) = 0;  // 22
    KELO_RESERVED_SLOT(23); KELO_RESERVED_SLOT(24);
    STDMETHOD(ReverseOrientation)() = 0;                        // 25
    // A line of the given length from the point at distance, along the
    // curve's direction there.
    STDMETHOD(QueryTangent)(LONG extension, double distance, VARIANT_BOOL asRatio, double length,
                            ILineSegment* tangent) = 0;        // 26
    KELO_RESERVED_SLOT(27);
    STDMETHOD(get_IsClosed)(VARIANT_BOOL* closed) = 0;          // 28
};

// A segment: a line or a circular arc.
KCOM_INTERFACE_IID(ISegment, "{F2C4F0DE-C5AE-11D0-8307-0000F8034032}");
struct ISegment : ICurve {
    using KcomBase = ICurve;
    KELO_RESERVED_SLOT(29); KELO_RESERVED_SLOT(30);
};

// A straight segment; its angle is that of the vector from its from-point
// to its to-point, in radians (-pi to pi).
KCOM_INTERFACE_IID(ILineSegment, "{FEA4C71C-C5AE-11D0-8307-0000F8034032}");
struct ILineSegment : ISegment {
    using KcomBase = ISegment;
    STDMETHOD(get_Angle)(double* radians) = 0;                  // 31
    STDMETHOD(PutCoords)(IPoint* from, IPoint* to) = 0;         // 32
    STDMETHOD(QueryCoords)(IPoint* from, IPoint* to) = 0;       // 33
};

// A circular arc: centre, end points and direction (VARIANT_TRUE
// counter-clockwise).
KCOM_INTERFACE_IID(IArcSegment, "{991F5C10-BC4C-11D0-8303-0000F8034032}");
struct IArcSegment : ISegment {
    using KcomBase = ISegment;
    STDMETHOD(PutCoords)(IPoint* center, IPoint* from, IPoint* to, VARIANT_BOOL counterClockwise) = 0;  // 31
    STDMETHOD(QueryCoords)(IPoint* center, IPoint* from, IPoint* to, VARIANT_BOOL* counterClockwise) = 0;  // 32
    STDMETHOD(get_Radius)(double* radius) = 0;                                             // 33
};

// The vertices of a curve, counted across its parts. Adding goes to the
// last part (a first one is made); before and after (VT_I4 vertex indexes)
// insert instead, a missing parameter (VT_ERROR) or null appends.
KCOM_INTERFACE_IID(IPointCollection, "{DE08A214-4FC2-11D1-834E-0000F8775BE9}");
struct IPointCollection : IUnknown {
    STDMETHOD(get_PointCount)(LONG* count) = 0;                                    // 3
    STDMETHOD(get_Point)(LONG index, IPoint** point) = 0;                          // 4: a copy
    STDMETHOD(AddPoint)(IPoint* point, VARIANT* before, VARIANT* after) = 0;       // 5
    KELO_RESERVED_SLOT(6);
    STDMETHOD(UpdatePoint)(LONG index, IPoint* point) = 0;                         // 7
    KELO_RESERVED_SLOT(8);
    STDMETHOD(RemovePoints)(LONG index, LONG count) = 0;                           // 9
    KELO_RESERVED_SLOT(10);
    STDMETHOD(AddPointCollection)(IPointCollection* points) = 0;                   // 11
    KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    STDMETHOD(QueryPoint)(LONG index, IPoint* point) = 0;                          // 15
    STDMETHOD(AddWKSPoints)(LONG count, WKSPoint* points) = 0;                     // 16
    KELO_RESERVED_SLOT(17);
    STDMETHOD(SetWKSPoints)(LONG count, WKSPoint* points) = 0;                     // 18
    STDMETHOD(QueryWKSPoints)(LONG index, LONG count, WKSPoint* points) = 0;       // 19
};

// The segments of a curve, counted across its parts. A segment added
// continues the last part when it starts where that part ends; otherwise
// it begins a new part (a path or ring joins it with a straight segment).
KCOM_INTERFACE_IID(ISegmentCollection, "{B3FE6B20-4FC2-11D1-834E-0000F8775BE9}");
struct ISegmentCollection : IUnknown {
    STDMETHOD(get_SegmentCount)(LONG* count) = 0;                                  // 3
    STDMETHOD(get_Segment)(LONG index, ISegment** segment) = 0;                    // 4: a copy
    STDMETHOD(AddSegment)(ISegment* segment, VARIANT* before, VARIANT* after) = 0;  // 5
    KELO_RESERVED_SLOT(6); KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9);
    KELO_RESERVED_SLOT(10); KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13);
    // Copies of count segments from index; the caller releases each.
    STDMETHOD(QuerySegments)(LONG index, LONG count, ISegment** segments) = 0;    // 14
    KELO_RESERVED_SLOT(15);
    // A polygon becomes the one ring of the envelope (E_NOTIMPL elsewhere).
    STDMETHOD(SetRectangle)(IEnvelope* envelope) = 0;                              // 16
};

// Parts of a polyline (paths) or a polygon (rings); other curves given to
// AddGeometry become a part of their points and segments. (Old
// map-description streams also hold a collection that nobody reads.)
KCOM_INTERFACE_IID(IGeometryCollection, "{C801565E-99CA-11D0-82F7-0000F8034032}");
struct IGeometryCollection : IUnknown {
    STDMETHOD(get_GeometryCount)(LONG* count) = 0;                                          // 3
    STDMETHOD(get_Geometry)(LONG index, IGeometry** part) = 0;                              // 4: a copy
    STDMETHOD(AddGeometry)(IGeometry* part, VARIANT* before, VARIANT* after) = 0;           // 5
    KELO_RESERVED_SLOT(6);
    STDMETHOD(AddGeometries)(LONG count, IGeometry** parts) = 0;                            // 7
    // count parts from index taken out (an index or count outside the
    // parts: E_INVALIDARG).
    STDMETHOD(RemoveGeometries)(LONG index, LONG count) = 0;                                // 8
};

KCOM_INTERFACE_IID(IPath, "{2E61B8D4-7A05-4C39-B1F6-0D8E93A27C45}");
struct IPath : ICurve {
    using KcomBase = ICurve;
};
// What a path answers besides (a marker): a part of a polyline, or of a
// multi-part text geometry.
KCOM_INTERFACE_IID(IPathPart, "{032277B2-5704-11D1-8352-0000F8775BE9}");
struct IPathPart : IUnknown {};
KCOM_INTERFACE_IID(IRing, "{C0A7E319-58D2-4B6E-9F41-7E3D26B0A8C5}");
struct IRing : ICurve {
    using KcomBase = ICurve;
};
KCOM_INTERFACE_IID(IPolyline, "{F2485894-4CBD-11D1-834E-0000F8775BE9}");
struct IPolyline : ICurve {
    using KcomBase = ICurve;
};
KCOM_INTERFACE_IID(IPolygon, "{A4C490B8-9441-11D0-82F7-0000F8034032}");
struct IPolygon : ICurve {
    using KcomBase = ICurve;
    KELO_RESERVED_SLOT(29); KELO_RESERVED_SLOT(30); KELO_RESERVED_SLOT(31); KELO_RESERVED_SLOT(32);
    KELO_RESERVED_SLOT(33); KELO_RESERVED_SLOT(34); KELO_RESERVED_SLOT(35);
    STDMETHOD(get_RingCount)(LONG* count) = 0;                  // 36
    STDMETHOD(QueryRings)(IRing** rings) = 0;                   // 37: copies, released by the caller
};

// A flag that a polygon carries for whoever copies it (a shape copy handed
// out of a feature is given 0). What it means is the holder's; the
// stand-in keeps it, never persists or copies it, and a new polygon has 1.
KCOM_INTERFACE_IID(IGeometryCopyFlag, "{C4C70B7A-DFBA-4892-86CD-A9100357409B}");
struct IGeometryCopyFlag : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17);
    STDMETHOD(put_CopyFlag)(LONG flag) = 0;   // 18
    STDMETHOD(get_CopyFlag)(LONG* flag) = 0;  // 19
};

// Simplify: drops repeated vertices (zero-length segments) and parts left
// without a segment, and closes the rings of a polygon.
//
// Areas (polygons and rings; the other argument may also be an envelope or
// a geometry bag of them, a bag standing for the union of its parts):
// Intersect with result dimension 4 (two-dimensional) and Union hand out a
// new polygon; Buffer (ours) a new polygon grown by distance on every side
// (shrunk when negative), corners mitred. Arcs are densified first.
// Clockwise rings (y upwards) are outer rings, anticlockwise ones holes;
// results are oriented so. Polylines and paths answer E_NOTIMPL; another
// result dimension E_INVALIDARG; an argument that is no area E_INVALIDARG.
KCOM_INTERFACE_IID(IGeometryTopology, "{1B077911-38C5-11D0-92D2-00805F7C28B0}");
struct IGeometryTopology : IUnknown {
    STDMETHOD(get_IsKnownSimple)(VARIANT_BOOL* simple) = 0;     // 3
    STDMETHOD(get_IsSimple)(VARIANT_BOOL* simple) = 0;          // 4
    STDMETHOD(Simplify)() = 0;                                  // 5
    STDMETHOD(Buffer)(double distance, IGeometry** result) = 0;  // 6
    KELO_RESERVED_SLOT(7);
    STDMETHOD(Intersect)(IGeometry* other, LONG dimension, IGeometry** result) = 0;  // 8
    STDMETHOD(Union)(IGeometry* other, IGeometry** result) = 0;                     // 9
};
// The result dimension of an area (Intersect).
constexpr LONG keloGeometry2Dimension = 4;

// Polygons: operation 22 (ours) closes every ring and orients it, outer
// rings clockwise and holes (rings inside another) anticlockwise; given
// VARIANT_FALSE it only closes them.
KCOM_INTERFACE_IID(IConstructPolygon, "{805AEEB0-1D4C-11D4-9F75-00C04F6BDD7F}");
struct IConstructPolygon : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20); KELO_RESERVED_SLOT(21);
    STDMETHOD(ConstructOriented)(VARIANT_BOOL orient) = 0;  // 22
};


// Replaces every arc by straight segments: at most maxLength long (0: no
// bound) and no farther than maxDeviation from the arc (0 or less: 1/1000
// of its radius).
KCOM_INTERFACE_IID(ICurveDensify, "{5A0C8E47-19B3-4F2D-86EA-3C7D40B91F26}");
struct ICurveDensify : IUnknown {
    STDMETHOD(Densify)(double maxLength, double maxDeviation) = 0;  // 3
    // Whether a part holds an arc.
    STDMETHOD(get_HasArcs)(VARIANT_BOOL* arcs) = 0;                 // 4
};

#include "platform/geometry_relations.h"
