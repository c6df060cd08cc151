// The line and area patches (see platform/display.h).
#include <algorithm>

#include "platform/display.h"
#include "value_object.h"

namespace ksys {
namespace {

// Supplies the line and area patches: named shapes that are fitted into whatever bounds a caller
// asks for. QueryGeometry takes the stored shape through FitShape, or asks the derived class for a
// default shape when none is stored, and then gives the result the spatial reference of the
// bounds. The stored shape itself is not altered by this. New, which creates the geometries, turns
// a success without an object into a failure, so its callers need to test the result code alone.
template <class I> HRESULT New(REFCLSID clsid, ComPtr<I>& out) {
    HRESULT hr = TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), out.out());
    return SUCCEEDED(hr) && !out ? E_FAIL : hr;
}

// A copy of a shape scaled from its extent onto the bounds (centred; with
// the proportions kept, by the smaller factor), or moved to the bounds'
// centre when its extent has no width or height.
HRESULT FitShape(IGeometry* shape, bool preserve, double x0, double y0, double x1, double y1, ComPtr<IGeometry>& out) {
    ComPtr<IGeometry> copy = CopyOf(shape);
    // CopyOf can hand back the original, and moving or scaling that would change the patch's
    // stored shape.
    if (copy.get() == shape) return E_FAIL;  // no copy could be made
    ComPtr<IEnvelope> extent;
    HRESULT hr = copy->get_Envelope(&extent);
    double e0, f0, e1, f1;
    if (SUCCEEDED(hr)) hr = extent->QueryCoords(&e0, &f0, &e1, &f1);
    // The coordinates are set only when the result is exactly S_OK, so other success codes must
    // not get past this line.
    if (hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;  // an empty shape
    ComPtr<ITransform2D> move = copy.As<ITransform2D>();
    if (!move) return E_NOINTERFACE;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, w = e1 - e0, h = f1 - f0;
    // Avoids dividing by zero below. A level line from (0,5) to (10,5) fitted to the bounds 0,0 to
    // 4,2 is moved by 2 - 5 = -3 and 1 - 5 = -4; it keeps its length of 10 and is centred on
    // (2,1).
    if (w <= 0 || h <= 0) {
        hr = move->Move(cx - (e0 + e1) / 2, cy - (f0 + f1) / 2);
    } else {
        double sx = (x1 - x0) / w, sy = (y1 - y0) / h;
        // A shape of 10 by 5 in bounds of 20 by 20 has the factors 2 and 4. Keeping the
        // proportions takes 2 for both and gives 20 by 10; otherwise the shape is stretched to
        // fill the bounds.
        if (preserve) sx = sy = std::min(sx, sy);
        ComPtr<IPoint> origin;
        hr = New(CLSID_Point, origin);
        if (SUCCEEDED(hr)) hr = origin->PutCoords(0, 0);
        // The order matters: the shape's centre goes to the origin, the scaling about the origin
        // leaves it there, and the last move takes it to the centre of the bounds. Scaling first
        // would shift the centre as well.
        if (SUCCEEDED(hr)) hr = move->Move(-(e0 + e1) / 2, -(f0 + f1) / 2);
        if (SUCCEEDED(hr)) hr = move->Scale(origin.get(), sx, sy);
        if (SUCCEEDED(hr)) hr = move->Move(cx, cy);
    }
    if (FAILED(hr)) return hr;
    // Set at the very end, so a failure on the way hands out no half-transformed shape.
    out = std::move(copy);
    return S_OK;
}

struct PatchState {
    String name;
    bool preserveAspectRatio = true;
    ComPtr<IGeometry> shape;
};

// What both patches share; Derived names its class, type and the fallback
// type of its shape.
template <class Derived, class Kind>
class Patch : public ValueObject<Derived, PatchState, Kind, IPatch, IXMLSerialize> {
public:
    // The order of the fields is the stream format; the shape may be absent.
    static void Persist(StreamIO& io, PatchState& s) { io.Text(s.name).Flag(s.preserveAspectRatio).Object(s.shape); }
    static void Xml(XmlIO& io, PatchState& s) {
        io.Text(u"Name", s.name);
        io.Flag(u"PreserveAspectRatio", s.preserveAspectRatio);
        io.Object(u"Geometry", s.shape, Derived::kShapeType);
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(this->state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&this->state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_PreserveAspectRatio(VARIANT_BOOL* preserve) override {
        return AnswerFlag(preserve, this->state_.preserveAspectRatio);
    }
    HRESULT STDMETHODCALLTYPE put_PreserveAspectRatio(VARIANT_BOOL preserve) override {
        // Any value other than VARIANT_FALSE counts as true, not just VARIANT_TRUE.
        this->state_.preserveAspectRatio = preserve != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** shape) override {
        if (!shape) return E_POINTER;
        return CopyOf(this->state_.shape.get()).CopyTo(shape);
    }
    HRESULT STDMETHODCALLTYPE put_Geometry(IGeometry* shape) override {
        this->state_.shape = CopyOf(shape);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGeometry(IEnvelope* bounds, IGeometry** fitted) override {
        if (!fitted) return E_POINTER;
        *fitted = nullptr;
        double x0, y0, x1, y1;
        // Missing or empty bounds are refused here, before the uninitialised coordinates could be
        // read.
        if (!bounds || bounds->QueryCoords(&x0, &y0, &x1, &y1) != S_OK) return E_INVALIDARG;
        return GuardAlloc([&] {
            ComPtr<IGeometry> shape;
            HRESULT hr = this->state_.shape
                             ? FitShape(this->state_.shape.get(), this->state_.preserveAspectRatio, x0, y0, x1, y1, shape)
                             : Derived::DefaultShape(x0, y0, x1, y1, shape);
            ComPtr<ISpatialReference> reference;
            if (SUCCEEDED(hr)) hr = bounds->get_SpatialReference(&reference);
            // The fitted shape lies in the coordinates of the bounds, so it takes over their
            // reference in place of the one its source shape had.
            if (SUCCEEDED(hr)) hr = shape->putref_SpatialReference(reference.get());
            if (FAILED(hr)) return hr;
            *fitted = shape.Detach();
            return S_OK;
        });
    }
};

class LinePatch final : public Patch<LinePatch, ILinePatch> {
public:
    static constexpr const CLSID& kClsid = CLSID_LinePatch;
    static constexpr const WCHAR* kTypeName = u"LinePatch";
    static constexpr const WCHAR* kShapeType = u"Polyline";
    // A line across the middle, left to right.
    static HRESULT DefaultShape(double x0, double y0, double x1, double y1, ComPtr<IGeometry>& out) {
        ComPtr<IPointCollection> line;
        HRESULT hr = New(CLSID_Polyline, line);
        // Both ends share the middle height: bounds from 0,0 to 10,4 give a line from (0,2) to
        // (10,2).
        WKSPoint ends[2] = {{x0, (y0 + y1) / 2}, {x1, (y0 + y1) / 2}};
        if (SUCCEEDED(hr)) hr = line->AddWKSPoints(2, ends);
        if (SUCCEEDED(hr)) out = line.As<IGeometry>();
        return hr;
    }
};

class AreaPatch final : public Patch<AreaPatch, IAreaPatch> {
public:
    static constexpr const CLSID& kClsid = CLSID_AreaPatch;
    static constexpr const WCHAR* kTypeName = u"AreaPatch";
    static constexpr const WCHAR* kShapeType = u"Polygon";
    // The bounds' rectangle.
    static HRESULT DefaultShape(double x0, double y0, double x1, double y1, ComPtr<IGeometry>& out) {
        ComPtr<ISegmentCollection> area;
        ComPtr<IEnvelope> box;
        HRESULT hr = New(CLSID_Polygon, area);
        if (SUCCEEDED(hr)) hr = New(CLSID_Envelope, box);
        if (SUCCEEDED(hr)) hr = box->PutCoords(x0, y0, x1, y1);
        // The polygon is filled from an envelope with the same corners, so it matches the bounds
        // exactly and needs no fitting.
        if (SUCCEEDED(hr)) hr = area->SetRectangle(box.get());
        if (SUCCEEDED(hr)) out = area.As<IGeometry>();
        return hr;
    }
};

const Classes<LinePatch, AreaPatch> registered;

}  // namespace
}  // namespace ksys
