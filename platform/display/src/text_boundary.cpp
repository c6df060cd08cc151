// Text boundaries: the cells and ink boxes of a layout placed at a point,
// on a straight baseline or along a path, in map units or device pixels.
#include "text_boundary.h"

#include "drawing.h"

#include <cmath>
#include <vector>

#include "platform/gdi.h"
#include "value_object.h"

namespace ksys {
namespace {

// Lays text out and places it on a geometry, then derives outlines, word baselines and word texts
// from the result. PlaceText is the core: KindOf sorts the geometry, VerticalShift and Horizontal
// find the offsets, and each glyph is stored as boxes in a frame. Boxes stay in points with y up;
// a frame scales, turns and moves them into output units, and Finish then applies the symbol's
// angle and the device mirroring. Both boundary and baselines read that one placement, so they
// agree, while the word texts need only the layout.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The rings of a boundary, gathered before they go into the polygon.
struct Rings {
    // Every ring is closed, with five points. Corners are placed one by one, so a turned box stays
    // a turned rectangle and does not grow into its envelope.
    std::vector<std::vector<WKSPoint>> rings;
    void Add(const PlacedText& t, const TextFrame& f, const ktext::Box& b) {
        if (b.empty) return;
        rings.push_back({t.Finish(f.Place(b.xmin, b.ymin)), t.Finish(f.Place(b.xmin, b.ymax)),
                         t.Finish(f.Place(b.xmax, b.ymax)), t.Finish(f.Place(b.xmax, b.ymin)),
                         t.Finish(f.Place(b.xmin, b.ymin))});
    }
};

// Touching edges count as inside. An empty outer box contains nothing; an empty inner one is not
// tested here, so callers check for it first.
bool Contains(const ktext::Box& outer, const ktext::Box& inner) {
    return !outer.empty && inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
           inner.ymax <= outer.ymax;
}

// Where the block of lines sits about its baseline anchor: the vertical
// shift of every baseline.
double VerticalShift(const ktext::Layout& l, LONG vertical) {
    // The first baseline is at 0 and y runs up, so later baselines are negative. With ascender 10,
    // descender 3 and a last baseline of -12, the block runs from 10 to -15, and the shifts for 0,
    // 1, 3 and the default are -10, 2.5, 15 and 12.
    const double top = l.ascender;
    const double lastBaseline = l.lines.empty() ? 0 : l.lines.back().baseline;
    const double bottom = lastBaseline - l.descender;
    switch (vertical) {
    case 0:
        return -top;
    case 1:
        return -(top + bottom) / 2;
    case 3:
        return -bottom;
    default:  // 2 and any other value: the last line's baseline
        return -lastBaseline;
    }
}

// The start of a line along a baseline of a length (none for a point:
// negative), and the extra space between two glyphs of a spread line.
void Horizontal(LONG horizontal, double width, size_t glyphs, double length, bool centred, double* start,
                double* extra) {
    *extra = 0;
    // A point has no length to align within, so the text is aligned about 0 itself.
    const bool anchored = length < 0;
    // The origin of a straight baseline is its midpoint, that of a path its start. Centring 60
    // points of text on a length of 100 thus starts at -30 on a baseline but at 20 on a path.
    const double from = anchored ? 0 : centred ? -length / 2 : 0;
    const double span = anchored ? 0 : length;
    switch (horizontal) {
    case 1:
        *start = anchored ? -width / 2 : from + (span - width) / 2;
        return;
    case 2:
        *start = anchored ? -width : from + span - width;
        return;
    case 3:
        *start = from;
        // The slack is shared among the gaps: 60 points of five glyphs on 100 give 40 / 4 = 10
        // each. Text wider than the line gives a negative extra and draws the glyphs together. A
        // single glyph has no gap and is centred instead; on a point the text starts at 0, as in
        // the default case.
        if (!anchored && glyphs > 1) *extra = (span - width) / double(glyphs - 1);
        else if (!anchored) *start = from + (span - width) / 2;
        return;
    default:
        *start = from;
        return;
    }
}

// The geometry's kind for placing text.
enum class Kind { Point, Baseline, Path };

// Tries the kinds from simple to general: a point, an envelope (which stands for its centre), one
// straight segment, then any other curve. For the first two, *length is left alone, so the
// caller's negative value goes on to mean "no length".
HRESULT KindOf(IGeometry* g, Kind* kind, WKSPoint* anchor, double* length) {
    if (ComPtr<IPoint> p = QueryAs<IPoint>(g)) {
        *kind = Kind::Point;
        return p->QueryCoords(&anchor->X, &anchor->Y) == S_OK ? S_OK : E_INVALIDARG;
    }
    if (ComPtr<IEnvelope> e = QueryAs<IEnvelope>(g)) {
        double x0, y0, x1, y1;
        if (e->QueryCoords(&x0, &y0, &x1, &y1) != S_OK) return E_INVALIDARG;
        *kind = Kind::Point;
        *anchor = {(x0 + x1) / 2, (y0 + y1) / 2};
        return S_OK;
    }
    ComPtr<IPointCollection> points = QueryAs<IPointCollection>(g);
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(g);
    ComPtr<ICurve> curve = QueryAs<ICurve>(g);
    if (!curve) return E_INVALIDARG;
    LONG n = 0, count = 0;
    // Both counts are needed, since the case below takes exactly two points as the ends of the one
    // segment.
    if (points && SUCCEEDED(points->get_PointCount(&n)) && n == 2 && segments &&
        SUCCEEDED(segments->get_SegmentCount(&count)) && count == 1) {
        ComPtr<ISegment> first;
        // A single arc also has one segment and two points; the test for a line segment sends it
        // on to be treated as a path.
        if (SUCCEEDED(segments->get_Segment(0, &first)) && QueryAs<ILineSegment>(first.get())) {
            WKSPoint p[2];
            if (FAILED(points->QueryWKSPoints(0, 2, p))) return E_INVALIDARG;
            *kind = Kind::Baseline;
            *anchor = {(p[0].X + p[1].X) / 2, (p[0].Y + p[1].Y) / 2};
            *length = std::hypot(p[1].X - p[0].X, p[1].Y - p[0].Y);
            return S_OK;
        }
    }
    *kind = Kind::Path;
    HRESULT hr = curve->get_Length(length);
    if (FAILED(hr)) return hr;
    ComPtr<IPoint> centre;
    // The centre is only the pivot for the symbol's angle, so failing to get one is no error: the
    // anchor then stays as the caller set it.
    if (ComPtr<IPolycurve> c = QueryAs<IPolycurve>(g); c && SUCCEEDED(c->get_CenterPoint(&centre)) && centre)
        centre->QueryCoords(&anchor->X, &anchor->Y);
    return S_OK;
}

}  // namespace

bool PlacedText::CellCentre(WKSPoint* centre) const {
    // Gathers finished corners, not boxes, because the envelope must be that of the text after
    // turning. Along a path there are no line cells, and the glyph cells alone decide.
    ktext::Box all;
    auto add = [&](const TextFrame& f, const ktext::Box& b) {
        if (b.empty) return;
        for (const WKSPoint& corner : {f.Place(b.xmin, b.ymin), f.Place(b.xmin, b.ymax), f.Place(b.xmax, b.ymax),
                                       f.Place(b.xmax, b.ymin)}) {
            const WKSPoint p = Finish(corner);
            all.Add(ktext::Box::Of(p.X, p.Y, p.X, p.Y));
        }
    };
    for (const PlacedLine& line : lines) add(frames[line.frame], line.cell);
    for (const PlacedGlyph& g : glyphs) add(frames[g.frame], g.cell);
    // The output is left untouched when there is no cell.
    if (all.empty) return false;
    *centre = {(all.xmin + all.xmax) / 2, (all.ymin + all.ymax) / 2};
    return true;
}

// Allocations here are not guarded, so the callers in this file run it inside GuardAlloc. The
// placed glyphs point into placed->layout: they hold only as long as that layout does, and a copy
// of the result would still point into the original.
HRESULT PlaceText(const TextPlacement& p, std::u16string_view text, LONG hDC, ITransformation* t,
                  IGeometry* geometry, PlacedText* placed) {
    if (!geometry || !placed) return E_POINTER;
    VARIANT_BOOL empty = VARIANT_FALSE;
    // Returns before *placed is reset, as do the failures up to KindOf, so a reused object would
    // still hold its earlier text.
    if (SUCCEEDED(geometry->get_IsEmpty(&empty)) && empty) return S_FALSE;
    double factor = 1;
    bool device = false;
    HRESULT hr = UnitsPerPoint(hDC, t, &factor, &device);
    if (FAILED(hr)) return hr;
    Kind kind;
    WKSPoint anchor{};
    // Negative means "no length" to Horizontal; KindOf replaces it for baselines and paths.
    double length = -1;
    hr = KindOf(geometry, &kind, &anchor, &length);
    if (FAILED(hr)) return hr;
    PlacedText& out = *placed;
    out = PlacedText{};
    if (!ktext::LayOut(text, p.style, &out.layout)) return E_FAIL;
    out.anchor = anchor;
    out.turn = p.angle * kRadiansPerDegree;
    out.device = device;
    const ktext::Layout& layout = out.layout;
    const double shift = VerticalShift(layout, p.vertical);
    if (kind != Kind::Path) {
        // One frame serves all lines. Its turn is 0 because the symbol's angle is left to Finish.
        out.frames.push_back({anchor, factor, 0});
        // The layout is in points, so the length is brought to points too: 200 units at 2 per
        // point are 100. A factor of 0 would divide by zero, and the text is then aligned as on a
        // point.
        const double span = kind == Kind::Baseline && factor != 0 ? length / factor : -1;
        for (const ktext::Line& line : layout.lines) {
            double start, extra;
            Horizontal(p.horizontal, line.width, line.glyphs.size(), span, true, &start, &extra);
            const double dx = start + p.xOffset, dy = shift + p.yOffset;
            // The extra space falls between glyphs only, so five glyphs with 10 extra widen the
            // line's cell by 40, not 50.
            const double spread = extra * double(line.glyphs.empty() ? 0 : line.glyphs.size() - 1);
            out.lines.push_back({0,
                                 ktext::Box::Of(line.cell.xmin + dx, line.cell.ymin + dy,
                                                line.cell.xmax + spread + dx, line.cell.ymax + dy),
                                 line.glyphs.size()});
            for (size_t k = 0; k < line.glyphs.size(); ++k) {
                const ktext::Glyph& g = line.glyphs[k];
                // Each glyph carries the gaps before it: the third one, k = 2, moves by twice the
                // extra.
                const double gx = dx + extra * double(k);
                out.glyphs.push_back({&g, 0, g.x + gx, g.y + dy, line.baseline + dy, g.cell.Moved(gx, dy),
                                      g.ink.Moved(gx, dy)});
            }
        }
        return S_OK;
    }
    // Each glyph's cell, centred on the point of the path under the middle
    // of its advance and turned to the path's direction there.
    out.alongPath = true;
    // Cannot be null here, since KindOf gives Path only to a geometry that has this interface.
    ComPtr<ICurve> curve = QueryAs<ICurve>(geometry);
    ComPtr<IPoint> at;
    ComPtr<ILineSegment> tangent;
    // One point and one line are created up front and refilled for each glyph.
    hr = TsCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, at.out());
    if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_Line, nullptr, CLSCTX_INPROC_SERVER, IID_ILineSegment, tangent.out());
    if (FAILED(hr)) return hr;
    const double span = factor != 0 ? length / factor : 0;
    for (const ktext::Line& line : layout.lines) {
        double start, extra;
        Horizontal(p.horizontal, line.width, line.glyphs.size(), span, false, &start, &extra);
        // Only the vertical part moves the boxes, and so lifts glyphs at right angles to the path;
        // the x offset goes into the distance along it instead.
        const double dy = shift + p.yOffset;
        for (size_t k = 0; k < line.glyphs.size(); ++k) {
            const ktext::Glyph& g = line.glyphs[k];
            const double middle = (g.cell.xmin + g.cell.xmax) / 2;
            // Summed in points, then scaled to the path's units: start 20, two gaps of 10 and a
            // middle of 25 make 65 points, or 130 units at 2 per point. Text wider than the path
            // gives distances before its start or past its end.
            const double along = (start + p.xOffset + extra * double(k) + middle) * factor;
            WKSPoint on{};
            double angle = 0;
            hr = curve->QueryTangent(keloExtendTangents, along, VARIANT_FALSE, 1.0, tangent.get());
            if (SUCCEEDED(hr)) hr = tangent->QueryFromPoint(at.get());
            if (SUCCEEDED(hr)) hr = at->QueryCoords(&on.X, &on.Y);
            if (SUCCEEDED(hr)) hr = tangent->get_Angle(&angle);
            if (FAILED(hr)) return hr;
            // Each glyph gets its own frame, as position and direction differ from glyph to glyph.
            // The push must come first, because the glyph below stores the index of the last
            // frame.
            out.frames.push_back({on, factor, angle});
            // Moving everything by -middle puts the centre of the cell on the frame's origin, so
            // the glyph turns about the point found on the path.
            out.glyphs.push_back({&g, out.frames.size() - 1, g.x - middle, g.y + dy, line.baseline + dy,
                                  g.cell.Moved(-middle, dy), g.ink.Moved(-middle, dy)});
        }
    }
    return S_OK;
}

HRESULT QueryTextBoundary(const TextPlacement& p, std::u16string_view text, LONG hDC, ITransformation* t,
                          IGeometry* geometry, IPolygon* boundary) {
    if (!geometry || !boundary) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        // Emptied before anything can fail, so the caller never sees an old outline next to an
        // error.
        HRESULT hr = boundary->SetEmpty();
        if (FAILED(hr)) return hr;
        PlacedText placed;
        hr = PlaceText(p, text, hDC, t, geometry, &placed);
        // S_FALSE, an empty geometry, becomes success with an empty polygon.
        if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
        Rings rings;
        if (!placed.alongPath) {
            // Counts through all lines, since the glyphs lie in one list in line order. The inner
            // loop must therefore step over every glyph, even when it adds no ring.
            size_t next = 0;
            for (const PlacedLine& line : placed.lines) {
                const TextFrame& f = placed.frames[line.frame];
                // A line without glyphs still gives its line cell in glyph mode, or it would leave
                // no trace in the boundary.
                if (!p.glyphCells || line.glyphs == 0) rings.Add(placed, f, line.cell);
                for (size_t k = 0; k < line.glyphs; ++k) {
                    const PlacedGlyph& g = placed.glyphs[next++];
                    if (p.glyphCells) rings.Add(placed, f, g.cell);
                    // Ink gets a ring of its own only where it sticks out of its cell: ink from -1
                    // to 9 over a cell from 0 to 10 does.
                    if (!g.ink.empty && !Contains(p.glyphCells ? g.cell : line.cell, g.ink)) rings.Add(placed, f, g.ink);
                }
            }
        } else {
            for (const PlacedGlyph& g : placed.glyphs) {
                const TextFrame& f = placed.frames[g.frame];
                rings.Add(placed, f, g.cell);
                if (!g.ink.empty && !Contains(g.cell, g.ink)) rings.Add(placed, f, g.ink);
            }
        }
        return PutRings(boundary, rings.rings, geometry);
    });
}


namespace {

// The word of every code unit (-1: white space, and all after a NUL).
std::vector<int> WordNumbers(std::u16string_view text) {
    // For "ab cd" the result is 0, 0, -1, 1, 1.
    std::vector<int> word(text.size(), -1);
    int next = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        if (IsTextWhiteSpace(text[i])) {
            inWord = false;
            continue;
        }
        if (!inWord) ++next;
        inWord = true;
        word[i] = next - 1;
    }
    return word;
}

}  // namespace

HRESULT QueryWordBaselines(const TextPlacement& p, std::u16string_view text, LONG hDC, ITransformation* t,
                           IGeometry* geometry, std::vector<std::vector<WKSPoint>>* words) {
    if (!geometry || !words) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        words->clear();
        PlacedText placed;
        HRESULT hr = PlaceText(p, text, hDC, t, geometry, &placed);
        if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
        const std::vector<int> word = WordNumbers(text);
        // Runs of glyphs of one word, in visual order: from the start of the
        // first glyph's cell to the end of the last one's, on the baseline.
        int current = -1;
        const PlacedGlyph* first = nullptr;
        const PlacedGlyph* last = nullptr;
        // Closes the current run. It does nothing before the first glyph or for white space, whose
        // number is -1.
        auto flush = [&] {
            if (current < 0 || !first) return;
            const TextFrame& f0 = placed.frames[first->frame];
            const TextFrame& f1 = placed.frames[last->frame];
            // Start and end use their own frames: along a path these differ, and the result is the
            // straight line between the two ends.
            words->push_back({placed.Finish(f0.Place(first->cell.xmin, first->baseline)),
                              placed.Finish(f1.Place(last->cell.xmax, last->baseline))});
        };
        for (const PlacedGlyph& g : placed.glyphs) {
            const uint32_t unit = g.glyph ? g.glyph->cluster : 0;
            // The glyph's cluster is used as an index into the text, which ties it to a word
            // whatever the visual order.
            const int w = unit < word.size() ? word[unit] : -1;
            if (w != current) {
                flush();
                current = w;
                first = &g;
            }
            last = &g;
        }
        // The last word has no following glyph to close it.
        flush();
        return S_OK;
    });
}

// Uses only the style of the placement, so it needs neither a geometry nor a device.
HRESULT VisualWordTexts(const TextPlacement& p, std::u16string_view text, std::vector<std::u16string>* words) {
    if (!words) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        words->clear();
        ktext::Layout layout;
        if (!ktext::LayOut(text, p.style, &layout)) return E_FAIL;
        const std::vector<int> word = WordNumbers(text);
        for (const ktext::Line& line : layout.lines) {
            int current = -1;
            for (const ktext::Glyph& g : line.glyphs) {
                const int w = g.cluster < word.size() ? word[g.cluster] : -1;
                // White space also resets current, so the next glyph of a word starts a new entry.
                if (w == current || w < 0) {
                    current = w;
                    continue;
                }
                current = w;
                std::u16string units;
                // The units are collected in text order, not glyph order, so a right-to-left word
                // keeps its normal spelling; only the sequence of the words is visual.
                for (size_t i = 0; i < text.size(); ++i)
                    if (word[i] == w) units += text[i];
                words->push_back(std::move(units));
            }
        }
        return S_OK;
    });
}

}  // namespace ksys
