// What the font set and the layout share: the loaded faces.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/text.h"

namespace ktext::detail {

// One face file loaded for measuring: its FreeType face (font units, no
// scaling, no hinting), the HarfBuzz font over it (scaled to font units) and
// the ink boxes of the glyphs asked so far, in font units, unsheared.
struct LoadedFace {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    double unitsPerEm = 2048;
    double ascender = 0;   // font units, positive up
    double descender = 0;  // font units, positive down
    std::map<uint64_t, Box> ink;  // by glyph × 2 + sheared
};

// Everything of the library is used under this one lock: FreeType faces
// and fontconfig configurations are not safe for two threads at once.
std::mutex& Lock();

// The loaded face of a resolved face (null when it cannot be loaded); the
// caller holds Lock(). Faces stay loaded until the library unloads.
LoadedFace* Load(const Face& face);
// ResolveFace, for a caller that holds Lock().
bool ResolveLocked(std::u16string_view family, int weight, bool italic, Face* face);
// The ink box of a glyph in font units, sheared (x + shear y); empty for a
// glyph without outline. The caller holds Lock().
Box InkOf(LoadedFace& face, uint32_t glyph, double shear);

}  // namespace ktext::detail
