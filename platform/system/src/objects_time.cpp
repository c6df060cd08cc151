// Times as text (the time instant's layouts) and the time-reference
// converter, over ICU's calendar and time zones (see platform/objects.h).
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "time_text.h"
#include "value_object.h"

namespace ksys {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kDaysTo1970 = 25569;           // 1899-12-30 to 1970-01-01
constexpr double kFirstDay = -693593;           // 0001-01-01
constexpr double kPastLastDay = 2958466;        // 10000-01-01

// One proleptic Gregorian calendar in GMT per thread, strict about its
// fields (a 31st of April is refused, not rolled over).
icu::GregorianCalendar* Calendar() {
    // The calendar holds the time being worked on, so threads must not share one. The initializer
    // runs once per thread; a failed creation is therefore kept as null, and the callers must test
    // for it.
    thread_local std::unique_ptr<icu::GregorianCalendar> calendar = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The calendar adopts the zone it is given and deletes it later, hence the clone of ICU's
        // shared GMT zone.
        auto made = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(),
                                                             icu::Locale::getRoot(), status);
        // ICU switches to Julian dates before October 1582 by default. Moving the change to the
        // earliest date keeps early days in step with the plain day counting of TimeDateToMs and
        // TimeMsToDate.
        if (U_SUCCESS(status)) made->setGregorianChange(U_DATE_MIN, status);
        if (U_FAILURE(status)) made.reset();
        if (made) made->setLenient(false);
        return made;
    }();
    return calendar.get();
}

// The defaults are what a shorter layout leaves out, so a date alone means midnight. Months count
// from 1 here and from 0 in ICU; TimeToText and TimeFromText shift them by one.
struct Fields {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
};

// Digits of a layout: y M d H m s S (the fraction of a second); "~" is the
// ISO 8601 separator of date and time ("T" or a space); every other
// character stands for itself. The whole text must match.
bool Match(const char* layout, const WCHAR* text, size_t chars, Fields* f) {
    *f = Fields{};
    int fractionDigits = 0;
    size_t at = 0;
    // Layout and text advance together, one character each, so each field has a fixed width and
    // needs its leading zeros.
    for (const char* p = layout; *p; ++p, ++at) {
        if (at >= chars) return false;
        WCHAR c = text[at];
        int* field = nullptr;
        switch (*p) {
            case 'y': field = &f->year; break;
            case 'M': field = &f->month; break;
            case 'd': field = &f->day; break;
            case 'H': field = &f->hour; break;
            case 'm': field = &f->minute; break;
            case 's': field = &f->second; break;
            case 'S': field = &f->ms; ++fractionDigits; break;
            case '~':
                if (c != u'T' && c != u' ') return false;
                continue;
            default:
                if (c != WCHAR(*p)) return false;
                continue;
        }
        // Only ASCII digits pass. With "MM" and "07" the first digit sets the month to 0 and the
        // second makes it 7; without the restart the default of 1 would grow to 107.
        if (c < u'0' || c > u'9') return false;
        // A field's first digit replaces the layout's default.
        bool first = p == layout || p[-1] != *p;
        *field = (first ? 0 : *field * 10) + (c - u'0');
    }
    // Text shorter than the layout has already failed inside the loop; this refuses anything left
    // over after it.
    if (at != chars) return false;
    // Scales a short fraction to milliseconds: ".5" is read as 5 with one digit and becomes 50,
    // then 500. A layout without S has a count of 0 and skips the loop.
    for (; fractionDigits > 0 && fractionDigits < 3; ++fractionDigits) f->ms *= 10;
    return true;
}

// The layouts match texts of 23, 22, 21, 19, 16 and 10 characters, so at most one can fit a given
// text and their order does not affect the result.
const char* const kIsoLayouts[] = {
    "yyyy-MM-dd~HH:mm:ss.SSS", "yyyy-MM-dd~HH:mm:ss.SS", "yyyy-MM-dd~HH:mm:ss.S",
    "yyyy-MM-dd~HH:mm:ss",     "yyyy-MM-dd~HH:mm",       "yyyy-MM-dd",
};

bool Read(keloTimeStringFormat format, const WCHAR* text, size_t chars, Fields* f) {
    switch (format) {
        case keloTimeStringFormatYMD: return Match("yyyyMMdd", text, chars, f);
        case keloTimeStringFormatYMDHMS: return Match("yyyyMMddHHmmss", text, chars, f);
        case keloTimeStringFormatYMDHMSSpaced: return Match("yyyy-MM-dd HH:mm:ss", text, chars, f);
        case keloTimeStringFormatISO8601:
            for (const char* layout : kIsoLayouts)
                if (Match(layout, text, chars, f)) return true;
            return false;
    }
    // Reached only by a value outside the four formats, which TimeFromText then answers with
    // E_INVALIDARG.
    return false;
}

// Relies on the enumerators lying in one run from ISO8601 to YMDHMSSpaced. TimeToText needs this
// check because its switch has no default, and any other value would leave its buffer unwritten.
bool KnownFormat(keloTimeStringFormat format) {
    return format >= keloTimeStringFormatISO8601 && format <= keloTimeStringFormatYMDHMSSpaced;
}

}  // namespace

bool TimeDateToMs(DATE date, int64_t* ms) {
    if (!std::isfinite(date)) return false;
    // The fraction of a date before 1899-12-30 counts forward from the
    // start of its day, as it does after.
    double whole = std::trunc(date);
    // For -1.25 the whole part is -1 and the fraction 0.25, which is 06:00 on 1899-12-29, or -0.75
    // on a straight line. The range is tested on that line: -693593.5 is noon of the first day and
    // passes, though as a bare number it lies below kFirstDay.
    double linear = whole + std::fabs(date - whole);
    if (!(linear >= kFirstDay && linear < kPastLastDay)) return false;
    // A fraction of a day is rarely exact in binary, so it is rounded to the nearest millisecond,
    // not cut off. One that rounds up to 86400000 carries into the next day through the addition
    // below.
    int64_t ofDay = std::llround(std::fabs(date - whole) * double(kMsPerDay));
    *ms = (int64_t(whole) - int64_t(kDaysTo1970)) * kMsPerDay + ofDay;
    return true;
}

bool TimeMsToDate(int64_t ms, DATE* date) {
    // Integer division rounds toward zero, so times before 1970 leave a negative remainder. For -1
    // this gives day 0 and -1 ms, which the correction turns into day -1 and 86399999 ms, the last
    // millisecond of 1969.
    int64_t days = ms / kMsPerDay, ofDay = ms % kMsPerDay;
    if (ofDay < 0) {
        ofDay += kMsPerDay;
        --days;
    }
    double day = double(days) + kDaysTo1970;
    if (!(day >= kFirstDay && day < kPastLastDay)) return false;
    // Below day 0 the fraction is subtracted, the reverse of what TimeDateToMs undoes: day -1 at
    // 06:00 becomes -1.25, not -0.75.
    double fraction = double(ofDay) / double(kMsPerDay);
    *date = day >= 0 ? day + fraction : day - fraction;
    return true;
}

HRESULT TimeToText(DATE date, keloTimeStringFormat format, String* text) {
    int64_t ms = 0;
    if (!KnownFormat(format) || !TimeDateToMs(date, &ms)) return E_INVALIDARG;
    icu::GregorianCalendar* cal = Calendar();
    if (!cal) return E_FAIL;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(UDate(ms), status);
    Fields f;
    f.year = cal->get(UCAL_YEAR, status);
    f.month = cal->get(UCAL_MONTH, status) + 1;
    f.day = cal->get(UCAL_DATE, status);
    f.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    f.minute = cal->get(UCAL_MINUTE, status);
    f.second = cal->get(UCAL_SECOND, status);
    f.ms = cal->get(UCAL_MILLISECOND, status);
    // ICU calls do nothing once their status holds a failure, so this one test covers setTime and
    // all the reads after it.
    if (U_FAILURE(status)) return E_FAIL;
    char out[64];
    switch (format) {
        // The compact and spaced forms drop the milliseconds without rounding, so 23:59:59.999 is
        // written as 23:59:59. Only the ISO form can carry them.
        case keloTimeStringFormatYMD:
            std::snprintf(out, sizeof out, "%04d%02d%02d", f.year, f.month, f.day);
            break;
        case keloTimeStringFormatYMDHMS:
            std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute,
                          f.second);
            break;
        case keloTimeStringFormatYMDHMSSpaced:
            std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                          f.second);
            break;
        case keloTimeStringFormatISO8601:
            // The fraction appears only when it is not zero, and then with three digits. Both
            // shapes are among kIsoLayouts, so Read accepts what is written here.
            if (f.ms)
                std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour,
                              f.minute, f.second, f.ms);
            else
                std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                              f.minute, f.second);
            break;
    }
    return GuardAlloc([&] {
        *text = String::FromUtf8(out);
        return S_OK;
    });
}

HRESULT TimeFromText(keloTimeStringFormat format, const WCHAR* text, size_t chars, DATE* date) {
    Fields f;
    // Year 0000 matches the digit pattern but does not exist in the AD era set below, so it is
    // refused here. The other fields are left for the calendar to judge.
    if (!text || !Read(format, text, chars, &f) || f.year < 1) return E_INVALIDARG;
    icu::GregorianCalendar* cal = Calendar();
    if (!cal) return E_FAIL;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar is shared by all calls on the thread, so the fields left by an earlier
    // conversion must go before new ones are set.
    cal->clear();
    cal->set(UCAL_ERA, icu::GregorianCalendar::AD);
    cal->set(f.year, f.month - 1, f.day, f.hour, f.minute, f.second);
    cal->set(UCAL_MILLISECOND, f.ms);
    // Setting fields checks nothing; the strict calendar validates them when the time is computed.
    // "20230431" matches its layout and fails only here, which is why this failure means a bad
    // argument and not E_FAIL.
    UDate ms = cal->getTime(status);
    if (U_FAILURE(status)) return E_INVALIDARG;
    return TimeMsToDate(int64_t(ms), date) ? S_OK : E_INVALIDARG;
}

namespace {

// A reference's zone as ICU tells it, kept while the reference names the
// same id.
class ZoneOf {
public:
    // The offset from UTC at ms (a UTC time, or a wall time of the zone
    // when local).
    HRESULT Offset(ITimeReference* reference, int64_t ms, bool local, int64_t* offset) {
        BString id;
        VARIANT_BOOL daylight = VARIANT_FALSE;
        HRESULT hr = reference->get_TimeZoneID(&id);
        if (SUCCEEDED(hr)) hr = reference->get_RespectsDaylightSaving(&daylight);
        if (FAILED(hr)) return hr;
        // The id is read on every call and the zone is looked up again only when it differs. A
        // failed lookup leaves zone_ null, so the next call tries again even with the same id. The
        // daylight flag is never cached, so changing it takes effect at once.
        if (!zone_ || TextOf(id) != id_) {
            zone_.reset();
            id_ = TextOf(id);
            if (id_.IsEmpty()) return E_FAIL;
            zone_ = Find(icu::UnicodeString(id_.c_str(), int32_t(id_.Length())));
        }
        if (!zone_) return E_FAIL;
        int32_t raw = 0, dst = 0;
        UErrorCode status = U_ZERO_ERROR;
        // ICU returns the standard offset and the daylight part separately, in milliseconds. For
        // New York in July these are -18000000 and 3600000: a reference that respects daylight
        // saving gets -14400000, one that does not gets -18000000.
        zone_->getOffset(UDate(ms), local, raw, dst, status);
        if (U_FAILURE(status)) return E_FAIL;
        *offset = int64_t(raw) + (daylight ? int64_t(dst) : 0);
        return S_OK;
    }

private:
    // Tries the text as an ICU zone id first, then as a Windows zone name such as "Eastern
    // Standard Time". Returns null when neither is known.
    static std::unique_ptr<icu::TimeZone> Find(const icu::UnicodeString& id) {
        icu::UnicodeString unknown(UCAL_UNKNOWN_ZONE_ID);
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
        icu::UnicodeString found;
        // For an id it does not know, ICU returns a zone that behaves like GMT and carries the
        // unknown id, not null. Without this comparison a misspelled zone would be converted as if
        // it were GMT.
        if (zone && zone->getID(found) != unknown) return zone;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString mapped;
        icu::TimeZone::getIDForWindowsID(id, nullptr, mapped, status);
        // A name without a mapping is no error to ICU; it just leaves the result empty, so both
        // must be tested.
        if (U_FAILURE(status) || mapped.isEmpty()) return nullptr;
        zone.reset(icu::TimeZone::createTimeZone(mapped));
        if (!zone || zone->getID(found) == unknown) return nullptr;
        return zone;
    }

    String id_;
    std::unique_ptr<icu::TimeZone> zone_;
};

// The input time and the two references may be set in any order, but all three must be there
// before get_ConvertedTime. Nothing is computed in advance: each call reads them again, so later
// changes to those objects count.
class TimeReferenceConverter final : public ComObject<TimeReferenceConverter, ITimeReferenceConverter> {
public:
    static constexpr const CLSID& kClsid = CLSID_TimeReferenceConverter;
    static constexpr const WCHAR* kTypeName = nullptr;

    KELO_RESERVED_BODY(3)
    HRESULT STDMETHODCALLTYPE putref_InputTimeReference(ITimeReference* reference) override {
        from_.Reset(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_OutputTimeReference(ITimeReference* reference) override {
        to_.Reset(reference);
        return S_OK;
    }
    KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7)
    HRESULT STDMETHODCALLTYPE get_ConvertedTime(ITimeInstant** converted) override {
        if (!converted) return E_POINTER;
        *converted = nullptr;
        if (!time_ || !from_ || !to_) return E_INVALIDARG;
        DATE date = 0;
        int64_t wall = 0, fromOffset = 0, toOffset = 0;
        // An empty instant answers S_FALSE, which is a success code, so the test is for S_OK
        // itself; otherwise an empty time would be converted as date 0.
        if (time_->get_Time(&date) != S_OK || !TimeDateToMs(date, &wall)) return E_INVALIDARG;
        return GuardAlloc([&] {
            // The input is a wall time of the source zone, hence local is true here; the second
            // lookup has a UTC time and passes false. Noon in New York in winter has an offset of
            // -5 hours, giving 17:00 UTC, and Paris at +1 hour then gives 18:00.
            HRESULT hr = fromZone_.Offset(from_.get(), wall, true, &fromOffset);
            if (FAILED(hr)) return hr;
            int64_t utc = wall - fromOffset;
            hr = toZone_.Offset(to_.get(), utc, false, &toOffset);
            if (FAILED(hr)) return hr;
            DATE out = 0;
            if (!TimeMsToDate(utc + toOffset, &out)) return E_INVALIDARG;
            ComPtr<ITimeInstant> made;
            // The result is a new instant, so the input is never changed. It is handed out only
            // after put_Time has succeeded; on failure the caller keeps the null set above.
            hr = TsCreateInstance(CLSID_TimeInstant, nullptr, CLSCTX_ALL, IID_ITimeInstant, made.out());
            if (SUCCEEDED(hr)) hr = made->put_Time(out);
            if (SUCCEEDED(hr)) *converted = made.Detach();
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE putref_InputTime(ITimeInstant* time) override {
        time_.Reset(time);
        return S_OK;
    }

private:
    ComPtr<ITimeReference> from_, to_;
    ComPtr<ITimeInstant> time_;
    // Each side keeps its own zone, so converting repeatedly between two different zones does not
    // force a new lookup every time.
    ZoneOf fromZone_, toZone_;
};

const Classes<TimeReferenceConverter> registered;

}  // namespace
}  // namespace ksys
