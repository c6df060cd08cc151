// Overlay and growth of areas (see topology.h) through Boost.Geometry.
#include "topology.h"

#include <cmath>

// Boost.Geometry's envelope strategies leave a box to be filled on first
// use; GCC cannot see that through the inlining and warns.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>

namespace ksys {
namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;  // clockwise outer rings, closed
using BMulti = bg::model::multi_polygon<BPolygon>;

// Twice the signed area of a ring: positive when it runs anticlockwise.
double SignedArea2(const AreaRing& r) {
    double s = 0;
    // Adds the cross products of neighbouring vertices. The unit square run clockwise, (0,0) (0,1)
    // (1,1) (1,0) (0,0), gives 0 - 1 - 1 + 0 = -2.
    for (size_t i = 0; i + 1 < r.size(); ++i) s += r[i].X * r[i + 1].Y - r[i + 1].X * r[i].Y;
    // Adds the closing edge of an open ring; in a closed one the first and last vertices are equal
    // and the term is 0.
    if (!r.empty()) s += r.back().X * r.front().Y - r.front().X * r.back().Y;
    return s;
}

bool Inside(const WKSPoint& p, const AreaRing& r) {
    bool in = false;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        // Counts the edges that a ray from p towards larger X crosses; an odd count means inside.
        // Testing both ends with the same strict > skips horizontal edges, so the divisor is never
        // 0.
        if ((r[i].Y > p.Y) != (r[j].Y > p.Y) &&
            p.X < (r[j].X - r[i].X) * (p.Y - r[i].Y) / (r[j].Y - r[i].Y) + r[i].X)
            in = !in;
    }
    return in;
}

bool Finite(const AreaRing& r) {
    for (const WKSPoint& p : r)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
    return true;
}

// An area as polygons: each ring with its holes. Outer rings are unioned one
// by one, so that overlapping rings of one area make one shape.
BMulti ToMulti(Area a) {
    // Works on its own copy of the area. The sign tests below tell outer rings from holes only
    // after this call.
    CloseAndOrient(a, true);
    std::vector<BPolygon> polygons;
    std::vector<const AreaRing*> outers;
    for (const AreaRing& r : a) {
        // A closed triangle has 4 points, so shorter rings enclose nothing. Rings of zero area
        // fail this test and the one for holes, and so drop out.
        if (r.size() < 4 || !Finite(r) || SignedArea2(r) >= 0) continue;
        BPolygon p;
        for (const WKSPoint& v : r) p.outer().push_back(BPoint(v.X, v.Y));
        polygons.push_back(std::move(p));
        // Keeps outers[k] the source ring of polygons[k]; the pointers hold because a is not
        // changed after this.
        outers.push_back(&r);
    }
    for (const AreaRing& r : a) {
        if (r.size() < 4 || !Finite(r) || SignedArea2(r) <= 0) continue;
        for (size_t k = 0; k < outers.size(); ++k) {
            // A hole goes to the first outer ring that holds its first vertex, and is dropped when
            // none does.
            if (!Inside(r.front(), *outers[k])) continue;
            BPolygon::ring_type hole;
            for (const WKSPoint& v : r) hole.push_back(BPoint(v.X, v.Y));
            polygons[k].inners().push_back(std::move(hole));
            break;
        }
    }
    BMulti out;
    for (BPolygon& p : polygons) {
        bg::correct(p);
        BMulti next;
        bg::union_(out, p, next);
        out = std::move(next);
    }
    return out;
}

Area FromMulti(const BMulti& m) {
    Area out;
    auto add = [&](const BPolygon::ring_type& ring) {
        AreaRing r;
        for (const BPoint& p : ring) r.push_back({p.x(), p.y()});
        if (r.size() >= 4) out.push_back(std::move(r));
    };
    for (const BPolygon& p : m) {
        add(p.outer());
        for (const auto& hole : p.inners()) add(hole);
    }
    CloseAndOrient(out, true);
    return out;
}

}  // namespace

void CloseAndOrient(Area& a, bool orient) {
    for (AreaRing& r : a) {
        if (r.size() > 1 && (r.front().X != r.back().X || r.front().Y != r.back().Y)) r.push_back(r.front());
    }
    if (!orient) return;
    for (size_t i = 0; i < a.size(); ++i) {
        AreaRing& r = a[i];
        if (r.size() < 4) continue;
        bool hole = false;
        // Only a ring of strictly larger area can make this one a hole, so two equal rings do not
        // turn each other into holes.
        for (size_t k = 0; k < a.size() && !hole; ++k)
            if (k != i && a[k].size() >= 4 && std::fabs(SignedArea2(a[k])) > std::fabs(SignedArea2(r)) &&
                Inside(r.front(), a[k]))
                hole = true;
        const double s = SignedArea2(r);
        // A 2 by 2 square inside a 10 by 10 one (8 against 200) is a hole; run clockwise its s is
        // -8, and it is reversed.
        if ((hole && s < 0) || (!hole && s > 0)) std::reverse(r.begin(), r.end());
    }
}

Area OverlayAreas(const Area& a, const Area& b, AreaOverlay overlay) {
    BMulti ma = ToMulti(a), mb = ToMulti(b), out;
    if (overlay == AreaOverlay::Intersection) bg::intersection(ma, mb, out);
    else bg::union_(ma, mb, out);
    return FromMulti(out);
}

Area BufferArea(const Area& a, double distance) {
    BMulti m = ToMulti(a);
    // The area has still passed through ToMulti, so one that is not grown comes back with its
    // overlapping rings merged.
    if (distance == 0 || !std::isfinite(distance)) return FromMulti(m);
    BMulti out;
    bg::strategy::buffer::distance_symmetric<double> by(distance);
    bg::strategy::buffer::side_straight side;
    bg::strategy::buffer::join_miter join;
    bg::strategy::buffer::end_flat end;
    bg::strategy::buffer::point_square point;
    bg::buffer(m, out, by, side, join, end, point);
    return FromMulti(out);
}

}  // namespace ksys
