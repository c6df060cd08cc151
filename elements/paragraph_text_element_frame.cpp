// The paragraph text element's frame: accepting it, the circle test, the
// columns cut out of it, its decorations' drawing and outline, the shadow's
// growth, the trackers, and the device resolution that column gaps and
// margins are measured with.
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "elements/paragraph_text_element.h"
#include "features/annotation/symbol_helpers.h"
#include "framework/value_object.h"
#include "platform/gdi_devices.h"

namespace grivex {

namespace {

// Takes a paragraph's frame, cuts it into column areas for the text, and draws and outlines it
// together with its shadow, background and border. Draw runs the main path: BuildColumns makes the
// text area through AddColumns and ColumnEdges, DrawFrame lays down the decorations, and the text
// goes on top. Column gaps and margins are measured on the held display_, which Draw fills in when
// none is held, before it builds columns. QueryOutline unions the decorations' outlines with the
// text's, and the trackers take either that outline or the merged frame as their geometry.
constexpr double kPi = 3.141592653589793;

// The creation result is dropped here, so a failure shows only as a null pointer and callers have
// to test for it.
template <class I> ComPtr<I> NewObject(REFCLSID clsid) {
    ComPtr<I> made;
    TsCreateInstance(clsid, nullptr, CLSCTX_ALL, KCOM_UUIDOF(I), made.out());
    return made;
}

// A geometry whose type cannot be read counts as keloGeometryNull, so callers can branch on the
// answer without handling an error: put_Geometry then refuses it and BuildColumns treats it as a
// frame without columns.
keloGeometryType TypeOf(IUnknown* geometry) {
    keloGeometryType type = keloGeometryNull;
    ComPtr<IGeometry> g = QueryAs<IGeometry>(geometry);
    if (!g || FAILED(g->get_GeometryType(&type))) return keloGeometryNull;
    return type;
}

// The part that stands for a bag: its first (null for an empty bag).
ComPtr<IGeometry> FirstPart(IGeometry* bag) {
    ComPtr<IGeometry> first;
    if (ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(bag)) parts->get_Geometry(0, &first);
    return first;
}

// A new polygon of an envelope's rectangle.
ComPtr<IPolygon> RectanglePolygon(IEnvelope* envelope) {
    // Null when the polygon cannot be made or does not take the rectangle; put_Geometry fails on
    // that, while the column cutting and MergedFrame leave the part out.
    ComPtr<IPolygon> polygon = NewObject<IPolygon>(CLSID_Polygon);
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(polygon.get());
    if (!segments || FAILED(segments->SetRectangle(envelope))) return {};
    return polygon;
}

// The monitor height in inches, read from the settings once per process.
std::unique_ptr<std::once_flag> heightRead = std::make_unique<std::once_flag>();
double monitorHeight = 0.0;

double MonitorHeight() {
    std::call_once(*heightRead, [] {
        // The setting is in millimetres: 300 becomes about 11.81 inches. A value of 0 stays 0,
        // which GetDeviceResolution takes as no known height.
        const LONG millimetres = TsRegGetInteger(u"Software\\KELO\\Brisel\\Settings\\Monitor", u"Height", 0);
        monitorHeight = ConvertUnits(double(millimetres), keloMillimeters, keloInches);
    });
    return monitorHeight;
}

// A distance in points in the transformation's map units, or in the device
// context's pixels without one.
double PointsToDisplayUnits(HDC dc, IDisplayTransformation* transformation, double points) {
    if (transformation) {
        double converted = 0.0;
        transformation->ConvertDistance(points, &converted);
        return converted;
    }
    // An inch has 72 points, so 5 points at 96 dots per inch give 96 / 72.0 * 5, about 6.67
    // pixels. The divisor is a double so that the division keeps its fraction.
    return GetDeviceResolution(dc) / 72.0 * points;
}

}  // namespace

// A std::once_flag cannot be reset, so a fresh one takes its place and the next MonitorHeight call
// reads again. Nothing locks the swap: it must not overlap a resolution request on another thread.
void ParagraphTextElementTestForgetMonitorHeight() { heightRead = std::make_unique<std::once_flag>(); }

LONG GetDeviceResolution(HDC dc) {
    // The height is known for the monitor alone, so it is used just for a context that belongs to
    // a window. A memory or metafile context is not of type OBJ_DC and goes by its logical pixels
    // per inch.
    const double height = MonitorHeight();
    double resolution;
    // A height of 0 or below says nothing of the monitor.
    if (height > 0 && GetObjectType(dc) == OBJ_DC && WindowFromDC(dc)) {
        // Pixels over inches, rounded to the nearest whole number with halves away from zero: 1080
        // pixels on 11.81 inches give 91.4, plus 0.5 is 91.9, cut to 91.
        const double r = GetDeviceCaps(dc, VERTRES) / height;
        resolution = std::trunc(r < 0 ? r - 0.5 : r + 0.5);
        // Clamped while still a double, because converting a value outside LONG's range would be
        // undefined.
        resolution = std::min<double>(std::max<double>(resolution, std::numeric_limits<LONG>::min()),
                                      std::numeric_limits<LONG>::max());
    } else {
        resolution = GetDeviceCaps(dc, LOGPIXELSY);
    }
    // Callers scale distances by this number, so a resolution of 0 would shrink every gap and
    // margin measured in pixels to nothing.
    return resolution == 0 ? 300 : LONG(resolution);
}

bool AreSegmentsParallel(ISegmentCollection* segments, LONG i, LONG j) {
    ComPtr<ISegment> a, b;
    // A segment that cannot be fetched, or one that is not a straight line, makes the pair not
    // parallel rather than an error.
    if (!segments || FAILED(segments->get_Segment(i, &a)) || FAILED(segments->get_Segment(j, &b))) return false;
    ComPtr<ILineSegment> la = QueryAs<ILineSegment>(a.get()), lb = QueryAs<ILineSegment>(b.get());
    double x = 0, y = 0;
    if (!la || !lb || FAILED(la->get_Angle(&x)) || FAILED(lb->get_Angle(&y))) return false;
    // Angles of 0 or below move up by a half turn, so opposite directions meet: -3π/4 becomes π/4,
    // equal to a line running the other way at π/4.
    if (x <= 0) x += kPi;
    if (y <= 0) y += kPi;
    // Directions a half turn apart are one direction: compare both ways round.
    const double d = std::fabs(x - y);
    // Near the seam the plain difference is not enough: angles of 1e-9 and -1e-9 become 1e-9 and
    // just under π, so d is almost π, and π - d shows that they agree.
    return std::min(d, std::fabs(kPi - d)) < 1e-6;
}

bool IsParallelogramFrame(IUnknown* polygon) {
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(polygon);
    LONG n = 0;
    if (!segments || FAILED(segments->get_SegmentCount(&n)) || n != 4) return false;
    // In a ring of four segments, 0 and 2 lie opposite each other, as do 1 and 3. Rectangles pass
    // this test too.
    return AreSegmentsParallel(segments.get(), 0, 2) && AreSegmentsParallel(segments.get(), 1, 3);
}

// ---------------------------------------------------------------- the frame
HRESULT ParagraphTextElement::put_Geometry(IGeometry* given) {
    if (!given) return E_POINTER;
    // Checked before the geometry is looked at, so a blocked element gives E_FAIL even for a type
    // it would refuse with E_INVALIDARG.
    if (IsEditBlocked()) return E_FAIL;
    ComPtr<IGeometry> frame(given);
    switch (TypeOf(given)) {
    case keloGeometryEnvelope: {
        // An envelope is not stored as such but as a four-sided polygon, so the frame that
        // get_Geometry later gives is a polygon, and IsParallelogramFrame can recognise it.
        ComPtr<IPolygon> polygon = RectanglePolygon(QueryAs<IEnvelope>(given).get());
        if (!polygon) return E_FAIL;
        if (ComPtr<IConstructPolygon> construct = QueryAs<IConstructPolygon>(polygon.get()))
            construct->ConstructOriented(VARIANT_TRUE);
        ComPtr<ISpatialReference> reference;
        // The new polygon has no reference of its own. The envelope's goes onto it before the
        // snap, since snapping moves coordinates onto the grid of the reference the geometry
        // holds.
        given->get_SpatialReference(&reference);
        frame = QueryAs<IGeometry>(polygon.get());
        frame->putref_SpatialReference(reference.get());
        frame->SnapToSpatialReference();
        break;
    }
    case keloGeometryPolygon:
    case keloGeometryBag:
        break;
    default:
        return E_INVALIDARG;
    }
    return TextElement::put_Geometry(frame.get());
}

HRESULT ParagraphTextElement::get_FixedAspectRatio(VARIANT_BOOL* fixed) {
    if (!fixed) return E_POINTER;
    *fixed = VARIANT_FALSE;
    ComPtr<IGeometry> frame;
    get_Geometry(&frame);
    if (!frame) return E_FAIL;
    // A bag is judged by its first part alone; an empty bag leaves a null frame, which is not a
    // polygon, and the answer stays false.
    if (TypeOf(frame.get()) == keloGeometryBag) frame = FirstPart(frame.get());
    // A circle (or closed arc) keeps its shape when it is resized.
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(frame.get());
    LONG n = 0;
    ComPtr<ISegment> only;
    if (TypeOf(frame.get()) == keloGeometryPolygon && segments && SUCCEEDED(segments->get_SegmentCount(&n)) &&
        n == 1 && SUCCEEDED(segments->get_Segment(0, &only)) && QueryAs<IArcSegment>(only.get()))
        *fixed = VARIANT_TRUE;
    return S_OK;
}

// ---------------------------------------------------------------- columns
ComPtr<IGeometry> ParagraphTextElement::BuildColumns(IGeometry* frame) {
    const keloGeometryType type = TypeOf(frame);
    // One column or fewer needs no cutting, and a frame that is no envelope, polygon or bag cannot
    // be cut; both take the text element's own draw geometry. This also keeps a count of 0 or
    // below away from the division in ColumnEdges.
    if (columnCount_ <= 1 ||
        (type != keloGeometryEnvelope && type != keloGeometryPolygon && type != keloGeometryBag))
        return ComputeDrawGeometry(frame, symbol_.get());
    // When no column can be made, for instance because the gaps use up the width, the bag comes
    // back empty; the uncut frame is not put in its place.
    ComPtr<IGeometry> bag = NewObject<IGeometry>(CLSID_GeometryBag);
    if (ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(bag.get()))
        AddColumns(frame, type, parts.get());
    return bag;
}

void ParagraphTextElement::AddColumns(IGeometry* geometry, keloGeometryType type, IGeometryCollection* bag) {
    if (type == keloGeometryPolygon) {
        if (ComPtr<IPolygon> polygon = QueryAs<IPolygon>(geometry)) AddPolygonColumns(polygon.get(), bag);
    } else if (type == keloGeometryEnvelope) {
        if (ComPtr<IEnvelope> envelope = QueryAs<IEnvelope>(geometry)) AddEnvelopeColumns(envelope.get(), bag);
    } else if (type == keloGeometryBag) {
        ComPtr<IGeometryEnum> parts = QueryAs<IGeometryEnum>(geometry);
        LONG n = 0;
        if (!parts || FAILED(parts->get_Count(&n))) return;
        parts->Reset();
        // Parts go through this method again, so a bag inside a bag is cut as well. All columns
        // land in the one flat bag in part order, which makes the text fill the columns of one
        // part before it goes on to the next. Each part is divided by its own width.
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IGeometry> part;
            if (parts->Next(&part) != S_OK || !part) break;
            AddColumns(part.get(), TypeOf(part.get()), bag);
        }
    }
}

bool ParagraphTextElement::ColumnEdges(double width, std::vector<std::pair<double, double>>* edges) {
    // Gap and margin on the held display; its device context, or the
    // screen's while it has none.
    DisplayHelper helper(display_.get(), ElementProperties::ReferenceScale());
    ComPtr<IDisplayTransformation> transformation;
    LONG hDC = 0;
    if (helper.Display()) {
        helper.Display()->get_DisplayTransformation(&transformation);
        helper.Display()->get_hDC(&hDC);
    }
    // The screen's context is borrowed when the display has none and must be released after
    // measuring. A context that came from the display stays the display's and is not released
    // here.
    HDC screen = hDC == 0 ? GetDC(nullptr) : nullptr;
    HDC dc = hDC == 0 ? screen : kgdi::FromLong(hDC);
    const double gap = PointsToDisplayUnits(dc, transformation.get(), columnGap_);
    const double margin = PointsToDisplayUnits(dc, transformation.get(), margin_);
    if (screen) ReleaseDC(nullptr, screen);

    const LONG n = columnCount_;
    // Beyond the bound no columns are made: the count is the caller's, the
    // work would be theirs to pay.
    if (n > kMostColumns) return false;
    // The gaps come off first and the rest is shared equally: a width of 100 with 3 columns and a
    // gap of 5 gives (100 - 10) / 3 = 30. The test below is written as a negation so that a NaN
    // width is refused along with 0 and negative ones.
    const double columnWidth = (width - (n - 1) * gap) / n;
    if (!(columnWidth > 0)) return false;
    // Right to left for Hebrew and Arabic users, or a right-to-left symbol:
    // the first column of the text is the rightmost one.
    VARIANT_BOOL rightToLeft = VARIANT_FALSE;
    if (symbol_) symbol_->get_RightToLeft(&rightToLeft);
    const LANGID language = KELOLocale::GetLangID();
    const bool reversed = language == 13 || language == 1 || rightToLeft != VARIANT_FALSE;
    for (LONG k = 0; k < n; ++k) {
        // Only the order of the pairs changes with the reading direction, not their positions:
        // with three columns, reversed, i runs 2, 1, 0.
        const LONG i = reversed ? n - 1 - k : k;
        // Inner edges are widened by a margin: the symbol insets every
        // column's text by it, so neighbouring texts stand one gap apart.
        const double start = i * (columnWidth + gap);
        // With columns 30 wide, a gap of 5 and a margin of 2, the pairs are (0, 32), (33, 67) and
        // (68, 100). Inset by 2 on both sides, the texts span 2 to 30, 35 to 65 and 70 to 98, so 5
        // lies between them. The outer edges stay on the frame.
        edges->emplace_back(start - (i > 0 ? margin : 0.0), start + columnWidth + (i < n - 1 ? margin : 0.0));
    }
    return true;
}

void ParagraphTextElement::AddEnvelopeColumns(IEnvelope* envelope, IGeometryCollection* bag) {
    if (!envelope || !bag) return;
    double width = 0, xmin, ymin, xmax, ymax;
    envelope->get_Width(&width);
    std::vector<std::pair<double, double>> edges;
    if (!ColumnEdges(width, &edges)) return;
    // The coordinates are uninitialised until this call succeeds, so anything but S_OK ends the
    // method before they are used.
    if (envelope->QueryCoords(&xmin, &ymin, &xmax, &ymax) != S_OK) return;
    for (const auto& [left, right] : edges) {
        ComPtr<IEnvelope> column = NewObject<IEnvelope>(CLSID_Envelope);
        if (!column) continue;
        // The edges count from the frame's left side, hence the shift by xmin. A column takes the
        // full height of the envelope.
        column->PutCoords(xmin + left, ymin, xmin + right, ymax);
        bag->AddGeometry(QueryAs<IGeometry>(column.get()).get(), nullptr, nullptr);
    }
}

void ParagraphTextElement::AddPolygonColumns(IPolygon* polygon, IGeometryCollection* bag) {
    ComPtr<IGeometryTopology> topology = QueryAs<IGeometryTopology>(polygon);
    if (!polygon || !bag || !topology) return;
    ComPtr<IEnvelope> envelope;
    double width = 0, xmin, ymin, xmax, ymax;
    if (FAILED(polygon->get_Envelope(&envelope)) || !envelope) return;
    // The columns divide the width of the polygon's bounding box, so in a slanted or round frame
    // they have equal box widths but differ in shape and area.
    envelope->get_Width(&width);
    std::vector<std::pair<double, double>> edges;
    if (!ColumnEdges(width, &edges)) return;
    // Intersect expects a simple polygon. The call works on the polygon passed in, not on a copy.
    topology->Simplify();
    if (envelope->QueryCoords(&xmin, &ymin, &xmax, &ymax) != S_OK) return;
    for (const auto& [left, right] : edges) {
        ComPtr<IEnvelope> box = NewObject<IEnvelope>(CLSID_Envelope);
        if (!box) continue;
        box->PutCoords(xmin + left, ymin, xmin + right, ymax);
        // The column box is turned into a polygon and cut with the frame, so a column follows the
        // frame's outline. Where the outline is concave, one column may consist of several rings.
        ComPtr<IPolygon> rectangle = RectanglePolygon(box.get());
        ComPtr<IGeometry> column;
        if (rectangle &&
            SUCCEEDED(topology->Intersect(QueryAs<IGeometry>(rectangle.get()).get(), keloGeometry2Dimension, &column)) &&
            column)
            bag->AddGeometry(column.get(), nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- decorations
HRESULT ParagraphTextElement::DrawFrame(IDisplay* display, ITrackCancel*) {
    ComPtr<IGeometry> frame;
    get_Geometry(&frame);
    const keloGeometryType type = TypeOf(frame.get());
    // Points and lines have no area to decorate. For a bag the first part decides. Draw ignores
    // this failure and goes on to the text.
    if (!frame || type == keloGeometryPoint || type == keloGeometryPolyline) return E_FAIL;
    ComPtr<IGeometryEnum> parts;
    if (type == keloGeometryBag) {
        const keloGeometryType first = TypeOf(FirstPart(frame.get()).get());
        if (first == keloGeometryPoint || first == keloGeometryPolyline) return E_FAIL;
        parts = QueryAs<IGeometryEnum>(frame.get());
    }
    // Every part, one pass per decoration, the enumeration reset each time.
    auto each = [&](const std::function<void(IGeometry*)>& draw) {
        if (!parts) return draw(frame.get());
        LONG n = 0;
        QueryAs<IGeometryCollection>(frame.get())->get_GeometryCount(&n);
        // The passes share one enumerator; without the reset the second decoration would start at
        // the end and find no parts.
        parts->Reset();
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IGeometry> part;
            if (parts->Next(&part) != S_OK || !part) break;
            draw(part.get());
        }
    };
    // Shadow, background and border are drawn in separate passes over the whole frame, so the
    // shadow of one part cannot cover the background or border of another.
    if (shadow_)
        each([&](IGeometry* g) { DrawShadow(display, shadow_.get(), background_.get(), border_.get(), g); });
    if (background_) each([&](IGeometry* g) { background_->Draw(display, g); });
    if (border_) each([&](IGeometry* g) { border_->Draw(display, g); });
    return S_OK;
}

void ParagraphTextElement::DrawShadow(IDisplay* display, IShadow* shadow, IBackground* background, IBorder* border,
                                      IGeometry* geometry) {
    ComPtr<IGeometry> shape;
    // The shape stays null when the grown copy cannot be made; the shadow is then left out.
    GetShadowGeometry(display, shadow, background, border, geometry, &shape);
    if (shadow && shape) shadow->Draw(display, shape.get());
}

void ParagraphTextElement::GetShadowGeometry(IDisplay* display, IShadow*, IBackground* background, IBorder* border,
                                             IGeometry* geometry, IGeometry** shadowGeometry) {
    if (!shadowGeometry) return;
    *shadowGeometry = nullptr;
    double h = 0.0, v = 0.0, g = 0.0;
    if (ComPtr<IFrameGap> gap = QueryAs<IFrameGap>(background)) {
        // A failed read or a gap of 0 or below counts as no gap. The two directions are kept
        // apart, so one may come from the background and the other from the border: horizontal
        // gaps of 4 and 6 give 6.
        if (SUCCEEDED(gap->get_HorizontalGap(&g)) && g > 0) h = g;
        if (SUCCEEDED(gap->get_VerticalGap(&g)) && g > 0) v = g;
    }
    if (ComPtr<IFrameGap> gap = QueryAs<IFrameGap>(border)) {
        if (SUCCEEDED(gap->get_HorizontalGap(&g)) && g > 0 && g >= h) h = g;
        if (SUCCEEDED(gap->get_VerticalGap(&g)) && g > 0 && g >= v) v = g;
    }
    if (h == 0 && v == 0) {
        // The caller receives a reference of its own on both paths. Here it is the very geometry
        // passed in, so the caller must not change the result.
        if (geometry) geometry->AddRef();
        *shadowGeometry = geometry;
        return;
    }
    keloUnits units = keloUnknownUnits;
    ComPtr<IDisplayTransformation> transformation;
    if (display && SUCCEEDED(display->get_DisplayTransformation(&transformation)) && transformation)
        transformation->get_Units(&units);
    // Gaps are stored in points, the geometry in map units; they have to agree before the scale is
    // worked out.
    const double hMap = ConvertUnits(h, keloPoints, units), vMap = ConvertUnits(v, keloPoints, units);
    // Scaling changes a geometry in place, so it is done on a copy and the frame keeps its size.
    ComPtr<IGeometry> copy = CloneOf<IGeometry>(geometry);
    ComPtr<IEnvelope> envelope;
    double w = 0, ht = 0;
    if (!copy || FAILED(copy->get_Envelope(&envelope)) || !envelope) return;
    envelope->get_Width(&w);
    envelope->get_Height(&ht);
    ComPtr<IPoint> centre;
    // Scaling about the centre spreads the growth evenly: a width of 100 with a gap of 5 is scaled
    // by 110 / 100 = 1.1 and gains 5 on each side.
    if (ComPtr<IPolycurve> curve = QueryAs<IPolycurve>(copy.get())) curve->get_CenterPoint(&centre);
    ComPtr<ITransform2D> scale = QueryAs<ITransform2D>(copy.get());
    // A frame of no width or height cannot be grown by scaling that way.
    if (scale) scale->Scale(centre.get(), w != 0 ? (w + 2 * hMap) / w : 1.0, ht != 0 ? (ht + 2 * vMap) / ht : 1.0);
    *shadowGeometry = copy.Detach();
}

// ---------------------------------------------------------------- outline
HRESULT ParagraphTextElement::QueryOutline(IDisplay* display, IPolygon* outline) {
    if (!display || !outline) return E_POINTER;
    // The text's outline is written first; the decorations are measured around it below.
    TextElement::QueryOutline(display, outline);
    DisplayHelper helper(display, ElementProperties::ReferenceScale());
    ComPtr<IGeometryTopology> running = QueryAs<IGeometryTopology>(outline);
    if (!running) return S_OK;
    // This is the same object as outline, and it has to stay the bare text outline until the end.
    // Union results are kept in running instead, so the background's outline is not taken around
    // the border's.
    ComPtr<IGeometry> text = QueryAs<IGeometry>(outline);
    bool unioned = false;
    // Each decoration's outline, taken around the text's outline, joins it;
    // one that cannot be made adds nothing.
    auto join = [&](IPolygon* part) {
        ComPtr<IGeometryTopology> t = QueryAs<IGeometryTopology>(part);
        ComPtr<IGeometry> g = QueryAs<IGeometry>(part), united;
        if (!t || !g) return;
        t->Simplify();
        if (SUCCEEDED(running->Union(g.get(), &united)) && united) {
            running = QueryAs<IGeometryTopology>(united.get());
            unioned = true;
        }
    };
    if (border_) {
        ComPtr<IPolygon> part;
        if (SUCCEEDED(border_->GetOutline(helper.Display(), text.get(), &part))) join(part.get());
    }
    if (background_) {
        ComPtr<IPolygon> part;
        if (SUCCEEDED(background_->GetOutline(helper.Display(), text.get(), &part))) join(part.get());
    }
    if (shadow_) {
        ComPtr<IGeometry> shape;
        GetShadowGeometry(helper.Display(), shadow_.get(), background_.get(), border_.get(), text.get(), &shape);
        ComPtr<IPolygon> part;
        if (shape && SUCCEEDED(shadow_->GetOutline(helper.Display(), shape.get(), &part))) join(part.get());
    }
    // Written back only when a union succeeded; otherwise outline already holds the text's own.
    if (unioned && running) AssignByClone(running.get(), outline);
    return S_OK;
}

// ---------------------------------------------------------------- trackers
ComPtr<IGeometry> ParagraphTextElement::MergedFrame(IGeometry* frame) {
    // A frame that is no bag is handed back itself, not copied; just a bag leads to a new polygon.
    if (TypeOf(frame) != keloGeometryBag) return ComPtr<IGeometry>(frame);
    ComPtr<IGeometry> merged = NewObject<IGeometry>(CLSID_Polygon);
    ComPtr<IGeometryCollection> rings = QueryAs<IGeometryCollection>(merged.get());
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(frame);
    LONG n = 0;
    if (!rings || !parts || FAILED(parts->get_GeometryCount(&n))) return merged;
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IGeometry> part;
        if (FAILED(parts->get_Geometry(i, &part)) || !part) continue;
        if (ComPtr<IPolygon> polygon = QueryAs<IPolygon>(part.get())) {
            LONG count = 0;
            // A count of 0 or below is stopped before it becomes a vector size, where a negative
            // one would turn into a huge number.
            if (FAILED(polygon->get_RingCount(&count)) || count <= 0) continue;
            std::vector<IRing*> held(size_t(count), nullptr);
            // The rings arrive with a reference each, held in raw pointers, so they are released
            // below once the merged polygon has taken them. The second vector exists because
            // AddGeometries takes an array of IGeometry pointers.
            if (FAILED(polygon->QueryRings(held.data()))) continue;
            std::vector<IGeometry*> added(held.begin(), held.end());
            rings->AddGeometries(count, added.data());
            for (IRing* r : held) r->Release();
        } else if (TypeOf(part.get()) == keloGeometryEnvelope) {
            if (ComPtr<IPolygon> rectangle = RectanglePolygon(QueryAs<IEnvelope>(part.get()).get()))
                rings->AddGeometry(QueryAs<IGeometry>(rectangle.get()).get(), nullptr, nullptr);
        }
    }
    return merged;
}

HRESULT ParagraphTextElement::get_MovingVerticesFeedback(IEnvelopeTracker** feedback) {
    if (!feedback) return E_POINTER;
    *feedback = nullptr;
    ComPtr<IGeometry> frame;
    get_Geometry(&frame);
    if (!frame) return E_FAIL;
    keloGeometryType type = TypeOf(frame.get());
    if (type == keloGeometryBag && TypeOf(FirstPart(frame.get()).get()) == keloGeometryPolyline)
        type = keloGeometryPolyline;
    // A rectangle or parallelogram is reshaped through the selection tracker.
    if (type == keloGeometryPolygon && IsParallelogramFrame(frame.get())) return S_OK;
    if (type != keloGeometryPolygon && type != keloGeometryBag) return S_OK;
    if (!frameVertexFeedback_) frameVertexFeedback_ = NewObject<IEnvelopeTracker>(CLSID_EnvelopeTracker);
    if (!frameVertexFeedback_) return E_FAIL;
    // The tracker is made once and kept, so its geometry is set anew on each request to follow a
    // frame changed in between.
    frameVertexFeedback_->put_Geometry(MergedFrame(frame.get()).get());
    return frameVertexFeedback_.CopyTo(feedback);
}

HRESULT ParagraphTextElement::get_SelectionTracker(ISelectionTracker** tracker) {
    if (!tracker) return E_POINTER;
    *tracker = nullptr;
    if (!geometry_) return S_OK;
    // Callout editing goes before vertex editing, and that before the plain selection tracker.
    // UpdateTrackerGeometry tests the callout case in the same way, so the two must be kept in
    // step.
    if (allowCalloutEditing_ && HasCalloutGeometry()) {
        ComPtr<ICalloutFeedback> callout;
        HRESULT hr = get_CalloutFeedback(&callout);
        *tracker = callout.Detach();
        return hr;
    }
    if (allowVertexEditing_) return get_MovingVerticesFeedback(tracker);
    if (!selectionTracker_) {
        selectionTracker_ = NewObject<IEnvelopeTracker>(CLSID_PolygonTracker);
        if (selectionTracker_) {
            // A frame that may not be edited can only be looked at.
            const bool blocked = IsEditBlocked();
            selectionTracker_->put_FirstOption(blocked ? VARIANT_TRUE : VARIANT_FALSE);
            selectionTracker_->put_SecondOption(blocked ? VARIANT_FALSE : VARIANT_TRUE);
        }
    }
    // Refreshed before it is handed out, as the frame or its decorations may have changed since
    // the last request. Without a held display the tracker keeps the geometry it had.
    UpdateTrackerGeometry();
    return selectionTracker_.CopyTo(tracker);
}

void ParagraphTextElement::UpdateTrackerGeometry() {
    if (!display_) return;
    // Goes through QueryOutline above, so the tracker surrounds border, background and shadow as
    // well as the text.
    auto outline = [&] {
        if (!frameOutlinePolygon_) return false;
        DisplayHelper helper(display_.get(), ElementProperties::ReferenceScale());
        return SUCCEEDED(QueryOutline(helper.Display(), frameOutlinePolygon_.get()));
    };
    if (allowCalloutEditing_ && HasCalloutGeometry()) {
        if (calloutFeedback_ && outline())
            calloutFeedback_->put_Geometry(QueryAs<IGeometry>(frameOutlinePolygon_.get()).get());
        // While a callout is edited its feedback is the tracker in use, so the others are left as
        // they are.
        return;
    }
    if (selectionTracker_) {
        if (outline()) selectionTracker_->put_Geometry(QueryAs<IGeometry>(frameOutlinePolygon_.get()).get());
        feedbackStale_ = 0;
    }
    if (frameVertexFeedback_) {
        ComPtr<IGeometry> frame;
        get_Geometry(&frame);
        frameVertexFeedback_->put_Geometry(MergedFrame(frame.get()).get());
    }
}

// ---------------------------------------------------------------- drawing
HRESULT ParagraphTextElement::Draw(IDisplay* display, ITrackCancel* cancel) {
    if (!display) return E_POINTER;
    if (!symbol_) return E_FAIL;
    // Kept before the columns are built, because ColumnEdges measures on display_ and not on the
    // display passed in.
    if (!display_) display_ = display;
    DisplayHelper helper(display, ElementProperties::ReferenceScale());
    ComPtr<IGeometry> frame;
    get_Geometry(&frame);
    // The frame's own line first, while its vertices may be edited.
    if (allowVertexEditing_) {
        if (!vertexLineSymbol_) CreateVertexLineSymbol();
        helper.Display()->SetSymbol(QueryAs<ISymbol>(vertexLineSymbol_.get()).get());
        if (frame) helper.Display()->DrawPolyline(frame.get());
    }
    ::String text = DisplayText();
    double angle = 0.0;
    // Read before drawing and written back at the end, so the symbol leaves with the angle it came
    // with.
    symbol_->get_Angle(&angle);
    EnsureScratchGeometries();
    ComPtr<IGeometry> area = BuildColumns(frame.get());
    // ColumnEdges widens the inner edges by margin_ and relies on the symbol to inset the text by
    // the same amount; a symbol with another margin would change the distance between columns.
    if (ComPtr<IMarginProperties> inset = QueryAs<IMarginProperties>(symbol_.get())) inset->put_Margin(margin_);
    // Comes before the text so that the background does not cover it. The text symbol is selected
    // afterwards, since the display may still hold the vertex line symbol set above.
    DrawFrame(helper.Display(), cancel);
    BString shown(text.c_str(), UINT(text.Length()));
    helper.Display()->SetSymbol(QueryAs<ISymbol>(symbol_.get()).get());
    if (area) helper.Display()->DrawText(area.get(), shown);
    symbol_->put_Angle(angle);
    return S_OK;
}

}  // namespace grivex
