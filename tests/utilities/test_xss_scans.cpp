// The sanitiser's linear scans against the Boost patterns they stand for,
// over every short text of a few telling characters and many random longer
// ones: the same matches, groups and replacements. And the walk itself
// against Boost's own replace, empty matches included.
#include <gtest/gtest.h>

#include <random>

#include "utilities/xss_scans.h"

namespace grivex::xss {
namespace {

using Finder = bool (*)(const Text&, size_t, bool, Match*);

std::vector<Match> AllMatches(const Text& s, const std::function<bool(const Text&, size_t, bool, Match*)>& find) {
    std::vector<Match> out;
    Walk(s, find, [&](const Match& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

std::string Show(const Text& s) {
    std::string out;
    for (wchar_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char b[12];
            std::snprintf(b, sizeof b, "\\x%X", unsigned(c));
            out += b;
        }
    }
    return out;
}

// Every text up to maxLength over the alphabet, then random ones.
template <class F> void ForTexts(const std::wstring& alphabet, size_t maxLength, size_t randomCount, F&& check) {
    std::vector<size_t> digits;
    for (size_t length = 0; length <= maxLength; ++length) {
        digits.assign(length, 0);
        for (;;) {
            Text s;
            for (size_t d : digits) s += alphabet[d];
            check(s);
            size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == length) break;
        }
    }
    std::mt19937 random(17);
    for (size_t n = 0; n < randomCount; ++n) {
        Text s(random() % 40, L' ');
        for (wchar_t& c : s) c = alphabet[random() % alphabet.size()];
        check(s);
    }
}

void ExpectSameWalk(const wchar_t* pattern, Finder scan, const std::wstring& alphabet, size_t maxLength) {
    const boost::wregex re(pattern);
    ForTexts(alphabet, maxLength, 3000, [&](const Text& s) {
        std::vector<Match> expected = AllMatches(s, FinderOf(re));
        std::vector<Match> got = AllMatches(s, scan);
        ASSERT_EQ(expected.size(), got.size()) << Show(s);
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(expected[i].groups.size(), got[i].groups.size()) << Show(s);
            for (size_t g = 0; g < got[i].groups.size(); ++g) {
                ASSERT_EQ(expected[i].groups[g].begin, got[i].groups[g].begin) << Show(s) << " match " << i << " group " << g;
                ASSERT_EQ(expected[i].groups[g].end, got[i].groups[g].end) << Show(s) << " match " << i << " group " << g;
            }
        }
    });
}

TEST(XssScansTest, CommentWalk) { ExpectSameWalk(L"<!--(.*?)-->", FindComment, L"<!->a\n", 7); }

TEST(XssScansTest, TagWalk) { ExpectSameWalk(L"<(.*?)>", FindTag, L"<>a\n", 8); }

TEST(XssScansTest, QuotedAttributeWalk) {
    ExpectSameWalk(L"([a-zA-Z0-9]+)=([\"'])(.*?)\\2", FindQuotedAttribute, L"a1=\"' -", 6);
}

TEST(XssScansTest, CommentTagMatch) {
    ExpectSameWalk(L"^!--(.*)--$", FindCommentTag, L"!-a\n\r\f\x2028", 6);
}

TEST(XssScansTest, SchemeMatch) { ExpectSameWalk(L"^([^:]+):", FindScheme, L":a\n\r\x85", 7); }

TEST(XssScansTest, MissingOpenersAsBoostReplacesThem) {
    const boost::wregex re(L"(^|>)([^<]*?)(?=>)");
    ForTexts(L"<>a\n\r", 7, 3000, [&](const Text& s) {
        ASSERT_EQ(boost::regex_replace(s, re, L"$1<$2"), InsertMissingOpeners(s)) << Show(s);
    });
}

// Empty matches: the walk refuses an empty match where the previous one
// ended and goes on, as Boost's iterator does.
TEST(XssScansTest, RebuildAgreesWithBoostReplaceOnEmptyMatches) {
    for (const wchar_t* pattern : {L"a*", L"^", L"$", L"(?=a)|b", L"a*?"}) {
        const boost::wregex re(pattern);
        ForTexts(L"ab\n", 6, 300, [&](const Text& s) {
            Text rebuilt = Rebuild(s, FinderOf(re), [&](const Match& m) { return L"[" + m.Group(s, 0) + L"]"; });
            ASSERT_EQ(boost::regex_replace(s, re, L"[$&]"), rebuilt) << Show(s) << " " << Show(pattern);
        });
    }
}

TEST(XssScansTest, LineBoundariesAreBoosts) {
    // "^" and "$" never fall inside CR LF; U+0085, U+2028, U+2029 and FF end
    // lines; a character above U+FFFF is two units and ends nothing.
    const boost::wregex starts(L"^"), ends(L"$");
    for (const Text& s : {Text(L"a\r\nb"), Text(L"\r\r\n\n"), Text(L"x\x85y\x2028z\x2029\f"), Text(L"\xD800\xDC85")}) {
        for (size_t p = 0; p <= s.size(); ++p) {
            boost::wsmatch m;
            bool start = boost::regex_search(s.begin() + long(p), s.end(), m, starts,
                                             boost::regex_constants::match_continuous, s.begin());
            bool end = boost::regex_search(s.begin() + long(p), s.end(), m, ends,
                                           boost::regex_constants::match_continuous, s.begin());
            EXPECT_EQ(start, IsLineStart(s, p)) << Show(s) << " at " << p;
            EXPECT_EQ(end, IsLineEnd(s, p)) << Show(s) << " at " << p;
        }
    }
}

}  // namespace
}  // namespace grivex::xss
