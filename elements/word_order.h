// The visual order of the words of a text that mixes directions: the
// bidirectional analysis of ICU gives the runs of a text in visual order,
// and the words of the text (in logical order) are listed as those runs
// show them. Plain functions, shared by the elements that split their text
// into one part per word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grivex {

// A run of the analysis: its logical start and length in UTF-16 units and
// its direction (1: right to left).
struct VisualRun {
    int32_t start;
    int32_t length;
    int32_t direction;
};

// Whether a code point is a right-to-left letter (Hebrew-like or Arabic).
bool IsRightToLeftChar(int32_t codePoint);
// Whether the units [begin, end) hold a right-to-left letter; a surrogate
// pair counts as its code point, an unpaired high surrogate as itself.
bool ContainsRightToLeft(const char16_t* begin, const char16_t* end);
// The runs of text in visual order, for a left-to-right paragraph or a
// right-to-left one; none when the analysis fails.
std::vector<VisualRun> GetVisualRuns(const char16_t* text, int32_t length, bool rightToLeft);
// For each visual word position, the logical word number. Words are runs
// of units that are not white space (the C.UTF-8 table, whatever the
// locale); the walk ends at the first NUL (the units after it count as
// white space). A word cut across two runs is listed once.
std::vector<int32_t> MapVisualWordOrder(const std::u16string& text, const std::vector<VisualRun>& runs);

}  // namespace grivex
