// Text laid out inside areas: lines broken to the room of each area, from
// its top down, placed by the alignment (see platform/frame_decorations.h).
#include "text_flow.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi.h"
#include "value_object.h"

namespace ksys {
namespace {

keloGeometryType TypeOf(IUnknown* g) {
    keloGeometryType type = keloGeometryNull;
    ComPtr<IGeometry> geometry = QueryAs<IGeometry>(g);
    if (!geometry || FAILED(geometry->get_GeometryType(&type))) return keloGeometryNull;
    return type;
}

// The parts of an area in the order the text fills them.
std::vector<ComPtr<IGeometry>> PartsOf(IGeometry* area) {
    std::vector<ComPtr<IGeometry>> parts;
    if (TypeOf(area) != keloGeometryBag) {
        parts.emplace_back(area);
        return parts;
    }
    ComPtr<IGeometryCollection> bag = QueryAs<IGeometryCollection>(area);
    LONG n = 0;
    if (!bag || FAILED(bag->get_GeometryCount(&n))) return parts;
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IGeometry> part;
        const keloGeometryType t = SUCCEEDED(bag->get_Geometry(i, &part)) ? TypeOf(part.get()) : keloGeometryNull;
        if (t == keloGeometryEnvelope || t == keloGeometryPolygon) parts.push_back(part);
    }
    return parts;
}

bool Box(IGeometry* g, WKSEnvelope* box) {
    ComPtr<IEnvelope> e;
    return g && SUCCEEDED(g->get_Envelope(&e)) && e && e->QueryCoords(&box->XMin, &box->YMin, &box->XMax, &box->YMax) == S_OK;
}

// The room of a polygon across a band of heights: the x extent of their
// intersection (false when they do not meet).
bool RoomIn(IGeometry* polygon, const WKSEnvelope& box, double y0, double y1, double* left, double* right) {
    ComPtr<IEnvelope> band;
    TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_INPROC_SERVER, IID_IEnvelope, band.out());
    ComPtr<IGeometryTopology> topology = QueryAs<IGeometryTopology>(polygon);
    if (!band || !topology) return false;
    const double wide = box.XMax - box.XMin + 1;
    band->PutCoords(box.XMin - wide, std::min(y0, y1), box.XMax + wide, std::max(y0, y1));
    ComPtr<IGeometry> met;
    WKSEnvelope b;
    if (FAILED(topology->Intersect(band.As<IGeometry>().get(), keloGeometry2Dimension, &met)) || !Box(met.get(), &b))
        return false;
    *left = b.XMin;
    *right = b.XMax;
    return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u3000'; }

// One line of the text between breaks, with the advance of each code unit
// (points, the advances of the glyphs it starts).
struct HardLine {
    std::u16string text;
    std::vector<double> advance;
    size_t next = 0;  // what is not laid out yet starts here
};

HardLine Measure(std::u16string_view text, const ktext::Style& style) {
    HardLine h;
    h.text.assign(text);
    h.advance.assign(text.size(), 0.0);
    ktext::Layout layout;
    if (!text.empty() && ktext::LayOut(text, style, &layout))
        for (const ktext::Line& line : layout.lines)
            for (const ktext::Glyph& g : line.glyphs)
                if (g.cluster < h.advance.size()) h.advance[g.cluster] += g.advance;
    return h;
}

// The next piece of a line that fits a room (points): up to the last blank
// that keeps it within the room, else as many code units as fit (at least
// one). Leading blanks are passed over. Answers the piece; moves next on.
std::u16string TakeLine(HardLine& h, double room) {
    size_t at = h.next;
    while (at < h.text.size() && IsBlank(h.text[at])) ++at;
    double width = 0;
    size_t end = at, lastBreak = std::u16string::npos;
    while (end < h.text.size()) {
        if (IsBlank(h.text[end])) lastBreak = end;
        if (width + h.advance[end] > room && !IsBlank(h.text[end])) break;
        width += h.advance[end];
        ++end;
    }
    size_t stop = end;
    if (end < h.text.size() && lastBreak != std::u16string::npos && lastBreak > at) stop = lastBreak;
    if (stop == at && at < h.text.size()) stop = at + 1;  // a glyph wider than the room still goes
    // Not into the middle of a surrogate pair.
    if (stop < h.text.size() && stop > at + 1 && (h.text[stop] & 0xFC00) == 0xDC00) --stop;
    std::u16string piece = h.text.substr(at, stop - at);
    while (!piece.empty() && IsBlank(piece.back())) piece.pop_back();
    h.next = stop;
    return piece;
}

bool Done(const HardLine& h) {
    size_t at = h.next;
    while (at < h.text.size() && IsBlank(h.text[at])) ++at;
    return at >= h.text.size();
}

}  // namespace

bool IsTextArea(IGeometry* geometry) {
    keloGeometryType t = TypeOf(geometry);
    if (t == keloGeometryBag) {
        ComPtr<IGeometry> first;
        if (ComPtr<IGeometryCollection> bag = QueryAs<IGeometryCollection>(geometry)) bag->get_Geometry(0, &first);
        t = TypeOf(first.get());
    }
    return t == keloGeometryEnvelope || t == keloGeometryPolygon;
}

HRESULT AreaBoundary(IGeometry* area, IPolygon* boundary) {
    ComPtr<IGeometryTopology> empty;
    TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_INPROC_SERVER, IID_IGeometryTopology, empty.out());
    if (!empty) return E_FAIL;
    ComPtr<IGeometry> united;
    HRESULT hr = empty->Union(area, &united);
    if (FAILED(hr)) return hr;
    ComPtr<IClone> into = QueryAs<IClone>(boundary), from = QueryAs<IClone>(united.get());
    if (!into || !from) return E_NOINTERFACE;
    return into->Assign(from.get());
}

HRESULT FlowText(const TextPlacement& p, std::u16string_view text, double margin, LONG hDC,
                 ITransformation* transformation, IGeometry* area, std::vector<FlowedLine>* lines) {
    lines->clear();
    if (!IsTextArea(area)) return E_INVALIDARG;
    // Map units per point, and whether y runs downwards (device pixels).
    double f = 1.0;
    bool device = false;
    if (ComPtr<IDisplayTransformation> display = QueryAs<IDisplayTransformation>(transformation)) {
        HRESULT hr = display->ConvertDistance(1.0, &f);
        if (FAILED(hr)) return hr;
    } else {
        const int dpi = GetDeviceCaps(kgdi::FromLong(hDC), LOGPIXELSY);
        f = (dpi > 0 ? dpi : 96) / 72.0;
        device = true;
    }
    if (!(f > 0)) return S_OK;
    ktext::Layout metrics;
    if (!ktext::LayOut(u"X", p.style, &metrics)) return E_FAIL;
    const double ascender = metrics.ascender * f, descender = metrics.descender * f;
    const double step = (metrics.lineHeight + p.style.leading) * f, inset = margin * f;

    std::vector<HardLine> pending;
    for (auto [start, length] : ktext::SplitTextLines(text, p.style.breakCharacter))
        pending.push_back(Measure(text.substr(start, length), p.style));
    size_t current = 0;

    for (const ComPtr<IGeometry>& part : PartsOf(area)) {
        if (current >= pending.size()) break;
        WKSEnvelope box;
        if (!Box(part.get(), &box)) continue;
        const bool polygon = TypeOf(part.get()) == keloGeometryPolygon;
        // Baselines from the top of the inset area down; down is -y on a
        // map, +y on a device.
        const double down = device ? 1.0 : -1.0;
        const double top = device ? box.YMin + inset : box.YMax - inset;
        const double bottom = device ? box.YMax - inset : box.YMin + inset;
        for (double baseline = top + down * ascender; current < pending.size(); baseline += down * step) {
            const double under = baseline + down * descender;
            if (device ? under > bottom : under < bottom) break;
            double left = box.XMin, right = box.XMax;
            if (polygon && !RoomIn(part.get(), box, baseline - down * ascender, under, &left, &right)) continue;
            left += inset;
            right -= inset;
            if (!(right > left)) continue;
            HardLine& h = pending[current];
            FlowedLine line;
            line.text = TakeLine(h, (right - left) / f);
            if (Done(h)) ++current;
            ktext::Layout laid;
            double width = 0;
            if (!line.text.empty() && ktext::LayOut(line.text, p.style, &laid)) width = laid.width * f;
            double x = left;
            if (p.horizontal == 1) x = (left + right - width) / 2;
            else if (p.horizontal == 2) x = right - width;
            line.origin = {x, baseline};
            lines->push_back(std::move(line));
        }
    }
    return S_OK;
}

}  // namespace ksys
