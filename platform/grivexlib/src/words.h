// The word tables of the service helper library: an enumeration's words in
// the order of its values from a first value on, looked up both ways.
#pragma once

#include "platform/tessum.h"

namespace grivexlib {

struct WordTable {
    const WCHAR* const* words;
    LONG count;
    LONG first;  // the value of words[0]
};

// The word of a value, or the empty text for a value outside the table.
BString WordOf(const WordTable& table, LONG value);
// The value of a word, compared without regard to case, or E_FAIL in place
// of a value for any other word (a null or empty word included).
LONG ValueOfWord(const WordTable& table, BSTR word);

}  // namespace grivexlib
