/*
 * Turns a three-line script into a tree of nodes and evaluates that tree for given arguments.
 * Program::Parse splits the code into lines, tokenizes each and lets a recursive-descent Parser
 * build the tree of the returned expression. Program::Call then walks it through Eval, which hands
 * operators to Binary, UnaryOf and Compare and function calls to CallMath. Refused code makes
 * Parse return false, while a fault during evaluation leaves Call as a ScriptError carrying the
 * name of a Python exception.
 */
#include "program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kscript {

// ---------------------------------------------------------------- tree

struct Node {
    // In Chain and Compare nodes kids has exactly one entry more than ops, and ops[k - 1] stands
    // between kids[k - 1] and kids[k]. An Attribute's only kid is its owner. A Call's first kid is
    // the callee, and the others are its arguments in order.
    enum class Kind { Constant, Parameter, Name, Unary, Chain, Compare, Attribute, Call } kind = Kind::Constant;
    Value constant;
    // The parser only marks such a literal, and Eval raises the error when it reaches it. Code
    // containing 9223372036854775808 therefore parses and fails when called.
    bool tooBig = false;  // an integer literal beyond 64 bits
    // The position in the parameter list, and so in the vector handed to Call.
    size_t index = 0;     // Parameter
    std::u16string name;  // Name, Attribute
    std::vector<std::u16string> ops;  // Unary: one; Chain: between the kids; Compare: between the kids
    std::vector<std::unique_ptr<Node>> kids;
};

// These members are defined below Node because destroying or replacing the tree needs the complete
// type.
Program::Program() = default;
Program::~Program() = default;
Program::Program(Program&&) noexcept = default;
Program& Program::operator=(Program&&) noexcept = default;

namespace {

std::u16string Str(std::u16string_view v) { return std::u16string(v); }

// A decimal literal beyond a double's range: infinite when its magnitude is
// large, zero when it is small.
double OutOfRange(const std::string& literal) {
    size_t e = literal.find_first_of("eE");
    std::string mantissa = literal.substr(0, e);
    long exponent = e == std::string::npos ? 0 : std::strtol(literal.c_str() + e + 1, nullptr, 10);
    // A literal without a point is treated as if the point followed its last digit, so for 1e400
    // this is 1.
    size_t point = std::min(mantissa.find('.'), mantissa.size());
    size_t first = mantissa.find_first_of("123456789");
    // Counts how far the leading nonzero digit stands before the point, or negatively after it.
    // For 1e400 that is 1, and 1 + 400 gives infinity; for 0.001e-400 it is 1 - 4 = -3, and -3 -
    // 400 gives zero.
    long magnitude = first < point ? long(point - first) : -long(first - point);
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// ---------------------------------------------------------------- parser

class Parser {
public:
    // The parser keeps a view of the line and a reference to the parameters, so both must outlive
    // it.
    Parser(std::u16string_view line, std::vector<Token> tokens, const std::vector<std::u16string>& parameters)
        : line_(line), tokens_(std::move(tokens)), parameters_(parameters) {
        // A comment ends the line.
        if (!tokens_.empty() && tokens_.back().kind == TokenKind::Comment) tokens_.pop_back();
    }

    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ >= tokens_.size(); }
    bool Take(TokenKind kind, std::u16string_view text) {
        // On a mismatch the position stays where it was, which lets callers try one alternative
        // after another.
        if (AtEnd() || tokens_[pos_].kind != kind || tokens_[pos_].Text(line_) != text) return false;
        ++pos_;
        return true;
    }
    bool TakeOperator(std::u16string_view op) { return Take(TokenKind::Operator, op); }
    // A name that is no keyword.
    bool TakeIdentifier(std::u16string* name) {
        if (AtEnd() || tokens_[pos_].kind != TokenKind::Name || IsKeyword(tokens_[pos_].Text(line_))) return false;
        *name = Str(tokens_[pos_++].Text(line_));
        return true;
    }
    bool Fail() { return ok_ = false; }

    // The lowest precedence level: comparisons over arithmetic. A null return means failure, and
    // depth_ is then not restored, because the whole parse is given up.
    std::unique_ptr<Node> Expression() {
        if (++depth_ > kMaxNesting) return Failed();
        auto first = Arithmetic();
        if (!first) return nullptr;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Compare;
        node->kids.push_back(std::move(first));
        for (;;) {
            std::u16string op;
            // Once op is set the remaining candidates are not tried, so each round consumes a
            // single operator. Tokens are already cut longest first, so the order of "<" and "<="
            // does not matter.
            for (const char16_t* candidate : {u"<", u"<=", u">", u">=", u"==", u"!="})
                if (op.empty() && TakeOperator(candidate)) op = candidate;
            if (op.empty()) break;
            auto next = Arithmetic();
            if (!next) return nullptr;
            node->ops.push_back(op);
            node->kids.push_back(std::move(next));
        }
        --depth_;
        // A lone operand is returned without its Compare node. This is needed for correct results:
        // Eval answers True for a Compare with no operators, which would replace the value of a
        // plain expression.
        return node->ops.empty() ? std::move(node->kids[0]) : std::move(node);
    }

private:
    std::unique_ptr<Node> Failed() {
        ok_ = false;
        return nullptr;
    }
    // Parses one level of left-associative operators, with next supplying the operands of the
    // level that binds tighter. The operands stay side by side in one node and are combined from
    // the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
    template <class Next>
    std::unique_ptr<Node> ChainOf(std::initializer_list<const char16_t*> operators, Next next) {
        auto first = (this->*next)();
        if (!first) return nullptr;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Chain;
        node->kids.push_back(std::move(first));
        for (;;) {
            std::u16string op;
            for (const char16_t* candidate : operators)
                if (op.empty() && TakeOperator(candidate)) op = candidate;
            if (op.empty()) break;
            auto operand = (this->*next)();
            if (!operand) return nullptr;
            node->ops.push_back(op);
            node->kids.push_back(std::move(operand));
        }
        return node->ops.empty() ? std::move(node->kids[0]) : std::move(node);
    }
    // Precedence follows from which level calls which: in 7 - 2 * 3 Term has already gathered 2 *
    // 3 when the subtraction gets its right side, giving 1. Operators in neither list, such as
    // "**" or "//", end the expression and make Parse refuse the line.
    std::unique_ptr<Node> Arithmetic() { return ChainOf({u"+", u"-"}, &Parser::Term); }
    std::unique_ptr<Node> Term() { return ChainOf({u"*", u"/", u"%"}, &Parser::Unary); }
    std::unique_ptr<Node> Unary() {
        for (const char16_t* op : {u"-", u"+", u"~"}) {
            if (TakeOperator(op)) {
                // Each sign recurses once, so a long run of them must count towards the nesting
                // bound just as parentheses do.
                if (++depth_ > kMaxNesting) return Failed();
                // The operand is taken before any binary operator is seen, so -7 % 3 is (-7) % 3.
                auto operand = Unary();
                --depth_;
                if (!operand) return nullptr;
                auto node = std::make_unique<Node>();
                node->kind = Node::Kind::Unary;
                node->ops.push_back(op);
                node->kids.push_back(std::move(operand));
                return node;
            }
        }
        return Primary();
    }
    std::unique_ptr<Node> Primary() {
        auto node = Atom();
        // Each suffix wraps what was read so far. For math.sqrt(x) the name becomes the kid of an
        // Attribute, and that node becomes the first kid of a Call.
        while (node) {
            if (TakeOperator(u".")) {
                auto attribute = std::make_unique<Node>();
                attribute->kind = Node::Kind::Attribute;
                if (!TakeIdentifier(&attribute->name)) return Failed();
                attribute->kids.push_back(std::move(node));
                node = std::move(attribute);
            } else if (TakeOperator(u"(")) {
                // A nested call uses two levels of the bound, one here and one in the Expression
                // that reads its argument.
                if (++depth_ > kMaxNesting) return Failed();
                auto call = std::make_unique<Node>();
                call->kind = Node::Kind::Call;
                call->kids.push_back(std::move(node));
                // The closing parenthesis is tested before each argument, so both f() and a
                // trailing comma, as in f(a,), are accepted. A comma with nothing before it fails
                // in Expression.
                while (!TakeOperator(u")")) {
                    auto argument = Expression();
                    if (!argument) return nullptr;
                    call->kids.push_back(std::move(argument));
                    if (TakeOperator(u")")) break;
                    if (!TakeOperator(u",")) return Failed();
                }
                --depth_;
                node = std::move(call);
            } else {
                break;
            }
        }
        return node;
    }
    std::unique_ptr<Node> Atom() {
        if (AtEnd()) return Failed();
        const Token& t = tokens_[pos_];
        auto node = std::make_unique<Node>();
        if (t.kind == TokenKind::Number) {
            if (!t.plainDecimal) return Failed();
            ++pos_;
            std::string digits;
            // A plain decimal literal has only ASCII characters, so narrowing them loses nothing.
            for (char16_t c : t.Text(line_)) digits += char(c);
            const char* first = digits.data();
            const char* last = first + digits.size();
            if (t.isFloat) {
                node->constant.kind = Value::Kind::Float;
                auto [end, error] = std::from_chars(first, last, node->constant.f);
                // This error must be tested first: from_chars then stores no value, and the right
                // one has to be worked out from the digits.
                if (error == std::errc::result_out_of_range) {
                    node->constant.f = OutOfRange(digits);
                } else if (error != std::errc() || end != last) {
                    return Failed();
                }
            } else {
                node->constant.kind = Value::Kind::Int;
                auto [end, error] = std::from_chars(first, last, node->constant.i);
                node->tooBig = error == std::errc::result_out_of_range;
                if ((error != std::errc() && !node->tooBig) || end != last) return Failed();
            }
            return node;
        }
        if (t.kind == TokenKind::String) {
            node->constant.kind = Value::Kind::Str;
            // Neighbouring literals are one text.
            while (!AtEnd() && tokens_[pos_].kind == TokenKind::String) {
                const Token& s = tokens_[pos_++];
                if (!s.plainDoubleQuoted) return Failed();
                std::u16string_view text = s.Text(line_);
                // Drops the quote at each end. No escapes need decoding, since a literal with a
                // backslash was refused just above.
                node->constant.s += text.substr(1, text.size() - 2);
                if (node->constant.s.size() > kMaxTextLength) return Failed();
            }
            return node;
        }
        if (t.kind == TokenKind::Name) {
            std::u16string_view name = t.Text(line_);
            ++pos_;
            // These three are reserved words too, so they have to be recognised before the keyword
            // test refuses the rest.
            if (name == u"None" || name == u"True" || name == u"False") {
                node->constant.kind = name == u"None" ? Value::Kind::None : Value::Kind::Bool;
                node->constant.b = name == u"True";
                return node;
            }
            if (IsKeyword(name)) return Failed();
            // Parameters are looked up first, so one that is called math hides the module.
            for (size_t i = 0; i < parameters_.size(); ++i) {
                if (parameters_[i] == name) {
                    node->kind = Node::Kind::Parameter;
                    node->index = i;
                    return node;
                }
            }
            // Other names are accepted here and resolved only in Eval, so an unknown one is an
            // error of the call, not of the code.
            node->kind = Node::Kind::Name;
            node->name = Str(name);
            return node;
        }
        if (TakeOperator(u"(")) {
            if (TakeOperator(u")")) return Failed();  // an empty tuple
            auto inner = Expression();
            if (!inner) return nullptr;
            // A comma would make a tuple, which the engine has no use for.
            if (!TakeOperator(u")")) return Failed();
            return inner;
        }
        return Failed();
    }

    std::u16string_view line_;
    std::vector<Token> tokens_;
    const std::vector<std::u16string>& parameters_;
    size_t pos_ = 0;
    // Levels currently open: expressions, signs and argument lists. It bounds the recursion of the
    // parser.
    int depth_ = 0;
    bool ok_ = true;
};

// The logical lines of the code: blank and comment-only lines left out.
std::vector<std::u16string_view> Lines(std::u16string_view code) {
    std::vector<std::u16string_view> lines;
    size_t begin = 0;
    // The index runs one past the end so that a last line without a line break is still delivered.
    for (size_t i = 0; i <= code.size(); ++i) {
        if (i < code.size() && code[i] != u'\n' && code[i] != u'\r') continue;
        std::u16string_view line = code.substr(begin, i - begin);
        size_t text = line.find_first_not_of(u" \t\f");
        if (text != std::u16string_view::npos && line[text] != u'#') lines.push_back(line);
        // CR LF counts as one break; a CR or LF on its own also ends a line.
        if (i + 1 < code.size() && code[i] == u'\r' && code[i + 1] == u'\n') ++i;
        begin = i + 1;
    }
    return lines;
}

}  // namespace

bool Program::Parse(std::u16string_view code) {
    if (code.size() > kMaxCodeLength || code.find(u'\0') != std::u16string_view::npos) return false;
    std::vector<std::u16string_view> lines = Lines(code);
    // One line each for the import, the definition and the return. Since blank lines are gone,
    // indent always finds a character below.
    if (lines.size() != 3) return false;
    auto indent = [](std::u16string_view line) { return line.find_first_not_of(u" \t\f"); };
    auto tokens = [](std::u16string_view line) {
        std::vector<Token> t = TokenizeLine(line);
        // A refused line becomes an empty token list, and the first Take on it then fails. Looking
        // at the last token is enough because an Invalid one always ends the list.
        return t.empty() || t.back().kind != TokenKind::Invalid ? t : std::vector<Token>();
    };

    // import math
    std::vector<std::u16string> none;
    Parser import(lines[0], tokens(lines[0]), none);
    if (indent(lines[0]) != 0 || !import.Take(TokenKind::Name, u"import") || !import.Take(TokenKind::Name, u"math") ||
        !import.AtEnd())
        return false;

    // def NAME ( PARAMS ):
    Parser def(lines[1], tokens(lines[1]), none);
    std::u16string name;
    std::vector<std::u16string> parameters;
    if (indent(lines[1]) != 0 || !def.Take(TokenKind::Name, u"def") || !def.TakeIdentifier(&name) ||
        !def.TakeOperator(u"("))
        return false;
    while (!def.TakeOperator(u")")) {
        std::u16string p;
        if (!def.TakeIdentifier(&p)) return false;
        for (const std::u16string& q : parameters)
            if (q == p) return false;  // a parameter named twice
        parameters.push_back(p);
        // As in a call, a trailing comma is allowed: after "a," the loop condition itself takes
        // the closing parenthesis.
        if (def.TakeOperator(u")")) break;
        if (!def.TakeOperator(u",")) return false;
    }
    if (!def.TakeOperator(u":") || !def.AtEnd()) return false;

    //     return EXPR
    Parser body(lines[2], tokens(lines[2]), parameters);
    if (indent(lines[2]) == 0 || !body.Take(TokenKind::Name, u"return")) return false;
    std::unique_ptr<Node> expression;
    // A bare return leaves the tree null, and Call then hands back a default Value.
    if (!body.AtEnd()) {
        expression = body.Expression();
        // Leftover tokens refuse the code, so a valid beginning such as the 1 in "1 if x else 2"
        // is not accepted as the whole expression.
        if (!expression || !body.Ok() || !body.AtEnd()) return false;
    }
    // The members change only after all three lines were accepted, so a failed parse leaves the
    // program as it was.
    name_ = std::move(name);
    parameters_ = std::move(parameters);
    body_ = std::move(expression);
    return true;
}

// ---------------------------------------------------------------- values

namespace {

using Kind = Value::Kind;

// Never returns, which lets the functions below end in it without a value.
[[noreturn]] void Raise(const char* what) { throw ScriptError{what}; }

// Bool counts as a number and as an integer, as in Python: True + True is the integer 2.
bool IsNumber(const Value& v) { return v.kind == Kind::Bool || v.kind == Kind::Int || v.kind == Kind::Float; }
bool IsInteger(const Value& v) { return v.kind == Kind::Bool || v.kind == Kind::Int; }
int64_t AsInt(const Value& v) { return v.kind == Kind::Bool ? (v.b ? 1 : 0) : v.i; }
// An integer beyond 2^53 may be rounded here, which is why Compare and Binary handle integer
// operands separately where exactness counts.
double AsFloat(const Value& v) { return v.kind == Kind::Float ? v.f : double(AsInt(v)); }

Value Int(int64_t i) {
    Value v;
    v.kind = Kind::Int;
    v.i = i;
    return v;
}
Value Float(double f) {
    Value v;
    v.kind = Kind::Float;
    v.f = f;
    return v;
}
Value Bool(bool b) {
    Value v;
    v.kind = Kind::Bool;
    v.b = b;
    return v;
}
Value Text(std::u16string s) {
    if (s.size() > kMaxTextLength) Raise("MemoryError");
    Value v;
    v.kind = Kind::Str;
    v.s = std::move(s);
    return v;
}

// -1, 0 or 1; an integer against a float exactly, as Python compares them.
int CompareIntFloat(int64_t i, double f) {
    if (std::isinf(f)) return f > 0 ? -1 : 1;
    double fi = double(i);
    // Rounding keeps order, so when the rounded integer differs from f the exact one lies on the
    // same side.
    if (fi != f) return fi < f ? -1 : 1;
    // An integer near the upper limit rounds to 2^63 and can equal f here, although every 64-bit
    // integer is smaller. Returning now also keeps the cast below within range.
    if (f >= 9223372036854775808.0) return -1;
    int64_t whole = int64_t(f);
    // Both are whole and exact now. For 9007199254740993 against 9007199254740992.0 the rounded
    // values are equal, and this line still gives 1.
    return i < whole ? -1 : i > whole ? 1 : 0;
}

// Texts compare by code point.
int CompareText(const std::u16string& a, const std::u16string& b) {
    size_t i = 0, j = 0;
    auto next = [](const std::u16string& s, size_t* k) -> uint32_t {
        uint32_t c = s[(*k)++];
        // A surrogate pair is joined before comparing, because by UTF-16 units U+10000, which
        // starts with D800, would sort before U+FF5E. A lone surrogate counts with its own value.
        if (c >= 0xD800 && c <= 0xDBFF && *k < s.size() && s[*k] >= 0xDC00 && s[*k] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[(*k)++]) - 0xDC00);
        return c;
    };
    while (i < a.size() && j < b.size()) {
        uint32_t x = next(a, &i), y = next(b, &j);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter comes first: "ab" < "abc".
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

bool Compare(const Value& a, const std::u16string& op, const Value& b) {
    const bool equality = op == u"==" || op == u"!=";
    int order = 0;
    bool unordered = false;  // NaN on a side
    if (IsNumber(a) && IsNumber(b)) {
        if (IsInteger(a) && IsInteger(b)) {
            order = AsInt(a) < AsInt(b) ? -1 : AsInt(a) > AsInt(b) ? 1 : 0;
        } else if (a.kind == Kind::Float && b.kind == Kind::Float) {
            unordered = std::isnan(a.f) || std::isnan(b.f);
            order = a.f < b.f ? -1 : a.f > b.f ? 1 : 0;
        } else if (a.kind == Kind::Float) {
            unordered = std::isnan(a.f);
            // CompareIntFloat takes the integer first, so with the float on the left the answer is
            // negated.
            order = unordered ? 0 : -CompareIntFloat(AsInt(b), a.f);
        } else {
            unordered = std::isnan(b.f);
            order = unordered ? 0 : CompareIntFloat(AsInt(a), b.f);
        }
    } else if (a.kind == Kind::Str && b.kind == Kind::Str) {
        order = CompareText(a.s, b.s);
    } else if (equality) {
        // Values of unlike kinds are simply unequal, so None == 0 is False, while an ordering
        // between them raises TypeError. Two functions are the same when their names are.
        bool same = a.kind == b.kind && (a.kind == Kind::None || a.kind == Kind::Module ||
                                         (a.kind == Kind::Function && a.s == b.s));
        return (op == u"==") == same;
    } else {
        Raise("TypeError");
    }
    // With NaN on a side only "!=" holds, even for NaN against itself.
    if (unordered) return op == u"!=";
    if (op == u"<") return order < 0;
    if (op == u"<=") return order <= 0;
    if (op == u">") return order > 0;
    if (op == u">=") return order >= 0;
    if (op == u"==") return order == 0;
    return order != 0;
}

Value Repeat(const std::u16string& s, int64_t n) {
    if (n <= 0 || s.empty()) return Text(u"");
    // Dividing the limit instead of multiplying the sizes keeps the check itself from overflowing.
    if (uint64_t(n) > kMaxTextLength / s.size()) Raise("MemoryError");
    std::u16string out;
    out.reserve(s.size() * size_t(n));
    for (int64_t k = 0; k < n; ++k) out += s;
    return Text(std::move(out));
}

// a / b rounded once to the nearest double (ties to even), as Python
// divides integers: directly when both are exact doubles, else by long
// division to 55 bits and a sticky bit.
double TrueDivide(int64_t a, int64_t b) {
    // Up to 2^53 in magnitude both conversions are exact, so the single division rounds only once.
    constexpr int64_t kExact = int64_t(1) << 53;
    if (a >= -kExact && a <= kExact && b >= -kExact && b <= kExact) return double(a) / double(b);
    const bool negative = (a < 0) != (b < 0);
    // Negating in unsigned arithmetic also covers the smallest 64-bit integer, whose magnitude
    // 2^63 does not fit an int64_t.
    uint64_t n = a < 0 ? 0 - uint64_t(a) : uint64_t(a);
    uint64_t d = b < 0 ? 0 - uint64_t(b) : uint64_t(b);
    if (n == 0) return negative ? -0.0 : 0.0;
    // Scale so that D <= N < 2 D; the quotient is then 2^shift * N / D.
    int shift = (63 - __builtin_clzll(n)) - (63 - __builtin_clzll(d));
    // Aligning the leading bits and the doublings below can need more than 64 bits.
    unsigned __int128 N = n, D = d;
    if (shift >= 0)
        D <<= shift;
    else
        N <<= -shift;
    // With the leading bits aligned the quotient lies between 1/2 and 2. Doubling N when it is
    // below D makes the first quotient bit a 1, so all 55 bits are significant.
    if (N < D) {
        N <<= 1;
        --shift;
    }
    uint64_t q = 0;  // 55 bits of N / D, the leading one first
    for (int i = 0; i < 55; ++i) {
        q <<= 1;
        if (N >= D) {
            N -= D;
            q |= 1;
        }
        N <<= 1;
    }
    uint64_t mantissa = q >> 2;
    uint64_t rest = q & 3;
    // The two low bits and the remainder left in N decide the rounding: above half goes up,
    // exactly half goes to the even mantissa. For 9007199254740993 / 1 the mantissa is 2^52, rest
    // is 2 and N is 0, so it stays and the result is 9007199254740992.0.
    if (rest > 2 || (rest == 2 && (N != 0 || (mantissa & 1)))) ++mantissa;
    // Rounding up a mantissa of all ones carries into a 54th bit, so it is halved and the exponent
    // raised.
    if (mantissa == (uint64_t(1) << 53)) {
        mantissa >>= 1;
        ++shift;
    }
    double result = std::ldexp(double(mantissa), shift - 52);
    return negative ? -result : result;
}

double FloatRemainder(double a, double b) {
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        // fmod takes the sign of a, while Python's remainder takes the sign of b: for -7.5 % 2.0
        // fmod gives -1.5, and adding 2.0 gives 0.5.
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

// Two integers stay exact for everything but "/"; a float on either side makes the whole operation
// one of doubles. Only the first character of op is looked at, which suffices because the parser
// puts nothing but + - * / % into a Chain.
Value Binary(const Value& a, const std::u16string& op, const Value& b) {
    const char16_t o = op[0];
    if (IsNumber(a) && IsNumber(b)) {
        if (IsInteger(a) && IsInteger(b)) {
            int64_t x = AsInt(a), y = AsInt(b), r = 0;
            switch (o) {
            case u'+':
                // Python's integers would grow here; these are 64-bit, so the call fails instead
                // of wrapping round.
                if (__builtin_add_overflow(x, y, &r)) Raise("OverflowError");
                return Int(r);
            case u'-':
                if (__builtin_sub_overflow(x, y, &r)) Raise("OverflowError");
                return Int(r);
            case u'*':
                if (__builtin_mul_overflow(x, y, &r)) Raise("OverflowError");
                return Int(r);
            case u'/':
                if (y == 0) Raise("ZeroDivisionError");
                return Float(TrueDivide(x, y));
            default:  // %
                if (y == 0) Raise("ZeroDivisionError");
                // Settled apart because the smallest 64-bit integer % -1 overflows in C++,
                // although the remainder is 0 for every x.
                if (y == -1) return Int(0);
                r = x % y;
                // C++ gives the remainder the sign of x, Python that of y: -7 % 3 is -1 at first
                // and becomes 2.
                if (r != 0 && ((r < 0) != (y < 0))) r += y;
                return Int(r);
            }
        }
        double x = AsFloat(a), y = AsFloat(b);
        switch (o) {
        case u'+': return Float(x + y);
        case u'-': return Float(x - y);
        case u'*': return Float(x * y);
        case u'/':
            if (y == 0.0) Raise("ZeroDivisionError");
            return Float(x / y);
        default:
            if (y == 0.0) Raise("ZeroDivisionError");
            return Float(FloatRemainder(x, y));
        }
    }
    if (o == u'+' && a.kind == Kind::Str && b.kind == Kind::Str) {
        // Checked before joining, so a text over the limit is never built.
        if (a.s.size() + b.s.size() > kMaxTextLength) Raise("MemoryError");
        return Text(a.s + b.s);
    }
    if (o == u'*' && a.kind == Kind::Str && IsInteger(b)) return Repeat(a.s, AsInt(b));
    if (o == u'*' && IsInteger(a) && b.kind == Kind::Str) return Repeat(b.s, AsInt(a));
    // Text formatting with "%" is not offered.
    Raise("TypeError");
}

Value UnaryOf(const std::u16string& op, const Value& v) {
    if (!IsNumber(v)) Raise("TypeError");
    if (op == u"~") {
        if (!IsInteger(v)) Raise("TypeError");
        return Int(~AsInt(v));
    }
    if (v.kind == Kind::Float) return Float(op == u"-" ? -v.f : v.f);
    int64_t i = AsInt(v);
    if (op == u"+") return Int(i);
    // The one integer whose negation does not fit in 64 bits.
    if (i == std::numeric_limits<int64_t>::min()) Raise("OverflowError");
    return Int(-i);
}

// ---------------------------------------------------------------- math

// The math module's checks of a libm result: NaN from a number is a domain
// error, an infinity from a finite number an overflow or a domain error.
double Checked(double x, double r, bool canOverflow) {
    // A NaN that was passed in comes back unchanged, while sqrt(-1) and sin(inf) create one and
    // raise ValueError. An infinity counts as an error only for a finite x, so exp(inf) stays inf
    // but exp(1000) raises OverflowError.
    if (std::isnan(r) && !std::isnan(x)) Raise("ValueError");
    if (std::isinf(r) && std::isfinite(x)) Raise(canOverflow ? "OverflowError" : "ValueError");
    return r;
}

double LogOf(const Value& v) {
    if (!IsNumber(v)) Raise("TypeError");
    if (IsInteger(v)) {
        // Integers are tested before the conversion to double; True is taken as 1 and gives 0.0.
        if (AsInt(v) <= 0) Raise("ValueError");
        return std::log(double(AsInt(v)));
    }
    double x = v.f;
    if (std::isnan(x)) return x;
    if (std::isinf(x)) {
        if (x > 0) return x;
        Raise("ValueError");
    }
    if (x <= 0.0) Raise("ValueError");
    return std::log(x);
}

// Shared by trunc and floor, which differ only in the function passed: -2.5 gives -2 or -3.
// Integers skip the rounding, so large ones lose no digits, and a Bool comes back as 0 or 1.
Value Whole(const Value& v, double (*round)(double)) {
    if (!IsNumber(v)) Raise("TypeError");
    if (IsInteger(v)) return Int(AsInt(v));
    if (std::isnan(v.f)) Raise("ValueError");
    if (std::isinf(v.f)) Raise("OverflowError");
    double w = round(v.f);
    // Integers are 64-bit here.
    if (w < -9223372036854775808.0 || w >= 9223372036854775808.0) Raise("OverflowError");
    return Int(int64_t(w));
}

Value CallMath(const std::u16string& name, const std::vector<Value>& args) {
    if (name == u"log") {
        if (args.empty() || args.size() > 2) Raise("TypeError");
        double num = LogOf(args[0]);
        if (args.size() == 1) return Float(num);
        double den = LogOf(args[1]);
        // A base of 1 has the logarithm 0, so log(x, 1) ends here instead of giving an infinity.
        if (den == 0.0) Raise("ZeroDivisionError");
        return Float(num / den);
    }
    if (args.size() != 1) Raise("TypeError");
    const Value& v = args[0];
    if (name == u"trunc") return Whole(v, std::trunc);
    if (name == u"floor") return Whole(v, std::floor);
    if (!IsNumber(v)) Raise("TypeError");
    double x = AsFloat(v);
    struct Function {
        const char16_t* name;
        double (*f)(double);
        bool canOverflow;
    };
    // Only functions of one number that return a float stand here; log, trunc and floor are
    // handled above because their arguments or results differ.
    static const Function functions[] = {
        {u"fabs", std::fabs, false}, {u"tan", std::tan, false}, {u"atan", std::atan, false},
        {u"cos", std::cos, false},   {u"exp", std::exp, true},  {u"sin", std::sin, false},
        {u"sqrt", std::sqrt, false},
    };
    for (const Function& f : functions)
        if (name == f.name) return Float(Checked(x, f.f(x), f.canOverflow));
    Raise("AttributeError");
}

// Decides which names the module has. A function added to CallMath must be listed here as well, or
// MathAttribute refuses it before it can be called.
bool IsMathFunction(const std::u16string& name) {
    for (const char16_t* f : {u"fabs", u"tan", u"atan", u"cos", u"exp", u"trunc", u"floor", u"log", u"sin", u"sqrt"})
        if (name == f) return true;
    return false;
}

Value MathAttribute(const std::u16string& name) {
    if (IsMathFunction(name)) {
        // A function value carries just its name, which Compare uses for equality and CallMath for
        // the dispatch.
        Value v;
        v.kind = Kind::Function;
        v.s = name;
        return v;
    }
    if (name == u"pi") return Float(3.141592653589793);
    if (name == u"e") return Float(2.718281828459045);
    if (name == u"tau") return Float(6.283185307179586);
    if (name == u"inf") return Float(std::numeric_limits<double>::infinity());
    if (name == u"nan") return Float(std::numeric_limits<double>::quiet_NaN());
    Raise("AttributeError");
}

Value Eval(const Node& n, const std::vector<Value>& args) {
    switch (n.kind) {
    case Node::Kind::Constant:
        if (n.tooBig) Raise("OverflowError");
        return n.constant;
    case Node::Kind::Parameter:
        // The index needs no check, because Call has already compared the number of arguments with
        // the number of parameters.
        return args[n.index];
    case Node::Kind::Name:
        if (n.name == u"math") {
            Value v;
            v.kind = Kind::Module;
            return v;
        }
        Raise("NameError");
    case Node::Kind::Unary:
        return UnaryOf(n.ops[0], Eval(*n.kids[0], args));
    case Node::Kind::Chain: {
        Value v = Eval(*n.kids[0], args);
        // Works from the left, and both operands are evaluated before an operator is applied. In 1
        // / 0 + y the division fails before y is read.
        for (size_t k = 1; k < n.kids.size(); ++k) v = Binary(v, n.ops[k - 1], Eval(*n.kids[k], args));
        return v;
    }
    case Node::Kind::Compare: {
        // a < b < c is a < b and b < c, b read once, c only when needed.
        Value left = Eval(*n.kids[0], args);
        for (size_t k = 1; k < n.kids.size(); ++k) {
            Value right = Eval(*n.kids[k], args);
            // The first false comparison ends the chain and later operands are not evaluated. For
            // 1 < 3 < 2 the first test holds, 3 moves to the left, and 3 < 2 gives False.
            if (!Compare(left, n.ops[k - 1], right)) return Bool(false);
            left = std::move(right);
        }
        return Bool(true);
    }
    case Node::Kind::Attribute: {
        Value owner = Eval(*n.kids[0], args);
        if (owner.kind != Kind::Module) Raise("AttributeError");
        return MathAttribute(n.name);
    }
    case Node::Kind::Call: {
        Value callee = Eval(*n.kids[0], args);
        std::vector<Value> values;
        for (size_t k = 1; k < n.kids.size(); ++k) values.push_back(Eval(*n.kids[k], args));
        // Tested after the arguments were evaluated, so an error inside an argument is raised
        // before the one for a callee that is no function.
        if (callee.kind != Kind::Function) Raise("TypeError");
        return CallMath(callee.s, values);
    }
    }
    Raise("SystemError");
}

}  // namespace

Value Program::Call(const std::vector<Value>& arguments) const {
    // Must come first, since Eval indexes the arguments by parameter position. It also applies to
    // a bare return, whose parameters still have to be matched.
    if (arguments.size() != parameters_.size()) Raise("TypeError");
    if (!body_) return Value();
    return Eval(*body_, arguments);
}

}  // namespace kscript
