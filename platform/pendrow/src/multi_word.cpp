// The word helper of multi-part text (see platform/multi_word.h).
#include "platform/multi_word.h"

#include <new>
#include <vector>

namespace {

// A word's units in the text as written: [begin, end), tags around it
// included.
struct Span {
    // Indexes into the original text, so the functions below can cut and join it without losing
    // tags.
    size_t begin, end;
};

// The end of the tag starting at i ("<" ... ">"), or npos when the "<"
// opens no tag (no ">" follows): then it is a unit of text.
size_t TagEnd(const std::u16string& s, size_t i) {
    if (s[i] != u'<') return std::u16string::npos;
    size_t close = s.find(u'>', i + 1);
    // One past the ">", so the result can serve directly as the next position to read.
    return close == std::u16string::npos ? close : close + 1;
}

// The words of a text with their tags, in order.
std::vector<Span> Words(const std::u16string& s) {
    // For "<b>Hello</b> world" the spans are [0, 12) and [13, 18): the opening tag is remembered
    // in tagsBefore, and the closing one extends the word's end.
    std::vector<Span> words;
    size_t i = 0;
    size_t tagsBefore = std::u16string::npos;  // start of the tags right before i
    bool inWord = false;
    while (i < s.size()) {
        size_t tag = TagEnd(s, i);
        if (tag != std::u16string::npos) {
            // Only the first of several adjacent tags is noted, so a word begins at the start of
            // the whole run.
            if (!inWord && tagsBefore == std::u16string::npos) tagsBefore = i;
            i = tag;
            if (inWord) words.back().end = i;  // tags inside or right after a word are its own
            continue;
        }
        if (MultiWordHelper::IsWhiteSpace(s[i])) {
            inWord = false;
            // Tags followed by white space belong to no word: in "<b> a" the word is just "a".
            tagsBefore = std::u16string::npos;
            ++i;
            continue;
        }
        if (!inWord) {
            words.push_back({tagsBefore == std::u16string::npos ? i : tagsBefore, i + 1});
            inWord = true;
        }
        ++i;
        words.back().end = i;
        tagsBefore = std::u16string::npos;
    }
    return words;
}

// Turns a failed allocation into a result code, so that it does not leave the functions as an
// exception.
template <class F> HRESULT Guard(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

bool MultiWordHelper::IsWhiteSpace(char16_t u) { return IsTextWhiteSpace(u); }

String MultiWordHelper::GetTaglessText(const String& text) {
    const std::u16string& s = text.str();
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        size_t tag = TagEnd(s, i);
        if (tag != std::u16string::npos) {
            i = tag;
            continue;
        }
        // A "<" without a later ">" gets here and is kept as text.
        out += s[i++];
    }
    return String(out.c_str(), out.size());
}

LONG MultiWordHelper::CountWords(const String& text) { return LONG(Words(text.str()).size()); }

HRESULT MultiWordHelper::GetTaggedWord(const String& text, LONG index, LONG flags, String* word) {
    if (!word) return E_POINTER;
    if (flags != 0) return E_INVALIDARG;
    return Guard([&] {
        std::vector<Span> words = Words(text.str());
        if (index < 0 || size_t(index) >= words.size()) return E_INVALIDARG;
        const Span w = words[size_t(index)];
        *word = String(text.str().c_str() + w.begin, w.end - w.begin);
        return S_OK;
    });
}

HRESULT MultiWordHelper::ReplaceRawWord(const String& text, const String& word, LONG index, String* result) {
    if (!result) return E_POINTER;
    return Guard([&] {
        const std::u16string& s = text.str();
        std::vector<Span> words = Words(s);
        if (index < 0 || size_t(index) >= words.size()) return E_INVALIDARG;
        const Span w = words[size_t(index)];
        // The tags of the old word go with it: replacing word 0 of "<b>a</b> c" by "x" gives "x
        // c".
        std::u16string out = s.substr(0, w.begin) + word.str() + s.substr(w.end);
        *result = String(out.c_str(), out.size());
        return S_OK;
    });
}

HRESULT MultiWordHelper::InsertRawWord(const String& text, const String& word, LONG index, String* result) {
    if (!result) return E_POINTER;
    return Guard([&] {
        const std::u16string& s = text.str();
        std::vector<Span> words = Words(s);
        // An index equal to the count is allowed here, unlike in the other functions, and means
        // appending.
        if (index < 0 || size_t(index) > words.size()) return E_INVALIDARG;
        std::u16string out;
        if (size_t(index) == words.size()) {
            out = s.empty() ? word.str() : s + u" " + word.str();
        } else {
            // The start includes leading tags, so the new word lands before them and is not
            // formatted by them.
            const size_t at = words[size_t(index)].begin;
            out = s.substr(0, at) + word.str() + u" " + s.substr(at);
        }
        *result = String(out.c_str(), out.size());
        return S_OK;
    });
}

HRESULT MultiWordHelper::RemoveWord(const String& text, LONG index, String* result) {
    if (!result) return E_POINTER;
    return Guard([&] {
        const std::u16string& s = text.str();
        std::vector<Span> words = Words(s);
        if (index < 0 || size_t(index) >= words.size()) return E_INVALIDARG;
        size_t begin = words[size_t(index)].begin, end = words[size_t(index)].end;
        // One side's white space goes with the word, so the neighbours stay separated: "a b c"
        // without word 1 is "a c", and "a b" without word 1 is "a".
        if (size_t(index) + 1 < words.size()) {
            while (end < s.size() && IsWhiteSpace(s[end])) ++end;
        } else {
            while (begin > 0 && IsWhiteSpace(s[begin - 1])) --begin;
        }
        std::u16string out = s.substr(0, begin) + s.substr(end);
        *result = String(out.c_str(), out.size());
        return S_OK;
    });
}
