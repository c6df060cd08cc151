// Drawing a symbol into a rectangle, the halftone palette, layer effects
// (see platform/pendrow_drawing.h).
#include "platform/pendrow_drawing.h"
#include "value_object.h"

namespace ksys {
namespace {

// Draws a symbol into a device rectangle and gives symbols display effects. DrawSymbol has
// GeometryFor pick a shape by the kind of symbol and convert it to map coordinates, then sets up
// the symbol, draws and resets it. New creates the objects for both jobs and reports a null object
// as a failure, so callers need to test only the result.
template <class I> HRESULT New(REFCLSID clsid, ComPtr<I>& out) {
    HRESULT hr = TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), out.out());
    return SUCCEEDED(hr) && !out ? E_FAIL : hr;
}

// The geometry a symbol is drawn with in a rectangle, in map coordinates.
HRESULT GeometryFor(IUnknown* symbol, const RECT& rect, ITransformation* transformation, ComPtr<IGeometry>& out) {
    // The halving is done in whole numbers: top 0 and bottom 5 give 2. The centre point below is
    // computed in doubles and gives 2.5.
    const double mid = double(rect.top + (rect.bottom - rect.top) / 2);
    WKSPoint p[2];
    // Centre is also the fallback for symbols that are neither marker, line nor fill.
    enum { Centre, Across, Over } kind = Centre;
    if (QueryAs<IMarkerSymbol>(symbol)) {
        kind = Centre;
    } else if (QueryAs<ILineSymbol>(symbol)) {
        kind = Across;
    } else if (QueryAs<IFillSymbol>(symbol)) {
        kind = Over;
    }
    switch (kind) {
    case Across:
        p[0] = {double(rect.left), mid};
        p[1] = {double(rect.right), mid};
        break;
    case Over:
        // Device y grows downward, so left and bottom come first to become the lower corner in map
        // coordinates.
        p[0] = {double(rect.left), double(rect.bottom)};
        p[1] = {double(rect.right), double(rect.top)};
        break;
    default:
        // Both points are filled because the transformation below always converts two, though only
        // the first is used.
        p[0] = p[1] = {(double(rect.left) + rect.right) / 2, (double(rect.top) + rect.bottom) / 2};
        break;
    }
    if (transformation) {
        HRESULT hr = transformation->TransformPoints(keloTransformReverse, 2, p);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr;
    if (kind == Across) {
        ComPtr<IPointCollection> line;
        hr = New(CLSID_Polyline, line);
        if (SUCCEEDED(hr)) hr = line->AddWKSPoints(2, p);
        if (SUCCEEDED(hr)) out = line.As<IGeometry>();
    } else if (kind == Over) {
        ComPtr<IEnvelope> box;
        hr = New(CLSID_Envelope, box);
        if (SUCCEEDED(hr)) hr = box->PutCoords(p[0].X, p[0].Y, p[1].X, p[1].Y);
        if (SUCCEEDED(hr)) out = box.As<IGeometry>();
    } else {
        ComPtr<IPoint> at;
        hr = New(CLSID_Point, at);
        if (SUCCEEDED(hr)) hr = at->PutCoords(p[0].X, p[0].Y);
        if (SUCCEEDED(hr)) out = at.As<IGeometry>();
    }
    return hr;
}

}  // namespace
}  // namespace ksys

PENDROW_API HRESULT DrawSymbol(IUnknown* symbol, HDC dc, const RECT& rect, LONG, ITransformation* transformation) {
    using namespace ksys;
    if (!symbol) return E_POINTER;
    ComPtr<ISymbol> drawn = QueryAs<ISymbol>(symbol);
    if (!drawn) return E_NOINTERFACE;
    return GuardAlloc([&] {
        ComPtr<IGeometry> geometry;
        HRESULT hr = GeometryFor(symbol, rect, transformation, geometry);
        if (SUCCEEDED(hr)) hr = drawn->SetupDC(kgdi::ToLong(dc), transformation);
        // Nothing was set up, so ResetDC is not called on this path.
        if (FAILED(hr)) return hr;
        hr = drawn->Draw(geometry.get());
        // Runs whether or not Draw succeeded, so the symbol does not stay tied to the context; the
        // caller gets Draw's result.
        drawn->ResetDC();
        return hr;
    });
}

HalftonePalette::HalftonePalette(HDC dc) : dc_(dc) {}
HalftonePalette::~HalftonePalette() { (void)dc_; }

PENDROW_API HRESULT ApplyEffects(IPropertySupport* symbol, SHORT transparency, SHORT brightness, SHORT contrast) {
    using namespace ksys;
    if (!symbol) return E_POINTER;
    ComPtr<IDisplayEffects> effects;
    HRESULT hr = New(CLSID_DisplayEffects, effects);
    if (SUCCEEDED(hr)) hr = effects->put_Transparency(transparency);
    if (SUCCEEDED(hr)) hr = effects->put_Brightness(brightness);
    if (SUCCEEDED(hr)) hr = effects->put_Contrast(contrast);
    // The effects are complete before they are applied, so a failed setter leaves the symbol
    // untouched.
    if (SUCCEEDED(hr)) hr = symbol->Apply(effects.get(), nullptr);
    return hr;
}
