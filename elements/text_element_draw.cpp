// The text element on a display: drawing, hit testing, the selection
// tracker, and what drawing needs (the scratch geometries, the geometry the
// text is drawn on, the draw-angle guard, the vertex line symbol).
#include "elements/text_element_draw.h"

#include <optional>

#include "elements/text_symbol_override.h"
#include "features/annotation/symbol_helpers.h"

namespace grivex {

namespace {

// 180 divided by pi: an angle of pi/2 radians becomes 90 degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// The first segment of a geometry (null when it has none).
ComPtr<ISegment> FirstSegment(IUnknown* g) {
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(g);
    LONG count = 0;
    ComPtr<ISegment> first;
    if (!segments || FAILED(segments->get_SegmentCount(&count)) || count < 1) return first;
    ISegment* raw = nullptr;
    // QuerySegments hands back a pointer that already carries a reference. Attach takes that one
    // over without adding another, so the segment is released once.
    if (SUCCEEDED(segments->QuerySegments(0, 1, &raw)) && raw) first.Attach(raw);
    return first;
}

// The angle of a straight segment in degrees (false for any other segment).
bool StraightAngle(ISegment* segment, double* degrees) {
    // The output is written only on success, so a caller's starting value survives a segment that
    // is not straight.
    ComPtr<ILineSegment> line = QueryAs<ILineSegment>(segment);
    double radians = 0.0;
    if (!line || FAILED(line->get_Angle(&radians))) return false;
    *degrees = radians * kDegreesPerRadian;
    return true;
}

// Returns null when the object cannot be made; the creation error is not passed on, so callers
// test the pointer.
template <class I> ComPtr<I> Make(REFCLSID clsid) {
    ComPtr<I> made;
    TsCreateInstance(clsid, nullptr, CLSCTX_ALL, KCOM_UUIDOF(I), made.out());
    return made;
}

}  // namespace

// ---------------------------------------------------------------- draw-angle guard
double DirectionAngle(double degrees) {
    if (!std::isfinite(degrees)) return std::numeric_limits<double>::quiet_NaN();
    const double a = WithinOneTurn(degrees);
    // Brings a negative remainder into the positive turn: -90 becomes 360 - 90 = 270.
    return a < 0 ? 360.0 - std::fabs(a) : a;
}

// Switches the symbol's direction flag off for text that runs close to the horizontal, for as long
// as the guard lives. It reads the angle from the symbol when the geometry is a point, so it must
// be built after ComputeDrawGeometry has set that angle.
DrawAngleGuard::DrawAngleGuard(IUnknown* symbol, IGeometry* geometry) {
    if (!symbol || !geometry) return;
    ComPtr<ITextDirectionFlag> flag = QueryAs<ITextDirectionFlag>(symbol);
    VARIANT_BOOL set = VARIANT_FALSE;
    // A flag that is already off ends the matter here. The destructor can therefore put back
    // VARIANT_TRUE without having stored the old value.
    if (!flag || FAILED(flag->get_Flag(&set)) || !set) return;
    if (IsCurvedPath(geometry)) return;
    keloGeometryType type = keloGeometryNull;
    geometry->get_GeometryType(&type);
    double angle = 0.0;
    switch (type) {
    case keloGeometryPoint:
        // A line of one straight segment usually arrives here as well, because ComputeDrawGeometry
        // has turned it into an anchor point and put its angle on the symbol.
        if (ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(symbol)) text->get_Angle(&angle);
        break;
    case keloGeometryPolyline:
        // The first segment stands for the whole polyline. If it is not straight there is no angle
        // to judge, and the flag stays.
        if (!StraightAngle(FirstSegment(geometry).get(), &angle)) return;
        break;
    case keloGeometryBag: {
        ComPtr<IGeometryCollection> bag = QueryAs<IGeometryCollection>(geometry);
        LONG count = 0;
        ComPtr<IGeometry> first;
        if (!bag || FAILED(bag->get_GeometryCount(&count)) || count < 1 || FAILED(bag->get_Geometry(0, &first)))
            return;
        ComPtr<IPointCollection> points = QueryAs<IPointCollection>(first.get());
        LONG n = 0;
        WKSPoint p[2];
        if (!points || FAILED(points->get_PointCount(&n)) || n < 2 || FAILED(points->QueryWKSPoints(0, 2, p))) return;
        // The direction runs from the first to the second point of the bag's first geometry. From
        // (0,0) to (3,3) it is 45 degrees, just inside the first range below; from (0,0) to (0,5)
        // it is 90, and the flag stays.
        angle = std::atan2(p[1].Y - p[0].Y, p[1].X - p[0].X) * kDegreesPerRadian;
        break;
    }
    default:
        // Other geometry types keep the angle of 0, which lies in the first range, so the flag is
        // switched off for them.
        break;
    }
    // The ranges below reach 45 degrees to either side of 0 and of 180, limits included. An angle
    // of -30 becomes 330 and switches the flag off; 90 and 270 leave it on.
    const double a = DirectionAngle(angle);
    // A NaN lies in none of the ranges: the flag stays.
    if ((a >= 0 && a <= 45) || (a >= 315 && a <= 360) || (a >= 135 && a <= 225)) {
        flag->put_Flag(VARIANT_FALSE);
        flag_ = flag;
        applied_ = true;
    }
}

DrawAngleGuard::~DrawAngleGuard() {
    if (applied_) flag_->put_Flag(VARIANT_TRUE);
}

// ---------------------------------------------------------------- what drawing needs
void TextElement::EnsureScratchGeometries() {
    // The polyline stands for the whole set: once it exists, nothing is made again. Another member
    // may still be null if its creation failed, so users test the ones they need.
    if (scratchPolyline_) return;
    scratchPolyline_ = Make<IGeometryCollection>(CLSID_Polyline);
    scratchPath_ = Make<IGeometry>(CLSID_Path);
    scratchLine_ = Make<ILineSegment>(CLSID_Line);
    scratchFrom_ = Make<IPoint>(CLSID_Point);
    scratchTo_ = Make<IPoint>(CLSID_Point);
    scratchPoint_ = Make<IPoint>(CLSID_Point);
    anchorPoint_ = Make<IPoint>(CLSID_Point);
    ComPtr<ISegmentCollection> path = QueryAs<ISegmentCollection>(scratchPath_.get());
    ComPtr<ISegment> line = QueryAs<ISegment>(scratchLine_.get());
    if (path && line) {
        // An error variant with DISP_E_PARAMNOTFOUND is Automation's way to leave out an optional
        // argument; here both position arguments are left out.
        VARIANT missing;
        VariantInit(&missing);
        missing.vt = VT_ERROR;
        missing.scode = DISP_E_PARAMNOTFOUND;
        VARIANT missingToo = missing;
        path->AddSegment(line.get(), &missing, &missingToo);
    }
}

// Chooses what the text is drawn on and, as a side effect, may change the angle of the symbol
// passed in. Callers have to read that angle beforehand and put it back after drawing, as Draw and
// DrawCompact do.
ComPtr<IGeometry> TextElement::ComputeDrawGeometry(IGeometry* geometry, IUnknown* symbol) {
    ComPtr<IGeometry> result;
    if (!geometry) return result;
    ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(symbol);
    if (QueryAs<IPoint>(geometry) && text) text->put_Angle(textAngle_);
    result = geometry;
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(geometry);
    LONG count = 0;
    // Only a polyline of exactly one segment goes on to the anchor point; other geometries are
    // drawn on as they are.
    if (!QueryAs<IPolyline>(geometry) || !segments || FAILED(segments->get_SegmentCount(&count)) || count != 1)
        return result;
    ComPtr<ISegment> segment = FirstSegment(geometry);
    keloGeometryType type = keloGeometryNull;
    double degrees = 0.0;
    if (!segment || FAILED(segment->get_GeometryType(&type)) || type != keloGeometryLine ||
        !StraightAngle(segment.get(), &degrees))
        return result;
    // Starts at 1, the middle of the line, which also serves when there is no text symbol to ask.
    LONG alignment = 1;
    if (text) text->get_HorizontalAlignment(&alignment);
    // An alignment outside 0 to 2 draws on the line itself and leaves the symbol's angle alone.
    if (alignment < 0 || alignment > 2) return result;
    // The anchor point carries the text; without one there is nothing to
    // draw on.
    result.Reset();
    if (!anchorPoint_) return result;
    // On a line from (0,0) to (10,0), alignment 0 anchors at (0,0), 2 at (10,0) and 1 at (5,0):
    // the 0.5 is taken as a share of the length, not as a distance.
    HRESULT hr = alignment == 0   ? segment->QueryFromPoint(anchorPoint_.get())
                 : alignment == 2 ? segment->QueryToPoint(anchorPoint_.get())
                                  : segment->QueryPoint(keloNoExtension, 0.5, VARIANT_TRUE, anchorPoint_.get());
    if (FAILED(hr)) return result;
    if (text) text->put_Angle(degrees);
    // The result is the shared member point, not a copy, so the next call overwrites it. Use it
    // before computing another draw geometry.
    result = QueryAs<IGeometry>(anchorPoint_.get());
    return result;
}

void TextElement::CreateVertexLineSymbol() {
    ComPtr<ISimpleLineSymbol> line = Make<ISimpleLineSymbol>(CLSID_LineSymbol);
    // The member stays null on failure, and Draw then skips the line and goes on to the text.
    if (!line) return;
    SetDefaultSymbolColor(line.get());
    line->put_Width(1.0);
    vertexLineSymbol_ = line;
}

// ---------------------------------------------------------------- drawing
HRESULT TextElement::Draw(IDisplay* display, ITrackCancel*) {
    if (!display) return E_POINTER;
    if (!symbol_) return E_FAIL;
    // The element's own symbol, which the override and the angle change for
    // the length of the drawing only.
    ComPtr<ITextSymbol> text = symbol_;
    ComPtr<ISymbol> symbol = QueryAs<ISymbol>(text.get());
    std::optional<TextSymbolOverride> overridden;
    // The mask drops the bits that are also set in overrideFlags2_: 0110 with 0010 in the second
    // set leaves 0100.
    if (overrideFlags2_ != 0 && symbolId_ != -1 && sharedSymbol_)
        overridden.emplace(text.get(), overrideFlags_ & ~overrideFlags2_, overrides_);
    DisplayHelper helper(display, ElementProperties::ReferenceScale());
    ComPtr<IGeometry> geometry;
    get_Geometry(&geometry);
    // The geometry's line is drawn before the text, so the text lies on top of it.
    if (allowVertexEditing_) {
        if (!vertexLineSymbol_) CreateVertexLineSymbol();
        ComPtr<ISymbol> line = QueryAs<ISymbol>(vertexLineSymbol_.get());
        display->SetSymbol(line.get());
        // Without a line symbol there is nothing to draw the geometry with.
        if (line) display->DrawPolyline(geometry.get());
    }
    const ::String shown = DisplayText();
    double angle = 0.0;
    // Must be read before ComputeDrawGeometry, which may overwrite the angle.
    text->get_Angle(&angle);
    // The angle goes back on every return, a failed one included.
    struct AngleBack {
        ITextSymbol* symbol;
        double angle;
        bool done = false;
        void Restore() {
            // Runs once: after the explicit call in the drawing block, the destructor finds done
            // set and does nothing.
            if (!done) symbol->put_Angle(angle);
            done = true;
        }
        ~AngleBack() { Restore(); }
    } angleBack{text.get(), angle};
    EnsureScratchGeometries();
    ComPtr<IGeometry> drawGeometry = ComputeDrawGeometry(geometry.get(), text.get());
    if (!drawGeometry) return E_FAIL;
    {
        // The flag and the angle must both be settled before the symbol goes to the display, so
        // the guard comes ahead of SetSymbol.
        DrawAngleGuard guard(text.get(), drawGeometry.get());
        display->SetSymbol(symbol.get());
        BString drawn(shown.c_str(), UINT(shown.Length()));
        display->DrawText(drawGeometry.get(), drawn);
        // The changes are undone in reverse order: first the angle, then the flag as the guard
        // leaves the block, and the overrides last.
        angleBack.Restore();
    }
    overridden.reset();
    return S_OK;
}

// ---------------------------------------------------------------- hit testing
HRESULT TextElement::HitTest(double x, double y, double tolerance, VARIANT_BOOL* hit) {
    if (!hit) return E_POINTER;
    *hit = VARIANT_FALSE;
    ComPtr<IPoint> point = Make<IPoint>(CLSID_Point);
    if (!point) return E_OUTOFMEMORY;
    point->putref_SpatialReference(GetDisplaySpatialReference());
    point->PutCoords(x, y);
    DisplayHelper helper(display_.get(), ElementProperties::ReferenceScale());
    if (!outlinePolygon_) outlinePolygon_ = Make<IPolygon>(CLSID_Polygon);
    if (!outlinePolygon_ || FAILED(QueryOutline(helper.Display(), outlinePolygon_.get()))) return E_FAIL;
    VARIANT_BOOL inside = VARIANT_FALSE;
    // A point inside the outline is a hit whatever the tolerance.
    if (ComPtr<IRelationalOperator> relation = QueryAs<IRelationalOperator>(outlinePolygon_.get());
        relation && SUCCEEDED(relation->Contains(point.get(), &inside)) && inside) {
        *hit = VARIANT_TRUE;
        return S_OK;
    }
    ComPtr<IHitTest> near = QueryAs<IHitTest>(outlinePolygon_.get());
    if (!near) return E_FAIL;
    // Outside the outline the distance to its boundary decides: with a tolerance of 2, a point 1.5
    // away still hits. The null arguments are details of the hit that are not needed here.
    return near->HitTest(point.get(), tolerance, keloGeometryPartBoundary, nullptr, nullptr, nullptr, nullptr,
                         nullptr, hit);
}

// ---------------------------------------------------------------- selection
HRESULT TextElement::get_SelectionTracker(ISelectionTracker** tracker) {
    if (!tracker) return E_POINTER;
    *tracker = nullptr;
    // An element without geometry has nothing to track: the call succeeds with a null tracker.
    if (!geometry_) return S_OK;
    // Callout editing comes first, then vertex editing, and the envelope tracker serves the rest.
    // With both editing flags on, an element that has a callout geometry gets the callout
    // feedback.
    if (allowCalloutEditing_ && HasCalloutGeometry()) {
        ComPtr<ICalloutFeedback> feedback;
        HRESULT hr = get_CalloutFeedback(&feedback);
        *tracker = feedback.Detach();
        return hr;
    }
    if (allowVertexEditing_) return get_MovingVerticesFeedback(tracker);
    // The tracker is made on first use and kept. LoadCompact drops it, so an element that has
    // loaded a new form gets a new one here.
    if (!selectionTracker_) {
        selectionTracker_ = Make<IEnvelopeTracker>(CLSID_EnvelopeTracker);
        if (!selectionTracker_) return E_OUTOFMEMORY;
        selectionTracker_->put_FirstOption(VARIANT_TRUE);
        selectionTracker_->put_SecondOption(VARIANT_FALSE);
    }
    RefreshFeedback();
    return selectionTracker_.CopyTo(tracker);
}

}  // namespace grivex
