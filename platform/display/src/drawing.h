// How the display stand-in's symbols draw and measure: the parts of a
// geometry, the canvas of a device context (its pixel surface and how map
// coordinates and points become pixels), colours with the display effects
// applied, and the rings of a boundary. Every symbol that paints paints
// through a Canvas; every boundary goes into its polygon through PutRings.
#pragma once

#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/gdi.h"
#include "value_object.h"

namespace ksys {

// The vertices of a geometry's parts: a point is one part of one vertex; an
// envelope one closed ring; a polyline or polygon its paths or rings (arcs
// replaced by straight segments).
struct Parts {
    std::vector<std::vector<WKSPoint>> parts;
    bool area = false;  // rings of an area, to be filled
};
HRESULT PartsOf(IGeometry* geometry, Parts* parts);

// What the display effects make of a colour: transparency in per cent (0
// opaque, 100 invisible), brightness and contrast in per cent (-100 to 100;
// values beyond are held to the range).
struct Effects {
    SHORT transparency = 0, brightness = 0, contrast = 0;
};
// A colour ready to paint; none for no colour (null, or its no-colour flag).
struct Paint {
    bool none = true;
    double r = 0, g = 0, b = 0, alpha = 1;
};
Paint PaintOf(IColor* color, const Effects& effects);

// Where a marker goes on parts: the point, the middle of an area's extent,
// or the point halfway along a path (the first part's). False for no
// vertex.
bool CentreOf(const Parts& parts, WKSPoint* centre);

// Points in a boundary's units: map units through a display
// transformation (its ConvertDistance), else device pixels of the context
// (its dots per inch / 72; device is then true). E_INVALIDARG for a handle
// that is no device context when there is no display transformation.
HRESULT UnitsPerPoint(LONG hDC, ITransformation* transformation, double* factor, bool* device);

// Rings into a polygon, after its own are emptied, in the geometry's
// spatial reference.
HRESULT PutRings(IPolygon* boundary, const std::vector<std::vector<WKSPoint>>& rings, IGeometry* geometry);

// The rectangles of a stroke of a width (in the parts' units) about each
// straight segment of the parts (rings all round): the boundary of a line.
void StrokeBoundary(const Parts& parts, double width, std::vector<std::vector<WKSPoint>>* rings);

// A new black colour (null when none can be made).
inline ComPtr<IColor> NewBlack() {
    ComPtr<IColor> color;
    TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_INPROC_SERVER, IID_IColor, color.out());
    return color;
}
// A symbol's colour goes in and out as a copy, so that changing the colour
// given or handed out does not change the symbol.
inline HRESULT GetColorCopy(const ComPtr<IColor>& held, IColor** color) {
    if (!color) return E_POINTER;
    return CopyOf(held.get()).CopyTo(color);
}
inline HRESULT PutColorCopy(ComPtr<IColor>& held, IColor* color) {
    held = CopyOf(color);
    return S_OK;
}

// ISymbol of a symbol that is held, copied, stored and written but neither
// paints nor measures (E_NOTIMPL).
class NoDrawing : public ISymbol {
public:
    HRESULT STDMETHODCALLTYPE SetupDC(LONG, ITransformation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG, ITransformation*, IGeometry*, IPolygon*) override {
        return E_NOTIMPL;
    }
};

// A device context being drawn on. Without a transformation the geometry's
// coordinates are pixels and points convert at the context's resolution;
// with one, the map coordinates go to the device through it (forward) and
// points through its ConvertDistance. A context without pixels (the
// screen's) takes every drawing and shows nothing.
class Canvas {
public:
    // E_INVALIDARG for a handle that is no device context.
    HRESULT Open(LONG hDC, ITransformation* transformation);
    double PixelsPerPoint() const { return pixelsPerPoint_; }
    // The map coordinates of parts in device pixels.
    HRESULT ToDevice(Parts& parts) const;
    // Strokes each part (flat ends, mitred joins) width pixels wide.
    void Stroke(const Parts& devicePixels, double width, const Paint& paint) const;
    // Fills the rings (even-odd).
    void Fill(const Parts& devicePixels, const Paint& paint) const;
    // A disc of a diameter, or a square of that side, at a device point.
    void Marker(WKSPoint centre, double size, bool square, const Paint& paint) const;

private:
    std::shared_ptr<kgdi::SurfaceContext> surface_;
    ComPtr<ICoordinateTransformation> toDevice_;
    double pixelsPerPoint_ = 1;
};

}  // namespace ksys

// The base answers a query for ISymbol.
template <> struct KcomIID<ksys::NoDrawing> {
    static constexpr const GUID& value = IID_ISymbol;
};
