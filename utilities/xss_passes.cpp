#include "utilities/xss_passes.h"

#include <map>

#include "utilities/html_references.h"
#include "utilities/xss_scans.h"

namespace grivex::xss {

namespace {

// The HTML standard's blanks; a browser reads any other character (a
// no-break space among them) as part of a name or a value.
bool IsHtmlBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r'; }
bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAlnum(wchar_t c) { return IsAsciiAlpha(c) || (c >= L'0' && c <= L'9'); }

bool OnlyBlanks(const Text& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (!IsHtmlBlank(s[i])) return false;
    return true;
}

Text EscapeCommentText(const Text& s) {
    return Escaped(s, {{L'&', L"&amp;"}, {L'"', L"&quot;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}});
}

// An attribute value inside double quotes: neither a quote nor a bracket
// may end the value or the tag.
Text EscapeValue(const Text& s) { return Escaped(s, {{L'"', L"&quot;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}}); }

// Text between tags: a "<" there begins nothing.
struct EscapeOpeners {
    void operator()(const Text& s, size_t begin, size_t end, Text* out) const {
        AppendEscaped(s, begin, end, {{L'<', L"&lt;"}}, out);
    }
};

bool IsWholeCommentTag(const Text& t) {
    Match m;
    return FindCommentTag(t, 0, false, &m) && m.Begin() == 0 && m.End() == t.size();
}

}  // namespace

Text CommentPass(const Text& s) {
    if (s.empty()) return s;
    return Rebuild(s, FindComment, [&](const Match& m) { return L"<!--" + EscapeCommentText(m.Group(s, 1)) + L"-->"; });
}

namespace {
// Every match of pattern removed.
Text RemoveAll(const Text& s, const boost::wregex& pattern) {
    return Rebuild(s, FinderOf(pattern), [](const Match&) { return Text(); });
}
}  // namespace

// The replacements' patterns are compiled anew on every call, as repairs
// are rare; each replacement is a walk rebuilt in one pass.
Text BracketRepair(const Text& s) {
    const boost::wregex startArrow(L"^>");
    const boost::wregex unclosed(L"<([^>]*?)(?=<|$)");
    Text out = RemoveAll(s, startArrow);
    out = Rebuild(out, FinderOf(unclosed), [&](const Match& m) { return L"<" + m.Group(out, 1) + L">"; });
    return InsertMissingOpeners(out);
}

Text RemoveEmptyElements(const Text& s) {
    Text out = s;
    for (const Text& tag : Tables().removableWhenEmpty) {
        out = RemoveAll(out, boost::wregex(L"<" + tag + L"(\\s[^>]*)?></" + tag + L">"));
        out = RemoveAll(out, boost::wregex(L"<" + tag + L"(\\s[^>]*)?/>"));
    }
    return out;
}

Text EntityPass(const Text& s) {
    return Rebuild(s, FinderOf(Patterns().entity), [&](const Match& m) {
        Text name = m.Group(s, 1);
        // The terminator is the character the lookahead saw (";", "&" or
        // the end); it stays where it is.
        bool ended = m.End() < s.size() && s[m.End()] == L';';
        return (ended && WhitelistTables::Contains(Tables().knownEntities, name) ? L"&" : L"&amp;") + name;
    });
}

Text QuotesInValue(const Text& s) {
    return Rebuild(s, FinderOf(Patterns().quotedText), [&](const Match& m) {
        return m.Group(s, 1) + ReplaceAll(m.Group(s, 2), L"\"", L"&quot") + m.Group(s, 3);
    });
}

Text QuotesInText(const Text& s) {
    Text out;
    out.reserve(s.size());
    // After the tag pass every "<" begins a tag or a comment that the next
    // ">" ends.
    for (size_t at = 0; at < s.size();) {
        size_t tag = s.find(L'<', at);
        if (tag == Text::npos) tag = s.size();
        AppendEscaped(s, at, tag, {{L'"', L"&quot"}}, &out);
        size_t end = s.find(L'>', tag);
        end = end == Text::npos ? s.size() : end + 1;
        out.append(s, tag, end - tag);
        at = end;
    }
    return out;
}

Text CheckUrlValue(const Text& value, bool* refused) {
    *refused = false;
    Text decoded = DecodeReferences(value);
    // Percent escapes count for the scheme test; a value that passes keeps
    // them as written.
    Text tested = QuotesInValue(EntityPass(DecodePercentEscapes(decoded)));
    Match m;
    if (FindScheme(tested, 0, false, &m) && !WhitelistTables::Contains(Tables().urlSchemes, m.Group(tested, 1))) {
        *refused = true;
        return L"#" + tested.substr(tested.find(L':'));
    }
    return QuotesInValue(EntityPass(decoded));
}

// ---------------------------------------------------------------- tag pass

struct TagPass::Pair {
    Match::Span span;
    Text name;
    Text value;
    bool quoted = false;
    bool kept = false;    // the first value of its name
    bool inside = false;  // an unquoted pair within a quoted value
};

Text TagPass::Run(const Text& s) {
    if (check_) {
        size_t rest = 0;
        Walk(s, FindTag, [&](const Match& m) {
            Apply(m.Group(s, 0), m.Group(s, 1));
            rest = m.End();
            return safe_;
        });
        // A "<" that no ">" closes would let whatever follows the fragment
        // complete a tag.
        for (size_t i = rest; safe_ && i + 1 < s.size(); ++i) {
            wchar_t next = s[i + 1];
            if (s[i] == L'<' && (IsAsciiAlpha(next) || next == L'/' || next == L'!' || next == L'?')) safe_ = false;
        }
        return s;
    }
    Text out = Rebuild(
        s, FindTag, [&](const Match& m) { return Apply(m.Group(s, 0), m.Group(s, 1)); }, EscapeOpeners());
    AppendClosingTags(&out);
    return out;
}

// The filter runs on every tag, so the counts move with each; a tag text
// met again is written as it was the first time.
const Text& TagPass::Apply(const Text& whole, const Text& t) {
    auto found = known_.find(whole);
    if (found == known_.end()) {
        Known k;
        Match m;
        if (t.find(L'/') != Text::npos && RegexFind(Patterns().closingTag, t, 0, false, &m)) {
            Text tag = AsciiLower(m.Group(t, 1));
            if (Tables().AllowedAttributes(tag) && !WhitelistTables::Contains(Tables().voidTags, tag)) k.closes = tag;
        }
        found = known_.emplace(whole, std::move(k)).first;
    }
    Known& k = found->second;
    const int open = !k.closes.empty() && IsOpen(k.closes) ? 1 : 0;
    if (!k.hasVerdict[open]) {
        k.verdict[open] = Filter(t, k.closes, open);
        k.hasVerdict[open] = true;
        if (!k.hasVerdict[1 - open]) k.firstText = k.verdict[open].text;
    }
    const Verdict& v = k.verdict[open];
    if (v.unsafe) safe_ = false;
    if (v.delta) Count(v.counted, v.delta);
    return k.firstText;
}

TagPass::Verdict TagPass::Filter(const Text& t, const Text& closes, bool open) const {
    const WalkPatterns& patterns = Patterns();
    Verdict unsafe{t, Text(), 0, true};
    if (check_ && t.find(L'<') != Text::npos && !IsWholeCommentTag(t)) return unsafe;
    Match m;
    // A search is made only where its pattern can match: a closing tag
    // needs a "/", an opening tag a letter or digit at a line start, a
    // comment "!--".
    if (t.find(L'/') != Text::npos && RegexFind(patterns.closingTag, t, 0, false, &m)) {
        Text tag = AsciiLower(m.Group(t, 1));
        if (!Tables().AllowedAttributes(tag)) {
            if (check_) return unsafe;
        } else {
            if (check_ && (m.Begin() != 0 || !OnlyBlanks(t, m.End()))) return unsafe;
            if (open && tag == closes) return {L"</" + tag + L">", tag, -1, false};
        }
    }
    bool lineMayBeginWithName = (!t.empty() && IsAlnum(t[0])) || t.find_first_of(L"\n\r\f\x85\x2028\x2029") != Text::npos;
    if (lineMayBeginWithName && RegexFind(patterns.openingTag, t, 0, false, &m)) {
        Text tag = AsciiLower(m.Group(t, 1));
        if (check_ && (m.Begin() != 0 || m.End() != t.size()) && Tables().AllowedAttributes(tag)) return unsafe;
        Verdict v = OpeningTag(t, tag, m.Group(t, 2), m.Group(t, 3));
        if (v.unsafe) return unsafe;
        return v;
    }
    if (t.find(L"!--") != Text::npos && FindCommentTag(t, 0, false, &m)) {
        if (check_ && (m.Begin() != 0 || m.End() != t.size())) return unsafe;
        // The comment holds no ">"; a "<" in it begins nothing either.
        return {L"<" + ReplaceAll(m.Group(t, 0), L"<", L"&lt;") + L">", Text(), 0, false};
    }
    return {};
}

TagPass::Verdict TagPass::OpeningTag(const Text& t, const Text& tag, const Text& attributes, const Text& slash) const {
    Verdict v;
    const WordSet* allowed = Tables().AllowedAttributes(tag);
    if (!allowed) {
        v.unsafe = check_;
        return v;
    }
    Text attributeText;
    if (!Attributes(*allowed, attributes, &attributeText)) return {t, Text(), 0, true};
    Text ending = slash;
    if (WhitelistTables::Contains(Tables().voidTags, tag)) ending = L" /";
    if (WhitelistTables::Contains(Tables().neverSelfClosing, tag)) ending.clear();
    if (!ending.empty()) ending = L" /";
    if (ending.empty()) {
        v.counted = tag;
        v.delta = +1;
    }
    v.text = L"<" + tag + attributeText + ending + L">";
    return v;
}

bool TagPass::Attributes(const WordSet& allowed, const Text& attributes, Text* out) const {
    std::vector<Pair> pairs;
    auto collect = [&](bool quoted, size_t valueGroup) {
        return [&, quoted, valueGroup](const Match& m) {
            Pair p;
            p.span = m.groups[0];
            p.name = m.Group(attributes, 1);
            p.value = m.Group(attributes, valueGroup);
            p.quoted = quoted;
            pairs.push_back(std::move(p));
            return true;
        };
    };
    Walk(attributes, FindQuotedAttribute, collect(true, 3));
    Walk(attributes, FinderOf(Patterns().unquotedAttribute), collect(false, 3));

    // Ordered by the name as written; a name met again keeps its first value.
    std::map<Text, const Text*> byName;
    for (Pair& p : pairs) p.kept = byName.emplace(p.name, &p.value).second;
    if (check_ && !FullyRecognised(allowed, attributes, pairs)) return false;

    for (const auto& [name, value] : byName) {
        Text lower = AsciiLower(name);
        if (!allowed.count(lower)) {
            if (check_) return false;
            continue;
        }
        Text written = *value;
        if (WhitelistTables::Contains(Tables().urlAttributes, lower)) {
            bool refused = false;
            written = CheckUrlValue(written, &refused);
            if (refused && check_) return false;
        } else if (lower == L"style" && IsDangerousStyle(written)) {
            if (check_) return false;
            continue;
        }
        *out += L" " + lower + L"=\"" + EscapeValue(written) + L"\"";
    }
    return true;
}

bool TagPass::FullyRecognised(const WordSet& allowed, const Text& attributes, const std::vector<Pair>& pairs) const {
    std::vector<const Pair*> quoted;
    for (const Pair& p : pairs)
        if (p.quoted) quoted.push_back(&p);
    std::vector<char> covered(attributes.size(), 0);
    auto cover = [&](const Match::Span& span) { std::fill(covered.begin() + span.begin, covered.begin() + span.end, 1); };
    for (const Pair* q : quoted) cover(q->span);

    size_t j = 0;  // the first quoted pair that ends after the current pair begins
    for (const Pair& p : pairs) {
        if (p.quoted) {
            if (!p.kept) return false;
            continue;
        }
        while (j < quoted.size() && quoted[j]->span.end <= p.span.begin) ++j;
        bool overlaps = j < quoted.size() && quoted[j]->span.begin < p.span.end;
        bool inside = overlaps && quoted[j]->span.begin <= p.span.begin && p.span.end <= quoted[j]->span.end;
        // A pair the walks read differently from a browser, or a repeated
        // name whose value nobody looks at.
        if (overlaps && !inside) return false;
        if (!inside) {
            if (!p.kept) return false;
            cover(p.span);
        }
    }
    for (size_t i = 0; i < attributes.size();) {
        if (covered[i] || IsHtmlBlank(attributes[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < attributes.size() && !covered[end] && !IsHtmlBlank(attributes[end])) ++end;
        Text bare = attributes.substr(i, end - i);
        for (wchar_t c : bare)
            if (!IsAlnum(c)) return false;
        if (!allowed.count(AsciiLower(bare))) return false;
        i = end;
    }
    return true;
}

bool TagPass::IsOpen(const Text& tag) const {
    ULONG count = 0;
    return openTags_.Lookup(ToUtf16(tag).c_str(), &count) != 0;
}

void TagPass::Count(const Text& tag, LONG delta) {
    std::u16string key = ToUtf16(tag);
    ULONG count = 0;
    if (openTags_.Lookup(key.c_str(), &count))
        openTags_.Set(key.c_str(), ULONG(LONG(count) + delta));
    else
        openTags_.Set(key.c_str(), ULONG(delta));
}

void TagPass::AppendClosingTags(Text* out) const {
    openTags_.ForEach([&](const StringMapNode& node) {
        Text tag(node.key.str().begin(), node.key.str().end());
        for (LONG i = 0; i < LONG(node.value); ++i) *out += L"</" + tag + L">";
    });
}

}  // namespace grivex::xss
