// The display transformation, the display, the map view and the envelope
// transformation (see platform/display.h). None of them is persisted.
#include <cmath>
#include <vector>

#include "platform/display.h"
#include "platform/gdi.h"
#include "value_object.h"

namespace ksys {
namespace {

// A class of this file: created by its class object, registered at load.
template <class Derived, class... Itfs> class Plain : public ComObject<Derived, Itfs...> {
public:
    static constexpr const WCHAR* kTypeName = nullptr;
};

// Makes an envelope the envelope of its transformed corners; an empty one
// stays empty and is answered with emptyAnswer.
HRESULT TransformCorners(ICoordinateTransformation* t, LONG direction, IEnvelope* envelope, HRESULT emptyAnswer) {
    // An envelope counts as empty when QueryCoords succeeds with a code other than S_OK. It is
    // then left untouched and t is not called, so emptyAnswer is the only way a caller can learn
    // of a missing setup in that case.
    if (!envelope) return E_POINTER;
    WKSPoint corners[2];
    HRESULT hr = envelope->QueryCoords(&corners[0].X, &corners[0].Y, &corners[1].X, &corners[1].Y);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return emptyAnswer;
    // Two opposite corners are enough because both transformations in this namespace scale and
    // shift x and y separately. One that turned or skewed points would need all four corners here.
    hr = t->TransformPoints(direction, 2, corners);
    if (FAILED(hr)) return hr;
    return envelope->PutCoords(corners[0].X, corners[0].Y, corners[1].X, corners[1].Y);
}

// ---------------------------------------------------------------- display transformation
// The draw calls of a recording display (see IDisplayRecord).
class DisplayRecorder {
public:
    HRESULT SetSymbol(ISymbol* symbol) {
        // Only a reference is kept at this point. The symbol goes into a call when that call is
        // recorded.
        symbol_.Reset(symbol);
        return S_OK;
    }
    HRESULT Record(LONG kind, IGeometry* geometry, BSTR text) {
        if (!geometry) return E_POINTER;
        // Growing the vector and building the text can throw. GuardAlloc surrounds both, since an
        // exception must not leave a COM method.
        return GuardAlloc([&] {
            // The symbol in force is stored with the call, so a later SetSymbol affects only calls
            // recorded after it.
            calls_.push_back({kind, CopyOf(geometry), TextOf(text), CopyOf(symbol_.get())});
            return S_OK;
        });
    }
    HRESULT Count(LONG* count) { return Answer(count, LONG(calls_.size())); }
    HRESULT Get(LONG index, LONG* kind, IGeometry** geometry, BSTR* text, ISymbol** symbol) {
        // All four pointers are checked before any is written, so a bad argument leaves the
        // caller's variables as they were.
        if (!kind || !geometry || !text || !symbol) return E_POINTER;
        *geometry = nullptr;
        *text = nullptr;
        *symbol = nullptr;
        // Indexes start at 0: with three recorded calls, 0 to 2 are valid, and -1 and 3 are
        // refused. The outputs are already null by then, so the caller has nothing to release.
        if (index < 0 || size_t(index) >= calls_.size()) return E_INVALIDARG;
        const Call& c = calls_[size_t(index)];
        *kind = c.kind;
        // The text goes first because copying it can fail. The geometry and symbol are handed out
        // only after it succeeds, so a failure leaves no references for the caller to release.
        HRESULT hr = CopyText(c.text, text);
        if (SUCCEEDED(hr)) c.geometry.CopyTo(geometry);
        if (SUCCEEDED(hr)) c.symbol.CopyTo(symbol);
        return hr;
    }
    HRESULT Clear() {
        // The current symbol stays set, so calls recorded after a clear still carry it.
        calls_.clear();
        return S_OK;
    }

private:
    // One draw call. The draw methods pass kind 21 for a point, 22 for a polyline, 23 for a
    // polygon and 24 for text; only 24 comes with a text argument.
    struct Call {
        LONG kind;
        ComPtr<IGeometry> geometry;
        String text;
        ComPtr<ISymbol> symbol;
    };
    ComPtr<ISymbol> symbol_;
    std::vector<Call> calls_;
};

// IDisplayRecord of a class that keeps a DisplayRecorder (Derived::Recorder()).
template <class Derived> class RecordAnswers : public IDisplayRecord {
public:
    HRESULT STDMETHODCALLTYPE get_CallCount(LONG* count) override { return Recorder().Count(count); }
    HRESULT STDMETHODCALLTYPE GetCall(LONG index, LONG* kind, IGeometry** geometry, BSTR* text,
                                      ISymbol** symbol) override {
        return Recorder().Get(index, kind, geometry, text, symbol);
    }
    HRESULT STDMETHODCALLTYPE ClearCalls() override { return Recorder().Clear(); }

private:
    // Derived must declare its own public Recorder(), which hides this one. Without it the name
    // would resolve back to this function and the call would recurse without end.
    DisplayRecorder& Recorder() { return static_cast<Derived*>(this)->Recorder(); }
};

}  // namespace
}  // namespace ksys

// Lets a RecordAnswers base stand in a class's interface list under the identifier of
// IDisplayRecord. The specialization has to come before the classes that use such a base, and
// outside ksys, where the primary template lives.
template <class D> struct KcomIID<ksys::RecordAnswers<D>> {
    static constexpr const GUID& value = IID_IDisplayRecord;
};

namespace ksys {
namespace {

// It also answers IDisplay, as the display of itself that only records
// (annotation classes measure and outline on such a display), and
// IDisplayRecord.
class DisplayTransformation final
    : public Plain<DisplayTransformation, IDisplayTransformation, ICoordinateTransformation, IDisplay,
                   RecordAnswers<DisplayTransformation>> {
public:
    static constexpr const CLSID& kClsid = CLSID_DisplayTransformation;
    // The suite's callers ask for the interface under two identifiers.
    static const GUID& CanonicalIid(REFIID riid) {
        return riid == IID_IDisplayTransformationSuite ? IID_IDisplayTransformation : riid;
    }

    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        return reference_.CopyTo(reference);
    }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* reference) override {
        reference_.Reset(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Transformation(IDisplayTransformation** transformation) override {
        if (!transformation) return E_POINTER;
        if (transformation_) return transformation_.CopyTo(transformation);
        return ComPtr<IDisplayTransformation>(this).CopyTo(transformation);
    }
    HRESULT STDMETHODCALLTYPE putref_Transformation(IDisplayTransformation* transformation) override {
        // Holding itself would keep the object alive for ever: itself is
        // what get_Transformation answers while none is held anyway.
        transformation_.Reset(KsysSameObject(transformation, static_cast<IDisplayTransformation*>(this)) ? nullptr : transformation);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TransformCoords(WKSPoint* mapPoints, POINT* devicePoints, LONG count,
                                              LONG options) override {
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && (!mapPoints || !devicePoints)) return E_POINTER;
        const bool toMap = options & keloTransformToMap, toDevice = options & keloTransformToDevice;
        const bool sizes = options & keloTransformSize, positions = options & keloTransformPosition;
        // Exactly one direction and exactly one of size or position must be given. Comparing the
        // flags for equality refuses both "neither" and "both" in one test.
        if (toMap == toDevice || sizes == positions) return E_INVALIDARG;
        Frame f;
        if (!Framed(&f)) return E_FAIL;
        for (LONG i = 0; i < count; ++i) {
            // The direction decides which array is read and which is written; the other one is
            // left unchanged.
            WKSPoint& m = mapPoints[i];
            POINT& d = devicePoints[i];
            if (toMap) {
                // A size is only scaled, while a position also takes in the origin and the flipped
                // y axis. With 2 map units per pixel and a map starting at x = 1000, a width of 10
                // pixels becomes 20, but the position x = 10 on a frame with left 0 becomes 1020.
                m = sizes ? WKSPoint{d.x * f.perPixelX, d.y * f.perPixelY} : f.ToMap({double(d.x), double(d.y)});
            } else {
                WKSPoint p = sizes ? WKSPoint{m.X / f.perPixelX, m.Y / f.perPixelY} : f.ToDevice(m);
                // Rounds to the nearest pixel, with halves going away from zero: 2.5 becomes 3 and
                // -2.5 becomes -3. A trip to device and back can therefore shift a point by up to
                // half a pixel.
                d.x = LONG(std::lround(p.X));
                d.y = LONG(std::lround(p.Y));
            }
        }
        return S_OK;
    }
    KELO_RESERVED_BODY(8)
    KELO_RESERVED_BODY(9)
    HRESULT STDMETHODCALLTYPE get_Bounds(IEnvelope** bounds) override { return GetCopy(bounds_, bounds); }
    HRESULT STDMETHODCALLTYPE put_Bounds(IEnvelope* bounds) override { return PutCopy(bounds_, bounds); }
    HRESULT STDMETHODCALLTYPE get_VisibleBounds(IEnvelope** bounds) override { return GetCopy(visible_, bounds); }
    HRESULT STDMETHODCALLTYPE put_VisibleBounds(IEnvelope* bounds) override { return PutCopy(visible_, bounds); }
    // Computes an envelope around the centre of the bounds with the proportions of the device
    // frame. Its size comes from the scale when one is set, otherwise from growing the bounds; a
    // rotation then enlarges it. The stored bounds are not changed.
    HRESULT STDMETHODCALLTYPE get_FittedBounds(IEnvelope** bounds) override {
        if (!bounds) return E_POINTER;
        *bounds = nullptr;
        WKSEnvelope b;
        if (!bounds_ || bounds_->QueryCoords(&b.XMin, &b.YMin, &b.XMax, &b.YMax) != S_OK) return E_FAIL;
        // The subtraction is done in double so that frame edges far apart cannot overflow a LONG.
        const double frameWidth = double(frame_.right) - frame_.left, frameHeight = double(frame_.bottom) - frame_.top;
        if (!(frameWidth > 0 && frameHeight > 0)) return E_FAIL;
        double width, height;
        // A scale of zero or below means none is set. A set scale needs known units, because the
        // paper size in inches has to be turned into map units.
        if (scale_ > 0) {
            if (units_ == keloUnknownUnits) return E_FAIL;
            // Pixels divided by resolution give inches on the device, and the scale turns them
            // into inches on the ground. A frame 960 pixels wide at 96 dpi is 10 inches, so at
            // scale 1000 it covers 10000 inches, which is then converted to units_.
            width = ConvertUnits(frameWidth / dpi_ * scale_, keloInches, units_);
            height = ConvertUnits(frameHeight / dpi_ * scale_, keloInches, units_);
        } else {
            width = b.XMax - b.XMin;
            height = b.YMax - b.YMin;
            // One side may be zero, as for the bounds of a horizontal line, since the other side
            // determines it. With both zero there is no size to fit.
            if (!(width > 0 || height > 0)) return E_FAIL;
            // Compares the two aspect ratios by cross multiplication, so a zero height is never a
            // divisor. Bounds of 200 by 50 in a frame of 400 by 200 give 40000 > 20000, so the
            // width stays and the height grows to 200 * 200 / 400 = 100.
            if (width * frameHeight > height * frameWidth)
                height = width * frameHeight / frameWidth;
            else
                width = height * frameWidth / frameHeight;
        }
        if (rotation_ != 0) {
            // acos(-1) is pi, so this turns degrees into radians.
            const double turn = rotation_ * std::acos(-1.0) / 180.0;
            const double c = std::fabs(std::cos(turn)), s = std::fabs(std::sin(turn));
            // These are the sides of the upright box around the turned rectangle: 100 by 50 turned
            // by 90 degrees becomes 50 by 100. The new width waits in its own variable because the
            // height still needs the old one.
            const double turnedWidth = width * c + height * s;
            height = width * s + height * c;
            width = turnedWidth;
        }
        ComPtr<IEnvelope> fitted;
        HRESULT hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_INPROC_SERVER, IID_IEnvelope, fitted.out());
        if (FAILED(hr)) return hr;
        if (!fitted) return E_FAIL;
        const double x = (b.XMin + b.XMax) / 2, y = (b.YMin + b.YMax) / 2;
        fitted->PutCoords(x - width / 2, y - height / 2, x + width / 2, y + height / 2);
        ComPtr<ISpatialReference> reference;
        // The result takes the spatial reference of the bounds, not the one held in reference_.
        bounds_->get_SpatialReference(&reference);
        fitted->putref_SpatialReference(reference.get());
        *bounds = fitted.Detach();
        return S_OK;
    }
    KELO_RESERVED_BODY(15)
    HRESULT STDMETHODCALLTYPE get_DeviceFrame(RECT* frame) override { return Answer(frame, frame_); }
    HRESULT STDMETHODCALLTYPE put_DeviceFrame(RECT* frame) override {
        if (!frame) return E_POINTER;
        // Stored without a check on its size. Framed tests it at use, so a frame without positive
        // width and height makes the point conversions answer E_FAIL.
        frame_ = *frame;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ScaleRatio(double* ratio) override { return Answer(ratio, scale_); }
    HRESULT STDMETHODCALLTYPE put_ScaleRatio(double ratio) override { return Store(&scale_, ratio); }
    HRESULT STDMETHODCALLTYPE get_Resolution(double* dpi) override { return Answer(dpi, dpi_); }
    HRESULT STDMETHODCALLTYPE put_Resolution(double dpi) override {
        // A resolution of 0 or below (or NaN) would divide by zero later.
        if (!(dpi > 0)) return E_INVALIDARG;
        return Store(&dpi_, dpi);
    }
    HRESULT STDMETHODCALLTYPE get_Rotation(double* degrees) override { return Answer(degrees, rotation_); }
    HRESULT STDMETHODCALLTYPE put_Rotation(double degrees) override { return Store(&rotation_, degrees); }
    KELO_RESERVED_BODY(24)
    HRESULT STDMETHODCALLTYPE get_Units(keloUnits* units) override { return Answer(units, units_); }
    HRESULT STDMETHODCALLTYPE put_Units(keloUnits units) override { return Store(&units_, units); }
    KELO_RESERVED_BODY(27)
    HRESULT STDMETHODCALLTYPE put_Scale(double scale) override { return put_ScaleRatio(scale); }
    HRESULT STDMETHODCALLTYPE get_ReferenceScale(double* scale) override { return Answer(scale, referenceScale_); }
    HRESULT STDMETHODCALLTYPE put_ReferenceScale(double scale) override { return Store(&referenceScale_, scale); }
    HRESULT STDMETHODCALLTYPE putref_MapSpatialReference(ISpatialReference* reference) override {
        return putref_SpatialReference(reference);
    }
    KELO_RESERVED_BODY(32) KELO_RESERVED_BODY(33)
    // Kept only: the stand-in computes nothing in advance.
    HRESULT STDMETHODCALLTYPE put_SuspendUpdate(VARIANT_BOOL suspend) override {
        suspended_ = suspend != VARIANT_FALSE;
        return S_OK;
    }
    KELO_RESERVED_BODY(35) KELO_RESERVED_BODY(36) KELO_RESERVED_BODY(37) KELO_RESERVED_BODY(38)
    KELO_RESERVED_BODY(39)
    HRESULT STDMETHODCALLTYPE ConvertDistance(double distance, double* converted) override {
        if (!converted) return E_POINTER;
        Frame f;
        if (!Framed(&f)) return E_FAIL;
        // The distance is in points, 72 to the inch. At 96 dpi and 2 map units per pixel, 72
        // points are 96 pixels and so 192 map units. The horizontal pixel size is used even where
        // the vertical one differs.
        double d = distance / 72.0 * dpi_ * f.perPixelX;
        // With both scales set, the distance keeps the size it has at the reference scale. The 192
        // units above become 384 at reference scale 1000 and scale 500, so they look twice as
        // large when zoomed in that far.
        if (referenceScale_ > 0 && scale_ > 0) d = d * referenceScale_ / scale_;
        *converted = d;
        return S_OK;
    }

    // ICoordinateTransformation: map to device (forward) and back.
    HRESULT STDMETHODCALLTYPE TransformPoints(LONG direction, LONG count, WKSPoint* points) override {
        if (direction != keloTransformForward && direction != keloTransformReverse) return E_INVALIDARG;
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !points) return E_POINTER;
        Frame f;
        if (!Framed(&f)) return E_FAIL;
        // Points are converted in place and stay fractional, unlike in TransformCoords, which
        // rounds device positions to whole pixels.
        for (LONG i = 0; i < count; ++i)
            points[i] = direction == keloTransformForward ? f.ToDevice(points[i]) : f.ToMap(points[i]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TransformEnvelope(LONG direction, IEnvelope* envelope) override {
        // An empty envelope gives S_FALSE without reaching Framed, so that answer does not show
        // that bounds and frame are set.
        return TransformCorners(this, direction, envelope, S_FALSE);
    }

    // IDisplay: its transformation is itself; it has no device context.
    HRESULT STDMETHODCALLTYPE get_DisplayTransformation(IDisplayTransformation** transformation) override {
        // Answers this object even while another transformation is held, which is where it differs
        // from get_Transformation.
        return ComPtr<IDisplayTransformation>(this).CopyTo(transformation);
    }
    KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6) KELO_RESERVED_BODY(7)
    KELO_RESERVED_BODY(10) KELO_RESERVED_BODY(11)
    KELO_RESERVED_BODY(12) KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14)
    HRESULT STDMETHODCALLTYPE get_hDC(LONG* hDC) override { return Answer(hDC, 0); }
    KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(18) KELO_RESERVED_BODY(19) KELO_RESERVED_BODY(20)
    HRESULT STDMETHODCALLTYPE DrawPoint(IGeometry* geometry) override { return record_.Record(21, geometry, nullptr); }
    // The kind numbers must match those that Display records, since callers read both recordings
    // through the same interface.
    HRESULT STDMETHODCALLTYPE DrawPolyline(IGeometry* geometry) override { return record_.Record(22, geometry, nullptr); }
    HRESULT STDMETHODCALLTYPE DrawPolygon(IGeometry* geometry) override { return record_.Record(23, geometry, nullptr); }
    HRESULT STDMETHODCALLTYPE DrawText(IGeometry* geometry, BSTR text) override {
        return record_.Record(24, geometry, text);
    }
    HRESULT STDMETHODCALLTYPE SetSymbol(ISymbol* symbol) override { return record_.SetSymbol(symbol); }

    DisplayRecorder& Recorder() { return record_; }

private:
    // How the visible bounds fill the device frame.
    struct Frame {
        // A snapshot of the map extent and device rectangle, taken once per call by Framed. The
        // conversions below divide by the pixel sizes and rely on Framed having found them
        // positive.
        WKSEnvelope map;
        RECT device;
        double perPixelX, perPixelY;  // map units per pixel
        // Device y grows downwards and map y upwards, so the top edge of the frame corresponds to
        // YMax. For a map of 0 to 1000 by 0 to 500 on a 500 by 250 frame at the origin, pixel (50,
        // 25) becomes (100, 450).
        WKSPoint ToMap(WKSPoint d) const {
            return {map.XMin + (d.X - device.left) * perPixelX, map.YMax - (d.Y - device.top) * perPixelY};
        }
        // The exact inverse of ToMap: (100, 450) in the same example gives (50, 25).
        WKSPoint ToDevice(WKSPoint m) const {
            return {device.left + (m.X - map.XMin) / perPixelX, device.top + (map.YMax - m.Y) / perPixelY};
        }
    };
    bool Framed(Frame* f) const {
        // The visible bounds win whenever they are set. If they are set but empty, the test below
        // fails; there is no second try with the full bounds.
        const ComPtr<IEnvelope>& shown = visible_ ? visible_ : bounds_;
        if (!shown || shown->QueryCoords(&f->map.XMin, &f->map.YMin, &f->map.XMax, &f->map.YMax) != S_OK) return false;
        f->device = frame_;
        const double w = double(frame_.right) - frame_.left, h = double(frame_.bottom) - frame_.top;
        const double mw = f->map.XMax - f->map.XMin, mh = f->map.YMax - f->map.YMin;
        // Written as a negated test so that NaN coordinates are refused along with zero and
        // negative sizes.
        if (!(w > 0 && h > 0 && mw > 0 && mh > 0)) return false;
        // Each axis gets its own pixel size, so the map is stretched to fill the frame. A 1000 by
        // 500 map on a 500 by 500 frame has 2 units per pixel across and 1 down.
        f->perPixelX = mw / w;
        f->perPixelY = mh / h;
        return true;
    }
    template <class T> static HRESULT Store(T* field, T v) {
        *field = v;
        return S_OK;
    }
    static HRESULT GetCopy(const ComPtr<IEnvelope>& held, IEnvelope** out) {
        if (!out) return E_POINTER;
        return CopyOf(held.get()).CopyTo(out);
    }
    static HRESULT PutCopy(ComPtr<IEnvelope>& held, IEnvelope* given) {
        held = CopyOf(given);
        return S_OK;
    }

    ComPtr<ISpatialReference> reference_;
    // Null stands for the object itself.
    ComPtr<IDisplayTransformation> transformation_;
    ComPtr<IEnvelope> bounds_, visible_;
    // Zero sized at first, so the point conversions fail until put_DeviceFrame supplies a real
    // frame.
    RECT frame_{};
    // A scale or reference scale of 0 means not set. The resolution starts above zero because
    // get_FittedBounds divides by it.
    double scale_ = 0, dpi_ = 96, rotation_ = 0, referenceScale_ = 0;
    keloUnits units_ = keloUnknownUnits;
    bool suspended_ = false;
    DisplayRecorder record_;
};

// ---------------------------------------------------------------- display and view
// Each owns the object below it from its creation (none when that failed:
// the getter then answers E_OUTOFMEMORY).
class Display final : public Plain<Display, IDisplay, RecordAnswers<Display>, IDisplaySurface> {
public:
    static constexpr const CLSID& kClsid = CLSID_Display;
    Display() { DisplayTransformation::Create(IID_IDisplayTransformation, transformation_.out()); }
    ~Display() override { LetGo(); }

    HRESULT STDMETHODCALLTYPE get_DisplayTransformation(IDisplayTransformation** transformation) override {
        return Owned(transformation_, transformation);
    }
    KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6) KELO_RESERVED_BODY(7)
    KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10) KELO_RESERVED_BODY(11)
    KELO_RESERVED_BODY(12) KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14) KELO_RESERVED_BODY(15)
    HRESULT STDMETHODCALLTYPE get_hDC(LONG* hDC) override { return Answer(hDC, kgdi::ToLong(dc_)); }
    KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(18) KELO_RESERVED_BODY(19) KELO_RESERVED_BODY(20)
    HRESULT STDMETHODCALLTYPE DrawPoint(IGeometry* geometry) override { return Drawn(21, geometry, nullptr); }
    HRESULT STDMETHODCALLTYPE DrawPolyline(IGeometry* geometry) override { return Drawn(22, geometry, nullptr); }
    HRESULT STDMETHODCALLTYPE DrawPolygon(IGeometry* geometry) override { return Drawn(23, geometry, nullptr); }
    HRESULT STDMETHODCALLTYPE DrawText(IGeometry* geometry, BSTR text) override { return Drawn(24, geometry, text); }
    HRESULT STDMETHODCALLTYPE SetSymbol(ISymbol* symbol) override {
        // The symbol is held twice: here for drawing into the context, and in the recorder for
        // storing with each call.
        symbol_.Reset(symbol);
        return record_.SetSymbol(symbol);
    }

    // IDisplaySurface
    HRESULT STDMETHODCALLTYPE DrawInto(LONG hDC) override {
        HDC dc = kgdi::FromLong(hDC);
        std::shared_ptr<kgdi::SurfaceContext> surface = kgdi::SurfaceOf(dc);
        // Zero is a valid argument and detaches the display from its context. Any other handle
        // must belong to a surface known to kgdi. The test precedes LetGo, so a bad handle leaves
        // the present context in use.
        if (hDC != 0 && !surface) return E_INVALIDARG;
        LetGo();
        // own_ stays false after LetGo, so a context passed in by the caller is not deleted by
        // this display.
        dc_ = dc;
        return surface ? Frame(*surface) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateImage(LONG width, LONG height, double dpi) override {
        // Sides are held to what a drawing can use: never a giant allocation.
        // The context's resolution is whole dots per inch: at least 1.
        if (width < 1 || height < 1 || width > kLargestImageSide || height > kLargestImageSide || !(dpi >= 0.5) ||
            dpi > 1e6)
            return E_INVALIDARG;
        // The lower limit of 0.5 above is the smallest value that lround takes to 1; 0.4 would
        // become 0 dots per inch.
        HDC made = kgdi::CreateSurfaceDC(width, height, int(std::lround(dpi)), 0xFFFFFF);
        std::shared_ptr<kgdi::SurfaceContext> surface = kgdi::SurfaceOf(made);
        if (!surface) {
            if (made) DeleteDC(made);
            return E_OUTOFMEMORY;
        }
        // The former context is released only once the new one exists, so a failed creation leaves
        // the display drawing where it did before.
        LetGo();
        dc_ = made;
        own_ = true;
        return Frame(*surface);
    }

    DisplayRecorder& Recorder() { return record_; }

    // Static and public because MapView answers for its own display with it as well. A null held
    // pointer means that creation in the constructor failed.
    template <class I> static HRESULT Owned(const ComPtr<I>& held, I** out) {
        if (!out) return E_POINTER;
        HRESULT hr = held.CopyTo(out);
        return held ? hr : E_OUTOFMEMORY;
    }

private:
    static constexpr LONG kLargestImageSide = 16384;

    // Every draw call is recorded, then drawn while there is a context.
    HRESULT Drawn(LONG kind, IGeometry* geometry, BSTR text) {
        // Recording comes first and its result is the answer of the call; a failure while drawing
        // is not reported. Record also refuses a null geometry, which Drawable would otherwise
        // dereference.
        HRESULT hr = record_.Record(kind, geometry, text);
        if (FAILED(hr) || !dc_ || !symbol_ || !Drawable(kind, geometry)) return hr;
        ComPtr<ITransformation> transformation = QueryAs<ITransformation>(transformation_.get());
        ComPtr<ITextSymbol> lent;
        // The text to draw is a property of the symbol, not an argument of Draw. The symbol
        // belongs to the caller too, so its own text is saved, replaced for this one drawing and
        // put back.
        if (kind == 24) lent = QueryAs<ITextSymbol>(symbol_.get());
        BString own;
        if (lent) {
            lent->get_Text(&own);
            lent->put_Text(text);
        }
        // ResetDC pairs only with a successful SetupDC. The text is restored below in either case.
        if (SUCCEEDED(symbol_->SetupDC(kgdi::ToLong(dc_), transformation.get()))) {
            symbol_->Draw(geometry);
            symbol_->ResetDC();
        }
        if (lent) lent->put_Text(own);
        return hr;
    }
    static bool Drawable(LONG kind, IGeometry* geometry) {
        // Starts as the null type, so a geometry that does not report its type matches no case for
        // points, lines or areas.
        keloGeometryType type = keloGeometryNull;
        geometry->get_GeometryType(&type);
        switch (kind) {
        case 21:
            return type == keloGeometryPoint || type == keloGeometryMultipoint;
        case 22:
            // An area's rings are stroked all round, as its outline.
            return type == keloGeometryPolyline || type == keloGeometryPath || type == keloGeometryRing ||
                   type == keloGeometryLine || type == keloGeometryCircularArc || type == keloGeometryPolygon ||
                   type == keloGeometryEnvelope;
        case 23:
            return type == keloGeometryPolygon || type == keloGeometryRing || type == keloGeometryEnvelope;
        // Text, kind 24, is passed to the symbol with whatever geometry it comes with.
        default:
            return true;
        }
    }
    // The transformation takes the surface's frame and resolution.
    HRESULT Frame(const kgdi::SurfaceContext& surface) {
        if (!transformation_) return E_OUTOFMEMORY;
        // The frame starts at (0, 0), so device coordinates are pixels of the surface. This
        // replaces a frame or resolution the caller had set on the transformation before.
        RECT frame{0, 0, surface.Width(), surface.Height()};
        HRESULT hr = transformation_->put_DeviceFrame(&frame);
        if (SUCCEEDED(hr)) hr = transformation_->put_Resolution(double(surface.Dpi()));
        return hr;
    }
    void LetGo() {
        // Only a context made by CreateImage is deleted. Clearing both fields afterwards makes a
        // repeated call harmless, as when the destructor follows an earlier release.
        if (own_ && dc_) DeleteDC(dc_);
        dc_ = nullptr;
        own_ = false;
    }

    ComPtr<IDisplayTransformation> transformation_;
    DisplayRecorder record_;
    ComPtr<ISymbol> symbol_;
    HDC dc_ = nullptr;
    bool own_ = false;
};

class MapView final : public Plain<MapView, IMapView> {
public:
    static constexpr const CLSID& kClsid = CLSID_MapView;
    // Creating the display also creates its transformation, so a new view comes with the whole
    // chain.
    MapView() { Display::Create(IID_IDisplay, display_.out()); }

    HRESULT STDMETHODCALLTYPE get_Display(IDisplay** display) override { return Display::Owned(display_, display); }

private:
    ComPtr<IDisplay> display_;
};

// ---------------------------------------------------------------- envelope transformation
class EnvelopeTransformation final
    : public Plain<EnvelopeTransformation, IEnvelopeTransformation, ICoordinateTransformation> {
public:
    static constexpr const CLSID& kClsid = CLSID_EnvelopeTransformation;

    HRESULT STDMETHODCALLTYPE DefineFromEnvelopes(IEnvelope* from, IEnvelope* to) override {
        WKSEnvelope f, t;
        // Both envelopes are read into locals and checked before anything is stored, so a refused
        // call keeps the earlier definition intact.
        if (!Usable(from, &f) || !Usable(to, &t)) return E_INVALIDARG;
        from_ = f;
        to_ = t;
        defined_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE TransformPoints(LONG direction, LONG count, WKSPoint* points) override {
        if (direction != keloTransformForward && direction != keloTransformReverse) return E_INVALIDARG;
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !points) return E_POINTER;
        if (!defined_) return E_FAIL;
        // The reverse direction uses the same formula with the two envelopes exchanged.
        const WKSEnvelope& a = direction == keloTransformForward ? from_ : to_;
        const WKSEnvelope& b = direction == keloTransformForward ? to_ : from_;
        // Usable has ruled out zero sides, so neither division is by zero. From 0..10 to 100..300
        // the factor is 20, so x = 4 becomes 100 + 4 * 20 = 180; in reverse, 180 becomes 0 + 80 /
        // 20 = 4.
        double sx = (b.XMax - b.XMin) / (a.XMax - a.XMin), sy = (b.YMax - b.YMin) / (a.YMax - a.YMin);
        for (LONG i = 0; i < count; ++i) {
            points[i].X = b.XMin + (points[i].X - a.XMin) * sx;
            points[i].Y = b.YMin + (points[i].Y - a.YMin) * sy;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TransformEnvelope(LONG direction, IEnvelope* envelope) override {
        // Before a definition exists, an empty envelope must fail like any other. Since it never
        // reaches TransformPoints, the failure is chosen here.
        return TransformCorners(this, direction, envelope, defined_ ? S_FALSE : E_FAIL);
    }

private:
    // The coordinates of an envelope that can define a transformation: not
    // empty, of finite non-zero width and height.
    static bool Usable(IEnvelope* e, WKSEnvelope* c) {
        if (!e || e->QueryCoords(&c->XMin, &c->YMin, &c->XMax, &c->YMax) != S_OK) return false;
        double w = c->XMax - c->XMin, h = c->YMax - c->YMin;
        // Testing the differences catches infinite and NaN coordinates as well as a subtraction
        // that overflows. Negative sides are accepted and mirror the axis.
        return std::isfinite(w) && std::isfinite(h) && w != 0 && h != 0;
    }

    // Guards the zeroed envelopes below, which would otherwise lead to 0 / 0 in TransformPoints.
    bool defined_ = false;
    WKSEnvelope from_{}, to_{};
};

const Classes<DisplayTransformation, Display, MapView, EnvelopeTransformation> registered;
// Registers the same class under a second class identifier, so creating either one gives a
// DisplayTransformation.
const ClassRegistration<DisplayTransformation> deviceTransformation{CLSID_DeviceTransformation};

}  // namespace
}  // namespace ksys
