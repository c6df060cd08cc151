// The display library's word helper of multi-part text: a text may hold
// formatting tags, "<" to the next ">"; its words are the runs of
// non-white units of the text without its tags. A word handed out or
// changed by index carries the tags inside it and those directly before
// and after it. White space is the C.UTF-8 table of iswspace, whatever the
// host's locale. Indexes out of range answer E_INVALIDARG.
#pragma once

#include "platform/pendrow.h"

struct PENDROW_API MultiWordHelper {
    // U+0009-000D, 0020, 1680, 2000-2006, 2008-200A, 2028, 2029, 205F, 3000.
    static bool IsWhiteSpace(char16_t unit);
    static String GetTaglessText(const String& text);
    static LONG CountWords(const String& text);
    // Word index with its tags; flags must be 0.
    static HRESULT GetTaggedWord(const String& text, LONG index, LONG flags, String* word);
    // The tagged word index replaced by word as given.
    static HRESULT ReplaceRawWord(const String& text, const String& word, LONG index, String* result);
    // word before word index, one space between; at index = count appended
    // after one space (alone in an empty text).
    static HRESULT InsertRawWord(const String& text, const String& word, LONG index, String* result);
    // The tagged word index and the white space after it (before it, for
    // the last word) taken out.
    static HRESULT RemoveWord(const String& text, LONG index, String* result);
};
