// Text of the XML reader and writer: UTF-16 and UTF-8, names, and the XML
// Schema forms of simple values.
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/tessum.h"
#include "xml_internal.h"

namespace ksys::xml {

namespace {

// Surrogates (0xD800 to 0xDFFF) fall in a gap between the ranges and are refused, so ToUtf8 deals
// with pairs before it asks here. 0xFFFE and 0xFFFF are refused too.
bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the index of the first non-digit at or after i. Callers compare it with i to learn whether
// there was a digit at all, and with the size to learn whether the text ends there.
size_t SkipDigits(std::string_view s, size_t i) {
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i;
}

// from_chars over the whole text; a leading '+' (which XML Schema allows and
// from_chars does not) is dropped by the callers.
template <class T> HRESULT FromChars(std::string_view s, T* out) {
    const char* end = s.data() + s.size();
    // A number too large for T comes back as an error in ec, and trailing characters as ptr short
    // of end. Both end as XML_E_BADVALUE, as does an empty text.
    auto [ptr, ec] = std::from_chars(s.data(), end, *out);
    return ec == std::errc() && ptr == end ? S_OK : XML_E_BADVALUE;
}

// [+-]?(d+(.d*)?|.d+)([eE][+-]?d+)? : the finite forms of xs:double.
bool IsDecimalNumber(std::string_view s) {
    // This test runs before from_chars because from_chars also takes spellings of infinity and NaN
    // that XML Schema does not have.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intEnd = SkipDigits(s, i);
    bool digits = intEnd > i;
    i = intEnd;
    if (i < s.size() && s[i] == '.') {
        size_t fracEnd = SkipDigits(s, i + 1);
        // One digit on either side of the point is enough: "5." and ".5" pass, "." alone does not.
        digits = digits || fracEnd > i + 1;
        i = fracEnd;
    }
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expEnd = SkipDigits(s, i);
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (expEnd == i) return false;
        i = expEnd;
    }
    return i == s.size();
}

template <class T> HRESULT ParseReal(std::string_view text, T* out) {
    std::string_view s = TrimSpace(text);
    if (s == "INF" || s == "+INF") {
        *out = INFINITY;
        return S_OK;
    }
    if (s == "-INF") {
        *out = -INFINITY;
        return S_OK;
    }
    if (s == "NaN") {
        *out = NAN;
        return S_OK;
    }
    if (!IsDecimalNumber(s)) return XML_E_BADVALUE;
    // The test above has refused the empty text, so s[0] exists, and has allowed one sign at most,
    // so no second sign can follow the '+'.
    if (s[0] == '+') s.remove_prefix(1);
    return FromChars(s, out);
}

// Without a precision, to_chars gives the shortest text that reads back as the same T. It must
// therefore run on the caller's own type: 0.1f gives "0.1", while the same value widened to double
// would give a long row of digits.
template <class T> std::string FormatReal(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

// Days between 1970-01-01 and a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day is the last day of its year and shifts no
    // month after it. January and February belong to the year before. For 1970-01-01 y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, which the last
    // line takes off to give 0.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down first to get the floor: -1
    // belongs to era -1, not 0. This keeps yoe within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    // Five months running from March, or from August, have 153 days together; the rounding of this
    // division spreads them as 31, 30, 31, 30, 31.
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, by the same March years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // The leap days passed so far are taken out before dividing by 365. Day 1460 is the leap day
    // closing the fourth year: 1460 - 1 over 365 gives year 3, where a plain division would give
    // 4.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0 to February as 11. With doy 306 it is 1532 / 153 = 10,
    // which is January, and the day comes out as 306 - 306 + 1 = 1.
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// A DATE counts days from 1899-12-30; its whole part is the day (negative
// before that day) and the magnitude of its fraction the time of that day.
constexpr int64_t kDateEpoch = DaysFromCivil(1899, 12, 30);
// FormatDate and ParseDate keep to the same years, so each takes what the other gives. The upper
// limit also keeps the year at four digits.
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;
constexpr int64_t kMsPerDay = 86400000;

// Takes exactly the given number of digits, with no sign or blank among them. On failure *out is
// left as it was.
bool ReadFixed(std::string_view s, size_t at, size_t digits, unsigned* out) {
    if (at + digits > s.size()) return false;
    unsigned v = 0;
    for (size_t i = at; i < at + digits; ++i) {
        if (!IsDigit(s[i])) return false;
        v = v * 10 + unsigned(s[i] - '0');
    }
    *out = v;
    return true;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64. '=' has no value here; DecodeBase64 handles it before asking.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Utf8Of(const WCHAR* text) {
    std::string out;
    if (FAILED(ToUtf8(text, wcslen16(text), false, &out))) out.clear();
    return out;
}

}  // namespace

// The UTF-8 size is counted first (checking the text on the way), so the
// result is sized once and filled without a check per byte.
HRESULT ToUtf8(const char16_t* text, size_t units, bool xmlChars, std::string* out) {
    out->clear();
    size_t bytes = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            if (xmlChars && !IsXmlChar(c)) return XML_E_BADVALUE;
            ++bytes;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate must have its low one right behind it. The pair needs no IsXmlChar
            // test, since every pair stands for a character from 0x10000 to 0x10FFFF, all of which
            // XML allows.
            if (i + 1 >= units || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return XML_E_BADVALUE;
            bytes += 4;
            ++i;
            continue;
        }
        // A low surrogate that follows a high one was skipped with it, so one met here stands
        // alone.
        if (c >= 0xDC00 && c <= 0xDFFF) return XML_E_BADVALUE;
        if (xmlChars && !IsXmlChar(c)) return XML_E_BADVALUE;
        bytes += c < 0x800 ? 2 : 3;
    }
    // Nothing was stored before this point, so a refused text leaves *out empty. The loop below
    // relies on the checks above and must write exactly the bytes counted.
    out->resize(bytes);
    char* p = out->data();
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
            // increment steps over the low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return S_OK;
}

HRESULT ToUtf16(std::string_view s, std::u16string* out) {
    out->clear();
    // UTF-16 never needs more units than UTF-8 has bytes: four bytes make two units at most.
    out->reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t c;
        size_t n;
        // The smallest character that needs this many bytes. It refuses overlong forms, such as
        // 0xC0 0x80 for character 0.
        uint32_t min;
        if (b < 0x80) {
            c = b, n = 1, min = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, n = 2, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, n = 3, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, n = 4, min = 0x10000;
        } else {
            // A continuation byte cannot start a character, nor can 0xF8 and above. As with the
            // failures below, *out keeps the units decoded before the fault, so callers must go by
            // the result.
            return XML_E_BADVALUE;
        }
        if (i + n > s.size()) return XML_E_BADVALUE;
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return XML_E_BADVALUE;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return XML_E_BADVALUE;
        if (c >= 0x10000) {
            out->push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out->push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out->push_back(char16_t(c));
        }
        i += n;
    }
    return S_OK;
}

// UTF-8 straight into a BSTR: the units are counted (and the text checked)
// first, so the string is allocated once, at its size, and filled.
HRESULT NewBstr(std::string_view utf8, BSTR* out) {
    *out = nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t units = 0;
    bool ascii = true;
    for (size_t i = 0; i < n;) {
        unsigned char b = p[i];
        if (b < 0x80) {
            ++units;
            ++i;
            continue;
        }
        ascii = false;
        // Length 0 marks a byte that cannot start a character.
        size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > n) return XML_E_BADVALUE;
        // The mask keeps the lead byte's data bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        uint32_t c = b & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return XML_E_BADVALUE;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return XML_E_BADVALUE;
        units += c >= 0x10000 ? 2 : 1;
        i += len;
    }
    // Keeps the cast to UINT exact and the size in bytes within 32 bits: 0x7FFFFFF0 units are
    // 0xFFFFFFE0 bytes.
    if (units > 0x7FFFFFF0u) return E_OUTOFMEMORY;
    // Allocated without a source text, to be filled below. An empty text gives an empty BSTR, not
    // null; the caller owns the result.
    BSTR b = SysAllocStringLen(nullptr, UINT(units));
    if (!b) return E_OUTOFMEMORY;
    if (ascii) {
        for (size_t i = 0; i < n; ++i) b[i] = char16_t(p[i]);
    } else {
        char16_t* w = b;
        for (size_t i = 0; i < n;) {
            unsigned char c0 = p[i];
            if (c0 < 0x80) {
                *w++ = c0;
                ++i;
                continue;
            }
            // The first pass let only lengths two to four through, so whatever is not two or three
            // is four.
            size_t len = (c0 & 0xE0) == 0xC0 ? 2 : (c0 & 0xF0) == 0xE0 ? 3 : 4;
            uint32_t c = c0 & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) c = (c << 6) | (p[i + k] & 0x3F);
            if (c >= 0x10000) {
                *w++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
                *w++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                *w++ = char16_t(c);
            }
            i += len;
        }
    }
    *out = b;
    return S_OK;
}

HRESULT NameToUtf8(const char16_t* name, std::string* out) {
    if (!name) return E_INVALIDARG;
    HRESULT hr = ToUtf8(name, wcslen16(name), true, out);
    if (FAILED(hr)) return hr;
    // An empty name counts as a bad argument, like null, while characters XML does not allow give
    // XML_E_BADVALUE. Whether the text is a well-formed name is left to IsNcName.
    return out->empty() ? E_INVALIDARG : S_OK;
}

bool IsNcName(const std::string& name) {
    return !name.empty() && xmlValidateNCName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

HRESULT NamespaceToUtf8(const char16_t* ns, std::string* out) {
    out->clear();
    if (!ns) return S_OK;
    HRESULT hr = ToUtf8(ns, wcslen16(ns), true, out);
    if (FAILED(hr)) return hr;
    // Going byte by byte is enough, as the bytes of a non-ASCII character are all 0x80 or above.
    // The cast matters: where char is signed those bytes would be negative and refused as control
    // characters. Tab and line ends pass ToUtf8 and are stopped here.
    for (char c : *out)
        if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '&' || c == '"') return XML_E_BADVALUE;
    return S_OK;
}

// The result is a view into the caller's text and lives no longer than it. A text of white space
// alone gives an empty view.
std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string FormatSigned(int64_t value) {
    // The longest value, the smallest int64_t, takes 20 characters with its sign.
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

std::string FormatUnsigned(uint64_t value) {
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

std::string FormatDouble(double value) { return FormatReal(value); }
std::string FormatFloat(float value) { return FormatReal(value); }
const char* FormatBoolean(bool value) { return value ? "true" : "false"; }

HRESULT FormatDate(DATE value, std::string* out) {
    // Years 100 to 9999 lie well within ten million days of the epoch: a
    // value beyond is refused before it is made an integer (which it would
    // not fit).
    if (!std::isfinite(value) || std::fabs(value) > 1e7) return XML_E_BADVALUE;
    // Truncation goes toward zero, so the fraction's magnitude is the time on either side of the
    // epoch: -1.25 is day -1 and 0.25 of a day, 1899-12-29T06:00:00.
    double whole = std::trunc(value);
    int64_t day = int64_t(whole);
    int64_t ms = std::llround(std::fabs(value - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {  // rounded up to the next midnight
        ms -= kMsPerDay;
        ++day;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(kDateEpoch + day, &y, &m, &d);
    // Tested after the rounding above, which can carry the last moment of 9999 into the year
    // 10000.
    if (y < kMinYear || y > kMaxYear) return XML_E_BADVALUE;
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(y), m, d, int(ms / 3600000),
                          int(ms / 60000 % 60), int(ms / 1000 % 60));
    // The fraction is written only when there is one, with three digits: 50 ms gives ".050".
    if (ms % 1000) std::snprintf(buf + n, sizeof buf - size_t(n), ".%03d", int(ms % 1000));
    *out = buf;
    return S_OK;
}

// YYYY-MM-DDThh:mm:ss with an optional fraction of a second; no time zone
// (a DATE has none).
HRESULT ParseDate(std::string_view text, DATE* out) {
    std::string_view s = TrimSpace(text);
    unsigned y, mo, d, h, mi, sec;
    // The order matters: the size is tested before s[4] and the later separators are looked at.
    if (!ReadFixed(s, 0, 4, &y) || s.size() < 19 || s[4] != '-' || !ReadFixed(s, 5, 2, &mo) || s[7] != '-' ||
        !ReadFixed(s, 8, 2, &d) || s[10] != 'T' || !ReadFixed(s, 11, 2, &h) || s[13] != ':' ||
        !ReadFixed(s, 14, 2, &mi) || s[16] != ':' || !ReadFixed(s, 17, 2, &sec))
        return XML_E_BADVALUE;
    double fraction = 0;
    if (s.size() > 19) {
        // A point must be followed by digits up to the end, so "." alone or a time zone suffix is
        // refused.
        if (s[19] != '.' || s.size() == 20 || SkipDigits(s, 20) != s.size()) return XML_E_BADVALUE;
        // A "0" goes in front of the point, so ".25" is read as "0.25".
        std::string digits("0");
        digits.append(s.substr(19));
        if (FAILED(FromChars(std::string_view(digits), &fraction))) return XML_E_BADVALUE;
    }
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before it indexes kDays. The year needs no upper test, since four digits
    // cannot exceed kMaxYear. Hour 24 and second 60 are refused.
    if (int(y) < kMinYear || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap) || h > 23 ||
        mi > 59 || sec > 59)
        return XML_E_BADVALUE;
    int64_t day = DaysFromCivil(y, mo, d) - kDateEpoch;
    // Before the epoch the time is subtracted, mirroring FormatDate: 1899-12-29T06:00:00 is day -1
    // and time 0.25, so -1.25 and not -0.75.
    double time = (double(h) * 3600 + double(mi) * 60 + double(sec) + fraction) / 86400.0;
    *out = day >= 0 ? double(day) + time : double(day) - time;
    return S_OK;
}

std::string EncodeBase64(const BYTE* data, size_t size) {
    std::string out;
    // Four characters for each group of three bytes begun: 4 bytes need 8.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One byte left fills two characters: 0x4D gives 19 and 16, so "TQ==".
    if (size - i == 1) {
        uint32_t v = uint32_t(data[i]) << 16;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// White space may stand anywhere (xs:base64Binary); the characters left come
// in groups of four, with one or two '=' only at the very end.
HRESULT DecodeBase64(std::string_view text, std::vector<BYTE>* out) {
    out->clear();
    out->reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int have = 0;
    int padding = 0;
    for (char c : text) {
        if (IsSpace(c)) continue;
        if (c == '=') {
            // Padding can only be the third or fourth character of a group, since one byte already
            // takes two characters.
            if (have < 2) return XML_E_BADVALUE;
            ++padding;
            ++have;
        } else {
            int v = Base64Value(c);
            if (v < 0 || padding) return XML_E_BADVALUE;
            group = group << 6 | uint32_t(v);
            ++have;
        }
        if (have == 4) {
            // Moves the bits up to where a full group has them. "TQ==" holds 0x4D0, which shifted
            // by 12 is 0x4D0000, and only its top byte 0x4D is stored.
            group <<= 6 * padding;
            out->push_back(BYTE(group >> 16));
            if (padding < 2) out->push_back(BYTE(group >> 8));
            if (padding < 1) out->push_back(BYTE(group));
            // Being nonzero, it makes any later character fail the test above; a later '=' fails
            // because have is 0 again.
            if (padding) padding = 3;  // nothing may follow the padding
            group = 0;
            have = 0;
        }
    }
    // An unfinished group is an error, so "TQ" without its padding is refused. An empty text is
    // valid and gives no bytes.
    return have == 0 ? S_OK : XML_E_BADVALUE;
}

HRESULT ParseSigned(std::string_view text, int64_t min, int64_t max, int64_t* out) {
    std::string_view s = TrimSpace(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
    // At least one digit must follow the sign, and nothing else may follow the digits.
    if (s.size() == start || SkipDigits(s, start) != s.size()) return XML_E_BADVALUE;
    int64_t v;
    HRESULT hr = FromChars(s, &v);
    // FromChars refuses what does not fit 64 bits; min and max then narrow the range to the
    // caller's type. *out is written only on success.
    if (FAILED(hr) || v < min || v > max) return XML_E_BADVALUE;
    *out = v;
    return S_OK;
}

HRESULT ParseUnsigned(std::string_view text, uint64_t max, uint64_t* out) {
    std::string_view s = TrimSpace(text);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || SkipDigits(s, 0) != s.size()) return XML_E_BADVALUE;
    uint64_t v;
    HRESULT hr = FromChars(s, &v);
    // With a max of 255, "255" passes and "256" is XML_E_BADVALUE, never cut down to fit.
    if (FAILED(hr) || v > max) return XML_E_BADVALUE;
    *out = v;
    return S_OK;
}

HRESULT ParseDouble(std::string_view text, double* out) { return ParseReal(text, out); }
// Parsed directly as float, so "1e39", which a double could hold, is XML_E_BADVALUE here and does
// not turn into infinity.
HRESULT ParseFloat(std::string_view text, float* out) { return ParseReal(text, out); }

HRESULT ParseBoolean(std::string_view text, bool* out) {
    // The words are matched exactly after trimming, so "True" is refused, and *out then stays as
    // it was.
    std::string_view s = TrimSpace(text);
    if (s == "true" || s == "1") {
        *out = true;
        return S_OK;
    }
    if (s == "false" || s == "0") {
        *out = false;
        return S_OK;
    }
    return XML_E_BADVALUE;
}

const std::string& XsdNamespace() {
    // Converted once, at the first call; the reference stays good for later callers.
    static const std::string ns = Utf8Of(c_xml_ns_xsd);
    return ns;
}

const std::string& XsiNamespace() {
    static const std::string ns = Utf8Of(c_xml_ns_xsi);
    return ns;
}

}  // namespace ksys::xml
