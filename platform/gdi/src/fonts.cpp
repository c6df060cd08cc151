// Font enumeration over the text layout library's font set (see
// platform/gdi.h).
#include <algorithm>
#include <cstring>

#include "platform/gdi.h"
#include "platform/text.h"

int EnumFontFamiliesExW(HDC, LOGFONTW* font, FONTENUMPROCW proc, LPARAM data, DWORD) {
    if (!font || !proc) return 1;
    // The scan is bounded by the array, so a name without a terminator is not read past its end.
    size_t n = 0;
    while (n < LF_FACESIZE && font->lfFaceName[n] != 0) ++n;
    if (n == LF_FACESIZE) return 1;  // no terminator: not a face name
    int answer = 1;
    for (const ktext::FaceEntry& face : ktext::FacesOfFamily(std::u16string_view(font->lfFaceName, n))) {
        LOGFONTW found;
        // Zeroing also supplies the terminator: a family name of 40 units is cut to 31, and the
        // last unit stays 0.
        std::memset(&found, 0, sizeof found);
        // Echoed from the request, as faces are not filtered by it.
        found.lfCharSet = font->lfCharSet;
        size_t units = std::min(face.family.size(), LF_FACESIZE - 1);
        std::memcpy(found.lfFaceName, face.family.data(), units * sizeof(WCHAR));
        TEXTMETRICW metrics{};
        answer = proc(&found, &metrics, face.outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
        if (answer == 0) break;
    }
    return answer;
}
