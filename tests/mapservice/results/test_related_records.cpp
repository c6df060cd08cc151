// Related-record sets and groups: their accessors, and their AMF form, seen
// through a recording writer (the calls of each case, traits once then by
// reference, the writer's answers ending the output) and through the real
// writer (exact bytes, and graphs read back by the test decoder).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "amf3_decoder.h"
#include "mapservice/results/related_records.h"
#include "mapservice/results/related_records_amf.h"
#include "platform/data.h"
#include "platform/json.h"
#include "platform/sallowe.h"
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
    EXPECT_EQ(E_POINTER, set->WriteJSON(nullptr, nullptr, nullptr));  // no writer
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

// A group as a new one is: the id -1 and no records.
void ExpectNewGroup(IRelatedRecordGroup* group) {
    LONG id = 0;
    EXPECT_EQ(S_OK, group->get_SourceRowID(&id));
    EXPECT_EQ(-1, id);
    ComPtr<IRecords> records;
    EXPECT_EQ(S_OK, group->get_Records(&records));
    EXPECT_FALSE(records);
}

// ---------------------------------------------------------------- identity and versions
TEST_F(RelatedRecordsTest, InterfacesAndVersionAnswers) {
    for (const CLSID* clsid : {&CLSID_RelatedRecordGroup, &CLSID_RelatedRecordSet}) {
        ComPtr<IUnknown> object = Create<IUnknown>(*clsid);
        EXPECT_TRUE(QueryAs<IXMLSerialize>(object.get()));
        EXPECT_TRUE(QueryAs<IPersistStream>(object.get()));
        EXPECT_EQ(static_cast<void*>(QueryAs<IPersist>(object.get()).get()),
                  static_cast<void*>(QueryAs<IPersistStream>(object.get()).get()));
        EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(object.get()));
        ExpectVersionAnswers<IDocumentVersionSupportGEN>(object, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);
        CLSID reported = CLSID_NULL;
        EXPECT_EQ(S_OK, QueryAs<IPersist>(object.get())->GetClassID(&reported));
        EXPECT_EQ(*clsid, reported);
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(object.get())->GetSizeMax(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Deserialize(nullptr));
    }
}

// No setter marks a group or a set changed.
TEST_F(RelatedRecordsTest, SettersLeaveTheObjectsClean) {
    ComPtr<IRelatedRecordGroupEdit> group = Create<IRelatedRecordGroupEdit>(CLSID_RelatedRecordGroup);
    EXPECT_EQ(S_FALSE, IsDirty(group));
    group->put_SourceRowID(3);
    group->putref_Records(Create<IRecords>(CLSID_Records));
    EXPECT_EQ(S_FALSE, IsDirty(group));
    ComPtr<IRelatedRecordSetEdit> set = TwoByTwo();
    EXPECT_EQ(S_FALSE, IsDirty(set));
}

// ---------------------------------------------------------------- streams
// The word -1 before 10.0 with the same rows (which Load reads back), 1
// from 10.0 on; a held group or set never shifts its holder's stream.
TEST_F(RelatedRecordsTest, StreamsAtEveryDocumentVersion) {
    const SHORT words[] = {-1, -1, -1, -1, 1, 1, 1};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        ComPtr<IRelatedRecordGroup> group = MakeGroup(7, {SmallRecord(1), SmallRecord(2)});
        ComPtr<IRecords> records;
        group->get_Records(&records);
        EXPECT_EQ(I16(words[doc]) + I32(7) + Record(records, doc), Saved(group, doc));
        ComPtr<IRelatedRecordGroup> loaded = QueryAs<IRelatedRecordGroup>(HeldRoundTrip(group, doc).get());
        ASSERT_TRUE(loaded);
        LONG id = 0;
        loaded->get_SourceRowID(&id);
        EXPECT_EQ(7, id);
        ComPtr<IRecords> loadedRecords;
        loaded->get_Records(&loadedRecords);
        EXPECT_EQ(Record(records), Record(loadedRecords));

        ComPtr<IRelatedRecordSetEdit> set = TwoByTwo();
        ComPtr<IFields> fields;
        ComPtr<IRelatedRecordGroups> groups;
        QueryAs<IRelatedRecordSet>(set.get())->get_RelatedRecordFields(&fields);
        QueryAs<IRelatedRecordSet>(set.get())->get_RelatedRecordGroups(&groups);
        EXPECT_EQ(I16(words[doc]) + Record(fields, doc) + Record(groups, doc), Saved(set, doc));
        ComPtr<IUnknown> loadedSet = HeldRoundTrip(set, doc);
        ASSERT_TRUE(loadedSet);
        EXPECT_EQ(Saved(set, keloOndrelVersion101), Saved(loadedSet, keloOndrelVersion101));
    }
    // A new group and a new set: the id -1 and null records.
    EXPECT_EQ(I16(1) + I32(-1) + kNullRecord, Saved(Create<IUnknown>(CLSID_RelatedRecordGroup), keloOndrelVersion10));
    EXPECT_EQ(I16(-1) + kNullRecord + kNullRecord, Saved(Create<IUnknown>(CLSID_RelatedRecordSet), keloOndrelVersion93));
}

// Load resets before it reads the word: a newer stream is refused with the
// object already reset; a failing row is answered at once.
TEST_F(RelatedRecordsTest, NewerAndCutStreams) {
    ComPtr<IRelatedRecordGroup> group = MakeGroup(7, {SmallRecord(1)});
    EXPECT_EQ(E_FAIL, LoadExactly(group, I16(2) + I32(9) + kNullRecord));
    ExpectNewGroup(group);

    ComPtr<IRelatedRecordSetEdit> set = TwoByTwo();
    EXPECT_EQ(E_FAIL, LoadExactly(set, I16(2) + kNullRecord + kNullRecord));
    ComPtr<IFields> fields;
    QueryAs<IRelatedRecordSet>(set.get())->get_RelatedRecordFields(&fields);
    EXPECT_FALSE(fields);

    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(group, I16(-1) + I32(4) + kNullRecord, &exact));
    EXPECT_TRUE(exact);
    ExpectEveryPrefixRefused(CLSID_RelatedRecordGroup, Saved(MakeGroup(7, {SmallRecord(1)}), keloOndrelVersion101));
    ExpectEveryPrefixRefused(CLSID_RelatedRecordSet, Saved(TwoByTwo(), keloOndrelVersion101));
}

// The AMF of a set loaded from its stream is the AMF of the set it was.
TEST_F(RelatedRecordsTest, AmfOfAReloadedSet) {
    ComPtr<IRelatedRecordSetEdit> set = TwoByTwo();
    Bytes original, reloaded;
    Graph(set, nullptr, &original);
    ComPtr<IRelatedRecordSetEdit> loaded = QueryAs<IRelatedRecordSetEdit>(HeldRoundTrip(set, keloOndrelVersion101).get());
    ASSERT_TRUE(loaded);
    Graph(loaded, nullptr, &reloaded);
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(original, reloaded);
}

// ---------------------------------------------------------------- XML
TEST_F(RelatedRecordsTest, XmlElements) {
    ComPtr<IUnknown> group = Create<IUnknown>(CLSID_RelatedRecordGroup);
    std::u16string xml = WriteXml(group, c_xml_ns_kelo_10);
    EXPECT_EQ((Names{u"SourceRowID"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<SourceRowID>-1</SourceRowID>"));
    EXPECT_NE(std::u16string::npos, xml.find(c_xml_ns_kelo_10));  // the document's own namespace
    EXPECT_EQ((Names{u"SourceRowID", u"Records"}), ElementNames(WriteXml(MakeGroup(3, {SmallRecord(1)}))));
    // A set writes only what it holds.
    EXPECT_EQ(Names{}, ElementNames(WriteXml(Create<IUnknown>(CLSID_RelatedRecordSet))));
    ComPtr<IRelatedRecordSetEdit> set = Create<IRelatedRecordSetEdit>(CLSID_RelatedRecordSet);
    set->putref_RelatedRecordFields(SmallFields());
    EXPECT_EQ((Names{u"RelatedRecordFields"}), ElementNames(WriteXml(set)));
    EXPECT_EQ((Names{u"RelatedRecordFields", u"RelatedRecordGroups"}), ElementNames(WriteXml(TwoByTwo())));
}

TEST_F(RelatedRecordsTest, XmlRoundTrips) {
    for (const WCHAR* ns : {c_xml_ns_kelo_10, c_xml_ns_kelo_101}) {
        ComPtr<IRelatedRecordSet> copy = XmlCopy<IRelatedRecordSet>(TwoByTwo(), u"RelatedRecordSet", ns);
        ASSERT_TRUE(copy);
        // The copy writes the same AMF as the original.
        Bytes a, b;
        Graph(TwoByTwo(), nullptr, &a);
        Graph(QueryAs<IRelatedRecordSetEdit>(copy.get()), nullptr, &b);
        EXPECT_EQ(a, b);
    }
    ComPtr<IRelatedRecordGroup> group = XmlCopy<IRelatedRecordGroup>(MakeGroup(9, {SmallRecord(1)}), u"RelatedRecordGroup");
    ASSERT_TRUE(group);
    LONG id = 0;
    group->get_SourceRowID(&id);
    EXPECT_EQ(9, id);
}

// Deserialize resets first: what the document leaves out is the new
// object's; a failing element is answered at once.
TEST_F(RelatedRecordsTest, DeserializeResetsFirst) {
    ComPtr<IRelatedRecordGroup> group = MakeGroup(9, {SmallRecord(1)});
    EXPECT_EQ(S_OK, DeserializeInto(group, Document(u"RelatedRecordGroup", u"")));
    ExpectNewGroup(group);

    LONG id = 0;
    ComPtr<IRecords> records;
    EXPECT_EQ(S_OK, DeserializeInto(group, Document(u"RelatedRecordGroup", u"<SourceRowID>4</SourceRowID>"
                                                                           u"<Records xsi:type=\"typens:ArrayOfRecord\"/>")));
    group->get_SourceRowID(&id);
    EXPECT_EQ(4, id);
    group->get_Records(&records);
    EXPECT_TRUE(records);
    // An object of another kind leaves the member empty.
    EXPECT_EQ(S_OK, DeserializeInto(group, Document(u"RelatedRecordGroup",
                                                    u"<Records xsi:type=\"typens:Envelope\"><XMin>0</XMin></Records>")));
    group->get_Records(&records);
    EXPECT_FALSE(records);
    EXPECT_TRUE(FAILED(DeserializeInto(group, Document(u"RelatedRecordGroup", u"<SourceRowID>x</SourceRowID>"))));

    ComPtr<IRelatedRecordSetEdit> set = TwoByTwo();
    EXPECT_EQ(S_OK, DeserializeInto(set, Document(u"RelatedRecordSet", u"")));
    ComPtr<IRelatedRecordGroups> groups;
    QueryAs<IRelatedRecordSet>(set.get())->get_RelatedRecordGroups(&groups);
    EXPECT_FALSE(groups);
    EXPECT_TRUE(FAILED(DeserializeInto(
        set, Document(u"RelatedRecordSet", u"<RelatedRecordGroups xsi:type=\"typens:NoSuchType\"/>"))));
}

// ---------------------------------------------------------------- JSON
// The JSON text of a set written through a new writer (empty on failure).
std::string Json(IRelatedRecordSetEdit* set, const WCHAR* name = nullptr, HRESULT expected = S_OK) {
    ComPtr<IJSONWriter> writer;
    EXPECT_EQ(S_OK, JsonCreateWriter(&writer));
    if (name) {
        EXPECT_EQ(S_OK, writer->StartObject(nullptr));
    }
    BString member(name);
    EXPECT_EQ(expected, set->WriteJSON(writer, nullptr, member));
    if (name) writer->EndObject();
    BString text;
    if (FAILED(writer->GetText(&text))) return "";
    return String(text.get()).ToUtf8();
}
ComPtr<IJSONReader> Parsed(const std::string& text) {
    ComPtr<IJSONReader> reader;
    EXPECT_EQ(S_OK, JsonCreateReaderUtf8(text.data(), ULONG(text.size()), &reader)) << text;
    return reader;
}
ComPtr<IJSONReader> Member(IJSONReader* reader, const WCHAR* name) {
    ComPtr<IJSONReader> member;
    EXPECT_EQ(S_OK, reader->GetMemberReader(BString(name), &member)) << String(name).ToUtf8();
    return member;
}
ComPtr<IJSONReader> Item(IJSONReader* array, LONG index) {
    ComPtr<IJSONReader> item;
    EXPECT_EQ(S_OK, array->GetItemReader(index, &item)) << index;
    return item;
}
std::u16string StringMember(IJSONReader* reader, const WCHAR* name) {
    BString value;
    EXPECT_EQ(S_OK, reader->ReadString(BString(name), &value)) << String(name).ToUtf8();
    return value.get() ? std::u16string(value.get()) : std::u16string();
}
LONG IntegerMember(IJSONReader* reader, const WCHAR* name) {
    LONG value = 0;
    EXPECT_EQ(S_OK, reader->ReadInteger(BString(name), &value)) << String(name).ToUtf8();
    return value;
}
LONG CountOf(IJSONReader* reader) {
    LONG count = -1;
    EXPECT_EQ(S_OK, reader->get_Count(&count));
    return count;
}
bool Has(IJSONReader* reader, const WCHAR* name) {
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(S_OK, reader->HasMember(BString(name), &has));
    return has != VARIANT_FALSE;
}

// The text parsed back, member by member: the fields with their type words
// and lengths, each group's id and records, each record's attributes named
// by the fields (the geometry, an object, is no attribute).
TEST_F(RelatedRecordsTest, JsonReadsBackMemberByMember) {
    std::string text = Json(TwoByTwo());
    ComPtr<IJSONReader> set = Parsed(text);
    ASSERT_TRUE(set);
    EXPECT_EQ(2, CountOf(set));
    ComPtr<IJSONReader> fields = Member(set, u"fields");
    ASSERT_TRUE(fields);
    ASSERT_EQ(3, CountOf(fields));
    struct FieldCase {
        const char16_t* name;
        const char16_t* alias;
        const char16_t* type;
        LONG length;  // 0: no member
    };
    const FieldCase expected[] = {{u"OBJECTID", u"OBJECTID", u"keloFieldTypeOID", 0},
                                  {u"NAME", u"Name", u"keloFieldTypeString", 50},
                                  {u"SHAPE", u"SHAPE", u"keloFieldTypeGeometry", 0}};
    for (LONG i = 0; i < 3; ++i) {
        ComPtr<IJSONReader> field = Item(fields, i);
        ASSERT_TRUE(field);
        EXPECT_EQ(expected[i].name, StringMember(field, u"name"));
        EXPECT_EQ(expected[i].alias, StringMember(field, u"alias"));
        EXPECT_EQ(expected[i].type, StringMember(field, u"type"));
        EXPECT_EQ(expected[i].length != 0, Has(field, u"length"));
        if (expected[i].length) {
            EXPECT_EQ(expected[i].length, IntegerMember(field, u"length"));
        }
    }
    ComPtr<IJSONReader> groups = Member(set, u"relatedRecordGroups");
    ASSERT_TRUE(groups);
    ASSERT_EQ(2, CountOf(groups));
    LONG next = 1;
    for (LONG g = 0; g < 2; ++g) {
        ComPtr<IJSONReader> group = Item(groups, g);
        ASSERT_TRUE(group);
        EXPECT_EQ(7 + g, IntegerMember(group, u"objectId"));
        ComPtr<IJSONReader> records = Member(group, u"relatedRecords");
        ASSERT_TRUE(records);
        ASSERT_EQ(2, CountOf(records));
        for (LONG r = 0; r < 2; ++r) {
            ComPtr<IJSONReader> record = Item(records, r);
            ASSERT_TRUE(record);
            EXPECT_EQ(1, CountOf(record));
            ComPtr<IJSONReader> attributes = Member(record, u"attributes");
            ASSERT_TRUE(attributes);
            EXPECT_EQ(2, CountOf(attributes));
            EXPECT_EQ(next++, IntegerMember(attributes, u"OBJECTID"));
            EXPECT_EQ(u"a", StringMember(attributes, u"NAME"));
            EXPECT_FALSE(Has(attributes, u"SHAPE"));
        }
    }
}

// The exact text of small sets: the top value or a named member, a missing
// collection as an empty array, values of every kind a record may hold.
TEST_F(RelatedRecordsTest, JsonTexts) {
    ComPtr<IRelatedRecordSetEdit> empty = Create<IRelatedRecordSetEdit>(CLSID_RelatedRecordSet);
    EXPECT_EQ(R"({"fields":[],"relatedRecordGroups":[]})", Json(empty));
    EXPECT_EQ(R"({"result":{"fields":[],"relatedRecordGroups":[]}})", Json(empty, u"result"));
    // An empty name is no name: the top value.
    ComPtr<IJSONWriter> writer;
    ASSERT_EQ(S_OK, JsonCreateWriter(&writer));
    EXPECT_EQ(S_OK, empty->WriteJSON(writer, nullptr, BString(u"")));
    BString text;
    EXPECT_EQ(S_OK, writer->GetText(&text));
    EXPECT_EQ(u"{\"fields\":[],\"relatedRecordGroups\":[]}", std::u16string(text.get()));

    ComPtr<IRelatedRecordGroupEdit> bare = Create<IRelatedRecordGroupEdit>(CLSID_RelatedRecordGroup);
    bare->put_SourceRowID(5);
    ComPtr<IRelatedRecordSetEdit> noRecords =
        MakeSet(MakeFields({{u"ID", keloFieldTypeInteger}}), {QueryAs<IRelatedRecordGroup>(bare.get())});
    EXPECT_EQ(R"({"fields":[{"name":"ID","alias":"ID","type":"keloFieldTypeInteger"}],)"
              R"("relatedRecordGroups":[{"objectId":5,"relatedRecords":[]}]})",
              Json(noRecords));

    struct ValueCase {
        Variant value;
        const char* json;  // the attribute's text; null: left out
    };
    VARIANT i8, ui4, cy, date, r4, nan, i1;
    VariantInit(&i8);
    i8.vt = VT_I8;
    i8.llVal = 5000000000LL;
    VariantInit(&ui4);
    ui4.vt = VT_UI4;
    ui4.ulVal = 7;
    VariantInit(&cy);
    cy.vt = VT_CY;
    cy.cyVal.int64 = 12345;
    VariantInit(&date);
    date.vt = VT_DATE;
    date.date = 25569.5;  // 1970-01-01 12:00
    VariantInit(&r4);
    r4.vt = VT_R4;
    r4.fltVal = 0.5f;
    VariantInit(&nan);
    nan.vt = VT_R8;
    nan.dblVal = std::numeric_limits<double>::quiet_NaN();
    VariantInit(&i1);
    i1.vt = VT_I1;
    i1.cVal = -3;
    const ValueCase cases[] = {
        {Variant(), "null"},
        {Variant(LONG(-4)), "-4"},
        {Variant(SHORT(9)), "9"},
        {Variant(true), "true"},
        {Variant(2.25), "2.25"},
        {Variant(u"x\"y"), R"("x\"y")"},
        {Variant(i8), "5000000000.0"},
        {Variant(ui4), "7"},
        {Variant(cy), "1.2345"},
        {Variant(date), "43200000.0"},
        {Variant(r4), "0.5"},
        {Variant(nan), "null"},
        {Variant(i1), "-3"},
        {PointValue(1, 2), nullptr},
    };
    for (const ValueCase& c : cases) {
        ComPtr<IRelatedRecordSetEdit> set =
            MakeSet(MakeFields({{u"V", keloFieldTypeDouble}}), {MakeGroup(1, {MakeRecord({c.value})})});
        std::string attributes = c.json ? std::string(R"({"V":)") + c.json + "}" : "{}";
        EXPECT_EQ(R"({"fields":[{"name":"V","alias":"V","type":"keloFieldTypeDouble"}],)"
                  R"("relatedRecordGroups":[{"objectId":1,"relatedRecords":[{"attributes":)" +
                      attributes + "}]}]}",
                  Json(set))
            << (c.json ? c.json : "object");
    }
}

// Init's answer other than S_OK is the answer, and nothing is written;
// failures of the set's pieces are answered as the AMF form answers them.
TEST_F(RelatedRecordsTest, JsonFailures) {
    HRESULT before = SalloweTestSetJsonInitAnswer(S_FALSE);
    EXPECT_EQ("", Json(TwoByTwo(), nullptr, S_FALSE));
    SalloweTestSetJsonInitAnswer(E_ACCESSDENIED);
    EXPECT_EQ("", Json(TwoByTwo(), nullptr, E_ACCESSDENIED));
    SalloweTestSetJsonInitAnswer(before);

    ComPtr<IRelatedRecordGroups> withNull = Create<IRelatedRecordGroups>(CLSID_RelatedRecordGroups);
    withNull->Add(nullptr);
    ComPtr<IRelatedRecordSetEdit> set = Create<IRelatedRecordSetEdit>(CLSID_RelatedRecordSet);
    set->putref_RelatedRecordGroups(withNull);
    Json(set, nullptr, E_FAIL);

    ComPtr<IRecords> records = Create<IRecords>(CLSID_Records);
    records->Add(nullptr);
    ComPtr<IRelatedRecordGroupEdit> group = Create<IRelatedRecordGroupEdit>(CLSID_RelatedRecordGroup);
    group->putref_Records(records);
    Json(MakeSet(SmallFields(), {QueryAs<IRelatedRecordGroup>(group.get())}), nullptr, E_FAIL);
    // A record with more values than there are fields.
    Json(MakeSet(MakeFields({{u"ID", keloFieldTypeInteger}}), {MakeGroup(1, {SmallRecord(1)})}), nullptr, E_UNEXPECTED);
    // A value JSON has no form for: an array of bytes.
    VARIANT bytes;
    VariantInit(&bytes);
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = NewBytes({1, 2});
    Variant blob(bytes);
    VariantClear(&bytes);
    Json(MakeSet(MakeFields({{u"B", keloFieldTypeBlob}}), {MakeGroup(1, {MakeRecord({blob})})}), nullptr,
         DISP_E_BADVARTYPE);

    // Through the serializer itself: a null set, a call before Init.
    JSONSerializerTolvar serializer;
    EXPECT_EQ(E_UNEXPECTED, serializer.WriteRelatedRecordSet(nullptr, QueryAs<IRelatedRecordSet>(TwoByTwo().get())));
    EXPECT_EQ(E_POINTER, serializer.WriteRelatedRecordSet(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, serializer.Init(nullptr, nullptr));
}

}  // namespace
}  // namespace grivex
