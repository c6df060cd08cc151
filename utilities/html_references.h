// Character references, decoded as a browser decodes an attribute value,
// and the two further decodings the sanitiser's checks need: percent escapes
// (for the scheme test of a URL) and CSS (for the style check).
#pragma once

#include "utilities/text_walk.h"

namespace grivex::xss {

// Decimal ("&#106;"), hexadecimal ("&#x6A;", "&#X6a;") and named references
// of the HTML standard's full table, the ";" optional where the standard
// allows it. A named reference without ";" followed by "=", a letter or a
// digit stays as written (the attribute-value rule). Numeric values are
// read without overflow; 0, surrogates and values above U+10FFFF become
// U+FFFD. Everything else is copied.
Text DecodeReferences(const Text& s);

// Every "%HH" (either case), with an optional ";" after it, becomes the
// character U+00HH.
Text DecodePercentEscapes(const Text& s);

// The UTF-16 units of a code point (U+FFFD for 0, surrogates and values
// above U+10FFFF) appended to out.
void AppendCodePoint(uint32_t cp, Text* out);

// Whether a style value holds what a browser may run: after its references,
// CSS comments and CSS escapes are decoded, ASCII letters lowered and blanks
// removed, it holds "expression(", "behavior:", "behaviour:",
// "-moz-binding", "javascript:", "vbscript:", "@import", or a "url(" whose
// address has a scheme other than http or https.
bool IsDangerousStyle(const Text& value);

}  // namespace grivex::xss
