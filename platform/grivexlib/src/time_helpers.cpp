// The XML words of the time units.
#include "platform/grivexlib.h"

namespace {

// Indexed by value.
constexpr const WCHAR* kTimeUnitWords[] = {
    u"keloTimeUnitsUnknown", u"keloTimeUnitsMilliseconds", u"keloTimeUnitsSeconds", u"keloTimeUnitsMinutes",
    u"keloTimeUnitsHours",   u"keloTimeUnitsDays",         u"keloTimeUnitsWeeks",   u"keloTimeUnitsMonths",
    u"keloTimeUnitsYears",   u"keloTimeUnitsDecades",      u"keloTimeUnitsCenturies",
};
constexpr LONG kWordCount = LONG(sizeof kTimeUnitWords / sizeof kTimeUnitWords[0]);

}  // namespace

BString GrivexTimeHelpers::ConvertTimeUnitsToXMLString(keloTimeUnits units) {
    LONG v = units;
    return BString(v >= 0 && v < kWordCount ? kTimeUnitWords[v] : u"");
}

LONG GrivexTimeHelpers::ConvertXMLStringToTimeUnits(BSTR word) {
    if (!word || !*word) return E_FAIL;
    String w(word, SysStringLen(word));
    for (LONG v = 0; v < kWordCount; ++v)
        if (w.CompareNoCase(kTimeUnitWords[v]) == 0) return v;
    return E_FAIL;
}
