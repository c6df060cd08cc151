// The scale-to-map-units factor of a spatial reference (see platform/sallowe.h).
#include <cmath>

#include "platform/sallowe.h"

namespace {

constexpr double kMetresPerInch = 0.0254;

}  // namespace

HRESULT ScaleToMapConversion(ISpatialReference* reference, double dpi, double* factor) {
    if (!factor) return E_POINTER;
    *factor = 0;
    if (!reference) return E_POINTER;
    if (!std::isfinite(dpi) || !(dpi > 0)) return E_INVALIDARG;
    const keloUnits units = LookupUnitCode(reference);
    if (units == keloUnknownUnits) return E_FAIL;
    const double metresPerUnit = ConvertUnits(1.0, units, keloMeters);
    // For 96 dpi and a reference in metres this gives 0.0254 / 96, about 0.000264583 map units for
    // one dot at scale 1:1.
    const double f = kMetresPerInch / (dpi * metresPerUnit);
    // A unit factor of zero or NaN ends here, with *factor still 0.
    if (!std::isfinite(f) || !(f > 0)) return E_FAIL;
    *factor = f;
    return S_OK;
}
