// Right-to-left detection, the visual runs of ICU's analysis and the
// visual word order built on them, without an element.
#include <gtest/gtest.h>

#include "elements/word_order.h"

namespace grivex {
namespace {

bool Rtl(const std::u16string& s) { return ContainsRightToLeft(s.data(), s.data() + s.size()); }

TEST(WordOrder, RightToLeftDetection) {
    struct Case {
        const char* what;
        std::u16string text;
        bool rtl;
    } cases[] = {
        {"empty", u"", false},
        {"latin", u"Main street", false},
        {"hebrew", u"a \u05E9\u05DC\u05D5\u05DD", true},
        {"arabic", u"\u0633\u0644\u0627\u0645", true},
        {"digits only", u"12 34", false},
        {"a right-to-left letter as a surrogate pair", u"x\xD802\xDC00", true},
        {"a left-to-right letter as a surrogate pair", u"\xD835\xDC00", false},
        {"after an unpaired high surrogate", u"\xD800\u05D0", true},
        {"an unpaired high surrogate at the end", u"ab\xD800", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rtl, Rtl(c.text));
    }
    // Only the range is looked at.
    const std::u16string s = u"ab\u05D0";
    // The Hebrew letter is at index 2, which is where the half-open range ends, so it must not be
    // read.
    EXPECT_FALSE(ContainsRightToLeft(s.data(), s.data() + 2));
}

std::vector<int32_t> Order(const std::u16string& text, bool rtl) {
    // Both steps get the same text, as the runs are positions in it. The result lists word
    // numbers, counted from 0 in reading order, from left to right as the words stand on the line.
    return MapVisualWordOrder(text, GetVisualRuns(text.data(), int32_t(text.size()), rtl));
}

TEST(WordOrder, VisualRunsAndWordOrder) {
    const std::u16string mixed = u"abc \u05D0\u05D1 \u05D2\u05D3 xyz";
    std::vector<VisualRun> runs = GetVisualRuns(mixed.data(), int32_t(mixed.size()), false);
    ASSERT_EQ(3u, runs.size());
    // abc and its space are units 0 to 3, the Hebrew words and the space between them 4 to 8, the
    // last space and xyz 9 to 12. A space between two right-to-left words joins their run; one at
    // a border goes with the paragraph, left to right here.
    EXPECT_EQ((std::vector<int32_t>{0, 4, 0}), (std::vector<int32_t>{runs[0].start, runs[0].length, runs[0].direction}));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 1}), (std::vector<int32_t>{runs[1].start, runs[1].length, runs[1].direction}));
    EXPECT_EQ((std::vector<int32_t>{9, 4, 0}), (std::vector<int32_t>{runs[2].start, runs[2].length, runs[2].direction}));

    // In the mixed text abc is word 0, the Hebrew words are 1 and 2 and xyz is 3; the middle run
    // is shown from right to left, which gives 0, 2, 1, 3. Words end at white space, not at a
    // run's border, so "ab" joined to two Hebrew letters is listed once.
    struct Case {
        const char* what;
        std::u16string text;
        bool rtl;
        std::vector<int32_t> order;
    } cases[] = {
        {"three left-to-right words", u"one two three", false, {0, 1, 2}},
        {"two right-to-left words", u"\u05D0\u05D1 \u05D2\u05D3", true, {1, 0}},
        {"the same in a left-to-right paragraph", u"\u05D0\u05D1 \u05D2\u05D3", false, {1, 0}},
        {"mixed, left-to-right paragraph", mixed, false, {0, 2, 1, 3}},
        {"mixed, right-to-left paragraph", u"\u05D0\u05D1 abc \u05D2\u05D3", true, {2, 1, 0}},
        {"latin in a right-to-left paragraph", u"one two", true, {0, 1}},
        {"a word cut across two runs", u"ab\u05D0\u05D1 cd", false, {0, 1}},
        {"white space of every kind", u"a\u3000b\u2028c\u00A0d", false, {0, 1, 2}},
        {"units after a NUL are white", std::u16string(u"ab\0cd ef", 8), false, {0}},
        {"nothing but white", u" \t ", false, {}},
        {"empty", u"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.order, Order(c.text, c.rtl));
    }
    // Runs outside the text are read only where they overlap it.
    EXPECT_EQ((std::vector<int32_t>{0}), MapVisualWordOrder(u"ab", {{-5, 100, 0}, {50, 3, 1}}));
    // A null text gives no runs even when the length says 3.
    EXPECT_TRUE(GetVisualRuns(nullptr, 3, false).empty());
}

}  // namespace
}  // namespace grivex
