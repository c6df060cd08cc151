// The envelope and the point (see platform/geometry.h for their contracts,
// streams and XML).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "geometry_object.h"
#include "point_projection.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- envelope
struct EnvelopeState : GeometryState {
    // The zeros matter beyond construction: Touch assigns a fresh state to turn an empty envelope
    // into a box at 0, and relies on these defaults.
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Puts the edges in rising order, each axis on its own: 5, 0, 1, 3 becomes 1, 0, 5, 3. Equal edges
// stay as they are, so a box of no width or height is allowed.
void Order(EnvelopeState& s) {
    if (s.xmin > s.xmax) std::swap(s.xmin, s.xmax);
    if (s.ymin > s.ymax) std::swap(s.ymin, s.ymax);
}

// An axis-parallel box held as four edges. The static members take the state as an argument
// instead of using state_, so they can also work on a state that is not installed in an object.
// When the empty flag is set the edges carry no meaning, and the getters report that through their
// result code.
class Envelope final : public GeometryObject<Envelope, EnvelopeState, IEnvelope, IAreaGeometry> {
public:
    static constexpr const CLSID& kClsid = CLSID_Envelope;
    static constexpr const WCHAR* kTypeName = u"Envelope";
    static constexpr keloGeometryType kType = keloGeometryEnvelope;
    // Two opposite corners cannot hold a turned box. Rotating 0,0 and 2,2 by 45 degrees about the
    // origin gives 0,0 and about 0,2.83, a box without width.
    static constexpr bool kRotates = false;

    // The sequence of these calls is the stream layout: flag, four edges, reference. Changing it
    // would misread streams saved earlier.
    static void Persist(StreamIO& io, State& s) {
        io.Flag(s.empty).Values(s.xmin, s.ymin, s.xmax, s.ymax).Object(s.reference);
    }
    // Serves both directions. On reading, one edge found is enough to make the envelope non-empty,
    // and none makes it empty; on writing the flag must stay untouched. The |= runs each call,
    // whereas || would skip the remaining edges once one was found.
    static void Xml(XmlIO& io, State& s) {
        bool any = io.Double(u"XMin", s.xmin, !s.empty);
        any |= io.Double(u"YMin", s.ymin, !s.empty);
        any |= io.Double(u"XMax", s.xmax, !s.empty);
        any |= io.Double(u"YMax", s.ymax, !s.empty);
        if (!io.writing()) s.empty = !any;
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }
    // Persist and Xml take the edges as they come, so a whole incoming state is put in order here.
    // That has to happen before the move, after which s no longer holds the state.
    void Replace(State&& s) {
        Order(s);
        state_ = std::move(s);
    }

    static WKSEnvelope Bounds(const State& s) { return {s.xmin, s.ymin, s.xmax, s.ymax}; }
    // The middle of the box, from which Centre and CenterAt also work.
    static WKSPoint DefaultOrigin(const State& s) { return {(s.xmin + s.xmax) / 2, (s.ymin + s.ymax) / 2}; }
    static std::vector<WKSPoint> Points(const State& s) { return {{s.xmin, s.ymin}, {s.xmax, s.ymax}}; }
    // Takes back the two corners in the sequence Points gave them, so p needs at least two
    // entries. A mirroring change swaps their sides: x from 1 to 3 scaled by -1 arrives as -1 and
    // -3, and Order turns it into -3 to -1.
    static void SetPoints(State& s, const std::vector<WKSPoint>& p) {
        s.xmin = p[0].X;
        s.ymin = p[0].Y;
        s.xmax = p[1].X;
        s.ymax = p[1].Y;
        Order(s);
    }

    HRESULT STDMETHODCALLTYPE get_Width(double* width) override { return Extent(state_.xmax - state_.xmin, width); }
    HRESULT STDMETHODCALLTYPE put_Width(double width) override {
        // Written as a negated comparison so that NaN is refused along with negative values. The
        // test comes before Touch, so a refused call leaves an empty envelope empty.
        if (!(width >= 0)) return E_INVALIDARG;
        Touch();
        // The left edge stays fixed and the right one moves. On an empty envelope Touch has put
        // the left edge at 0, so a width of 5 gives x from 0 to 5.
        state_.xmax = state_.xmin + width;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Height(double* height) override { return Extent(state_.ymax - state_.ymin, height); }
    HRESULT STDMETHODCALLTYPE put_Height(double height) override {
        if (!(height >= 0)) return E_INVALIDARG;
        Touch();
        state_.ymax = state_.ymin + height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_XMin(double* v) override { return Coordinate(state_, state_.xmin, v); }
    HRESULT STDMETHODCALLTYPE put_XMin(double v) override { return Set(&state_.xmin, v); }
    HRESULT STDMETHODCALLTYPE get_YMin(double* v) override { return Coordinate(state_, state_.ymin, v); }
    HRESULT STDMETHODCALLTYPE put_YMin(double v) override { return Set(&state_.ymin, v); }
    HRESULT STDMETHODCALLTYPE get_XMax(double* v) override { return Coordinate(state_, state_.xmax, v); }
    HRESULT STDMETHODCALLTYPE put_XMax(double v) override { return Set(&state_.xmax, v); }
    HRESULT STDMETHODCALLTYPE get_YMax(double* v) override { return Coordinate(state_, state_.ymax, v); }
    HRESULT STDMETHODCALLTYPE put_YMax(double v) override { return Set(&state_.ymax, v); }

    // Grows this box to cover the other: 0, 0, 2, 2 with 1, -1, 5, 1 gives 0, -1, 5, 2. An empty
    // operand adds nothing, and an empty target takes over the other's edges rather than merging
    // with its own zeros, which would pull the result to the origin. The target keeps its own
    // spatial reference.
    HRESULT STDMETHODCALLTYPE Union(IEnvelope* other) override {
        if (!other) return E_POINTER;
        double x0, y0, x1, y1;
        HRESULT hr = other->QueryCoords(&x0, &y0, &x1, &y1);
        if (FAILED(hr)) return hr;
        if (hr != S_OK) return S_OK;  // the other is empty
        if (state_.empty) return PutCoords(x0, y0, x1, y1);
        state_.xmin = std::min(state_.xmin, x0);
        state_.ymin = std::min(state_.ymin, y0);
        state_.xmax = std::max(state_.xmax, x1);
        state_.ymax = std::max(state_.ymax, y1);
        return S_OK;
    }
    // IAreaGeometry
    HRESULT STDMETHODCALLTYPE get_Area(double* area) override {
        return Extent((state_.xmax - state_.xmin) * (state_.ymax - state_.ymin), area);
    }
    // An empty envelope has no centre, which is passed on as a null pointer instead of a point.
    HRESULT STDMETHODCALLTYPE get_Centroid(IPoint** center) override {
        return NewCentre(state_, state_.empty ? nullptr : &Centre(), center);
    }
    // The centre of a rectangle lies within it, so it can serve as the label position too.
    HRESULT STDMETHODCALLTYPE get_LabelPoint(IPoint** point) override { return get_Centroid(point); }
    HRESULT STDMETHODCALLTYPE QueryCentroid(IPoint* center) override {
        return PutCentre(state_, state_.empty ? nullptr : &Centre(), center);
    }

    // Moves the box without changing its size: 0, 0, 4, 2 has its centre at 2, 1, so centring it
    // at 10, 10 is a move by 8, 9. If either the box or the given point is empty, nothing moves
    // and the answer is S_FALSE.
    HRESULT STDMETHODCALLTYPE CenterAt(IPoint* center) override {
        if (!center) return E_POINTER;
        double x, y;
        if (center->QueryCoords(&x, &y) != S_OK || state_.empty) return S_FALSE;
        WKSPoint c = DefaultOrigin(state_);
        return Move(x - c.X, y - c.Y);
    }
    // As a ratio, dx and dy are factors for Scale. Otherwise they are distances added on both
    // sides, so the width grows by twice dx. A negative distance can make the edges cross: x from
    // 0 to 4 with dx -3 gives 3 and 1, which Order turns into 1 to 3.
    HRESULT STDMETHODCALLTYPE Expand(double dx, double dy, VARIANT_BOOL asRatio) override {
        if (state_.empty) return S_FALSE;
        if (asRatio) return Scale(nullptr, dx, dy);
        state_.xmin -= dx;
        state_.xmax += dx;
        state_.ymin -= dy;
        state_.ymax += dy;
        Order(state_);
        return S_OK;
    }

    KELO_RESERVED_BODY(30) KELO_RESERVED_BODY(31) KELO_RESERVED_BODY(32) KELO_RESERVED_BODY(33)
    KELO_RESERVED_BODY(34) KELO_RESERVED_BODY(35) KELO_RESERVED_BODY(36) KELO_RESERVED_BODY(37)
    KELO_RESERVED_BODY(38) KELO_RESERVED_BODY(39) KELO_RESERVED_BODY(40) KELO_RESERVED_BODY(41)
    KELO_RESERVED_BODY(42) KELO_RESERVED_BODY(43) KELO_RESERVED_BODY(44) KELO_RESERVED_BODY(45)
    KELO_RESERVED_BODY(46) KELO_RESERVED_BODY(47) KELO_RESERVED_BODY(48) KELO_RESERVED_BODY(49)
    KELO_RESERVED_BODY(50) KELO_RESERVED_BODY(51) KELO_RESERVED_BODY(52) KELO_RESERVED_BODY(53)
    KELO_RESERVED_BODY(54) KELO_RESERVED_BODY(55)
    HRESULT STDMETHODCALLTYPE PutWKSCoords(WKSEnvelope* coords) override {
        if (!coords) return E_POINTER;
        return PutCoords(coords->XMin, coords->YMin, coords->XMax, coords->YMax);
    }

    // Accepts any two opposite corners, since Order sorts them afterwards. The spatial reference
    // is left alone.
    HRESULT STDMETHODCALLTYPE PutCoords(double xmin, double ymin, double xmax, double ymax) override {
        state_.empty = false;
        state_.xmin = xmin;
        state_.ymin = ymin;
        state_.xmax = xmax;
        state_.ymax = ymax;
        Order(state_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryCoords(double* xmin, double* ymin, double* xmax, double* ymax) override {
        // All four pointers are checked before the first write, so a refused call leaves the
        // caller's variables unchanged. The result of the last Coordinate call can stand for all
        // four because they share one empty flag.
        if (!xmin || !ymin || !xmax || !ymax) return E_POINTER;
        Coordinate(state_, state_.xmin, xmin);
        Coordinate(state_, state_.ymin, ymin);
        Coordinate(state_, state_.xmax, xmax);
        return Coordinate(state_, state_.ymax, ymax);
    }
    HRESULT STDMETHODCALLTYPE CenterAtPoint(IPoint* center) override { return CenterAt(center); }

private:
    // Keeps the centre in a member because callers pass on its address, which a temporary could
    // not provide. The next call overwrites it.
    const WKSPoint& Centre() {
        centre_ = DefaultOrigin(state_);
        return centre_;
    }
    WKSPoint centre_{};
    // Shared answer for width, height and area: an empty envelope gives 0 with S_FALSE, so callers
    // can tell it from a box of zero size, which gives 0 with S_OK.
    HRESULT Extent(double value, double* out) {
        if (!out) return E_POINTER;
        *out = state_.empty ? 0.0 : value;
        return state_.empty ? S_FALSE : S_OK;
    }
    // A coordinate setter makes an empty envelope a non-empty one at 0.
    void Touch() {
        if (state_.empty) {
            // Assigning a fresh state also drops the reference, so it is held here and put back
            // afterwards.
            ComPtr<ISpatialReference> keep = state_.reference;
            state_ = State{};
            state_.reference = keep;
            state_.empty = false;
        }
    }
    // Touch must run before the store, or it would reset the new value to 0. The field pointer
    // stays valid because state_ is assigned in place. Edges are not sorted here, so a box can be
    // moved edge by edge: from 0 to 10, setting 20 and then 30 gives 20 to 30, where sorting after
    // the first step would end at 10 to 30.
    HRESULT Set(double* field, double v) {
        Touch();
        *field = v;
        return S_OK;
    }
};

}  // namespace

// The interface id and the type of out must match, since the cast hides any difference from the
// compiler.
HRESULT NewEnvelope(IEnvelope** out) { return Envelope::Create(IID_IEnvelope, reinterpret_cast<void**>(out)); }

namespace {

// ---------------------------------------------------------------- point
struct PointState : GeometryState {
    double x = 0, y = 0;
};

class Point final : public GeometryObject<Point, PointState, IPoint, ProjectsEx<Point>> {
public:
    static constexpr const CLSID& kClsid = CLSID_Point;
    static constexpr const WCHAR* kTypeName = u"Point";
    static constexpr keloGeometryType kType = keloGeometryPoint;
    static constexpr bool kRotates = true;

    static void Persist(StreamIO& io, State& s) { io.Flag(s.empty).Values(s.x, s.y).Object(s.reference); }
    // Follows the envelope's rule on reading: either coordinate makes the point non-empty.
    static void Xml(XmlIO& io, State& s) {
        bool any = io.Double(u"X", s.x, !s.empty);
        any |= io.Double(u"Y", s.y, !s.empty);
        if (!io.writing()) s.empty = !any;
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }

    static WKSEnvelope Bounds(const State& s) { return {s.x, s.y, s.x, s.y}; }
    // The coordinate origin, not the point itself: scaling or rotating a point about itself would
    // leave it where it is.
    static WKSPoint DefaultOrigin(const State&) { return {0, 0}; }
    static std::vector<WKSPoint> Points(const State& s) { return {{s.x, s.y}}; }
    static void SetPoints(State& s, const std::vector<WKSPoint>& p) {
        s.x = p[0].X;
        s.y = p[0].Y;
    }

    HRESULT STDMETHODCALLTYPE QueryCoords(double* x, double* y) override {
        if (!x || !y) return E_POINTER;
        Coordinate(state_, state_.x, x);
        return Coordinate(state_, state_.y, y);
    }
    HRESULT STDMETHODCALLTYPE PutCoords(double x, double y) override {
        state_.empty = false;
        state_.x = x;
        state_.y = y;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_X(double* x) override { return Coordinate(state_, state_.x, x); }
    HRESULT STDMETHODCALLTYPE put_X(double x) override { return Set(&state_.x, x); }
    HRESULT STDMETHODCALLTYPE get_Y(double* y) override { return Coordinate(state_, state_.y, y); }
    HRESULT STDMETHODCALLTYPE put_Y(double y) override { return Set(&state_.y, y); }

private:
    // The first coordinate set on an empty point puts the other at 0, so setting x to 5 gives 5,
    // 0. The zeroing comes before the store because field points at one of the two.
    HRESULT Set(double* field, double v) {
        if (state_.empty) {
            state_.empty = false;
            state_.x = state_.y = 0;
        }
        *field = v;
        return S_OK;
    }
};

}  // namespace

HRESULT NewPoint(IPoint** out) { return Point::Create(IID_IPoint, reinterpret_cast<void**>(out)); }

// Seventeen significant digits let a finite double be read back unchanged. One such number takes
// at most 24 characters, so two with the comma and the terminator need 50 of the 64.
void AppendPair(std::string& out, const WKSPoint& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g,%.17g", p.X, p.Y);
    out += buffer;
}
// Reads one "x,y" pair and moves at to the character behind it: from "1.5,2 3,4" it takes 1.5 and
// 2 and stops at the blank. An end equal to at means that no number was found. After a failure at
// may already be past the comma and p partly filled, so the caller has to stop.
bool ReadPair(const char*& at, WKSPoint* p) {
    char* end = nullptr;
    p->X = std::strtod(at, &end);
    if (end == at || *end != ',') return false;
    at = end + 1;
    p->Y = std::strtod(at, &end);
    if (end == at || (*end && *end != ' ')) return false;
    at = end;
    return true;
}

namespace {

// ---------------------------------------------------------------- point lists
// Multipoint and multipatch: a list of vertices (no parts: the stand-in
// only needs their kind, bounds and copies).
struct PointListState : GeometryState {
    std::vector<WKSPoint> points;
};

// The vertices as XML text: "x,y" pairs separated by blanks.
String PointsText(const std::vector<WKSPoint>& points) {
    std::string out;
    for (const WKSPoint& p : points) {
        if (!out.empty()) out += ' ';
        AppendPair(out, p);
    }
    return String::FromUtf8(out);
}
// The inverse of PointsText. Empty or blank text is a valid empty list. The list is cleared first,
// so after a failure it holds just the pairs read before the bad one.
bool ParsePoints(const String& text, std::vector<WKSPoint>* points) {
    std::string utf8 = text.ToUtf8();
    const char* at = utf8.c_str();
    points->clear();
    while (*at) {
        while (*at == ' ') ++at;
        // Trailing blanks end here; without this test ReadPair would be called at the terminator
        // and reject the text.
        if (!*at) break;
        WKSPoint p{};
        if (!ReadPair(at, &p)) return false;
        points->push_back(p);
    }
    return true;
}

// Shared body of the vertex list classes. Derived is handed on to GeometryObject and supplies the
// class id and type name, while Type supplies the geometry kind.
template <class Derived, keloGeometryType Type>
class PointList : public GeometryObject<Derived, PointListState, IPointList> {
    using Base = GeometryObject<Derived, PointListState, IPointList>;
    using Base::state_;

public:
    static constexpr keloGeometryType kType = Type;
    static constexpr bool kRotates = true;

    static void Persist(StreamIO& io, PointListState& s) {
        io.Flag(s.empty);
        io.List(s.points, [](StreamIO& io, WKSPoint& p) { io.Values(p.X, p.Y); });
        io.Object(s.reference);
    }
    static void Xml(XmlIO& io, PointListState& s) {
        String text = PointsText(s.points);
        // The text is parsed only on reading; on writing the list is already the source of that
        // text.
        if (io.Text(u"Points", text, !s.points.empty()) && !io.writing() && !ParsePoints(text, &s.points))
            io.Fail(XML_E_BADVALUE);
        // Emptiness follows from the list itself, so a text without pairs reads as an empty
        // geometry.
        if (!io.writing()) s.empty = s.points.empty();
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }

    // Needs at least one vertex. Starting from the first one keeps the origin out of the result:
    // 5,5 and 7,6 give 5, 5, 7, 6, where a start at zero would give 0, 0, 7, 6.
    static WKSEnvelope Bounds(const PointListState& s) {
        WKSEnvelope b{s.points[0].X, s.points[0].Y, s.points[0].X, s.points[0].Y};
        for (const WKSPoint& p : s.points) {
            b.XMin = std::min(b.XMin, p.X);
            b.YMin = std::min(b.YMin, p.Y);
            b.XMax = std::max(b.XMax, p.X);
            b.YMax = std::max(b.YMax, p.Y);
        }
        return b;
    }
    static WKSPoint DefaultOrigin(const PointListState&) { return {0, 0}; }
    static std::vector<WKSPoint> Points(const PointListState& s) { return s.points; }
    static void SetPoints(PointListState& s, const std::vector<WKSPoint>& p) { s.points = p; }

    HRESULT STDMETHODCALLTYPE get_PointCount(LONG* count) override { return Answer(count, LONG(state_.points.size())); }
    HRESULT STDMETHODCALLTYPE AddXY(double x, double y) override {
        return GuardAlloc([&] {
            // The flag is cleared only after the vertex is stored, so a failed allocation does not
            // leave an empty list marked as non-empty.
            state_.points.push_back({x, y});
            state_.empty = false;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryXY(LONG index, double* x, double* y) override {
        if (!x || !y) return E_POINTER;
        // Indexes count from 0, so three vertices allow 0 to 2, and an empty list refuses every
        // index.
        if (index < 0 || size_t(index) >= state_.points.size()) return E_INVALIDARG;
        *x = state_.points[size_t(index)].X;
        *y = state_.points[size_t(index)].Y;
        return S_OK;
    }
};

// The class name is pasted into the class id constant and turned into the UTF-16 type name, so
// renaming a class here changes both.
#define KGEOM_POINT_LIST(Name, Type)                                               \
    class Name final : public PointList<Name, Type> {                              \
    public:                                                                        \
        static constexpr const CLSID& kClsid = CLSID_##Name;                       \
        static constexpr const WCHAR* kTypeName = u## #Name;                       \
    };
KGEOM_POINT_LIST(Multipoint, keloGeometryMultipoint)
KGEOM_POINT_LIST(MultiPatch, keloGeometryMultiPatch)
#undef KGEOM_POINT_LIST

const Classes<Envelope, Point, Multipoint, MultiPatch> registered;
// Holders read a nested extent with the type "Extent" in the fixed
// namespace; in a document's own namespace that type is another class's
// (the cache dataset information's).
const TypeAlias extent{u"Extent", CLSID_Envelope, c_xml_ns_kelo};

}  // namespace
}  // namespace ksys
