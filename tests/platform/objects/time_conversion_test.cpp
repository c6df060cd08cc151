// Times as text and between time zones: the instant's layouts read and
// written, the converter over ICU's zones (region ids and Windows names,
// daylight saving only when respected), the helper library's layout names
// and number texts; row buffers of a table and their copy.
#include <cmath>
#include <limits>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/grivexlib.h"
#include "platform/vlscore.h"

using namespace datafix;

namespace {

// A new instant is empty: queries on it fail with E_FAIL until FromDate, FromTimeString or
// put_Time gives it a time.
Ref<ITimeInstantFormat> Instant() { return Make<ITimeInstantFormat>(CLSID_TimeInstant); }

// A failure comes back as text with its code, so a comparison with an expected time fails and
// shows the reason.
std::string TextOf(ITimeInstantFormat* instant, keloTimeStringFormat format) {
    BString text;
    HRESULT hr = instant->QueryTimeString(format, &text);
    return SUCCEEDED(hr) ? Utf8(text) : "failed " + std::to_string(hr);
}

// The zone is accepted here even when no such zone exists; an unknown one is refused later, when
// the converter uses it.
Ref<ITimeReference> Reference(const char16_t* zone, bool daylight) {
    Ref<ITimeReference> r = Make<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(r->put_TimeZoneID(B(zone)), S_OK);
    EXPECT_EQ(r->put_RespectsDaylightSaving(daylight ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    return r;
}

// The text of an instant read in a layout, converted, written back in it.
std::string Converted(ITimeReference* from, ITimeReference* to, const char16_t* text,
                      keloTimeStringFormat format = keloTimeStringFormatYMDHMSSpaced, HRESULT* answer = nullptr) {
    Ref<ITimeInstantFormat> in = Instant();
    EXPECT_EQ(in->FromTimeString(format, B(text)), S_OK);
    Ref<ITimeReferenceConverter> c = Make<ITimeReferenceConverter>(CLSID_TimeReferenceConverter);
    c->putref_InputTime(As<ITimeInstant>(in.get()).get());
    // Either reference may be set up in any way; the converter first judges them in
    // get_ConvertedTime, so that call alone supplies the answer.
    c->putref_InputTimeReference(from);
    c->putref_OutputTimeReference(to);
    Ref<ITimeInstant> out;
    HRESULT hr = c->get_ConvertedTime(&out);
    // Passed on before the early return, so a test of a refusal gets the code as well as the word
    // failed.
    if (answer) *answer = hr;
    if (FAILED(hr)) return "failed";
    return TextOf(As<ITimeInstantFormat>(out.get()).get(), format);
}

// Each case goes from text to date and back to text, then from the date alone to text, so reading
// and writing cannot hide each other's errors.
TEST(TimeInstantText, LayoutsReadAndWritten) {
    struct Case {
        keloTimeStringFormat format;
        const char16_t* text;
        const char* written;  // null: written as read
        DATE date;
    };
    // Dates count days from 1899-12-30 with the time of day as the fraction: 12:34:56 is 45296
    // seconds, about 0.524259 of a day. The ISO layout accepts shorter texts but is written in
    // full, so 2024-07-01 12:00 comes back with its T and seconds, and .5 as .500. The value -1.25
    // means day -1 at a quarter of the day, 06:00 on the 29th, where plain subtraction would give
    // 18:00 on the 28th.
    const Case cases[] = {
        {keloTimeStringFormatYMD, u"20240701", nullptr, 45474},
        {keloTimeStringFormatYMDHMS, u"20240701123456", nullptr, 45474 + (12 * 3600 + 34 * 60 + 56) / 86400.0},
        {keloTimeStringFormatYMDHMSSpaced, u"2024-07-01 12:00:00", nullptr, 45474.5},
        {keloTimeStringFormatISO8601, u"2024-07-01T12:00:00", nullptr, 45474.5},
        {keloTimeStringFormatISO8601, u"2024-07-01 12:00", "2024-07-01T12:00:00", 45474.5},
        {keloTimeStringFormatISO8601, u"2024-07-01", "2024-07-01T00:00:00", 45474},
        {keloTimeStringFormatISO8601, u"2024-07-01T00:00:00.5", "2024-07-01T00:00:00.500", 45474 + 0.5 / 86400},
        {keloTimeStringFormatISO8601, u"2024-07-01T00:00:00.250", nullptr, 45474 + 0.25 / 86400},
        // Before 1899-12-30 the fraction still counts the time of the day.
        {keloTimeStringFormatISO8601, u"1899-12-29T06:00:00", nullptr, -1.25},
        {keloTimeStringFormatYMD, u"00010101", nullptr, -693593},
        {keloTimeStringFormatYMDHMSSpaced, u"9999-12-31 23:59:59", nullptr, 2958465 + 86399 / 86400.0},
        {keloTimeStringFormatYMD, u"20240229", nullptr, 45351},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).ToUtf8());
        Ref<ITimeInstantFormat> t = Instant();
        ASSERT_EQ(t->FromTimeString(c.format, B(c.text)), S_OK);
        DATE date = 0;
        EXPECT_EQ(t->QueryDate(&date), S_OK);
        // 1e-9 of a day is about 0.09 milliseconds, finer than the milliseconds a text can carry.
        EXPECT_NEAR(date, c.date, 1e-9);
        EXPECT_EQ(TextOf(t.get(), c.format), c.written ? c.written : String(c.text).ToUtf8());
        // The same time set as a date writes the same text.
        Ref<ITimeInstantFormat> d = Instant();
        // The date is a rounded double, so writing has to round to the nearest unit. Cutting off
        // instead could turn 12:34:56 into 12:34:55.
        ASSERT_EQ(d->FromDate(c.date), S_OK);
        EXPECT_EQ(TextOf(d.get(), c.format), TextOf(t.get(), c.format));
    }
}

TEST(TimeInstantText, Refusals) {
    struct Case {
        keloTimeStringFormat format;
        const char16_t* text;
    };
    // Refusals by length, by calendar and by character. 20230229 is not in a leap year, 00000101
    // is in year 0, +2024070 has eight characters but one is a sign, and 20240701246000 has hour
    // 24 and minute 60. The ISO layout takes no zone suffix and no fourth digit of the fraction.
    // The last case has a good text, so it is the layout number 7 that is refused.
    const Case refused[] = {
        {keloTimeStringFormatYMD, u"2024071"},     {keloTimeStringFormatYMD, u"202407011"},
        {keloTimeStringFormatYMD, u"20241301"},    {keloTimeStringFormatYMD, u"20230229"},
        {keloTimeStringFormatYMD, u"00000101"},    {keloTimeStringFormatYMD, u"2024-7-1"},
        {keloTimeStringFormatYMD, u"+2024070"},    {keloTimeStringFormatYMDHMS, u"20240701246000"},
        {keloTimeStringFormatYMDHMS, u"20240701"}, {keloTimeStringFormatYMDHMSSpaced, u"2024-07-01T12:00:00"},
        {keloTimeStringFormatISO8601, u"2024-07-01T12:00:00Z"},
        {keloTimeStringFormatISO8601, u"2024-07-01T12:00:00+02:00"},
        {keloTimeStringFormatISO8601, u"2024-07-01T12:00:00.1234"},
        {keloTimeStringFormatISO8601, u""},        {keloTimeStringFormatISO8601, u"garbage"},
        {keloTimeStringFormat(7), u"20240701"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(String(c.text).ToUtf8());
        // A text that does not read leaves no earlier time behind.
        Ref<ITimeInstantFormat> t = Instant();
        ASSERT_EQ(t->FromDate(45474), S_OK);
        EXPECT_EQ(t->FromTimeString(c.format, B(c.text)), E_INVALIDARG);
        VARIANT_BOOL empty = VARIANT_FALSE;
        EXPECT_EQ(As<ITimeValue>(t.get())->get_IsEmpty(&empty), S_OK);
        EXPECT_EQ(empty, VARIANT_TRUE);
    }
    Ref<ITimeInstantFormat> t = Instant();
    EXPECT_EQ(t->FromTimeString(keloTimeStringFormatYMD, nullptr), E_INVALIDARG);
    BString text;
    DATE date = 1;
    EXPECT_EQ(t->QueryTimeString(keloTimeStringFormatYMD, &text), E_FAIL);  // empty
    EXPECT_EQ(text.get(), nullptr);
    EXPECT_EQ(t->QueryDate(&date), E_FAIL);
    // date was 1 before the call, so a failing query also clears its output.
    EXPECT_EQ(date, 0.0);
    EXPECT_EQ(t->QueryTimeString(keloTimeStringFormatYMD, nullptr), E_POINTER);
    EXPECT_EQ(t->QueryDate(nullptr), E_POINTER);
    ASSERT_EQ(t->FromDate(45474), S_OK);
    // The instant holds a time now, so this answer is about the layout number and not about an
    // empty instant.
    EXPECT_EQ(t->QueryTimeString(keloTimeStringFormat(-1), &text), E_INVALIDARG);
    // -693594 is the day before 0001-01-01 and 2958466 the day after 9999-12-31, so both ends are
    // tested one day outside the range. A refused date keeps the earlier time, whereas a refused
    // text empties the instant.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -693594.0, 2958466.0}) {
        EXPECT_EQ(t->FromDate(bad), E_INVALIDARG) << bad;
        EXPECT_EQ(t->QueryDate(&date), S_OK);  // unchanged
        EXPECT_EQ(date, 45474.0);
    }
    EXPECT_EQ(t->Reserved3(), E_NOTIMPL);
    EXPECT_EQ(t->Reserved37(), E_NOTIMPL);
}

TEST(TimeReferenceConverter, ZonesAndDaylightSaving) {
    struct Case {
        const char16_t* from;
        bool fromDaylight;
        const char16_t* to;
        bool toDaylight;
        const char16_t* text;
        const char* converted;
    };
    // Pacific time is UTC-8, or UTC-7 in July when daylight saving is respected, so 12:00 UTC
    // becomes 05:00 with it and 04:00 without. In January the flag changes nothing. On the input
    // side, 05:00 taken as standard time is 13:00 UTC. W. Europe at 00:30 is 22:30 UTC on the day
    // before, then 15:30 Pacific. Berlin to Berlin differs in the flag alone: 12:00 is 10:00 UTC
    // and comes out as 11:00.
    const Case cases[] = {
        {u"UTC", false, u"Pacific Standard Time", true, u"2024-07-01 12:00:00", "2024-07-01 05:00:00"},
        {u"UTC", false, u"Pacific Standard Time", false, u"2024-07-01 12:00:00", "2024-07-01 04:00:00"},
        {u"UTC", false, u"America/Los_Angeles", true, u"2024-07-01 12:00:00", "2024-07-01 05:00:00"},
        {u"UTC", false, u"Pacific Standard Time", true, u"2024-01-15 12:00:00", "2024-01-15 04:00:00"},
        {u"Pacific Standard Time", true, u"UTC", false, u"2024-07-01 05:00:00", "2024-07-01 12:00:00"},
        {u"Pacific Standard Time", false, u"UTC", true, u"2024-07-01 05:00:00", "2024-07-01 13:00:00"},
        {u"UTC", false, u"Tokyo Standard Time", true, u"2024-12-31 20:00:00", "2025-01-01 05:00:00"},
        {u"W. Europe Standard Time", true, u"Pacific Standard Time", true, u"2024-07-01 00:30:00",
         "2024-06-30 15:30:00"},
        {u"Europe/Berlin", true, u"Europe/Berlin", false, u"2024-07-01 12:00:00", "2024-07-01 11:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.from).ToUtf8() + " -> " + String(c.to).ToUtf8());
        // The two references are temporaries that live until the whole expression ends, so they
        // outlast the conversion.
        EXPECT_EQ(Converted(Reference(c.from, c.fromDaylight).get(), Reference(c.to, c.toDaylight).get(), c.text),
                  c.converted);
    }
}

TEST(TimeReferenceConverter, Refusals) {
    Ref<ITimeReference> utc = Reference(u"UTC", false);
    // An id has to match exactly. An empty one does not fall back to UTC, and Pacific Time without
    // the word Standard is not completed to the known name.
    for (const char16_t* zone : {u"Mars/Olympus", u"", u"Pacific Time"}) {
        HRESULT hr = S_OK;
        EXPECT_EQ(Converted(utc.get(), Reference(zone, true).get(), u"2024-07-01 12:00:00",
                            keloTimeStringFormatYMDHMSSpaced, &hr),
                  "failed");
        // A zone that cannot be found gives E_FAIL, which sets it apart from the E_INVALIDARG for
        // missing input below.
        EXPECT_EQ(hr, E_FAIL) << String(zone).ToUtf8();
    }
    // One converter is filled step by step, so each call fails for the next thing still lacking:
    // first everything, then the target reference, then a time in the instant.
    Ref<ITimeReferenceConverter> c = Make<ITimeReferenceConverter>(CLSID_TimeReferenceConverter);
    Ref<ITimeInstant> out;
    EXPECT_EQ(c->get_ConvertedTime(nullptr), E_POINTER);
    EXPECT_EQ(c->get_ConvertedTime(&out), E_INVALIDARG);  // nothing given
    Ref<ITimeInstant> empty = Make<ITimeInstant>(CLSID_TimeInstant);
    c->putref_InputTime(empty.get());
    c->putref_InputTimeReference(utc.get());
    EXPECT_EQ(c->get_ConvertedTime(&out), E_INVALIDARG);  // no target reference
    c->putref_OutputTimeReference(utc.get());
    EXPECT_EQ(c->get_ConvertedTime(&out), E_INVALIDARG);  // an empty instant
    EXPECT_FALSE(out);
    // Past the last year after conversion.
    HRESULT hr = S_OK;
    // 23:00 UTC is 08:00 of the next day in Tokyo, which would fall in the year 10000. The input
    // itself is valid, so the result is what gets refused.
    Converted(utc.get(), Reference(u"Tokyo Standard Time", false).get(), u"9999-12-31 23:00:00",
              keloTimeStringFormatYMDHMSSpaced, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(c->Reserved3(), E_NOTIMPL);
}

// A reference whose zone changes counts with its new zone from the next
// conversion on.
TEST(TimeReferenceConverter, ReferencesReadAtEachConversion) {
    Ref<ITimeInstant> in = Make<ITimeInstant>(CLSID_TimeInstant);
    // 45474.5 is 2024-07-01 at 12:00.
    ASSERT_EQ(in->put_Time(45474.5), S_OK);
    Ref<ITimeReference> from = Reference(u"UTC", false), to = Reference(u"Tokyo Standard Time", false);
    Ref<ITimeReferenceConverter> c = Make<ITimeReferenceConverter>(CLSID_TimeReferenceConverter);
    c->putref_InputTime(in.get());
    c->putref_InputTimeReference(from.get());
    c->putref_OutputTimeReference(to.get());
    Ref<ITimeInstant> first, second;
    ASSERT_EQ(c->get_ConvertedTime(&first), S_OK);
    // The converter keeps the same reference object. If it had stored the zone when the reference
    // was given, the second result would still be nine hours ahead.
    ASSERT_EQ(to->put_TimeZoneID(B(u"UTC")), S_OK);
    ASSERT_EQ(c->get_ConvertedTime(&second), S_OK);
    // Each conversion returns a new instant, so the first result keeps its value after the second
    // call.
    EXPECT_FALSE(Same(first.get(), second.get()));
    DATE a = 0, b = 0;
    first->get_Time(&a);
    second->get_Time(&b);
    // Tokyo is UTC+9, and nine hours are 0.375 of a day, which gives 45474.875.
    EXPECT_NEAR(a, 45474.5 + 9 / 24.0, 1e-9);
    EXPECT_NEAR(b, 45474.5, 1e-9);
}

TEST(GrivexTimeHelpers, LayoutNames) {
    struct Case {
        const char16_t* name;
        keloTimeStringFormat code;
    };
    // Upper and lower case matter: yyyyMMdd is a known name, while YYYYMMDD and yyyymmdd are not.
    // A name that is not known gives the ISO layout and no error, and so do an empty and a null
    // one.
    const Case cases[] = {
        {u"yyyyMMdd", keloTimeStringFormatYMD},
        {u"yyyyMMddHHmmss", keloTimeStringFormatYMDHMS},
        {u"yyyy-MM-dd HH:mm:ss", keloTimeStringFormatYMDHMSSpaced},
        {u"YYYYMMDD", keloTimeStringFormatISO8601},
        {u"yyyymmdd", keloTimeStringFormatISO8601},
        {u"yyyy-MM-dd", keloTimeStringFormatISO8601},
        {u"", keloTimeStringFormatISO8601},
    };
    for (const Case& c : cases) EXPECT_EQ(GrivexTimeHelpers::GetTimeStringFormatEnum(B(c.name)), c.code);
    EXPECT_EQ(GrivexTimeHelpers::GetTimeStringFormatEnum(nullptr), keloTimeStringFormatISO8601);
}

TEST(GrivexTimeHelpers, TextOfNumbers) {
    // Sets the type tag and lets the caller fill the value. The callable must write the member
    // that belongs to vt, since the tag decides how the value is read.
    auto of = [](VARTYPE vt, auto set) {
        Variant v;
        v.vt = vt;
        set(v);
        return v;
    };
    struct Case {
        Variant value;
        const char* text;
    };
    // Numbers are written in plain digits without an exponent, so 1e20 has 21 of them. Fractions
    // take the shortest text for their own type: 0.1f widened to a double would show as
    // 0.10000000149011612. The float case ends in 00 because floats above 16777216 hold no odd
    // numbers, so 20240701 could not be kept. The largest unsigned 64-bit value does not fit the
    // signed type.
    const Case cases[] = {
        {Variant(LONG(20240701)), "20240701"},
        {Variant(SHORT(-12)), "-12"},
        {Variant(20240701.0), "20240701"},
        {Variant(20240701123456.0), "20240701123456"},
        {Variant(1e20), "100000000000000000000"},
        {Variant(0.1), "0.1"},
        {of(VT_R4, [](Variant& v) { v.fltVal = 20240700.0f; }), "20240700"},
        {of(VT_R4, [](Variant& v) { v.fltVal = 0.1f; }), "0.1"},
        {of(VT_UI4, [](Variant& v) { v.ulVal = 4294967295u; }), "4294967295"},
        {of(VT_I8, [](Variant& v) { v.llVal = 20240701123456LL; }), "20240701123456"},
        {of(VT_UI8, [](Variant& v) { v.ullVal = 18446744073709551615ULL; }), "18446744073709551615"},
        {of(VT_UI2, [](Variant& v) { v.uiVal = 65535; }), "65535"},
    };
    for (const Case& c : cases) {
        BString text;
        ASSERT_EQ(GrivexTimeHelpers::GetStringFromVariant(&c.value, &text), S_OK) << c.text;
        EXPECT_EQ(Utf8(text), c.text);
    }
    BString text;
    // The type decides first: a text is refused even when it holds digits, and a date even though
    // it is stored as a double. NaN has an accepted type but no digits to write, hence the
    // different code.
    Variant word(u"20240701"), nan(std::nan("")), date = of(VT_DATE, [](Variant& v) { v.date = 1; });
    EXPECT_EQ(GrivexTimeHelpers::GetStringFromVariant(&word, &text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(GrivexTimeHelpers::GetStringFromVariant(&date, &text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(GrivexTimeHelpers::GetStringFromVariant(&nan, &text), E_INVALIDARG);
    EXPECT_EQ(text.get(), nullptr);
    EXPECT_EQ(GrivexTimeHelpers::GetStringFromVariant(nullptr, &text), E_POINTER);
    EXPECT_EQ(GrivexTimeHelpers::GetStringFromVariant(&word, nullptr), E_POINTER);
}

// A row buffer is a row of the table that is never stored; the copy takes
// the listed positions both buffers have, never the object id.
TEST(RowBuffers, CreatedAndCopied) {
    Ref<ITable> wide = NewTable(u"Wide", {{u"OBJECTID", keloFieldTypeOID},
                                          {u"Name", keloFieldTypeString},
                                          {u"When", keloFieldTypeInteger},
                                          {u"Extra", keloFieldTypeDouble}});
    Ref<ITable> narrow =
        NewTable(u"Narrow", {{u"OBJECTID", keloFieldTypeOID}, {u"Name", keloFieldTypeString}, {u"When", keloFieldTypeInteger}});
    // Position 0 is the object id, so no value is given for it.
    Ref<IRow> source = AddRow(wide.get(), {Variant(), Variant(u"a"), Variant(LONG(20240701)), Variant(2.5)});

    Ref<IRowBuffer> buffer;
    EXPECT_EQ(narrow->CreateRowBuffer(nullptr), E_POINTER);
    ASSERT_EQ(narrow->CreateRowBuffer(&buffer), S_OK);
    // The buffer answers as a row too, which lets the test ask for its table and id and try to
    // store it.
    Ref<IRow> asRow = As<IRow>(buffer.get());
    ASSERT_TRUE(asRow);
    ASSERT_TRUE(As<IRowValues>(buffer.get()));
    Ref<ITable> owner;
    ASSERT_EQ(asRow->get_Table(&owner), S_OK);
    EXPECT_TRUE(Same(owner.get(), narrow.get()));
    LONG oid = 0;
    EXPECT_EQ(asRow->get_OID(&oid), S_OK);
    // -1 marks a row without an id in the table.
    EXPECT_EQ(oid, -1);

    // A failed read is recorded and the variant comes back as it was made, so the comparison after
    // it still runs.
    auto value = [](IRowBuffer* b, LONG i) {
        Variant v;
        EXPECT_EQ(b->get_Value(i, &v), S_OK);
        return v;
    };
    // The list is passed as a bare pointer without a length, so -1 has to end it. Position 0 is
    // the object id and is left out, and 3 exists in the wide table but not in the narrow one, so
    // it is passed over without an error.
    const LONG all[] = {0, 1, 2, 3, -1, 1};
    ASSERT_EQ(FdaCoreUtil::CopyRowBuffer(source.get(), buffer.get(), all), S_OK);
    EXPECT_EQ(value(buffer.get(), 0).lVal, -1);  // its own object id
    EXPECT_EQ(Utf8(value(buffer.get(), 1).bstrVal), "a");
    EXPECT_EQ(value(buffer.get(), 2).lVal, 20240701);
    EXPECT_EQ(asRow->Store(), E_FAIL);
    LONG rows = 0;
    EXPECT_EQ(narrow->RowCount(nullptr, &rows), S_OK);
    // Creating the buffer, filling it and trying to store it have added no row.
    EXPECT_EQ(rows, 0);

    // Only what the list names; positions after -1 are not read.
    Ref<IRowBuffer> second;
    ASSERT_EQ(wide->CreateRowBuffer(&second), S_OK);
    const LONG some[] = {2, -1, 1};
    ASSERT_EQ(FdaCoreUtil::CopyRowBuffer(source.get(), second.get(), some), S_OK);
    // Name stands behind the end mark in the list. Had the copy read on, this would be the text a.
    EXPECT_EQ(value(second.get(), 1).vt, VT_NULL);
    EXPECT_EQ(value(second.get(), 2).lVal, 20240701);

    // Each pointer is null in turn while the other two are good, so each has its own check.
    EXPECT_EQ(FdaCoreUtil::CopyRowBuffer(nullptr, second.get(), some), E_POINTER);
    EXPECT_EQ(FdaCoreUtil::CopyRowBuffer(source.get(), nullptr, some), E_POINTER);
    EXPECT_EQ(FdaCoreUtil::CopyRowBuffer(source.get(), second.get(), nullptr), E_POINTER);
}

}  // namespace
