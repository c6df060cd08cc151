// The text machinery of the sanitiser. Texts hold one UTF-16 unit in each
// wchar_t, so that a lone surrogate survives and Boost's patterns see what
// they would see in a 16-bit wide string (a character above U+FFFF is two
// units, never a line separator). A walk searches a text from the start, each
// search beginning where the previous match ended, with the text before it
// visible to "^"; Rebuild turns a walk into a new text in one pass, so that
// what one match becomes can never join with its neighbours into something
// no match was.
#pragma once

#include <boost/regex.hpp>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/com.h"

namespace grivex::xss {

using Text = std::wstring;

// Every unit of the BSTR (its length by SysStringLen; null is empty).
Text FromBstr(BSTR text);
// A new BSTR of every unit; throws std::bad_alloc when none can be had.
BSTR ToBstr(const Text& text);
// UTF-16 of the text (the sanitiser's tables and maps key by it).
std::u16string ToUtf16(const Text& text);

// Boost's line separators: LF, CR, FF, U+0085, U+2028, U+2029.
bool IsLineSeparator(wchar_t c);
// Where "^" and "$" match in a text searched as a whole: at its start and
// end and at every line boundary, but never inside CR LF.
bool IsLineStart(const Text& s, size_t p);
bool IsLineEnd(const Text& s, size_t p);

// One match: its span and its groups ([0] is the whole match); a group that
// took no part has begin == npos.
struct Match {
    struct Span {
        size_t begin = Text::npos;
        size_t end = Text::npos;
    };
    std::vector<Span> groups;

    size_t Begin() const { return groups[0].begin; }
    size_t End() const { return groups[0].end; }
    bool Matched(size_t i) const { return i < groups.size() && groups[i].begin != Text::npos; }
    Text Group(const Text& s, size_t i) const {
        return Matched(i) ? s.substr(groups[i].begin, groups[i].end - groups[i].begin) : Text();
    }
};

// A finder answers the first match starting at or after from; an empty
// match at from itself is refused when notEmptyAtFrom is set (Boost's rule
// after an empty match).
// bool find(const Text& s, size_t from, bool notEmptyAtFrom, Match* m)

// A finder over a compiled pattern, searching with the whole text as base.
bool RegexFind(const boost::wregex& pattern, const Text& s, size_t from, bool notEmptyAtFrom, Match* m);
inline auto FinderOf(const boost::wregex& pattern) {
    return [&pattern](const Text& s, size_t from, bool notEmpty, Match* m) {
        return RegexFind(pattern, s, from, notEmpty, m);
    };
}

// Calls visit(match) for every match of the walk, in order, until it
// answers false.
template <class Find, class Visit> void Walk(const Text& s, Find&& find, Visit&& visit) {
    size_t from = 0;
    bool notEmpty = false;
    Match m;
    while (from <= s.size() && find(s, from, notEmpty, &m)) {
        if (!visit(static_cast<const Match&>(m))) return;
        notEmpty = m.End() == m.Begin();
        from = m.End();
    }
}

struct CopyText {
    void operator()(const Text& s, size_t begin, size_t end, Text* out) const { out->append(s, begin, end - begin); }
};

// The text rebuilt from a walk: each match replaced by verdict(match) (a
// Text), the text between matches written by between(s, begin, end, out).
template <class Find, class Verdict, class Between = CopyText>
Text Rebuild(const Text& s, Find&& find, Verdict&& verdict, Between&& between = {}) {
    Text out;
    out.reserve(s.size());
    size_t copied = 0;
    Walk(s, find, [&](const Match& m) {
        between(s, copied, m.Begin(), &out);
        out += verdict(m);
        copied = m.End();
        return true;
    });
    between(s, copied, s.size(), &out);
    return out;
}

// Every occurrence of what replaced by with (plain text, left to right).
Text ReplaceAll(Text s, const Text& what, const Text& with);

// One character and what it is written as.
struct Escape {
    wchar_t c;
    const wchar_t* with;
};
// s[begin, end) appended to out with each character of escapes written as
// its replacement.
void AppendEscaped(const Text& s, size_t begin, size_t end, std::initializer_list<Escape> escapes, Text* out);
inline Text Escaped(const Text& s, std::initializer_list<Escape> escapes) {
    Text out;
    AppendEscaped(s, 0, s.size(), escapes, &out);
    return out;
}

}  // namespace grivex::xss
