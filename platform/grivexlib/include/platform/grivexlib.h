// Stand-in for the suite's service helper library: the XML words of the
// time units.
#pragma once

#include "platform/tessum.h"

#if defined(GRIVEXLIB_BUILD)
#define GRIVEXLIB_API __attribute__((visibility("default")))
#else
#define GRIVEXLIB_API
#endif

enum keloTimeUnits : int32_t {
    keloTimeUnitsUnknown = 0,
    keloTimeUnitsMilliseconds = 1,
    keloTimeUnitsSeconds = 2,
    keloTimeUnitsMinutes = 3,
    keloTimeUnitsHours = 4,
    keloTimeUnitsDays = 5,
    keloTimeUnitsWeeks = 6,
    keloTimeUnitsMonths = 7,
    keloTimeUnitsYears = 8,
    keloTimeUnitsDecades = 9,
    keloTimeUnitsCenturies = 10,
};

class GRIVEXLIB_API GrivexTimeHelpers {
public:
    // The word of a value ("keloTimeUnitsDays"), or the empty text for a
    // value outside the enumeration.
    static BString ConvertTimeUnitsToXMLString(keloTimeUnits units);
    // The value of a word, compared without regard to case, or E_FAIL in
    // place of a value for a word that is none of them (a null or empty
    // word included).
    static LONG ConvertXMLStringToTimeUnits(BSTR word);
};
