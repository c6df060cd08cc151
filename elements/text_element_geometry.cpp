// The text element's geometry: handing it out and taking it in, outline and
// bounds, the spatial reference, the 2-D transformations, the editing
// feedbacks, and the display it is activated on.
#include <atomic>
#include <mutex>

#include "elements/text_element.h"
#include "framework/value_object.h"
#include "platform/gdi.h"

namespace grivex {

namespace {

// The symbol's angle is kept in degrees, while atan2 and ITransform2D::Rotate work in radians, so
// angles pass through these two factors on the way between symbol and geometry.
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// What is not a point collection counts as 0, and so does a failed read. The tests for a two-point
// baseline then simply fail, with no separate error path.
LONG PointCount(IUnknown* g) {
    ComPtr<IPointCollection> points = QueryAs<IPointCollection>(g);
    LONG n = 0;
    if (!points || FAILED(points->get_PointCount(&n))) return 0;
    return n;
}

// Null when there is no display, so callers either test the result or fall back, as FactorOf does
// with 0.
ComPtr<IDisplayTransformation> TransformationOf(IDisplay* display) {
    ComPtr<IDisplayTransformation> t;
    if (display) display->get_DisplayTransformation(&t);
    return t;
}

// The conversion of one point into map units on a display (0 without one).
double FactorOf(IDisplay* display) {
    double factor = 0.0;
    if (ComPtr<IDisplayTransformation> t = TransformationOf(display)) t->ConvertDistance(1.0, &factor);
    return factor;
}

// The callout object of a symbol and its anchor.
ComPtr<IUnknown> CalloutOf(ITextSymbol* symbol) {
    // Stays null both for a symbol without the formatting interface and for one without a callout;
    // ComputeOutline takes null as leave to set the symbol's angle to 0 while it measures.
    ComPtr<IUnknown> callout;
    if (ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(symbol)) f->get_Callout(&callout);
    return callout;
}
ComPtr<IGeometry> AnchorOf(IUnknown* callout) {
    ComPtr<IGeometry> anchor;
    if (ComPtr<ITextPathGeometry> t = QueryAs<ITextPathGeometry>(callout)) t->get_Geometry(&anchor);
    return anchor;
}

// A new point (null when none can be made).
ComPtr<IPoint> NewPoint(double x, double y) {
    ComPtr<IPoint> p;
    TsCreateInstance(CLSID_Point, nullptr, CLSCTX_ALL, IID_IPoint, p.out());
    if (p) p->PutCoords(x, y);
    return p;
}

// The process-wide "DensifyAnnoBaseline" setting: -1 until first read, then
// read once (a missing value is written back as 0 and taken as 0); two first
// calls at once read it once.
std::atomic<LONG> densifySetting{-1};
// Held just while the setting is being filled in; once a value is stored, readers return before
// reaching the lock.
std::mutex densifyFill;

LONG DensifyAnnoBaseline() {
    LONG v = densifySetting.load();
    if (v != -1) return v;
    std::lock_guard<std::mutex> hold(densifyFill);
    // Looked at again under the lock: a thread that waited here finds the value the first one
    // stored and leaves the registry alone.
    v = densifySetting.load();
    if (v != -1) return v;
    const WCHAR* key = u"Software\\KELO\\Brisel\\Settings\\Annotation";
    // The default doubles as the mark for a missing value, so a stored -1 is treated as missing
    // too and is overwritten with 0.
    v = TsRegGetInteger(key, u"DensifyAnnoBaseline", -1);
    if (v == -1) {
        v = 0;
        TsRegSetInteger(key, u"DensifyAnnoBaseline", 0);
    }
    // Stored last, so that a reader without the lock sees either -1 or the final value, not one
    // still being worked out.
    densifySetting.store(v);
    return v;
}

}  // namespace

// Forgets the value held in memory; the next DensifyAnnoBaseline call reads the registry again,
// where the setting itself is left as it is.
void TextElementTestForgetDensifySetting() { densifySetting.store(-1); }

// ---------------------------------------------------------------- handing out and taking in
HRESULT TextElement::get_Geometry(IGeometry** geometry) {
    if (!geometry) return E_POINTER;
    *geometry = nullptr;
    // Having no geometry is a success with a null result, so callers have to test the pointer and
    // not just the HRESULT.
    if (!geometry_) return S_OK;
    DisplayHelper helper(display_.get(), ElementProperties::ReferenceScale());
    // Comes before the conversion because it moves geometry_ itself; the geometry handed out then
    // already has the corrected position. Without a display a line cannot be measured, and the
    // correction waits for a later call.
    if (helper.Display()) FixLegacyOffsets(helper.Display());
    return FindOutputGeometry(geometry_.get(), helper.Display(), spatialReference_.get(), GetDisplaySpatialReference(),
                              geometry);
}

// Text of old streams was placed by its first line: move it once by the
// lines it has, one line being the height of "X" on the display.
void TextElement::FixLegacyOffsets(IDisplay* display) {
    // A count of 1 or less means there is nothing to correct. Each count is set to 1 once it has
    // been dealt with, which is what keeps a second call from moving the text again.
    if (legacyLineCountA_ <= 1 && legacyLineCountB_ <= 1) return;
    double h = 0.0;
    ComPtr<IDisplayTransformation> t = TransformationOf(display);
    LONG hDC = 0;
    display->get_hDC(&hDC);
    double width = 0.0, height = 0.0;
    BString x(u"X");
    if (symbol_ && t && SUCCEEDED(symbol_->GetTextSize(hDC, QueryAs<ITransformation>(t.get()).get(), x, &width, &height)))
        t->ConvertDistance(height, &h);
    ComPtr<ITransform2D> move = QueryAs<ITransform2D>(geometry_.get());
    if (legacyLineCountA_ > 1) {
        // The first line needs no shift, hence the count less one: three lines of height 2 in map
        // units move the text by -(3 - 1) * 2 = -4 in y.
        if (move) move->Move(0, -(legacyLineCountA_ - 1) * h);
        legacyLineCountA_ = 1;
    }
    if (legacyLineCountB_ > 1) {
        // The starting value 2 matches neither test below, so without a symbol nothing moves. For
        // three lines of height 2, alignment 0 moves the text up by 4 and alignment 1 by half of
        // that, 2.
        LONG vertical = 2;
        if (symbol_) symbol_->get_VerticalAlignment(&vertical);
        if (move && vertical == 0) move->Move(0, (legacyLineCountB_ - 1) * h);
        if (move && vertical == 1) move->Move(0, (legacyLineCountB_ - 1) * h * 0.5);
        legacyLineCountB_ = 1;
    }
}

// The way in for a new geometry, and also the way back for Move, MoveVector, Scale, Rotate and
// Transform, which fetch the geometry with get_Geometry, change it and pass it here. The input is
// reduced to a point or path first, then converted to the element's own system, and geometry_ is
// replaced after that conversion has succeeded.
HRESULT TextElement::put_Geometry(IGeometry* given) {
    if (!given) return E_POINTER;
    if (IsEditBlocked()) return E_FAIL;
    ComPtr<IGeometry> g(given);
    // A baseline of two equal points is a point there.
    if (!IsCurvedPath(g.get()) && PointCount(g.get()) == 2) {
        WKSPoint p[2];
        ComPtr<IPointCollection> points = QueryAs<IPointCollection>(g.get());
        // The comparison is exact, without a tolerance: (5, 7) and (5, 7) become a point, (5, 7)
        // and (5, 7.001) stay a baseline. Curved paths are kept out above, since a curve may end
        // where it starts and still have a length.
        if (SUCCEEDED(points->QueryWKSPoints(0, 2, p)) && p[0].X == p[1].X && p[0].Y == p[1].Y) {
            if (ComPtr<IPoint> point = NewPoint(p[0].X, p[0].Y)) {
                // The point takes over the baseline's spatial reference before it is snapped and
                // converted, so that its coordinates go on being read in the same system.
                ComPtr<ISpatialReference> reference;
                g->get_SpatialReference(&reference);
                point->putref_SpatialReference(reference.get());
                point->SnapToSpatialReference();
                g = QueryAs<IGeometry>(point.get());
            }
        }
    }
    // A path of another number of points needs a text path of its own.
    if (geometry_ && symbol_) {
        ComPtr<ISymbolObject> path;
        if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get())) simple->get_TextPath(&path);
        // The comparison needs the old geometry, so it has to run before geometry_ is replaced. A
        // geometry that is no point collection counts as 0: going from a point to a path of five
        // points compares 0 with 5 and gives a new text path.
        if (QueryAs<ITextPath>(path.get()) && PointCount(geometry_.get()) != PointCount(g.get())) {
            ComPtr<ISymbolObject> fresh;
            TsCreateInstance(CLSID_TextPath, nullptr, CLSCTX_ALL, IID_ISymbolObject, fresh.out());
            if (fresh) putref_SymbolObject(fresh.get());
            // Activate sets this flag when it swaps the path for a display. Clearing it after
            // putref_SymbolObject makes false the final value, whatever that call does to it.
            symbolObjectReplaced_ = false;
        }
    }
    // An envelope stands for its centre.
    keloGeometryType type = keloGeometryNull;
    if (SUCCEEDED(g->get_GeometryType(&type)) && type == keloGeometryEnvelope) {
        ComPtr<IPoint> centre;
        if (ComPtr<IPolycurve> area = QueryAs<IPolycurve>(g.get())) area->get_CenterPoint(&centre);
        if (centre) g = QueryAs<IGeometry>(centre.get());
    }
    ComPtr<IGeometry> native;
    HRESULT hr = FindNativeGeometry(g.get(), spatialReference_.get(), GetDisplaySpatialReference(), &native);
    if (FAILED(hr)) return hr;  // the element keeps the geometry it had
    geometry_ = native;
    // An element without a system of its own keeps the geometry's.
    if (spatialReference_) geometry_->putref_SpatialReference(spatialReference_.get());
    geometry_->SnapToSpatialReference();
    // Runs after the snap, so that the angle is taken from the coordinates the element really
    // keeps.
    if (ComPtr<IPointCollection> curve = QueryAs<IPointCollection>(geometry_.get())) AlignAngleToBaseline(curve.get());
    dirty = true;
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

// Makes the symbol's angle follow a straight two-point baseline. From (0, 0) to (1, 1) atan2 gives
// 0.785 radians, and the symbol gets 45 degrees. Results lie between -180 and 180, so a baseline
// running straight down gives -90, and a symbol that held 270 is rewritten.
void TextElement::AlignAngleToBaseline(IPointCollection* curve) {
    if (!curve || !symbol_) return;
    double a = 0.0;
    symbol_->get_Angle(&a);
    LONG n = 0;
    // A curved baseline, or one with another number of points, has no single direction; the symbol
    // keeps the angle it has.
    if (FAILED(curve->get_PointCount(&n)) || n != 2 || IsCurvedPath(curve)) return;
    WKSPoint p[2];
    if (FAILED(curve->QueryWKSPoints(0, 2, p))) return;
    const double angle = std::atan2(p[1].Y - p[0].Y, p[1].X - p[0].X);
    if (angle != a * kRadiansPerDegree) symbol_->put_Angle(angle * kDegreesPerRadian);
}

// ---------------------------------------------------------------- outline and bounds
HRESULT TextElement::QueryOutline(IDisplay* display, IPolygon* outline) {
    // ComputeOutline uses both pointers without testing them, so this check has to come before it.
    if (!display || !outline) return E_POINTER;
    return ComputeOutline(display, outline);
}

// Measures the text with the symbol at angle 0 and turns the finished outline afterwards, unless
// the symbol has a callout. The symbol is changed on the way, so it must not be in use elsewhere
// during the call.
HRESULT TextElement::ComputeOutline(IDisplay* display, IPolygon* outline) {
    DisplayHelper helper(display, ElementProperties::ReferenceScale());
    ComPtr<IDisplayTransformation> displayTransformation = TransformationOf(display);
    ComPtr<ITransformation> transformation = QueryAs<ITransformation>(displayTransformation.get());
    LONG hDC = 0;
    display->get_hDC(&hDC);
    ComPtr<ISymbol> symbol = QueryAs<ISymbol>(symbol_.get());
    if (!symbol) return E_FAIL;

    // What this call changes on the symbol and the screen, undone on every
    // return: the screen context, the set-up, the angle.
    struct Undo {
        // A null member means there is nothing to undo, so each one is set when its change has
        // been made.
        HDC screen = nullptr;
        ISymbol* setUp = nullptr;
        ITextSymbol* turned = nullptr;
        double angle = 0.0;
        ~Undo() {
            if (turned) turned->put_Angle(angle);
            // The symbol has to let go of the device context before the context is released; the
            // order of these lines matters.
            if (setUp) setUp->ResetDC();
            if (screen) ReleaseDC(nullptr, screen);
        }
    } undo;
    undo.screen = GetDC(nullptr);
    // A display that is not drawing has no device context, so text is measured on the screen's.
    // When the display has one, the symbol is used without being set up here.
    if (hDC == 0) {
        hDC = kgdi::ToLong(undo.screen);
        HRESULT first = symbol->SetupDC(hDC, transformation.get());
        HRESULT second = E_FAIL;
        if (FAILED(first)) {
            // A failed set-up is cleared away and tried once more. If both fail, setUp stays null
            // and the destructor leaves the symbol's set-up alone.
            symbol->ResetDC();
            second = symbol->SetupDC(hDC, transformation.get());
        }
        // Reset at the end whichever set-up took.
        if (SUCCEEDED(first) || SUCCEEDED(second)) undo.setUp = symbol.get();
    }
    ::String text = DisplayText();
    BString shown(text.c_str(), UINT(text.Length()));
    // The outline is that of the text as displayed. Unlike the angle, this text stays on the
    // symbol after the call.
    symbol_->put_Text(shown);
    if (!CalloutOf(symbol_.get())) {
        // The old angle is saved before it is overwritten, and turned is set last, so the
        // destructor cannot put back an angle that was not read yet.
        symbol_->get_Angle(&undo.angle);
        symbol_->put_Angle(0.0);
        undo.turned = symbol_.get();
    }
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (!g) return E_FAIL;
    ComPtr<IGeometry> shape = QueryAs<IGeometry>(outline);
    if (!shape) return E_NOINTERFACE;
    // Emptied before the test below, so that an empty geometry succeeds with an empty outline and
    // not with whatever the caller's polygon held.
    shape->SetEmpty();
    VARIANT_BOOL empty = VARIANT_FALSE;
    if (SUCCEEDED(g->get_IsEmpty(&empty)) && empty) return S_OK;

    bool straight = false;
    // Two points alone do not make a baseline straight, since an arc has two as well; the first
    // segment has to be a line.
    if (PointCount(g.get()) == 2) {
        ComPtr<ISegment> first;
        if (ComPtr<ISegmentCollection> s = QueryAs<ISegmentCollection>(g.get()); s && SUCCEEDED(s->get_Segment(0, &first)))
            straight = bool(QueryAs<ILineSegment>(first.get()));
    }
    ComPtr<ITextSymbolBoundaryMode> mode = QueryAs<ITextSymbolBoundaryMode>(symbol_.get());
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (mode) mode->get_Enabled(&enabled);
    HRESULT hr;
    if (!mode || enabled || straight) {
        hr = symbol->QueryBoundary(hDC, transformation.get(), g.get(), outline);
    } else {
        // Reached when the mode was found off, so switching it off again after the query restores
        // it. That happens before the result is tested, so a failed query does not leave it on.
        mode->put_Enabled(VARIANT_TRUE);
        hr = symbol->QueryBoundary(hDC, transformation.get(), g.get(), outline);
        mode->put_Enabled(VARIANT_FALSE);
    }
    // A boundary that cannot be had is not an empty outline.
    if (FAILED(hr)) return hr;

    if (undo.turned) {
        // Cleared first, since the angle is put back right here and the destructor need not do it
        // again. Returns further up leave it to the destructor.
        undo.turned = nullptr;
        symbol_->put_Angle(undo.angle);
        if (undo.angle != 0.0) {
            // The text turns about its own point, or about the centre of its path when the
            // geometry is not a point. An angle of 90 turns the outline by 1.5708 radians.
            ComPtr<IPoint> about = QueryAs<IPoint>(g.get());
            if (!about) {
                if (ComPtr<IPolycurve> c = QueryAs<IPolycurve>(g.get())) c->get_CenterPoint(&about);
            }
            ComPtr<ITransform2D> turn = QueryAs<ITransform2D>(outline);
            if (about && turn) turn->Rotate(about.get(), undo.angle * kRadiansPerDegree);
        }
    }
    ComPtr<ISpatialReference> reference;
    if (displayTransformation) displayTransformation->get_SpatialReference(&reference);
    shape->putref_SpatialReference(reference.get());
    shape->SnapToSpatialReference();
    return S_OK;
}

// Answers from the cached bounds while they are not stale, the display and its scale are the same
// and all four numbers are real; otherwise it measures the outline again and caches its envelope.
HRESULT TextElement::QueryBounds(IDisplay* display, IEnvelope* bounds) {
    if (!display || !bounds) return E_INVALIDARG;
    // NaN in any coordinate means that no usable bounds are held.
    const bool held = !(std::isnan(cachedBounds_.XMin) || std::isnan(cachedBounds_.YMin) ||
                        std::isnan(cachedBounds_.XMax) || std::isnan(cachedBounds_.YMax));
    if (!boundsStale_ && !DisplayChanged(display) && held)
        return bounds->PutCoords(cachedBounds_.XMin, cachedBounds_.YMin, cachedBounds_.XMax, cachedBounds_.YMax);
    // The polygon is made once and reused, which is why it is emptied before each measurement.
    if (!outlinePolygon_) TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_ALL, IID_IPolygon, outlinePolygon_.out());
    if (!outlinePolygon_) return E_FAIL;
    ComPtr<IGeometry> outline = QueryAs<IGeometry>(outlinePolygon_.get());
    outline->SetEmpty();
    if (FAILED(QueryOutline(display, outlinePolygon_.get()))) return E_FAIL;
    HRESULT hr = outline->QueryEnvelope(bounds);
    if (FAILED(hr)) return hr;
    WKSEnvelope c;
    // Any result but S_OK, other success codes included, counts as having no coordinates. NaN is
    // cached then, and the next call measures again.
    if (bounds->QueryCoords(&c.XMin, &c.YMin, &c.XMax, &c.YMax) != S_OK) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        c = {nan, nan, nan, nan};
    }
    cachedBounds_ = c;
    boundsStale_ = 0;
    // The display these bounds were measured on, and its scale then.
    boundsDisplay_ = display;
    boundsDisplayFactor_ = FactorOf(display);
    return S_OK;
}

// Asking also remembers: a new display or scale is stored on the way, so a second call with the
// same display at the same scale answers false.
bool TextElement::DisplayChanged(IDisplay* display) {
    if (::IsEqual(display, boundsDisplay_.get())) {
        const double factor = FactorOf(display);
        // Exact equality is enough here, as an unchanged scale converts the same distance to the
        // same number.
        if (factor == boundsDisplayFactor_) return false;
        boundsDisplayFactor_ = factor;
        return true;
    }
    boundsDisplay_ = display;
    boundsDisplayFactor_ = FactorOf(display);
    return true;
}

ISpatialReference* TextElement::GetDisplaySpatialReference() {
    // Goes by the activated display, so the result is null before Activate and after Deactivate.
    ComPtr<IDisplayTransformation> t = TransformationOf(display_.get());
    if (!t) return nullptr;
    ComPtr<ISpatialReference> reference;
    t->get_SpatialReference(&reference);
    // Borrowed: the transformation keeps it.
    return reference.get();
}

bool TextElement::HasCalloutGeometry() { return bool(AnchorOf(CalloutOf(symbol_.get()).get())); }

// ---------------------------------------------------------------- spatial reference
HRESULT TextElement::get_SpatialReference(ISpatialReference** reference) { return spatialReference_.CopyTo(reference); }

// Changes the element's system and projects what it holds into it: the geometry, the offset point
// and the callout's anchor. A null reference is stored too, but the coordinates then stay as they
// are.
HRESULT TextElement::putref_SpatialReference(ISpatialReference* reference) {
    if (reference != spatialReference_.get()) spatialReference_ = reference;
    if (!reference || !geometry_) return S_OK;
    ISpatialReference* shown = GetDisplaySpatialReference();
    // Into the new system: a geometry without one first takes fill.
    auto project = [&](IGeometry* g, ISpatialReference* fill) {
        ComPtr<ISpatialReference> own;
        g->get_SpatialReference(&own);
        // Projecting needs a system to start from; the coordinates of a geometry without one are
        // read as being in fill.
        if (!own) g->putref_SpatialReference(fill);
        g->Project(reference);
        g->SnapToSpatialReference();
    };
    // Read before the geometry is projected, because projecting changes it. An offset point or
    // anchor without a system of its own is read in the one the geometry had, or in the display's
    // if that had none.
    ComPtr<ISpatialReference> before;
    geometry_->get_SpatialReference(&before);
    project(geometry_.get(), shown);
    if (overrides_.offsetPoint) project(QueryAs<IGeometry>(overrides_.offsetPoint.get()).get(), before ? before.get() : shown);
    ComPtr<IUnknown> callout = CalloutOf(symbol_.get());
    if (ComPtr<IGeometry> anchor = AnchorOf(callout.get())) {
        project(anchor.get(), before ? before.get() : shown);
        QueryAs<ITextPathGeometry>(callout.get())->putref_Geometry(anchor.get());
    }
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

// ---------------------------------------------------------------- transformations
HRESULT TextElement::Move(double dx, double dy) {
    if (IsEditBlocked()) return E_FAIL;
    // Snapped before use, so that the text and the callout's anchor move by the same amounts.
    SnapToSpatialReference(As<IElement>(), &dx, &dy);
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (ComPtr<ITransform2D> t = QueryAs<ITransform2D>(g.get())) {
        t->Move(dx, dy);
        put_Geometry(g.get());
    }
    // With callout editing allowed the anchor stays where it is while the text moves; otherwise it
    // goes along.
    if (!allowCalloutEditing_) MoveCalloutAnchor(dx, dy);
    return S_OK;
}

void TextElement::MoveCalloutAnchor(double dx, double dy) {
    ComPtr<IUnknown> callout = CalloutOf(symbol_.get());
    ComPtr<IGeometry> anchor = AnchorOf(callout.get());
    ComPtr<ITransform2D> t = QueryAs<ITransform2D>(anchor.get());
    if (!t) return;
    t->Move(dx, dy);
    // The anchor goes back to the callout and the callout to the symbol, so the move does not
    // depend on the getters having given out the live objects.
    QueryAs<ITextPathGeometry>(callout.get())->putref_Geometry(anchor.get());
    QueryAs<ITextSymbolFormatting>(symbol_.get())->put_Callout(callout.get());
}

// The anchor changed in the element's own system and handed back in the
// display's (scaled and transformed with the text).
void TextElement::ReshapeCalloutAnchor(const std::function<void(ITransform2D*)>& change) {
    ComPtr<IUnknown> callout = CalloutOf(symbol_.get());
    ComPtr<IGeometry> anchor = AnchorOf(callout.get());
    if (!anchor) return;
    ISpatialReference* shown = GetDisplaySpatialReference();
    ComPtr<IGeometry> native, output;
    // The change is made in the element's own system, so the anchor is converted there first and
    // back to the display's system afterwards. If either conversion fails, the callout keeps the
    // anchor it had.
    if (FAILED(FindNativeGeometry(anchor.get(), spatialReference_.get(), shown, &native))) return;
    if (ComPtr<ITransform2D> t = QueryAs<ITransform2D>(native.get())) change(t.get());
    DisplayHelper helper(display_.get(), ElementProperties::ReferenceScale());
    if (FAILED(FindOutputGeometry(native.get(), helper.Display(), spatialReference_.get(), shown, &output))) return;
    ComPtr<IPoint> point = QueryAs<IPoint>(output.get());
    // An anchor that is not a point after the conversion is not handed back.
    if (!point) return;
    QueryAs<ITextPathGeometry>(callout.get())->putref_Geometry(QueryAs<IGeometry>(point.get()).get());
    QueryAs<ITextSymbolFormatting>(symbol_.get())->put_Callout(callout.get());
}

HRESULT TextElement::MoveVector(ILine* vector) {
    if (!vector) return E_POINTER;
    if (IsEditBlocked()) return E_FAIL;
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (ComPtr<ITransform2D> t = QueryAs<ITransform2D>(g.get())) t->MoveVector(vector);
    // A vector that cannot be snapped ends the call before put_Geometry is reached.
    if (FAILED(vector->SnapToSpatialReference())) return E_FAIL;
    if (g) put_Geometry(g.get());
    return S_OK;
}

HRESULT TextElement::Scale(IPoint* origin, double sx, double sy) {
    if (IsEditBlocked()) return E_FAIL;
    if (ElementProperties::AutoTransform() && symbol_) {
        double s = 0.0;
        symbol_->get_Size(&s);
        // The new size is found by scaling (s, s) and (0, 0) and taking the difference, which
        // cancels the origin. With size 10, origin (100, 100) and factors 2 and 3, the points land
        // on (-80, -170) and (-100, -200); the differences are 20 and 30, and the smaller, 20,
        // becomes the size.
        ComPtr<IPoint> p = NewPoint(s, s);
        ComPtr<ITransform2D> t = QueryAs<ITransform2D>(p.get());
        double x1 = 0, y1 = 0, x0 = 0, y0 = 0;
        if (t && SUCCEEDED(t->Scale(origin, sx, sy)) && p->QueryCoords(&x1, &y1) == S_OK) {
            p->PutCoords(0, 0);
            t->Scale(origin, sx, sy);
            p->QueryCoords(&x0, &y0);
            // Mirroring factors scale the size by their magnitude.
            double size = std::min(std::fabs(x1 - x0), std::fabs(y1 - y0));
            SnapToSpatialReference(As<IElement>(), &size, &size);
            symbol_->put_Size(size);
        }
    }
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (ComPtr<ITransform2D> t = QueryAs<ITransform2D>(g.get())) {
        t->Scale(origin, sx, sy);
        put_Geometry(g.get());
    }
    // Without an origin the anchor is left alone.
    if (origin) ReshapeCalloutAnchor([&](ITransform2D* t) { t->Scale(origin, sx, sy); });
    return S_OK;
}

HRESULT TextElement::Rotate(IPoint* origin, double angle) {
    if (IsEditBlocked()) return E_FAIL;
    // Returns before anything is touched, since one NaN would spread to every coordinate and to
    // the symbol's angle.
    if (!std::isfinite(angle)) return S_OK;  // turns nothing
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (ComPtr<ITransform2D> t = QueryAs<ITransform2D>(g.get())) {
        t->Rotate(origin, angle);
        put_Geometry(g.get());
    }
    // Turning a point just moves it, so the text's own angle has to be turned as well. A straight
    // two-point baseline needs no such step, as put_Geometry aligns the symbol to it. From 350
    // degrees, a turn of 20 gives 370, which is 10 within one turn.
    if (QueryAs<IPoint>(g.get()) && symbol_) {
        double a = 0.0;
        symbol_->get_Angle(&a);
        const double turned = WithinOneTurn(a + angle * kDegreesPerRadian);
        if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get())) simple->put_Angle(turned);
        // Kept equal to the angle given to the symbol.
        textAngle_ = turned;
    }
    return S_OK;
}

HRESULT TextElement::Transform(LONG direction, ITransformation* transformation) {
    if (IsEditBlocked()) return E_FAIL;
    if (ElementProperties::AutoTransform() && symbol_ && transformation) {
        double s = 0.0;
        symbol_->get_Size(&s);
        // As in Scale, two transformed points give the new size, and their difference cancels any
        // shift: a move by 5 in x takes a size of 10 to 15 and 0 to 5, which leaves 10.
        ComPtr<IPoint> p = NewPoint(s, s);
        ComPtr<ITransform2D> t = QueryAs<ITransform2D>(p.get());
        double x1 = 0, y1 = 0, x0 = 0, y0 = 0;
        if (t && SUCCEEDED(t->Transform(direction, transformation)) && p->QueryCoords(&x1, &y1) == S_OK) {
            p->PutCoords(0, 0);
            t->Transform(direction, transformation);
            p->QueryCoords(&x0, &y0);
            // A size is a magnitude, whichever way the axis runs.
            double size = std::fabs(x1 != s ? x1 - x0 : y1 - y0);
            SnapToSpatialReference(As<IElement>(), &size, &size);
            symbol_->put_Size(size);
        }
    }
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (ComPtr<ITransform2D> t = QueryAs<ITransform2D>(g.get())) {
        t->Transform(direction, transformation);
        // A transformation can leave segments that break the geometry's rules, so it is simplified
        // before the element takes it in.
        if (ComPtr<IGeometryTopology> topology = QueryAs<IGeometryTopology>(g.get())) topology->Simplify();
        put_Geometry(g.get());
    }
    ReshapeCalloutAnchor([&](ITransform2D* t) { t->Transform(direction, transformation); });
    return S_OK;
}

// ---------------------------------------------------------------- feedbacks
double TextElement::GetPathTolerance() {
    // The tolerance is two device units expressed in map units: where one pixel covers 0.5 map
    // units it is 1. It is converted as a size, so the position of the visible area has no
    // influence. Without a display, or if the conversion fails, it is 0.
    ComPtr<IDisplayTransformation> t = TransformationOf(display_.get());
    if (!t) return 0.0;
    WKSPoint map{};
    POINT device{2, 2};
    if (FAILED(t->TransformCoords(&map, &device, 1, keloTransformSize | keloTransformToMap))) return 0.0;
    return map.X;
}

HRESULT TextElement::get_MovingVerticesFeedback(IEnvelopeTracker** feedback) {
    if (!feedback) return E_POINTER;
    *feedback = nullptr;
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (!g) return E_FAIL;
    keloGeometryType type = keloGeometryNull;
    // Text that is not on a polyline has no vertices to move; that is a success with a null
    // feedback, so callers have to test the pointer.
    if (FAILED(g->get_GeometryType(&type)) || type != keloGeometryPolyline) return S_OK;
    if (!vertexFeedback_)
        TsCreateInstance(CLSID_VertexFeedback, nullptr, CLSCTX_ALL, IID_IEnvelopeTracker, vertexFeedback_.out());
    if (!vertexFeedback_) return E_FAIL;
    if (symbol_) {
        ComPtr<ISymbolObject> object;
        get_SymbolObject(&object);
        // Text on a text path is first brought to a simple path, with the tolerance taken from the
        // display, before the tracker gets the geometry.
        if (QueryAs<ITextPath>(object.get()) &&
            FAILED(TextPathHelper::ConvertToSimplePathGeometry(g.get(), GetPathTolerance())))
            return E_FAIL;
    }
    // The tracker is kept between calls, so it is given the current geometry each time.
    vertexFeedback_->put_Geometry(g.get());
    return vertexFeedback_.CopyTo(feedback);
}

HRESULT TextElement::get_CalloutFeedback(ICalloutFeedback** feedback) {
    if (!feedback) return E_POINTER;
    *feedback = nullptr;
    // The two options are set once, when the feedback is made; the symbol and the text geometry
    // are given again on each call, as they may have changed since.
    if (!calloutFeedback_) {
        TsCreateInstance(CLSID_CalloutFeedback, nullptr, CLSCTX_ALL, IID_ICalloutFeedback, calloutFeedback_.out());
        if (!calloutFeedback_) return E_FAIL;
        calloutFeedback_->put_FirstOption(VARIANT_FALSE);
        calloutFeedback_->put_SecondOption(VARIANT_TRUE);
    }
    calloutFeedback_->putref_Symbol(QueryAs<ISymbol>(symbol_.get()).get());
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    calloutFeedback_->put_TextGeometry(g.get());
    RefreshFeedback();
    return calloutFeedback_.CopyTo(feedback);
}

// ---------------------------------------------------------------- display
HRESULT TextElement::Activate(IDisplay* display) {
    if (!display) return E_INVALIDARG;
    // Activating the same display again does nothing, so the text path is not replaced a second
    // time.
    if (display == display_.get() || ::IsEqual(display, display_.get())) return S_OK;
    display_ = display;
    if (!QueryAs<ITextPath>(overrides_.symbolObject.get())) return S_OK;
    // Tested after the text path, so that elements without one do not cause the registry to be
    // read.
    if (DensifyAnnoBaseline() == 0) return S_OK;
    ComPtr<IClone> shown = QueryAs<IClone>(GetDisplaySpatialReference());
    ComPtr<IClone> own = QueryAs<IClone>(spatialReference_.get());
    // Starts as equal and is changed by a successful comparison, so a missing system or a failed
    // comparison keeps the present path.
    VARIANT_BOOL equal = VARIANT_TRUE;
    if (shown && own && SUCCEEDED(shown->IsEqual(own.get(), &equal)) && !equal) {
        // Densified on another system: the text needs a path of its own.
        overrides_.symbolObject.Reset();
        TsCreateInstance(CLSID_TextPath, nullptr, CLSCTX_ALL, IID_ISymbolObject, overrides_.symbolObject.out());
        if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get()))
            simple->putref_TextPath(overrides_.symbolObject.get());
        symbolObjectReplaced_ = true;
    }
    return S_OK;
}

HRESULT TextElement::Deactivate() {
    // From here on the geometry is handed out without a display, and GetDisplaySpatialReference
    // gives null.
    display_.Reset();
    MarkStale();
    return S_OK;
}

HRESULT TextElement::get_Locked(VARIANT_BOOL* locked) {
    if (!locked) return E_POINTER;
    // The order sets the precedence: the override beats the element's own lock, and the lock beats
    // the workspace. An element with both override and lock set reports unlocked; with neither, it
    // is locked unless its workspace can be edited.
    if (adminOverride_ != VARIANT_FALSE) *locked = VARIANT_FALSE;
    else if (locked_ != 0) *locked = VARIANT_TRUE;
    else *locked = ElementInEditableWorkspace(As<IElement>()) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT TextElement::put_Locked(VARIANT_BOOL locked) {
    // Any value but 0 is stored as 1, VARIANT_TRUE (-1) included. What get_Locked reports may
    // still differ, as the override and the workspace have their say there.
    locked_ = locked != 0 ? 1 : 0;
    return S_OK;
}

}  // namespace grivex
