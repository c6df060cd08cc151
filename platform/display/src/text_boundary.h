// The boundary of a text symbol's text for a geometry, from the text
// layout (see docs/FORMATS.md, "Text boundaries").
#pragma once

#include <string_view>

#include "platform/display.h"
#include "platform/text.h"

namespace ksys {

// How a text is set and placed.
struct TextPlacement {
    ktext::Style style;
    LONG horizontal = 1, vertical = 2;  // alignments
    double angle = 0;                   // degrees, counter-clockwise
    double xOffset = 0, yOffset = 0;    // points
    bool glyphCells = false;            // the boundary mode
};

// The boundary into a polygon (emptied first). hDC gives the resolution of
// device pixels when there is no display transformation.
HRESULT QueryTextBoundary(const TextPlacement& placement, std::u16string_view text, LONG hDC,
                          ITransformation* transformation, IGeometry* geometry, IPolygon* boundary);

}  // namespace ksys
