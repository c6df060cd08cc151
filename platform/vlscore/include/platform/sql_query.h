// The feature-database core library's where-clause reader: a clause is
// parsed once, then tells whether it is valid, which columns it names and
// whether a row satisfies it.
//
// What it reads: comparisons (=, <>, !=, <, <=, >, >=), [NOT] IN (list),
// [NOT] LIKE pattern [ESCAPE 'c'] (% any run, _ one character), IS [NOT]
// NULL, AND, OR, NOT and parentheses, over columns (plain, qualified with
// dots, or double-quoted with "" for a quote), numbers, 'texts' ('' for a
// quote), NULL and the functions UPPER and LOWER. Keywords and function
// names in any case. Return codes: 0 valid; 1 not a clause (a syntax
// error, or a value where a condition belongs); 2 nested deeper than 64
// levels; 8 a function other than UPPER and LOWER (the clause is read to
// its end, so its columns are still listed, but it is not valid).
//
// On a row: numbers compare as numbers, texts unit by unit (case counts);
// a text against a number compares as a number when the text reads as one,
// else the comparison is unknown; anything against null is unknown, and
// an unknown condition does not hold (three-valued, as SQL).
#pragma once

#include <vector>

#include "platform/vlscore.h"

struct IRow;

class VLSCORE_API SqlQuery {
public:
    explicit SqlQuery(const WCHAR* clause);
    ~SqlQuery();
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    bool IsValid() const { return code_ == 0; }
    LONG GetReturnCode() const { return code_; }
    // The columns the clause names, in the order they first appear, each
    // once (names compared without regard to case); a qualified name keeps
    // its parts joined by dots, quotes removed. Empty for a clause of
    // code 1 or 2.
    const std::vector<String>& QueryExpressionColumns() const { return columns_; }
    // Whether the row satisfies a valid clause: S_OK and the answer;
    // E_UNEXPECTED for a clause that is not valid, E_POINTER for a null row
    // or out, E_FAIL when the row lacks a column the clause names (looked
    // up by the last part of its name).
    HRESULT Evaluate(IRow* row, bool* holds) const;

    struct Node;

private:
    LONG code_ = 1;
    std::vector<String> columns_;
    std::vector<Node>* nodes_ = nullptr;
    int root_ = -1;
};
