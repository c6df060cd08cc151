// Text laid out inside areas (see ITextSymbolFlow in
// platform/frame_decorations.h), and the boundary of a text in an area.
#pragma once

#include <string>
#include <vector>

#include "text_boundary.h"

namespace ksys {

struct FlowedLine {
    std::u16string text;
    WKSPoint origin{};  // the start of its baseline
};

// Whether a geometry is an area: an envelope, a polygon, or a bag whose
// first part is one of them.
bool IsTextArea(IGeometry* geometry);
// The lines of a text flowed into an area, inset by margin (points).
HRESULT FlowText(const TextPlacement& placement, std::u16string_view text, double margin, LONG hDC,
                 ITransformation* transformation, IGeometry* area, std::vector<FlowedLine>* lines);
// The boundary of a text in an area: the area itself (a bag: the union of
// its parts), into boundary.
HRESULT AreaBoundary(IGeometry* area, IPolygon* boundary);

}  // namespace ksys
