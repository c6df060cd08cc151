// Records and record lists of the data-access stand-in: values in and out,
// the list operations, the pinned stream, XML and hostile streams.
#include "objects_test_util.h"
#include "platform/data.h"

namespace {

// Fills records and record lists through their interfaces, then checks them by index, by exact
// bytes and after a round trip through a stream or XML. NewRecord sets the count first because
// put_Value only reaches existing places. Objects read back are mostly compared by saving them
// again, which covers value types as well as contents. Malformed streams must make the load fail.
Ref<IRecord> NewRecord(std::initializer_list<Variant> values) {
    Ref<IRecord> record = Make<IRecord>(CLSID_Record);
    EXPECT_EQ(S_OK, record->put_ValueCount(LONG(values.size())));
    LONG i = 0;
    for (const Variant& v : values) EXPECT_EQ(S_OK, record->put_Value(i++, v));
    return record;
}
// Empty values and objects get fixed names before the conversion to text, so an empty value cannot
// be mistaken for an empty string.
std::string ValueText(IRecord* record, LONG index) {
    Variant v;
    EXPECT_EQ(S_OK, record->get_Value(index, &v));
    if (v.vt == VT_EMPTY) return "empty";
    if (v.vt == VT_UNKNOWN) return "object";
    Variant text;
    EXPECT_EQ(S_OK, VariantChangeType(&text, &v, 0, VT_BSTR));
    return Utf8(text.bstrVal);
}

TEST(Records, ValuesAndCounts) {
    Ref<IRecord> record = NewRecord({Variant(LONG(7)), Variant(u"x")});
    LONG count = 0;
    EXPECT_EQ(S_OK, record->get_ValueCount(&count));
    EXPECT_EQ(2, count);
    EXPECT_EQ("7", ValueText(record.get(), 0));
    EXPECT_EQ(S_OK, record->put_ValueCount(3));  // grows with empty values, keeps the others
    EXPECT_EQ("x", ValueText(record.get(), 1));
    EXPECT_EQ("empty", ValueText(record.get(), 2));
    Variant v;
    EXPECT_EQ(E_INVALIDARG, record->get_Value(3, &v));
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_EQ(E_INVALIDARG, record->put_Value(-1, v));
    EXPECT_EQ(E_INVALIDARG, record->put_ValueCount(-1));
    EXPECT_EQ(E_POINTER, record->get_Value(0, nullptr));
    EXPECT_EQ(E_POINTER, record->get_ValueCount(nullptr));

    // The list grows to record, then second and record, then second, record and null: index 0
    // inserts in front and -1 appends. With three entries, index 4 is out of range.
    Ref<IRecords> list = Make<IRecords>(CLSID_Records);
    Ref<IRecord> second = NewRecord({});
    EXPECT_EQ(S_OK, list->Add(record.get()));
    EXPECT_EQ(S_OK, list->Insert(0, second.get()));
    EXPECT_EQ(S_OK, list->Insert(-1, nullptr));
    EXPECT_EQ(E_INVALIDARG, list->Insert(4, nullptr));
    EXPECT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(3, count);
    Ref<IRecord> got;
    EXPECT_EQ(S_OK, list->get_Element(1, &got));
    EXPECT_EQ(record.get(), got.get());
    // A null entry is a valid element: the call succeeds and gives no object, while index 3 is an
    // error.
    EXPECT_EQ(S_OK, list->get_Element(2, &got));
    EXPECT_FALSE(got);
    EXPECT_EQ(E_INVALIDARG, list->get_Element(3, &got));
    EXPECT_EQ(S_OK, list->Remove(0));
    // Two entries are left after the removal, so 2 is now one past the end.
    EXPECT_EQ(E_INVALIDARG, list->Remove(2));
    EXPECT_EQ(S_OK, list->RemoveAll());
    EXPECT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(0, count);
}

TEST(Records, PinnedStreamsReadBack) {
    Ref<IRecord> record = NewRecord({Variant(LONG(7)), Variant(u"ab"), Variant()});
    // Version and count come first, then each value as a type and its data. The text length is in
    // bytes and includes the terminating zero: (2 + 1) * 2 = 6. An empty value is its type alone.
    const Bytes recordBytes = Concat({I16(1), I32(3), I16(VT_I4), I32(7), I16(VT_BSTR), I32(6), {'a', 0, 'b', 0, 0, 0},
                                   I16(VT_EMPTY)});
    EXPECT_EQ(recordBytes, Saved(record.get()));

    Ref<IRecords> list = Make<IRecords>(CLSID_Records);
    list->Add(record.get());
    list->Add(nullptr);
    Bytes listBytes = Saved(list.get());
    Ref<IRecords> back = Loaded<IRecords>(CLSID_Records, listBytes);
    EXPECT_EQ(listBytes, Saved(back.get()));
    LONG count = 0;
    back->get_Count(&count);
    EXPECT_EQ(2, count);  // the null record keeps its place

    // A record holding a geometry keeps it as an object.
    Ref<IPoint> point = Make<IPoint>(CLSID_Point);
    point->PutCoords(1, 2);
    Ref<IRecord> withShape = NewRecord({Variant(static_cast<IUnknown*>(point.get()))});
    Ref<IRecord> shapeBack = Loaded<IRecord>(CLSID_Record, Saved(withShape.get()));
    EXPECT_EQ("object", ValueText(shapeBack.get(), 0));
}

TEST(Records, HostileStreamsFail) {
    Ref<IRecord> record = Make<IRecord>(CLSID_Record);
    // In turn: a huge count with a single type behind it, a negative count, version 2, the value
    // type VT_VARIANT, and one byte where the version needs two.
    for (const Bytes& bad : {Concat({I16(1), I32(0x7FFFFFFF), I16(VT_I4)}), Concat({I16(1), I32(-1)}),
                             Concat({I16(2), I32(0)}), Concat({I16(1), I32(1), I16(VT_VARIANT)}), Bytes{1}}) {
        EXPECT_TRUE(FAILED(LoadBytes(record.get(), bad)));
    }
    Ref<IRecords> list = Make<IRecords>(CLSID_Records);
    // The count promises 0x7FFFFFFF entries, but only 20 bytes follow, the length of one null
    // object record.
    EXPECT_TRUE(FAILED(LoadBytes(list.get(), Concat({I16(1), I32(0x7FFFFFFF), Bytes(20, 0)}))));
}

TEST(Records, XmlRoundTrip) {
    Ref<IRecords> list = Make<IRecords>(CLSID_Records);
    list->Add(NewRecord({Variant(LONG(7)), Variant(u"a<b"), Variant(2.5), Variant()}).get());
    std::string xml = XmlOf(list.get());
    EXPECT_NE(std::string::npos, xml.find("ns1:ArrayOfRecord")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<Value xsi:type=\"xs:string\">a&lt;b</Value>")) << xml;
    Ref<IRecords> back;
    ASSERT_EQ(S_OK, ReadXml(xml, back));
    // The saved bytes hold each value's type, so a 7 that came back as text would fail here even
    // though it reads the same.
    EXPECT_EQ(Saved(list.get()), Saved(back.get()));
}

}  // namespace
