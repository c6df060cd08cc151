// The script engine: the language it takes, the code it compiles and
// refuses, redefinition, the arguments and results it converts, its
// bounds, and what of Python it leaves out.
#include <gtest/gtest.h>

#include "engine_test_util.h"

namespace {

using namespace kscript_test;

// Gives each test a fresh engine that already has its language, without which AddCode fails. Tests
// share no definitions, but calls within one test do, since they use the same engine.
class ScriptEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = NewEngine();
        ASSERT_TRUE(engine_);
        ASSERT_EQ(S_OK, engine_->put_Language(BString(u"Python")));
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed assertion, so the pointer may still be
        // null.
        if (engine_) engine_->Release();
    }
    // Compiles body as the return expression of a function f and runs it, replacing whatever was
    // defined before. The answer is "syntax" when compiling fails and "error" when running fails
    // with the result left empty; a failed run that still filled the result reads "error with a
    // value" and so fails these tests too.
    std::string Eval(const std::u16string& body, const std::vector<Variant>& args = {},
                     const std::u16string& parameters = u"") {
        return Evaluate(engine_, FunctionCode(parameters, body), args);
    }
    IScriptEngine* engine_ = nullptr;
};

TEST(ScriptEngineLanguageTest, OnlyPythonIsTaken) {
    IScriptEngine* engine = NewEngine();
    ASSERT_TRUE(engine);
    // No language yet: no code either.
    EXPECT_EQ(E_FAIL, engine->AddCode(BString(FunctionCode(u"", u"1").c_str())));
    // The name is matched exactly, including case: "python" is refused although "Python" is taken.
    for (const char16_t* other : {u"VBScript", u"python", u"Python3", u""})
        EXPECT_EQ(E_INVALIDARG, engine->put_Language(BString(other)));
    EXPECT_EQ(E_INVALIDARG, engine->put_Language(nullptr));
    // The refusals must not have set a language by accident, so code is still turned away.
    EXPECT_EQ(E_FAIL, engine->AddCode(BString(FunctionCode(u"", u"1").c_str())));
    EXPECT_EQ(S_OK, engine->put_Language(BString(u"Python")));
    EXPECT_EQ("int 1", Evaluate(engine, FunctionCode(u"", u"1")));
    // A refused language later changes nothing.
    EXPECT_EQ(E_INVALIDARG, engine->put_Language(BString(u"JScript")));
    EXPECT_EQ("int 2", Evaluate(engine, FunctionCode(u"", u"2")));
    engine->Release();
}

TEST_F(ScriptEngineTest, TakesTheShapeOfCodeTheExpressionWrites) {
    // All rows go through one engine, so a refused row must not spoil the next. The accepted rows
    // vary line ends, indentation, blank lines and a trailing comma; the refused ones mostly
    // differ from an accepted shape in a single point.
    const std::pair<const char16_t*, const char*> codes[] = {
        {u"import math\r\ndef kelo__CalResult ( kelo__3,kelo__5 ):\r\n    return kelo__3 / math.sqrt(kelo__5)\r\n",
         "ok"},
        {u"import math\ndef f ( ):\n\treturn 1\n", "ok"},         // LF, a tab
        {u"import math\r\ndef f():\r\n    return\r\n", "ok"},     // nothing returned
        {u"\r\nimport math\r\n\r\ndef f(a,):\r\n  return a # a comment\r\n\r\n", "ok"},
        {u"import math\r\ndef f ( ):\r\nreturn 1\r\n", "refused"},  // no indentation
        {u" import math\r\ndef f ( ):\r\n    return 1\r\n", "refused"},
        {u"def f ( ):\r\n    return 1\r\n", "refused"},
        {u"import math\r\ndef f ( ):\r\n    return 1\r\n    return 2\r\n", "refused"},
        {u"import math\r\ndef f ( ):\r\n    return 1\r\nimport os\r\n", "refused"},
        {u"import math\r\ndef f ( ):\r\n    x = 1\r\n", "refused"},
        {u"import math\r\ndef f ( a, a ):\r\n    return 1\r\n", "refused"},
        {u"import math\r\ndef if ( ):\r\n    return 1\r\n", "refused"},
        {u"import math as m\r\ndef f ( ):\r\n    return 1\r\n", "refused"},
        {u"import math\r\ndef f ( ): return 1\r\n", "refused"},
        {u"import math\r\ndef f ( ):\r\n    return 1;\r\n", "refused"},
        {u"import math\r\ndef f ( ):\r\n    return (1\r\n", "refused"},
        {u"import math\r\ndef f ( ):\r\n    return 1\\\r\n", "refused"},
        {u"", "refused"},
    };
    for (const auto& [code, expected] : codes) {
        HRESULT hr = engine_->AddCode(BString(code));
        // Compares as std::string because == on two char pointers would compare addresses.
        EXPECT_EQ(std::string(expected) == "ok" ? S_OK : E_FAIL, hr) << String(code).ToUtf8();
    }
    // A NUL in the code.
    std::u16string nul = u"import math\r\ndef f ( ):\r\n    return \"a";
    // Added on its own because a NUL inside the literal would end the string there.
    nul += u'\0';
    nul += u"\"\r\n";
    // The length is passed explicitly; otherwise the code would be cut at the NUL and refused for
    // the unclosed text instead.
    EXPECT_EQ(E_FAIL, engine_->AddCode(BString(nul.c_str(), UINT(nul.size()))));
}

TEST_F(ScriptEngineTest, EachDefinitionReplacesTheLastAndARefusedOneLeavesIt) {
    EXPECT_EQ("int 1", Eval(u"1"));
    EXPECT_EQ(S_OK, engine_->AddCode(BString(u"import math\r\ndef g ( a ):\r\n    return a * 2\r\n")));
    // The dangling + makes this fail to compile, so g has to remain the current function, and 21 *
    // 2 = 42 below proves it does.
    EXPECT_EQ(E_FAIL, engine_->AddCode(BString(u"import math\r\ndef h ( ):\r\n    return +\r\n")));
    SAFEARRAY* array = ArgumentArray({Variant(LONG(21))});
    Variant result;
    EXPECT_EQ(S_OK, engine_->Run(BString(u"g"), &array, &result));
    EXPECT_EQ("int 42", Describe(result));
    // The function of the previous definition is gone; names are exact.
    result.Clear();
    EXPECT_EQ(E_FAIL, engine_->Run(BString(u"f"), &array, &result));
    // A failed run leaves the result empty, so callers find no stale or partial value in it.
    EXPECT_EQ(VT_EMPTY, result.vt);
    EXPECT_EQ(E_FAIL, engine_->Run(BString(u"G"), &array, &result));
    EXPECT_EQ(E_POINTER, engine_->Run(BString(u"g"), &array, nullptr));
    // Run leaves the array with the caller: the same one served every call above and is freed
    // once, here.
    SafeArrayDestroy(array);
}

TEST_F(ScriptEngineTest, ArgumentsAreReadByTheArraysBounds) {
    const std::u16string code = FunctionCode(u"a,b", u"a - b");
    ASSERT_EQ(S_OK, engine_->AddCode(BString(code.c_str())));
    // Takes over the array it is given and destroys it after the run, so each call below needs a
    // new one.
    auto run = [&](SAFEARRAY* array) {
        Variant result;
        HRESULT hr = engine_->Run(BString(u"f"), &array, &result);
        SafeArrayDestroy(array);
        return FAILED(hr) ? std::string("error") : Describe(result);
    };
    EXPECT_EQ("int 7", run(ArgumentArray({Variant(LONG(10)), Variant(LONG(3))})));
    EXPECT_EQ("int 7", run(ArgumentArray({Variant(LONG(10)), Variant(LONG(3))}, 0)));
    // The elements sit at indices -5 and -4. Subtraction depends on order, so 7 also proves that
    // the element at the lower bound becomes a.
    EXPECT_EQ("int 7", run(ArgumentArray({Variant(LONG(10)), Variant(LONG(3))}, -5)));
    EXPECT_EQ("error", run(ArgumentArray({Variant(LONG(10))})));  // too few
    EXPECT_EQ("error", run(ArgumentArray({Variant(LONG(1)), Variant(LONG(2)), Variant(LONG(3))})));
    // Not a 1-D array of VARIANT, or no array at all.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {1, 1}};
    EXPECT_EQ("error", run(SafeArrayCreate(VT_VARIANT, 2, bounds)));
    // Uses just the first bound, two elements from index 1. The count fits f's two parameters, so
    // the element type is what gets refused.
    EXPECT_EQ("error", run(SafeArrayCreate(VT_I4, 1, bounds)));
    Variant result;
    EXPECT_EQ(E_FAIL, engine_->Run(BString(u"f"), nullptr, &result));
    // A valid pointer to a null array, as opposed to the null pointer passed just before.
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(E_FAIL, engine_->Run(BString(u"f"), &none, &result));
}

// Builds a variant of a given type by setting the tag first and then letting the callback fill the
// matching union member. The callback is a plain function pointer, so the lambdas passed in cannot
// capture.
Variant Typed(VARTYPE vt, void (*set)(VARIANT&)) {
    Variant v;
    v.vt = vt;
    set(v);
    return v;
}

TEST_F(ScriptEngineTest, VariantsBecomePythonValuesAndBack) {
    // Each value is passed as a and returned unchanged. Types narrow on the way back: every
    // integer row must return as VT_I8, VT_R4 and VT_DATE as VT_R8, and VT_NULL as VT_EMPTY.
    // Floats are compared in hexadecimal form, which is exact: 1.5 is 0x1.8p+0.
    const std::pair<Variant, const char*> rows[] = {
        {Variant(), "none"},
        {Typed(VT_NULL, [](VARIANT&) {}), "none"},
        {Variant(true), "bool True"},
        {Typed(VT_I1, [](VARIANT& v) { v.cVal = -5; }), "int -5"},
        {Typed(VT_UI1, [](VARIANT& v) { v.bVal = 200; }), "int 200"},
        {Variant(SHORT(-7)), "int -7"},
        {Typed(VT_UI2, [](VARIANT& v) { v.uiVal = 60000; }), "int 60000"},
        {Variant(LONG(-70000)), "int -70000"},
        {Typed(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }), "int 4000000000"},
        {Typed(VT_I8, [](VARIANT& v) { v.llVal = -(int64_t(1) << 40); }), "int -1099511627776"},
        {Typed(VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }), "float 0x1.8p+0"},
        {Variant(2.5), "float 0x1.4p+1"},
        {Typed(VT_DATE, [](VARIANT& v) { v.date = 45000.25; }), "float 0x1.5f908p+15"},
        {Variant(u"txt"), "str txt"},
        // No Python value for these.
        {Typed(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 10000; }), "error"},
        {Typed(VT_UI8, [](VARIANT& v) { v.ullVal = ~uint64_t(0); }), "error"},
    };
    for (const auto& [value, expected] : rows) EXPECT_EQ(expected, Eval(u"a", {value}, u"a")) << expected;
    // What the value is, not only how it comes back.
    EXPECT_EQ("error", Eval(u"a + 1", {Variant()}, u"a"));           // None in arithmetic
    EXPECT_EQ("bool True", Eval(u"a == None", {Variant()}, u"a"));
    EXPECT_EQ("int 2", Eval(u"a + 1", {Variant(true)}, u"a"));       // a bool is an integer
    // Dividing two integers gives a float: 3 / 2 is 1.5, not 1.
    EXPECT_EQ("float 0x1.8p+0", Eval(u"a / 2", {Variant(LONG(3))}, u"a"));
    EXPECT_EQ("str txttxt", Eval(u"a * 2", {Variant(u"txt")}, u"a"));
    // A true comparison is VT_BOOL -1.
    SAFEARRAY* array = ArgumentArray({});
    Variant r;
    ASSERT_EQ(S_OK, engine_->AddCode(BString(FunctionCode(u"", u"1 < 2").c_str())));
    ASSERT_EQ(S_OK, engine_->Run(BString(u"f"), &array, &r));
    EXPECT_EQ(VT_BOOL, r.vt);
    // Looks at the raw field because a variant true has all bits set; a plain 1 would not count as
    // VARIANT_TRUE.
    EXPECT_EQ(VARIANT_TRUE, r.boolVal);
    SafeArrayDestroy(array);
}

// Repeats a whole piece, which the string constructor can do just for a single character. A count
// of zero or less gives an empty text.
std::u16string Repeat(const std::u16string& piece, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

TEST_F(ScriptEngineTest, BoundsAreRefusedCleanly) {
    // Nesting deeper than the engine takes is refused when compiled.
    std::u16string deep = std::u16string(99, u'(') + u"1" + std::u16string(99, u')');
    // 99 levels must still compile, so the limit lies somewhere between that and the 5000 levels
    // refused below, whether made of parentheses, minus signs or calls.
    EXPECT_EQ("int 1", Eval(deep));
    std::u16string deeper = std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')');
    EXPECT_EQ("syntax", Eval(deeper));
    EXPECT_EQ("syntax", Eval(std::u16string(5000, u'-') + u"1"));
    EXPECT_EQ("syntax", Eval(Repeat(u"math.sqrt(", 5000) + u"1" + std::u16string(5000, u')')));
    // A long flat expression is no nesting.
    std::u16string sum = u"1";
    // 1 plus 3000 further ones gives 3001. Length alone must not count towards the nesting limit.
    for (int i = 0; i < 3000; ++i) sum += u" + 1";
    EXPECT_EQ("int 3001", Eval(sum));
    // Code longer than the engine takes.
    EXPECT_EQ("syntax", Eval(u"\"" + std::u16string(70000, u'x') + u"\""));
    // Texts grow only so far.
    EXPECT_EQ("error", Eval(u"\"ab\" * 1000000"));
    // Each half would be 1,000,000 characters and the joined text 2,000,000, so joining is no way
    // round the limit on repetition.
    EXPECT_EQ("error", Eval(u"(\"ab\" * 500000) + (\"ab\" * 500000)"));
    // Texts of 524288 characters are still allowed. Comparing them gives True, which counts as 1,
    // so the result is a short number and not the text itself.
    EXPECT_EQ("int 524288", Eval(u"(\"a\" * 524288 == \"a\" * 524288) * 524288"));
    // Integers are 64-bit.
    EXPECT_EQ("error", Eval(u"9223372036854775807 + 1"));
    // This is 2^63 - 1, the largest value that fits. The literal is accepted, while adding 1 fails
    // at run time instead of wrapping to a negative number.
    EXPECT_EQ("int 9223372036854775807", Eval(u"9223372036854775807"));
}

// What Python takes but the notation has no use for is refused when
// compiled (or, for text formatting, when run).
TEST_F(ScriptEngineTest, WhatIsBeyondTheNotation) {
    // Expecting "syntax" pins the refusal to AddCode; a body that compiled and then failed in Run
    // would answer "error" and fail here.
    for (const char16_t* body : {u"1_000", u"0x10", u"2j", u"1 ** 2", u"7 // 2", u"(1, 2)", u"1, 2", u"1 if 1 else 2",
                                 u"not 1", u"1 and 2", u"1 or 2", u"1 in 2", u"1 is 2", u"[1]", u"{1}", u"'a'",
                                 u"r\"a\"", u"\"\\n\"", u"\"\"\"a\"\"\"", u"lambda: 1", u"1 << 2", u"1 & 2", u"x := 1"})
        EXPECT_EQ("syntax", Eval(body)) << String(body).ToUtf8();
    // The % operator and the call below do compile, so both failures come from Run.
    EXPECT_EQ("error", Eval(u"\"%s\" % 1"));
    EXPECT_EQ("error", Eval(u"abs(1)"));  // no builtins
}

}  // namespace
