// The where-clause reader (see platform/sql_query.h): a tokenizer, a
// recursive-descent parser into a node table, and a three-valued
// evaluation over a row's values.
#include "platform/sql_query.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/data.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::TextOf;

// Unknown is the outcome of comparing with a null. It passes through NOT, AND and OR, and only the
// final answer in Evaluate turns it into false.
enum class Tri { False, True, Unknown };

// One entry of the flat node table. Operands are indices into that table, and an operand is added
// before the node that uses it, so the root is the last one added.
struct SqlQuery::Node {
    enum Kind { Column, Number, Text, Null, Upper, Lower, Other, Compare, In, Like, IsNull, And, Or, Not } kind = Null;
    std::u16string text;       // column name, text literal, comparison operator
    double number = 0;
    std::vector<int> args;     // operands (In: value first, then the list; Like: value, pattern)
    bool negated = false;      // NOT IN, NOT LIKE, IS NOT NULL
    char16_t escape = 0;       // LIKE ... ESCAPE
    // Relies on the order of Kind: the value kinds come before Compare, the conditions from
    // Compare on. A new kind has to go on the right side of that line.
    bool Condition() const { return kind >= Compare; }
};

namespace {

using Node = SqlQuery::Node;
// Bounds the parser's recursion. A parenthesis, a NOT or a function argument costs one level, and
// a primary sits one below its predicate, so 63 nested parentheses around a column parse and 64
// give code 2.
constexpr int kMaxDepth = 64;

Node N(Node::Kind kind, std::u16string text = std::u16string(), double number = 0, std::vector<int> args = {}) {
    Node n;
    n.kind = kind;
    n.text = std::move(text);
    n.number = number;
    n.args = std::move(args);
    return n;
}

struct Token {
    enum Kind { End, Word, Quoted, Number, Text, Symbol } kind = End;
    std::u16string text;
    double number = 0;
};

// Units from 0x80 up count as letters, so names outside ASCII need no quotes.
bool IsWordStart(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsWordPart(char16_t c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
char16_t Upper(char16_t c) { return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c; }
// Only the first argument is folded, so the second must be given in upper case. The lengths must
// agree too: "INN" does not match "IN".
bool SameWord(const std::u16string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (Upper(a[i]) != char16_t(b[i])) return false;
    return i == a.size() && !b[i];
}

// Reads with one token of lookahead: token_ holds the next unread token, and a grammar method
// leaves it on the first token it did not use. A method returns a node index, or -1 once error_ is
// set. Nodes and column names go straight into the caller's vectors, which must outlive the
// parser.
class Parser {
public:
    Parser(const char16_t* text, std::vector<Node>& nodes, std::vector<String>& columns)
        : text_(text ? text : u""), nodes_(nodes), columns_(columns) {}

    // The root node, and the return code.
    int Parse(LONG* code) {
        // Loads the first token, which the grammar methods expect to find in place. A null or
        // empty clause gives End here and then fails in Primary with code 1.
        Next();
        int root = Or(0);
        // Leftover tokens are an error: in "a < b < c" the predicate ends after b, and the second
        // "<" is still waiting here.
        if (error_ == 0 && token_.kind != Token::End) error_ = 1;
        // A clause that is only a value, such as "5" or "(a)", parses but cannot be true or false,
        // so it is refused.
        if (error_ == 0 && root >= 0 && !nodes_[size_t(root)].Condition()) error_ = 1;
        *code = error_ ? error_ : (unsupported_ ? 8 : 0);
        return root;
    }

private:
    // ------------------------------------------------------------ tokens
    void Next() {
        while (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n') ++at_;
        // A fresh token has kind End, which is what stays when the terminating zero is reached.
        token_ = Token{};
        char16_t c = text_[at_];
        if (!c) return;
        if (IsWordStart(c)) {
            size_t start = at_;
            while (IsWordPart(text_[at_])) ++at_;
            token_.kind = Token::Word;
            token_.text.assign(text_ + start, at_ - start);
        } else if (c == '"' || c == '\'') {
            ++at_;
            for (;;) {
                char16_t d = text_[at_];
                if (!d) return Fail();  // unterminated
                ++at_;
                // A doubled quote stands for one: 'it''s' yields it's. A single one closes the
                // token.
                if (d == c) {
                    if (text_[at_] != c) break;
                    ++at_;
                }
                token_.text.push_back(d);
            }
            // Double quotes make a name and single quotes a text literal; both share the doubling
            // rule above.
            token_.kind = c == '"' ? Token::Quoted : Token::Text;
        } else if (IsDigit(c) || (c == '.' && IsDigit(text_[at_ + 1]))) {
            // Digits and dots are gathered loosely, and strtod judges them below: "1.2.3" stops at
            // the second dot and fails.
            std::string digits;
            while (IsDigit(text_[at_]) || text_[at_] == '.') digits.push_back(char(text_[at_++]));
            if (text_[at_] == 'e' || text_[at_] == 'E') {
                // The e belongs to the number only when digits follow, with or without a sign.
                // Otherwise the position goes back to the e, and the check after strtod refuses
                // "12e" as a number run into a word.
                size_t mark = at_;
                std::string exponent = "e";
                ++at_;
                if (text_[at_] == '+' || text_[at_] == '-') exponent.push_back(char(text_[at_++]));
                if (!IsDigit(text_[at_])) {
                    at_ = mark;
                } else {
                    while (IsDigit(text_[at_])) exponent.push_back(char(text_[at_++]));
                    digits += exponent;
                }
            }
            char* end = nullptr;
            token_.number = std::strtod(digits.c_str(), &end);
            if (!end || *end || IsWordPart(text_[at_])) return Fail();
            token_.kind = Token::Number;
        } else {
            // Tried before the single characters, so that "<=" does not come out as "<" and "=".
            static const char16_t* const kTwo[] = {u"<>", u"!=", u"<=", u">="};
            for (const char16_t* two : kTwo) {
                if (c == two[0] && text_[at_ + 1] == two[1]) {
                    token_.kind = Token::Symbol;
                    token_.text = two;
                    at_ += 2;
                    return;
                }
            }
            if (std::u16string(u"=<>(),.-+").find(c) == std::u16string::npos) return Fail();
            token_.kind = Token::Symbol;
            token_.text.assign(1, c);
            ++at_;
        }
    }
    // Keeps the first error code and turns the token into End, so that keyword and symbol tests
    // fail from then on and the callers unwind without reading more.
    void Fail() {
        if (!error_) error_ = 1;
        token_ = Token{};
        token_.kind = Token::End;
    }
    bool IsSymbol(const char16_t* s) const { return token_.kind == Token::Symbol && token_.text == s; }
    bool IsKeyword(const char* word) const { return token_.kind == Token::Word && SameWord(token_.text, word); }
    bool Accept(const char* word) {
        if (!IsKeyword(word)) return false;
        Next();
        return true;
    }
    bool Expect(const char16_t* symbol) {
        if (!IsSymbol(symbol)) {
            if (!error_) error_ = 1;
            return false;
        }
        Next();
        return true;
    }

    // Hands out an index rather than a pointer, because push_back may move the nodes.
    int Add(Node node) {
        nodes_.push_back(std::move(node));
        return int(nodes_.size() - 1);
    }
    // Code 2 marks nesting that is too deep, apart from code 1 for syntax.
    bool Deep(int depth) {
        if (depth <= kMaxDepth) return false;
        error_ = 2;
        return true;
    }
    // Both operands of a logical operator are conditions, those of a
    // comparison values.
    bool Conditions(std::initializer_list<int> parts, bool wanted) {
        for (int p : parts) {
            // A negative index comes from an operand that has already set error_, so no code is
            // set here.
            if (p < 0) return false;
            if (nodes_[size_t(p)].Condition() != wanted) {
                if (!error_) error_ = 1;
                return false;
            }
        }
        return true;
    }

    // ------------------------------------------------------------ grammar
    int Or(int depth) {
        // And needs no depth check of its own: it is reached only through Or, at the same depth.
        if (Deep(depth)) return -1;
        return Chain(depth, "OR", Node::Or, &Parser::And);
    }
    // Precedence comes from this nesting: "a = 1 OR b = 2 AND c = 3" groups the last two first,
    // and NOT binds tighter than AND.
    int And(int depth) { return Chain(depth, "AND", Node::And, &Parser::Not); }
    // Operands joined by one logical keyword, left to right.
    int Chain(int depth, const char* keyword, Node::Kind kind, int (Parser::*operand)(int)) {
        // The left operand is checked for being a condition only when a keyword follows. A lone
        // value passes through unchanged, which lets "(a) = 1" work although the parentheses were
        // read by Or.
        int left = (this->*operand)(depth);
        while (!error_ && IsKeyword(keyword)) {
            Next();
            int right = (this->*operand)(depth);
            if (!Conditions({left, right}, true)) return -1;
            left = Add(N(kind, {}, 0, {left, right}));
        }
        return error_ ? -1 : left;
    }
    int Not(int depth) {
        if (Deep(depth)) return -1;
        if (Accept("NOT")) {
            // Recurses for "NOT NOT x". The operand is a whole predicate, so "NOT a = 1" negates
            // the comparison and not a.
            int operand = Not(depth + 1);
            if (!Conditions({operand}, true)) return -1;
            return Add(N(Node::Not, {}, 0, {operand}));
        }
        return Predicate(depth);
    }
    // Reads a value and then looks for an operator after it. Each operator form checks that its
    // operands are values, so "(a = 1) = 2" is refused.
    int Predicate(int depth) {
        int left = Primary(depth + 1);
        if (error_ || left < 0) return -1;
        static const char16_t* const kCompare[] = {u"=", u"<>", u"!=", u"<", u"<=", u">", u">="};
        for (const char16_t* op : kCompare) {
            if (!IsSymbol(op)) continue;
            Next();
            int right = Primary(depth + 1);
            if (!Conditions({left, right}, false)) return -1;
            return Add(N(Node::Compare, op, 0, {left, right}));
        }
        if (IsKeyword("IS")) {
            Next();
            bool negated = Accept("NOT");
            if (!Accept("NULL")) return Fail(), -1;
            if (!Conditions({left}, false)) return -1;
            Node n = N(Node::IsNull, {}, 0, {left});
            n.negated = negated;
            return Add(std::move(n));
        }
        // This NOT follows the value, as in "a NOT IN (1, 2)". It is kept as a flag on the node,
        // while a leading NOT becomes a node of its own.
        bool negated = false;
        if (IsKeyword("NOT")) {
            Next();
            negated = true;
            if (!IsKeyword("IN") && !IsKeyword("LIKE")) return Fail(), -1;
        }
        if (Accept("IN")) {
            if (!Conditions({left}, false) || !Expect(u"(")) return -1;
            Node n = N(Node::In, {}, 0, {left});
            n.negated = negated;
            // At least one item is needed, since Primary fails on the closing parenthesis of "IN
            // ()". Items can be columns or function calls as well as literals.
            do {
                int item = Primary(depth + 1);
                if (!Conditions({item}, false)) return -1;
                n.args.push_back(item);
            } while (!error_ && IsSymbol(u",") && (Next(), true));
            if (!Expect(u")")) return -1;
            return Add(std::move(n));
        }
        if (Accept("LIKE")) {
            int pattern = Primary(depth + 1);
            if (!Conditions({left, pattern}, false)) return -1;
            Node n = N(Node::Like, {}, 0, {left, pattern});
            n.negated = negated;
            if (Accept("ESCAPE")) {
                // The escape must be a text literal of exactly one UTF-16 unit.
                if (token_.kind != Token::Text || token_.text.size() != 1) return Fail(), -1;
                n.escape = token_.text[0];
                Next();
            }
            return Add(std::move(n));
        }
        // No operator followed. The result may be a bare value or a condition from parentheses;
        // whoever asked for it checks which one it needs.
        return left;
    }
    int Primary(int depth) {
        if (Deep(depth) || error_) return -1;
        if (IsSymbol(u"(")) {
            Next();
            // Starts again at the loosest operator, so the parentheses may hold a full condition
            // or a single value.
            int inner = Or(depth);
            if (error_ || !Expect(u")")) return -1;
            return inner;
        }
        if (IsSymbol(u"-") || IsSymbol(u"+")) {
            bool minus = token_.text == u"-";
            Next();
            // A sign is accepted only directly before a number literal. "-a" and "--1" fail, as
            // there is no arithmetic.
            if (token_.kind != Token::Number) return Fail(), -1;
            double value = minus ? -token_.number : token_.number;
            Next();
            return Add(N(Node::Number, {}, value));
        }
        switch (token_.kind) {
            case Token::Number: {
                double value = token_.number;
                Next();
                return Add(N(Node::Number, {}, value));
            }
            case Token::Text: {
                std::u16string value = token_.text;
                Next();
                return Add(N(Node::Text, value));
            }
            case Token::Quoted:
                return Column(token_.text);
            case Token::Word: {
                if (IsKeyword("NULL")) {
                    Next();
                    return Add(N(Node::Null));
                }
                // Reserved words cannot be bare column names, but a quoted name skips this test
                // because it has its own token kind.
                static const char* const kReserved[] = {"AND", "OR", "NOT", "IN", "LIKE", "IS", "ESCAPE"};
                for (const char* word : kReserved)
                    if (IsKeyword(word)) return Fail(), -1;
                // Copied before Next, which overwrites token_.
                std::u16string name = token_.text;
                Next();
                if (IsSymbol(u"(")) return Function(name, depth);
                return Column(name, false);
            }
            default:
                return Fail(), -1;
        }
    }
    // A column: the name read, then any further dotted parts.
    int Column(std::u16string name, bool advance = true) {
        // A quoted name arrives still as the current token; a bare word has been passed already,
        // to look for a parenthesis.
        if (advance) Next();
        while (!error_ && IsSymbol(u".")) {
            Next();
            if (token_.kind != Token::Word && token_.kind != Token::Quoted) return Fail(), -1;
            name += u'.';
            name += token_.text;
            Next();
        }
        if (error_) return -1;
        // Each column is listed once regardless of case, in its first spelling. The node keeps the
        // spelling used at its own place.
        bool listed = false;
        for (const String& c : columns_)
            if (c.CompareNoCase(name.c_str()) == 0) listed = true;
        if (!listed) columns_.push_back(String(name));
        return Add(N(Node::Column, name));
    }
    int Function(const std::u16string& name, int depth) {
        Next();  // the parenthesis
        Node n = N(SameWord(name, "UPPER") ? Node::Upper : SameWord(name, "LOWER") ? Node::Lower : Node::Other, name);
        if (!IsSymbol(u")")) {
            do {
                int arg = Primary(depth + 1);
                if (!Conditions({arg}, false)) return -1;
                n.args.push_back(arg);
            } while (!error_ && IsSymbol(u",") && (Next(), true));
        }
        if (!Expect(u")")) return -1;
        // An unknown function, or UPPER or LOWER without exactly one argument, does not stop the
        // parse, so a later syntax error still wins with code 1. Otherwise the result is code 8,
        // which Evaluate refuses, so ValueOf may read args[0] without a check.
        if (n.kind == Node::Other || n.args.size() != 1) unsupported_ = true;
        return Add(std::move(n));
    }

    const char16_t* text_;
    size_t at_ = 0;
    Token token_;
    LONG error_ = 0;
    bool unsupported_ = false;
    std::vector<Node>& nodes_;
    std::vector<String>& columns_;
};

// ---------------------------------------------------------------- values
struct Value {
    enum Kind { Null, Number, Text } kind = Null;
    double number = 0;
    std::u16string text;
};

// Spaces and tabs around the number are allowed, but the rest must be used up entirely: " 12 "
// reads as 12, while "12a", an empty text and an infinite result do not.
bool ReadsAsNumber(const std::u16string& text, double* number) {
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F) return false;
        narrow.push_back(char(c));
    }
    size_t start = narrow.find_first_not_of(" \t");
    size_t end = narrow.find_last_not_of(" \t");
    if (start == std::string::npos) return false;
    narrow = narrow.substr(start, end - start + 1);
    char* stop = nullptr;
    *number = std::strtod(narrow.c_str(), &stop);
    return stop && !*stop && std::isfinite(*number);
}

Tri FromBool(bool b) { return b ? Tri::True : Tri::False; }

// -1, 0 or 1; false when the two do not compare.
bool Order(const Value& a, const Value& b, int* order) {
    if (a.kind == Value::Null || b.kind == Value::Null) return false;
    double x = a.number, y = b.number;
    if (a.kind == Value::Text && b.kind == Value::Text) {
        *order = a.text < b.text ? -1 : a.text > b.text ? 1 : 0;
        return true;
    }
    if (a.kind == Value::Text && !ReadsAsNumber(a.text, &x)) return false;
    if (b.kind == Value::Text && !ReadsAsNumber(b.text, &y)) return false;
    *order = x < y ? -1 : x > y ? 1 : 0;
    return true;
}

// % any run, _ one unit; escape makes the next unit literal. Backtracks
// only to the last %, so the work stays near text × pattern at worst.
bool Matches(const std::u16string& text, const std::u16string& pattern, char16_t escape) {
    // starP is the last % seen and starT the place in the text where its run currently ends. On a
    // mismatch that run grows by one unit and matching resumes after the %. For "abcb" and "%b",
    // the first b matches too early, the run grows to "abc", and the last b completes the match.
    size_t t = 0, p = 0, starP = std::u16string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            char16_t c = pattern[p];
            // An escape unit at the very end has nothing to protect, so it falls through and is
            // treated like any other pattern unit.
            if (escape && c == escape && p + 1 < pattern.size()) {
                if (text[t] == pattern[p + 1]) {
                    ++t;
                    p += 2;
                    continue;
                }
            } else if (c == '%') {
                starP = p++;
                starT = t;
                continue;
            } else if (c == '_' || c == text[t]) {
                ++t;
                ++p;
                continue;
            }
        }
        // Without an earlier % there is no run to lengthen, so the mismatch is final.
        if (starP == std::u16string::npos) return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

// Walks the node table for one row. Condition handles the logical kinds and ValueOf the value
// kinds. A failed column read sets hr and yields Null, so the walk finishes, and the caller must
// look at hr before using the answer.
class Evaluator {
public:
    Evaluator(const std::vector<Node>& nodes, IRow* row) : nodes_(nodes), row_(row) {}
    HRESULT hr = S_OK;

    Tri Condition(int index) {
        const Node& n = nodes_[size_t(index)];
        switch (n.kind) {
            case Node::And: {
                // Both sides are evaluated even when the first decides, so a column that cannot be
                // read on either side still fails the evaluation.
                Tri a = Condition(n.args[0]), b = Condition(n.args[1]);
                if (a == Tri::False || b == Tri::False) return Tri::False;
                return a == Tri::True && b == Tri::True ? Tri::True : Tri::Unknown;
            }
            case Node::Or: {
                Tri a = Condition(n.args[0]), b = Condition(n.args[1]);
                if (a == Tri::True || b == Tri::True) return Tri::True;
                return a == Tri::False && b == Tri::False ? Tri::False : Tri::Unknown;
            }
            case Node::Not: {
                Tri a = Condition(n.args[0]);
                return a == Tri::Unknown ? a : FromBool(a == Tri::False);
            }
            case Node::IsNull:
                // Never Unknown: this test is how a clause can ask about nulls at all.
                return FromBool((ValueOf(n.args[0]).kind == Value::Null) != n.negated);
            case Node::Compare: {
                int order = 0;
                if (!Order(ValueOf(n.args[0]), ValueOf(n.args[1]), &order)) return Tri::Unknown;
                const std::u16string& op = n.text;
                if (op == u"=") return FromBool(order == 0);
                if (op == u"<>" || op == u"!=") return FromBool(order != 0);
                if (op == u"<") return FromBool(order < 0);
                if (op == u"<=") return FromBool(order <= 0);
                if (op == u">") return FromBool(order > 0);
                return FromBool(order >= 0);
            }
            case Node::In: {
                Value v = ValueOf(n.args[0]);
                // An item that does not compare makes the result Unknown, but the search goes on,
                // since a later match still decides. 2 IN (1, NULL, 2) is True, and 3 IN (1, NULL)
                // is Unknown, as is its NOT IN form.
                Tri found = Tri::False;
                for (size_t i = 1; i < n.args.size() && found != Tri::True; ++i) {
                    int order = 0;
                    if (!Order(v, ValueOf(n.args[i]), &order)) found = Tri::Unknown;
                    else if (order == 0) found = Tri::True;
                }
                if (found == Tri::Unknown || !n.negated) return found;
                return FromBool(found == Tri::False);
            }
            case Node::Like: {
                Value v = ValueOf(n.args[0]), pattern = ValueOf(n.args[1]);
                if (v.kind == Value::Null || pattern.kind == Value::Null) return Tri::Unknown;
                // Numbers are matched through their text form, so 125 is LIKE '12%'. The match is
                // case-sensitive unless the clause applies UPPER or LOWER.
                return FromBool(Matches(AsText(v), AsText(pattern), n.escape) != n.negated);
            }
            default:
                return Tri::Unknown;
        }
    }

private:
    static std::u16string AsText(const Value& v) {
        if (v.kind == Value::Text) return v.text;
        char buffer[32];
        // Fifteen significant digits hide binary rounding: 0.1 gives "0.1" and 12 gives "12" with
        // no decimal point.
        std::snprintf(buffer, sizeof buffer, "%.15g", v.number);
        return std::u16string(buffer, buffer + std::strlen(buffer));
    }
    Value ValueOf(int index) {
        const Node& n = nodes_[size_t(index)];
        Value v;
        switch (n.kind) {
            case Node::Number:
                v.kind = Value::Number;
                v.number = n.number;
                return v;
            case Node::Text:
                v.kind = Value::Text;
                v.text = n.text;
                return v;
            case Node::Upper:
            case Node::Lower: {
                v = ValueOf(n.args[0]);
                if (v.kind == Value::Null) return v;
                // A number becomes text here, so UPPER(5) is the text "5". It then compares with
                // another text by code unit, not by amount.
                std::u16string text = AsText(v);
                String s(text);
                if (n.kind == Node::Upper) s.MakeUpper();
                else s.MakeLower();
                v.kind = Value::Text;
                v.text = s.str();
                return v;
            }
            case Node::Column:
                return ColumnValue(n.text);
            default:
                return v;
        }
    }
    Value ColumnValue(const std::u16string& name) {
        Value v;
        size_t dot = name.rfind(u'.');
        // Only the part after the last dot is looked up, so "T.Name" searches the row for "Name"
        // and the qualifier is not checked.
        BString field(dot == std::u16string::npos ? name.c_str() : name.c_str() + dot + 1);
        ComPtr<IFields> fields;
        LONG at = -1;
        if (FAILED(row_->get_Fields(&fields)) || !fields || FAILED(fields->FindField(field, &at)) || at < 0) {
            // Remembered rather than returned, because ValueOf has no way to report a failure.
            // Nothing resets it during the walk.
            hr = E_FAIL;
            return v;
        }
        Variant value;
        if (FAILED(row_->get_Value(at, &value))) {
            hr = E_FAIL;
            return v;
        }
        switch (value.vt) {
            case VT_NULL:
            case VT_EMPTY:
                return v;
            case VT_BSTR:
                v.kind = Value::Text;
                v.text = TextOf(value.bstrVal).str();
                return v;
            default: {
                // Other types go through a conversion to double. One that cannot be converted
                // leaves the value Null, with no error set.
                Variant number;
                if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8))) {
                    v.kind = Value::Number;
                    v.number = number.dblVal;
                }
                return v;
            }
        }
    }

    const std::vector<Node>& nodes_;
    IRow* row_;
};

}  // namespace

// Parses at once, so the code and the column list are settled before any row is seen. Nodes are
// allocated without throwing, and Evaluate checks for null.
SqlQuery::SqlQuery(const WCHAR* clause) : nodes_(new (std::nothrow) std::vector<Node>) {
    if (!nodes_) return;
    try {
        Parser parser(clause, *nodes_, columns_);
        root_ = parser.Parse(&code_);
        // After a syntax or depth error the list may be partial, so it is dropped. With code 8 the
        // whole clause was read and the columns are kept.
        if (code_ == 1 || code_ == 2) columns_.clear();
    } catch (const std::bad_alloc&) {
        code_ = 1;
        columns_.clear();
    }
}

SqlQuery::~SqlQuery() { delete nodes_; }

HRESULT SqlQuery::Evaluate(IRow* row, bool* holds) const {
    if (!holds) return E_POINTER;
    *holds = false;
    if (!row) return E_POINTER;
    // Only a clause parsed with code 0 can be evaluated; code 8 is refused here too.
    if (code_ != 0 || !nodes_ || root_ < 0) return E_UNEXPECTED;
    try {
        // A new evaluator for each call keeps one row's failure from reaching the next.
        Evaluator evaluator(*nodes_, row);
        Tri answer = evaluator.Condition(root_);
        if (FAILED(evaluator.hr)) return evaluator.hr;
        *holds = answer == Tri::True;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
