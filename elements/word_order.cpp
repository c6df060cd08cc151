// The visual word order of bidirectional text (see word_order.h).
#include "elements/word_order.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "platform/multi_word.h"

namespace grivex {

// Works out in which order the words of mixed-direction text appear on screen. GetVisualRuns has
// ICU cut the text into runs, listed from left to right, and MapVisualWordOrder turns those runs
// and the same text into a list of logical word numbers. The runs index UTF-16 units, so both
// calls need the same string. ContainsRightToLeft is a separate scan built on IsRightToLeftChar,
// and neither feeds the other two.
bool IsRightToLeftChar(int32_t c) {
    const UCharDirection d = u_charDirection(UChar32(c));
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool ContainsRightToLeft(const char16_t* begin, const char16_t* end) {
    if (!begin || !end) return false;
    for (const char16_t* p = begin; p < end; ++p) {
        if (IsRightToLeftChar(*p)) return true;
        // Example: 0xD802 0xDC00 gives 2 * 0x400 + 0 + 0x10000 = 0x10800, a right-to-left letter.
        // The test against end keeps p[1] inside the range.
        if (*p >= 0xD800 && *p <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            if (IsRightToLeftChar((int32_t(*p) - 0xD800) * 0x400 + (int32_t(p[1]) - 0xDC00) + 0x10000)) return true;
            ++p;  // the scan goes on after the low surrogate
        }
    }
    return false;
}

std::vector<VisualRun> GetVisualRuns(const char16_t* text, int32_t length, bool rightToLeft) {
    std::vector<VisualRun> runs;
    if (!text || length < 0) return runs;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(length, 0, &status);
    if (U_FAILURE(status) || !bidi) {
        if (bidi) ubidi_close(bidi);
        return runs;
    }
    // The analysis keeps the text pointer: the text outlives it here.
    ubidi_setInverse(bidi, false);
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text), length, rightToLeft ? 1 : 0, nullptr, &status);
    int32_t count = 0;
    // ubidi_getVisualRun has no status argument, so a failure to lay out the runs has to show
    // here, before the loop.
    if (U_SUCCESS(status)) count = ubidi_countRuns(bidi, &status);
    if (U_SUCCESS(status)) {
        runs.reserve(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            int32_t start = 0, runLength = 0;
            const UBiDiDirection direction = ubidi_getVisualRun(bidi, i, &start, &runLength);
            runs.push_back({start, runLength, direction == UBIDI_RTL ? 1 : 0});
        }
    }
    ubidi_close(bidi);
    return runs;
}

std::vector<int32_t> MapVisualWordOrder(const std::u16string& text, const std::vector<VisualRun>& runs) {
    // Word numbers by unit; -1 for white space and everything after a NUL.
    std::vector<int32_t> number(text.size(), -1);
    int32_t next = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        if (MultiWordHelper::IsWhiteSpace(text[i])) {
            inWord = false;
            continue;
        }
        if (!inWord) ++next;
        inWord = true;
        number[i] = next - 1;
    }
    std::vector<int32_t> order;
    for (size_t r = 0; r < runs.size(); ++r) {
        const VisualRun& run = runs[r];
        const size_t first = order.size();
        // A run reaching outside the text is read only where it overlaps it.
        const int64_t from = std::max<int64_t>(run.start, 0);
        const int64_t to = std::min<int64_t>(int64_t(run.start) + run.length, int64_t(text.size()));
        for (int64_t i = from; i < to; ++i) {
            const int32_t n = number[size_t(i)];
            // Repeats are dropped only within the run; the previous run is compared after the
            // reversal, once it is known which word comes first visually.
            if (n == -1 || (order.size() > first && order.back() == n)) continue;
            order.push_back(n);
        }
        // With capitals as right-to-left letters, "abc DEF GHI" in a left-to-right paragraph has
        // runs over units 0-3 and 4-10. The second collects 1, 2 and is turned to 2, 1, giving 0,
        // 2, 1 in all.
        if (run.direction == 1) std::reverse(order.begin() + long(first), order.end());
        if (r > 0 && first > 0 && order.size() > first && order[first] == order[first - 1])
            order.erase(order.begin() + long(first));
    }
    return order;
}

}  // namespace grivex
