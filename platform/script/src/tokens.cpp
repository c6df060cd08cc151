/*
 * Splits one line of Python-like code into tokens that are offsets into the caller's text, so no
 * characters are copied. A single left-to-right loop skips blanks, picks a token kind from the
 * next characters, and lets a scanner for numbers, strings or names find where the token ends; the
 * next round starts there. The number and string scanners answer npos for text they refuse, and
 * the loop then stops with one Invalid token reaching to the end of the line. Keywords come out as
 * ordinary names and are told apart by a separate lookup.
 */
#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>

#include "platform/script_tokens.h"

namespace kscript {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The code point at i (a surrogate pair read as one) and its length.
UChar32 CodePointAt(std::u16string_view s, size_t i, size_t* length) {
    char16_t c = s[i];
    // Both halves must be present and in range. D835 DC00 gives 0x10000 + (0x35 << 10) + 0 =
    // 0x1D400. A lone surrogate falls through as itself with length 1, and having no identifier
    // property it can't be part of a name.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        *length = 2;
        return 0x10000 + ((UChar32(c) - 0xD800) << 10) + (UChar32(s[i + 1]) - 0xDC00);
    }
    *length = 1;
    return c;
}
bool StartsName(std::u16string_view s, size_t i) {
    char16_t c = s[i];
    // ASCII is settled here without asking ICU. The underscore has to be named because XID_START
    // doesn't include it.
    if (c < 0x80) return IsAsciiLetter(c) || c == u'_';
    size_t n = 0;
    return u_hasBinaryProperty(CodePointAt(s, i, &n), UCHAR_XID_START);
}
// The length of the name character at i, or 0.
size_t NameCharAt(std::u16string_view s, size_t i) {
    char16_t c = s[i];
    if (c < 0x80) return IsAsciiLetter(c) || IsDigit(c) || c == u'_' ? 1 : 0;
    size_t n = 0;
    return u_hasBinaryProperty(CodePointAt(s, i, &n), UCHAR_XID_CONTINUE) ? n : 0;
}

// A run of digits with single underscores between them; answers its end
// (from when none), and whether it held an underscore.
size_t DigitRun(std::u16string_view s, size_t from, bool (*digit)(char16_t), bool* underscore, bool* bad) {
    size_t i = from;
    while (i < s.size() && digit(s[i])) {
        ++i;
        // An underscore is stepped over only when a digit follows, so "1_000" is one run, while
        // the digit test passed in decides what may follow: "0b1_2" is bad.
        if (i + 1 < s.size() && s[i] == u'_' && digit(s[i + 1])) {
            *underscore = true;
            ++i;
        } else if (i < s.size() && s[i] == u'_') {
            *bad = true;  // "1_" or "1__0"
            return i;
        }
    }
    return i;
}
bool IsDecimal(char16_t c) { return IsDigit(c); }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsOctal(char16_t c) { return c >= u'0' && c <= u'7'; }
bool IsBinary(char16_t c) { return c == u'0' || c == u'1'; }

// A number at i: its end, or npos when Python refuses it.
size_t NumberAt(std::u16string_view s, size_t i, Token* t) {
    bool underscore = false, bad = false, isFloat = false, imaginary = false, prefixed = false;
    size_t j = i;
    if (s[i] == u'0' && i + 1 < s.size() && std::u16string_view(u"xXoObB").find(s[i + 1]) != std::u16string_view::npos) {
        bool (*digit)(char16_t) = (s[i + 1] == u'x' || s[i + 1] == u'X') ? IsHex
                                  : (s[i + 1] == u'o' || s[i + 1] == u'O') ? IsOctal
                                                                            : IsBinary;
        prefixed = true;
        j = i + 2;
        // Python allows one underscore right after the prefix, as in "0x_1f". Since j moves past
        // it first, the end == j test below refuses both "0x" and "0x_".
        if (j < s.size() && s[j] == u'_') ++j;
        size_t end = DigitRun(s, j, digit, &underscore, &bad);
        if (end == j || bad) return std::u16string_view::npos;
        j = end;
    } else {
        // For ".5" this run is empty and intEnd equals i; the caller has already checked that a
        // digit follows the point.
        size_t intEnd = DigitRun(s, i, IsDecimal, &underscore, &bad);
        if (bad) return std::u16string_view::npos;
        j = intEnd;
        if (j < s.size() && s[j] == u'.') {
            isFloat = true;
            ++j;
            if (j < s.size() && IsDigit(s[j])) {
                j = DigitRun(s, j, IsDecimal, &underscore, &bad);
                if (bad) return std::u16string_view::npos;
            }
        }
        if (j < s.size() && (s[j] == u'e' || s[j] == u'E')) {
            size_t k = j + 1;
            if (k < s.size() && (s[k] == u'+' || s[k] == u'-')) ++k;
            // An exponent needs at least one digit, so "1e" and "1e+" are refused rather than
            // split into a number and a name.
            if (k >= s.size() || !IsDigit(s[k])) return std::u16string_view::npos;
            j = DigitRun(s, k, IsDecimal, &underscore, &bad);
            if (bad) return std::u16string_view::npos;
            isFloat = true;
        }
        if (j < s.size() && (s[j] == u'j' || s[j] == u'J')) {
            imaginary = true;
            ++j;
        }
        // An integer of more than one digit may not begin with 0 unless it
        // is all zeros.
        if (!isFloat && !imaginary && intEnd - i > 1 && s[i] == u'0') {
            for (size_t k = i; k < intEnd; ++k)
                if (s[k] != u'0' && s[k] != u'_') return std::u16string_view::npos;
        }
    }
    // A number run into a name ("1abc", "0x1g") is refused.
    if (j < s.size() && NameCharAt(s, j)) return std::u16string_view::npos;
    // The token is written only on success. A float can still be plain: "1e5" sets both flags,
    // while "1_000", "2j" and "0x10" are not plain.
    t->plainDecimal = !underscore && !imaginary && !prefixed;
    t->isFloat = isFloat;
    return j;
}

// A string at i (after any prefix, at its quote): its end, or npos.
size_t StringAt(std::u16string_view s, size_t quoteAt, bool* backslash) {
    char16_t q = s[quoteAt];
    // Two quotes with no third are an empty string: for "" the loop below meets the closing quote
    // at once and the end is quoteAt + 2.
    bool triple = quoteAt + 2 < s.size() && s[quoteAt + 1] == q && s[quoteAt + 2] == q;
    size_t i = quoteAt + (triple ? 3 : 1);
    while (i < s.size()) {
        if (s[i] == u'\\') {
            *backslash = true;
            // The unit after a backslash is skipped unseen, so an escaped quote doesn't close the
            // string. This holds under an r prefix too, as in Python. A backslash at the very end
            // moves i past the text, which ends the loop and gives npos.
            i += 2;
            continue;
        }
        if (s[i] == q) {
            if (!triple) return i + 1;
            // Inside a triple-quoted string, one or two quotes in a row are content; only three
            // close it.
            if (i + 2 < s.size() && s[i + 1] == q && s[i + 2] == q) return i + 3;
        }
        ++i;
    }
    return std::u16string_view::npos;
}

// The length of a string prefix at i that a quote follows, or 0 (none), or
// npos (letters that are no prefix).
size_t StringPrefix(std::u16string_view s, size_t i) {
    size_t n = 0;
    while (i + n < s.size() && n < 2 && std::u16string_view(u"rRbBuUfF").find(s[i + n]) != std::u16string_view::npos) ++n;
    if (i + n >= s.size() || (s[i + n] != u'"' && s[i + n] != u'\'')) return 0;
    std::u16string p;
    // Setting bit 0x20 lowers an ASCII letter, so "Rb" is looked up as "rb". Only the letters
    // matched above get here.
    for (size_t k = 0; k < n; ++k) p += char16_t(s[i + k] | 0x20);
    static const std::u16string valid[] = {u"r", u"u", u"f", u"b", u"fr", u"rf", u"br", u"rb"};
    // A pair not in the list, such as "uf", gives 0; the tokenizer then reads the letters as a
    // name and the quote starts a string of its own.
    return std::find(std::begin(valid), std::end(valid), p) != std::end(valid) ? n : 0;
}

// Longest first, because the first match wins: with "*" ahead of "**=", the latter would break
// into three tokens. Keep new entries in this order.
const char16_t* const kOperators[] = {
    u"**=", u"//=", u">>=", u"<<=", u"...", u"**", u"//", u">>", u"<<", u"<=", u">=", u"==", u"!=", u"<>", u"->",
    u":=", u"+=", u"-=", u"*=", u"/=", u"%=", u"&=", u"|=", u"^=", u"@=", u"+", u"-", u"*", u"/", u"%", u"@",
    u"&", u"|", u"^", u"~", u"<", u">", u"(", u")", u"[", u"]", u"{", u"}", u",", u":", u".", u";", u"=",
};

}  // namespace

std::vector<Token> TokenizeLine(std::u16string_view s) {
    std::vector<Token> tokens;
    // Tokens found before the bad spot are kept, so a caller must look at the last token to learn
    // whether the whole line was read.
    auto invalid = [&](size_t at) {
        tokens.push_back({TokenKind::Invalid, at, s.size()});
        return tokens;
    };
    // Every branch has to leave t.end beyond i, or this loop would never finish.
    for (size_t i = 0; i < s.size();) {
        char16_t c = s[i];
        if (c == u' ' || c == u'\t' || c == u'\f') {
            ++i;
            continue;
        }
        Token t{TokenKind::Operator, i, i};
        if (c == u'#') {
            t.kind = TokenKind::Comment;
            t.end = s.size();
        } else if (IsDigit(c) || (c == u'.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            t.kind = TokenKind::Number;
            t.end = NumberAt(s, i, &t);
            if (t.end == std::u16string_view::npos) return invalid(i);
        } else if (size_t prefix = StringPrefix(s, i); prefix || c == u'"' || c == u'\'') {
            bool backslash = false;
            t.kind = TokenKind::String;
            t.end = StringAt(s, i + prefix, &backslash);
            if (t.end == std::u16string_view::npos) return invalid(i);
            // True only for a string in single-line double quotes with no prefix and no backslash,
            // so its text is exactly what lies between the quotes. The length test keeps the empty
            // string "" plain while triple-quoted ones, at least six units long, are left out.
            t.plainDoubleQuoted = prefix == 0 && c == u'"' && t.end - i >= 2 && !backslash &&
                                  !(t.end - i >= 6 && s.substr(i, 3) == u"\"\"\"");
        } else if (StartsName(s, i)) {
            t.kind = TokenKind::Name;
            size_t j = i;
            // The step is the character's own length, so a surrogate pair is never cut in half.
            for (size_t n; j < s.size() && (n = NameCharAt(s, j)) != 0;) j += n;
            t.end = j;
        } else {
            for (const char16_t* op : kOperators) {
                std::u16string_view o(op);
                if (s.substr(i, o.size()) == o) {
                    t.end = i + o.size();
                    break;
                }
            }
            // No operator matched, as with "$", "?" or a "!" without "=". A line break outside a
            // string ends here as well, since it isn't among the blanks skipped above.
            if (t.end == i) return invalid(i);
        }
        tokens.push_back(t);
        i = t.end;
    }
    return tokens;
}

// Compares the whole name, case included: "None" is a keyword and "none" isn't. Python's soft
// keywords, such as "match", aren't listed and answer false.
bool IsKeyword(std::u16string_view name) {
    static const char16_t* const kKeywords[] = {
        u"False", u"None", u"True",  u"and",  u"as",     u"assert", u"async",  u"await", u"break",
        u"class", u"continue", u"def", u"del", u"elif", u"else", u"except", u"finally", u"for",
        u"from",  u"global", u"if",  u"import", u"in",  u"is",     u"lambda", u"nonlocal", u"not",
        u"or",    u"pass",  u"raise", u"return", u"try", u"while", u"with",   u"yield",
    };
    for (const char16_t* k : kKeywords)
        if (name == k) return true;
    return false;
}

}  // namespace kscript
