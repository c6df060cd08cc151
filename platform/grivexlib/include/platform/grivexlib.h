// Stand-in for the suite's service helper library: the XML words of the
// time units and of the relationship roles and cardinalities, the layouts
// of time texts, the extent of a centre and a scale, and the filling of a
// selection set from a feature-id set.
#pragma once

#include "platform/objects.h"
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
    // The layout a format text names: "yyyyMMdd", "yyyyMMddHHmmss" and
    // "yyyy-MM-dd HH:mm:ss" (compared exactly: "mm" are minutes, "MM"
    // months); any other text, null and empty included, names ISO 8601.
    static keloTimeStringFormat GetTimeStringFormatEnum(BSTR format);
    // The text of a number: whole numbers (of any integer type, or a float
    // or double without a fraction) as digits with no fraction or exponent
    // ("20240701"), other floats and doubles in their shortest form that
    // reads back the same. E_POINTER for a null argument, DISP_E_TYPEMISMATCH
    // for a value that is not a number, E_INVALIDARG for a value that is
    // not finite; *text is null on failure.
    static HRESULT GetStringFromVariant(const VARIANT* value, BSTR* text);
};

struct IPoint;
struct IEnvelope;
struct ISpatialReference;
struct IFIDSet;
struct ISelectionSet;
struct tagRECT;

// The object model's relationship roles and cardinalities (platform/data.h).
enum keloRelRole : int32_t;
enum keloRelCardinality : int32_t;

class GRIVEXLIB_API MapServiceHelpers {
public:
    // The word of a role ("keloRelRoleAny", "keloRelRoleOrigin",
    // "keloRelRoleDestination") or of a cardinality
    // ("keloRelCardinalityOneToOne", "keloRelCardinalityOneToMany",
    // "keloRelCardinalityManyToMany"), the empty text for any other value.
    static BString ConvertRelRoleToXMLString(keloRelRole role);
    static BString ConvertCardinalityToXMLString(keloRelCardinality cardinality);
    // The value of a word, compared without regard to case, or E_FAIL in
    // place of a value for any other word (a null or empty word included).
    static LONG ConvertXMLStringToRelRoleType(BSTR word);
    static LONG ConvertXMLStringToCardinalityType(BSTR word);

    // The envelope that an image of the device frame (pixels) at dpi shows
    // around center at the map scale: the fitted bounds of a display
    // transformation of that frame, resolution, scale and the units of the
    // reference (LookupUnitCode), unrotated, in that reference. E_POINTER
    // for a null center, frame or out; E_INVALIDARG for an empty center or
    // a scale or dpi of 0 or below; E_FAIL when the reference has no known
    // unit or the frame no width or height. *extent is null on failure.
    static HRESULT GetCenterAndScaleExtent(IPoint* center, double scale, const tagRECT* deviceFrame, double dpi,
                                           ISpatialReference* reference, IEnvelope** extent);
};

namespace GrivexLib {
// Adds every id of the set, in the order it hands them out, to the
// selection set. E_POINTER for a null argument; the first failure of the
// selection set is returned (the ids before it stay added).
GRIVEXLIB_API HRESULT AddFIDsToSelectionSet(IFIDSet* ids, ISelectionSet* set);
}  // namespace GrivexLib
