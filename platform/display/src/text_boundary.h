// The boundary of a text symbol's text for a geometry, from the text
// layout (see docs/FORMATS.md, "Text boundaries"), and the placement of the
// layout's glyphs that both the boundary and the drawing of the text use.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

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

// A frame of a placed text: a point (x, y) of it (points, y up) lands at
// origin + scale × R(turn)(x, y), in output units.
struct TextFrame {
    WKSPoint origin{};
    double scale = 1, turn = 0;
    WKSPoint Place(double x, double y) const {
        const double c = std::cos(turn), s = std::sin(turn);
        return {origin.X + scale * (x * c - y * s), origin.Y + scale * (x * s + y * c)};
    }
};

// A glyph of a placed text: its frame, its origin, baseline, cell and ink
// box in that frame.
struct PlacedGlyph {
    const ktext::Glyph* glyph = nullptr;
    size_t frame = 0;
    double x = 0, y = 0, baseline = 0;
    ktext::Box cell, ink;
};
// A line's cell in the frame of a point or a baseline (not along a path).
struct PlacedLine {
    size_t frame = 0;
    ktext::Box cell;
    size_t glyphs = 0;
};

// A text laid out and placed for a geometry. Output units are map units
// through a display transformation (points × its ConvertDistance(1)), else
// device pixels of the context (dots per inch / 72, y downwards). Finish
// turns a frame's placed point by the symbol's angle about the anchor (and
// mirrors it for a device).
struct PlacedText {
    ktext::Layout layout;
    std::vector<TextFrame> frames;
    std::vector<PlacedLine> lines;
    std::vector<PlacedGlyph> glyphs;
    bool alongPath = false;
    WKSPoint anchor{};
    double turn = 0;  // radians
    bool device = false;

    WKSPoint Finish(WKSPoint p) const {
        const double c = std::cos(turn), s = std::sin(turn);
        const double x = p.X - anchor.X, y = p.Y - anchor.Y;
        p = {anchor.X + x * c - y * s, anchor.Y + x * s + y * c};
        if (device) p.Y = 2 * anchor.Y - p.Y;
        return p;
    }
    // The centre of the envelope of the finished cells (false: none).
    bool CellCentre(WKSPoint* centre) const;
};

// Lays the text out and places it on the geometry: S_FALSE (nothing placed)
// for an empty geometry; E_INVALIDARG for a geometry text cannot be placed
// on or, without a display transformation, a handle that is no device
// context; E_FAIL when no face can be loaded.
HRESULT PlaceText(const TextPlacement& placement, std::u16string_view text, LONG hDC,
                  ITransformation* transformation, IGeometry* geometry, PlacedText* placed);

// The boundary into a polygon (emptied first). hDC gives the resolution of
// device pixels when there is no display transformation.
HRESULT QueryTextBoundary(const TextPlacement& placement, std::u16string_view text, LONG hDC,
                          ITransformation* transformation, IGeometry* geometry, IPolygon* boundary);

// The baselines of the words of the text (runs of units that are not white
// space), in visual order, placed as the boundary is: two points each.
HRESULT QueryWordBaselines(const TextPlacement& placement, std::u16string_view text, LONG hDC,
                           ITransformation* transformation, IGeometry* geometry,
                           std::vector<std::vector<WKSPoint>>* words);

// The words of the text in the visual order of its layout, each as its own
// text (a word cut across two runs is one word).
HRESULT VisualWordTexts(const TextPlacement& placement, std::u16string_view text,
                        std::vector<std::u16string>* words);

}  // namespace ksys
