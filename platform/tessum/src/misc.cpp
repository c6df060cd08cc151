// Unit conversion, per-user registry integers and the critical section.
#include <mutex>

#include <iterator>

#include "internal.h"

namespace {

// Metres per unit, indexed by keloUnits. A decimal degree is taken at the
// equator's mean degree (the WGS 84 semi-major axis times pi / 180).
constexpr double kMetresPerUnit[] = {
    0.0,                 // keloUnknownUnits
    0.0254,              // keloInches
    0.0254 / 72.0,       // keloPoints
    0.3048,              // keloFeet
    0.9144,              // keloYards
    1609.344,            // keloMiles
    1852.0,              // keloNauticalMiles
    0.001,               // keloMillimeters
    0.01,                // keloCentimeters
    1.0,                 // keloMeters
    1000.0,              // keloKilometers
    111319.49079327357,  // keloDecimalDegrees
    0.1,                 // keloDecimeters
};

bool Known(keloUnits u) { return u > keloUnknownUnits && u < keloUnits(std::size(kMetresPerUnit)); }

}  // namespace

double ConvertUnits(double value, keloUnits from, keloUnits to) {
    if (from == to || !Known(from) || !Known(to)) return value;
    return value * kMetresPerUnit[from] / kMetresPerUnit[to];
}

LONG TsRegGetInteger(const WCHAR* keyPath, const WCHAR* valueName, LONG def) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return def;
    DWORD type = REG_NONE, value = 0, size = sizeof value;
    LSTATUS st = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return st == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? LONG(value) : def;
}

bool TsRegSetInteger(const WCHAR* keyPath, const WCHAR* valueName, LONG value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    DWORD v = DWORD(value);
    LSTATUS st = RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return st == ERROR_SUCCESS;
}

CriticalSection::CriticalSection() : impl_(new std::recursive_mutex) {}
CriticalSection::~CriticalSection() { delete static_cast<std::recursive_mutex*>(impl_); }
void CriticalSection::Enter() { static_cast<std::recursive_mutex*>(impl_)->lock(); }
void CriticalSection::Leave() { static_cast<std::recursive_mutex*>(impl_)->unlock(); }
