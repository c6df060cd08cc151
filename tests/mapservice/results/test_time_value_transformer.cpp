// The time-value transformer over in-memory rows: the values of each kind
// converted (or left), the guard, aliases both ways, the copy into a new
// row buffer, and the time fields looked up again after Setup, for a row of
// another table, and converted once when one field is both start and end.
#include <gtest/gtest.h>

#include <string>

#include "../../framework/module_lock_test.h"
#include "data_fixture.h"
#include "fake_object.h"
#include "mapservice/results/time_value_transformer.h"
#include "test_class.h"

namespace grivex {
namespace {

using datafix::AddRow;
using datafix::New;
using datafix::NewTable;
using datafix::Query;
using datafix::Same;

// A null BSTR counts as an empty string, as is usual in COM. The length comes from the BSTR
// itself, so the text does not end early at an embedded zero character.
std::string Utf8(BSTR b) { return String(b ? b : u"", b ? SysStringLen(b) : 0).ToUtf8(); }

Ref<ITimeReference> Reference(const char16_t* zone, bool daylight) {
    Ref<ITimeReference> r = New<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(r->put_TimeZoneID(BString(zone)), S_OK);
    EXPECT_EQ(r->put_RespectsDaylightSaving(daylight ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    return r;
}

// Starts from a double and lets the variant conversion produce the wanted type. The fourteen-digit
// times pass through exactly, since a double holds every integer up to 2^53, about 9.007e15.
Variant Typed(VARTYPE vt, double value) {
    Variant v(value);
    EXPECT_EQ(v.ChangeType(vt), S_OK);
    return v;
}

// Puts the type number in front of the text, so a value rewritten in another type fails the
// comparison even when its digits agree. The conversion to text works on a copy and leaves the
// argument as it was.
std::string Show(const VARIANT& v) {
    if (v.vt == VT_BSTR) return "text " + Utf8(v.bstrVal);
    Variant copy(v);
    std::string kind = std::to_string(v.vt);
    if (v.vt == VT_NULL || v.vt == VT_EMPTY || FAILED(copy.ChangeType(VT_BSTR))) return "vt " + kind;
    return "vt " + kind + " " + Utf8(copy.bstrVal);
}

class TimeValueTransformerTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        // The time fields are declared as text, yet the tests also put numbers, dates and nulls in
        // them and read back the same variant type. Positions matter throughout: Start is 1, End
        // is 2 and Name is 3.
        table_ = NewTable(u"Events", {{u"OBJECTID", keloFieldTypeOID},
                                      {u"Start", keloFieldTypeString},
                                      {u"End", keloFieldTypeString},
                                      {u"Name", keloFieldTypeString}});
        transformer_ = New<ITimeValueTransformer>(CLSID_TimeValueTransformer);
        utc_ = Reference(u"UTC", false);
        pacific_ = Reference(u"Pacific Standard Time", true);
    }
    void TearDown() override {
        // The fixture's objects are released before the base class tears down, so none of them is
        // still held when that code runs.
        transformer_.reset();
        table_.reset();
        utc_.reset();
        pacific_.reset();
        ModuleLockTest::TearDown();
    }
    // A null target stands for the Pacific reference, so this helper cannot express a Setup
    // without a target; the guard test calls the transformer directly for that.
    HRESULT Setup(const char16_t* start, const char16_t* end, const char16_t* format = u"yyyy-MM-dd HH:mm:ss",
                  ITimeReference* to = nullptr) {
        return transformer_->Setup(BString(start), BString(end), utc_.get(), to ? to : pacific_.get(),
                                   BString(format));
    }
    // The default end value "x" cannot be read as a time, so it stays as it is even when End is
    // one of the fields to convert.
    Ref<IRow> Row(const Variant& start, const Variant& end = Variant(u"x")) {
        return AddRow(table_.get(), {Variant(), start, end, Variant(u"name")});
    }
    static Variant Value(IRow* row, LONG index) {
        Variant v;
        EXPECT_EQ(row->get_Value(index, &v), S_OK);
        return v;
    }

    Ref<ITable> table_;
    Ref<ITimeValueTransformer> transformer_;
    Ref<ITimeReference> utc_, pacific_;
};

TEST_F(TimeValueTransformerTest, InterfacesAndClass) {
    Ref<IUnknown> second;
    ASSERT_EQ(transformer_->QueryInterface(IID_ITimeValueTransformer2, second.out()), S_OK);
    // Both interfaces are served by one pointer, so the second one does not sit at another address
    // inside the object.
    EXPECT_EQ(static_cast<void*>(second.get()), static_cast<void*>(transformer_.get()));
    Ref<ISupportErrorInfo> errors = Query<ISupportErrorInfo>(transformer_.get());
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ITimeValueTransformer), S_OK);
    // S_OK comes back even for IStream, so the answer does not tell which interfaces the object
    // implements.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IStream), S_OK);
    EXPECT_FALSE(Query<IPersistStream>(transformer_.get()));
    CLSID clsid{};
    EXPECT_EQ(Query<IPersist>(transformer_.get()).get(), nullptr);
    ASSERT_EQ(Query<IClassID>(transformer_.get())->get_CLSID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TimeValueTransformer);
}

TEST_F(TimeValueTransformerTest, GuardAndSetup) {
    Ref<IRow> row = Row(Variant(u"2024-07-01 12:00:00"));
    Ref<IRow> made;
    // Nothing set up: no field names, nothing to do.
    EXPECT_EQ(transformer_->Transform(row.get()), S_OK);
    EXPECT_EQ(transformer_->TransformToNewRow(row.get(), &made), S_OK);
    // Success does not guarantee a row: without field names the call returns S_OK and leaves the
    // output empty, so callers have to test the pointer.
    EXPECT_FALSE(made);
    // The null output is refused even though there are no names to work on, so this check comes
    // before the shortcut for an empty setup.
    EXPECT_EQ(transformer_->TransformToNewRow(row.get(), nullptr), E_POINTER);
    // Setup without a target reference keeps what it was given.
    EXPECT_EQ(transformer_->Setup(BString(u"Start"), BString(u""), utc_.get(), nullptr, BString(u"")), E_INVALIDARG);
    EXPECT_EQ(transformer_->Transform(row.get()), E_INVALIDARG);
    EXPECT_EQ(transformer_->TransformToNewRow(row.get(), &made), E_INVALIDARG);
    // This Setup fails as well, but it replaces the stored name with an empty one, which takes the
    // transformer back to the state where Transform has nothing to do.
    EXPECT_EQ(transformer_->Setup(BString(u""), BString(u""), nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(transformer_->Transform(row.get()), S_OK);  // no names again
    ASSERT_EQ(Setup(u"Start", u""), S_OK);
    EXPECT_EQ(transformer_->Transform(nullptr), E_INVALIDARG);
    EXPECT_EQ(transformer_->TransformToNewRow(nullptr, &made), E_INVALIDARG);
    // None of the calls so far, whether refused or without effect, may have touched the row.
    EXPECT_EQ(Utf8(Value(row.get(), 1).bstrVal), "2024-07-01 12:00:00");
    ASSERT_EQ(transformer_->Transform(row.get()), S_OK);
    // In July the Pacific zone is on daylight saving time, seven hours behind UTC, so noon becomes
    // 05:00.
    EXPECT_EQ(Utf8(Value(row.get(), 1).bstrVal), "2024-07-01 05:00:00");
}

// Each kind of value in the start field, converted from UTC to Pacific
// time, in the field's own type; what cannot be read is left as it is.
TEST_F(TimeValueTransformerTest, ValuesOfEachKind) {
    Variant date;
    date.vt = VT_DATE;
    // Dates count days, with the time as a fraction: 45474 is 1 July 2024 and .5 is noon. The
    // seven hours to Pacific time are 7 / 24 of a day.
    date.date = 45474.5;
    Variant pacificDate;
    pacificDate.vt = VT_DATE;
    pacificDate.date = 45474.5 - 7 / 24.0;
    Variant flag(true), null;
    null.vt = VT_NULL;
    struct Case {
        const char* name;
        Variant value;
        const char16_t* format;
        bool daylight;
        Variant expected;
    };
    // A date without a time is midnight UTC, so seven hours less lands on the day before: 20240701
    // becomes 20240630. At this size a float holds only even integers, which is why that case
    // starts from 20240702; its expected 20240701 is rounded by Typed in the same way as the
    // result.
    const Case cases[] = {
        {"text, daylight saving", Variant(u"2024-07-01 12:00:00"), u"yyyy-MM-dd HH:mm:ss", true,
         Variant(u"2024-07-01 05:00:00")},
        {"text, standard time", Variant(u"2024-07-01 12:00:00"), u"yyyy-MM-dd HH:mm:ss", false,
         Variant(u"2024-07-01 04:00:00")},
        {"text, ISO 8601", Variant(u"2024-07-01T12:00:00"), u"", true, Variant(u"2024-07-01T05:00:00")},
        {"int32 date", Variant(LONG(20240701)), u"yyyyMMdd", true, Variant(LONG(20240630))},
        {"double date and time", Variant(20240701120000.0), u"yyyyMMddHHmmss", true, Variant(20240701050000.0)},
        {"int64 date and time", Typed(VT_I8, 20240701120000.0), u"yyyyMMddHHmmss", true,
         Typed(VT_I8, 20240701050000.0)},
        {"uint32 date", Typed(VT_UI4, 20240701), u"yyyyMMdd", true, Typed(VT_UI4, 20240630)},
        {"float date", Typed(VT_R4, 20240702), u"yyyyMMdd", true, Typed(VT_R4, 20240701)},
        {"date", date, u"", true, pacificDate},
        {"unreadable text", Variant(u"soon"), u"yyyy-MM-dd HH:mm:ss", true, Variant(u"soon")},
        {"text in another layout", Variant(u"20240701"), u"yyyy-MM-dd HH:mm:ss", true, Variant(u"20240701")},
        {"unreadable number", Variant(LONG(20241301)), u"yyyyMMdd", true, Variant(LONG(20241301))},
        {"number with a fraction", Variant(20240701.5), u"yyyyMMdd", true, Variant(20240701.5)},
        {"boolean", flag, u"yyyyMMdd", true, flag},
        {"null", null, u"yyyyMMdd", true, null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own transformer, so no format or field position carries over from the
        // case before.
        Ref<ITimeValueTransformer> t = New<ITimeValueTransformer>(CLSID_TimeValueTransformer);
        Ref<ITimeReference> to = Reference(u"Pacific Standard Time", c.daylight);
        // A null end name is accepted and means that there is no end field.
        ASSERT_EQ(t->Setup(BString(u"Start"), nullptr, utc_.get(), to.get(), BString(c.format)), S_OK);
        Ref<IRow> row = Row(c.value);
        ASSERT_EQ(t->Transform(row.get()), S_OK);
        // Comparing the shown text also absorbs tiny rounding differences in the date case, where
        // the fraction of a day is not exact in binary.
        EXPECT_EQ(Show(Value(row.get(), 1)), Show(c.expected));
        EXPECT_EQ(Show(Value(row.get(), 2)), "text x");
    }
}

TEST_F(TimeValueTransformerTest, UnknownZoneLeavesTheField) {
    Ref<ITimeReference> nowhere = Reference(u"Atlantis Standard Time", true);
    // Setup does not report the unknown zone, and neither does Transform: both succeed and the
    // values stay in UTC. A caller sees no error, only unchanged fields.
    ASSERT_EQ(Setup(u"Start", u"End", u"yyyyMMdd", nowhere.get()), S_OK);
    Ref<IRow> row = Row(Variant(LONG(20240701)), Variant(LONG(20240702)));
    ASSERT_EQ(transformer_->Transform(row.get()), S_OK);
    EXPECT_EQ(Value(row.get(), 1).lVal, 20240701);
    EXPECT_EQ(Value(row.get(), 2).lVal, 20240702);
}

// A converter whose instant writes fourteen digits: a value the field's
// type cannot hold is not written (never a wrapped-round integer).
class WideInstant final : public FakeObject<ITimeInstant, ITimeInstantFormat> {
public:
// The macro pastes the slot number into the method name, which gives each unused interface slot a
// body so that the class can be instantiated.
#define WIDE_NOTIMPL(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }
    WIDE_NOTIMPL(3) WIDE_NOTIMPL(4) WIDE_NOTIMPL(5) WIDE_NOTIMPL(6) WIDE_NOTIMPL(7) WIDE_NOTIMPL(8) WIDE_NOTIMPL(9)
    WIDE_NOTIMPL(10) WIDE_NOTIMPL(11) WIDE_NOTIMPL(12) WIDE_NOTIMPL(13) WIDE_NOTIMPL(14) WIDE_NOTIMPL(15)
    WIDE_NOTIMPL(16) WIDE_NOTIMPL(17) WIDE_NOTIMPL(18) WIDE_NOTIMPL(19) WIDE_NOTIMPL(20) WIDE_NOTIMPL(21)
    WIDE_NOTIMPL(22) WIDE_NOTIMPL(23) WIDE_NOTIMPL(24) WIDE_NOTIMPL(25) WIDE_NOTIMPL(26) WIDE_NOTIMPL(29)
    WIDE_NOTIMPL(30) WIDE_NOTIMPL(31) WIDE_NOTIMPL(32) WIDE_NOTIMPL(33) WIDE_NOTIMPL(34) WIDE_NOTIMPL(35)
    WIDE_NOTIMPL(36) WIDE_NOTIMPL(37)
#undef WIDE_NOTIMPL
    HRESULT STDMETHODCALLTYPE get_IsEmpty(VARIANT_BOOL* empty) override {
        *empty = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEmpty() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Time(DATE* time) override {
        *time = 45474.5;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Time(DATE) override { return E_NOTIMPL; }
    // The requested format is ignored: fourteen digits come back even for "yyyyMMdd", which is
    // what makes the result too large for a 32-bit field. The string is newly allocated and
    // belongs to the caller.
    HRESULT STDMETHODCALLTYPE QueryTimeString(keloTimeStringFormat, BSTR* text) override {
        *text = SysAllocString(u"20240701120000");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FromTimeString(keloTimeStringFormat, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryDate(DATE* time) override { return get_Time(time); }
    HRESULT STDMETHODCALLTYPE FromDate(double) override { return E_NOTIMPL; }
};
class WideConverter final : public FakeObject<ITimeReferenceConverter> {
public:
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    // The references and the input time are accepted and dropped, so each conversion gives the
    // same instant whatever the row holds.
    HRESULT STDMETHODCALLTYPE putref_InputTimeReference(ITimeReference*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE putref_OutputTimeReference(ITimeReference*) override { return S_OK; }
    // The new instant's first reference passes to the caller, who has to release it.
    HRESULT STDMETHODCALLTYPE get_ConvertedTime(ITimeInstant** converted) override {
        *converted = new WideInstant;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_InputTime(ITimeInstant*) override { return S_OK; }
};
struct MakeWideConverter {
    ITimeReferenceConverter* operator()() const { return new WideConverter; }
};

TEST_F(TimeValueTransformerTest, ValueThatDoesNotFitIsLeft) {
    // Being static, the factory outlives the registration that points to it.
    static StaticTestFactory<MakeWideConverter> factory;
    TestClassRegistration registered(CLSID_TimeReferenceConverter, u"WideConverter", &factory);
    ASSERT_EQ(registered.result(), S_OK);
    // Uses a transformer created after the registration; the fixture's own one was made in SetUp,
    // before the fake converter was in place.
    Ref<ITimeValueTransformer> t = New<ITimeValueTransformer>(CLSID_TimeValueTransformer);
    ASSERT_EQ(t->Setup(BString(u"Start"), BString(u"End"), utc_.get(), pacific_.get(), BString(u"yyyyMMdd")), S_OK);
    Ref<IRow> row = Row(Variant(LONG(20240701)), Variant(20240701.0));
    ASSERT_EQ(t->Transform(row.get()), S_OK);
    // 20240701120000 is far above 2147483647. Cutting it down to 32 bits would store a meaningless
    // number, so the field keeps its old value and Transform still succeeds.
    EXPECT_EQ(Show(Value(row.get(), 1)), Show(Variant(LONG(20240701))));     // 32 bits cannot hold it
    // The same fourteen digits are well below 2^53, so the double field takes them exactly, which
    // also shows that the fake converter was really used.
    EXPECT_EQ(Show(Value(row.get(), 2)), Show(Variant(20240701120000.0)));  // a double can
}

TEST_F(TimeValueTransformerTest, AliasesBothWays) {
    Ref<IPropertySet> aliases = New<IPropertySet>(CLSID_PropertySet);
    ASSERT_EQ(aliases->SetProperty(BString(u"Ignored"), Variant(LONG(5))), S_OK);   // not a text: passed over
    ASSERT_EQ(aliases->SetProperty(BString(u"START_TIME"), Variant(u"start")), S_OK);  // name -> field
    ASSERT_EQ(aliases->SetProperty(BString(u"End"), Variant(u"Finish")), S_OK);        // field -> alias
    ASSERT_EQ(transformer_->putref_FieldAliases(aliases.get()), S_OK);
    // Putting the same set a second time must succeed as well, although the transformer already
    // holds it.
    ASSERT_EQ(transformer_->putref_FieldAliases(aliases.get()), S_OK);
    // Neither name matches in case. "start_time" finds the property START_TIME, whose value
    // "start" leads to the field Start; "FINISH" matches the value of the property End, whose name
    // is the field.
    ASSERT_EQ(Setup(u"start_time", u"FINISH"), S_OK);
    Ref<IRow> row = Row(Variant(u"2024-07-01 12:00:00"), Variant(u"2024-07-01 13:00:00"));
    ASSERT_EQ(transformer_->Transform(row.get()), S_OK);
    EXPECT_EQ(Utf8(Value(row.get(), 1).bstrVal), "2024-07-01 05:00:00");
    EXPECT_EQ(Utf8(Value(row.get(), 2).bstrVal), "2024-07-01 06:00:00");

    // A name neither a field, an alias nor an aliased name: nothing.
    ASSERT_EQ(Setup(u"Ignored", u"5"), S_OK);
    Ref<IRow> other = Row(Variant(u"2024-07-01 12:00:00"), Variant(u"2024-07-01 13:00:00"));
    ASSERT_EQ(transformer_->Transform(other.get()), S_OK);
    EXPECT_EQ(Utf8(Value(other.get(), 1).bstrVal), "2024-07-01 12:00:00");
    EXPECT_EQ(Utf8(Value(other.get(), 2).bstrVal), "2024-07-01 13:00:00");

    // Without the alias set the aliases find nothing.
    ASSERT_EQ(transformer_->putref_FieldAliases(nullptr), S_OK);
    // These names worked through the aliases before; with the set removed they match no field of
    // the table.
    ASSERT_EQ(Setup(u"START_TIME", u"Finish"), S_OK);
    ASSERT_EQ(transformer_->Transform(other.get()), S_OK);
    EXPECT_EQ(Utf8(Value(other.get(), 1).bstrVal), "2024-07-01 12:00:00");
}

TEST_F(TimeValueTransformerTest, NewRowIsAConvertedCopy) {
    ASSERT_EQ(Setup(u"Start", u"End"), S_OK);
    Ref<IRow> row = Row(Variant(u"2024-07-01 12:00:00"), Variant(u"2024-07-01 13:00:00"));
    Ref<IRow> made;
    ASSERT_EQ(transformer_->TransformToNewRow(row.get(), &made), S_OK);
    ASSERT_TRUE(made);
    EXPECT_FALSE(Same(made.get(), row.get()));
    // The source row keeps its UTC times, so the conversion ran on the copy and not before
    // copying.
    EXPECT_EQ(Utf8(Value(row.get(), 1).bstrVal), "2024-07-01 12:00:00");
    EXPECT_EQ(Utf8(Value(row.get(), 2).bstrVal), "2024-07-01 13:00:00");
    EXPECT_EQ(Utf8(Value(made.get(), 1).bstrVal), "2024-07-01 05:00:00");
    EXPECT_EQ(Utf8(Value(made.get(), 2).bstrVal), "2024-07-01 06:00:00");
    // A field that is not a time is carried over unchanged.
    EXPECT_EQ(Utf8(Value(made.get(), 3).bstrVal), "name");
    Ref<ITable> owner;
    ASSERT_EQ(made->get_Table(&owner), S_OK);
    // The copy belongs to the same table as its source, although that table does not count it as a
    // row.
    EXPECT_TRUE(Same(owner.get(), table_.get()));
    LONG rows = 0;
    EXPECT_EQ(table_->RowCount(nullptr, &rows), S_OK);
    EXPECT_EQ(rows, 1);  // the new row is a buffer, not stored
}

// The copy list grows with the widest row copied and keeps every position
// of it: a row one field wider than the last is copied whole, a narrower
// one takes the positions it has.
TEST_F(TimeValueTransformerTest, CopiesRowsOfGrowingWidth) {
    // Start is at position 1 in all three tables, so what changes from step to step is the width
    // of the row.
    Ref<ITable> wider = NewTable(u"Wider", {{u"OBJECTID", keloFieldTypeOID},
                                            {u"Start", keloFieldTypeString},
                                            {u"End", keloFieldTypeString},
                                            {u"Name", keloFieldTypeString},
                                            {u"Note", keloFieldTypeString}});
    Ref<ITable> narrow = NewTable(u"Narrow", {{u"OBJECTID", keloFieldTypeOID}, {u"Start", keloFieldTypeString}});
    ASSERT_EQ(Setup(u"Start", u""), S_OK);
    struct Step {
        ITable* table;
        LONG fields;
    };
    // The order matters: 4 to 5 makes the list grow by one, 2 uses a list longer than the row, and
    // the last 4 shows that the narrow row did not shorten it.
    const Step steps[] = {{table_.get(), 4}, {wider.get(), 5}, {narrow.get(), 2}, {table_.get(), 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fields);
        Ref<IRow> row;
        ASSERT_EQ(s.table->CreateRow(&row), S_OK);
        ASSERT_EQ(row->put_Value(1, Variant(u"2024-07-01 12:00:00")), S_OK);
        // The narrow table has no position 2, so for it this loop and the check below do nothing.
        for (LONG i = 2; i < s.fields; ++i) ASSERT_EQ(row->put_Value(i, Variant(u"v")), S_OK);
        Ref<IRow> made;
        ASSERT_EQ(transformer_->TransformToNewRow(row.get(), &made), S_OK);
        EXPECT_EQ(Utf8(Value(made.get(), 1).bstrVal), "2024-07-01 05:00:00");
        // Checking starts behind the id and the converted time. A position left out of the copy
        // would not show "text v", and the index in the message names it.
        for (LONG i = 2; i < s.fields; ++i) EXPECT_EQ(Show(Value(made.get(), i)), "text v") << i;
    }
}

// The fields are found again after Setup and for a row of another table;
// one field named as start and end is converted once.
TEST_F(TimeValueTransformerTest, TimeFieldsFollowSetupAndTable) {
    ASSERT_EQ(Setup(u"Start", u""), S_OK);
    // Both fields hold a readable time, so converting the wrong one would be noticed. This first
    // Transform also makes the transformer look up Start before the name changes.
    Ref<IRow> first = Row(Variant(u"2024-07-01 12:00:00"), Variant(u"2024-07-01 12:00:00"));
    ASSERT_EQ(transformer_->Transform(first.get()), S_OK);
    // The table stays the same while the name changes, so a position remembered from the previous
    // Setup has to be dropped here.
    ASSERT_EQ(Setup(u"End", u""), S_OK);
    Ref<IRow> second = Row(Variant(u"2024-07-01 12:00:00"), Variant(u"2024-07-01 12:00:00"));
    ASSERT_EQ(transformer_->Transform(second.get()), S_OK);
    EXPECT_EQ(Utf8(Value(second.get(), 1).bstrVal), "2024-07-01 12:00:00");
    EXPECT_EQ(Utf8(Value(second.get(), 2).bstrVal), "2024-07-01 05:00:00");

    // Another table keeps its times elsewhere and a name where this one
    // keeps them.
    Ref<ITable> other = NewTable(u"Other", {{u"OBJECTID", keloFieldTypeOID},
                                            {u"Name", keloFieldTypeString},
                                            {u"Note", keloFieldTypeString},
                                            {u"End", keloFieldTypeString}});
    // Position 2, where Events has its End, holds a readable time in the Note field. A position
    // kept from the other table would convert Note and leave End at 3 alone.
    Ref<IRow> elsewhere = AddRow(other.get(), {Variant(), Variant(u"a"), Variant(u"2024-07-01 12:00:00"),
                                               Variant(u"2024-07-01 12:00:00")});
    ASSERT_EQ(transformer_->Transform(elsewhere.get()), S_OK);
    EXPECT_EQ(Utf8(Value(elsewhere.get(), 2).bstrVal), "2024-07-01 12:00:00");
    EXPECT_EQ(Utf8(Value(elsewhere.get(), 3).bstrVal), "2024-07-01 05:00:00");
    // And back.
    Ref<IRow> back = Row(Variant(u"2024-07-01 12:00:00"), Variant(u"2024-07-01 12:00:00"));
    // Returning to the first table needs another lookup: position 3 is Name there, and End is at 2
    // again.
    ASSERT_EQ(transformer_->Transform(back.get()), S_OK);
    EXPECT_EQ(Utf8(Value(back.get(), 2).bstrVal), "2024-07-01 05:00:00");

    // The two names differ only in case and both find the field Start.
    ASSERT_EQ(Setup(u"Start", u"START", u"yyyyMMdd"), S_OK);
    Ref<IRow> both = Row(Variant(LONG(20240701)));
    ASSERT_EQ(transformer_->Transform(both.get()), S_OK);
    // One conversion takes 20240701 to 20240630. A second would start from midnight of that day
    // and end at 20240629, so the day shows how often the field was converted.
    EXPECT_EQ(Value(both.get(), 1).lVal, 20240630);
}

}  // namespace
}  // namespace grivex
