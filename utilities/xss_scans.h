// The sanitiser's patterns. Those whose searches stay linear in Boost are
// compiled once per process, on first use; the others are linear scans with
// exactly the meaning of the pattern each is named by (Boost's backtracking
// takes quadratic time on them, or gives up with an exception, on long
// texts). Every scan is a finder of text_walk.h.
#pragma once

#include "utilities/text_walk.h"

namespace grivex::xss {

struct WalkPatterns {
    boost::wregex closingTag{L"^/([a-zA-Z0-9]+)"};
    boost::wregex openingTag{L"^([a-zA-Z0-9]+)(.*?)(/?)$"};
    boost::wregex unquotedAttribute{L"([a-zA-Z0-9]+)(=)([^\"\\s']+)"};
    boost::wregex entity{L"&([^&;]*)(?=(;|&|$))"};
    boost::wregex quotedText{L"(>|^)([^<]+?)(<|$)"};
};
// Made by the first caller; a second thread's first call waits for it.
const WalkPatterns& Patterns();

// "<!--(.*?)-->"
bool FindComment(const Text& s, size_t from, bool notEmptyAtFrom, Match* m);
// "<(.*?)>"
bool FindTag(const Text& s, size_t from, bool notEmptyAtFrom, Match* m);
// "([a-zA-Z0-9]+)=([\"'])(.*?)\2"
bool FindQuotedAttribute(const Text& s, size_t from, bool notEmptyAtFrom, Match* m);
// "^!--(.*)--$"
bool FindCommentTag(const Text& s, size_t from, bool notEmptyAtFrom, Match* m);
// "^([^:]+):"
bool FindScheme(const Text& s, size_t from, bool notEmptyAtFrom, Match* m);
// regex_replace of "(^|>)([^<]*?)(?=>)" by "$1<$2".
Text InsertMissingOpeners(const Text& s);

}  // namespace grivex::xss
