// Related-record sets and groups: their accessors, and their AMF form, seen
// through a recording writer (the calls of each case, traits once then by
// reference, the writer's answers ending the output) and through the real
// writer (exact bytes, and graphs read back by the test decoder).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "amf3_decoder.h"
#include "mapservice/results/related_records.h"
#include "mapservice/results/related_records_amf.h"
#include "platform/data.h"
#include "recording_amf_writer.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;
using Calls = std::vector<std::string>;

// ---------------------------------------------------------------- fixtures
struct FieldSpec {
    const char16_t* name;
    keloFieldType type;
    LONG length = 0;
    const char16_t* alias = nullptr;
    bool withDefinition = true;  // geometry fields: a point definition in 4326
};

ComPtr<IFields> MakeFields(std::initializer_list<FieldSpec> specs) {
    ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
    for (const FieldSpec& s : specs) {
        ComPtr<IFieldEdit> field = Create<IFieldEdit>(CLSID_Field);
        field->put_Name(BString(s.name));
        field->put_Type(s.type);
        field->put_Length(s.length);
        if (s.alias) field->put_AliasName(BString(s.alias));
        if (s.type == keloFieldTypeGeometry && s.withDefinition) {
            ComPtr<IGeometryDefEdit> definition = Create<IGeometryDefEdit>(CLSID_GeometryDef);
            definition->put_GeometryType(keloGeometryPoint);
            ComPtr<ISpatialReference> reference = Create<ISpatialReference>(CLSID_SpatialReference);
            reference->put_FactoryCode(4326);
            definition->putref_SpatialReference(reference);
            field->putref_GeometryDef(QueryAs<IGeometryDef>(definition.get()));
        }
        fields->AddField(QueryAs<IField>(field.get()));
    }
    return QueryAs<IFields>(fields.get());
}
Variant PointValue(double x, double y) {
    ComPtr<IPoint> point = Create<IPoint>(CLSID_Point);
    point->PutCoords(x, y);
    return Variant(static_cast<IUnknown*>(point.get()));
}
ComPtr<IRecord> MakeRecord(std::initializer_list<Variant> values) {
    ComPtr<IRecord> record = Create<IRecord>(CLSID_Record);
    record->put_ValueCount(LONG(values.size()));
    LONG i = 0;
    for (const Variant& v : values) record->put_Value(i++, v);
    return record;
}
ComPtr<IRelatedRecordGroup> MakeGroup(LONG id, std::initializer_list<ComPtr<IRecord>> records) {
    ComPtr<IRelatedRecordGroupEdit> group = Create<IRelatedRecordGroupEdit>(CLSID_RelatedRecordGroup);
    group->put_SourceRowID(id);
    ComPtr<IRecords> list = Create<IRecords>(CLSID_Records);
    for (const ComPtr<IRecord>& r : records) list->Add(r);
    group->putref_Records(list);
    return QueryAs<IRelatedRecordGroup>(group.get());
}
ComPtr<IRelatedRecordSetEdit> MakeSet(IFields* fields, std::initializer_list<ComPtr<IRelatedRecordGroup>> groups) {
    ComPtr<IRelatedRecordSetEdit> set = Create<IRelatedRecordSetEdit>(CLSID_RelatedRecordSet);
    set->putref_RelatedRecordFields(fields);
    ComPtr<IRelatedRecordGroups> list = Create<IRelatedRecordGroups>(CLSID_RelatedRecordGroups);
    for (const ComPtr<IRelatedRecordGroup>& g : groups) list->Add(g);
    set->putref_RelatedRecordGroups(list);
    return set;
}

// The small set most cases use: an id, a name, the shape.
ComPtr<IFields> SmallFields() {
    return MakeFields({{u"OBJECTID", keloFieldTypeOID},
                       {u"NAME", keloFieldTypeString, 50, u"Name"},
                       {u"SHAPE", keloFieldTypeGeometry}});
}
ComPtr<IRecord> SmallRecord(LONG id) { return MakeRecord({Variant(id), Variant(u"a"), PointValue(1, 2)}); }
// Two groups of two records each.
ComPtr<IRelatedRecordSetEdit> TwoByTwo() {
    return MakeSet(SmallFields(), {MakeGroup(7, {SmallRecord(1), SmallRecord(2)}),
                                   MakeGroup(8, {SmallRecord(3), SmallRecord(4)})});
}

ComPtr<IPropertySet> Options(std::initializer_list<std::pair<const char16_t*, Variant>> values) {
    ComPtr<IPropertySet> options = Create<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : values) options->SetProperty(BString(key), value);
    return options;
}

// The calls a set makes of a recording writer.
Calls Recorded(IRelatedRecordSetEdit* set, IPropertySet* options = nullptr, HRESULT expected = S_OK) {
    RecordingAmfWriter* writer = new RecordingAmfWriter;
    EXPECT_EQ(expected, set->WriteAMF(writer, options));
    Calls calls = writer->calls;
    writer->Release();
    return calls;
}
size_t CountOf(const Calls& calls, const std::string& line) { return size_t(std::count(calls.begin(), calls.end(), line)); }
// The declared counts of the arrays, in order.
std::vector<std::string> Arrays(const Calls& calls) {
    std::vector<std::string> arrays;
    for (const std::string& c : calls)
        if (c.rfind("array:", 0) == 0) arrays.push_back(c.substr(6));
    return arrays;
}

// What the real writer writes for a set, read back by the test decoder.
std::string Graph(IRelatedRecordSetEdit* set, IPropertySet* options = nullptr, Bytes* bytes = nullptr) {
    ComPtr<IAMFWriter> writer;
    EXPECT_EQ(S_OK, AmfCreateWriter(&writer));
    EXPECT_EQ(S_OK, set->WriteAMF(writer, options));
    const BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(S_OK, writer->GetBuffer(&data, &size));  // every container closed
    if (bytes) bytes->assign(data, data + size);
    std::vector<AmfValue> values;
    std::string error;
    if (!DecodeAmf3(data, size, &values, &error)) return "error: " + error;
    EXPECT_EQ(1u, values.size());
    return values.empty() ? "" : values[0].Describe();
}

const std::string kSet = "com.kelo.tolvar.vnt.tasks.RelatedRecordSet";
const std::string kGroup = "com.kelo.tolvar.vnt.tasks.RelatedRecordGroup";

class RelatedRecordsTest : public ModuleLockTest {
protected:
    void TearDown() override {
        // Every object made for a test, fakes included, is gone again.
        EXPECT_EQ(0, FakeObjectsAlive());
        ModuleLockTest::TearDown();
    }
};

// ---------------------------------------------------------------- set and group
TEST_F(RelatedRecordsTest, AccessorsHoldByReference) {
    ComPtr<IRelatedRecordGroupEdit> group = Create<IRelatedRecordGroupEdit>(CLSID_RelatedRecordGroup);
    ComPtr<IRelatedRecordGroup> read = QueryAs<IRelatedRecordGroup>(group.get());
    LONG id = 0;
    EXPECT_EQ(S_OK, read->get_SourceRowID(&id));
    EXPECT_EQ(-1, id);
    ComPtr<IRecords> records = Create<IRecords>(CLSID_Records);
    EXPECT_EQ(S_OK, group->putref_Records(records));
    EXPECT_EQ(S_OK, group->putref_Records(records));  // the same again changes nothing
    ComPtr<IRecords> got;
    EXPECT_EQ(S_OK, read->get_Records(&got));
    EXPECT_EQ(records.get(), got.get());
    EXPECT_EQ(S_OK, group->putref_Records(nullptr));
    EXPECT_EQ(S_OK, read->get_Records(&got));
    EXPECT_FALSE(got);
    EXPECT_EQ(E_POINTER, read->get_SourceRowID(nullptr));
    EXPECT_EQ(E_POINTER, read->get_Records(nullptr));

    ComPtr<IRelatedRecordSetEdit> set = Create<IRelatedRecordSetEdit>(CLSID_RelatedRecordSet);
    ComPtr<IRelatedRecordSet> setRead = QueryAs<IRelatedRecordSet>(set.get());
    ComPtr<IFields> fields = SmallFields();
    EXPECT_EQ(S_OK, set->putref_RelatedRecordFields(fields));
    ComPtr<IFields> gotFields;
    EXPECT_EQ(S_OK, setRead->get_RelatedRecordFields(&gotFields));
    EXPECT_EQ(fields.get(), gotFields.get());
    ComPtr<IRelatedRecordGroups> groups;
    EXPECT_EQ(S_OK, setRead->get_RelatedRecordGroups(&groups));
    EXPECT_FALSE(groups);
    EXPECT_EQ(E_POINTER, setRead->get_RelatedRecordGroups(nullptr));
    EXPECT_EQ(E_NOTIMPL, set->WriteJSON(nullptr, nullptr, nullptr));
}

// ---------------------------------------------------------------- AMF calls
// Every call of a set with one group of one record, in order: the traits of
// each class written with its first object, the fields after the first by
// reference, the spatial reference of the geometry definition, the record's
// geometry apart from its attributes.
TEST_F(RelatedRecordsTest, CallsOfASmallSet) {
    ComPtr<IRelatedRecordSetEdit> set = MakeSet(SmallFields(), {MakeGroup(7, {SmallRecord(1)})});
    const Calls expected = {
        "object:" + kSet + "/4/dynamic", "name:geometryType", "name:spatialReference", "name:fields",
        "name:relatedRecordGroups", "endtraits",
        "str:keloGeometryPoint@-1",
        "object:com.kelo.vls.SpatialReference/2/sealed", "name:wkid", "name:wkt", "endtraits", "int:4326", "null",
        "endobject",
        "array:3", "header",
        "object:com.kelo.vls.Field/4/sealed", "name:name", "name:alias", "name:type", "name:length", "endtraits",
        "str:OBJECTID@-1", "str:OBJECTID@-1", "str:keloFieldTypeOID@-1", "null", "endobject",
        "object@2", "str:NAME@-1", "str:Name@-1", "str:keloFieldTypeString@-1", "int:50", "endobject",
        "object@2", "str:SHAPE@-1", "str:SHAPE@-1", "str:keloFieldTypeGeometry@-1", "null", "endobject",
        "endarray",
        "array:1", "header",
        "object:" + kGroup + "/2/dynamic", "name:objectId", "name:relatedRecords", "endtraits", "int:7",
        "array:1", "header",
        "object:com.kelo.vls.Feature/2/sealed", "name:attributes", "name:geometry", "endtraits",
        "object:(null)/0/dynamic", "endtraits", "name:OBJECTID", "var:3:1", "name:NAME", "var:8:a", "endobject",
        "object:com.kelo.vls.geometry.Point/2/sealed", "name:x", "name:y", "endtraits", "double:1", "double:2",
        "endobject",
        "endobject",
        "endarray", "endobject",
        "endarray", "endobject",
    };
    EXPECT_EQ(expected, Recorded(set));
}

TEST_F(RelatedRecordsTest, GroupTraitsOnceThenByReference) {
    Calls calls = Recorded(TwoByTwo());
    EXPECT_EQ(1u, CountOf(calls, "object:" + kGroup + "/2/dynamic"));
    EXPECT_EQ(1u, CountOf(calls, "object@3"));  // the second group: traits 3 (set, reference, field, group)
    EXPECT_EQ(1u, CountOf(calls, "object:" + kSet + "/4/dynamic"));
    EXPECT_EQ(0u, CountOf(calls, "name:exceededTransferLimit"));
}

// The transfer limit counts records over all groups; the arrays declare
// what is written; the exceeded member comes exactly when a record was left
// out.
TEST_F(RelatedRecordsTest, TransferLimitDeclaresWhatIsWritten) {
    struct Case {
        LONG limit;
        std::vector<std::string> arrays;  // fields, groups, then each group's records
        bool exceeded;
    };
    const Case cases[] = {
        {3, {"3", "2", "2", "1"}, true},
        {4, {"3", "2", "2", "2"}, false},
        {2, {"3", "2", "2", "0"}, true},   // the second group begins and stops at once
        {1, {"3", "1", "1"}, true},        // the first group stops: no second group
        {0, {"3", "1", "0"}, true},
        {-1, {"3", "2", "2", "2"}, false},  // never equal: no limit
        {9, {"3", "2", "2", "2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Calls calls = Recorded(TwoByTwo(), Options({{u"TransferLimit", Variant(c.limit)}}));
        std::vector<std::string> arrays = Arrays(calls);
        // The records' points are no arrays of their own here (point geometries).
        EXPECT_EQ(c.arrays, arrays);
        EXPECT_EQ(c.exceeded ? 1u : 0u, CountOf(calls, "name:exceededTransferLimit"));
        EXPECT_EQ(c.exceeded ? 1u : 0u, CountOf(calls, "bool:true"));
    }
}

// Without geometry: two nulls for the type and reference, every geometry
// field left out of the fields and their count, each record's geometry
// null; the geometry values are objects and never attributes.
TEST_F(RelatedRecordsTest, WithoutGeometry) {
    ComPtr<IFields> fields = MakeFields({{u"OBJECTID", keloFieldTypeOID},
                                         {u"SHAPE", keloFieldTypeGeometry},
                                         {u"NAME", keloFieldTypeString, 10},
                                         {u"SHAPE2", keloFieldTypeGeometry, 0, nullptr, false}});
    ComPtr<IRelatedRecordSetEdit> set =
        MakeSet(fields, {MakeGroup(1, {MakeRecord({Variant(LONG(5)), PointValue(1, 1), Variant(u"n"), PointValue(2, 2)})})});
    Calls calls = Recorded(set, Options({{u"ReturnGeometry", Variant(false)}}));
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ((Calls{"null", "null", "array:2"}), Calls(calls.begin() + 6, calls.begin() + 9));
    EXPECT_EQ(0u, CountOf(calls, "str:SHAPE@-1"));
    EXPECT_EQ(0u, CountOf(calls, "str:SHAPE2@-1"));
    EXPECT_EQ(0u, CountOf(calls, "name:SHAPE"));
    EXPECT_EQ(0u, CountOf(calls, "object:com.kelo.vls.geometry.Point/2/sealed"));
    // The feature's geometry: null right after its attributes.
    auto attributesEnd = std::find(calls.begin(), calls.end(), "var:8:n");
    ASSERT_NE(calls.end(), attributesEnd);
    EXPECT_EQ((Calls{"var:8:n", "endobject", "null", "endobject"}), Calls(attributesEnd, attributesEnd + 4));

    // Without geometry fields at all the count is the field count.
    ComPtr<IRelatedRecordSetEdit> plain =
        MakeSet(MakeFields({{u"A", keloFieldTypeInteger}}), {MakeGroup(1, {MakeRecord({Variant(LONG(1))})})});
    EXPECT_EQ("1", Arrays(Recorded(plain, Options({{u"ReturnGeometry", Variant(false)}})))[0]);
}

TEST_F(RelatedRecordsTest, WithoutFields) {
    Calls calls = Recorded(MakeSet(SmallFields(), {MakeGroup(7, {SmallRecord(1)})}),
                           Options({{u"ReturnFields", Variant(false)}}));
    EXPECT_EQ(0u, CountOf(calls, "object:com.kelo.vls.Field/4/sealed"));
    EXPECT_EQ("1", Arrays(calls)[0]);  // the groups come first now
    EXPECT_EQ(1u, CountOf(calls, "name:NAME"));  // the records keep their attributes
    EXPECT_EQ(1u, CountOf(calls, "double:2"));   // and their geometry
}

// Lengths only for string, date, GUID, global id and XML fields, and only
// above 0; an empty alias repeats the name.
TEST_F(RelatedRecordsTest, FieldLengthsAndAliases) {
    ComPtr<IFields> fields = MakeFields({{u"S0", keloFieldTypeString, 0},
                                         {u"S9", keloFieldTypeString, 9, u""},
                                         {u"I", keloFieldTypeInteger, 4},
                                         {u"D", keloFieldTypeDate, 8},
                                         {u"G", keloFieldTypeGUID, 38},
                                         {u"X", keloFieldTypeXML, -0}});
    Calls calls = Recorded(MakeSet(fields, {}));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"S0", "null"}, {"S9", "int:9"}, {"I", "null"}, {"D", "int:8"}, {"G", "int:38"}, {"X", "null"}};
    for (const auto& [name, length] : expected) {
        auto at = std::find(calls.begin(), calls.end(), "str:" + name + "@-1");
        ASSERT_NE(calls.end(), at) << name;
        EXPECT_EQ("str:" + name + "@-1", *(at + 1)) << name;  // alias: the name again
        EXPECT_EQ(length, *(at + 3)) << name;
    }
}

// Any answer other than S_OK, S_FALSE included, ends the output with it:
// nothing is asked of the writer after it.
TEST_F(RelatedRecordsTest, AnyWriterAnswerButSOkEndsTheOutput) {
    const size_t total = Recorded(TwoByTwo(), Options({{u"TransferLimit", Variant(LONG(3))}})).size();
    ASSERT_GT(total, 50u);
    for (HRESULT answer : {S_FALSE, HRESULT(E_OUTOFMEMORY), AMF_E_COUNT}) {
        for (size_t n = 1; n <= total; ++n) {
            RecordingAmfWriter* writer = new RecordingAmfWriter;
            writer->failFrom = n;
            writer->answer = answer;
            EXPECT_EQ(answer, TwoByTwo()->WriteAMF(writer, Options({{u"TransferLimit", Variant(LONG(3))}})))
                << n;
            EXPECT_EQ(n - 1, writer->calls.size()) << "asked on after answer " << n;
            writer->Release();
        }
    }
}

// Sets that cannot be written fail with the Part's codes, never a crash.
TEST_F(RelatedRecordsTest, MissingPiecesFail) {
    struct Case {
        const char* what;
        ComPtr<IRelatedRecordSetEdit> set;
        HRESULT expected;
    };
    ComPtr<IRelatedRecordSetEdit> noFields = TwoByTwo();
    noFields->putref_RelatedRecordFields(nullptr);
    ComPtr<IRelatedRecordSetEdit> noGroups = TwoByTwo();
    noGroups->putref_RelatedRecordGroups(nullptr);
    ComPtr<IRelatedRecordGroupEdit> bare = Create<IRelatedRecordGroupEdit>(CLSID_RelatedRecordGroup);
    ComPtr<IRelatedRecordSetEdit> noRecords =
        MakeSet(SmallFields(), {QueryAs<IRelatedRecordGroup>(bare.get())});
    ComPtr<IRelatedRecordSetEdit> noDefinition = MakeSet(
        MakeFields({{u"SHAPE", keloFieldTypeGeometry, 0, nullptr, false}}), {MakeGroup(1, {MakeRecord({Variant()})})});
    ComPtr<IRelatedRecordSetEdit> shortRecord = MakeSet(SmallFields(), {MakeGroup(1, {MakeRecord({Variant(LONG(1))})})});
    ComPtr<IRelatedRecordSetEdit> nullRecord = MakeSet(SmallFields(), {MakeGroup(1, {nullptr})});
    const Case cases[] = {
        {"no fields", noFields, E_FAIL},          {"no groups", noGroups, E_FAIL},
        {"no records", noRecords, E_FAIL},        {"no geometry definition", noDefinition, E_FAIL},
        {"values differ from fields", shortRecord, E_UNEXPECTED}, {"null record", nullRecord, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded(c.set, nullptr, c.expected);
    }
    // Without geometry a missing definition is never asked for.
    Recorded(noDefinition, Options({{u"ReturnGeometry", Variant(false)}}), S_OK);
}

TEST_F(RelatedRecordsTest, SerializerAnswers) {
    AMFSerializerTolvar serializer;
    EXPECT_EQ(E_POINTER, serializer.WriteRelatedRecordSet(nullptr, nullptr));
    void* ppv = &serializer;
    EXPECT_EQ(E_NOTIMPL, serializer.QueryInterface(IID_IUnknown, &ppv));
    EXPECT_EQ(nullptr, ppv);
    EXPECT_EQ(0u, serializer.AddRef());
    EXPECT_EQ(0u, serializer.Release());
    // Not set up: nothing to write through.
    ComPtr<IRelatedRecordSet> set = QueryAs<IRelatedRecordSet>(TwoByTwo().get());
    EXPECT_EQ(E_UNEXPECTED, serializer.WriteRelatedRecordSet(nullptr, set));

    // Init failures are answered as they are and nothing is written.
    RecordingAmfWriter* writer = new RecordingAmfWriter;
    ComPtr<IRelatedRecordSetEdit> edit = TwoByTwo();
    EXPECT_EQ(E_POINTER, edit->WriteAMF(nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, edit->WriteAMF(writer, Options({{u"TransferLimit", Variant(u"many")}})));
    EXPECT_TRUE(writer->calls.empty());
    writer->Release();
}

// ---------------------------------------------------------------- real writer
// Exact bytes of a set with no fields and one empty group, and of one with
// a field and a record.
TEST_F(RelatedRecordsTest, ExactBytesOfSmallSets) {
    auto inline_ = [](const std::string& text) {
        Bytes b(text.size() + 1);
        b[0] = BYTE((text.size() << 1) | 1);
        std::copy(text.begin(), text.end(), b.begin() + 1);
        return b;
    };
    Bytes expected = Bytes{0x0A, 0x4B} + inline_(kSet) + inline_("geometryType") + inline_("spatialReference") +
                     inline_("fields") + inline_("relatedRecordGroups") + Bytes{0x01, 0x01} +  // two nulls
                     Bytes{0x09, 0x01, 0x01} +                                          // no fields
                     Bytes{0x09, 0x03, 0x01} +                                          // one group
                     Bytes{0x0A, 0x2B} + inline_(kGroup) + inline_("objectId") + inline_("relatedRecords") +
                     Bytes{0x04, 0x05} +               // objectId 5
                     Bytes{0x09, 0x01, 0x01} +         // no records
                     Bytes{0x01} + Bytes{0x01};        // end of the group's and the set's dynamic members
    Bytes written;
    Graph(MakeSet(MakeFields({}), {MakeGroup(5, {})}), nullptr, &written);
    EXPECT_EQ(expected, written);

    // One integer field and one record: texts sent before go as references
    // to the string table (the field's name as its alias and as the
    // attribute's name: entry 10).
    auto ref = [](BYTE index) { return Bytes{BYTE(index << 1)}; };
    const Bytes head(expected.begin(), expected.begin() + 2 + 1 + kSet.size() + 13 + 17 + 7 + 20 + 2);
    Bytes one = head +                                                   // set traits, two nulls
                Bytes{0x09, 0x03, 0x01} +                                // one field
                Bytes{0x0A, 0x43} + inline_("com.kelo.vls.Field") + inline_("name") + inline_("alias") +
                inline_("type") + inline_("length") +                   // traits 2, strings 5 to 9
                Bytes{0x06} + inline_("ID") + Bytes{0x06} + ref(10) + Bytes{0x06} +
                inline_("keloFieldTypeInteger") + Bytes{0x01} +          // length: null
                Bytes{0x09, 0x03, 0x01} +                                // one group
                Bytes{0x0A, 0x2B} + inline_(kGroup) + inline_("objectId") + inline_("relatedRecords") +
                Bytes{0x04, 0x05} + Bytes{0x09, 0x03, 0x01} +            // one record
                Bytes{0x0A, 0x23} + inline_("com.kelo.vls.Feature") + inline_("attributes") + inline_("geometry") +
                Bytes{0x0A, 0x0B, 0x01} + ref(10) + Bytes{0x04, 0x09, 0x01} +  // {|ID=9}
                Bytes{0x01} +                                            // geometry: null
                Bytes{0x01} + Bytes{0x01};                               // end of group, end of set
    Graph(MakeSet(MakeFields({{u"ID", keloFieldTypeInteger}}), {MakeGroup(5, {MakeRecord({Variant(LONG(9))})})}),
          nullptr, &written);
    EXPECT_EQ(one, written);
}

// Whole graphs read back by the decoder, for the cases the format is there
// for.
TEST_F(RelatedRecordsTest, GraphsReadBack) {
    const std::string sr = "com.kelo.vls.SpatialReference{wkid=4326,wkt=null}";
    auto field = [](const std::string& name, const std::string& alias, const std::string& type,
                    const std::string& length) {
        return "com.kelo.vls.Field{name=\"" + name + "\",alias=\"" + alias + "\",type=\"keloFieldType" + type +
               "\",length=" + length + "}";
    };
    const std::string fields = "[" + field("OBJECTID", "OBJECTID", "OID", "null") + "," +
                               field("NAME", "Name", "String", "50") + "," +
                               field("SHAPE", "SHAPE", "Geometry", "null") + "]";
    auto record = [](int id, bool geometry) {
        return "com.kelo.vls.Feature{attributes={|OBJECTID=" + std::to_string(id) + ",NAME=\"a\"},geometry=" +
               (geometry ? std::string("com.kelo.vls.geometry.Point{x=1d,y=2d}") : std::string("null")) + "}";
    };
    auto group = [&](int id, std::initializer_list<int> records, bool geometry = true) {
        std::string out = kGroup + "{objectId=" + std::to_string(id) + ",relatedRecords=[";
        bool first = true;
        for (int r : records) {
            out += (first ? "" : ",") + record(r, geometry);
            first = false;
        }
        return out + "]}";
    };
    const std::string head = kSet + "{geometryType=\"keloGeometryPoint\",spatialReference=" + sr + ",fields=" + fields;

    EXPECT_EQ(head + ",relatedRecordGroups=[" + group(7, {1, 2}) + "," + group(8, {3}) + "]|exceededTransferLimit=true}",
              Graph(TwoByTwo(), Options({{u"TransferLimit", Variant(LONG(3))}})));
    EXPECT_EQ(head + ",relatedRecordGroups=[" + group(7, {1, 2}) + "," + group(8, {3, 4}) + "]}",
              Graph(TwoByTwo(), Options({{u"TransferLimit", Variant(LONG(4))}})));

    const std::string twoFields =
        "[" + field("OBJECTID", "OBJECTID", "OID", "null") + "," + field("NAME", "Name", "String", "50") + "]";
    EXPECT_EQ(kSet + "{geometryType=null,spatialReference=null,fields=" + twoFields + ",relatedRecordGroups=[" +
                  group(7, {1, 2}, false) + "," + group(8, {3, 4}, false) + "]}",
              Graph(TwoByTwo(), Options({{u"ReturnGeometry", Variant(false)}})));
    EXPECT_EQ(kSet + "{geometryType=\"keloGeometryPoint\",spatialReference=" + sr + ",fields=null,relatedRecordGroups=[" +
                  group(7, {1, 2}) + "," + group(8, {3, 4}) + "]}",
              Graph(TwoByTwo(), Options({{u"ReturnFields", Variant(false)}})));

    // Two geometry fields: the first is the geometry, the second a field
    // like any other whose values are objects (so never attributes).
    ComPtr<IFields> twoShapes =
        MakeFields({{u"ID", keloFieldTypeInteger}, {u"S1", keloFieldTypeGeometry}, {u"S2", keloFieldTypeGeometry}});
    ComPtr<IRelatedRecordSetEdit> set =
        MakeSet(twoShapes, {MakeGroup(1, {MakeRecord({Variant(LONG(9)), PointValue(1, 2), PointValue(3, 4)})})});
    EXPECT_EQ(kSet + "{geometryType=\"keloGeometryPoint\",spatialReference=" + sr + ",fields=[" +
                  field("ID", "ID", "Integer", "null") + "," + field("S1", "S1", "Geometry", "null") + "," +
                  field("S2", "S2", "Geometry", "null") + "],relatedRecordGroups=[" + kGroup +
                  "{objectId=1,relatedRecords=[com.kelo.vls.Feature{attributes={|ID=9},"
                  "geometry=com.kelo.vls.geometry.Point{x=1d,y=2d}}]}]}",
              Graph(set));
    EXPECT_EQ(kSet + "{geometryType=null,spatialReference=null,fields=[" + field("ID", "ID", "Integer", "null") +
                  "],relatedRecordGroups=[" + kGroup +
                  "{objectId=1,relatedRecords=[com.kelo.vls.Feature{attributes={|ID=9},geometry=null}]}]}",
              Graph(set, Options({{u"ReturnGeometry", Variant(false)}})));
}

}  // namespace
}  // namespace grivex
