// The XML words of the time units.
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
constexpr grivexlib::WordTable kTimeUnits = {kTimeUnitWords, LONG(std::size(kTimeUnitWords)), keloTimeUnitsUnknown};

}  // namespace

BString GrivexTimeHelpers::ConvertTimeUnitsToXMLString(keloTimeUnits units) {
    return grivexlib::WordOf(kTimeUnits, units);
}

LONG GrivexTimeHelpers::ConvertXMLStringToTimeUnits(BSTR word) {
    return grivexlib::ValueOfWord(kTimeUnits, word);
}
