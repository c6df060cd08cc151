// Word tables (see words.h).
#include "words.h"

namespace grivexlib {

BString WordOf(const WordTable& table, LONG value) {
    LONG i = value - table.first;
    // Both ends are tested before the array is read: with first 0 and count 11, value 10 gives
    // words[10], while 11 and -1 give the empty text.
    return BString(value >= table.first && i < table.count ? table.words[i] : u"");
}

LONG ValueOfWord(const WordTable& table, BSTR word) {
    if (!word || !*word) return E_FAIL;
    String w(word, SysStringLen(word));
    for (LONG i = 0; i < table.count; ++i)
        if (w.CompareNoCase(table.words[i]) == 0) return table.first + i;
    return E_FAIL;
}

}  // namespace grivexlib
