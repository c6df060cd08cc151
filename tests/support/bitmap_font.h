// A bitmap-only face for tests of font checks: a one-glyph BDF font of the
// family "BitmapOne", written into a directory of its own and added to the
// text layout library's font set once per process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/text.h"

inline constexpr const char16_t* kBitmapFontFamily = u"BitmapOne";

// The face's directory; removed when the process exits, so test runs leave
// nothing behind in the temporary directory.
inline std::string& BitmapFontDirectory() {
    static std::string dir;
    return dir;
}

// Whether the face could be added (the same answer on every call).
inline bool AddBitmapFont() {
    static const bool added = [] {
        char pattern[] = "/tmp/grivex-bitmap-font-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir) return false;
        BitmapFontDirectory() = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(BitmapFontDirectory(), ignored);
        });
        std::string path = std::string(dir) + "/bitmapone.bdf";
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return false;
        std::fputs(
            "STARTFONT 2.1\n"
            "FONT -misc-BitmapOne-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
            "SIZE 8 75 75\n"
            "FONTBOUNDINGBOX 8 8 0 0\n"
            "STARTPROPERTIES 4\n"
            "FAMILY_NAME \"BitmapOne\"\n"
            "FONT_ASCENT 8\n"
            "FONT_DESCENT 0\n"
            "DEFAULT_CHAR 65\n"
            "ENDPROPERTIES\n"
            "CHARS 1\n"
            "STARTCHAR A\n"
            "ENCODING 65\n"
            "SWIDTH 1000 0\n"
            "DWIDTH 8 0\n"
            "BBX 8 8 0 0\n"
            "BITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\n"
            "ENDCHAR\n"
            "ENDFONT\n",
            f);
        std::fclose(f);
        return ktext::AddFontDirectory(dir);
    }();
    return added;
}
