/*
 * Moves text between BSTRs and the one-unit-per-wchar_t Text, tests line boundaries, and does the
 * searching and replacing that walks build on. RegexFind reports spans as offsets into the whole
 * text, so Walk can pass the end of one match as the start of the next search. The replacing
 * functions copy unchanged stretches and never rescan what they have written.
 */
#include "utilities/text_walk.h"

#include <new>

namespace grivex::xss {

Text FromBstr(BSTR text) {
    UINT n = SysStringLen(text);
    Text out(n, L'\0');
    for (UINT i = 0; i < n; ++i) out[i] = wchar_t(uint16_t(text[i]));
    return out;
}

std::u16string ToUtf16(const Text& text) {
    std::u16string out(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = char16_t(text[i]);
    return out;
}

BSTR ToBstr(const Text& text) {
    // Keeps the length within what the UINT cast below can hold.
    if (text.size() > 0x7FFFFFFFu / sizeof(OLECHAR)) throw std::bad_alloc();
    std::u16string units = ToUtf16(text);
    BSTR out = SysAllocStringLen(units.data(), UINT(units.size()));
    if (!out) throw std::bad_alloc();
    return out;
}

bool IsLineSeparator(wchar_t c) {
    return c == L'\n' || c == L'\r' || c == L'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsLineStart(const Text& s, size_t p) {
    if (p == 0) return true;
    if (p > s.size() || !IsLineSeparator(s[p - 1])) return false;
    // In "a\r\nb" position 3 is a line start, but position 2, between CR and LF, is not.
    return p == s.size() || !(s[p - 1] == L'\r' && s[p] == L'\n');
}

bool IsLineEnd(const Text& s, size_t p) {
    if (p >= s.size()) return p == s.size();
    if (!IsLineSeparator(s[p])) return false;
    return !(p > 0 && s[p - 1] == L'\r' && s[p] == L'\n');
}

bool RegexFind(const boost::wregex& pattern, const Text& s, size_t from, bool notEmptyAtFrom, Match* m) {
    boost::wsmatch found;
    auto flags = boost::match_default;
    // Without this flag, Walk would get the same empty match at from again and never advance.
    if (notEmptyAtFrom) flags |= boost::regex_constants::match_not_initial_null;
    if (!boost::regex_search(s.begin() + Text::difference_type(from), s.end(), found, pattern, flags, s.begin()))
        return false;
    // Walk reuses one Match, so spans left from the previous match are reset to npos first.
    m->groups.assign(found.size(), {});
    for (size_t i = 0; i < found.size(); ++i) {
        if (!found[int(i)].matched) continue;
        m->groups[i].begin = size_t(found[int(i)].first - s.begin());
        m->groups[i].end = size_t(found[int(i)].second - s.begin());
    }
    return true;
}

Text ReplaceAll(Text s, const Text& what, const Text& with) {
    // An empty what would be found at every position without moving at, and the loop would not
    // end.
    if (what.empty()) return s;
    Text out;
    size_t at = 0;
    for (size_t hit; (hit = s.find(what, at)) != Text::npos; at = hit + what.size()) {
        out.append(s, at, hit - at);
        out += with;
    }
    out.append(s, at, Text::npos);
    return out;
}

void AppendEscaped(const Text& s, size_t begin, size_t end, std::initializer_list<Escape> escapes, Text* out) {
    wchar_t set[8];
    size_t n = 0;
    for (const Escape& e : escapes) set[n++] = e.c;
    out->reserve(out->size() + (end - begin));
    while (begin < end) {
        size_t hit = s.find_first_of(set, begin, n);
        // The search may run past end; npos also lands here, and the tail is copied after the
        // loop.
        if (hit >= end) break;
        out->append(s, begin, hit - begin);
        for (const Escape& e : escapes)
            if (e.c == s[hit]) *out += e.with;
        begin = hit + 1;
    }
    out->append(s, begin, end - begin);
}

}  // namespace grivex::xss
