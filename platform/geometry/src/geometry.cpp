// The envelope and the point (see platform/geometry.h for their contracts,
// streams and XML).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/geometry.h"
#include "value_object.h"

namespace ksys {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What every geometry holds besides its coordinates.
struct GeometryState {
    bool empty = true;
    ComPtr<ISpatialReference> reference;
};

// Whether two references name the same coordinate system: the same object,
// equal non-zero factory codes, or equal WKT texts.
bool SameSystem(ISpatialReference* a, ISpatialReference* b) {
    if (KsysSameObject(a, b)) return true;
    if (!a || !b) return false;
    LONG ca = 0, cb = 0;
    if (SUCCEEDED(a->get_FactoryCode(&ca)) && SUCCEEDED(b->get_FactoryCode(&cb)) && ca != 0) return ca == cb;
    BString wa, wb;
    if (FAILED(a->get_WKT(&wa)) || FAILED(b->get_WKT(&wb))) return false;
    return !wa.IsEmpty() && TextOf(wa) == TextOf(wb);
}

// Answers a coordinate of a geometry: S_FALSE and NaN while it is empty.
HRESULT Coordinate(const GeometryState& s, double value, double* out) {
    if (!out) return E_POINTER;
    *out = s.empty ? kNaN : value;
    return s.empty ? S_FALSE : S_OK;
}

HRESULT NewEnvelope(IEnvelope** out);

// The IGeometry and ITransform2D operations that envelopes and points share.
// Derived gives kType, Points (its coordinates as points, to transform),
// Normalize (after a transformation), DefaultOrigin (of Scale and Rotate)
// and Bounds (its envelope: xmin, ymin, xmax, ymax). Extra are further
// interfaces of the class, answered after Itf.
template <class Derived, class StateT, class Itf, class... Extra>
class GeometryObject : public ValueObject<Derived, StateT, Itf, Extra..., ITransform2D, IXMLSerialize> {
protected:
    using Base = ValueObject<Derived, StateT, Itf, Extra..., ITransform2D, IXMLSerialize>;
    using Base::state_;

public:
    HRESULT STDMETHODCALLTYPE get_GeometryType(keloGeometryType* type) override { return Answer(type, Derived::kType); }
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        return state_.reference.CopyTo(reference);
    }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* reference) override {
        state_.reference.Reset(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsEmpty(VARIANT_BOOL* empty) override { return AnswerFlag(empty, state_.empty); }
    HRESULT STDMETHODCALLTYPE SetEmpty() override {
        ComPtr<ISpatialReference> keep = state_.reference;
        state_ = StateT{};
        state_.reference = keep;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryEnvelope(IEnvelope* envelope) override {
        if (!envelope) return E_POINTER;
        HRESULT hr = envelope->putref_SpatialReference(state_.reference.get());
        if (FAILED(hr)) return hr;
        if (state_.empty) return envelope->SetEmpty();
        WKSEnvelope b = Derived::Bounds(state_);
        return envelope->PutCoords(b.XMin, b.YMin, b.XMax, b.YMax);
    }
    HRESULT STDMETHODCALLTYPE get_Envelope(IEnvelope** envelope) override {
        if (!envelope) return E_POINTER;
        ComPtr<IEnvelope> made;
        HRESULT hr = NewEnvelope(&made);
        if (SUCCEEDED(hr)) hr = QueryEnvelope(made.get());
        if (FAILED(hr)) {
            *envelope = nullptr;
            return hr;
        }
        return made.CopyTo(envelope);
    }
    HRESULT STDMETHODCALLTYPE Project(ISpatialReference* reference) override {
        if (!reference || SameSystem(reference, state_.reference.get())) return S_OK;
        if (state_.reference) return E_NOTIMPL;  // no projection arithmetic in the stand-in
        state_.reference.Reset(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SnapToSpatialReference() override { return S_OK; }
    KELO_RESERVED_BODY(13)
    KELO_RESERVED_BODY(14)

    // ITransform2D
    HRESULT STDMETHODCALLTYPE Move(double dx, double dy) override {
        return Each([&](WKSPoint& p) {
            p.X += dx;
            p.Y += dy;
        });
    }
    HRESULT STDMETHODCALLTYPE MoveVector(ILine*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Scale(IPoint* origin, double sx, double sy) override {
        WKSPoint o;
        HRESULT hr = Origin(origin, &o);
        if (FAILED(hr)) return hr;
        return Each([&](WKSPoint& p) {
            p.X = o.X + (p.X - o.X) * sx;
            p.Y = o.Y + (p.Y - o.Y) * sy;
        });
    }
    HRESULT STDMETHODCALLTYPE Rotate(IPoint* origin, double angle) override {
        if (!Derived::kRotates) return E_NOTIMPL;
        WKSPoint o;
        HRESULT hr = Origin(origin, &o);
        if (FAILED(hr)) return hr;
        double c = std::cos(angle), s = std::sin(angle);
        return Each([&](WKSPoint& p) {
            double x = p.X - o.X, y = p.Y - o.Y;
            p.X = o.X + x * c - y * s;
            p.Y = o.Y + x * s + y * c;
        });
    }
    HRESULT STDMETHODCALLTYPE Transform(LONG direction, ICoordinateTransformation* how) override {
        if (!how) return E_POINTER;
        if (state_.empty) return S_OK;
        std::vector<WKSPoint> points = Derived::Points(state_);
        HRESULT hr = how->TransformPoints(direction, LONG(points.size()), points.data());
        if (FAILED(hr)) return hr;
        Derived::SetPoints(state_, points);
        return S_OK;
    }

private:
    // The origin of a scale or rotation: the point given (it must not be
    // empty), else the geometry's own default.
    HRESULT Origin(IPoint* origin, WKSPoint* o) {
        if (!origin) {
            *o = Derived::DefaultOrigin(state_);
            return S_OK;
        }
        return origin->QueryCoords(&o->X, &o->Y) == S_OK ? S_OK : E_INVALIDARG;
    }
    template <class F> HRESULT Each(F&& f) {
        if (state_.empty) return S_OK;
        std::vector<WKSPoint> points = Derived::Points(state_);
        for (WKSPoint& p : points) f(p);
        Derived::SetPoints(state_, points);
        return S_OK;
    }
};

// ---------------------------------------------------------------- envelope
struct EnvelopeState : GeometryState {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

void Order(EnvelopeState& s) {
    if (s.xmin > s.xmax) std::swap(s.xmin, s.xmax);
    if (s.ymin > s.ymax) std::swap(s.ymin, s.ymax);
}

class Envelope final : public GeometryObject<Envelope, EnvelopeState, IEnvelope, IAreaGeometry> {
public:
    static constexpr const CLSID& kClsid = CLSID_Envelope;
    static constexpr const WCHAR* kTypeName = u"Envelope";
    static constexpr keloGeometryType kType = keloGeometryEnvelope;
    static constexpr bool kRotates = false;

    static void Persist(StreamIO& io, State& s) {
        io.Flag(s.empty).Value(s.xmin).Value(s.ymin).Value(s.xmax).Value(s.ymax).Object(s.reference);
    }
    static void Xml(XmlIO& io, State& s) {
        bool any = io.Double(u"XMin", s.xmin, !s.empty);
        any |= io.Double(u"YMin", s.ymin, !s.empty);
        any |= io.Double(u"XMax", s.xmax, !s.empty);
        any |= io.Double(u"YMax", s.ymax, !s.empty);
        if (!io.writing()) s.empty = !any;
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }
    void Replace(State&& s) {
        Order(s);
        state_ = std::move(s);
    }

    static WKSEnvelope Bounds(const State& s) { return {s.xmin, s.ymin, s.xmax, s.ymax}; }
    static WKSPoint DefaultOrigin(const State& s) { return {(s.xmin + s.xmax) / 2, (s.ymin + s.ymax) / 2}; }
    static std::vector<WKSPoint> Points(const State& s) { return {{s.xmin, s.ymin}, {s.xmax, s.ymax}}; }
    static void SetPoints(State& s, const std::vector<WKSPoint>& p) {
        s.xmin = p[0].X;
        s.ymin = p[0].Y;
        s.xmax = p[1].X;
        s.ymax = p[1].Y;
        Order(s);
    }

    HRESULT STDMETHODCALLTYPE get_Width(double* width) override { return Extent(state_.xmax - state_.xmin, width); }
    HRESULT STDMETHODCALLTYPE put_Width(double width) override {
        if (!(width >= 0)) return E_INVALIDARG;
        Touch();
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
    HRESULT STDMETHODCALLTYPE get_Centroid(IPoint** center) override {
        if (!center) return E_POINTER;
        *center = nullptr;
        ComPtr<IPoint> point;
        HRESULT hr = TsCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, point.out());
        if (FAILED(hr)) return hr;
        if (!point) return E_FAIL;
        point->putref_SpatialReference(state_.reference.get());
        if (!state_.empty) {
            WKSPoint c = DefaultOrigin(state_);
            point->PutCoords(c.X, c.Y);
        }
        *center = point.Detach();
        return state_.empty ? S_FALSE : S_OK;
    }

    HRESULT STDMETHODCALLTYPE CenterAt(IPoint* center) override {
        if (!center) return E_POINTER;
        double x, y;
        if (center->QueryCoords(&x, &y) != S_OK || state_.empty) return S_FALSE;
        WKSPoint c = DefaultOrigin(state_);
        return Move(x - c.X, y - c.Y);
    }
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
    KELO_RESERVED_BODY(54) KELO_RESERVED_BODY(55) KELO_RESERVED_BODY(56)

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
        if (!xmin || !ymin || !xmax || !ymax) return E_POINTER;
        Coordinate(state_, state_.xmin, xmin);
        Coordinate(state_, state_.ymin, ymin);
        Coordinate(state_, state_.xmax, xmax);
        return Coordinate(state_, state_.ymax, ymax);
    }

private:
    HRESULT Extent(double value, double* out) {
        if (!out) return E_POINTER;
        *out = state_.empty ? 0.0 : value;
        return state_.empty ? S_FALSE : S_OK;
    }
    // A coordinate setter makes an empty envelope a non-empty one at 0.
    void Touch() {
        if (state_.empty) {
            ComPtr<ISpatialReference> keep = state_.reference;
            state_ = State{};
            state_.reference = keep;
            state_.empty = false;
        }
    }
    HRESULT Set(double* field, double v) {
        Touch();
        *field = v;
        return S_OK;
    }
};

HRESULT NewEnvelope(IEnvelope** out) { return Envelope::Create(IID_IEnvelope, reinterpret_cast<void**>(out)); }

// ---------------------------------------------------------------- point
struct PointState : GeometryState {
    double x = 0, y = 0;
};

class Point final : public GeometryObject<Point, PointState, IPoint> {
public:
    static constexpr const CLSID& kClsid = CLSID_Point;
    static constexpr const WCHAR* kTypeName = u"Point";
    static constexpr keloGeometryType kType = keloGeometryPoint;
    static constexpr bool kRotates = true;

    static void Persist(StreamIO& io, State& s) { io.Flag(s.empty).Value(s.x).Value(s.y).Object(s.reference); }
    static void Xml(XmlIO& io, State& s) {
        bool any = io.Double(u"X", s.x, !s.empty);
        any |= io.Double(u"Y", s.y, !s.empty);
        if (!io.writing()) s.empty = !any;
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }

    static WKSEnvelope Bounds(const State& s) { return {s.x, s.y, s.x, s.y}; }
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
    HRESULT Set(double* field, double v) {
        if (state_.empty) {
            state_.empty = false;
            state_.x = state_.y = 0;
        }
        *field = v;
        return S_OK;
    }
};

// ---------------------------------------------------------------- point lists
// Multipoint, polyline, polygon and multipatch: a list of vertices (no
// parts, no rings: the stand-in only needs their kind, bounds and copies).
struct PointListState : GeometryState {
    std::vector<WKSPoint> points;
};

// The vertices as XML text: "x,y" pairs separated by blanks, in the
// shortest form that reads back to the same doubles.
String PointsText(const std::vector<WKSPoint>& points) {
    std::string out;
    char buffer[64];
    for (const WKSPoint& p : points) {
        if (!out.empty()) out += ' ';
        std::snprintf(buffer, sizeof buffer, "%.17g,%.17g", p.X, p.Y);
        out += buffer;
    }
    return String::FromUtf8(out);
}
bool ParsePoints(const String& text, std::vector<WKSPoint>* points) {
    std::string utf8 = text.ToUtf8();
    const char* at = utf8.c_str();
    points->clear();
    while (*at) {
        while (*at == ' ') ++at;
        if (!*at) break;
        char* end = nullptr;
        WKSPoint p{};
        p.X = std::strtod(at, &end);
        if (end == at || *end != ',') return false;
        at = end + 1;
        p.Y = std::strtod(at, &end);
        if (end == at || (*end && *end != ' ')) return false;
        at = end;
        points->push_back(p);
    }
    return true;
}

template <class Derived, keloGeometryType Type>
class PointList : public GeometryObject<Derived, PointListState, IPointList> {
    using Base = GeometryObject<Derived, PointListState, IPointList>;
    using Base::state_;

public:
    static constexpr keloGeometryType kType = Type;
    static constexpr bool kRotates = true;

    static void Persist(StreamIO& io, PointListState& s) {
        io.Flag(s.empty);
        size_t n = s.points.size();
        io.Count(n);
        if (io.ok() && !io.writing()) s.points.resize(n);
        for (size_t i = 0; i < n && io.ok(); ++i) io.Value(s.points[i].X).Value(s.points[i].Y);
        io.Object(s.reference);
    }
    static void Xml(XmlIO& io, PointListState& s) {
        String text = PointsText(s.points);
        if (io.Text(u"Points", text, !s.points.empty()) && !io.writing() && !ParsePoints(text, &s.points))
            io.Fail(XML_E_BADVALUE);
        if (!io.writing()) s.empty = s.points.empty();
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }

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
            state_.points.push_back({x, y});
            state_.empty = false;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryXY(LONG index, double* x, double* y) override {
        if (!x || !y) return E_POINTER;
        if (index < 0 || size_t(index) >= state_.points.size()) return E_INVALIDARG;
        *x = state_.points[size_t(index)].X;
        *y = state_.points[size_t(index)].Y;
        return S_OK;
    }
};

#define KGEOM_POINT_LIST(Name, Type)                                               \
    class Name final : public PointList<Name, Type> {                              \
    public:                                                                        \
        static constexpr const CLSID& kClsid = CLSID_##Name;                       \
        static constexpr const WCHAR* kTypeName = u## #Name;                       \
    };
KGEOM_POINT_LIST(Multipoint, keloGeometryMultipoint)
KGEOM_POINT_LIST(Polyline, keloGeometryPolyline)
KGEOM_POINT_LIST(Polygon, keloGeometryPolygon)
KGEOM_POINT_LIST(MultiPatch, keloGeometryMultiPatch)
#undef KGEOM_POINT_LIST

const Classes<Envelope, Point, Multipoint, Polyline, Polygon, MultiPatch> registered;
// Holders read a nested extent with the type "Extent" in the fixed
// namespace; in a document's own namespace that type is another class's
// (the cache dataset information's).
const TypeAlias extent{u"Extent", CLSID_Envelope, c_xml_ns_kelo};

}  // namespace
}  // namespace ksys
