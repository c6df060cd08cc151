// VARIANT handling: clearing, copying and conversion between types.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "internal.h"

namespace kcom {

// Converts VARIANT values from one type to another, and copies and releases what they hold. A
// conversion follows a by-reference value to its data, reads it into a Num, the widest form of its
// kind, and writes that Num out as the target type with range checks, so no pair of types needs
// its own routine. Empty, null, array and object values are settled before the numeric step. Dec
// carries exact decimal values between text, DECIMAL and CY. The exported functions finish the new
// value before they clear the destination, so a failed copy or conversion does not cost the caller
// the old one.
ULONG ValueSize(VARTYPE base) {
    switch (base) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(void*);
        case VT_DECIMAL:
            return sizeof(DECIMAL);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            // Zero doubles as "unsupported": ValidVarType rejects a base type without a size, so a
            // type added here also becomes valid there.
            return 0;
    }
}

// Accepts a base type with the array and by-reference flags and no other bits. VT_EMPTY and
// VT_NULL must stand alone, and VT_VARIANT must be an array or a reference, since a variant cannot
// directly contain another.
bool ValidVarType(VARTYPE vt) {
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    VARTYPE base = vt & VT_TYPEMASK;
    if (base == VT_EMPTY || base == VT_NULL) return vt == base;
    if (!ValueSize(base)) return false;
    return base != VT_VARIANT || (vt & (VT_ARRAY | VT_BYREF));
}

namespace {

// ---------------------------------------------------------------- decimals
// A decimal number: magnitude / 10^scale. DECIMAL and CY (scale 4) are
// converted through it, so both round the same way.
typedef unsigned __int128 u128;
struct Dec {
    u128 mag = 0;
    int scale = 0;
    // Can be set while mag is zero, as when -0.4 is rounded to a whole number, so a test for a
    // negative value has to look at mag too.
    bool neg = false;
};
const u128 kMaxMag = (u128(1) << 96) - 1;

// Fits in 128 bits up to k = 38. Callers stay well below that, because a Dec scale is at most 28.
u128 Pow10(int k) {
    u128 p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

// To a scale of 0 or 4, rounding half to even when digits are dropped.
Dec Rescale(Dec d, int scale) {
    if (scale >= d.scale) {
        // Cannot overflow: a magnitude has at most 96 bits and the scale grows by at most 4
        // digits, which adds fewer than 14 bits.
        d.mag *= Pow10(scale - d.scale);
    } else {
        u128 p = Pow10(d.scale - scale), q = d.mag / p, r = d.mag % p;
        // On an exact tie the odd quotient moves up. 2.5 is mag 25, scale 1: q = 2, r = 5, and it
        // stays 2; 3.5 gives q = 3 and becomes 4.
        if (r * 2 > p || (r * 2 == p && (q & 1))) ++q;
        d.mag = q;
    }
    d.scale = scale;
    return d;
}

std::string DecText(const Dec& d) {
    std::string digits;
    for (u128 m = d.mag; m; m /= 10) digits.insert(digits.begin(), char('0' + int(m % 10)));
    // Pads so that at least one digit stands before the point: mag 5 with scale 2 becomes "005",
    // then "0.05". Zero has no digits at all here and becomes "0".
    if (digits.size() < size_t(d.scale) + 1) digits.insert(0, d.scale + 1 - digits.size(), '0');
    if (d.scale > 0) {
        digits.insert(digits.size() - d.scale, 1, '.');
        while (digits.back() == '0') digits.pop_back();
        // Zeros are trimmed only inside this branch, after a point was inserted; with scale 0 the
        // zeros of "100" are part of the number.
        if (digits.back() == '.') digits.pop_back();
    }
    return (d.neg && d.mag ? "-" : "") + digits;
}

// Decimal digits (no leading zeros) with a power of ten, rounded half to
// even to at most 28 decimals and 96 bits.
HRESULT DecFromDigits(std::string digits, long exp10, bool neg, Dec& out) {
    out = Dec{};
    out.neg = neg;
    if (digits.empty()) return S_OK;
    if (exp10 > 0) {
        // Refuses before appending, so a huge exponent cannot build a huge string. 29 digits is
        // the length of the largest 96-bit number.
        if (digits.size() + exp10 > 29) return DISP_E_OVERFLOW;
        digits.append(size_t(exp10), '0');
        exp10 = 0;
    }
    long scale = -exp10;
    auto fits = [](const std::string& s) {
        // Comparing as text is enough here, since two digit strings of equal length sort in
        // numeric order.
        return s.size() < 29 || (s.size() == 29 && s <= "79228162514264337593543950335");
    };
    size_t drop = size_t(std::max<long>(scale - 28, 0));
    if (digits.size() > 29) drop = std::max(drop, digits.size() - 29);
    // Finds the smallest number of trailing digits to drop so that the rest fits. Each pass rounds
    // again from the original digits, not from the last result, so a value is never rounded twice.
    for (;; ++drop) {
        // More dropped digits than decimals would cut into the whole part, so the number is too
        // large rather than too precise.
        if (drop > size_t(scale)) return DISP_E_OVERFLOW;
        std::string kept = digits;
        if (drop) {
            std::string rest;
            if (drop <= digits.size()) {
                kept = digits.substr(0, digits.size() - drop);
                rest = digits.substr(digits.size() - drop);
            } else {
                kept.clear();
                // The dropped part starts above the first digit, so it is filled with zeros:
                // digits "7" with drop 3 leave "007", which rounds to zero.
                rest = std::string(drop - digits.size(), '0') + digits;
            }
            bool odd = !kept.empty() && (kept.back() - '0') % 2;
            // Rounds up above one half, or at exactly one half when the last kept digit is odd.
            // "125" with drop 1 keeps "12"; "135" becomes "14".
            bool up = rest[0] > '5' || (rest[0] == '5' && (rest.find_first_not_of('0', 1) != std::string::npos || odd));
            if (up) {
                size_t i = kept.size();
                while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
                // Nothing was kept, or every kept digit was 9 and is now 0: "99" turns into "00"
                // and then "100". The carry can add a digit, which is why the fit is tested after
                // rounding.
                if (i == 0)
                    kept.insert(kept.begin(), '1');
                else
                    ++kept[i - 1];
            }
            kept.erase(0, std::min(kept.find_first_not_of('0'), kept.size()));
        }
        if (!fits(kept)) continue;
        for (char c : kept) out.mag = out.mag * 10 + u128(c - '0');
        out.scale = int(scale - long(drop));
        return S_OK;
    }
}

// ---------------------------------------------------------------- numbers
// [sign] digits [. digits] [(e|E) [sign] digits]
struct NumberText {
    bool neg = false;
    bool integral = true;
    std::string digits;  // significant digits, no leading zeros
    long exp10 = 0;
    std::string plain;  // the text without a leading '+', for from_chars
};

// Splits the text into sign, digits and exponent, and fails unless the whole of it is used.
// "-12.50e3" gives digits "1250" and exp10 = 3 - 2 = 1, that is -12500. A zero value leaves digits
// empty.
bool Tokenize(std::string_view s, NumberText& t) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.neg = s[i++] == '-';
    // std::from_chars does not accept a leading '+', so the sign is dropped and only '-' is put
    // back.
    t.plain = std::string(t.neg ? "-" : "") + std::string(s.substr(i));
    auto isDigit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    size_t mantissa = 0, fraction = 0;
    for (; isDigit(i); ++i, ++mantissa) t.digits += s[i];
    if (i < s.size() && s[i] == '.') {
        t.integral = false;
        for (++i; isDigit(i); ++i, ++mantissa, ++fraction) t.digits += s[i];
    }
    // Counts digits on both sides of the point, so ".5" and "5." pass while "." or a lone sign
    // fails.
    if (!mantissa) return false;
    long exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        t.integral = false;
        bool expNeg = false;
        if (++i < s.size() && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
        if (!isDigit(i)) return false;
        // The cap keeps a long exponent from overflowing, and is still far outside the range of
        // every target type.
        for (; isDigit(i); ++i) exp = std::min(exp * 10 + (s[i] - '0'), 1000000L);
        if (expNeg) exp = -exp;
    }
    if (i != s.size()) return false;
    t.digits.erase(0, std::min(t.digits.find_first_not_of('0'), t.digits.size()));
    t.exp10 = exp - long(fraction);
    return true;
}

// A value read from a variant, in the widest form of its kind.
struct Num {
    // Selects the field that holds the value: i for Signed and Bool (true is -1), u for Unsigned,
    // d for Real and Real4, dec for Decimal. Real4 is kept apart so that a float is written with
    // float digits: 0.1f gives "0.1", not the longer digits of its double.
    enum Kind { Signed, Unsigned, Real, Real4, Decimal, Bool } kind = Signed;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    Dec dec;
};

// The target decides how text is read: the words true and false count for VT_BOOL alone, and VT_CY
// and VT_DECIMAL take the digits directly so that no precision is lost in a double. Blank or null
// text is a type mismatch, not zero.
HRESULT ParseText(BSTR text, VARTYPE target, Num& n) {
    std::string s;
    for (UINT k = 0, len = SysStringLen(text); k < len; ++k) {
        if (text[k] > 0x7F) return DISP_E_TYPEMISMATCH;
        s += char(text[k]);
    }
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    if (target == VT_BOOL) {
        std::string lower = s;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(c)); });
        if (lower == "true" || lower == "false") {
            n.kind = Num::Bool;
            n.i = lower == "true" ? -1 : 0;
            return S_OK;
        }
    }
    NumberText t;
    if (!Tokenize(s, t)) return DISP_E_TYPEMISMATCH;
    const char* first = t.plain.data();
    const char* last = first + t.plain.size();
    if (target == VT_CY || target == VT_DECIMAL) {
        n.kind = Num::Decimal;
        return DecFromDigits(t.digits, t.exp10, t.neg, n.dec);
    }
    // Tries the narrowest exact form first: 9223372036854775808 is one too large for Signed and
    // lands in Unsigned. Whole numbers beyond both ranges fall through to a double.
    if (t.integral) {
        n.kind = Num::Signed;
        auto r = std::from_chars(first, last, n.i);
        if (r.ec == std::errc() && r.ptr == last) return S_OK;
        n.kind = Num::Unsigned;
        if (!t.neg && std::from_chars(first, last, n.u).ec == std::errc()) return S_OK;
    }
    n.kind = Num::Real;
    auto r = std::from_chars(first, last, n.d);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large overflows; too small is zero.
        if (long(t.digits.size()) + t.exp10 > 0) return DISP_E_OVERFLOW;
        n.d = t.neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != last) {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Expects a value already dereferenced. The switch compares the full vt, so an array or
// by-reference flag ends in the type mismatch.
HRESULT ReadNum(const VARIANT& v, VARTYPE target, Num& n) {
    auto setSigned = [&](int64_t x) { n.kind = Num::Signed, n.i = x; };
    auto setUnsigned = [&](uint64_t x) { n.kind = Num::Unsigned, n.u = x; };
    auto setReal = [&](double x) { n.kind = Num::Real, n.d = x; };
    switch (v.vt) {
        case VT_EMPTY:
            setSigned(0);
            break;
        case VT_I1:
            // The cast fixes the sign whether or not CHAR is signed: byte 0xFF reads as -1.
            setSigned(static_cast<int8_t>(v.cVal));
            break;
        case VT_I2:
            setSigned(v.iVal);
            break;
        case VT_I4:
            setSigned(v.lVal);
            break;
        case VT_INT:
            setSigned(v.intVal);
            break;
        case VT_I8:
            setSigned(v.llVal);
            break;
        case VT_UI1:
            setUnsigned(v.bVal);
            break;
        case VT_UI2:
            setUnsigned(v.uiVal);
            break;
        case VT_UI4:
            setUnsigned(v.ulVal);
            break;
        case VT_UINT:
            setUnsigned(v.uintVal);
            break;
        case VT_UI8:
            setUnsigned(v.ullVal);
            break;
        case VT_R4:
            n.kind = Num::Real4, n.d = v.fltVal;
            break;
        case VT_R8:
            setReal(v.dblVal);
            break;
        case VT_DATE:
            setReal(v.date);
            break;
        case VT_BOOL:
            n.kind = Num::Bool, n.i = v.boolVal ? -1 : 0;
            break;
        case VT_CY:
            n.kind = Num::Decimal;
            n.dec.neg = v.cyVal.int64 < 0;
            // Negating as unsigned also works for the smallest int64, whose magnitude 2^63 has no
            // positive signed form. -15000 becomes mag 15000 at scale 4, or -1.5.
            n.dec.mag = n.dec.neg ? 0 - uint64_t(v.cyVal.int64) : uint64_t(v.cyVal.int64);
            n.dec.scale = 4;
            break;
        case VT_DECIMAL:
            if (v.decVal.scale > 28 || (v.decVal.sign & 0x7F)) return E_INVALIDARG;
            n.kind = Num::Decimal;
            n.dec.mag = (u128(v.decVal.Hi32) << 64) | v.decVal.Lo64;
            n.dec.scale = v.decVal.scale;
            n.dec.neg = v.decVal.sign & 0x80;
            break;
        case VT_BSTR:
            return ParseText(v.bstrVal, target, n);
        default:
            return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Shortest text that reads back as the same value, with '.' and 'E'.
template <class F>
std::string RealText(F value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    std::replace(s.begin(), s.end(), 'e', 'E');
    return s;
}

double ToDouble(const Num& n) {
    switch (n.kind) {
        case Num::Signed:
        case Num::Bool:
            return double(n.i);
        case Num::Unsigned:
            return double(n.u);
        case Num::Decimal: {
            // Goes through text so that the result is rounded once; converting mag and then
            // dividing by a power of ten could round twice.
            std::string s = DecText(n.dec);
            double d = 0;
            std::from_chars(s.data(), s.data() + s.size(), d);
            return d;
        }
        default:
            return n.d;
    }
}

HRESULT ToDec(const Num& n, Dec& out) {
    switch (n.kind) {
        case Num::Signed:
        case Num::Bool:
            out = Dec{};
            out.neg = n.i < 0;
            out.mag = out.neg ? 0 - uint64_t(n.i) : uint64_t(n.i);
            return S_OK;
        case Num::Unsigned:
            out = Dec{}, out.mag = n.u;
            return S_OK;
        case Num::Decimal:
            out = n.dec;
            return S_OK;
        default: {
            // Infinity and NaN must be caught before this point turns into text, as Tokenize
            // cannot read them.
            if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
            NumberText t;
            // Uses the shortest text of the value, so the double 0.1 becomes mag 1, scale 1
            // instead of its long binary expansion.
            Tokenize(n.kind == Num::Real4 ? RealText(float(n.d)) : RealText(n.d), t);
            return DecFromDigits(t.digits, t.exp10, t.neg, out);
        }
    }
}

HRESULT ToSigned(const Num& n, int64_t lo, int64_t hi, int64_t& out) {
    switch (n.kind) {
        case Num::Signed:
        case Num::Bool:
            out = n.i;
            break;
        case Num::Unsigned:
            if (n.u > uint64_t(hi)) return DISP_E_OVERFLOW;
            out = int64_t(n.u);
            break;
        case Num::Decimal: {
            Dec d = Rescale(n.dec, 0);
            // The negative side reaches one further than the positive, so -2^63 is accepted and
            // +2^63 is not.
            u128 limit = d.neg ? u128(1) << 63 : u128(INT64_MAX);
            if (d.mag > limit) return DISP_E_OVERFLOW;
            out = d.neg ? int64_t(0 - uint64_t(d.mag)) : int64_t(d.mag);
            break;
        }
        default: {
            double r = std::nearbyint(n.d);  // half to even, as the platform rounds
            // Written as a negated test so that NaN, which fails every comparison, is refused too.
            // The upper bound is exclusive because 2^63 itself does not fit.
            if (!(r >= -0x1p63 && r < 0x1p63)) return DISP_E_OVERFLOW;
            out = int64_t(r);
        }
    }
    return out < lo || out > hi ? DISP_E_OVERFLOW : S_OK;
}

HRESULT ToUnsigned(const Num& n, uint64_t hi, uint64_t& out) {
    switch (n.kind) {
        case Num::Bool:
            out = n.i ? hi : 0;
            return S_OK;  // true sets every bit
        case Num::Signed:
            if (n.i < 0) return DISP_E_OVERFLOW;
            out = uint64_t(n.i);
            break;
        case Num::Unsigned:
            out = n.u;
            break;
        case Num::Decimal: {
            Dec d = Rescale(n.dec, 0);
            if ((d.neg && d.mag) || d.mag > UINT64_MAX) return DISP_E_OVERFLOW;
            out = uint64_t(d.mag);
            break;
        }
        default: {
            double r = std::nearbyint(n.d);
            // The check follows rounding: -0.5 rounds to -0.0 and is stored as 0, while -0.6
            // rounds to -1 and overflows.
            if (!(r > -1.0 && r < 0x1p64)) return DISP_E_OVERFLOW;
            out = uint64_t(r);
        }
    }
    return out > hi ? DISP_E_OVERFLOW : S_OK;
}

std::string ToText(const Num& n) {
    switch (n.kind) {
        case Num::Bool:
            return n.i ? "True" : "False";
        case Num::Signed:
            return std::to_string(n.i);
        case Num::Unsigned:
            return std::to_string(n.u);
        case Num::Real4:
            return RealText(float(n.d));
        case Num::Real:
            return RealText(n.d);
        default:
            return DecText(n.dec);
    }
}

bool IsNonZero(const Num& n) {
    switch (n.kind) {
        case Num::Signed:
        case Num::Bool:
            return n.i != 0;
        case Num::Unsigned:
            return n.u != 0;
        case Num::Decimal:
            return n.dec.mag != 0;
        default:
            // No rounding takes place, so 0.4 is true although it converts to the integer 0; NaN
            // is true as well.
            return n.d != 0;
    }
}

template <class T>
HRESULT PutSigned(const Num& n, T& field) {
    int64_t v = 0;
    HRESULT hr = ToSigned(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v);
    // Stores a truncated value even when the range check failed. The caller must honour the
    // result, as WriteNum does by leaving vt empty.
    field = T(v);
    return hr;
}

template <class T>
HRESULT PutUnsigned(const Num& n, T& field) {
    uint64_t v = 0;
    HRESULT hr = ToUnsigned(n, std::numeric_limits<T>::max(), v);
    field = T(v);
    return hr;
}

// Sets vt last, once the value is complete, so on failure out is still VT_EMPTY and owns nothing.
HRESULT WriteNum(const Num& n, VARTYPE vt, VARIANT& out) {
    out = VARIANT{};
    HRESULT hr = S_OK;
    switch (vt) {
        case VT_I1: {
            // A local int8_t gives the limits -128 to 127 even where CHAR is unsigned.
            int8_t c = 0;
            hr = PutSigned(n, c);
            out.cVal = CHAR(c);
            break;
        }
        case VT_I2:
            hr = PutSigned(n, out.iVal);
            break;
        case VT_I4:
            hr = PutSigned(n, out.lVal);
            break;
        case VT_INT:
            hr = PutSigned(n, out.intVal);
            break;
        case VT_I8:
            hr = PutSigned(n, out.llVal);
            break;
        case VT_UI1:
            hr = PutUnsigned(n, out.bVal);
            break;
        case VT_UI2:
            hr = PutUnsigned(n, out.uiVal);
            break;
        case VT_UI4:
            hr = PutUnsigned(n, out.ulVal);
            break;
        case VT_UINT:
            hr = PutUnsigned(n, out.uintVal);
            break;
        case VT_UI8:
            hr = PutUnsigned(n, out.ullVal);
            break;
        case VT_R4: {
            double d = ToDouble(n);
            // Only finite values are tested; an infinity or NaN carries over to the float as it
            // is.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
            out.fltVal = float(d);
            break;
        }
        case VT_R8:
            out.dblVal = ToDouble(n);
            break;
        case VT_DATE:
            out.date = ToDouble(n);
            break;
        case VT_BOOL:
            out.boolVal = IsNonZero(n) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_CY: {
            Dec d;
            if (FAILED(hr = ToDec(n, d))) return hr;
            // Currency keeps four decimals: 1.23456 is mag 123456 at scale 5 and becomes 12346, or
            // 1.2346.
            d = Rescale(d, 4);
            if (d.mag > (d.neg ? u128(1) << 63 : u128(INT64_MAX))) return DISP_E_OVERFLOW;
            out.cyVal.int64 = d.neg ? int64_t(0 - uint64_t(d.mag)) : int64_t(d.mag);
            break;
        }
        case VT_DECIMAL: {
            Dec d;
            if (FAILED(hr = ToDec(n, d))) return hr;
            out.decVal.scale = BYTE(d.scale);
            out.decVal.sign = d.neg && d.mag ? 0x80 : 0;
            out.decVal.Hi32 = ULONG(d.mag >> 64);
            out.decVal.Lo64 = uint64_t(d.mag);
            break;
        }
        case VT_BSTR:
            if (!(out.bstrVal = AllocBstr(ToUtf16(ToText(n))))) return E_OUTOFMEMORY;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) return hr;
    out.vt = vt;
    return S_OK;
}

// ---------------------------------------------------------------- copies
// A deep copy of a valid variant into out, which holds nothing yet.
HRESULT CopyInto(VARIANT& out, const VARIANT& src) {
    out = src;
    // A reference is copied as a reference: both variants point to the same data and neither owns
    // it.
    if (src.vt & VT_BYREF) return S_OK;
    if (src.vt & VT_ARRAY) {
        out.parray = nullptr;
        HRESULT hr = SafeArrayCopy(src.parray, &out.parray);
        // out still has the type taken from src; emptying it stops a later clear from acting on
        // something out does not own.
        if (FAILED(hr)) out.vt = VT_EMPTY;
        return hr;
    }
    switch (src.vt) {
        case VT_BSTR:
            if (src.bstrVal) {
                // Copies by byte length, so embedded nulls and an odd number of bytes survive. A
                // null string stays null.
                out.bstrVal =
                    SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal), SysStringByteLen(src.bstrVal));
                if (!out.bstrVal) {
                    out.vt = VT_EMPTY;
                    return E_OUTOFMEMORY;
                }
            }
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (src.punkVal) src.punkVal->AddRef();
            break;
    }
    return S_OK;
}

// The value a by-reference variant points to, as a variant that does not
// own it.
HRESULT Dereference(const VARIANT& src, VARIANT& view) {
    view = src;
    for (int depth = 0; view.vt & VT_BYREF; ++depth) {
        VARTYPE base = view.vt & ~VT_BYREF;
        if (!view.byref) return E_INVALIDARG;
        if (base == VT_VARIANT) {
            // One step through a variant is allowed, and that variant may itself refer to a plain
            // value. A second step is refused, which also ends a variant that refers to itself.
            if (depth > 0) return DISP_E_BADVARTYPE;
            view = *view.pvarVal;
            // The caller checked only the outer type; the variant it points to is checked here
            // before its value is used.
            if (!ValidVarType(view.vt)) return DISP_E_BADVARTYPE;
            continue;
        }
        VARIANT v{};
        if (base & VT_ARRAY)
            v.parray = *view.pparray;
        else if (base == VT_DECIMAL)
            v.decVal = *view.pdecVal;
        else
            std::memcpy(&v.llVal, view.byref, ValueSize(base));
        // Must follow the value: in the standard VARIANT layout a DECIMAL overlays vt, and copying
        // one overwrites the type.
        v.vt = base;
        view = v;
    }
    return S_OK;
}

HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT& out) {
    VARTYPE from = src.vt;
    // Comes first so that arrays, VT_NULL and VT_ERROR, refused below, can still be converted to
    // their own type. The source may be a view that owns nothing, hence the deep copy.
    if (from == vt) return CopyInto(out, src);
    out = VARIANT{};
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_NULL) {
        if (from != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if ((vt | from) & VT_ARRAY || from == VT_NULL || from == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
    bool fromObject = from == VT_UNKNOWN || from == VT_DISPATCH;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (!fromObject) return DISP_E_TYPEMISMATCH;
        // A null object pointer converts to a null pointer of the other type. Otherwise the
        // reference QueryInterface returns belongs to out.
        if (src.punkVal &&
            FAILED(src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, (void**)&out.punkVal)))
            return DISP_E_TYPEMISMATCH;
        out.vt = vt;
        return S_OK;
    }
    if (fromObject) return DISP_E_TYPEMISMATCH;
    if (from == VT_EMPTY && vt == VT_BSTR) {  // empty text, not "0"
        if (!(out.bstrVal = AllocBstr(u""))) return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        return S_OK;
    }
    // The read settles the kind, the write checks the range: text "300" to VT_UI1 reads as Signed
    // 300, exceeds 255 and overflows.
    Num n;
    HRESULT hr = ReadNum(src, vt, n);
    return FAILED(hr) ? hr : WriteNum(n, vt, out);
}

}  // namespace
}  // namespace kcom

using namespace kcom;

// Releases nothing, so it is meant for fresh storage; a variant that owns something goes through
// VariantClear first.
KCOM_API void VariantInit(VARIANTARG* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

KCOM_API HRESULT VariantClear(VARIANTARG* v) {
    if (!v) return E_INVALIDARG;
    if (!ValidVarType(v->vt)) return DISP_E_BADVARTYPE;
    // A by-reference variant does not own its target, so just the reference is forgotten.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayDestroy(v->parray);
            // Returns before the reset, so the variant still holds the array when destroying it
            // fails.
            if (FAILED(hr)) return hr;
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) {
            v->punkVal->Release();
        }
    }
    VariantInit(v);
    v->llVal = 0;
    return S_OK;
}

KCOM_API HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!ValidVarType(src->vt)) return DISP_E_BADVARTYPE;
    if (dest == src) return S_OK;
    // Copy first: a failed copy leaves dest as it was.
    VARIANT copy;
    HRESULT hr = CopyInto(copy, *src);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = VariantClear(dest))) {
        // dest kept its old value, so the finished copy has no owner and must be released here.
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

KCOM_API HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    // The target cannot be by-reference, since the result must own its value and there is no
    // storage for it to point to.
    if (!ValidVarType(src->vt) || !ValidVarType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    VARIANT view, result;
    HRESULT hr = Dereference(*src, view);
    // Nothing needs releasing on this path: view never owns its value, and a failed conversion
    // leaves none in result.
    if (FAILED(hr) || FAILED(hr = Convert(view, vt, result))) return hr;
    // The result owns its own copy, so dest may be src itself.
    if (FAILED(hr = VariantClear(dest))) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}
