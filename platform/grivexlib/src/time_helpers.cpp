// The XML words of the time units, the layouts of time texts and the text
// of a number.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/grivexlib.h"
#include "words.h"

namespace {

// Indexed by value.
constexpr const WCHAR* kTimeUnitWords[] = {
    u"keloTimeUnitsUnknown", u"keloTimeUnitsMilliseconds", u"keloTimeUnitsSeconds", u"keloTimeUnitsMinutes",
    u"keloTimeUnitsHours",   u"keloTimeUnitsDays",         u"keloTimeUnitsWeeks",   u"keloTimeUnitsMonths",
    u"keloTimeUnitsYears",   u"keloTimeUnitsDecades",      u"keloTimeUnitsCenturies",
};
// The first value is 0, so a unit is its own index: keloTimeUnitsDays is 5 and finds words[5]. A
// new unit needs its word at the matching place.
constexpr grivexlib::WordTable kTimeUnits = {kTimeUnitWords, LONG(std::size(kTimeUnitWords)), keloTimeUnitsUnknown};

}  // namespace

BString GrivexTimeHelpers::ConvertTimeUnitsToXMLString(keloTimeUnits units) {
    return grivexlib::WordOf(kTimeUnits, units);
}

LONG GrivexTimeHelpers::ConvertXMLStringToTimeUnits(BSTR word) {
    return grivexlib::ValueOfWord(kTimeUnits, word);
}

keloTimeStringFormat GrivexTimeHelpers::GetTimeStringFormatEnum(BSTR format) {
    struct Layout {
        const WCHAR* text;
        keloTimeStringFormat code;
    };
    static constexpr Layout kLayouts[] = {
        {u"yyyyMMdd", keloTimeStringFormatYMD},
        {u"yyyyMMddHHmmss", keloTimeStringFormatYMDHMS},
        {u"yyyy-MM-dd HH:mm:ss", keloTimeStringFormatYMDHMSSpaced},
    };
    if (!format) return keloTimeStringFormatISO8601;
    // Takes the length stored with the BSTR. Whole texts are compared, so "yyyyMMdd" does not
    // match the start of "yyyyMMddHHmmss", and an empty text matches no layout.
    std::u16string_view given(format, SysStringLen(format));
    for (const Layout& l : kLayouts)
        if (given == l.text) return l.code;
    return keloTimeStringFormatISO8601;
}

HRESULT GrivexTimeHelpers::GetStringFromVariant(const VARIANT* value, BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!value) return E_POINTER;
    char out[400];  // the widest whole double has 309 digits
    int n = 0;
    switch (value->vt) {
        case VT_I1: n = std::snprintf(out, sizeof out, "%d", int(value->cVal)); break;
        case VT_UI1: n = std::snprintf(out, sizeof out, "%u", unsigned(value->bVal)); break;
        case VT_I2: n = std::snprintf(out, sizeof out, "%d", int(value->iVal)); break;
        case VT_UI2: n = std::snprintf(out, sizeof out, "%u", unsigned(value->uiVal)); break;
        // The casts make each argument the exact type its format letter expects, whatever width
        // the platform gives LONG and ULONG.
        case VT_I4: n = std::snprintf(out, sizeof out, "%ld", long(value->lVal)); break;
        case VT_UI4: n = std::snprintf(out, sizeof out, "%lu", (unsigned long)value->ulVal); break;
        case VT_INT: n = std::snprintf(out, sizeof out, "%d", int(value->intVal)); break;
        case VT_UINT: n = std::snprintf(out, sizeof out, "%u", unsigned(value->uintVal)); break;
        case VT_I8: n = std::snprintf(out, sizeof out, "%lld", (long long)value->llVal); break;
        case VT_UI8: n = std::snprintf(out, sizeof out, "%llu", (unsigned long long)value->ullVal); break;
        case VT_R4:
        case VT_R8: {
            // Widening a float is exact, so one finite test and one whole-number test serve both
            // types. A float with a fraction is still printed from fltVal: 0.1f widened to double
            // would read 0.10000000149011612 instead of 0.1.
            double d = value->vt == VT_R4 ? double(value->fltVal) : value->dblVal;
            if (!std::isfinite(d)) return E_INVALIDARG;
            // Whole numbers as plain digits (fixed, no fraction); the rest
            // in the shortest form of their own type.
            std::to_chars_result r;
            // Whole values need the fixed form because the shortest form may pick an exponent:
            // 1000000.0 would come out as "1e+06" instead of "1000000".
            if (d == std::trunc(d))
                r = std::to_chars(out, out + sizeof out - 1, d, std::chars_format::fixed, 0);
            else if (value->vt == VT_R4)
                r = std::to_chars(out, out + sizeof out - 1, value->fltVal);
            else
                r = std::to_chars(out, out + sizeof out - 1, d);
            if (r.ec != std::errc()) return E_INVALIDARG;
            // to_chars writes no terminating null, so the length comes from the end pointer.
            n = int(r.ptr - out);
            break;
        }
        // Also reached by a value passed by reference, since VT_BYREF is part of vt and matches
        // none of the cases.
        default:
            return DISP_E_TYPEMISMATCH;
    }
    // snprintf answers a negative number on failure and the full length needed when the buffer is
    // too small; neither may be copied as text.
    if (n <= 0 || size_t(n) >= sizeof out) return E_INVALIDARG;
    WCHAR wide[sizeof out];
    // The buffer holds only ASCII signs, digits, points and exponents, so each char widens to one
    // UTF-16 unit.
    for (int i = 0; i < n; ++i) wide[i] = WCHAR(out[i]);
    *text = SysAllocStringLen(wide, UINT(n));
    // The caller owns the new string and frees it; a null here means the allocation failed.
    return *text ? S_OK : E_OUTOFMEMORY;
}
