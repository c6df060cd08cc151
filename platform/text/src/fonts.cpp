// The font set: the six DejaVu core faces in a private fontconfig
// configuration (plus what tests add), fontconfig's matching among them, and
// the faces loaded with FreeType and HarfBuzz.
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstring>
#include <utility>
#include <vector>

#include "internal.h"

namespace ktext::detail {
namespace {

// The faces of the fonts-dejavu-core package, by file name.
constexpr const char* kFaceFiles[] = {
    "DejaVuSans.ttf",     "DejaVuSans-Bold.ttf",  "DejaVuSansMono.ttf",
    "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf",
};
// Where the package puts them, for a machine whose fontconfig does not list
// them.
constexpr const char* kPackageDirectory = "/usr/share/fonts/truetype/dejavu/";
// Resolve turns to this family when the requested name is empty or fontconfig's match belongs to
// another family. It is matched without the family check, so any face fontconfig returns for it is
// taken.
constexpr const char16_t* kFallbackFamily = u"DejaVu Sans";

// Returns a pointer into path, not a copy: "/a/b/DejaVuSans.ttf" gives "DejaVuSans.ttf", and a
// path without a slash comes back whole.
const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The paths of the six faces as the machine's fontconfig lists them; a
// face it does not list is looked for where the package installs it.
std::vector<std::string> FindFaceFiles() {
    // Slot k belongs to kFaceFiles[k]; an empty string means not found yet, which both loops below
    // test.
    std::vector<std::string> found(std::size(kFaceFiles));
    if (FcConfig* system = FcInitLoadConfigAndFonts()) {
        FcPattern* all = FcPatternCreate();
        FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
        // A pattern without elements matches every font, and the object set limits what is
        // returned to the file path.
        FcFontSet* fonts = all && fields ? FcFontList(system, all, fields) : nullptr;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            const char* path = reinterpret_cast<const char*>(file);
            // The first path listed for a file name wins. It is copied into a std::string because
            // the listed text belongs to the font set destroyed below.
            for (size_t k = 0; k < std::size(kFaceFiles); ++k)
                if (found[k].empty() && std::strcmp(BaseName(path), kFaceFiles[k]) == 0) found[k] = path;
        }
        if (fonts) FcFontSetDestroy(fonts);
        if (fields) FcObjectSetDestroy(fields);
        if (all) FcPatternDestroy(all);
        FcConfigDestroy(system);
    }
    // The package path is filled in without a look at the disk; a file that is not there simply
    // adds no face in the constructor.
    for (size_t k = 0; k < found.size(); ++k)
        if (found[k].empty()) found[k] = std::string(kPackageDirectory) + kFaceFiles[k];
    return found;
}

std::string Utf8(std::u16string_view text) {
    std::string out;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The first pass only measures: with no room given, ICU reports the needed length and
    // U_BUFFER_OVERFLOW_ERROR, which is therefore expected. Any other failure, such as an unpaired
    // surrogate, yields an empty string.
    u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return out;
    out.resize(size_t(length));
    status = U_ZERO_ERROR;
    // The room is exactly the text's length, so ICU cannot add a terminator. It reports that as a
    // warning, which U_FAILURE does not count, and std::string keeps its own terminator.
    u_strToUTF8(out.data(), length, nullptr, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                &status);
    if (U_FAILURE(status)) out.clear();
    return out;
}

// Measures and then converts in the same two passes as Utf8; malformed UTF-8 gives an empty
// string.
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return out;
    out.resize(size_t(length));
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), length, nullptr, text.data(), int32_t(text.size()), &status);
    if (U_FAILURE(status)) out.clear();
    return out;
}

// Family names compared as fontconfig compares them: without regard to case.
bool SameFamily(const std::string& a, const std::string& b) {
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()),
                                       reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
}

class FontSet {
public:
    FontSet() {
        FT_Init_FreeType(&library_);
        // A new configuration lists no fonts of the machine, so matching can only pick the files
        // and directories added to it here and in AddDirectory.
        config_ = FcConfigCreate();
        if (!config_) return;
        for (const std::string& file : FindFaceFiles())
            FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    // The order matters: each HarfBuzz font goes before the FreeType face it reads from, the faces
    // go before the library that owns them, and the configuration goes before FcFini drops
    // fontconfig's shared state.
    ~FontSet() {
        for (auto& [key, face] : faces_) {
            if (face.hb) hb_font_destroy(face.hb);
            if (face.ft) FT_Done_Face(face.ft);
        }
        if (config_) FcConfigDestroy(config_);
        if (library_) FT_Done_FreeType(library_);
        // Fontconfig's own process-wide caches, filled by the listing above.
        FcFini();
    }
    // A copy would release the same FreeType, HarfBuzz and fontconfig handles twice.
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    bool AddDirectory(const char* directory) {
        if (!config_ || !directory) return false;
        const int before = FontCount();
        FcConfigAppFontAddDir(config_, reinterpret_cast<const FcChar8*>(directory));
        // Success is judged by the number of faces, not by fontconfig's answer: 6 faces growing to
        // 8 is true, while a directory that adds nothing leaves 6 and gives false.
        return FontCount() > before;
    }

    // Fontconfig's best face for the request; the family it belongs to must
    // be the one asked for, else the request is the fallback family's.
    bool Resolve(std::u16string_view family, int weight, bool italic, Face* out) {
        if (!config_) return false;
        std::string name = Utf8(family);
        // Fontconfig answers with its nearest face even when the family is unknown, so this first
        // try asks Match to check the name. out is written only by a try that succeeds.
        if (!name.empty() && Match(name, weight, italic, true, out)) return true;
        return Match(Utf8(kFallbackFamily), weight, italic, false, out);
    }

    // Each file and index is opened once. A failed load stays in the map with a null ft, so later
    // calls return null without trying the file again.
    LoadedFace* Load(const Face& face) {
        auto key = std::make_pair(face.file, face.index);
        auto found = faces_.find(key);
        if (found != faces_.end()) return found->second.ft ? &found->second : nullptr;
        // The entry is inserted before the file is opened; this is what records a failure for the
        // next call.
        LoadedFace& made = faces_[key];
        if (!library_ || FT_New_Face(library_, face.file.c_str(), face.index, &made.ft) != 0) {
            made.ft = nullptr;
            return nullptr;
        }
        // The layout divides by unitsPerEm, so a face that reports 0 gets 2048 instead.
        made.unitsPerEm = made.ft->units_per_EM > 0 ? made.ft->units_per_EM : 2048;
        made.ascender = made.ft->ascender;
        // FreeType gives the descender as negative below the baseline; the sign is turned so that
        // the layout can add both heights. A descender of -483 becomes 483.
        made.descender = -double(made.ft->descender);
        // The HarfBuzz face takes its own reference to the FreeType face, and the font takes one
        // to the HarfBuzz face. The local reference can thus be dropped at once, and the
        // destructor releases just the font and the FreeType face.
        hb_face_t* hbFace = hb_ft_face_create_referenced(made.ft);
        made.hb = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        // Positions in font units: the layout scales them in doubles.
        hb_font_set_scale(made.hb, int(made.unitsPerEm), int(made.unitsPerEm));
        return &made;
    }

    // Lists the faces of the private configuration that carry the family among their names; an
    // empty family selects every face.
    std::vector<FaceEntry> Faces(const std::string& family) {
        std::vector<FaceEntry> found;
        // This set belongs to the configuration and must not be destroyed here.
        FcFontSet* set = config_ ? FcConfigGetFonts(config_, FcSetApplication) : nullptr;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* face = set->fonts[i];
            FcChar8* name = nullptr;
            std::string first;
            bool named = family.empty();
            // A face can have several family names. Any of them may match, but the entry reports
            // the first one.
            for (int k = 0; FcPatternGetString(face, FC_FAMILY, k, &name) == FcResultMatch; ++k) {
                std::string n = reinterpret_cast<const char*>(name);
                if (k == 0) first = n;
                if (SameFamily(n, family)) named = true;
            }
            if (!named) continue;
            FcBool outline = FcTrue;
            // A face that does not say whether it has outlines counts as an outline face.
            if (FcPatternGetBool(face, FC_OUTLINE, 0, &outline) != FcResultMatch) outline = FcTrue;
            FaceEntry entry;
            entry.family = Utf16(first);
            entry.outline = outline != FcFalse;
            found.push_back(std::move(entry));
        }
        return found;
    }

private:
    // Callers check config_ first, because fontconfig takes a null configuration to mean the
    // current one.
    int FontCount() {
        FcFontSet* set = FcConfigGetFonts(config_, FcSetApplication);
        return set ? set->nfont : 0;
    }
    // Asks fontconfig for the nearest face and fills out from it. With exact set, a face of which
    // no family name equals the request is refused and out stays untouched.
    bool Match(const std::string& family, int weight, bool italic, bool exact, Face* out) {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // The weight is reduced to two steps: 599 asks for regular, 600 for bold.
        FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // FcFontMatch expects a pattern that has been through both substitutions, in this order.
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return false;
        bool ok = false;
        FcChar8* file = nullptr;
        // file and the names point into match, so they are copied into out before match is
        // destroyed at the end.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            bool sameFamily = !exact;
            FcChar8* name = nullptr;
            std::string first;
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
                std::string n = reinterpret_cast<const char*>(name);
                if (i == 0) first = n;
                if (SameFamily(n, family)) sameFamily = true;
            }
            if (sameFamily) {
                int index = 0, matchedWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
                FcPatternGetInteger(match, FC_SLANT, 0, &slant);
                out->file = reinterpret_cast<const char*>(file);
                out->index = index;
                out->family = first;
                out->bold = matchedWeight >= FC_WEIGHT_DEMIBOLD;
                // The slant is imitated only when italic was asked for and the face found is
                // upright. A shear of 0.2 moves a point 1000 units above the baseline 200 units to
                // the right; a face that is already slanted gets 0.
                out->shear = italic && slant == FC_SLANT_ROMAN ? 0.2 : 0.0;
                ok = true;
            }
        }
        FcPatternDestroy(match);
        return ok;
    }

    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    // Load hands out pointers to these entries; a std::map keeps them valid while others are
    // added, which a vector would not.
    std::map<std::pair<std::string, int>, LoadedFace> faces_;
};

FontSet& Fonts() {
    static FontSet fonts;
    return fonts;
}

}  // namespace

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

LoadedFace* Load(const Face& face) { return Fonts().Load(face); }

bool ResolveLocked(std::u16string_view family, int weight, bool italic, Face* face) {
    return face && Fonts().Resolve(family, weight, italic, face);
}

Box InkOf(LoadedFace& face, uint32_t glyph, double shear) {
    // Upright and sheared boxes are kept apart: a font is drawn either way.
    const uint64_t key = (uint64_t(glyph) << 1) | (shear != 0.0 ? 1 : 0);
    auto found = face.ink.find(key);
    if (found != face.ink.end()) return found->second;
    Box box;
    // Without scaling, the outline is in font units, so one stored box serves every text size.
    if (FT_Load_Glyph(face.ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face.ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face.ft->glyph->outline.n_points > 0) {
        FT_Outline* outline = &face.ft->glyph->outline;
        if (shear != 0.0) {
            // x' = x + shear y, in 16.16 fixed point.
            FT_Matrix lean{0x10000, FT_Fixed(shear * 0x10000 + 0.5), 0, 0x10000};
            // With 0.2 the factor is 13107.7, cut to 13107. The outline is changed in the glyph
            // slot, which the next load overwrites, so the face itself stays upright.
            FT_Outline_Transform(outline, &lean);
        }
        FT_BBox b;
        if (FT_Outline_Get_BBox(outline, &b) == 0) box = Box::Of(b.xMin, b.yMin, b.xMax, b.yMax);
    }
    // Empty boxes are stored too, so a space or a glyph that fails to load is not loaded again.
    face.ink.emplace(key, box);
    return box;
}

}  // namespace ktext::detail

namespace ktext {

// The mutex is not recursive: code that already holds it must call ResolveLocked instead, as
// LayOut does.
bool ResolveFace(std::u16string_view family, int weight, bool italic, Face* face) {
    std::lock_guard<std::mutex> hold(detail::Lock());
    return detail::ResolveLocked(family, weight, italic, face);
}

bool AddFontDirectory(const char* directory) {
    std::lock_guard<std::mutex> hold(detail::Lock());
    return detail::Fonts().AddDirectory(directory);
}

std::vector<FaceEntry> FacesOfFamily(std::u16string_view family) {
    std::lock_guard<std::mutex> hold(detail::Lock());
    return detail::Fonts().Faces(detail::Utf8(family));
}

}  // namespace ktext
