// Times as text and dates for the time instant and the time-reference
// converter (see platform/objects.h): DATEs are the OLE kind (days from
// 1899-12-30, the fraction the time of that day also before it), wall
// times without a zone are milliseconds from 1970-01-01 in a proleptic
// Gregorian calendar.
#pragma once

#include <cstdint>

#include "platform/objects.h"
#include "platform/tessum.h"

namespace ksys {

// The milliseconds of a date of the years 1 to 9999 (false for any other
// value, NaN included).
bool TimeDateToMs(DATE date, int64_t* ms);
// The date of milliseconds (false outside the years 1 to 9999).
bool TimeMsToDate(int64_t ms, DATE* date);

// A date in a layout (E_INVALIDARG for an unknown layout or a date outside
// the years).
HRESULT TimeToText(DATE date, keloTimeStringFormat format, String* text);
// A whole text in a layout (E_INVALIDARG when it does not read).
HRESULT TimeFromText(keloTimeStringFormat format, const WCHAR* text, size_t chars, DATE* date);

}  // namespace ksys
