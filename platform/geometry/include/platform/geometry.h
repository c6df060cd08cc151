// Stand-in for the object model's geometry: the geometry base interface, the
// envelope, the point and a simple spatial reference, each created by class
// identifier through the component runtime (the library registers its class
// objects when it loads), persisted through IPersistStream, written and read
// as XML through IXMLSerialize and copied through IClone. The two-dimensional
// transformation interfaces that geometries and elements share live here too.
//
// Operation slots are binding where callers of the suite name them: the
// slots of IGeometry (3 to 14), IEnvelope's width and height (15, 17),
// PutCoords and QueryCoords (57, 58), IPoint's QueryCoords (15) and
// ITransform2D's Scale (5). Slots that this stand-in does not implement are
// declared as Reserved and answer E_NOTIMPL.
//
// Streams (little-endian): a 16-bit version 1, then the class's fields:
//   Envelope:          16-bit empty flag (VARIANT_BOOL), XMin, YMin, XMax,
//                      YMax (doubles), spatial reference (object record)
//   Point:             16-bit empty flag, X, Y (doubles), spatial reference
//   SpatialReference:  32-bit factory code, name and WKT (String records)
// Load refuses a version above 1 with E_FAIL and changes the object only
// when the whole stream was read.
//
// XML (type namespace: the suite's current one; the type name is the
// class's own: "Envelope", "Point", "SpatialReference"):
//   Envelope: "XMin", "YMin", "XMax", "YMax" (doubles, left out while the
//             envelope is empty), "SpatialReference" (object, when held)
//   Point:    "X", "Y" (doubles, left out while empty), "SpatialReference"
//   SpatialReference: "WKID" (integer, when not 0), "Name", "WKT" (strings,
//             when not empty)
// Reading takes each element when present; an envelope or point without
// coordinates reads as empty.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

struct ISpatialReference;
struct IEnvelope;
struct IPoint;
struct ILineSegment;
// The vector of ITransform2D::MoveVector is a straight segment.
using ILine = ILineSegment;
struct ICoordinateTransformation;

enum keloGeometryType : int32_t {
    keloGeometryNull = 0,
    keloGeometryPoint = 1,
    keloGeometryMultipoint = 2,
    keloGeometryPolyline = 3,
    keloGeometryPolygon = 4,
    keloGeometryEnvelope = 5,
    keloGeometryPath = 6,
    keloGeometryMultiPatch = 9,
    keloGeometryRing = 11,
    keloGeometryLine = 13,
    keloGeometryCircularArc = 14,
    keloGeometryBag = 17,
};

// Direction of a coordinate transformation (ITransform2D::Transform,
// ICoordinateTransformation).
enum keloTransformDirection : int32_t {
    keloTransformForward = 0,
    keloTransformReverse = 1,
};

KCOM_DEFINE_GUID(CLSID_Envelope, "{30707212-52D5-11D0-A8F2-00608C85EDE5}");
KCOM_DEFINE_GUID(CLSID_Point, "{00A5CB41-52DA-11D0-A8F2-00608C85EDE5}");
KCOM_DEFINE_GUID(CLSID_SpatialReference, "{208932E3-641C-4D74-B2B2-A3A81F4D0C8C}");
KCOM_DEFINE_GUID(CLSID_Multipoint, "{2C14E58D-96DB-4BE2-8593-FCDAD4CAB6F3}");
KCOM_DEFINE_GUID(CLSID_Polyline, "{30707210-52D5-11D0-A8F2-00608C85EDE5}");
// The polyline class under a second identifier (the same class).
KCOM_DEFINE_GUID(CLSID_PolylineSecondName, "{00A5CB40-52DA-11D0-A8F2-00608C85EDE5}");
KCOM_DEFINE_GUID(CLSID_Polygon, "{00A5CB42-52DA-11D0-A8F2-00608C85EDE5}");
KCOM_DEFINE_GUID(CLSID_MultiPatch, "{B6B4060A-63A2-4E35-AB36-680E0AEF626B}");

// A coordinate system: the code of the authority that defines it, its name
// and its well-known text. Two references are the same system when their
// codes are equal and not 0, or else when their WKT texts are equal.
// GetDomain (slot 21) gives the area coordinates may lie in, as set up
// through ISpatialReferenceSetup (E_FAIL, with the outs untouched, while
// none is).
KCOM_INTERFACE_IID(ISpatialReference, "{4434D680-F4DA-11D1-BCA6-0000F875BCCE}");
struct ISpatialReference : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;         // 3
    STDMETHOD(put_Name)(BSTR name) = 0;          // 4
    STDMETHOD(get_FactoryCode)(LONG* code) = 0;  // 5
    STDMETHOD(put_FactoryCode)(LONG code) = 0;   // 6
    STDMETHOD(get_WKT)(BSTR* wkt) = 0;           // 7
    STDMETHOD(put_WKT)(BSTR wkt) = 0;            // 8
    KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10); KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12);
    KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14); KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16);
    KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18); KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20);
    STDMETHOD(GetDomain)(double* xMin, double* xMax, double* yMin, double* yMax) = 0;  // 21
};
// A reference's further extents, answered only when set up: the extent of
// ISpatialReference3 (slot 87) and the domain extent of
// ISpatialReferenceResolution (slot 35), each a new envelope in the
// reference. IProjectedCoordinateSystem (no operations here) marks a
// projected system.
KCOM_INTERFACE_IID(ISpatialReference3, "{734E8D44-09B8-4796-8FB7-1985A32BE7BE}");
struct ISpatialReference3 : ISpatialReference {
    using KcomBase = ISpatialReference;
    KELO_RESERVED_SLOT(22); KELO_RESERVED_SLOT(23); KELO_RESERVED_SLOT(24); KELO_RESERVED_SLOT(25);
    KELO_RESERVED_SLOT(26); KELO_RESERVED_SLOT(27); KELO_RESERVED_SLOT(28); KELO_RESERVED_SLOT(29);
    KELO_RESERVED_SLOT(30); KELO_RESERVED_SLOT(31); KELO_RESERVED_SLOT(32); KELO_RESERVED_SLOT(33);
    KELO_RESERVED_SLOT(34); KELO_RESERVED_SLOT(35); KELO_RESERVED_SLOT(36); KELO_RESERVED_SLOT(37);
    KELO_RESERVED_SLOT(38); KELO_RESERVED_SLOT(39); KELO_RESERVED_SLOT(40); KELO_RESERVED_SLOT(41);
    KELO_RESERVED_SLOT(42); KELO_RESERVED_SLOT(43); KELO_RESERVED_SLOT(44); KELO_RESERVED_SLOT(45);
    KELO_RESERVED_SLOT(46); KELO_RESERVED_SLOT(47); KELO_RESERVED_SLOT(48); KELO_RESERVED_SLOT(49);
    KELO_RESERVED_SLOT(50); KELO_RESERVED_SLOT(51); KELO_RESERVED_SLOT(52); KELO_RESERVED_SLOT(53);
    KELO_RESERVED_SLOT(54); KELO_RESERVED_SLOT(55); KELO_RESERVED_SLOT(56); KELO_RESERVED_SLOT(57);
    KELO_RESERVED_SLOT(58); KELO_RESERVED_SLOT(59); KELO_RESERVED_SLOT(60); KELO_RESERVED_SLOT(61);
    KELO_RESERVED_SLOT(62); KELO_RESERVED_SLOT(63); KELO_RESERVED_SLOT(64); KELO_RESERVED_SLOT(65);
    KELO_RESERVED_SLOT(66); KELO_RESERVED_SLOT(67); KELO_RESERVED_SLOT(68); KELO_RESERVED_SLOT(69);
    KELO_RESERVED_SLOT(70); KELO_RESERVED_SLOT(71); KELO_RESERVED_SLOT(72); KELO_RESERVED_SLOT(73);
    KELO_RESERVED_SLOT(74); KELO_RESERVED_SLOT(75); KELO_RESERVED_SLOT(76); KELO_RESERVED_SLOT(77);
    KELO_RESERVED_SLOT(78); KELO_RESERVED_SLOT(79); KELO_RESERVED_SLOT(80); KELO_RESERVED_SLOT(81);
    KELO_RESERVED_SLOT(82); KELO_RESERVED_SLOT(83); KELO_RESERVED_SLOT(84); KELO_RESERVED_SLOT(85);
    KELO_RESERVED_SLOT(86);
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;  // 87
};
KCOM_INTERFACE_IID(ISpatialReferenceResolution, "{F78B2A38-89C4-11D4-9F9F-00C04F6BC8E8}");
struct ISpatialReferenceResolution : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20); KELO_RESERVED_SLOT(21); KELO_RESERVED_SLOT(22);
    KELO_RESERVED_SLOT(23); KELO_RESERVED_SLOT(24); KELO_RESERVED_SLOT(25); KELO_RESERVED_SLOT(26);
    KELO_RESERVED_SLOT(27); KELO_RESERVED_SLOT(28); KELO_RESERVED_SLOT(29); KELO_RESERVED_SLOT(30);
    KELO_RESERVED_SLOT(31); KELO_RESERVED_SLOT(32); KELO_RESERVED_SLOT(33); KELO_RESERVED_SLOT(34);
    STDMETHOD(get_DomainExtent)(IEnvelope** extent) = 0;  // 35
};
KCOM_INTERFACE_IID(IProjectedCoordinateSystem, "{B6EA1E3B-15E5-11D2-AACD-00C04FA33C20}");
struct IProjectedCoordinateSystem : IUnknown {};
// Setting up what a reference answers: its domain (x min, x max, y min,
// y max); the extents of ISpatialReference3 and ISpatialReferenceResolution
// (the four coordinates; any NaN takes the interface away again, as a new
// reference has neither); whether it is projected. None of this is
// persisted or written to XML: a loaded or copied reference has none of it.
KCOM_INTERFACE_IID(ISpatialReferenceSetup, "{014026FE-E548-4AE9-82A7-3EDE3768687C}");
struct ISpatialReferenceSetup : IUnknown {
    STDMETHOD(SetDomain)(double xMin, double xMax, double yMin, double yMax) = 0;            // 3
    STDMETHOD(SetExtent)(double xMin, double yMin, double xMax, double yMax) = 0;            // 4
    STDMETHOD(SetResolutionDomain)(double xMin, double yMin, double xMax, double yMax) = 0;  // 5
    STDMETHOD(put_Projected)(VARIANT_BOOL projected) = 0;                                    // 6
};

// Slots 3 to 14. A geometry holds its spatial reference by reference (null:
// none). get_Envelope hands out a new envelope; QueryEnvelope fills the one
// given. Project accepts a null reference, the reference held and, while
// none is held, any reference (which it then takes). Between geographic
// coordinates (factory code 4326, degrees) and the spherical web Mercator
// (3857, metres on a sphere of radius 6378137) it converts the coordinates
// and takes the new reference; between any other two systems it answers
// E_NOTIMPL and changes nothing.
// SnapToSpatialReference leaves the coordinates as they are: the stand-in's
// references have no resolution grid.
KCOM_INTERFACE_IID(IGeometry, "{1B07790D-38C5-11D0-92D2-00805F7C28B0}");
struct IGeometry : IUnknown {
    STDMETHOD(get_GeometryType)(keloGeometryType* type) = 0;           // 3
    STDMETHOD(Reserved4)() = 0;                                        // 4
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;  // 5
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 6
    STDMETHOD(get_IsEmpty)(VARIANT_BOOL* empty) = 0;                   // 7
    STDMETHOD(SetEmpty)() = 0;                                         // 8
    STDMETHOD(QueryEnvelope)(IEnvelope* envelope) = 0;                 // 9
    STDMETHOD(get_Envelope)(IEnvelope** envelope) = 0;                 // 10
    STDMETHOD(Project)(ISpatialReference* reference) = 0;              // 11
    STDMETHOD(SnapToSpatialReference)() = 0;                           // 12
    STDMETHOD(Reserved13)() = 0;                                       // 13
    STDMETHOD(Reserved14)() = 0;                                       // 14
};


// An axis-aligned rectangle. A new envelope is empty; any coordinate setter
// or PutCoords makes it non-empty. PutCoords stores the coordinates as given
// and then orders them (XMin <= XMax, YMin <= YMax). The getters of an empty
// envelope answer S_FALSE with NaN coordinates and a width and height of 0.
// Union with an empty envelope changes nothing; Union of an empty envelope
// takes the other's coordinates. CenterAt moves the envelope so that its
// centre is the point (S_FALSE and nothing changed for an empty envelope or
// point). Expand grows each side by dx and dy (asRatio false: the width
// grows by 2 dx) or scales width and height about the centre by dx and dy
// (asRatio true). PutWKSCoords (56) is PutCoords given one WKSEnvelope
// (E_POINTER for null); CenterAtPoint (59) is CenterAt under the slot the
// suite's class extensions call.
KCOM_INTERFACE_IID(IEnvelope, "{1B077914-38C5-11D0-92D2-00805F7C28B0}");
struct IEnvelope : IGeometry {
    using KcomBase = IGeometry;
    STDMETHOD(get_Width)(double* width) = 0;    // 15
    STDMETHOD(put_Width)(double width) = 0;     // 16: keeps XMin
    STDMETHOD(get_Height)(double* height) = 0;  // 17
    STDMETHOD(put_Height)(double height) = 0;   // 18: keeps YMin
    STDMETHOD(get_XMin)(double* v) = 0;         // 19
    STDMETHOD(put_XMin)(double v) = 0;          // 20
    STDMETHOD(get_YMin)(double* v) = 0;         // 21
    STDMETHOD(put_YMin)(double v) = 0;          // 22
    STDMETHOD(get_XMax)(double* v) = 0;         // 23
    STDMETHOD(put_XMax)(double v) = 0;          // 24
    STDMETHOD(get_YMax)(double* v) = 0;         // 25
    STDMETHOD(put_YMax)(double v) = 0;          // 26
    STDMETHOD(Union)(IEnvelope* other) = 0;     // 27
    STDMETHOD(CenterAt)(IPoint* center) = 0;    // 28
    STDMETHOD(Expand)(double dx, double dy, VARIANT_BOOL asRatio) = 0;  // 29
    KELO_RESERVED_SLOT(30); KELO_RESERVED_SLOT(31); KELO_RESERVED_SLOT(32); KELO_RESERVED_SLOT(33);
    KELO_RESERVED_SLOT(34); KELO_RESERVED_SLOT(35); KELO_RESERVED_SLOT(36); KELO_RESERVED_SLOT(37);
    KELO_RESERVED_SLOT(38); KELO_RESERVED_SLOT(39); KELO_RESERVED_SLOT(40); KELO_RESERVED_SLOT(41);
    KELO_RESERVED_SLOT(42); KELO_RESERVED_SLOT(43); KELO_RESERVED_SLOT(44); KELO_RESERVED_SLOT(45);
    KELO_RESERVED_SLOT(46); KELO_RESERVED_SLOT(47); KELO_RESERVED_SLOT(48); KELO_RESERVED_SLOT(49);
    KELO_RESERVED_SLOT(50); KELO_RESERVED_SLOT(51); KELO_RESERVED_SLOT(52); KELO_RESERVED_SLOT(53);
    KELO_RESERVED_SLOT(54); KELO_RESERVED_SLOT(55);
    STDMETHOD(PutWKSCoords)(WKSEnvelope* coords) = 0;                                   // 56
    STDMETHOD(PutCoords)(double xmin, double ymin, double xmax, double ymax) = 0;       // 57
    STDMETHOD(QueryCoords)(double* xmin, double* ymin, double* xmax, double* ymax) = 0;  // 58
    STDMETHOD(CenterAtPoint)(IPoint* center) = 0;                                       // 59
};

// A location. A new point is empty; PutCoords or a coordinate setter makes
// it non-empty. The getters of an empty point answer S_FALSE with NaN.
KCOM_INTERFACE_IID(IPoint, "{1B077915-38C5-11D0-92D2-00805F7C28B0}");
struct IPoint : IGeometry {
    using KcomBase = IGeometry;
    STDMETHOD(QueryCoords)(double* x, double* y) = 0;  // 15
    STDMETHOD(PutCoords)(double x, double y) = 0;      // 16
    STDMETHOD(get_X)(double* x) = 0;                   // 17
    STDMETHOD(put_X)(double x) = 0;                    // 18
    STDMETHOD(get_Y)(double* y) = 0;                   // 19
    STDMETHOD(put_Y)(double y) = 0;                    // 20
};

// The area side of a geometry; envelopes and curves answer it. get_Area
// is an envelope's width times its height, a polygon's enclosed area, 0 for
// a polyline; get_Centroid hands out a new point at its centre, in its
// spatial reference: an envelope's middle, a polygon's centre of area (its
// envelope's middle when it encloses none), the point halfway along a
// polyline, path, ring or segment (an empty geometry: an empty point and
// S_FALSE). get_LabelPoint is the same point; QueryCentroid puts it into a
// point given. Callers that know slot 4 as the centre point of a curve
// reach the same interface as IPolycurve.
KCOM_INTERFACE_IID(IAreaGeometry, "{6039E192-4CC8-11D1-834E-0000F8775BE9}");
struct IAreaGeometry : IUnknown {
    STDMETHOD(get_Area)(double* area) = 0;          // 3
    STDMETHOD(get_Centroid)(IPoint** center) = 0;   // 4
    STDMETHOD(get_LabelPoint)(IPoint** point) = 0;  // 5
    STDMETHOD(QueryCentroid)(IPoint* center) = 0;   // 6
    // Slot 4 under its other name.
    HRESULT get_CenterPoint(IPoint** center) { return get_Centroid(center); }
};
using IPolycurve = IAreaGeometry;
inline constexpr const GUID& IID_IPolycurve = IID_IAreaGeometry;

// Maps coordinates between two systems. direction is keloTransformForward
// or keloTransformReverse; any other value gives E_INVALIDARG. An undefined
// transformation answers E_FAIL and leaves the coordinates as they were.
KCOM_INTERFACE_IID(ICoordinateTransformation, "{6F2CF924-7E00-11D0-82F4-0000F8034032}");
struct ICoordinateTransformation : IUnknown {
    STDMETHOD(TransformPoints)(LONG direction, LONG count, WKSPoint* points) = 0;
    // Transforms the envelope's corners and makes it the envelope of the
    // results; an empty envelope stays empty (S_FALSE).
    STDMETHOD(TransformEnvelope)(LONG direction, IEnvelope* envelope) = 0;
};

// Two-dimensional transformation of a geometry or an element, in place.
// Every geometry answers it: Move, MoveVector (by the vector from the line's
// from-point to its to-point), Scale (about the origin point; a null origin
// is the envelope's centre, for the others (0, 0)) and Transform; all but
// the envelope also Rotate (about the origin, (0, 0) when null). Rotate of
// an envelope answers E_NOTIMPL.
KCOM_INTERFACE_IID(ITransform2D, "{3BE78AD0-886E-11D1-BC78-0000F875BCCE}");
struct ITransform2D : IUnknown {
    STDMETHOD(Move)(double dx, double dy) = 0;                                  // 3
    STDMETHOD(MoveVector)(ILine* vector) = 0;                                   // 4
    STDMETHOD(Scale)(IPoint* origin, double sx, double sy) = 0;                 // 5
    STDMETHOD(Rotate)(IPoint* origin, double angle) = 0;                        // 6: radians
    STDMETHOD(Transform)(LONG direction, ICoordinateTransformation* how) = 0;  // 7
};

// The vertices of a multipoint, polyline, polygon or multipatch (types 2,
// 3, 4 and 9), counted across parts; AddXY appends to the last part.
// Multipoints and multipatches are a plain list, no parts. Their streams: 16-bit version 1,
// 16-bit empty flag, 32-bit count, that many X, Y doubles, the spatial
// reference (object record). XML (type names "Multipoint", "Polyline",
// "Polygon", "MultiPatch"): "Points" (string of "x,y" pairs separated by
// blanks, left out while empty), "SpatialReference" (object, when held).
KCOM_INTERFACE_IID(IPointList, "{8F1F5D3B-0949-4F9D-938C-E09F45C36AC9}");
struct IPointList : IGeometry {
    using KcomBase = IGeometry;
    STDMETHOD(get_PointCount)(LONG* count) = 0;                     // 15
    STDMETHOD(AddXY)(double x, double y) = 0;                       // 16
    STDMETHOD(QueryXY)(LONG index, double* x, double* y) = 0;       // 17: E_INVALIDARG out of range
};

#include "platform/curves.h"
#include "platform/geometry_projection.h"
