// Where clauses: the core library's reader (codes, columns, evaluation on
// a row, hostile input) and the layer library's annotation helpers that
// stand on it and on the labeling stand-in's label classes.
#include <string>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/arrays.h"
#include "platform/sql_query.h"
#include "platform/wistane_annotation.h"

using namespace datafix;

namespace {

// Copies the names into standard strings, keeping their order, so that the whole list can be
// compared at once.
std::vector<std::u16string> Columns(const SqlQuery& q) {
    std::vector<std::u16string> out;
    for (const String& c : q.QueryExpressionColumns()) out.push_back(c.str());
    return out;
}

TEST(SqlQueryReading, GivesCodesAndColumns) {
    struct Case {
        const char16_t* clause;
        // The codes expected in these tests are 0 for a readable clause, 1 for text that is no
        // clause, 2 for nesting beyond the bound and 8 for a function other than a one-argument
        // UPPER or LOWER.
        LONG code;
        // Each column is listed once, in order of first appearance and with its first spelling:
        // UPPER(name) and lower(NAME) give just name. Quotes are taken off and doubled ones
        // undone, while a qualifier stays. With code 1 the list is empty, even for "a = 1 AND",
        // where a column had already been read.
        std::vector<std::u16string> columns;
    };
    const Case cases[] = {
        {u"NAME = 'Oak'", 0, {u"NAME"}},
        {u"a = 1 AND (b <> 2 OR NOT c >= -3.5e1)", 0, {u"a", u"b", u"c"}},
        {u"parcels.OWNER IN ('x', 'y') AND \"Land Use\" LIKE 'R%'", 0, {u"parcels.OWNER", u"Land Use"}},
        {u"UPPER(name) = 'OAK' and lower(NAME) is not null", 0, {u"name"}},
        {u"x IS NULL OR x NOT IN (1, 2) OR y NOT LIKE 'a!_%' ESCAPE '!'", 0, {u"x", u"y"}},
        {u"\"q\"\"uote\".\"col\" = 'it''s'", 0, {u"q\"uote.col"}},
        // Another function: code 8, columns still listed.
        {u"SUBSTRING(Name, 1, 2) = 'Oa' AND Zone = 3", 8, {u"Name", u"Zone"}},
        {u"UPPER(a, b) = 'X'", 8, {u"a", u"b"}},
        // Not clauses.
        {u"", 1, {}},
        {u"NAME", 1, {}},
        {u"a = ", 1, {}},
        {u"a = 1 AND", 1, {}},
        {u"(a = 1", 1, {}},
        {u"a = 'open", 1, {}},
        {u"a = 1 b = 2", 1, {}},
        {u"a = (b = 1)", 1, {}},
        {u"NOT 5", 1, {}},
        {u"a # 1", 1, {}},
        {u"a IS 1", 1, {}},
        {u"AND = 1", 1, {}},
        {u"SUBSTRING(x = 1", 1, {}},
    };
    for (const Case& c : cases) {
        SqlQuery q(c.clause);
        SCOPED_TRACE(String(c.clause).ToUtf8());
        EXPECT_EQ(c.code, q.GetReturnCode());
        // Code 8 counts as not valid too, although its columns are listed.
        EXPECT_EQ(c.code == 0, q.IsValid());
        EXPECT_EQ(c.columns, Columns(q));
    }
    // A null clause reads as an empty one.
    EXPECT_EQ(1, SqlQuery(nullptr).GetReturnCode());
}

TEST(SqlQueryReading, RefusesDeepNestingWithoutCrashing) {
    // The brackets are never closed, yet the expected code is 2 and not 1: the reader has to give
    // up at its depth bound before it gets to the missing end. Without a bound, a recursive reader
    // could exhaust the stack here.
    std::u16string deep(100000, u'(');
    deep += u"a = 1";
    EXPECT_EQ(2, SqlQuery(deep.c_str()).GetReturnCode());
    std::u16string nots;
    // A chain of NOT nests as brackets do and must count against the same kind of bound.
    for (int i = 0; i < 5000; ++i) nots += u"NOT ";
    EXPECT_EQ(2, SqlQuery((nots + u"a = 1").c_str()).GetReturnCode());
    // Nesting within the bound reads; a long flat clause too.
    std::u16string fine = std::u16string(30, u'(') + u"a = 1" + std::u16string(30, u')');
    EXPECT_EQ(0, SqlQuery(fine.c_str()).GetReturnCode());
    std::u16string flat = u"a = 0";
    // All the terms stand side by side, so 20000 of them must not count as depth.
    for (int i = 0; i < 20000; ++i) flat += u" OR a = 1";
    EXPECT_EQ(0, SqlQuery(flat.c_str()).GetReturnCode());
    // Bytes that are no clause at all.
    const char16_t junk[] = {0xD800, u'\'', 0xFFFF, u'"', 0};
    EXPECT_EQ(1, SqlQuery(junk).GetReturnCode());
}

Ref<ITable> Parcels() {
    // The values given to AddRow follow this column order, with an empty Variant first for the
    // object id.
    return NewTable(u"parcels", {{u"OBJECTID", keloFieldTypeOID},
                                 {u"NAME", keloFieldTypeString},
                                 {u"AREA", keloFieldTypeDouble},
                                 {u"ZONE", keloFieldTypeInteger},
                                 {u"NOTE", keloFieldTypeString}});
}

TEST(SqlQueryEvaluation, AnswersOnARowThreeValued) {
    Ref<ITable> table = Parcels();
    // The last value is empty, so NOTE is null in this row; the cases on unknown results depend on
    // that.
    Ref<IRow> row = AddRow(table.get(), {Variant(), Variant(u"Oak_Lane"), Variant(12.5), Variant(LONG(3)), Variant()});
    struct Case {
        const char16_t* clause;
        bool holds;
    };
    // Worked through for ZONE 3 and a null NOTE: in NOT (NOTE = 'x' AND ZONE = 4), unknown AND
    // false is false, so the negation holds. In ZONE NOT IN (NULL, 4), the comparison with NULL
    // stays unknown and the clause does not hold, though 3 is not 4. ZONE IN (NULL, 3) holds
    // because one match settles it.
    const Case cases[] = {
        {u"NAME = 'Oak_Lane'", true},
        {u"NAME = 'oak_lane'", false},
        {u"UPPER(NAME) = 'OAK_LANE'", true},
        {u"LOWER(parcels.NAME) = 'oak_lane'", true},
        {u"AREA > 12 AND AREA <= 12.5", true},
        {u"AREA < 12", false},
        {u"ZONE IN (1, 2, 3)", true},
        {u"ZONE NOT IN (1, 2)", true},
        {u"ZONE = '3'", true},          // a text that reads as a number
        {u"ZONE = 'three'", false},     // unknown
        {u"NAME LIKE 'Oak%'", true},
        {u"NAME LIKE 'O_k\\_Lane' ESCAPE '\\'", true},
        {u"NAME LIKE 'Oak\\_%' ESCAPE '\\'", true},
        {u"NAME LIKE 'Oak\\%' ESCAPE '\\'", false},
        {u"NAME NOT LIKE '%Lane'", false},
        {u"NAME LIKE '%a%a%'", true},
        {u"NOTE IS NULL", true},
        {u"NOTE IS NOT NULL", false},
        // Null compares as unknown: neither it nor its negation holds.
        {u"NOTE = 'x'", false},
        {u"NOT NOTE = 'x'", false},
        {u"NOTE = 'x' OR ZONE = 3", true},
        {u"NOT (NOTE = 'x' AND ZONE = 4)", true},
        {u"ZONE IN (NULL, 3)", true},
        {u"ZONE NOT IN (NULL, 4)", false},
        {u"\"ZONE\" <> 3 OR \"AREA\" != 12.5", false},
    };
    for (const Case& c : cases) {
        SqlQuery q(c.clause);
        SCOPED_TRACE(String(c.clause).ToUtf8());
        ASSERT_TRUE(q.IsValid());
        // Starts as the opposite of the expected answer, so an Evaluate that writes nothing fails
        // the check.
        bool holds = !c.holds;
        EXPECT_EQ(S_OK, q.Evaluate(row.get(), &holds));
        EXPECT_EQ(c.holds, holds);
    }
}

TEST(SqlQueryEvaluation, RefusesWhatItCannotAnswer) {
    Ref<ITable> table = Parcels();
    Ref<IRow> row = AddRow(table.get(), {Variant(), Variant(u"x"), Variant(), Variant(), Variant()});
    bool holds = true;
    // The clause itself reads well; that the column is missing shows only against a row. The
    // result must also be set to false, which is why it starts as true.
    EXPECT_EQ(E_FAIL, SqlQuery(u"MISSING = 1").Evaluate(row.get(), &holds));
    EXPECT_FALSE(holds);
    // A query that did not read as valid is refused before the row matters, for code 8 here and
    // for code 1 in the next check.
    EXPECT_EQ(E_UNEXPECTED, SqlQuery(u"SUBSTRING(NAME) = 'x'").Evaluate(row.get(), &holds));
    EXPECT_EQ(E_UNEXPECTED, SqlQuery(u"NAME").Evaluate(row.get(), &holds));
    EXPECT_EQ(E_POINTER, SqlQuery(u"NAME = 'x'").Evaluate(nullptr, &holds));
    EXPECT_EQ(E_POINTER, SqlQuery(u"NAME = 'x'").Evaluate(row.get(), nullptr));
}

TEST(AnnotationHelperQueries, CleanTheClause) {
    // Outer white space goes, and so does a leading WHERE in either case, but only as a whole
    // word: WHEREVER stays because it is a column name.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  ZONE = 1 ", u"ZONE = 1"},
        {u"where ZONE = 1", u"ZONE = 1"},
        {u"\tWHERE\n  ZONE = 1", u"ZONE = 1"},
        {u"WHERE", u""},
        {u"WHEREVER = 1", u"WHEREVER = 1"},
        {u"", u""},
    };
    for (const auto& [clause, clean] : cases) EXPECT_EQ(std::u16string(clean), AnnotationHelper::FindCleanQuery(clause).str());
    EXPECT_EQ(std::u16string(), AnnotationHelper::FindCleanQuery(nullptr).str());
}

Ref<IAnnotateLayerProperties> LabelClass(const char16_t* where, const char16_t* expression) {
    Ref<IAnnotateLayerProperties> label = New<IAnnotateLayerProperties>(CLSID_LabelEngineLayerProperties);
    EXPECT_EQ(S_OK, label->put_WhereClause(BString(where)));
    // The expression is set through a second interface of the same object, so the label returned
    // carries both the clause and the expression.
    EXPECT_EQ(S_OK, Query<ILabelEngineLayerProperties>(label.get())->put_Expression(BString(expression)));
    return label;
}

Ref<IFeature> Source(ITable* table, const char16_t* name, LONG zone) {
    // Only name and zone vary. NOTE is left null, and the Shape column of ParcelFeatures, the
    // sixth, gets no value.
    Ref<IRow> row = AddRow(table, {Variant(), Variant(name), Variant(1.0), Variant(zone), Variant()});
    return Query<IFeature>(row.get());
}

// A row that answers IFeature: a feature class with the parcel fields.
Ref<ITable> ParcelFeatures() {
    return NewTable(u"parcels", {{u"OBJECTID", keloFieldTypeOID},
                                 {u"NAME", keloFieldTypeString},
                                 {u"AREA", keloFieldTypeDouble},
                                 {u"ZONE", keloFieldTypeInteger},
                                 {u"NOTE", keloFieldTypeString},
                                 {u"Shape", keloFieldTypeGeometry}},
                    true);
}

TEST(AnnotationHelperQueries, TellWhichLabelClassTakesAFeature) {
    Ref<ITable> table = ParcelFeatures();
    Ref<IFeature> oak = Source(table.get(), u"Oak", 2);
    ASSERT_TRUE(oak);
    struct Case {
        const char16_t* where;
        bool in;
    };
    // An empty or blank clause takes every feature. A clause that cannot be read or evaluated
    // takes none, and the caller sees a plain false instead of an error.
    const Case cases[] = {
        {u"", true}, {u"  ", true}, {u"WHERE ZONE = 2", true}, {u"ZONE = 3", false},
        {u"MISSING = 1", false},       // cannot be evaluated
        {u"SUBSTRING(NAME) = 'O'", false},  // not valid
        {u"ZONE = ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.where).ToUtf8());
        EXPECT_EQ(c.in, AnnotationHelper::FeatureInWhereClause(LabelClass(c.where, u"").get(), oak.get()));
    }
    EXPECT_FALSE(AnnotationHelper::FeatureInWhereClause(nullptr, oak.get()));
    EXPECT_FALSE(AnnotationHelper::FeatureInWhereClause(LabelClass(u"", u"").get(), nullptr));

    // Ids 0, 1, 2: zone 1, zone 2, any.
    Ref<IAnnotateLayerPropertiesCollection> classes =
        New<IAnnotateLayerPropertiesCollection>(CLSID_AnnotateLayerPropertiesCollection);
    for (const char16_t* where : {u"ZONE = 1", u"ZONE = 2", u""})
        ASSERT_EQ(S_OK, classes->Add(LabelClass(where, u"").get()));
    struct Find {
        LONG old;
        LONG zone;
        LONG found;
    };
    // The old class is kept as long as it still takes the feature: with zone 2, class 2 stays
    // although class 1 would match as well. Otherwise the first match in order wins, so old class
    // 0 with zone 2 moves to 1. An unknown old id such as 7 is handled in the same way, and zone 5
    // ends at the catch-all class 2.
    const Find finds[] = {{2, 2, 2}, {1, 2, 1}, {0, 2, 1}, {0, 1, 0}, {7, 5, 2}};
    for (const Find& f : finds) {
        Ref<IFeature> source = Source(table.get(), u"x", f.zone);
        bool found = false;
        LONG id = 99;
        EXPECT_EQ(S_OK, AnnotationHelper::FindAnnotationClass(f.old, classes.get(), source.get(), &found, &id));
        EXPECT_TRUE(found);
        EXPECT_EQ(f.found, id);
    }
    ASSERT_EQ(S_OK, Query<IAnnotateLayerPropertiesCollection2>(classes.get())->put_ClassID(2, 5));
    Ref<IAnnotateLayerProperties> last;
    LONG lastId = 0;
    ASSERT_EQ(S_OK, Query<IAnnotateLayerPropertiesCollection2>(classes.get())->QueryItem(2, &last, &lastId));
    // The clause is changed on the object that QueryItem handed out, and the search below must
    // notice it, so the collection has to share its items. After this, no class takes zone 5.
    ASSERT_EQ(S_OK, last->put_WhereClause(BString(u"ZONE = 9")));
    bool found = true;
    LONG id = 0;
    EXPECT_EQ(S_OK, AnnotationHelper::FindAnnotationClass(0, classes.get(), Source(table.get(), u"x", 5).get(), &found, &id));
    EXPECT_FALSE(found);
    // Finding nothing is not an error: the call returns S_OK, clears the flag and sets the id to
    // -1.
    EXPECT_EQ(-1, id);
    EXPECT_EQ(S_OK, AnnotationHelper::FindAnnotationClass(0, nullptr, oak.get(), &found, &id));
    EXPECT_FALSE(found);
    EXPECT_EQ(E_POINTER, AnnotationHelper::FindAnnotationClass(0, classes.get(), oak.get(), nullptr, &id));
}

TEST(AnnotationHelperQueries, FindTheNewLabelText) {
    Ref<ITable> table = ParcelFeatures();
    Ref<IFeature> oak = Source(table.get(), u"Oak", 2);
    struct Case {
        const char16_t* expression;
        bool script;
        HRESULT hr;
        const char16_t* text;
    };
    // Each bracketed name is replaced by the field's value, so [NAME] ([ZONE]) becomes Oak (2),
    // and a null NOTE adds nothing. An unknown field gives S_FALSE and no text at all, while a
    // bracket that is never closed is kept as ordinary text.
    const Case cases[] = {
        {u"[NAME] ([ZONE])", false, S_OK, u"Oak (2)"},
        {u"[NAME][NOTE]!", true, S_OK, u"Oak!"},  // null: empty
        {u"plain", false, S_OK, u"plain"},
        {u"[NAME] [MISSING]", false, S_FALSE, nullptr},
        {u"[NAME", false, S_OK, u"[NAME"},
    };
    for (const Case& c : cases) {
        Ref<ILabelEngineLayerProperties> label =
            Query<ILabelEngineLayerProperties>(LabelClass(u"", c.expression).get());
        // Cases without the flag set no parser and so rely on what the label class uses by
        // default.
        if (c.script) {
            EXPECT_EQ(S_OK, label->putref_ExpressionParser(New<IUnknown>(CLSID_ScriptExpressionParser).get()));
        }
        // A pointer that is neither null nor a string. FindNewLabel has to overwrite it even when
        // it returns S_FALSE, or the null check and the SysFreeString below would meet the junk
        // value.
        BSTR text = reinterpret_cast<BSTR>(1);
        EXPECT_EQ(c.hr, AnnotationHelper::FindNewLabel(nullptr, oak.get(), label.get(), &text));
        if (c.text) {
            EXPECT_EQ(std::u16string(c.text), std::u16string(text));
        } else {
            EXPECT_EQ(nullptr, text);
        }
        SysFreeString(text);
    }
    BSTR text = nullptr;
    EXPECT_EQ(E_POINTER, AnnotationHelper::FindNewLabel(nullptr, nullptr, nullptr, &text));
}

TEST(ExpressionParsers, ListTheFieldsInOrderWithRepeats) {
    // Both parsers must agree on the field syntax, whatever they do with the rest of the
    // expression.
    for (const CLSID& clsid : {CLSID_PlainExpressionParser, CLSID_ScriptExpressionParser}) {
        Ref<IExpressionParser> parser = New<IExpressionParser>(clsid);
        Ref<IStringArray> names;
        ASSERT_EQ(S_OK, parser->ListFields(0, BString(u"[B] and [A], [B] [unclosed"), &names));
        LONG count = 0;
        ASSERT_EQ(S_OK, names->get_Count(&count));
        std::vector<std::u16string> got;
        for (LONG i = 0; i < count; ++i) {
            BString name;
            names->get_Element(i, &name);
            // An empty BSTR may be a null pointer, from which a std::u16string cannot be built.
            got.push_back(std::u16string(name ? static_cast<const char16_t*>(name) : u""));
        }
        // B appears twice because repeats are kept here, unlike in the column list of SqlQuery.
        // The bracket left open at the end names no field.
        EXPECT_EQ((std::vector<std::u16string>{u"B", u"A", u"B"}), got);
        EXPECT_EQ(E_POINTER, parser->ListFields(0, nullptr, nullptr));
        BSTR out = nullptr;
        EXPECT_EQ(E_POINTER, parser->Evaluate(nullptr, BString(u"x"), &out));
    }
}

}  // namespace
