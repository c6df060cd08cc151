// Curves: polylines and polygons of parts, paths and rings, and the two
// segment kinds, lines and circular arcs (see platform/curves.h).
#include <algorithm>
#include <atomic>
#include <limits>
#include <cstdlib>
#include <utility>

#include "geometry_object.h"
#include "topology.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- segment shapes
// How one vertex is joined to the next.
struct Seg {
    // center and ccw carry meaning only while arc is set. For a straight segment they may hold
    // leftovers, since ReversePart flips ccw on lines too, and equality therefore ignores them
    // there.
    bool arc = false;
    WKSPoint center{};
    bool ccw = true;
    bool operator==(const Seg& o) const {
        return arc == o.arc && (!arc || (center.X == o.center.X && center.Y == o.center.Y && ccw == o.ccw));
    }
};

// A part: its vertices and, between each two, the segment that joins them.
struct Part {
    // segs[i] joins points[i] to points[i + 1], so code that adds or takes out a vertex must do
    // the same with a segment. Three vertices go with two segments, one vertex with none.
    std::vector<WKSPoint> points;
    std::vector<Seg> segs;  // points.size() - 1 entries (none for no point)
};

// Exact comparison, without a tolerance. Closing rings, dropping repeated vertices and joining an
// added segment to the end of a part all rest on it, so ends that differ in the last bit count as
// apart.
bool SamePoint(const WKSPoint& a, const WKSPoint& b) { return a.X == b.X && a.Y == b.Y; }
double Pi() { return std::acos(-1.0); }

// A circular arc in polar form: centre, radius, start angle and signed sweep
// (a full circle when its ends coincide).
struct Polar {
    WKSPoint c;
    // r is measured from the start vertex; the end vertex gives only an angle. sweep is positive
    // counter-clockwise and negative clockwise.
    double r, start, sweep;
};
// Example: centre (0,0), a = (1,0), b = (0,1) gives start 0 and end pi/2. Counter-clockwise the
// sweep is pi/2; clockwise the same pi/2 has the wrong sign, and taking a turn off gives -3*pi/2,
// the long way round.
Polar PolarOf(const WKSPoint& a, const WKSPoint& b, const Seg& s) {
    Polar p{s.center, std::hypot(a.X - s.center.X, a.Y - s.center.Y), 0, 0};
    p.start = std::atan2(a.Y - s.center.Y, a.X - s.center.X);
    double end = std::atan2(b.Y - s.center.Y, b.X - s.center.X);
    const double turn = 2 * Pi();
    // The two angles each lie within -pi to pi, so their difference can have either sign; fmod
    // keeps that sign, and the branches below move the sweep to the side the direction asks for.
    double sweep = std::fmod(end - p.start, turn);
    if (s.ccw) {
        // Zero is moved as well, which is what turns an arc with coinciding ends into a full
        // circle instead of an arc of no length.
        if (sweep <= 0) sweep += turn;
    } else {
        if (sweep >= 0) sweep -= turn;
    }
    p.sweep = sweep;
    return p;
}

// An arc counts with its true length, radius times sweep, not that of its densified chords: a
// quarter circle of radius 2 gives 2 * pi/2, about 3.14.
double SegLength(const WKSPoint& a, const WKSPoint& b, const Seg& s) {
    if (!s.arc) return std::hypot(b.X - a.X, b.Y - a.Y);
    Polar p = PolarOf(a, b, s);
    return p.r * std::fabs(p.sweep);
}
// The point at distance d (0 to the length) along a segment and the
// direction of the segment there (radians).
void SegAt(const WKSPoint& a, const WKSPoint& b, const Seg& s, double d, WKSPoint* at, double* direction) {
    if (!s.arc) {
        const double length = std::hypot(b.X - a.X, b.Y - a.Y);
        // A segment of no length has no fraction to take, so t stays 0 and the start vertex is the
        // answer; atan2(0, 0) then gives direction 0.
        const double t = length > 0 ? d / length : 0;
        *at = {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
        *direction = std::atan2(b.Y - a.Y, b.X - a.X);
        return;
    }
    Polar p = PolarOf(a, b, s);
    // A distance along the arc divided by the radius is the angle travelled, taken off when the
    // arc runs clockwise. From (2,0) about (0,0) counter-clockwise, d = pi gives the angle pi/2
    // and so the point (0,2). The tangent is a quarter turn on from the radius, here pi, pointing
    // left.
    const double angle = p.r > 0 ? p.start + (p.sweep > 0 ? d : -d) / p.r : p.start;
    *at = {p.c.X + p.r * std::cos(angle), p.c.Y + p.r * std::sin(angle)};
    *direction = angle + (p.sweep > 0 ? Pi() / 2 : -Pi() / 2);
}
// The vertices that replace an arc, between its ends (not included).
void DensifyArc(const WKSPoint& a, const WKSPoint& b, const Seg& s, double maxLength, double maxDeviation,
                std::vector<WKSPoint>* out) {
    Polar p = PolarOf(a, b, s);
    // Written as a negation so that a radius that is not a number also stops here, before the
    // divisions by p.r. The caller then joins the two ends by one straight line.
    if (!(p.r > 0)) return;
    // Without a wanted deviation a thousandth of the radius is used, so the number of pieces
    // depends on the sweep and not on the size of the arc. The cap at the radius keeps the
    // argument of acos from going below 0 and the step from exceeding half a turn.
    const double deviation = maxDeviation > 0 ? std::min(maxDeviation, p.r) : p.r / 1000;
    // A chord over the angle step lies at most r * (1 - cos(step / 2)) away from its arc; this
    // solves that for step. With the default deviation the step is 2 * acos(0.999), about 0.0894,
    // so a full circle becomes 71 pieces and a quarter circle 18.
    double step = 2 * std::acos(1 - deviation / p.r);
    // Length is measured along the arc here; the chord is a little shorter, so it keeps to the
    // limit too.
    if (maxLength > 0) step = std::min(step, maxLength / p.r);
    const int n = std::clamp(int(std::ceil(std::fabs(p.sweep) / step)), 1, 100000);
    // Runs from 1 to n - 1 because both ends belong to the caller. Each angle is worked out from
    // the start rather than added up, so rounding does not build up along the arc.
    for (int i = 1; i < n; ++i) {
        const double angle = p.start + p.sweep * i / n;
        out->push_back({p.c.X + p.r * std::cos(angle), p.c.Y + p.r * std::sin(angle)});
    }
}
// Turns the part into straight segments only. Arcs are replaced by chords in every case; straight
// segments are divided only when maxLength is above 0. With 0, 0, the form used for measuring, a
// part without arcs comes out with the same vertices.
void DensifyPart(Part& part, double maxLength, double maxDeviation) {
    // A part with fewer than two vertices has no segment to divide and is left as it is.
    if (part.points.size() < 2) return;
    Part out;
    out.points.push_back(part.points[0]);
    for (size_t i = 0; i + 1 < part.points.size(); ++i) {
        const WKSPoint &a = part.points[i], &b = part.points[i + 1];
        std::vector<WKSPoint> inner;
        if (part.segs[i].arc) {
            DensifyArc(a, b, part.segs[i], maxLength, maxDeviation, &inner);
        } else if (maxLength > 0) {
            const double length = std::hypot(b.X - a.X, b.Y - a.Y);
            // Rounded up so that no piece is longer than asked: length 10 with maxLength 4 gives 3
            // pieces, with new vertices at a third and two thirds of the way.
            const int n = std::clamp(int(std::ceil(length / maxLength)), 1, 100000);
            for (int k = 1; k < n; ++k) inner.push_back({a.X + (b.X - a.X) * k / n, a.Y + (b.Y - a.Y) * k / n});
        }
        for (const WKSPoint& p : inner) out.points.push_back(p);
        // The original vertex is copied, not computed, so the ends of the segments stay exact and
        // a closed ring is still closed by SamePoint afterwards.
        out.points.push_back(b);
    }
    out.segs.assign(out.points.size() - 1, Seg{});
    // The result replaces the part only after the loop, because a and b refer into part.points
    // while it runs.
    part = std::move(out);
}
bool HasArcs(const Part& part) {
    return std::any_of(part.segs.begin(), part.segs.end(), [](const Seg& s) { return s.arc; });
}
// Vertices A, B, C with segments s0, s1 become C, B, A with s1, s0, so each segment still joins
// the same two vertices. An arc walked backwards turns the other way; without the flip of ccw it
// would become the other part of its circle.
void ReversePart(Part& part) {
    std::reverse(part.points.begin(), part.points.end());
    std::reverse(part.segs.begin(), part.segs.end());
    for (Seg& s : part.segs) s.ccw = !s.ccw;
}

// ---------------------------------------------------------------- chains
// The segments of a curve one after the other, for the distance queries.
struct Piece {
    // The length is worked out once, when the piece is added, so that Length and At need no
    // trigonometry to find their place.
    WKSPoint a, b;
    Seg seg;
    double length;
};
struct Chain {
    std::vector<Piece> pieces;
    bool any = false;  // a vertex at least
    WKSPoint first{}, last{};

    // Parts are strung together without a piece for the gap between them, so a gap has no length:
    // distances run on from the end of one part straight to the start of the next. A part without
    // vertices leaves no trace, not even in first and last.
    void Add(const Part& part) {
        if (part.points.empty()) return;
        if (!any) first = part.points.front();
        any = true;
        last = part.points.back();
        for (size_t i = 0; i + 1 < part.points.size(); ++i)
            pieces.push_back({part.points[i], part.points[i + 1], part.segs[i],
                              SegLength(part.points[i], part.points[i + 1], part.segs[i])});
    }
    double Length() const {
        double total = 0;
        for (const Piece& p : pieces) total += p.length;
        return total;
    }
    // The point at distance d and the direction there; beyond an end the
    // curve goes on along its end tangent when extension asks for it, else
    // d is held to the curve.
    bool At(LONG extension, double d, WKSPoint* at, double* direction) const {
        // The only case without an answer is a chain without a vertex. Callers tell an empty curve
        // by this result.
        if (!any) return false;
        // A lone vertex has no segment: it answers for any distance, with direction 0, and the
        // extension has no effect.
        if (pieces.empty()) {
            *at = first;
            *direction = 0;
            return true;
        }
        const double total = Length();
        if (d < 0) {
            SegAt(pieces.front().a, pieces.front().b, pieces.front().seg, 0, at, direction);
            // d is negative here, so adding it along the start direction moves backwards: for a
            // line from (0,0) to (10,0), d = -3 gives (-3,0). Without the flag the answer stays at
            // the first vertex.
            if (extension & keloExtendTangentAtFrom) {
                at->X += d * std::cos(*direction);
                at->Y += d * std::sin(*direction);
            }
            return true;
        }
        // Only the excess over the total is carried on along the end tangent: on the same line of
        // length 10, d = 12 gives (12,0) with the flag and (10,0) without.
        if (d > total) {
            const Piece& p = pieces.back();
            SegAt(p.a, p.b, p.seg, p.length, at, direction);
            if (extension & keloExtendTangentAtTo) {
                at->X += (d - total) * std::cos(*direction);
                at->Y += (d - total) * std::sin(*direction);
            }
            return true;
        }
        for (const Piece& p : pieces) {
            // With pieces of length 4 and 6, d = 5 is 1 into the second, while d = 4 is still the
            // end of the first and takes its direction. The last piece accepts whatever is left,
            // and the min below holds it to the end, since subtracting lengths one by one can
            // leave a rounding remainder.
            if (d <= p.length || &p == &pieces.back()) {
                SegAt(p.a, p.b, p.seg, std::min(d, p.length), at, direction);
                return true;
            }
            d -= p.length;
        }
        return false;
    }
};

// The curve queries that parts and segments share: ICurve (through
// Derived's ChainOf and Reverse) and the centre of the area interface.
// Derived also gives kArea: whether it encloses an area (polygons, rings).
template <class Derived, class StateT, class Itf, class... Extra>
class CurveBase : public GeometryObject<Derived, StateT, Itf, Extra..., IAreaGeometry> {
protected:
    using Base = GeometryObject<Derived, StateT, Itf, Extra..., IAreaGeometry>;
    using Base::state_;

public:
    HRESULT STDMETHODCALLTYPE get_Length(double* length) override {
        // The flag is asked before the chain is built, so an empty curve has length 0.
        return Answer(length, state_.empty ? 0.0 : Derived::ChainOf(state_).Length());
    }
    HRESULT STDMETHODCALLTYPE get_FromPoint(IPoint** point) override { return NewEnd(true, point); }
    HRESULT STDMETHODCALLTYPE QueryFromPoint(IPoint* point) override { return PutEnd(true, point); }
    HRESULT STDMETHODCALLTYPE get_ToPoint(IPoint** point) override { return NewEnd(false, point); }
    HRESULT STDMETHODCALLTYPE QueryToPoint(IPoint* point) override { return PutEnd(false, point); }
    KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(20) KELO_RESERVED_BODY(23) KELO_RESERVED_BODY(24)
    KELO_RESERVED_BODY(27)
    HRESULT STDMETHODCALLTYPE QueryPoint(LONG extension, double distance, VARIANT_BOOL asRatio,
                                         IPoint* point) override {
        if (!point) return E_POINTER;
        WKSPoint at;
        double direction;
        // A curve with nothing to locate passes a null position on to PutCentre, which settles the
        // answer; QueryTangent gives E_FAIL in the same case.
        if (!Locate(extension, distance, asRatio, &at, &direction)) return PutCentre(state_, nullptr, point);
        return PutCentre(state_, &at, point);
    }
    HRESULT STDMETHODCALLTYPE ReverseOrientation() override {
        Derived::Reverse(state_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryTangent(LONG extension, double distance, VARIANT_BOOL asRatio, double length,
                                           ILineSegment* tangent) override {
        if (!tangent) return E_POINTER;
        WKSPoint at;
        double direction;
        if (!Locate(extension, distance, asRatio, &at, &direction)) return E_FAIL;
        ComPtr<IPoint> from, to;
        HRESULT hr = NewPoint(&from);
        if (SUCCEEDED(hr)) hr = NewPoint(&to);
        if (FAILED(hr)) return hr;
        from->PutCoords(at.X, at.Y);
        // length is a plain length in map units even when asRatio is set: the ratio applies to the
        // distance along the curve only. The tangent begins at the located point and runs on in
        // the curve's direction.
        to->PutCoords(at.X + length * std::cos(direction), at.Y + length * std::sin(direction));
        hr = tangent->PutCoords(from.get(), to.get());
        if (SUCCEEDED(hr)) tangent->putref_SpatialReference(state_.reference.get());
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_IsClosed(VARIANT_BOOL* closed) override {
        // An empty curve has to be ruled out first: Closed is true for a list of no parts, and a
        // segment without coordinates has equal ends.
        return AnswerFlag(closed, !state_.empty && Derived::Closed(state_));
    }

    // The area interface.
    HRESULT STDMETHODCALLTYPE get_Area(double* area) override {
        // The sum over the rings is signed, and the absolute value is taken only at the end. An
        // outer ring of 100 running clockwise (-100) with a hole of 4 running counter-clockwise
        // (+4) gives 96, while a hole running the same way as its outer ring would add to the
        // area.
        if (!area) return E_POINTER;
        *area = Derived::kArea && !state_.empty ? std::fabs(SignedArea(nullptr)) : 0.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Centroid(IPoint** center) override {
        WKSPoint c;
        // Centre tells whether c was filled; when it was not, null is passed on, so the
        // uninitialised c is not read.
        return NewCentre(state_, Centre(&c) ? &c : nullptr, center);
    }
    HRESULT STDMETHODCALLTYPE get_LabelPoint(IPoint** point) override { return get_Centroid(point); }
    HRESULT STDMETHODCALLTYPE QueryCentroid(IPoint* center) override {
        WKSPoint c;
        return PutCentre(state_, Centre(&c) ? &c : nullptr, center);
    }

    static WKSPoint DefaultOrigin(const StateT&) { return {0, 0}; }

protected:
    // Gives false for an empty curve only. at and direction are then unset, so callers must look
    // at the result first.
    bool Locate(LONG extension, double distance, VARIANT_BOOL asRatio, WKSPoint* at, double* direction) {
        if (state_.empty) return false;
        Chain chain = Derived::ChainOf(state_);
        // A ratio is a fraction of the whole length: 0.5 on a curve of length 10 is distance 5.
        // Ratios below 0 or above 1 fall beyond the ends and follow the extension like plain
        // distances.
        const double d = asRatio ? distance * chain.Length() : distance;
        return chain.At(extension, d, at, direction);
    }

private:
    // The area of the parts (densified) by the shoelace sum, and their
    // centre of area into centroid.
    double SignedArea(WKSPoint* centroid) {
        // All three sums run over the rings together, so holes of opposite direction pull on the
        // centre as well as on the area. For the square (0,0), (1,0), (1,1), (0,1) the cross terms
        // are 0, 1, 1, 0: area 1, cx = 2 + 1 = 3 and centre X = 3 / 6 = 0.5.
        double area = 0, cx = 0, cy = 0;
        // Each part is taken by value because densifying rewrites it; the curve's own arcs must
        // survive a question about its area.
        for (Part part : Derived::PartsOf(state_)) {
            DensifyPart(part, 0, 0);
            const auto& p = part.points;
            for (size_t i = 0; i < p.size(); ++i) {
                // The index wraps round, so an open part is closed by a straight line. For a ring
                // that already repeats its first vertex this last step joins two equal points and
                // adds 0.
                const WKSPoint &a = p[i], &b = p[(i + 1) % p.size()];
                const double cross = a.X * b.Y - b.X * a.Y;
                area += cross;
                cx += (a.X + b.X) * cross;
                cy += (a.Y + b.Y) * cross;
            }
        }
        area /= 2;
        // With no area there is nothing to divide by and centroid stays unset. Centre relies on
        // this: it uses the point only when the returned area is not 0.
        if (centroid && area != 0) *centroid = {cx / (6 * area), cy / (6 * area)};
        return area;
    }
    bool Centre(WKSPoint* c) {
        if (state_.empty) return false;
        if (Derived::kArea && SignedArea(c) != 0) return true;
        // A polygon or ring folded into a line, or whose rings cancel out, has no centre of area;
        // the middle of its bounds stands in.
        if (Derived::kArea) {
            WKSEnvelope b = Derived::Bounds(state_);
            *c = {(b.XMin + b.XMax) / 2, (b.YMin + b.YMax) / 2};
            return true;
        }
        // Curves without an area use the point halfway along their length, so it lies on the
        // curve: for a path 4 along and then 6 up it is 1 up the second segment.
        Chain chain = Derived::ChainOf(state_);
        double direction;
        return chain.At(keloNoExtension, chain.Length() / 2, c, &direction);
    }
    HRESULT PutEnd(bool from, IPoint* point) {
        if (!point) return E_POINTER;
        Chain chain = Derived::ChainOf(state_);
        // first and last are set only once a vertex was added, so a chain without any must not be
        // read for its ends.
        if (state_.empty || !chain.any) return PutCentre(state_, nullptr, point);
        return PutCentre(state_, from ? &chain.first : &chain.last, point);
    }
    HRESULT NewEnd(bool from, IPoint** point) {
        if (!point) return E_POINTER;
        *point = nullptr;
        ComPtr<IPoint> made;
        HRESULT hr = NewPoint(&made);
        if (FAILED(hr)) return hr;
        hr = PutEnd(from, made.get());
        *point = made.Detach();
        return hr;
    }
};

// ---------------------------------------------------------------- XML text
// A part's text: its vertices "x,y" separated by blanks, an arc written
// between its two vertices as "@cx,cy,+" (counter-clockwise) or "@cx,cy,-";
// parts separated by " | ".
void AppendPart(std::string& out, const Part& part) {
    for (size_t i = 0; i < part.points.size(); ++i) {
        // The separator and any arc go in front of each vertex but the first, because segs[i - 1]
        // is the segment leading into vertex i. A quarter circle about (0,0) reads "1,0 @0,0,+
        // 0,1".
        if (i > 0) {
            out += ' ';
            const Seg& s = part.segs[i - 1];
            if (s.arc) {
                out += '@';
                AppendPair(out, s.center);
                out += s.ccw ? ",+ " : ",- ";
            }
        }
        AppendPair(out, part.points[i]);
    }
}
String PartsText(const std::vector<Part>& parts) {
    std::string out;
    for (const Part& part : parts) {
        if (!out.empty()) out += " | ";
        AppendPart(out, part);
    }
    return String::FromUtf8(out);
}
// Reads the form AppendPart and PartsText write. On false, parts holds whatever had been read so
// far, so the caller must treat it as unusable.
bool ParseParts(const String& text, std::vector<Part>* parts) {
    std::string utf8 = text.ToUtf8();
    const char* at = utf8.c_str();
    // One part is open from the start and vertices go into the last one. If none arrives, it is
    // taken away again at the end.
    parts->assign(1, Part{});
    Seg pending;
    bool havePending = false;
    while (*at) {
        while (*at == ' ') ++at;
        if (!*at) break;
        if (*at == '|') {
            // A bar has to follow a vertex: one at the start, two in a row, or one straight after
            // an arc's centre makes the text malformed.
            if (havePending || parts->back().points.empty()) return false;
            parts->push_back(Part{});
            ++at;
            continue;
        }
        if (*at == '@') {
            // An arc needs a vertex before it to start from, and another arc may not follow until
            // its end vertex has been read.
            if (havePending || parts->back().points.empty()) return false;
            char* end = nullptr;
            pending = Seg{true, {}, true};
            pending.center.X = std::strtod(++at, &end);
            // strtod leaves end at at when it finds no number, so both a missing number and a
            // missing comma are caught here.
            if (end == at || *end != ',') return false;
            at = end + 1;
            pending.center.Y = std::strtod(at, &end);
            // The order of the tests matters: end[1] is read only after a comma was seen, and
            // end[2] only after a sign, so the check stops at the terminator of a text that is cut
            // short. The sign must be followed by a blank or the end of the text.
            if (end == at || *end != ',' || (end[1] != '+' && end[1] != '-') || (end[2] && end[2] != ' ')) return false;
            pending.ccw = end[1] == '+';
            at = end + 2;
            havePending = true;
            continue;
        }
        WKSPoint p{};
        if (!ReadPair(at, &p)) return false;
        Part& part = parts->back();
        // The first vertex of a part gets no segment; each later one gets the arc waiting for it,
        // or else a straight one. That keeps one segment fewer than vertices.
        if (!part.points.empty()) part.segs.push_back(havePending ? pending : Seg{});
        part.points.push_back(p);
        havePending = false;
    }
    // Text may not stop between an arc's centre and its end vertex, nor right after a bar.
    if (havePending || (parts->size() > 1 && parts->back().points.empty())) return false;
    // Blank text is valid and means no parts at all, which Tidy then turns into an empty geometry.
    if (parts->size() == 1 && parts->back().points.empty()) parts->clear();
    return true;
}

// ---------------------------------------------------------------- streams
// A part: 32-bit vertex count, the vertices (X, Y), then per segment a
// 16-bit kind (0 line, 1 arc) and for an arc its centre (X, Y) and
// direction (16-bit flag, set: counter-clockwise).
void PersistPart(StreamIO& io, Part& part) {
    // One routine serves both directions: when writing, n goes out as it is; when reading, Count
    // replaces it with the number in the stream, and the loops below follow that.
    size_t n = part.points.size();
    io.Count(n);
    if (!io.ok()) return;
    if (!io.writing()) {
        // A count larger than the stream holds fails at the first missing
        // vertex; grow as the vertices arrive.
        part.points.clear();
        part.segs.clear();
    }
    for (size_t i = 0; i < n && io.ok(); ++i) {
        WKSPoint p = io.writing() ? part.points[i] : WKSPoint{};
        io.Value(p.X).Value(p.Y);
        if (io.ok() && !io.writing()) part.points.push_back(p);
    }
    // Written as i + 1 < n because n - 1 would wrap round to a huge number for a part without
    // vertices.
    for (size_t i = 0; i + 1 < n && io.ok(); ++i) {
        Seg s = io.writing() ? part.segs[i] : Seg{};
        SHORT kind = s.arc ? 1 : 0;
        io.Value(kind);
        if (!io.ok()) break;
        // Any other kind means the bytes are not those of a part; going on would read the next
        // fields at the wrong place.
        if (kind != 0 && kind != 1) return io.Fail(TS_E_STREAMCORRUPT);
        s.arc = kind == 1;
        // Centre and direction follow only for an arc, so what is read here depends on the kind
        // just read.
        if (s.arc) io.Value(s.center.X).Value(s.center.Y).Flag(s.ccw);
        if (io.ok() && !io.writing()) part.segs.push_back(s);
    }
}

// ---------------------------------------------------------------- parts
struct CurveState : GeometryState {
    // The empty flag of the base state must agree with whether any part holds a vertex. Methods
    // that may take the last vertex away call Tidy to restore this; those that append clear the
    // flag themselves.
    std::vector<Part> parts;
};

// S_FALSE means that no place was given and index is untouched. It passes FAILED, so callers must
// compare with S_OK before using the index. VT_ERROR is how automation passes an optional argument
// that was left out.
HRESULT IndexOf(const VARIANT* v, LONG* index) {
    if (!v || v->vt == VT_ERROR || v->vt == VT_EMPTY) return S_FALSE;
    if (v->vt == VT_I4) {
        *index = v->lVal;
        return S_OK;
    }
    if (v->vt == VT_I2) {
        *index = v->iVal;
        return S_OK;
    }
    return E_INVALIDARG;
}

class SegmentRoot;  // the segments' base, below

// What other curves of this file give of their shape.
class CurveShape {
public:
    // Hands out copies with their arcs. IPointCollection gives bare vertices, so an arc passed
    // that way would arrive as a straight line.
    virtual std::vector<Part> ShapeParts() = 0;

protected:
    // Protected and not virtual: an object is not to be deleted through this interface, as its
    // lifetime belongs to its reference count.
    ~CurveShape() = default;
};

std::vector<Part> PartsOfObject(IUnknown* object) {
    if (CurveShape* shape = ImplementationOf<CurveShape>(object)) {
        std::vector<Part> parts = shape->ShapeParts();
        // Gives back the reference that came with the shape, after the parts have been copied. The
        // cast goes across to ObjectRoot because CurveShape itself is no COM interface and has no
        // Release.
        dynamic_cast<ObjectRoot*>(shape)->RootUnknown()->Release();
        return parts;
    }
    // Another kind of geometry: its vertices, joined by straight lines.
    std::vector<Part> parts;
    ComPtr<IPointCollection> points = QueryAs<IPointCollection>(object);
    LONG n = 0;
    // An object without a point collection, or one without points, gives an empty list rather than
    // an error. Callers that need a shape must check for that, as AddSegment does.
    if (!points || FAILED(points->get_PointCount(&n)) || n <= 0) return parts;
    Part part;
    part.points.resize(size_t(n));
    if (FAILED(points->QueryWKSPoints(0, n, part.points.data()))) return parts;
    part.segs.assign(part.points.size() - 1, Seg{});
    parts.push_back(std::move(part));
    return parts;
}

HRESULT NewSegment(const WKSPoint& a, const WKSPoint& b, const Seg& s, ISpatialReference* reference,
                   ISegment** out);
// The area of a polygon, ring, envelope or bag of them (arcs densified);
// false for anything else.
bool AreaOfObject(IUnknown* object, Area* area);
// A new polygon of an area's rings.
HRESULT NewAreaPolygon(const Area& area, ISpatialReference* reference, IGeometry** out);
// Declared ahead because get_Geometry below makes paths and rings, while those classes are
// themselves built on CurveObject.
template <class Part> HRESULT NewPart(bool ring, const Part& part, ISpatialReference* reference, IGeometry** out);

// A polyline, polygon, path or ring. Derived gives kMulti (parts may be
// added; paths and rings have one), kClosed (rings: Simplify closes them),
// kArea, kType, kClsid, kTypeName.
// Extra are the interfaces of the kinds with parts (IGeometryCollection,
// IPointList); their operations are here for all and override only there.
template <class Derived, class Kind, class... Extra> class CurveObject
    : public CurveBase<Derived, CurveState, Kind, IPointCollection, ISegmentCollection, IGeometryTopology,
                       ICurveDensify, Extra...>,
      public CurveShape {
protected:
    using Base = CurveBase<Derived, CurveState, Kind, IPointCollection, ISegmentCollection, IGeometryTopology,
                           ICurveDensify, Extra...>;
    using Base::state_;

public:
    using State = CurveState;
    static constexpr bool kRotates = true;

    static void Persist(StreamIO& io, State& s) {
        io.Flag(s.empty);
        size_t n = s.parts.size();
        // Only polylines and polygons store a count. For a path or ring exactly one part follows,
        // without a number in front.
        if (Derived::kMulti) io.Count(n);
        else n = 1;
        if (io.ok() && !io.writing()) s.parts.clear();
        for (size_t i = 0; i < n && io.ok(); ++i) {
            // An empty path or ring has no entry in parts, yet its reader expects one part; a part
            // with no vertices is written in its place, and Tidy drops it after reading.
            Part part = io.writing() && i < s.parts.size() ? s.parts[i] : Part{};
            PersistPart(io, part);
            if (io.ok() && !io.writing()) s.parts.push_back(std::move(part));
        }
        if (!io.writing() && io.ok()) Tidy(s);
        io.Object(s.reference);
    }
    static void Xml(XmlIO& io, State& s) {
        String text = PartsText(s.parts);
        if (io.Text(u"Points", text, !s.empty) && !io.writing()) {
            // The text replaces the parts as a whole. A path or ring accepts one part at most, so
            // a bar in its text makes the value bad.
            if (!ParseParts(text, &s.parts) || (!Derived::kMulti && s.parts.size() > 1)) io.Fail(XML_E_BADVALUE);
        }
        if (!io.writing()) Tidy(s);
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }
    // A geometry without vertices is empty; a single part always exists in
    // a path or ring that holds one.
    static void Tidy(State& s) {
        // Parts without vertices are cleared away only when no part has any; beside a part that
        // has some they stay, and with them the numbering of the parts.
        s.empty = std::none_of(s.parts.begin(), s.parts.end(), [](const Part& p) { return !p.points.empty(); });
        if (s.empty) s.parts.clear();
    }

    static Chain ChainOf(const State& s) {
        Chain chain;
        for (const Part& p : s.parts) chain.Add(p);
        return chain;
    }
    static const std::vector<Part>& PartsOf(const State& s) { return s.parts; }
    static void Reverse(State& s) {
        // The order of the parts turns round too, so that the last vertex of the last part becomes
        // the from point of the whole curve.
        std::reverse(s.parts.begin(), s.parts.end());
        for (Part& p : s.parts) ReversePart(p);
    }
    // Every part needs two vertices or more, with the first equal to the last. A list of no parts
    // also passes, so get_IsClosed asks for an empty curve beforehand.
    static bool Closed(const State& s) {
        return std::all_of(s.parts.begin(), s.parts.end(), [](const Part& p) {
            return p.points.size() > 1 && SamePoint(p.points.front(), p.points.back());
        });
    }
    static WKSEnvelope Bounds(const State& s) {
        bool first = true;
        WKSEnvelope b{};
        auto add = [&](const WKSPoint& p) {
            // The first vertex sets all four sides. Starting from the zeros of b would pull the
            // origin into the box of a curve far away from it; only a curve without vertices gives
            // zeros.
            if (first) b = {p.X, p.Y, p.X, p.Y};
            first = false;
            b.XMin = std::min(b.XMin, p.X);
            b.YMin = std::min(b.YMin, p.Y);
            b.XMax = std::max(b.XMax, p.X);
            b.YMax = std::max(b.YMax, p.Y);
        };
        for (Part part : s.parts) {
            // An arc bulges beyond its vertices: a half circle from (1,0) to (-1,0) about (0,0)
            // has both vertices at Y = 0, but reaches Y = 1. Work is done on a copy, so the arcs
            // stay in the state.
            if (HasArcs(part)) DensifyPart(part, 0, 0);
            for (const WKSPoint& p : part.points) add(p);
        }
        return b;
    }
    // Vertices, then the centres of the arcs: both move with the curve.
    static std::vector<WKSPoint> Points(const State& s) {
        std::vector<WKSPoint> out;
        for (const Part& p : s.parts) out.insert(out.end(), p.points.begin(), p.points.end());
        for (const Part& p : s.parts)
            for (const Seg& g : p.segs)
                if (g.arc) out.push_back(g.center);
        return out;
    }
    static void SetPoints(State& s, const std::vector<WKSPoint>& in) {
        // Must walk in exactly the order of Points: first the vertices of all the parts, then the
        // arc centres. For one part of three vertices and one arc, in[0] to in[2] are the vertices
        // and in[3] the centre; in needs as many entries as Points gave.
        size_t k = 0;
        for (Part& p : s.parts)
            for (WKSPoint& v : p.points) v = in[k++];
        for (Part& p : s.parts)
            for (Seg& g : p.segs)
                if (g.arc) g.center = in[k++];
    }
    // Gives up the arcs for good. Afterwards Points yields vertices only, and the curve can be
    // reshaped vertex by vertex without a centre to keep in step.
    void PrepareForReshape() {
        for (Part& p : state_.parts)
            if (HasArcs(p)) DensifyPart(p, 0, 0);
    }

    std::vector<Part> ShapeParts() override { return state_.parts; }

    // IPointCollection (and the point list's count)
    HRESULT STDMETHODCALLTYPE get_PointCount(LONG* count) override { return Answer(count, LONG(VertexCount())); }
    HRESULT STDMETHODCALLTYPE get_Point(LONG index, IPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        ComPtr<IPoint> made;
        HRESULT hr = NewPoint(&made);
        if (SUCCEEDED(hr)) hr = QueryPoint(index, made.get());
        if (FAILED(hr)) return hr;
        *point = made.Detach();
        return S_OK;
    }
    // Indexes run through all the parts in order. When both places are given, before wins; after i
    // means in front of i + 1. Without a place the vertex goes to the end of the last part.
    HRESULT STDMETHODCALLTYPE AddPoint(IPoint* point, VARIANT* before, VARIANT* after) override {
        if (!point) return E_POINTER;
        WKSPoint p;
        // Anything but S_OK means there are no coordinates to take, so an empty point is refused
        // rather than added as (0,0).
        if (point->QueryCoords(&p.X, &p.Y) != S_OK) return E_INVALIDARG;
        LONG b = -1, a = -1;
        HRESULT hb = IndexOf(before, &b), ha = IndexOf(after, &a);
        if (FAILED(hb) || FAILED(ha)) return E_INVALIDARG;
        if (hb == S_OK) return InsertVertex(b, p);
        if (ha == S_OK) return InsertVertex(a + 1, p);
        return GuardAlloc([&] {
            AppendVertex(p);
            return S_OK;
        });
    }
    KELO_RESERVED_BODY(6) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(10) KELO_RESERVED_BODY(11)
    KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14) KELO_RESERVED_BODY(17)
    HRESULT STDMETHODCALLTYPE UpdatePoint(LONG index, IPoint* point) override {
        if (!point) return E_POINTER;
        WKSPoint p;
        if (point->QueryCoords(&p.X, &p.Y) != S_OK) return E_INVALIDARG;
        WKSPoint* v = Vertex(index);
        if (!v) return E_INVALIDARG;
        *v = p;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemovePoints(LONG index, LONG count) override {
        // The sum is made in size_t, where two non-negative LONG values cannot overflow.
        if (index < 0 || count < 0 || size_t(index) + size_t(count) > VertexCount()) return E_INVALIDARG;
        // The same index is used each time, because the later vertices move down: taking two from
        // index 1 of A, B, C, D removes B, then C, which has moved to 1.
        for (LONG i = 0; i < count; ++i) RemoveVertex(size_t(index));
        Tidy(state_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddPointCollection(IPointCollection* points) override {
        if (!points) return E_POINTER;
        LONG n = 0;
        HRESULT hr = points->get_PointCount(&n);
        if (FAILED(hr) || n <= 0) return hr;
        return GuardAlloc([&] {
            // All the points are read into a buffer before the first is appended, so a curve can
            // be added to itself and a failed read leaves it unchanged.
            std::vector<WKSPoint> read(static_cast<size_t>(n));
            HRESULT r = points->QueryWKSPoints(0, n, read.data());
            if (FAILED(r)) return r;
            // The new vertices join the last part by straight segments; parts and arcs of the
            // source are not carried over.
            for (const WKSPoint& p : read) AppendVertex(p);
            return S_OK;
        });
    }
    // Shares its name with the curve's QueryPoint by distance, which this overload would hide
    // without the using declaration that follows.
    HRESULT STDMETHODCALLTYPE QueryPoint(LONG index, IPoint* point) override {
        if (!point) return E_POINTER;
        WKSPoint* v = Vertex(index);
        if (!v) return E_INVALIDARG;
        return PutCentre(state_, v, point);
    }
    using Base::QueryPoint;
    HRESULT STDMETHODCALLTYPE AddWKSPoints(LONG count, WKSPoint* points) override {
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !points) return E_POINTER;
        return GuardAlloc([&] {
            for (LONG i = 0; i < count; ++i) AppendVertex(points[i]);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE SetWKSPoints(LONG count, WKSPoint* points) override {
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !points) return E_POINTER;
        return GuardAlloc([&] {
            // The old parts and arcs go, and the points form one new part. With a count of 0
            // nothing is appended, and Tidy marks the curve empty.
            state_.parts.clear();
            for (LONG i = 0; i < count; ++i) AppendVertex(points[i]);
            Tidy(state_);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryWKSPoints(LONG index, LONG count, WKSPoint* points) override {
        if (count > 0 && !points) return E_POINTER;
        if (index < 0 || count < 0 || size_t(index) + size_t(count) > VertexCount()) return E_INVALIDARG;
        for (LONG i = 0; i < count; ++i) points[i] = *Vertex(index + i);
        return S_OK;
    }
    // The point list's operations.
    HRESULT STDMETHODCALLTYPE AddXY(double x, double y) {
        WKSPoint p{x, y};
        return AddWKSPoints(1, &p);
    }
    HRESULT STDMETHODCALLTYPE QueryXY(LONG index, double* x, double* y) {
        if (!x || !y) return E_POINTER;
        WKSPoint* v = Vertex(index);
        if (!v) return E_INVALIDARG;
        *x = v->X;
        *y = v->Y;
        return S_OK;
    }

    // ISegmentCollection
    HRESULT STDMETHODCALLTYPE get_SegmentCount(LONG* count) override {
        size_t n = 0;
        // Gaps between parts are not segments. A closed rectangle of five vertices has four.
        for (const Part& p : state_.parts) n += p.segs.size();
        return Answer(count, LONG(n));
    }
    HRESULT STDMETHODCALLTYPE get_Segment(LONG index, ISegment** segment) override {
        if (!segment) return E_POINTER;
        *segment = nullptr;
        return QuerySegments(index, 1, segment);
    }
    HRESULT STDMETHODCALLTYPE AddSegment(ISegment* segment, VARIANT*, VARIANT*) override {
        if (!segment) return E_POINTER;
        // Goes through PartsOfObject so that an arc keeps its centre and direction.
        std::vector<Part> parts = PartsOfObject(segment);
        // An empty segment gives no part and is refused here.
        if (parts.size() != 1 || parts[0].points.size() != 2) return E_INVALIDARG;
        return GuardAlloc([&] {
            const Part& s = parts[0];
            if (state_.parts.empty() || state_.parts.back().points.empty()) {
                state_.parts.clear();
                state_.parts.push_back(s);
            } else if (SamePoint(state_.parts.back().points.back(), s.points[0])) {
                // The shared vertex is already there, so only the far end and the segment are
                // added. The ends must be exactly equal to count as joined.
                state_.parts.back().points.push_back(s.points[1]);
                state_.parts.back().segs.push_back(s.segs[0]);
            } else if (Derived::kMulti) {
                state_.parts.push_back(s);
            } else {
                // A path or ring cannot open a second part, so a straight segment bridges the gap:
                // after (0,0), adding the segment (1,0) to (2,0) gives the vertices (0,0), (1,0),
                // (2,0).
                AppendVertex(s.points[0]);
                state_.parts.back().points.push_back(s.points[1]);
                state_.parts.back().segs.push_back(s.segs[0]);
            }
            state_.empty = false;
            return S_OK;
        });
    }
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(12) KELO_RESERVED_BODY(15)
    HRESULT STDMETHODCALLTYPE QuerySegments(LONG index, LONG count, ISegment** segments) override {
        if (count > 0 && !segments) return E_POINTER;
        LONG total = 0;
        get_SegmentCount(&total);
        // The sum is widened to 64 bits so that a large index plus a large count cannot wrap round
        // and pass the test.
        if (index < 0 || count < 0 || int64_t(index) + count > total) return E_INVALIDARG;
        LONG i = 0, done = 0;
        for (const Part& p : state_.parts)
            for (size_t k = 0; k < p.segs.size(); ++k, ++i) {
                // i numbers the segments across all the parts, while done counts those handed out
                // and is also the next free place in the caller's array.
                if (i < index || done >= count) continue;
                HRESULT hr = NewSegment(p.points[k], p.points[k + 1], p.segs[k], state_.reference.get(),
                                        &segments[done]);
                if (FAILED(hr)) {
                    // On a failure the segments already made are released, so the caller owns none
                    // of them.
                    for (LONG j = 0; j < done; ++j) segments[j]->Release();
                    return hr;
                }
                ++done;
            }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRectangle(IEnvelope* envelope) override {
        if (!envelope) return E_POINTER;
        if (!Derived::kArea) return E_NOTIMPL;
        double x0, y0, x1, y1;
        HRESULT hr = envelope->QueryCoords(&x0, &y0, &x1, &y1);
        if (FAILED(hr)) return hr;
        return GuardAlloc([&] {
            state_.parts.clear();
            // Another success code means the envelope has no coordinates: no ring is made, and
            // Tidy leaves the geometry empty.
            if (hr == S_OK) {
                // The ring of the envelope, clockwise from its lower left.
                Part ring;
                ring.points = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
                ring.segs.assign(4, Seg{});
                state_.parts.push_back(std::move(ring));
            }
            Tidy(state_);
            return S_OK;
        });
    }

    // IGeometryTopology
    HRESULT STDMETHODCALLTYPE get_IsKnownSimple(VARIANT_BOOL* simple) override { return AnswerFlag(simple, false); }
    HRESULT STDMETHODCALLTYPE get_IsSimple(VARIANT_BOOL* simple) override {
        State copy = state_;
        // The steps of Simplify are tried on a copy, so asking does not change the curve. What is
        // compared is the number of parts and the number of vertices in each.
        SimplifyState(copy);
        return AnswerFlag(simple, copy.parts.size() == state_.parts.size() &&
                                      std::equal(copy.parts.begin(), copy.parts.end(), state_.parts.begin(),
                                                 [](const Part& a, const Part& b) {
                                                     return a.points.size() == b.points.size();
                                                 }));
    }
    HRESULT STDMETHODCALLTYPE Simplify() override {
        return GuardAlloc([&] {
            SimplifyState(state_);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Buffer(double distance, IGeometry** result) override {
        return Overlay(result, [&](const Area& own) {
            // A distance that is not a number is refused before it reaches BufferArea.
            if (std::isnan(distance)) return std::pair(E_INVALIDARG, Area{});
            return std::pair(S_OK, BufferArea(own, distance));
        });
    }
    HRESULT STDMETHODCALLTYPE Intersect(IGeometry* other, LONG dimension, IGeometry** result) override {
        return Overlay(result, [&](const Area& own) {
            Area theirs;
            // Only the intersection as an area is offered, and only with a geometry that
            // AreaOfObject accepts; points and lines are an invalid argument.
            if (dimension != keloGeometry2Dimension || !AreaOfObject(other, &theirs))
                return std::pair(E_INVALIDARG, Area{});
            return std::pair(S_OK, OverlayAreas(own, theirs, AreaOverlay::Intersection));
        });
    }
    HRESULT STDMETHODCALLTYPE Union(IGeometry* other, IGeometry** result) override {
        return Overlay(result, [&](const Area& own) {
            Area theirs;
            if (!AreaOfObject(other, &theirs)) return std::pair(E_INVALIDARG, Area{});
            return std::pair(S_OK, OverlayAreas(own, theirs, AreaOverlay::Union));
        });
    }

    // ICurveDensify
    HRESULT STDMETHODCALLTYPE Densify(double maxLength, double maxDeviation) override {
        // 0 for maxLength means no limit. maxDeviation at or below 0 is accepted and selects the
        // default of a thousandth of each arc's radius.
        if (std::isnan(maxLength) || std::isnan(maxDeviation) || maxLength < 0) return E_INVALIDARG;
        return GuardAlloc([&] {
            for (Part& p : state_.parts) DensifyPart(p, maxLength, maxDeviation);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_HasArcs(VARIANT_BOOL* arcs) override {
        return AnswerFlag(arcs, std::any_of(state_.parts.begin(), state_.parts.end(), HasArcs));
    }

    // IGeometryCollection (polylines and polygons): the parts, as paths or
    // rings.
    HRESULT STDMETHODCALLTYPE get_GeometryCount(LONG* count) { return Answer(count, LONG(state_.parts.size())); }
    HRESULT STDMETHODCALLTYPE get_Geometry(LONG index, IGeometry** part) {
        if (!part) return E_POINTER;
        *part = nullptr;
        if (index < 0 || size_t(index) >= state_.parts.size()) return E_INVALIDARG;
        // The path or ring made here holds a copy of the part, so changing it does not change this
        // curve.
        return NewPart(Derived::kArea, state_.parts[size_t(index)], state_.reference.get(), part);
    }
    HRESULT STDMETHODCALLTYPE AddGeometry(IGeometry* part, VARIANT* before, VARIANT* after) {
        if (!part) return E_POINTER;
        LONG b = -1, a = -1;
        HRESULT hb = IndexOf(before, &b), ha = IndexOf(after, &a);
        if (FAILED(hb) || FAILED(ha)) return E_INVALIDARG;
        LONG at = hb == S_OK ? b : ha == S_OK ? a + 1 : LONG(state_.parts.size());
        if (at < 0 || size_t(at) > state_.parts.size()) return E_INVALIDARG;
        return GuardAlloc([&] {
            // The parts are copied out before the insertion, so a curve can be added to itself. A
            // geometry of several parts puts them all in at the place, in order; one without
            // vertices adds nothing.
            std::vector<Part> added = PartsOfObject(part);
            state_.parts.insert(state_.parts.begin() + at, added.begin(), added.end());
            Tidy(state_);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE AddGeometries(LONG count, IGeometry** parts) {
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !parts) return E_POINTER;
        for (LONG i = 0; i < count; ++i) {
            // Each part is appended in turn; when one fails, those before it stay.
            HRESULT hr = AddGeometry(parts[i], nullptr, nullptr);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveGeometries(LONG index, LONG count) {
        if (index < 0 || count < 0 || size_t(index) + size_t(count) > state_.parts.size()) return E_INVALIDARG;
        state_.parts.erase(state_.parts.begin() + index, state_.parts.begin() + index + count);
        return S_OK;
    }

protected:
    // An area operation: f gives its answer and the resulting area from
    // this curve's area.
    template <class F> HRESULT Overlay(IGeometry** result, F&& f) {
        if (!result) return E_POINTER;
        *result = nullptr;
        if (!Derived::kArea) return E_NOTIMPL;
        return GuardAlloc([&]() -> HRESULT {
            Area own;
            // The answer need not be checked: only polygons and rings pass the kArea test above,
            // and AreaOfObject takes both. Going through it densifies the arcs as for any other
            // operand.
            AreaOfObject(static_cast<Derived*>(this)->RootUnknown(), &own);
            auto [hr, area] = f(own);
            if (FAILED(hr)) return hr;
            // The outcome is a polygon even when this curve is a ring, since it may have several
            // rings or none, and it takes this curve's spatial reference.
            return NewAreaPolygon(area, state_.reference.get(), result);
        });
    }
    size_t VertexCount() const {
        size_t n = 0;
        for (const Part& p : state_.parts) n += p.points.size();
        return n;
    }
    // The vertex of a flat index, with its part and position.
    WKSPoint* Vertex(LONG index, Part** part = nullptr, size_t* at = nullptr) {
        if (index < 0) return nullptr;
        size_t i = size_t(index);
        for (Part& p : state_.parts) {
            // Takes the size of each part off the index until it falls inside one: with parts of 4
            // and 3 vertices, index 5 leaves 1, the second vertex of the second part. The pointer
            // is good only until vertices or parts are added or removed.
            if (i < p.points.size()) {
                if (part) *part = &p;
                if (at) *at = i;
                return &p.points[i];
            }
            i -= p.points.size();
        }
        return nullptr;
    }
    void AppendVertex(const WKSPoint& p) {
        if (state_.parts.empty()) state_.parts.emplace_back();
        Part& last = state_.parts.back();
        // A segment is added only if there is a vertex to come from, which keeps the count of
        // segments one below that of vertices.
        if (!last.points.empty()) last.segs.emplace_back();
        last.points.push_back(p);
        state_.empty = false;
    }
    HRESULT InsertVertex(LONG index, const WKSPoint& p) {
        const size_t count = VertexCount();
        if (index < 0 || size_t(index) > count) return E_INVALIDARG;
        // The place after the last vertex belongs to no vertex, so Vertex would find nothing
        // there.
        if (size_t(index) == count) {
            AppendVertex(p);
            return S_OK;
        }
        Part* part = nullptr;
        size_t at = 0;
        Vertex(index, &part, &at);
        // Inserting X at 1 into A, B, C with segments s0, s1 gives A, X, B, C with a new straight
        // segment, s0, s1. The index of a later part's first vertex puts the new one at the start
        // of that part, not at the end of the part before.
        part->points.insert(part->points.begin() + ptrdiff_t(at), p);
        // The segment into the new vertex is straight; one that ran through
        // the place (an arc) keeps its shape for the new vertex onwards.
        part->segs.insert(part->segs.begin() + ptrdiff_t(at > 0 ? at - 1 : 0), Seg{});
        if (at > 0 && at < part->segs.size() && part->segs[at].arc) part->segs[at - 1] = Seg{};
        return S_OK;
    }
    void RemoveVertex(size_t index) {
        Part* part = nullptr;
        size_t at = 0;
        if (!Vertex(LONG(index), &part, &at)) return;
        // Taking B from A, B, C, D with segments s0, s1, s2 drops s0 and makes s1 straight: A to C
        // is a line and s2 still joins C to D. At either end of the part only the one segment
        // there goes. A part left without vertices stays until the caller runs Tidy.
        part->points.erase(part->points.begin() + ptrdiff_t(at));
        if (!part->segs.empty()) {
            // The two segments at the vertex become one straight one.
            size_t s = at > 0 ? at - 1 : 0;
            part->segs.erase(part->segs.begin() + ptrdiff_t(s));
            if (at > 0 && s < part->segs.size()) part->segs[s] = Seg{};
        }
    }
    static void SimplifyState(State& s) {
        std::vector<Part> kept;
        for (Part& p : s.parts) {
            Part out;
            for (size_t i = 0; i < p.points.size(); ++i) {
                if (!out.points.empty() && SamePoint(out.points.back(), p.points[i])) continue;
                // The segment kept is the one leading into this vertex from its direct neighbour,
                // which sits at the same place as the last vertex kept. So A, A, B with s0, s1
                // becomes A, B with s1.
                if (!out.points.empty()) out.segs.push_back(p.segs[i - 1]);
                out.points.push_back(p.points[i]);
            }
            // A part that has come down to a single place has no extent and is left out, so a
            // curve of such parts only ends up empty.
            if (out.points.size() < 2) continue;
            if (Derived::kClosed && !SamePoint(out.points.front(), out.points.back())) {
                // Polygons and rings are closed by a straight segment back to the first vertex;
                // polylines and paths stay open.
                out.points.push_back(out.points.front());
                out.segs.emplace_back();
            }
            kept.push_back(std::move(out));
        }
        s.parts = std::move(kept);
        Tidy(s);
    }
};

// ---------------------------------------------------------------- relations of a polygon
std::atomic<LONG> hitTests{0};

// Whether p lies inside the rings (even-odd; on a ring is outside).
bool InsideRings(std::vector<Part> rings, const WKSPoint& p) {
    // Counts the segments crossed by a ray from p towards larger X, over all rings together.
    // Inside a hole the ray also crosses the hole's ring, which turns the answer back. Only
    // consecutive vertices are joined, so a ring must repeat its first vertex to be closed.
    bool inside = false;
    for (Part& ring : rings) {
        if (HasArcs(ring)) DensifyPart(ring, 0, 0);
        const std::vector<WKSPoint>& v = ring.points;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            const WKSPoint& a = v[i];
            const WKSPoint& b = v[i + 1];
            // On the segment: outside, whatever the crossings say.
            const double cross = (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X);
            // cross is 0 when p lies on the line through a and b; the box test then limits that to
            // the segment itself.
            if (cross == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
                p.Y <= std::max(a.Y, b.Y))
                return false;
            // One end must be above p and the other not, so a vertex level with p is not counted
            // twice, and a level segment, which would divide by 0, is skipped. For the square from
            // (0,0) to (4,4) and p = (1,2), only the side at X = 4 has 1 < 4: one crossing,
            // inside.
            if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y)) inside = !inside;
        }
    }
    return inside;
}

// The nearest point of the rings' segments to p.
struct Nearest {
    // Infinity lets the first segment measured win. If there is none, the distance stays infinite
    // and the indexes -1.
    double distance = std::numeric_limits<double>::infinity();
    WKSPoint at{};
    LONG part = -1, segment = -1;
    bool right = false;
};
Nearest NearestOnRings(std::vector<Part> rings, const WKSPoint& p) {
    Nearest best;
    for (size_t r = 0; r < rings.size(); ++r) {
        Part& ring = rings[r];
        // From here on a ring with arcs is its densified segments, and i below numbers those.
        if (HasArcs(ring)) DensifyPart(ring, 0, 0);
        const std::vector<WKSPoint>& v = ring.points;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            const WKSPoint& a = v[i];
            const WKSPoint& b = v[i + 1];
            const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
            // t is the place of p's foot along the segment, from 0 at a to 1 at b, and the clamp
            // holds it to the nearer end. For (0,0) to (10,0) and p = (4,3), t = 40 / 100, the
            // foot is (4,0) and the distance 3. A segment of no length is measured at a.
            double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const WKSPoint q{a.X + t * dx, a.Y + t * dy};
            const double d = std::hypot(p.X - q.X, p.Y - q.Y);
            // Strictly less, so when two segments are equally near, as at a shared vertex, the
            // first one is reported.
            if (d < best.distance) {
                // The cross product of the segment's direction with the way from a to p is
                // negative on the right-hand side. In the example above it is 10 * 3 = 30, so p
                // lies to the left.
                best = {d, q, LONG(r), LONG(i), dx * (p.Y - a.Y) - dy * (p.X - a.X) < 0};
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------- the four curve classes
class Polyline final : public CurveObject<Polyline, IPolyline, IGeometryCollection, IPointList> {
public:
    static constexpr const CLSID& kClsid = CLSID_Polyline;
    static constexpr const WCHAR* kTypeName = u"Polyline";
    static constexpr keloGeometryType kType = keloGeometryPolyline;
    // Without kArea the area is 0, the centre is taken along the length, and SetRectangle and the
    // area operations answer E_NOTIMPL.
    static constexpr bool kMulti = true, kClosed = false, kArea = false;
};
class Polygon final : public CurveObject<Polygon, IPolygon, IGeometryCollection, IPointList, IRelationalOperator,
                                         IHitTest, IConstructPolygon, IGeometryCopyFlag> {
public:
    static constexpr const CLSID& kClsid = CLSID_Polygon;
    static constexpr const WCHAR* kTypeName = u"Polygon";
    static constexpr keloGeometryType kType = keloGeometryPolygon;
    static constexpr bool kMulti = true, kClosed = true, kArea = true;

    // IGeometryCopyFlag (its reserved slots are those of the curve and of
    // IConstructPolygon)
    HRESULT STDMETHODCALLTYPE put_CopyFlag(LONG flag) override {
        copyFlag_ = flag;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CopyFlag(LONG* flag) override { return Answer(flag, copyFlag_); }

    // IRelationalOperator
    HRESULT STDMETHODCALLTYPE Contains(IGeometry* other, VARIANT_BOOL* contains) override {
        if (!other || !contains) return E_POINTER;
        *contains = VARIANT_FALSE;
        ComPtr<IPoint> point = QueryAs<IPoint>(other);
        // Only points are answered; contains has already been set to false for the caller by then.
        if (!point) return E_NOTIMPL;
        WKSPoint p;
        if (point->QueryCoords(&p.X, &p.Y) != S_OK || state_.empty) return S_OK;
        return GuardAlloc([&] {
            *contains = InsideRings(state_.parts, p) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    // IHitTest
    HRESULT STDMETHODCALLTYPE HitTest(IPoint* query, double searchRadius, LONG part, IPoint* hitPoint,
                                      double* hitDistance, LONG* hitPartIndex, LONG* hitSegmentIndex,
                                      VARIANT_BOOL* rightSide, VARIANT_BOOL* hit) override {
        // Counted before the arguments are looked at, so calls that are refused or meet an empty
        // polygon count as well.
        ++hitTests;
        if (!query || !hit) return E_POINTER;
        *hit = VARIANT_FALSE;
        if (part != keloGeometryPartBoundary) return E_NOTIMPL;
        WKSPoint p;
        if (query->QueryCoords(&p.X, &p.Y) != S_OK || state_.empty) return S_OK;
        return GuardAlloc([&] {
            const Nearest n = NearestOnRings(state_.parts, p);
            // The negated form makes a radius that is not a number a miss. A negative radius
            // misses too, since a distance is never below 0.
            if (!(n.distance <= searchRadius)) return S_OK;
            *hit = VARIANT_TRUE;
            if (hitPoint) {
                hitPoint->PutCoords(n.at.X, n.at.Y);
                hitPoint->putref_SpatialReference(state_.reference.get());
            }
            if (hitDistance) *hitDistance = n.distance;
            if (hitPartIndex) *hitPartIndex = n.part;
            if (hitSegmentIndex) *hitSegmentIndex = n.segment;
            if (rightSide) *rightSide = n.right ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

    KELO_RESERVED_BODY(29) KELO_RESERVED_BODY(30) KELO_RESERVED_BODY(31) KELO_RESERVED_BODY(32)
    KELO_RESERVED_BODY(33) KELO_RESERVED_BODY(34) KELO_RESERVED_BODY(35)
    HRESULT STDMETHODCALLTYPE get_RingCount(LONG* count) override { return get_GeometryCount(count); }
    // IConstructPolygon
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(16) KELO_RESERVED_BODY(18)
    KELO_RESERVED_BODY(19) KELO_RESERVED_BODY(21)
    HRESULT STDMETHODCALLTYPE ConstructOriented(VARIANT_BOOL orient) override {
        return GuardAlloc([&] {
            // An area's rings are bare points, so arcs have to become vertices first; otherwise
            // each would shrink to the straight line between its ends.
            PrepareForReshape();
            Area area;
            for (const Part& p : state_.parts) area.push_back(p.points);
            // Works on all the rings at once, in the separate list; the polygon's own parts are
            // replaced only when the new ones are complete.
            CloseAndOrient(area, orient != VARIANT_FALSE);
            std::vector<Part> parts;
            for (AreaRing& r : area) {
                // Such a ring has no segment, and for one without any points the size() - 1 below
                // would wrap round.
                if (r.size() < 2) continue;
                Part part;
                part.points = std::move(r);
                part.segs.assign(part.points.size() - 1, Seg{});
                parts.push_back(std::move(part));
            }
            state_.parts = std::move(parts);
            Tidy(state_);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryRings(IRing** rings) override {
        // The array needs room for as many rings as get_RingCount tells; null is accepted only
        // when there are none.
        if (!rings && !state_.parts.empty()) return E_POINTER;
        for (size_t i = 0; i < state_.parts.size(); ++i) {
            ComPtr<IGeometry> ring;
            HRESULT hr = NewPart(true, state_.parts[i], state_.reference.get(), &ring);
            // QueryInterface adds the reference the caller will own, while the one in ring is
            // given up at the end of each round.
            if (SUCCEEDED(hr)) hr = ring->QueryInterface(IID_IRing, reinterpret_cast<void**>(&rings[i]));
            if (FAILED(hr)) {
                // The rings already handed out are taken back, so a failed call leaves the caller
                // nothing to release.
                for (size_t j = 0; j < i; ++j) rings[j]->Release();
                return hr;
            }
        }
        return S_OK;
    }

private:
    // Kept in the object and not in CurveState, so Persist and Xml do not carry it.
    LONG copyFlag_ = 1;
};
class Path final : public CurveObject<Path, IPath, IPathPart> {
public:
    static constexpr const CLSID& kClsid = CLSID_Path;
    static constexpr const WCHAR* kTypeName = u"Path";
    static constexpr keloGeometryType kType = keloGeometryPath;
    // With kMulti off, a segment that does not touch the end is joined by a bridge in AddSegment,
    // and the stream holds one part without a count.
    static constexpr bool kMulti = false, kClosed = false, kArea = false;
};
class Ring final : public CurveObject<Ring, IRing> {
public:
    static constexpr const CLSID& kClsid = CLSID_Ring;
    static constexpr const WCHAR* kTypeName = u"Ring";
    static constexpr keloGeometryType kType = keloGeometryRing;
    // One part, closed by Simplify and with an area: it behaves as a polygon of a single ring in
    // the area operations.
    static constexpr bool kMulti = false, kClosed = true, kArea = true;
};

// ---------------------------------------------------------------- segments
struct SegmentState : GeometryState {
    // A segment keeps its two ends and shape directly; AsPart turns them into a part wherever the
    // code for parts is to be used.
    WKSPoint from{}, to{};
    Seg seg;
};

// A line or a circular arc. Derived gives kArc.
template <class Derived, class Kind>
class SegmentObject : public CurveBase<Derived, SegmentState, Kind>, public CurveShape {
protected:
    using Base = CurveBase<Derived, SegmentState, Kind>;
    using Base::state_;

public:
    using State = SegmentState;
    static constexpr bool kRotates = true;
    static constexpr bool kArea = false;

    static void Persist(StreamIO& io, State& s) {
        io.Flag(s.empty).Value(s.from.X).Value(s.from.Y).Value(s.to.X).Value(s.to.Y);
        // Only the arc class stores centre and direction. The kind itself is not in the stream, so
        // the next line sets it from the class.
        if (Derived::kArc) io.Value(s.seg.center.X).Value(s.seg.center.Y).Flag(s.seg.ccw);
        s.seg.arc = Derived::kArc;
        io.Object(s.reference);
    }
    static void Xml(XmlIO& io, State& s) {
        std::vector<Part> parts;
        if (!s.empty) parts.push_back(AsPart(s));
        String text = PartsText(parts);
        if (io.Text(u"Points", text, !s.empty) && !io.writing()) {
            // The number of parts and of vertices is tested before their contents are read. The
            // kind must match the class: a line's text is a bad value for an arc, and the other
            // way round.
            if (!ParseParts(text, &parts) || parts.size() != 1 || parts[0].points.size() != 2 ||
                parts[0].segs[0].arc != Derived::kArc)
                return io.Fail(XML_E_BADVALUE);
            s.from = parts[0].points[0];
            s.to = parts[0].points[1];
            s.seg = parts[0].segs[0];
            s.empty = false;
        }
        s.seg.arc = Derived::kArc;
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
    }
    // Does not look at the empty flag; callers that may meet an empty segment test it themselves.
    static Part AsPart(const State& s) {
        Part p;
        p.points = {s.from, s.to};
        p.segs = {s.seg};
        return p;
    }
    static Chain ChainOf(const State& s) {
        Chain chain;
        if (!s.empty) chain.Add(AsPart(s));
        return chain;
    }
    // kArea is false for segments, so the area sum is not run on them; CurveBase still needs this
    // function to compile.
    static std::vector<Part> PartsOf(const State& s) { return {AsPart(s)}; }
    static void Reverse(State& s) {
        std::swap(s.from, s.to);
        // Travelled from its other end, an arc turns the opposite way; the centre stays.
        s.seg.ccw = !s.seg.ccw;
    }
    static bool Closed(const State& s) { return SamePoint(s.from, s.to); }
    static WKSEnvelope Bounds(const State& s) {
        // AsPart gives two vertices in every case, so points[0] below exists. An arc is densified
        // in this local part so that its bulge counts.
        Part p = AsPart(s);
        if (s.seg.arc) DensifyPart(p, 0, 0);
        WKSEnvelope b{p.points[0].X, p.points[0].Y, p.points[0].X, p.points[0].Y};
        for (const WKSPoint& v : p.points) {
            b.XMin = std::min(b.XMin, v.X);
            b.YMin = std::min(b.YMin, v.Y);
            b.XMax = std::max(b.XMax, v.X);
            b.YMax = std::max(b.YMax, v.Y);
        }
        return b;
    }
    // An arc alone stays an arc: its three points are transformed.
    static std::vector<WKSPoint> Points(const State& s) {
        // The centre comes third, and SetPoints expects it there.
        if (s.seg.arc) return {s.from, s.to, s.seg.center};
        return {s.from, s.to};
    }
    static void SetPoints(State& s, const std::vector<WKSPoint>& p) {
        s.from = p[0];
        s.to = p[1];
        if (s.seg.arc) s.seg.center = p[2];
    }
    // Nothing is given up here, unlike in CurveObject: the arc keeps its centre, which travels
    // with the ends.
    void PrepareForReshape() {}

    std::vector<Part> ShapeParts() override {
        // No part for an empty segment, which is how AddSegment comes to refuse one.
        if (state_.empty) return {};
        return {AsPart(state_)};
    }
    KELO_RESERVED_BODY(29) KELO_RESERVED_BODY(30)

protected:
    // The coordinates of a point given to PutCoords: it must not be empty.
    static bool CoordsOf(IPoint* p, WKSPoint* out) { return p && p->QueryCoords(&out->X, &out->Y) == S_OK; }
};

class Line final : public SegmentObject<Line, ILineSegment> {
public:
    static constexpr const CLSID& kClsid = CLSID_Line;
    static constexpr const WCHAR* kTypeName = u"Line";
    static constexpr keloGeometryType kType = keloGeometryLine;
    static constexpr bool kArc = false;

    // Between -pi and pi, measured counter-clockwise from the X axis: from (0,0) to (0,5) it is
    // pi/2. An empty line gives 0.
    HRESULT STDMETHODCALLTYPE get_Angle(double* radians) override {
        if (!radians) return E_POINTER;
        *radians = state_.empty ? 0.0 : std::atan2(state_.to.Y - state_.from.Y, state_.to.X - state_.from.X);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PutCoords(IPoint* from, IPoint* to) override {
        WKSPoint a, b;
        if (!from || !to) return E_POINTER;
        // Both points are read before the line changes, so a refused call leaves it as it was.
        if (!CoordsOf(from, &a) || !CoordsOf(to, &b)) return E_INVALIDARG;
        state_.from = a;
        state_.to = b;
        state_.empty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryCoords(IPoint* from, IPoint* to) override {
        if (!from || !to) return E_POINTER;
        PutCentre(state_, state_.empty ? nullptr : &state_.from, from);
        return PutCentre(state_, state_.empty ? nullptr : &state_.to, to);
    }
};

class CircularArc final : public SegmentObject<CircularArc, IArcSegment> {
public:
    static constexpr const CLSID& kClsid = CLSID_CircularArc;
    static constexpr const WCHAR* kTypeName = u"CircularArc";
    static constexpr keloGeometryType kType = keloGeometryCircularArc;
    static constexpr bool kArc = true;

    // An arc is of its kind from the start, so Points and Bounds treat it as one even before
    // coordinates arrive.
    CircularArc() { state_.seg.arc = true; }

    HRESULT STDMETHODCALLTYPE PutCoords(IPoint* center, IPoint* from, IPoint* to,
                                        VARIANT_BOOL counterClockwise) override {
        WKSPoint c, a, b;
        if (!center || !from || !to) return E_POINTER;
        if (!CoordsOf(center, &c) || !CoordsOf(from, &a) || !CoordsOf(to, &b)) return E_INVALIDARG;
        state_.from = a;
        state_.to = b;
        // The end point need not lie at the radius of the start point, as PolarOf takes only its
        // angle. Equal from and to points make a full circle.
        state_.seg = Seg{true, c, counterClockwise != VARIANT_FALSE};
        state_.empty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryCoords(IPoint* center, IPoint* from, IPoint* to,
                                          VARIANT_BOOL* counterClockwise) override {
        if (!center || !from || !to || !counterClockwise) return E_POINTER;
        const bool none = state_.empty;
        PutCentre(state_, none ? nullptr : &state_.seg.center, center);
        PutCentre(state_, none ? nullptr : &state_.from, from);
        *counterClockwise = state_.seg.ccw ? VARIANT_TRUE : VARIANT_FALSE;
        return PutCentre(state_, none ? nullptr : &state_.to, to);
    }
    // The distance from the centre to the from point: centre (0,0) and from (3,4) give 5.
    HRESULT STDMETHODCALLTYPE get_Radius(double* radius) override {
        if (!radius) return E_POINTER;
        *radius = state_.empty ? 0.0 : PolarOf(state_.from, state_.to, state_.seg).r;
        return S_OK;
    }
};

template <class T, class I> HRESULT Made(T* object, I** out) {
    // A new object arrives with one reference of its own. The query adds the caller's and the
    // release drops the first; if the query fails, that release destroys the object.
    HRESULT hr = object->QueryInterface(KCOM_UUIDOF(I), reinterpret_cast<void**>(out));
    object->Release();
    return hr;
}

HRESULT NewSegment(const WKSPoint& a, const WKSPoint& b, const Seg& s, ISpatialReference* reference,
                   ISegment** out) {
    *out = nullptr;
    return GuardAlloc([&]() -> HRESULT {
        if (s.arc) {
            CircularArc* arc = new CircularArc;
            // The inner braces fill the base state: not empty, and the spatial reference of the
            // curve the segment comes from.
            arc->Replace(SegmentState{{false, reference}, a, b, s});
            return Made(arc, out);
        }
        Line* line = new Line;
        line->Replace(SegmentState{{false, reference}, a, b, s});
        return Made(line, out);
    });
}

template <class PartT> HRESULT NewPart(bool ring, const PartT& part, ISpatialReference* reference, IGeometry** out) {
    *out = nullptr;
    return GuardAlloc([&]() -> HRESULT {
        CurveState state;
        state.reference.Reset(reference);
        state.parts.push_back(part);
        // Set by hand because Tidy is not run here: a part without vertices makes an empty path or
        // ring.
        state.empty = part.points.empty();
        if (ring) {
            Ring* r = new Ring;
            r->Replace(std::move(state));
            return Made(r, out);
        }
        Path* p = new Path;
        p->Replace(std::move(state));
        return Made(p, out);
    });
}

// True means that the object is of a kind with an area, even if no ring was added because it is
// empty. Rings are appended to area, so callers pass in a fresh one.
bool AreaOfObject(IUnknown* object, Area* area) {
    keloGeometryType type = keloGeometryNull;
    ComPtr<IGeometry> g = QueryAs<IGeometry>(object);
    if (!g || FAILED(g->get_GeometryType(&type))) return false;
    // An envelope without coordinates adds no ring but still counts as an area, so a union with it
    // is possible.
    if (type == keloGeometryEnvelope) {
        ComPtr<IEnvelope> e = QueryAs<IEnvelope>(object);
        double x0, y0, x1, y1;
        if (e && e->QueryCoords(&x0, &y0, &x1, &y1) == S_OK)
            area->push_back({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
        return true;
    }
    if (type == keloGeometryBag) {
        ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(object);
        LONG n = 0;
        if (!parts || FAILED(parts->get_GeometryCount(&n))) return false;
        Area all;
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IGeometry> part;
            Area one;
            // Members are joined one after the other, so ground that two of them share counts
            // once. A member without an area is passed over, and a bag inside the bag is handled
            // by the same call.
            if (SUCCEEDED(parts->get_Geometry(i, &part)) && AreaOfObject(part.get(), &one))
                all = OverlayAreas(all, one, AreaOverlay::Union);
        }
        area->insert(area->end(), all.begin(), all.end());
        return true;
    }
    if (type != keloGeometryPolygon && type != keloGeometryRing) return false;
    for (Part& p : PartsOfObject(object)) {
        // Area rings hold points only, so an arc must be densified before its centre is left
        // behind.
        if (HasArcs(p)) DensifyPart(p, 0, 0);
        area->push_back(std::move(p.points));
    }
    return true;
}

// Has no GuardAlloc of its own although it allocates; Overlay calls it from within one.
HRESULT NewAreaPolygon(const Area& area, ISpatialReference* reference, IGeometry** out) {
    *out = nullptr;
    CurveState state;
    state.reference.Reset(reference);
    for (const AreaRing& r : area) {
        // A ring needs two points to have a segment; if none qualifies, the result is an empty
        // polygon rather than a failure.
        if (r.size() < 2) continue;
        Part part;
        part.points = r;
        part.segs.assign(r.size() - 1, Seg{});
        state.parts.push_back(std::move(part));
    }
    state.empty = state.parts.empty();
    Polygon* polygon = new Polygon;
    polygon->Replace(std::move(state));
    return Made(polygon, out);
}

// Constructed when the library is loaded, which registers the classes; a new curve class has to be
// added to this list.
const Classes<Polyline, Polygon, Path, Ring, Line, CircularArc> registered;
// Some callers make a polyline by a second identifier of its class.
const ClassRegistration<Polyline> polylineBySecondName(CLSID_PolylineSecondName);

}  // namespace
}  // namespace ksys

// The counter is shared by all polygons of the process and only grows, so a test should compare
// the values before and after.
KGEOM_API LONG KgeomTestHitTestCount() { return ksys::hitTests.load(); }
