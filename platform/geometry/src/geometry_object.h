// What the geometry stand-ins share: the spatial-reference state, the
// IGeometry and ITransform2D operations over a class's coordinates, and the
// projection between geographic and web Mercator coordinates.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "value_object.h"

namespace ksys {

// The projections the stand-in computes (see IGeometry::Project).
enum class Projection { None, GeographicToMercator, MercatorToGeographic };

inline Projection ProjectionBetween(ISpatialReference* from, ISpatialReference* to) {
    LONG a = 0, b = 0;
    if (!from || !to || FAILED(from->get_FactoryCode(&a)) || FAILED(to->get_FactoryCode(&b))) return Projection::None;
    if (a == 4326 && b == 3857) return Projection::GeographicToMercator;
    if (a == 3857 && b == 4326) return Projection::MercatorToGeographic;
    return Projection::None;
}

// Longitude and latitude in degrees to metres on the sphere of radius
// 6378137, and back.
inline void ProjectPoint(Projection projection, WKSPoint& p) {
    constexpr double kRadius = 6378137.0;
    const double pi = std::acos(-1.0);
    if (projection == Projection::GeographicToMercator) {
        const double lat = p.Y * pi / 180.0;
        p.X = kRadius * p.X * pi / 180.0;
        p.Y = kRadius * std::log(std::tan(pi / 4 + lat / 2));
    } else if (projection == Projection::MercatorToGeographic) {
        p.X = p.X / kRadius * 180.0 / pi;
        p.Y = (2 * std::atan(std::exp(p.Y / kRadius)) - pi / 2) * 180.0 / pi;
    }
}

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What every geometry holds besides its coordinates.
struct GeometryState {
    bool empty = true;
    ComPtr<ISpatialReference> reference;
};

// Whether two references name the same coordinate system: the same object,
// equal non-zero factory codes, or equal WKT texts.
inline bool SameSystem(ISpatialReference* a, ISpatialReference* b) {
    if (KsysSameObject(a, b)) return true;
    if (!a || !b) return false;
    LONG ca = 0, cb = 0;
    if (SUCCEEDED(a->get_FactoryCode(&ca)) && SUCCEEDED(b->get_FactoryCode(&cb)) && ca != 0) return ca == cb;
    BString wa, wb;
    if (FAILED(a->get_WKT(&wa)) || FAILED(b->get_WKT(&wb))) return false;
    return !wa.IsEmpty() && TextOf(wa) == TextOf(wb);
}

// Answers a coordinate of a geometry: S_FALSE and NaN while it is empty.
inline HRESULT Coordinate(const GeometryState& s, double value, double* out) {
    if (!out) return E_POINTER;
    *out = s.empty ? kNaN : value;
    return s.empty ? S_FALSE : S_OK;
}

HRESULT NewEnvelope(IEnvelope** out);  // geometry.cpp
HRESULT NewPoint(IPoint** out);        // geometry.cpp

// One vertex of the XML texts of vertex lists: "x,y", each number in the
// shortest form that reads back to the same double (geometry.cpp). Reading
// moves at past the pair, which must end the text or be followed by a
// blank.
void AppendPair(std::string& out, const WKSPoint& p);
bool ReadPair(const char*& at, WKSPoint* p);

// The centre-point answers of the area interface: a point at centre (null:
// the geometry is empty, so is the point, S_FALSE) in the geometry's
// spatial reference, new or given.
inline HRESULT PutCentre(const GeometryState& s, const WKSPoint* centre, IPoint* point) {
    if (!point) return E_POINTER;
    point->putref_SpatialReference(s.reference.get());
    if (!centre) {
        point->SetEmpty();
        return S_FALSE;
    }
    point->PutCoords(centre->X, centre->Y);
    return S_OK;
}
inline HRESULT NewCentre(const GeometryState& s, const WKSPoint* centre, IPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    ComPtr<IPoint> made;
    HRESULT hr = NewPoint(&made);
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    hr = PutCentre(s, centre, made.get());
    *point = made.Detach();
    return hr;
}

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
        if (!state_.reference) {
            state_.reference.Reset(reference);
            return S_OK;
        }
        Projection projection = ProjectionBetween(state_.reference.get(), reference);
        if (projection == Projection::None) return E_NOTIMPL;
        if (!state_.empty) {
            Self()->PrepareForReshape();
            std::vector<WKSPoint> points = Derived::Points(state_);
            for (WKSPoint& p : points) ProjectPoint(projection, p);
            Derived::SetPoints(state_, points);
        }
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
    HRESULT STDMETHODCALLTYPE MoveVector(ILine* vector) override {
        if (!vector) return E_POINTER;
        ComPtr<IPoint> from, to;
        HRESULT hr = NewPoint(&from);
        if (SUCCEEDED(hr)) hr = NewPoint(&to);
        if (SUCCEEDED(hr)) hr = vector->QueryFromPoint(from.get());
        if (SUCCEEDED(hr)) hr = vector->QueryToPoint(to.get());
        if (FAILED(hr)) return hr;
        double x0, y0, x1, y1;
        if (from->QueryCoords(&x0, &y0) != S_OK || to->QueryCoords(&x1, &y1) != S_OK) return E_INVALIDARG;
        return Move(x1 - x0, y1 - y0);
    }
    HRESULT STDMETHODCALLTYPE Scale(IPoint* origin, double sx, double sy) override {
        WKSPoint o;
        HRESULT hr = Origin(origin, &o);
        if (FAILED(hr)) return hr;
        if (sx != sy && !state_.empty) Self()->PrepareForReshape();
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
        Self()->PrepareForReshape();
        std::vector<WKSPoint> points = Derived::Points(state_);
        HRESULT hr = how->TransformPoints(direction, LONG(points.size()), points.data());
        if (FAILED(hr)) return hr;
        Derived::SetPoints(state_, points);
        return S_OK;
    }

    // A class whose shapes do not survive every change of coordinates
    // (arcs) makes them survive the next one here.
    void PrepareForReshape() {}

private:
    Derived* Self() { return static_cast<Derived*>(this); }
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

}  // namespace ksys
