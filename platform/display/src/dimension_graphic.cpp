// The dimension graphic (see platform/dimension.h and docs/FORMATS.md,
// "Dimension graphic"): lays a dimension out from its shape and style as
// parts, each a geometry with the symbol that draws it, so that the length
// it measures, the outline it hands out and the pixels it paints come from
// one layout. The text is measured and drawn by a copy of the style's text
// symbol, so its box is the text layout library's.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dimension.h"
#include "value_object.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- log
struct LoggedCall {
    LONG graphic;
    LONG slot;
    Variant value;
};

// The one log of the process. Never destroyed: objects it may still hold
// at exit belong to libraries that may be gone by then.
class GraphicLog {
public:
    static GraphicLog& Instance() {
        static GraphicLog* log = new GraphicLog;
        return *log;
    }
    bool Enabled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return enabled_;
    }
    void Enable(bool enabled) {
        std::lock_guard<std::mutex> lock(mutex_);
        enabled_ = enabled;
    }
    void Add(LONG graphic, LONG slot, Variant value) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_) return;
        try {
            calls_.push_back({graphic, slot, std::move(value)});
        } catch (const std::bad_alloc&) {
            // A call that cannot be kept is left out of the log, not failed.
        }
    }
    LONG Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return LONG(calls_.size());
    }
    HRESULT Get(LONG index, LONG* graphic, LONG* slot, VARIANT* value) {
        if (!graphic || !slot || !value) return E_POINTER;
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || size_t(index) >= calls_.size()) return E_INVALIDARG;
        const LoggedCall& c = calls_[size_t(index)];
        VariantInit(value);
        HRESULT hr = VariantCopy(value, &c.value);
        if (FAILED(hr)) return hr;
        *graphic = c.graphic;
        *slot = c.slot;
        return S_OK;
    }
    void Clear() {
        std::vector<LoggedCall> gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            gone.swap(calls_);
            failPrepare_ = failStyle_ = S_OK;
        }
        // The objects are let go outside the lock: their release may reach
        // a graphic, which logs.
    }
    HRESULT Fail(LONG slot, HRESULT hr) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slot == 6) failStyle_ = hr;
        else if (slot == 15) failPrepare_ = hr;
        else return E_INVALIDARG;
        return S_OK;
    }
    HRESULT Failure(LONG slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slot == 6 ? failStyle_ : failPrepare_;
    }

private:
    std::mutex mutex_;
    bool enabled_ = false;
    std::vector<LoggedCall> calls_;
    HRESULT failStyle_ = S_OK, failPrepare_ = S_OK;
};

class DimensionGraphicLog final : public ComObject<DimensionGraphicLog, IDimensionGraphicLog> {
public:
    static constexpr const CLSID& kClsid = CLSID_DimensionGraphicLog;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
        GraphicLog::Instance().Enable(enabled != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CallCount(LONG* count) override {
        return Answer(count, GraphicLog::Instance().Count());
    }
    HRESULT STDMETHODCALLTYPE GetCall(LONG index, LONG* graphic, LONG* slot, VARIANT* value) override {
        return GraphicLog::Instance().Get(index, graphic, slot, value);
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        GraphicLog::Instance().Clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FailSlot(LONG slot, HRESULT hr) override { return GraphicLog::Instance().Fail(slot, hr); }
};

// ---------------------------------------------------------------- layout
struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Length(Vec a) { return std::hypot(a.x, a.y); }
bool Finite(Vec a) { return std::isfinite(a.x) && std::isfinite(a.y); }
double Degrees(double radians) { return radians * 180.0 / M_PI; }

// The display selectors: 0 both sides, 1 the begin side, 2 the end side,
// 3 none; any other value draws both, as 0 does.
bool BeginSide(LONG display) { return display != 2 && display != 3; }
bool EndSide(LONG display) { return display != 1 && display != 3; }

// An angle in degrees turned by 180 when text at it would read upside down
// (strictly between 90 and 270).
double Upright(double degrees) {
    double a = std::fmod(degrees, 360.0);
    if (a < 0) a += 360.0;
    return a > 90.0 && a < 270.0 ? a - 180.0 : a;
}

// The number as the dimension's text shows it: fixed decimals, a full stop
// whatever the host's locale.
String Number(double value, LONG decimals) {
    char digits[400];
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, int(std::clamp<LONG>(decimals, 0, 9)));
    if (error != std::errc()) return String();
    return String::FromUtf8(std::string(digits, end));
}

// One drawn part: a geometry and the symbol that draws and bounds it.
struct Part {
    ComPtr<ISymbol> symbol;
    ComPtr<IGeometry> geometry;
};

HRESULT NewPoint(Vec at, ISpatialReference* reference, ComPtr<IGeometry>& out) {
    ComPtr<IPoint> p;
    HRESULT hr = TsCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, p.out());
    if (SUCCEEDED(hr)) hr = p->PutCoords(at.x, at.y);
    if (SUCCEEDED(hr)) hr = p->putref_SpatialReference(reference);
    if (SUCCEEDED(hr)) out = p.As<IGeometry>();
    return hr;
}
HRESULT NewLine(Vec from, Vec to, ISpatialReference* reference, ComPtr<IGeometry>& out) {
    ComPtr<IPointCollection> line;
    HRESULT hr = TsCreateInstance(CLSID_Polyline, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCollection, line.out());
    WKSPoint points[2] = {{from.x, from.y}, {to.x, to.y}};
    if (SUCCEEDED(hr)) hr = line->AddWKSPoints(2, points);
    ComPtr<IGeometry> g = line.As<IGeometry>();
    if (SUCCEEDED(hr) && !g) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = g->putref_SpatialReference(reference);
    if (SUCCEEDED(hr)) out = g;
    return hr;
}

// A point of the shape: false when none is handed out or it is empty.
bool Coordinates(IPoint* point, Vec* at) {
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (!point || FAILED(point->get_IsEmpty(&empty)) || empty) return false;
    return point->QueryCoords(&at->x, &at->y) == S_OK && Finite(*at);
}

class DimensionGraphic final : public ComObject<DimensionGraphic, IDimensionGraphic> {
public:
    static constexpr const CLSID& kClsid = CLSID_DimensionGraphic;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE putref_DimensionShape(IDimensionShape* shape) override {
        Log(3, Variant(static_cast<IUnknown*>(shape)));
        if (!shape) return E_POINTER;
        shape_.Reset(shape);
        Unprepare();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DimensionShape(IDimensionShape** shape) override {
        Log(4);
        return shape_.CopyTo(shape);
    }
    HRESULT STDMETHODCALLTYPE get_Style(IDimensionStyle** style) override {
        Log(5);
        return style_.CopyTo(style);
    }
    HRESULT STDMETHODCALLTYPE putref_Style(IDimensionStyle* style) override {
        if (GraphicLog::Instance().Enabled()) {
            ComPtr<IDimensionStyle> copy;
            if (style) copy = CopyOf(style);
            Log(6, copy ? Variant(static_cast<IUnknown*>(copy.get())) : Variant());
        }
        if (HRESULT failure = GraphicLog::Instance().Failure(6); failure != S_OK) return failure;
        if (!style) return E_POINTER;
        style_.Reset(style);
        Unprepare();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Draw(LONG hDC, ITransformation* transformation) override {
        Log(7);
        if (!prepared_) return E_FAIL;
        HRESULT first = S_OK;
        for (const Part& part : parts_) {
            HRESULT hr = part.symbol->SetupDC(hDC, transformation);
            if (SUCCEEDED(hr)) {
                hr = part.symbol->Draw(part.geometry.get());
                part.symbol->ResetDC();
            }
            if (FAILED(hr) && SUCCEEDED(first)) first = hr;
        }
        return first;
    }
    KELO_RESERVED_BODY(8)
    HRESULT STDMETHODCALLTYPE get_Length(double* length) override {
        Log(9);
        if (!length) return E_POINTER;
        if (!prepared_) return E_FAIL;
        *length = length_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CustomLength(double* length) override {
        Log(10);
        return Answer(length, customLength_);
    }
    HRESULT STDMETHODCALLTYPE put_CustomLength(double length) override {
        Log(11, Variant(length));
        if (!std::isfinite(length)) return E_INVALIDARG;
        customLength_ = length;
        Unprepare();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_UseCustomLength(VARIANT_BOOL* use) override {
        Log(12);
        return AnswerFlag(use, useCustomLength_);
    }
    HRESULT STDMETHODCALLTYPE put_UseCustomLength(VARIANT_BOOL use) override {
        Log(13, Variant(use != VARIANT_FALSE));
        useCustomLength_ = use != VARIANT_FALSE;
        Unprepare();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryOutline(LONG hDC, ITransformation* transformation, IGeometry** outline) override {
        Log(14);
        if (!outline) return E_POINTER;
        *outline = nullptr;
        if (!prepared_) return E_FAIL;
        return GuardAlloc([&] { return Outline(hDC, transformation, outline); });
    }
    HRESULT STDMETHODCALLTYPE Prepare(LONG hDC, ITransformation* transformation, IFeature* feature) override {
        // A feature is an IUnknown by its first slots; its declaration is
        // the data library's, which this one does not see.
        IUnknown* given = reinterpret_cast<IUnknown*>(feature);
        Log(15, given ? Variant(given) : Variant());
        Unprepare();
        if (HRESULT failure = GraphicLog::Instance().Failure(15); failure != S_OK) return failure;
        (void)hDC;
        return GuardAlloc([&] { return LayOut(transformation, given); });
    }
    HRESULT STDMETHODCALLTYPE get_ReferenceScaleUnits(LONG* units) override {
        Log(16);
        return Answer(units, units_);
    }
    HRESULT STDMETHODCALLTYPE put_ReferenceScaleUnits(LONG units) override {
        Log(17, Variant(units));
        units_ = units;
        return S_OK;
    }
    KELO_RESERVED_BODY(18)
    HRESULT STDMETHODCALLTYPE get_ReferenceScaleTransformation(ITransformation** transformation) override {
        Log(19);
        return referenceTransformation_.CopyTo(transformation);
    }
    HRESULT STDMETHODCALLTYPE putref_ReferenceScaleTransformation(ITransformation* transformation) override {
        Log(20, transformation ? Variant(static_cast<IUnknown*>(transformation)) : Variant());
        referenceTransformation_.Reset(transformation);
        return S_OK;
    }

private:
    void Log(LONG slot, Variant value = Variant()) {
        GraphicLog& log = GraphicLog::Instance();
        if (log.Enabled()) log.Add(number_, slot, std::move(value));
    }
    void Unprepare() {
        prepared_ = false;
        parts_.clear();
        length_ = 0;
    }

    // Slot 15: the parts, in map units, as the shape, the style and the
    // feature's dimension type give them (see docs/FORMATS.md).
    HRESULT LayOut(ITransformation* transformation, IUnknown* feature) {
        if (!transformation) return E_POINTER;
        if (!shape_ || !style_) return E_FAIL;
        ComPtr<IDisplayTransformation> display = QueryAs<IDisplayTransformation>(transformation);
        ComPtr<IDimensionStyleDisplay> look = style_.As<IDimensionStyleDisplay>();
        ComPtr<IDimensionStyleText> lettering = style_.As<IDimensionStyleText>();
        if (!display || !look || !lettering) return E_NOINTERFACE;

        LONG type = 0;
        if (ComPtr<IDimensionFeature> dimension = QueryAs<IDimensionFeature>(feature)) {
            HRESULT hr = dimension->get_DimensionType(&type);
            if (FAILED(hr)) return hr;
        }
        ComPtr<IPoint> beginPoint, endPoint, linePoint, textPoint;
        shape_->get_BeginDimensionPoint(&beginPoint);
        shape_->get_EndDimensionPoint(&endPoint);
        shape_->get_DimensionLinePoint(&linePoint);
        shape_->get_TextPoint(&textPoint);
        Vec b, e, d, t;
        if (!Coordinates(beginPoint.get(), &b) || !Coordinates(endPoint.get(), &e) ||
            !Coordinates(linePoint.get(), &d))
            return E_FAIL;
        const bool textAt = Coordinates(textPoint.get(), &t);
        double alpha = 0, textAngle = 0;
        shape_->get_ExtensionLineAngle(&alpha);
        shape_->get_TextAngle(&textAngle);
        if (!std::isfinite(alpha) || !std::isfinite(textAngle)) return E_FAIL;

        // The extension lines' direction and the dimension line's.
        Vec extension, along;
        if (type == 1) {
            extension = {std::cos(alpha), std::sin(alpha)};
            along = {extension.y, -extension.x};
        } else {
            const double span = Length(e - b);
            if (!(span > 0)) return E_FAIL;
            along = (1.0 / span) * (e - b);
            extension = {along.x * std::cos(alpha) - along.y * std::sin(alpha),
                         along.x * std::sin(alpha) + along.y * std::cos(alpha)};
        }
        const double turn = Cross(extension, along);
        if (!(std::fabs(turn) > 1e-12)) return E_FAIL;
        // Where the extension line from p meets the dimension line: p + s·extension.
        auto reach = [&](Vec p) { return Cross(d - p, along) / turn; };
        const double sb = reach(b), se = reach(e);
        const Vec b2 = b + sb * extension, e2 = e + se * extension;
        if (!Finite(b2) || !Finite(e2)) return E_FAIL;
        const double length = Length(e2 - b2);
        const Vec direction = length > 0 ? (1.0 / length) * (e2 - b2) : along;

        ComPtr<ISpatialReference> reference;
        beginPoint->get_SpatialReference(&reference);
        double beyond = 0, gap = 0;
        look->get_DisplayLength1(&beyond);
        look->get_DisplayLength2(&gap);
        HRESULT hr = display->ConvertDistance(beyond, &beyond);
        if (SUCCEEDED(hr)) hr = display->ConvertDistance(gap, &gap);
        if (FAILED(hr)) return hr;
        LONG lineDisplay = 0, extensionDisplay = 0, markerDisplay = 0;
        look->get_DimensionLineDisplay(&lineDisplay);
        look->get_ExtensionLineDisplay(&extensionDisplay);
        look->get_MarkerDisplay(&markerDisplay);

        std::vector<Part> parts;
        // Extension lines: from gap off the measured point to beyond past
        // the dimension line, on the side the line lies.
        ComPtr<ILineSymbol> extensionSymbol;
        look->get_ExtensionLineSymbol(&extensionSymbol);
        auto extensionLine = [&](Vec p, double s) -> HRESULT {
            const Vec out = s < 0 ? -1.0 * extension : extension;
            if (!(std::fabs(s) + beyond - gap > 0)) return S_OK;
            return AddLine(parts, extensionSymbol.get(), p + gap * out, p + (s + (s < 0 ? -beyond : beyond)) * extension,
                           reference.get());
        };
        if (SUCCEEDED(hr) && BeginSide(extensionDisplay)) hr = extensionLine(b, sb);
        if (SUCCEEDED(hr) && EndSide(extensionDisplay)) hr = extensionLine(e, se);
        // The dimension line, by halves.
        ComPtr<ILineSymbol> lineSymbol;
        look->get_DimensionLineSymbol(&lineSymbol);
        const Vec middle = 0.5 * (b2 + e2);
        if (SUCCEEDED(hr) && length > 0 && lineDisplay != 3) {
            const Vec from = BeginSide(lineDisplay) ? b2 : middle, to = EndSide(lineDisplay) ? e2 : middle;
            hr = AddLine(parts, lineSymbol.get(), from, to, reference.get());
        }
        // Markers at both ends, pointing outwards.
        const double heading = Degrees(std::atan2(direction.y, direction.x));
        ComPtr<IMarkerSymbol> beginMarker, endMarker;
        look->get_BeginMarkerSymbol(&beginMarker);
        look->get_EndMarkerSymbol(&endMarker);
        if (SUCCEEDED(hr) && BeginSide(markerDisplay)) hr = AddMarker(parts, beginMarker.get(), b2, heading + 180, reference.get());
        if (SUCCEEDED(hr) && EndSide(markerDisplay)) hr = AddMarker(parts, endMarker.get(), e2, heading, reference.get());
        // The text.
        if (SUCCEEDED(hr)) hr = AddText(parts, lettering.get(), textAt ? t : middle,
                                        Upright(heading + Degrees(textAngle)), length, reference.get());
        if (FAILED(hr)) return hr;
        parts_ = std::move(parts);
        length_ = length;
        reference_ = reference;
        prepared_ = true;
        return S_OK;
    }

    static HRESULT AddLine(std::vector<Part>& parts, ILineSymbol* symbol, Vec from, Vec to, ISpatialReference* reference) {
        ComPtr<ISymbol> drawer = QueryAs<ISymbol>(symbol);
        if (!drawer) return S_OK;
        Part part{drawer, nullptr};
        HRESULT hr = NewLine(from, to, reference, part.geometry);
        if (SUCCEEDED(hr)) parts.push_back(std::move(part));
        return hr;
    }
    // A copy of the marker turned to the heading (degrees) on top of its own angle.
    static HRESULT AddMarker(std::vector<Part>& parts, IMarkerSymbol* marker, Vec at, double heading,
                             ISpatialReference* reference) {
        if (!marker) return S_OK;
        ComPtr<IMarkerSymbol> copy = CopyOf(marker);
        if (copy.get() == marker) return E_FAIL;
        ComPtr<ISymbol> drawer = copy.As<ISymbol>();
        if (!drawer) return S_OK;
        double own = 0;
        copy->get_Angle(&own);
        HRESULT hr = copy->put_Angle(own + heading);
        Part part{drawer, nullptr};
        if (SUCCEEDED(hr)) hr = NewPoint(at, reference, part.geometry);
        if (SUCCEEDED(hr)) parts.push_back(std::move(part));
        return hr;
    }
    // A copy of the style's text symbol, centred with its bottom on the
    // anchor, at the angle, lettered with the length or the custom length.
    HRESULT AddText(std::vector<Part>& parts, IDimensionStyleText* lettering, Vec anchor, double degrees,
                    double length, ISpatialReference* reference) const {
        VARIANT_BOOL shown = VARIANT_TRUE;
        lettering->get_TextFlag1(&shown);
        ComPtr<ITextSymbol> text;
        lettering->get_TextSymbol(&text);
        if (!shown || !text) return S_OK;
        ComPtr<ITextSymbol> copy = CopyOf(text.get());
        if (copy.get() == text.get()) return E_FAIL;
        ComPtr<ISymbol> drawer = copy.As<ISymbol>();
        if (!drawer) return S_OK;
        LONG decimals = 2;
        lettering->get_TextOption2(&decimals);
        BString before, after;
        lettering->get_TextString2(&before);
        lettering->get_TextString3(&after);
        String words = TextOf(before);
        words += Number(useCustomLength_ ? customLength_ : length, decimals);
        words += TextOf(after);
        BString value(words.c_str(), UINT(words.Length()));
        if (!value) return E_OUTOFMEMORY;
        HRESULT hr = copy->put_Text(value);
        if (SUCCEEDED(hr)) hr = copy->put_HorizontalAlignment(1);
        if (SUCCEEDED(hr)) hr = copy->put_VerticalAlignment(3);
        if (SUCCEEDED(hr)) hr = copy->put_Angle(degrees);
        Part part{drawer, nullptr};
        if (SUCCEEDED(hr)) hr = NewPoint(anchor, reference, part.geometry);
        if (SUCCEEDED(hr)) parts.push_back(std::move(part));
        return hr;
    }

    // Slot 14: the union of the parts' boundaries. Each ring goes into the
    // union on its own, so that overlapping rings of one part (a text's line
    // cell and the ink that leaves it) add up rather than cut holes.
    HRESULT Outline(LONG hDC, ITransformation* transformation, IGeometry** outline) const {
        ComPtr<IGeometryCollection> rings;
        HRESULT hr = TsCreateInstance(CLSID_GeometryBag, nullptr, CLSCTX_INPROC_SERVER, IID_IGeometryCollection,
                                      rings.out());
        ComPtr<IPolygon> boundary, empty;
        if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_INPROC_SERVER, IID_IPolygon, boundary.out());
        if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_INPROC_SERVER, IID_IPolygon, empty.out());
        for (const Part& part : parts_) {
            if (SUCCEEDED(hr)) hr = part.symbol->QueryBoundary(hDC, transformation, part.geometry.get(), boundary.get());
            ComPtr<IGeometryCollection> own = boundary.As<IGeometryCollection>();
            LONG n = 0;
            if (SUCCEEDED(hr)) hr = own ? own->get_GeometryCount(&n) : E_NOINTERFACE;
            for (LONG i = 0; SUCCEEDED(hr) && i < n; ++i) {
                ComPtr<IGeometry> ring;
                hr = own->get_Geometry(i, &ring);
                if (SUCCEEDED(hr)) hr = rings->AddGeometry(ring.get(), nullptr, nullptr);
            }
        }
        ComPtr<IGeometryTopology> topology = empty.As<IGeometryTopology>();
        if (SUCCEEDED(hr) && !topology) hr = E_NOINTERFACE;
        ComPtr<IGeometry> all;
        if (SUCCEEDED(hr)) hr = topology->Union(rings.As<IGeometry>().get(), &all);
        if (SUCCEEDED(hr) && !all) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = all->putref_SpatialReference(reference_.get());
        if (SUCCEEDED(hr)) *outline = all.Detach();
        return hr;
    }

    static LONG NextNumber() {
        static std::atomic<LONG> made{0};
        return ++made;
    }

    const LONG number_ = NextNumber();
    ComPtr<IDimensionShape> shape_;
    ComPtr<IDimensionStyle> style_;
    double customLength_ = 0;
    bool useCustomLength_ = false;
    LONG units_ = 0;
    ComPtr<ITransformation> referenceTransformation_;
    // What slot 15 prepared.
    bool prepared_ = false;
    double length_ = 0;
    std::vector<Part> parts_;
    ComPtr<ISpatialReference> reference_;
};

const Classes<DimensionGraphic, DimensionGraphicLog> registered;

}  // namespace
}  // namespace ksys
