#include "utilities/html_references.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace grivex::xss {

namespace {

struct NamedReference {
    const char* name;  // ends in ";" unless it also decodes without one
    const char16_t* value;
};
constexpr NamedReference kNamedReferences[] = {
#include "html_entities.inc"
};
// The longest name of the table, ";" included.
constexpr size_t kLongestName = 32;

bool IsAsciiAlnum(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

const NamedReference* FindName(std::string_view name) {
    auto less = [](const NamedReference& r, std::string_view n) { return std::string_view(r.name) < n; };
    const NamedReference* end = std::end(kNamedReferences);
    const NamedReference* hit = std::lower_bound(std::begin(kNamedReferences), end, name, less);
    return hit != end && std::string_view(hit->name) == name ? hit : nullptr;
}

// The longest name of the table that s holds at at (just after "&"), and
// its length.
const NamedReference* LongestName(const Text& s, size_t at, size_t* length) {
    size_t run = 0;
    while (at + run < s.size() && run < kLongestName && IsAsciiAlnum(s[at + run])) ++run;
    std::string name;
    for (size_t i = 0; i < run; ++i) name += char(s[at + i]);
    if (at + run < s.size() && s[at + run] == L';') {
        if (const NamedReference* hit = FindName(name + ';')) {
            *length = run + 1;
            return hit;
        }
    }
    for (size_t n = run; n > 0; --n) {
        if (const NamedReference* hit = FindName(std::string_view(name).substr(0, n))) {
            *length = n;
            return hit;
        }
    }
    return nullptr;
}

// A numeric reference at at ("&#"...): appends its character and answers
// the length, or 0 when no digit follows.
size_t NumericReference(const Text& s, size_t at, Text* out) {
    size_t i = at + 2;
    bool hex = i < s.size() && (s[i] == L'x' || s[i] == L'X');
    if (hex) ++i;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
        int d = hex ? HexValue(s[i]) : (s[i] >= L'0' && s[i] <= L'9' ? s[i] - L'0' : -1);
        if (d < 0) break;
        // Anything past the last code point stays past it: no overflow.
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + uint32_t(d);
    }
    if (digits == 0) return 0;
    if (i < s.size() && s[i] == L';') ++i;
    AppendCodePoint(value, out);
    return i - at;
}

}  // namespace

void AppendCodePoint(uint32_t cp, Text* out) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out->push_back(wchar_t(0xD800 + (cp >> 10)));
        out->push_back(wchar_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(wchar_t(cp));
    }
}

namespace {

// The text with each escape that begins with lead replaced: decode(s, i,
// out) appends what the escape at i stands for and answers its length, or
// 0 when none begins there (the lead is then copied).
template <class Decode> Text DecodeEscapes(const Text& s, wchar_t lead, Decode&& decode) {
    Text out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t next = std::min(s.find(lead, i), s.size());
        out.append(s, i, next - i);
        if ((i = next) == s.size()) break;
        size_t n = decode(s, i, &out);
        if (n == 0) out.push_back(s[i]);
        i += n ? n : 1;
    }
    return out;
}

}  // namespace

Text DecodeReferences(const Text& s) {
    return DecodeEscapes(s, L'&', [](const Text& s, size_t i, Text* out) -> size_t {
        if (i + 1 < s.size() && s[i + 1] == L'#') return NumericReference(s, i, out);
        size_t n = 0;
        const NamedReference* hit = LongestName(s, i + 1, &n);
        if (!hit) return 0;
        size_t next = i + 1 + n;
        bool bare = hit->name[n - 1] != ';';
        if (bare && next < s.size() && (s[next] == L'=' || IsAsciiAlnum(s[next]))) return 0;
        for (const char16_t* v = hit->value; *v; ++v) out->push_back(wchar_t(*v));
        return n + 1;
    });
}

Text DecodePercentEscapes(const Text& s) {
    return DecodeEscapes(s, L'%', [](const Text& s, size_t i, Text* out) -> size_t {
        if (!(i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0)) return 0;
        out->push_back(wchar_t(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
        return i + 3 < s.size() && s[i + 3] == L';' ? 4 : 3;
    });
}

namespace {

bool IsCssBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// A CSS escape at at ("\"...): appends what it stands for and answers its
// length. A backslash before a line break (a continuation) stands for
// nothing; one at the end for U+FFFD.
size_t CssEscape(const Text& s, size_t at, Text* out) {
    size_t i = at + 1;
    if (i >= s.size()) {
        out->push_back(wchar_t(0xFFFD));
        return 1;
    }
    if (s[i] == L'\n' || s[i] == L'\f') return 2;
    if (s[i] == L'\r') return i + 1 < s.size() && s[i + 1] == L'\n' ? 3 : 2;
    if (HexValue(s[i]) < 0) {
        out->push_back(s[i]);
        return 2;
    }
    uint32_t value = 0;
    for (size_t digits = 0; digits < 6 && i < s.size() && HexValue(s[i]) >= 0; ++digits, ++i)
        value = value * 16 + uint32_t(HexValue(s[i]));
    if (i < s.size() && IsCssBlank(s[i])) i += (s[i] == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') ? 2 : 1;
    AppendCodePoint(value, out);
    return i - at;
}

// The style as the checks read it: comments removed (not inside quoted
// texts or unquoted url(...) addresses, where "/*" is no comment), escapes
// decoded, ASCII letters lowered, blanks removed.
Text FoldStyle(const Text& s) {
    Text out;
    wchar_t quote = 0;    // inside a quoted text
    bool inUrl = false;   // inside an unquoted url(...) address
    for (size_t i = 0; i < s.size();) {
        wchar_t c = s[i];
        if (c == L'\\') {
            i += CssEscape(s, i, &out);
            continue;
        }
        if (quote) {
            if (c == quote || c == L'\n' || c == L'\r' || c == L'\f') quote = 0;
        } else if (inUrl) {
            if (c == L')') inUrl = false;
        } else if (c == L'/' && i + 1 < s.size() && s[i + 1] == L'*') {
            size_t close = s.find(L"*/", i + 2);
            i = close == Text::npos ? s.size() : close + 2;
            continue;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        }
        if (!IsCssBlank(c)) out.push_back(c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c);
        // An unquoted address starts after "url(" and any blanks.
        if (!quote && !inUrl && c == L'(' && out.size() >= 4 && out.compare(out.size() - 4, 4, L"url(") == 0) {
            size_t next = i + 1;
            while (next < s.size() && IsCssBlank(s[next])) ++next;
            inUrl = next < s.size() && s[next] != L'"' && s[next] != L'\'';
        }
        ++i;
    }
    return out;
}

// The scheme of the address at begin (lower-cased already), or empty
// without one.
Text SchemeOf(const Text& s, size_t begin) {
    size_t i = begin;
    if (i >= s.size() || !(s[i] >= L'a' && s[i] <= L'z')) return Text();
    while (i < s.size() && (IsAsciiAlnum(s[i]) || s[i] == L'+' || s[i] == L'-' || s[i] == L'.')) ++i;
    return i < s.size() && s[i] == L':' ? s.substr(begin, i - begin) : Text();
}

}  // namespace

bool IsDangerousStyle(const Text& value) {
    Text folded = FoldStyle(DecodeReferences(value));
    for (const wchar_t* needle : {L"expression(", L"behavior:", L"behaviour:", L"-moz-binding", L"javascript:",
                                  L"vbscript:", L"@import"})
        if (folded.find(needle) != Text::npos) return true;
    for (size_t at = folded.find(L"url("); at != Text::npos; at = folded.find(L"url(", at + 4)) {
        size_t begin = at + 4;
        // Control characters around an address are dropped by the URL parser.
        while (begin < folded.size() && (folded[begin] == L'"' || folded[begin] == L'\'' || folded[begin] < 0x21)) ++begin;
        Text scheme = SchemeOf(folded, begin);
        if (!scheme.empty() && scheme != L"http" && scheme != L"https") return true;
    }
    return false;
}

}  // namespace grivex::xss
