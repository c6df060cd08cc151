// Lines, bidi runs and shaping: a text laid out in points.
#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>

#include "internal.h"

namespace ktext {
namespace {

// The characters whose advance follows the word spacing: space, no-break space and ideographic
// space. A tab is not among them.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u3000'; }

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};
struct BufferCloser {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

// One glyph as shaping gives it, in points, before it is placed.
struct Shaped {
    // cluster is an index in UTF-16 units into the whole text, not into the line.
    uint32_t id, cluster;
    bool rightToLeft;
    double advance, dx, dy;
    Box ink;  // about the glyph's origin
};

// The glyphs of one line in visual order: ICU's visual runs, each shaped
// by HarfBuzz in its direction with the whole text as context.
bool ShapeLine(std::u16string_view text, size_t start, size_t length, const Style& style,
               detail::LoadedFace& face, double shear, std::vector<Shaped>* out) {
    // An empty line has no glyphs but is not a failure; LayOut still gives it a baseline and a
    // cell.
    if (length == 0) return true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(int32_t(length), 0, &status));
    if (!bidi || U_FAILURE(status)) return false;
    // The paragraph direction comes from the style and is not detected from the text. ICU keeps a
    // pointer to the text, which must outlive bidi.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data() + start), int32_t(length),
                  style.rightToLeft ? 1 : 0, nullptr, &status);
    int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(bidi.get(), &status) : 0;
    if (U_FAILURE(status)) return false;

    // Font units to points: at size 12 with 2048 units per em, an advance of 1024 units is 6
    // points.
    const double scale = style.size / face.unitsPerEm;
    // Applied to horizontal values only, so the character width never changes heights.
    const double widen = style.characterWidth / 100.0;
    // HarfBuzz kerns by default, so switching it off takes an explicit value of 0.
    const hb_feature_t kerning{HB_TAG('k', 'e', 'r', 'n'), style.kerning ? 1u : 0u, HB_FEATURE_GLOBAL_START,
                               HB_FEATURE_GLOBAL_END};
    for (int32_t r = 0; r < runs; ++r) {
        int32_t runStart = 0, runLength = 0;
        UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), r, &runStart, &runLength);
        std::unique_ptr<hb_buffer_t, BufferCloser> buffer(hb_buffer_create());
        if (!hb_buffer_allocation_successful(buffer.get())) return false;
        // runStart counts from the line's start, so both are added: a line at 10 with a run at 3
        // shapes from 13, and its clusters start there too.
        hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                            unsigned(start + size_t(runStart)), runLength);
        const bool rtl = direction == UBIDI_RTL;
        hb_buffer_set_direction(buffer.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        // Fills in only what is still unset, here script and language, so it must come after the
        // direction taken from ICU.
        hb_buffer_guess_segment_properties(buffer.get());
        hb_shape(face.hb, buffer.get(), &kerning, 1);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
        // HarfBuzz returns right-to-left runs already in visual order, so the glyphs are appended
        // without reversing.
        for (unsigned i = 0; i < count; ++i) {
            Shaped g{};
            g.id = info[i].codepoint;
            g.cluster = info[i].cluster;
            g.rightToLeft = rtl;
            g.advance = position[i].x_advance * scale * widen;
            // 100 leaves the advance as it is; 150 turns a 3 point blank into 4.5 points.
            if (g.cluster < text.size() && IsBlank(text[g.cluster])) g.advance *= style.wordSpacing / 100.0;
            g.dx = position[i].x_offset * scale * widen;
            g.dy = position[i].y_offset * scale;
            Box ink = detail::InkOf(face, g.id, shear);
            if (!ink.empty) ink = Box::Of(ink.xmin * scale * widen, ink.ymin * scale, ink.xmax * scale * widen,
                                          ink.ymax * scale);
            g.ink = ink;
            out->push_back(g);
        }
    }
    return true;
}

}  // namespace

// Returns start and length of each line without its break. With -1 only CR LF breaks, and a lone
// CR or LF stays in the line: "a\r\nb" gives (0,1) and (3,1).
std::vector<std::pair<size_t, size_t>> SplitTextLines(std::u16string_view text, int32_t breakCharacter) {
    std::vector<std::pair<size_t, size_t>> lines;
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (breakCharacter != -1) {
            // Only the low 16 bits of the break character are compared.
            if (text[i] == char16_t(breakCharacter & 0xFFFF)) {
                lines.emplace_back(from, i - from);
                from = i + 1;
            }
        } else if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            lines.emplace_back(from, i - from);
            from = i + 2;
            ++i;
        }
    }
    // The rest is added even when empty, so there is at least one line, and a text ending in a
    // break has an empty last line.
    lines.emplace_back(from, text.size() - from);
    return lines;
}

int CountTextLines(std::u16string_view text, int32_t breakCharacter) {
    return int(SplitTextLines(text, breakCharacter).size());
}

bool LayOut(std::u16string_view text, const Style& style, Layout* layout) {
    if (!layout) return false;
    *layout = Layout{};
    // ICU and HarfBuzz count in 32-bit integers.
    if (text.size() > size_t(1) << 30) return false;
    // Held to the end, because shaping uses the shared HarfBuzz font and InkOf adds to the face's
    // stored boxes.
    std::lock_guard<std::mutex> hold(detail::Lock());
    Face face;
    if (!detail::ResolveLocked(style.fontName, style.weight, style.italic, &face)) return false;
    detail::LoadedFace* loaded = detail::Load(face);
    if (!loaded) return false;

    const double scale = style.size / loaded->unitsPerEm;
    // Built apart and moved out at the end, so a failure midway leaves the caller an empty layout,
    // not half of one.
    Layout out;
    out.face = face;
    out.ascender = loaded->ascender * scale;
    out.descender = loaded->descender * scale;
    out.lineHeight = out.ascender + out.descender;
    // A percentage of the text size: 10 at size 12 adds 1.2 points between glyphs.
    const double spacing = style.characterSpacing / 100.0 * style.size;

    auto lines = SplitTextLines(text, style.breakCharacter);
    for (size_t n = 0; n < lines.size(); ++n) {
        Line line;
        line.start = lines[n].first;
        line.length = lines[n].second;
        // Lines run downwards in negative y: a line height of 14 and a leading of 2 give 0, -16
        // and -32.
        line.baseline = 0.0 - double(n) * (out.lineHeight + style.leading);  // +0 for the first
        std::vector<Shaped> shaped;
        if (!ShapeLine(text, line.start, line.length, style, *loaded, face.shear, &shaped)) return false;
        double pen = 0;
        for (size_t i = 0; i < shaped.size(); ++i) {
            const Shaped& s = shaped[i];
            Glyph g;
            g.id = s.id;
            g.cluster = s.cluster;
            g.rightToLeft = s.rightToLeft;
            // The last glyph gets no spacing: two advances of 6 with 1.2 between them make a width
            // of 13.2.
            g.advance = s.advance + (i + 1 < shaped.size() ? spacing : 0.0);
            g.x = pen + s.dx;
            g.y = line.baseline + s.dy;
            g.cell = Box::Of(pen, line.baseline - out.descender, pen + g.advance, line.baseline + out.ascender);
            g.ink = s.ink.Moved(g.x, g.y);
            line.ink.Add(g.ink);
            pen += g.advance;
            line.glyphs.push_back(g);
        }
        line.width = pen;
        // Negative spacing can take the pen left of the origin; min and max keep the cell's sides
        // in order while width keeps its sign.
        line.cell = Box::Of(std::min(0.0, pen), line.baseline - out.descender, std::max(0.0, pen),
                            line.baseline + out.ascender);
        out.width = std::max(out.width, line.width);
        out.ink.Add(line.ink);
        out.lines.push_back(std::move(line));
    }
    const double count = double(out.lines.size());
    // Leading counts only between lines: three lines of 14 with a leading of 2 are 46 high.
    out.height = count * out.lineHeight + (count - 1) * style.leading;
    *layout = std::move(out);
    return true;
}

}  // namespace ktext
