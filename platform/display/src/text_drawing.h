// Drawing a text symbol's placed text on a surface: glyph for glyph with
// cairo from the font files the layout measured with, unhinted, without
// antialiasing, so that every pixel is the colour or untouched and lies
// within the text's measured boundary.
#pragma once

#include "drawing.h"
#include "text_boundary.h"

namespace ksys {

// How the text is painted.
struct TextPaint {
    ktext::Style style;
    Paint color;
    bool underline = false;
    // Turned half round about the centre of its cells, to read upright.
    bool upright = false;
};

// Paints the glyphs (and underlines) of a placed text onto the surface;
// toDevice takes the placed coordinates to pixels (null: they are pixels).
// Nothing is painted on a surface without pixels or in no colour; E_FAIL
// when the font file cannot be loaded.
HRESULT DrawPlacedText(const PlacedText& placed, const TextPaint& paint, kgdi::SurfaceContext* surface,
                       ICoordinateTransformation* toDevice);

}  // namespace ksys
