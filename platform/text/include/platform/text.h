// Stand-in text layout library: lays a text out in points with real fonts,
// so that what a text symbol measures is what it would draw. No classes and
// no drawing: a layout is plain data (glyph positions, cells and ink boxes)
// that the text symbol measures and a renderer can draw from.
//
// Fonts: the six faces of the DejaVu core set (Sans, Sans Mono and Serif,
// each book and bold), found through fontconfig and held in a private
// configuration, so that no other font of the machine is ever used; tests
// may add a directory of their own (AddFontDirectory). A font name is
// matched by fontconfig among these faces; a name that is none of their
// families gives DejaVu Sans. An italic asked for without an italic face is
// the upright face sheared by 0.2 (x + 0.2 y).
//
// Metrics are FreeType's unhinted scalable ones (font units scaled by the
// size over the units per em); shaping is HarfBuzz's with its default
// features (ligatures and the rest; kerning on or off as asked); each line
// is split into ICU bidi runs (paragraph direction from the right-to-left
// flag) and the runs placed in visual order.
//
// Coordinates are points, y upwards. A line starts at x 0; the first
// line's baseline is at y 0, each further line (ascender + descender +
// leading) lower. A glyph's cell is its advance wide and spans the font's
// descender to its ascender about the baseline; its ink box is the exact
// box of its outline (none for a blank).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(KTEXT_BUILD)
#define KTEXT_API __attribute__((visibility("default")))
#else
#define KTEXT_API
#endif

namespace ktext {

// An axis-aligned box; a new box is empty.
struct Box {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool empty = true;

    static Box Of(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1, false}; }
    void Add(const Box& other) {
        if (other.empty) return;
        if (empty) {
            *this = other;
            return;
        }
        if (other.xmin < xmin) xmin = other.xmin;
        if (other.ymin < ymin) ymin = other.ymin;
        if (other.xmax > xmax) xmax = other.xmax;
        if (other.ymax > ymax) ymax = other.ymax;
    }
    Box Moved(double dx, double dy) const {
        Box b = *this;
        if (!b.empty) {
            b.xmin += dx;
            b.xmax += dx;
            b.ymin += dy;
            b.ymax += dy;
        }
        return b;
    }
};

// How a text is set. Percentages follow the text symbol's formatting: the
// character spacing is a share of the size added after every character but
// a line's last, the character width a share of each advance (the glyph is
// widened or narrowed with it), the word spacing a share of a blank's
// advance.
struct Style {
    std::u16string fontName;  // a family name; empty or unknown: DejaVu Sans
    int weight = 400;         // 600 and above take the bold face
    bool italic = false;
    double size = 10.0;  // points
    bool kerning = true;
    double characterSpacing = 0.0;
    double characterWidth = 100.0;
    double wordSpacing = 100.0;
    double leading = 0.0;  // points between two lines
    bool rightToLeft = false;
    int32_t breakCharacter = -1;  // see CountTextLines
};

// The face a style resolved to.
struct Face {
    std::string file;
    int index = 0;
    std::string family;  // UTF-8, as the font names itself
    bool bold = false;
    double shear = 0.0;  // 0.2 for an italic made from an upright face
};

struct Glyph {
    uint32_t id = 0;        // glyph index in the face
    uint32_t cluster = 0;   // the first code unit of the text it stands for
    bool rightToLeft = false;
    double x = 0, y = 0;    // origin, on the line's baseline
    double advance = 0;     // including spacing and width changes
    Box cell;
    Box ink;
};

struct Line {
    size_t start = 0, length = 0;  // the code units of the text it shows
    double width = 0;              // the sum of its advances
    double baseline = 0;
    Box cell;  // 0 to width, descender to ascender about the baseline
    Box ink;
    std::vector<Glyph> glyphs;  // in visual order, left to right
};

struct Layout {
    Face face;
    double ascender = 0, descender = 0;  // both positive, in points
    double lineHeight = 0;               // ascender + descender
    double width = 0;                    // of the widest line
    double height = 0;                   // lines × lineHeight + leadings between them
    std::vector<Line> lines;
    Box ink;
};

// The number of lines of a text: 1 for an empty text; with a break
// character other than -1, 1 plus the code units equal to its low 16 bits;
// with -1, 1 plus the carriage returns directly followed by a line feed.
KTEXT_API int CountTextLines(std::u16string_view text, int32_t breakCharacter);
// The lines of a text by the same rule, as (start, length) in code units,
// without the separators.
KTEXT_API std::vector<std::pair<size_t, size_t>> SplitTextLines(std::u16string_view text, int32_t breakCharacter);

// The face fontconfig picks among the font set for a family, weight and
// slant (DejaVu Sans for a family it does not hold). False when not even
// that face can be had.
KTEXT_API bool ResolveFace(std::u16string_view family, int weight, bool italic, Face* face);

// Lays a text out. False (and an empty layout) when no face can be loaded.
KTEXT_API bool LayOut(std::u16string_view text, const Style& style, Layout* layout);

// Adds the fonts of a directory to the font set (for tests); false when
// fontconfig takes none from it.
KTEXT_API bool AddFontDirectory(const char* directory);

// One face of the font set as a font enumeration sees it: the first of the
// family names it gives itself (UTF-16) and whether it is an outline
// (scalable) face rather than a bitmap one only.
struct FaceEntry {
    std::u16string family;
    bool outline = true;
};
// The faces of the font set whose family (any of the names a face gives)
// is the one named, without regard to case; every face for an empty name.
KTEXT_API std::vector<FaceEntry> FacesOfFamily(std::u16string_view family);

}  // namespace ktext
