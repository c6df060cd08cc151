#include "utilities/xss_scans.h"

namespace grivex::xss {

const WalkPatterns& Patterns() {
    static const WalkPatterns patterns;
    return patterns;
}

namespace {

bool IsAlnum(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

void Set(Match* m, std::initializer_list<Match::Span> groups) { m->groups.assign(groups); }

// A pattern "OPEN(.*?)CLOSE" of two literals: the first OPEN at or after
// from, up to the first CLOSE after it. When the first OPEN has no CLOSE
// after it, no later one has.
bool FindDelimited(const Text& s, size_t from, const wchar_t* open, size_t openLength, const wchar_t* close,
                   Match* m) {
    size_t begin = s.find(open, from, openLength);
    if (begin == Text::npos) return false;
    size_t end = s.find(close, begin + openLength);
    if (end == Text::npos) return false;
    size_t closeLength = Text::traits_type::length(close);
    Set(m, {{begin, end + closeLength}, {begin + openLength, end}});
    return true;
}

}  // namespace

bool FindComment(const Text& s, size_t from, bool, Match* m) { return FindDelimited(s, from, L"<!--", 4, L"-->", m); }

bool FindTag(const Text& s, size_t from, bool, Match* m) { return FindDelimited(s, from, L"<", 1, L">", m); }

bool FindQuotedAttribute(const Text& s, size_t from, bool, Match* m) {
    for (size_t q = from; q < s.size();) {
        if (!IsAlnum(s[q])) {
            ++q;
            continue;
        }
        // The name is the whole run of letters and digits from q: a shorter
        // one would be followed by a letter or digit, not by "=".
        size_t e = q;
        while (e < s.size() && IsAlnum(s[e])) ++e;
        if (e + 1 < s.size() && s[e] == L'=' && (s[e + 1] == L'"' || s[e + 1] == L'\'')) {
            size_t close = s.find(s[e + 1], e + 2);
            if (close != Text::npos) {
                Set(m, {{q, close + 1}, {q, e}, {e + 1, e + 2}, {e + 2, close}});
                return true;
            }
        }
        q = e;
    }
    return false;
}

bool FindCommentTag(const Text& s, size_t from, bool, Match* m) {
    // The greedy ".*" ends before the last "--" that stands at a line end.
    size_t last = Text::npos;
    for (size_t r = s.size(); last == Text::npos && r >= 2; --r)
        if (s[r - 2] == L'-' && s[r - 1] == L'-' && IsLineEnd(s, r)) last = r - 2;
    if (last == Text::npos) return false;
    for (size_t q = from; q + 3 <= last; ++q) {
        if (IsLineStart(s, q) && s.compare(q, 3, L"!--") == 0) {
            Set(m, {{q, last + 2}, {q + 3, last}});
            return true;
        }
    }
    return false;
}

bool FindScheme(const Text& s, size_t from, bool, Match* m) {
    for (size_t q = from; q < s.size(); ++q) {
        if (!IsLineStart(s, q) || s[q] == L':') continue;
        size_t colon = s.find(L':', q);
        if (colon == Text::npos) return false;
        Set(m, {{q, colon + 1}, {q, colon}});
        return true;
    }
    return false;
}

Text InsertMissingOpeners(const Text& s) {
    const size_t n = s.size();
    // next[i]: the first "<" or ">" at or after i (n when none).
    std::vector<size_t> next(n + 2, n);
    for (size_t i = n; i-- > 0;) next[i] = (s[i] == L'<' || s[i] == L'>') ? i : next[i + 1];
    auto closesAt = [&](size_t i) { return next[i] < n && s[next[i]] == L'>' ? next[i] : Text::npos; };

    Text out;
    out.reserve(n + n / 8);
    size_t copied = 0, from = 0;
    bool notEmpty = false;
    for (;;) {
        size_t begin = Text::npos, end = 0;
        bool arrow = false;  // group 1 is ">"
        for (size_t q = from; q < n && begin == Text::npos; ++q) {
            // First alternative: "^", then the shortest run up to a ">".
            if (IsLineStart(s, q)) {
                size_t r = closesAt(q);
                // An empty match where the search began is refused: the run
                // then takes the ">" and goes on to the next one.
                if (r == q && notEmpty && q == from) r = closesAt(q + 1);
                if (r != Text::npos) {
                    begin = q, end = r;
                    continue;
                }
            }
            // Second alternative: ">", then the shortest run up to a ">".
            if (s[q] == L'>') {
                size_t r = closesAt(q + 1);
                if (r != Text::npos) begin = q, end = r, arrow = true;
            }
        }
        if (begin == Text::npos) break;
        out.append(s, copied, begin - copied);
        if (arrow) out += L'>';
        out += L'<';
        size_t run = arrow ? begin + 1 : begin;
        out.append(s, run, end - run);
        copied = from = end;
        notEmpty = end == begin;
    }
    out.append(s, copied, Text::npos);
    return out;
}

}  // namespace grivex::xss
