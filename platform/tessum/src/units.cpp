// The unit of a spatial reference, from its well-known text.
#include <iterator>

#include "internal.h"
#include "platform/geometry.h"

namespace {

// Unit names of well-known texts, compared without regard to case.
struct UnitName {
    const WCHAR* name;
    keloUnits units;
};
constexpr UnitName kUnitNames[] = {
    {u"Meter", keloMeters},           {u"Metre", keloMeters},
    {u"Kilometer", keloKilometers},   {u"Kilometre", keloKilometers},
    {u"Decimeter", keloDecimeters},   {u"Decimetre", keloDecimeters},
    {u"Centimeter", keloCentimeters}, {u"Centimetre", keloCentimeters},
    {u"Millimeter", keloMillimeters}, {u"Millimetre", keloMillimeters},
    {u"Foot", keloFeet},              {u"Foot_US", keloFeet},
    {u"Yard", keloYards},             {u"Mile", keloMiles},
    {u"Statute_Mile", keloMiles},     {u"Nautical_Mile", keloNauticalMiles},
    {u"Inch", keloInches},            {u"Point", keloPoints},
    {u"Degree", keloDecimalDegrees},
};

bool IsWordChar(WCHAR c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The quoted name of the last UNIT keyword directly inside the outermost
// brackets: in a projected system's text the geographic system's unit is
// nested one level deeper and does not count. Empty when there is none.
std::u16string TopLevelUnitName(const std::u16string& wkt) {
    std::u16string found;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < wkt.size(); ++i) {
        WCHAR c = wkt[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'[' || c == u'(') {
            ++depth;
        } else if (c == u']' || c == u')') {
            --depth;
        } else if (depth == 1 && (i == 0 || !IsWordChar(wkt[i - 1])) && wkt.compare(i, 4, u"UNIT") == 0 &&
                   (i + 4 >= wkt.size() || !IsWordChar(wkt[i + 4]))) {
            size_t open = wkt.find_first_not_of(u" \t\r\n", i + 4);
            if (open == std::u16string::npos || (wkt[open] != u'[' && wkt[open] != u'(')) continue;
            size_t start = wkt.find_first_not_of(u" \t\r\n", open + 1);
            if (start == std::u16string::npos || wkt[start] != u'"') continue;
            size_t end = wkt.find(u'"', start + 1);
            if (end == std::u16string::npos) break;
            found = wkt.substr(start + 1, end - start - 1);
        }
    }
    return found;
}

}  // namespace

keloUnits LookupUnitCode(ISpatialReference* reference) {
    if (!reference) return keloUnknownUnits;
    BSTR wkt = nullptr;
    if (FAILED(reference->get_WKT(&wkt)) || !wkt) return keloUnknownUnits;
    std::u16string text(wkt, SysStringLen(wkt));
    SysFreeString(wkt);
    String name(TopLevelUnitName(text));
    if (name.IsEmpty()) return keloUnknownUnits;
    for (const UnitName& u : kUnitNames)
        if (name.CompareNoCase(u.name) == 0) return u.units;
    return keloUnknownUnits;
}
