// The script engine against Python 3 itself: thousands of generated
// expressions of the notation, with arguments of every kind, run by both;
// values and errors must agree. Python runs as a separate program
// (tests/platform/script/python_oracle.py); it is never linked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <rapidjson/document.h>

#include "engine_test_util.h"

namespace {

using namespace kscript_test;

std::string Hex(double d) {
    unsigned char bytes[8];
    std::memcpy(bytes, &d, 8);
    char out[17];
    for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    return out;
}

// The engine's answer in the oracle's words.
std::string Words(IScriptEngine* engine, const std::string& code, const std::vector<Variant>& args) {
    std::u16string text = String::FromUtf8(code).str();
    // A refused text returns here, before Run, so the f of an earlier case in the same engine
    // cannot answer for this one.
    if (FAILED(engine->AddCode(BString(text.c_str(), UINT(text.size()))))) return "syntax";
    SAFEARRAY* array = ArgumentArray(args);
    Variant result;
    HRESULT hr = engine->Run(BString(u"f"), &array, &result);
    // Destroyed before the result is looked at, so the error return below does not leak the
    // arguments.
    SafeArrayDestroy(array);
    if (FAILED(hr)) return "error";
    // NaNs may differ in sign and payload bits without differing in meaning, so they share one
    // word; other doubles must match in their bits.
    if (result.vt == VT_R8) return std::isnan(result.dblVal) ? "float nan" : "float " + Hex(result.dblVal);
    return Describe(result);
}

// Random expressions of the notation over the parameters p0..p2.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Builds the text by recursion: depth falls by one per level, and about a quarter of the nodes
    // end early as leaves. Operands are pasted in without parentheses, so "p0 + 1" as the left
    // side of "* 2" becomes "p0 + 1 * 2", which engine and Python must both group by precedence.
    std::string Expression(int depth) {
        if (depth == 0 || Chance(0.25)) return Leaf();
        switch (random_() % 7) {
        case 0:
        case 1: return Expression(depth - 1) + " " + Pick({"+", "-", "*", "/", "%"}) + " " + Expression(depth - 1);
        case 2: return Pick({"-", "+"}) + Pick({"", " "}) + Expression(depth - 1);
        case 3: {
            std::string s = Expression(depth - 1);
            int n = 1 + int(random_() % 2);
            // Two rounds give a chain such as "a < b < c", which Python reads as "a < b and b <
            // c", not as a comparison with the first result.
            for (int i = 0; i < n; ++i) s += " " + Pick({"<", "<=", ">", ">=", "==", "!="}) + " " + Expression(depth - 1);
            return s;
        }
        case 4:
            if (Chance(0.15)) return "math.log(" + Expression(depth - 1) + ", " + Expression(depth - 1) + ")";
            return "math." +
                   Pick({"fabs", "tan", "atan", "cos", "exp", "trunc", "floor", "log", "sin", "sqrt"}) + "(" +
                   Expression(depth - 1) + ")";
        default: return "(" + Expression(depth - 1) + ")";
        }
    }

    std::string Leaf() {
        switch (random_() % 6) {
        case 0: return std::to_string(random_() % 10);
        case 1:
            // The last two literals sit near the ends of a double's range, so products of them
            // soon overflow or underflow.
            return Pick({"0.0", "2.5", ".5", "5.", "1e3", "1E-3", "3.25e1", "0.1", "7.0", "1e308", "4.9e-324"});
        case 2: return Pick({"\"ab\"", "\"\"", "\"b\"", "\"\xC3\xA9\""});
        default: return "p" + std::to_string(random_() % 3);
        }
    }

    // Makes one argument in two forms that must stay equal: the returned Variant is for the
    // engine, kind and value are for Python. For "none" the value is left unwritten, so the caller
    // passes a fresh string.
    Variant Argument(std::string* kind, std::string* value) {
        switch (random_() % 6) {
        case 0: *kind = "none"; return Variant();
        case 1: {
            bool b = Chance(0.5);
            *kind = "bool";
            *value = b ? "true" : "false";
            return Variant(b);
        }
        case 2: {
            // Cast before the subtraction, because the generator's result is unsigned and 0 - 20
            // would wrap. The range is -20 to 20.
            LONG i = LONG(random_() % 41) - 20;
            *kind = "int";
            *value = std::to_string(i);
            return Variant(i);
        }
        case 3: {
            const char16_t* texts[] = {u"ab", u"", u"b", u"10"};
            const char16_t* t = texts[random_() % 4];
            *kind = "str";
            *value = String(t).ToUtf8();
            return Variant(t);
        }
        default: {
            // These travel to Python as hex bits, since JSON has no number for infinity or NaN and
            // decimal text could lose the exact value.
            const double values[] = {0.0, -0.0, 1.5, -2.25, 100.0, 1e-9, 3.0, std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), std::nan(""), 1e300, 0.1};
            double d = values[random_() % std::size(values)];
            *kind = "float";
            *value = Hex(d);
            return Variant(d);
        }
        }
    }

private:
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    // Returns std::string so that two picks can be joined with +. The list must not be empty, as
    // its size is the divisor.
    std::string Pick(std::initializer_list<const char*> options) {
        return *(options.begin() + random_() % options.size());
    }
    // Expression, Leaf and Argument draw from this one sequence, so an added draw changes the
    // cases after it.
    std::mt19937 random_;
};

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

struct Case {
    std::string code;
    // args and variants describe the same parameters in the same order, as text for Python and as
    // values for the engine.
    std::vector<std::pair<std::string, std::string>> args;
    std::vector<Variant> variants;
};

// Python's answers to the cases, or a reason it could not run.
std::vector<std::string> AskPython(const std::vector<Case>& cases, std::string* problem) {
    std::string python = GRIVEX_PYTHON;
    if (python.empty()) {
        *problem = "python3 was not found when the build was configured";
        // An empty list differs in size from the cases, so the caller's size check fails and
        // prints the problem.
        return {};
    }
    std::string in = std::string(GRIVEX_BINARY_DIR) + "/script-oracle-cases.json";
    std::string out = std::string(GRIVEX_BINARY_DIR) + "/script-oracle-results.json";
    {
        // The enclosing block closes the stream, which flushes the file before Python opens it.
        std::ofstream f(in, std::ios::trunc);
        f << "[";
        for (size_t i = 0; i < cases.size(); ++i) {
            f << (i ? ",\n" : "") << "{\"name\": \"f\", \"code\": " << Quoted(cases[i].code) << ", \"args\": [";
            for (size_t a = 0; a < cases[i].args.size(); ++a) {
                const auto& [kind, value] = cases[i].args[a];
                // Null, booleans and integers go bare, texts and float bits quoted: ["int", -4]
                // but ["float", "000000000000f83f"].
                f << (a ? ", " : "") << "[\"" << kind << "\", "
                  << (kind == "none" || kind == "bool" || kind == "int" ? (kind == "none" ? "null" : value)
                                                                        : Quoted(value))
                  << "]";
            }
            f << "]}";
        }
        f << "]\n";
    }
    // Standard error is joined to the pipe, so that a Python traceback reaches the failure
    // message.
    std::string command = "'" + python + "' '" + GRIVEX_PYTHON_ORACLE + "' '" + in + "' '" + out + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string printed;
    char buffer[1024];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    // The -1 of a failed popen does not count as a normal exit, so the next test reports it too.
    int status = pipe ? pclose(pipe) : -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *problem = "the oracle failed: " + printed;
        return {};
    }
    std::ifstream f(out);
    std::stringstream content;
    content << f.rdbuf();
    rapidjson::Document document;
    document.Parse(content.str().c_str());
    std::vector<std::string> answers;
    // A text that does not parse leaves the document null, so this catches broken JSON as well.
    if (!document.IsArray()) {
        *problem = "the oracle wrote no array";
        return {};
    }
    for (const auto& a : document.GetArray()) answers.emplace_back(a.GetString(), a.GetStringLength());
    std::remove(in.c_str());
    std::remove(out.c_str());
    return answers;
}

TEST(ScriptOracleTest, GeneratedExpressionsAgreeWithPython) {
    Generator generate(20240607);
    std::vector<Case> cases;
    for (int i = 0; i < 4000; ++i) {
        Case c;
        c.code = "import math\r\ndef f ( p0,p1,p2 ):\r\n    return " + generate.Expression(1 + i % 4) + "\r\n";
        for (int a = 0; a < 3; ++a) {
            std::string kind, value;
            c.variants.push_back(generate.Argument(&kind, &value));
            c.args.emplace_back(kind, value);
        }
        cases.push_back(std::move(c));
    }
    // Hand-picked corners besides.
    for (const char* body : {"007", "00", "0.07", "1e", "1 <> 2", "\"a\" \"b\"", "\"a\"\"b\" * 2", "-p0", "p0 p1", "math.pi", "math.nope(1)", "math",
                             "math.sqrt", "nope", "\"a\" % 1",
                             "9223372036854775807 + 1", "-9223372036854775807 - 1", "9223372036854775808",
                             "99999999999 * 99999999999", "1e400", "-1e400 * 0", "1e-400", "4611686018427387904 / 3", "9223372036854775807 / 3", "-9223372036854775807 / 9223372036854775806", "1 / 9007199254740993", "9007199254740993 / 9007199254740995",
                             "9007199254740993 / 1", "9007199254740993 == 9007199254740992.0", "math.trunc(1e300)",
                             "math.floor(-0.5)", "math.log(0)", "math.log(-1.5)", "math.log(1, 1)", "math.log(8, 0.5)",
                             "math.exp(1000)", "math.sqrt(-0.0)", "math.tan(1e308)", "-7 % 2.5", "7 % -0.0",
                             "\"b\" < \"ab\" < \"abc\"", "1 < 2 > 1 != 3", "None == None", "p0 == None",
                             "1 < \"a\"", "1 > 2 < \"a\"", "True + True", "~5", "math.fabs(True)"}) {
        Case c;
        c.code = std::string("import math\r\ndef f ( p0,p1,p2 ):\r\n    return ") + body + "\r\n";
        // In the bodies above p0 is 3, p1 is -4 and p2 is 0.
        for (LONG v : {LONG(3), LONG(-4), LONG(0)}) {
            c.variants.push_back(Variant(v));
            c.args.emplace_back("int", std::to_string(v));
        }
        cases.push_back(std::move(c));
    }

    // Integers beyond a double's 53 bits divided: rounded once, as Python does.
    std::mt19937_64 wide(7);
    for (int i = 0; i < 400; ++i) {
        // A shift of at least 1 clears the top bit, so the cast cannot turn negative; shifts of 1
        // to 40 leave 63 to 24 bits. The sign is minus where i is a multiple of 3.
        int64_t a = int64_t(wide() >> (1 + i % 40)) * (i % 3 ? 1 : -1);
        // Setting the lowest bit keeps the divisor from being zero.
        int64_t b = int64_t(wide() >> (1 + (i / 7) % 60)) | 1;
        Case c;
        c.code = "import math\r\ndef f ( p0,p1,p2 ):\r\n    return " + std::to_string(a) + " / " + std::to_string(b) + "\r\n";
        // The body uses no parameter, but f still takes three.
        for (int k = 0; k < 3; ++k) {
            c.variants.push_back(Variant());
            c.args.emplace_back("none", "");
        }
        cases.push_back(std::move(c));
    }

    std::string problem;
    std::vector<std::string> expected = AskPython(cases, &problem);
    // Must stop the test here, as the loop below indexes expected by case number.
    ASSERT_EQ(cases.size(), expected.size()) << problem;

    IScriptEngine* engine = NewEngine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(S_OK, engine->put_Language(BString(u"Python")));
    size_t mismatches = 0;
    std::map<std::string, int> kinds;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string got = Words(engine, cases[i].code, cases[i].variants);
        // The first word is the kind: "float 0000..." counts as float. Without a space find gives
        // npos and the whole word, such as "error", is the key.
        kinds[got.substr(0, got.find(' '))]++;
        // The count rises for each mismatch, but the details are printed for the first 20.
        if (got != expected[i] && ++mismatches <= 20) {
            std::string args;
            for (const auto& [k, v] : cases[i].args) args += " " + k + ":" + v;
            ADD_FAILURE() << cases[i].code << "with" << args << "\n  engine: " << got << "\n  python: " << expected[i];
        }
    }
    engine->Release();
    EXPECT_EQ(0u, mismatches);
    // The generated cases reach every kind of answer.
    for (const char* kind : {"float", "int", "bool", "str", "none", "error", "syntax"}) EXPECT_GT(kinds[kind], 0) << kind;
}

}  // namespace
