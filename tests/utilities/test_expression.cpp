// The field expression through its interface, over tables of the
// data-access stand-in and a script engine that records what it is told:
// the code it writes byte for byte, its states, the worked examples, the
// refusals that keep anything but the notation from the engine, and its
// failures.
#include <gtest/gtest.h>

#include <cmath>

#include "../framework/module_lock_test.h"
#include "data_fixture.h"
#include "fake_table.h"
#include "platform/gdi.h"
#include "recording_script_engine.h"
#include "utilities/expression.h"
#include "xss_helpers.h"

namespace grivex::test {
namespace {

using datafix::AddRow;
using datafix::NewTable;
using datafix::Query;

class ExpressionTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        engines_ = ScopedRecordingEngines::Register(&log_);
        KgdiTestResetBeeps();
    }
    void TearDown() override {
        engines_->Revoke();
        EXPECT_EQ(0, FakeObjectsAlive());
        ModuleLockTest::TearDown();
    }

    // A new expression object holding text.
    Ref<IExpression> New(const std::u16string& text) {
        Ref<IExpression> e(NewObject<IExpression>(CLSID_Expression));
        EXPECT_TRUE(e);
        if (e) {
            EXPECT_EQ(S_OK, e->put_Expression(BString(text.c_str(), UINT(text.size()))));
        }
        return e;
    }
    static std::u16string CodeOf(IExpression* e) { return static_cast<Expression*>(e)->GeneratedCode().str(); }

    // Fields Pop and Area at indexes 3 and 5, and one stored row.
    Ref<ITable> Places() {
        return NewTable(u"Places", {{u"OBJECTID", keloFieldTypeOID},
                                    {u"Name", keloFieldTypeString},
                                    {u"Kind", keloFieldTypeInteger},
                                    {u"Pop", keloFieldTypeDouble},
                                    {u"Code", keloFieldTypeInteger},
                                    {u"Area", keloFieldTypeDouble}});
    }
    Ref<IRow> Place(ITable* table, Variant pop, Variant area) {
        return AddRow(table, {Variant(), Variant(u"x"), Variant(LONG(1)), pop, Variant(LONG(2)), area});
    }

    ScriptLog log_;
    ScopedRecordingEngines* engines_ = nullptr;
};

const std::u16string kHead = u"import math\r\ndef kelo__CalResult ( ";

TEST_F(ExpressionTest, FieldsBecomeParametersOfOnePythonFunction) {
    Ref<ITable> table = Places();
    Ref<IExpression> e = New(u"[Pop] / Sqr([Area])");
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_EQ(S_OK, e->Validate(table.get(), &valid));
    EXPECT_EQ(VARIANT_TRUE, valid);
    const std::u16string code = kHead + u"kelo__3,kelo__5 ):\r\n    return kelo__3 / math.sqrt(kelo__5)\r\n";
    EXPECT_EQ(code, CodeOf(e.get()));
    EXPECT_EQ(std::vector<std::u16string>{u"Python"}, log_.languages);
    EXPECT_EQ(std::vector<std::u16string>{code}, log_.codes);

    Ref<IRow> row = Place(table.get(), Variant(100.0), Variant(25.0));
    double result = 0;
    EXPECT_EQ(S_OK, e->Evaluate(row.get(), &result));
    EXPECT_EQ(20.0, result);
    ASSERT_EQ(1u, log_.runs.size());
    EXPECT_EQ(u"kelo__CalResult", log_.runs[0].name);
    EXPECT_EQ((std::vector<std::u16string>{u"100", u"25"}), log_.runs[0].arguments);
    // Each row is run; the code is compiled once.
    Ref<IRow> other = Place(table.get(), Variant(LONG(9)), Variant(LONG(81)));
    EXPECT_EQ(S_OK, e->Evaluate(other.get(), &result));
    EXPECT_EQ(1.0, result);
    EXPECT_EQ(1u, log_.codes.size());
    EXPECT_EQ(1, log_.created);
}

TEST_F(ExpressionTest, AConstantIsRunOnceAndKept) {
    Ref<IExpression> e = New(u"2 * 3");
    double result = 0;
    EXPECT_EQ(S_OK, e->Evaluate(nullptr, &result));
    EXPECT_EQ(6.0, result);
    EXPECT_EQ(kHead + u" ):\r\n    return 2 * 3\r\n", CodeOf(e.get()));
    result = 0;
    EXPECT_EQ(S_OK, e->Evaluate(nullptr, &result));
    EXPECT_EQ(S_OK, e->Evaluate(nullptr, &result));
    EXPECT_EQ(6.0, result);
    EXPECT_EQ(1u, log_.runs.size());
    EXPECT_TRUE(log_.runs[0].arguments.empty());
    // Validating clears the kept value: the next evaluation runs again.
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(S_OK, e->Validate(nullptr, &valid));
    EXPECT_EQ(S_OK, e->Evaluate(nullptr, &result));
    EXPECT_EQ(2u, log_.runs.size());
}

TEST_F(ExpressionTest, WorkedExamples) {
    Ref<ITable> table = Places();
    Ref<IRow> row = Place(table.get(), Variant(7.0), Variant(2.0));
    struct Example {
        const char16_t* text;
        const char16_t* parameters;
        const char16_t* body;  // null: Validate fails, nothing reaches the engine
        HRESULT validate;
        bool valid;
        HRESULT evaluate;
        double value;
    };
    const double quarterPi = std::atan(1.0);
    const Example examples[] = {
        // One parameter for a field named twice, in any case.
        {u"[Pop] + [pop]", u"kelo__3", u"kelo__3 + kelo__3", S_OK, true, S_OK, 14.0},
        // A "[" in a text is no reference.
        {u"\"[Pop]\" == \"[Pop]\"", u"", u"\"[Pop]\" == \"[Pop]\"", S_OK, true, S_OK, -1.0},
        // A reference the text ends in is left out; the engine decides.
        {u"5 + [Pop", u"", u"5 + ", S_OK, false, S_FALSE, 0.0},
        // Function names are replaced wherever they stand...
        {u"Atn(1)", u"", u"math.atan(1)", S_OK, true, S_OK, quarterPi},
        {u"aBs(-2) + SQR(9)", u"", u"math.fabs(-2) + math.sqrt(9)", S_OK, true, S_OK, 5.0},
        // ... so a word holding one becomes a name outside the notation.
        // Changed by a mend: "math.floorensity" used to be handed to the
        // engine; it is now refused before it.
        {u"Intensity", u"", nullptr, E_FAIL, false, S_FALSE, 0.0},
        {u"Log(8, 2) + Exp(0) + Fix(-2.5) + Int(-2.5)", u"", u"math.log(8, 2) + math.exp(0) + math.trunc(-2.5) + math.floor(-2.5)",
         S_OK, true, S_OK, 3.0 + 1.0 - 2.0 - 3.0},
        {u"Cos(0) + Sin(0) + Tan(0)", u"", u"math.cos(0) + math.sin(0) + math.tan(0)", S_OK, true, S_OK, 1.0},
        {u"[Area] % 3 - -[Pop] / 2", u"kelo__5,kelo__3", u"kelo__5 % 3 - -kelo__3 / 2", S_OK, true, S_OK, 5.5},
        {u"1 < [Pop] <= 7 != 0", u"kelo__3", u"1 < kelo__3 <= 7 != 0", S_OK, true, S_OK, -1.0},
        {u"\"12\"", u"", u"\"12\"", S_OK, true, S_OK, 12.0},   // a text the number reads
        {u"\"abc\"", u"", u"\"abc\"", S_OK, true, S_FALSE, 0.0},
        {u"1 / 0", u"", u"1 / 0", S_OK, true, S_FALSE, 0.0},
        {u"Sqr(-1)", u"", u"math.sqrt(-1)", S_OK, true, S_FALSE, 0.0},
        // A literal opened and never closed.
        {u"\"abc", u"", nullptr, E_FAIL, false, S_FALSE, 0.0},
        {u"[Nope] + 1", u"", nullptr, E_FAIL, false, S_FALSE, 0.0},
    };
    for (const Example& x : examples) {
        SCOPED_TRACE(String(x.text).ToUtf8());
        log_.codes.clear();
        Ref<IExpression> e = New(x.text);
        VARIANT_BOOL valid = VARIANT_TRUE;
        EXPECT_EQ(x.validate, e->Validate(table.get(), &valid));
        EXPECT_EQ(x.valid ? VARIANT_TRUE : VARIANT_FALSE, valid);
        if (x.body) {
            std::u16string code = kHead + x.parameters + u" ):\r\n    return " + x.body + u"\r\n";
            EXPECT_EQ(code, CodeOf(e.get()));
            EXPECT_EQ(std::vector<std::u16string>{code}, log_.codes);
        } else {
            EXPECT_TRUE(log_.codes.empty());
        }
        double result = -99;
        EXPECT_EQ(x.evaluate, e->Evaluate(row.get(), &result));
        if (x.evaluate == S_OK || x.valid) {
            EXPECT_DOUBLE_EQ(x.value, result);
        }
    }
    // The Intensity example: the code is formatted and kept, as the engine
    // would have been given it, but never handed over.
    Ref<IExpression> e = New(u"Intensity");
    VARIANT_BOOL valid = VARIANT_TRUE;
    log_.codes.clear();
    EXPECT_EQ(E_FAIL, e->Validate(table.get(), &valid));
    EXPECT_EQ(kHead + u" ):\r\n    return math.floorensity\r\n", CodeOf(e.get()));
    EXPECT_TRUE(log_.codes.empty());
}

TEST_F(ExpressionTest, StatesFollowTheTextAndTheValidations) {
    Ref<ITable> table = Places();
    Ref<IRow> row = Place(table.get(), Variant(4.0), Variant(1.0));
    Ref<IExpression> e = New(u"[Pop] * 2");
    double result = 0;
    // Without a row the expression that needs a field gives nothing...
    EXPECT_EQ(S_FALSE, e->Evaluate(nullptr, &result));
    EXPECT_EQ(0.0, result);
    // ... and with one it validates against the row's table.
    EXPECT_EQ(S_OK, e->Evaluate(row.get(), &result));
    EXPECT_EQ(8.0, result);
    size_t compiled = log_.codes.size();
    // The same text again keeps the compiled state; another clears it.
    EXPECT_EQ(S_OK, e->put_Expression(BString(u"[Pop] * 2")));
    EXPECT_EQ(S_OK, e->Evaluate(row.get(), &result));
    EXPECT_EQ(compiled, log_.codes.size());
    EXPECT_EQ(S_OK, e->put_Expression(BString(u"[Pop] * 3")));
    EXPECT_EQ(S_OK, e->Evaluate(row.get(), &result));
    EXPECT_EQ(12.0, result);
    EXPECT_EQ(compiled + 1, log_.codes.size());
    BString text;
    EXPECT_EQ(S_OK, e->get_Expression(&text));
    EXPECT_EQ(u"[Pop] * 3", std::u16string(text.get()));
    // A failed validation leaves it not compiled.
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(S_OK, e->put_Expression(BString(u"[Pop] *")));
    EXPECT_EQ(S_OK, e->Validate(table.get(), &valid));
    EXPECT_EQ(VARIANT_FALSE, valid);
    EXPECT_EQ(S_FALSE, e->Evaluate(row.get(), &result));
    // One engine all along.
    EXPECT_EQ(1, log_.created);
}

TEST_F(ExpressionTest, NullPointersAndEmptyText) {
    Ref<IExpression> e = New(u"");
    EXPECT_EQ(E_POINTER, e->get_Expression(nullptr));
    EXPECT_EQ(E_POINTER, e->Validate(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, e->Evaluate(nullptr, nullptr));
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, e->Validate(nullptr, &valid));
    EXPECT_EQ(VARIANT_FALSE, valid);
    EXPECT_EQ(S_OK, e->put_Expression(nullptr));
    EXPECT_EQ(E_FAIL, e->Validate(nullptr, &valid));
    BString text;
    EXPECT_EQ(S_OK, e->get_Expression(&text));
    EXPECT_EQ(0u, text.Length());
    // A field reference with no table.
    EXPECT_EQ(S_OK, e->put_Expression(BString(u"[Pop]")));
    EXPECT_EQ(E_FAIL, e->Validate(nullptr, &valid));
    EXPECT_EQ(0, log_.created);
}

// Whatever is not the notation never reaches the engine: a line break would
// add statements that compiling runs, and any other token would be Python
// outside the notation.
TEST_F(ExpressionTest, OnlyTheNotationReachesTheEngine) {
    Ref<ITable> table = Places();
    const char16_t* refused[] = {
        u"1\r\nimport os", u"1\nx = 2", u"1\r", u"2 ** 3", u"7 // 2", u"x = 1", u"1; 2", u"(lambda: 1)()",
        u"{1}", u"'a'", u"1 # note", u"1 @ 2", u"round(1)", u"math.sqrt(4)", u"None", u"True", u"\xE9", u"0x10", u"1_000", u"2j",
        u"\"a\\n\"", u"r\"a\"", u"\"\"\"a\"\"\"", u"1 & 2", u"~1", u"1 << 2", u"math.pi", u"math.hypot(1)",
        u"math.sqrt", u"kelo__4", u"1 <> 2", u"1 if 1 else 0", u"not 1", u"1 and 2", u"$", u"?", u"`1`",
        u"1 \\", u"\xA0" u"1", u"math . nope (1)", u"007",
    };
    for (const char16_t* text : refused) {
        SCOPED_TRACE(String(text).ToUtf8());
        Ref<IExpression> e = New(text);
        VARIANT_BOOL valid = VARIANT_TRUE;
        EXPECT_EQ(E_FAIL, e->Validate(table.get(), &valid));
        EXPECT_EQ(VARIANT_FALSE, valid);
        double result = -1;
        EXPECT_EQ(S_FALSE, e->Evaluate(nullptr, &result));
    }
    EXPECT_TRUE(log_.codes.empty());
    EXPECT_TRUE(log_.runs.empty());
    // The notation itself, spaced as one likes.
    const char16_t* taken[] = {u"1 + 2 * (3 - 4) / 5 % 6", u"1<2<=3>0>=-1==1!=2", u"\"a\" == \"a\"",
                               u"Sqr ( 4 )", u"Log(8,2)", u"\t3.5e1\f", u".5 + 5. + 0.0 + 1E-3", u"[Pop]",
                               u"-[Pop]", u"00"};
    for (const char16_t* text : taken) {
        SCOPED_TRACE(String(text).ToUtf8());
        Ref<IExpression> e = New(text);
        VARIANT_BOOL valid = VARIANT_FALSE;
        EXPECT_EQ(S_OK, e->Validate(table.get(), &valid));
    }
    EXPECT_EQ(std::size(taken), log_.codes.size());
}

// A FindField answer below 0 fails the substitution; a field's index is
// counted once per validation, whatever earlier validations used.
TEST_F(ExpressionTest, FieldIndexesAreThisValidationsOwn) {
    Ref<ITable> table = Places();
    Ref<IRow> row = Place(table.get(), Variant(3.0), Variant(10.0));
    Ref<IExpression> e = New(u"[Pop] + [Area]");
    VARIANT_BOOL valid = VARIANT_FALSE;
    ASSERT_EQ(S_OK, e->Validate(table.get(), &valid));
    EXPECT_EQ(S_OK, e->put_Expression(BString(u"[Area] - [Pop]")));
    ASSERT_EQ(S_OK, e->Validate(table.get(), &valid));
    EXPECT_EQ(VARIANT_TRUE, valid);
    EXPECT_EQ(kHead + u"kelo__5,kelo__3 ):\r\n    return kelo__5 - kelo__3\r\n", CodeOf(e.get()));
    double result = 0;
    EXPECT_EQ(S_OK, e->Evaluate(row.get(), &result));
    EXPECT_EQ(7.0, result);
    EXPECT_EQ((std::vector<std::u16string>{u"10", u"3"}), log_.runs.back().arguments);

    Ref<FakeFields> lying(new FakeFields({u"A", u"B"}, [](const std::u16string&) { return LONG(-1); }));
    Ref<FakeTable> fake(new FakeTable(lying.get()));
    Ref<IExpression> f = New(u"[B] + 1");
    EXPECT_EQ(E_FAIL, f->Validate(fake.get(), &valid));
    // More distinct indexes than the table has fields are still counted.
    Ref<FakeFields> counting(new FakeFields({u"A", u"a", u"B"}, [](const std::u16string& n) {
        return n == u"A" ? LONG(7) : n == u"a" ? LONG(8) : LONG(9);
    }));
    Ref<FakeTable> many(new FakeTable(counting.get()));
    Ref<IExpression> g = New(u"[a] + [B] + [A]");
    EXPECT_EQ(S_OK, g->Validate(many.get(), &valid));
    EXPECT_EQ(kHead + u"kelo__7,kelo__9 ):\r\n    return kelo__7 + kelo__9 + kelo__7\r\n", CodeOf(g.get()));
}

TEST_F(ExpressionTest, AJoinedTableAsksTheTableBehindIt) {
    Ref<ITable> withIds = Places();
    Ref<ITable> withoutIds = NewTable(u"Plain", {{u"Pop", keloFieldTypeDouble}});
    for (auto [source, expected] : {std::pair{withIds.get(), S_OK}, std::pair{withoutIds.get(), E_FAIL}}) {
        Ref<ITable> joined = Places();
        ASSERT_EQ(S_OK, Query<ITableSetup>(joined.get())->putref_RelateLookupSource(source));
        Ref<IExpression> e = New(u"[Pop]");
        VARIANT_BOOL valid = VARIANT_FALSE;
        EXPECT_EQ(expected, e->Validate(joined.get(), &valid));
    }
    // A join that leads back to itself has no table behind it.
    Ref<ITable> loop = Places();
    ASSERT_EQ(S_OK, Query<ITableSetup>(loop.get())->putref_RelateLookupSource(loop.get()));
    Ref<IExpression> e = New(u"1");
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, e->Validate(loop.get(), &valid));
    ASSERT_EQ(S_OK, Query<ITableSetup>(loop.get())->putref_RelateLookupSource(nullptr));
}

TEST_F(ExpressionTest, ValuesOfTheRow) {
    Ref<ITable> table = Places();
    struct Row {
        Variant pop;
        HRESULT hr;
        double value;
    };
    const Row rows[] = {
        {Variant(2.5), S_OK, 5.0},
        {Variant(LONG(3)), S_OK, 6.0},
        {Variant(), S_FALSE, 0.0},  // a null field: None in arithmetic
        {Variant(u"ab"), S_FALSE, 0.0},  // "abab" is no number
        {Variant(u"4"), S_OK, 44.0},  // "44"
        {Variant(true), S_OK, 2.0},
    };
    Ref<IExpression> e = New(u"[Pop] * 2");
    for (const Row& r : rows) {
        Ref<IRow> row = Place(table.get(), r.pop, Variant());
        double result = -1;
        EXPECT_EQ(r.hr, e->Evaluate(row.get(), &result));
        EXPECT_EQ(r.value, result);
    }
}

// What the engine bounds it refuses cleanly: nesting too deep and code too
// long when compiled, a text too long when run.
TEST_F(ExpressionTest, TheEnginesBoundsAreAnswersNotFailures) {
    struct Case {
        std::u16string text;
        bool valid;
        HRESULT evaluate;
    };
    const Case cases[] = {
        {std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')'), false, S_FALSE},
        {std::u16string(5000, u'-') + u"1", false, S_FALSE},
        {u"\"" + std::u16string(70000, u'x') + u"\"", false, S_FALSE},
        {u"\"ab\" * 1000000", true, S_FALSE},
        {u"9223372036854775807 + 1", true, S_FALSE},
        {std::u16string(90, u'(') + u"2" + std::u16string(90, u')'), true, S_OK},
    };
    for (const Case& c : cases) {
        Ref<IExpression> e = New(c.text);
        VARIANT_BOOL valid = VARIANT_FALSE;
        EXPECT_EQ(S_OK, e->Validate(nullptr, &valid));
        EXPECT_EQ(c.valid ? VARIANT_TRUE : VARIANT_FALSE, valid);
        double result = -1;
        EXPECT_EQ(c.evaluate, e->Evaluate(nullptr, &result));
    }
}

class ExpressionWithoutEngineTest : public ModuleLockTest {};

TEST_F(ExpressionWithoutEngineTest, NoEngineBeepsAndFails) {
    ScriptLog log;
    ScopedRecordingEngines* engines = ScopedRecordingEngines::Register(&log, true);
    KgdiTestResetBeeps();
    {
        Ref<IExpression> e(NewObject<IExpression>(CLSID_Expression));
        ASSERT_TRUE(e);
        ASSERT_EQ(S_OK, e->put_Expression(BString(u"1 + 1")));
        VARIANT_BOOL valid = VARIANT_TRUE;
        EXPECT_EQ(E_FAIL, e->Validate(nullptr, &valid));
        EXPECT_EQ(VARIANT_FALSE, valid);
        EXPECT_EQ(1, KgdiTestBeepCount());
        EXPECT_EQ(MB_ICONHAND, KgdiTestLastBeep());
        double result = -1;
        EXPECT_EQ(S_FALSE, e->Evaluate(nullptr, &result));
        EXPECT_EQ(2, KgdiTestBeepCount());
    }
    engines->Revoke();
    EXPECT_EQ(0, log.created);
    EXPECT_EQ(0, FakeObjectsAlive());
}

}  // namespace
}  // namespace grivex::test
