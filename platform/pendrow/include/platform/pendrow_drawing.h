// The suite's display library (stand-in), its drawing part: a symbol into a
// rectangle of a device context, the halftone palette of a context, and
// applying layer effects to a symbol.
#pragma once

#include "platform/gdi.h"
#include "platform/pendrow.h"

// Draws a symbol into a rectangle of a device context (the 32-bit value is
// not used): a marker symbol at the rectangle's centre, a line symbol along
// a line across its middle (left to right, at top + (bottom - top) / 2),
// a fill symbol over the rectangle, any other symbol at the centre. With a
// transformation the rectangle's device coordinates are taken back to map
// coordinates through it (reverse); without one they are the geometry's.
// The symbol is set up on the context for the drawing and reset after.
// E_POINTER (nothing drawn) for a null symbol; E_NOINTERFACE for an object
// that is no symbol; otherwise the first failure of the set-up, the
// drawing or the geometries.
PENDROW_API HRESULT DrawSymbol(IUnknown* symbol, HDC dc, const RECT& rect, LONG reserved,
                               ITransformation* transformation);

// Holds a halftone palette on a device context while it lives. The
// stand-in's contexts are true colour: it changes nothing.
class PENDROW_API HalftonePalette {
public:
    explicit HalftonePalette(HDC dc);
    ~HalftonePalette();
    HalftonePalette(const HalftonePalette&) = delete;
    HalftonePalette& operator=(const HalftonePalette&) = delete;

private:
    HDC dc_;
};

// Gives a symbol, through its property support, display effects of these
// values (transparency, brightness and contrast in per cent; see
// IDisplayEffects). E_POINTER for a null property support; a failure to
// make the effects or of Apply is answered.
PENDROW_API HRESULT ApplyEffects(IPropertySupport* symbol, SHORT transparency, SHORT brightness, SHORT contrast);
