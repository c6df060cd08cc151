// Python 3's tokens, cut from one line of source as its tokenizer cuts them
// (longest match first). The script engine parses these, and the field
// expression checks against them what it hands to the engine: one grammar
// for both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/script.h"

namespace kscript {

enum class TokenKind {
    Name,      // an identifier or a keyword
    Number,    // any numeric literal
    String,    // any string literal (prefixed, triple-quoted, with escapes)
    Operator,  // an operator or delimiter ("+", "**=", "(", "...", ...)
    Comment,   // "#" and the rest of the line
    Invalid,   // what Python refuses here; always the last token
};

struct Token {
    TokenKind kind;
    size_t begin;
    size_t end;
    // Number: decimal digits, an optional fraction and exponent, no prefix,
    // underscore or "j"; isFloat when it has a fraction or an exponent.
    bool plainDecimal = false;
    bool isFloat = false;
    // String: one double quote on each side, no prefix, no backslash.
    bool plainDoubleQuoted = false;

    std::u16string_view Text(std::u16string_view line) const { return line.substr(begin, end - begin); }
};

// The tokens of one line (it holds no line break). Blanks (space, tab, form
// feed) separate tokens; anything Python's tokenizer would refuse (a
// character outside its alphabet, an unterminated string, a number run into
// a name, leading zeros of an integer) ends the list with an Invalid token.
KSCRIPT_API std::vector<Token> TokenizeLine(std::u16string_view line);

// Python 3's reserved words.
KSCRIPT_API bool IsKeyword(std::u16string_view name);

}  // namespace kscript
