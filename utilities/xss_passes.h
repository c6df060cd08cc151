// The passes of the HTML sanitiser, in the order XssPrevention runs them.
// Each takes and gives a whole text; a pass that walks rebuilds its text in
// one pass from its matches (text_walk.h). Boost's exceptions (a search too
// complex, memory exhausted) and std::bad_alloc go through to the caller.
#pragma once

#include <unordered_map>

#include "framework/hash_maps.h"
#include "utilities/text_walk.h"
#include "utilities/xss_tables.h"

namespace grivex::xss {

// Comments keep their delimiters and get "&", double quote, "<" and ">"
// inside them escaped.
Text CommentPass(const Text& s);

// Repair mode: a ">" at the start of a line goes, a "<" not closed before
// the next "<" or the end of its line is closed there, and text that runs
// into a ">" from the start of a line or a previous ">" gets a "<".
Text BracketRepair(const Text& s);

// Repair mode: empty a, b, em, i and strong elements go, in that order.
Text RemoveEmptyElements(const Text& s);

// "&" becomes "&amp;" unless it begins a known entity ended by ";".
Text EntityPass(const Text& s);
// Inside a URL value: double quotes in the runs the walk
// "(>|^)([^<]+?)(<|$)" finds become "&quot" (no ";").
Text QuotesInValue(const Text& s);
// Repair mode, over a cleaned fragment: double quotes in the text outside
// tags and comments become "&quot" (no ";"); tags are left alone, or a
// rewritten closing quote would turn the next value into markup.
Text QuotesInText(const Text& s);

// The value a URL attribute is written with, and whether its scheme is
// refused (the value is then "#" and what follows its first colon).
Text CheckUrlValue(const Text& value, bool* refused);

// The tag pass over a text, in cleaning or in check mode, counting opened
// tags in the caller's counter.
class TagPass {
public:
    TagPass(StringMap& openTags, bool check) : openTags_(openTags), check_(check) {}

    // Cleaning mode: the cleaned text, with the closing tags of what is
    // still open appended. Check mode: s unchanged; Safe() tells the answer.
    Text Run(const Text& s);
    bool Safe() const { return safe_; }

private:
    struct Pair;
    // What the filter makes of one tag text: the text written for it, the
    // count it moves, and (check mode) whether it makes the fragment unsafe.
    struct Verdict {
        Text text;
        Text counted;
        LONG delta = 0;
        bool unsafe = false;
    };
    // The verdicts on one tag text. The filter reads the counter only to
    // ask whether the tag a closing tag names is open, so a tag text has at
    // most two verdicts, made when first needed.
    struct Known {
        Text closes;  // the allowed, non-void tag of a closing tag, else empty
        bool hasVerdict[2] = {false, false};
        Verdict verdict[2];  // [1]: when closes is open
        Text firstText;      // what every occurrence is written as
    };

    Verdict Filter(const Text& tagText, const Text& closes, bool open) const;
    Verdict OpeningTag(const Text& t, const Text& tag, const Text& attributes, const Text& slash) const;
    // The attribute string of an allowed tag; false (check mode) when an
    // attribute makes the fragment unsafe.
    bool Attributes(const WordSet& allowed, const Text& attributes, Text* out) const;
    // Check mode: every part of the attribute text is a recognised pair, a
    // blank or a bare allowed name, and no pair goes unexamined.
    bool FullyRecognised(const WordSet& allowed, const Text& attributes, const std::vector<Pair>& pairs) const;
    // The verdict on the tag text t written as whole, applied to the counter.
    const Text& Apply(const Text& whole, const Text& t);
    bool IsOpen(const Text& tag) const;
    void Count(const Text& tag, LONG delta);
    void AppendClosingTags(Text* out) const;

    StringMap& openTags_;
    const bool check_;
    bool safe_ = true;
    std::unordered_map<Text, Known> known_;
};

}  // namespace grivex::xss
