// String::Format: printf-style formatting of a wide format text with the
// Windows meaning of the conversions (%s and %ls wide texts, %hs narrow
// ones, %ld a 32-bit LONG). Numbers are formatted by the C library, one
// conversion at a time, from a narrow copy of that conversion's spec.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "internal.h"

namespace {

enum class Len { None, H, HH, L, LL, Z };

// Reads a decimal count of at most 6 digits (larger widths are meaningless
// and would only ask for huge padding).
int ReadCount(const WCHAR*& p) {
    int v = 0;
    for (int digits = 0; *p >= u'0' && *p <= u'9'; ++p, ++digits)
        if (digits < 6) v = v * 10 + (*p - u'0');
    return v;
}

template <class T> void AppendNumber(std::u16string& out, const std::string& spec, T value) {
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return;
    std::vector<char> buf(size_t(n) + 1);
    std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
    out.append(buf.data(), buf.data() + n);
}

void AppendPadded(std::u16string& out, std::u16string_view text, int width, int prec, bool left) {
    if (prec >= 0 && size_t(prec) < text.size()) text = text.substr(0, size_t(prec));
    size_t pad = width > 0 && size_t(width) > text.size() ? size_t(width) - text.size() : 0;
    if (!left) out.append(pad, u' ');
    out.append(text);
    if (left) out.append(pad, u' ');
}

}  // namespace

static String FormatV(const WCHAR* format, va_list ap) {
    std::u16string out;
    if (!format) return String();
    for (const WCHAR* p = format; *p;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        const WCHAR* start = p++;
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        std::string flags;
        bool left = false;
        while (*p && *p < 0x80 && std::strchr("-+ #0", char(*p))) {
            if (*p == u'-') left = true;
            flags += char(*p++);
        }
        int width = -1;
        if (*p == u'*') {
            width = va_arg(ap, int);
            ++p;
            if (width < 0) {
                left = true;
                flags += '-';
                width = width == INT32_MIN ? 0 : -width;
            }
        } else if (*p >= u'0' && *p <= u'9') {
            width = ReadCount(p);
        }
        int prec = -1;
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                prec = va_arg(ap, int);
                ++p;
            } else {
                prec = ReadCount(p);
            }
        }
        Len len = Len::None;
        if (*p == u'h') {
            ++p;
            len = Len::H;
            if (*p == u'h') ++p, len = Len::HH;
        } else if (*p == u'l') {
            ++p;
            len = Len::L;
            if (*p == u'l') ++p, len = Len::LL;
        } else if (*p == u'L') {
            ++p;  // long double is double on the platform
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            p += 3, len = Len::LL;
        } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'z' || *p == u'I') {
            ++p, len = Len::Z;
        }

        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (prec >= 0) spec += "." + std::to_string(prec);
        WCHAR conv = *p;
        if (conv) ++p;
        switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            char c = char(conv);
            bool isSigned = c == 'd' || c == 'i';
            if (len == Len::LL) {
                if (isSigned) AppendNumber(out, spec + "ll" + c, va_arg(ap, long long));
                else AppendNumber(out, spec + "ll" + c, va_arg(ap, unsigned long long));
            } else if (len == Len::Z) {
                AppendNumber(out, spec + "z" + c, va_arg(ap, size_t));
            } else {
                // LONG and ULONG are 32-bit, so %ld is an int here.
                const char* mod = len == Len::H ? "h" : len == Len::HH ? "hh" : "";
                if (isSigned) AppendNumber(out, spec + mod + c, va_arg(ap, int));
                else AppendNumber(out, spec + mod + c, va_arg(ap, unsigned));
            }
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            AppendNumber(out, spec + char(conv), va_arg(ap, double));
            break;
        case u'p':
            AppendNumber(out, spec + 'p', va_arg(ap, void*));
            break;
        case u'c': {
            // %c and %lc take a wide unit, %hc a narrow (Latin-1) one.
            int c = va_arg(ap, int);
            WCHAR unit = len == Len::H ? WCHAR(uint8_t(c)) : WCHAR(c);
            AppendPadded(out, std::u16string_view(&unit, 1), width, -1, left);
            break;
        }
        case u's': {
            if (len == Len::H) {
                const char* s = va_arg(ap, const char*);
                String w = String::FromUtf8(s ? s : "(null)");
                AppendPadded(out, w.str(), width, prec, left);
            } else {
                const WCHAR* s = va_arg(ap, const WCHAR*);
                AppendPadded(out, s ? s : u"(null)", width, prec, left);
            }
            break;
        }
        case u'n':
            (void)va_arg(ap, void*);  // never written through: the count is of no use here
            break;
        default:
            // Not a conversion we know: keep the text as written and take no
            // argument, so the rest stays in step.
            out.append(start, p);
            break;
        }
    }
    return String(std::move(out));
}

String String::Format(const WCHAR* format, ...) {
    va_list ap;
    va_start(ap, format);
    String s = FormatV(format, ap);
    va_end(ap);
    return s;
}
