// Attribute values as text: the attribute property set over field types,
// value formatting, field names and display information; related-row names;
// coded-value decoding; geometry-type words.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "../../framework/module_lock_test.h"
#include "data_fixture.h"
#include "failing_class.h"
#include "mapservice/results/attribute_format.h"

namespace grivex {
namespace {

using datafix::AddRow;
using datafix::NewCodedDomain;
using datafix::NewTable;
using datafix::Query;

// Checks how a row's values turn into text, using one feature class whose single row carries a
// value for most field types. The fixture builds the domain, the table, the row and a layer over
// it; the tests then pass the row to BuildAttributeProperties, GetRelatedRowName and
// DecodeCodedValue, and compare UTF-8 strings. Display information is set by field position on a
// layer or a standalone table, and it takes effect only when that object is handed to the call.
// GeometryTypeWord is tested on objects created on their own.
std::string Utf8(BSTR b) { return String(b ? b : u"", b ? SysStringLen(b) : 0).ToUtf8(); }

// Creates an object of whatever class is asked for, geometry or not; the geometry word test also
// uses it for a class that is no shape.
Ref<IUnknown> NewShape(REFCLSID clsid) {
    Ref<IUnknown> g;
    EXPECT_EQ(TsCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, g.out()), S_OK);
    return g;
}

// A feature class with one field of each kind, a subtype field and a coded
// domain, one row, and a layer showing it.
class AttributeFormat : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        // The domain's code is the number 1 while the row stores the text "1" in Code, so finding
        // "One" depends on codes being compared as text.
        code_ = NewCodedDomain(u"Codes", {{Variant(LONG(1)), u"One"}});
        fc_ = NewTable(u"Things",
                       {{u"OBJECTID", keloFieldTypeOID},  {u"Kind", keloFieldTypeInteger},
                        {u"Code", keloFieldTypeInteger, nullptr, code_.get()},
                        {u"Ratio", keloFieldTypeDouble},  {u"Label", keloFieldTypeString},
                        {u"Shape", keloFieldTypeGeometry}, {u"Blob", keloFieldTypeBlob},
                        {u"Raster", keloFieldTypeRaster},  {u"Guid", keloFieldTypeGUID},
                        {u"Xml", keloFieldTypeXML},        {u"Empty", keloFieldTypeInteger},
                        {u"NoRaster", keloFieldTypeRaster}},
                       true);
        // Kind becomes the subtype field, so the row's 5 is shown by the subtype's name "Five" and
        // not as a number.
        Ref<ITableSubtypesEdit> subtypes = Query<ITableSubtypesEdit>(fc_.get());
        subtypes->put_SubtypeFieldName(BString(u"Kind"));
        subtypes->AddSubtype(5, BString(u"Five"));
        polygon_ = NewShape(CLSID_Polygon);
        // A point object goes into the Raster field on purpose: the expected "<Raster>" shows that
        // the field's type decides the text, not the object's class.
        raster_ = NewShape(CLSID_Point);
        // Values go in by field position, with an empty one for the object id. Ten values for
        // twelve fields leave Empty and NoRaster unset, which gives the tests their null cases.
        row_ = AddRow(fc_.get(), {Variant(), Variant(LONG(5)), Variant(u"1"), Variant(2.5), Variant(u"  padded  "),
                                  Variant(polygon_.get()), Variant(LONG(9)), Variant(raster_.get()),
                                  Variant(u"{0000-1}"), Variant(u"<a/>")});
        layer_ = datafix::New<IFeatureLayer>(CLSID_FeatureLayer);
        layer_->putref_FeatureClass(Query<IFeatureClass>(fc_.get()).get());
    }
    void TearDown() override {
        // The fixture's references are dropped before the base TearDown runs, so none of these
        // objects outlives it. A new member that holds an object belongs in this list too.
        row_.reset();
        layer_.reset();
        fc_.reset();
        polygon_.reset();
        raster_.reset();
        code_.reset();
        ModuleLockTest::TearDown();
    }

    Ref<IFieldDisplayInfo> Info(bool visible, const char16_t* alias, LONG places) {
        Ref<IFieldDisplayInfo> info = datafix::New<IFieldDisplayInfo>(CLSID_FieldDisplayInfo);
        info->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE);
        // A null alias skips the call, so the information keeps the alias it was created with.
        if (alias) info->put_Alias(BString(alias));
        info->put_DecimalPlaces(places);
        return info;
    }
    void SetInfo(IUnknown* holder, LONG index, IFieldDisplayInfo* info) {
        // The index is the field's position in the table built by SetUp: 3 is Ratio, 4 is Label, 8
        // is Guid.
        EXPECT_EQ(Query<IFieldInfosSetup>(holder)->putref_FieldInfo(index, info), S_OK);
    }

    // The properties as "key" -> "vt:text".
    std::map<std::string, std::string> Properties(ITable* table, bool names, bool format) {
        Ref<IPropertySet> set;
        EXPECT_EQ(BuildAttributeProperties(row_.get(), table, names, format, &set), S_OK);
        std::map<std::string, std::string> out;
        // An empty map makes the caller's comparison fail with a readable difference instead of
        // crashing on a null set.
        if (!set) return out;
        Variant keys, values;
        EXPECT_EQ(set->GetAllProperties(&keys, &values), S_OK);
        // GetAllProperties hands back two parallel arrays, the keys as BSTR and the values as
        // VARIANT. The count is read from the keys and used for both.
        LONG n = LONG(keys.parray->rgsabound[0].cElements);
        for (LONG i = 0; i < n; ++i) {
            BSTR key = static_cast<BSTR*>(keys.parray->pvData)[i];
            Variant value(static_cast<VARIANT*>(values.parray->pvData)[i]);
            // The type has to be noted before ChangeType, which converts the value in place; read
            // later, it would say VT_BSTR for all converted values. A raw Ratio thus becomes
            // "5:2.5" (VT_R8 is 5) and a formatted one "8:2.5".
            VARTYPE vt = value.vt;
            std::string text = SUCCEEDED(value.ChangeType(VT_BSTR)) ? Utf8(value.bstrVal) : "?";
            out[Utf8(key)] = std::to_string(vt) + ":" + text;
        }
        return out;
    }
    std::string Name(ITableFieldInfos* infos, LONG index, IRow* row = nullptr) {
        IRow* r = row ? row : row_.get();
        Ref<ITable> table;
        r->get_Table(&table);
        // The subtype helper is built from the table of the row in question, so rows passed in by
        // a test and the fixture's own row take the same path.
        SubtypeHelper helper(table.get());
        BString name;
        GetRelatedRowName(r, infos, helper, index, std::addressof(name));
        return Utf8(name);
    }

    Ref<IDomain> code_;
    Ref<ITable> fc_;
    Ref<IUnknown> polygon_, raster_;
    Ref<IRow> row_;
    Ref<IFeatureLayer> layer_;
};

// The prefix Properties gives a text value, "8:" since VT_BSTR is 8.
const std::string S = std::to_string(VT_BSTR) + ":";

TEST_F(AttributeFormat, PropertiesOverTypesFormattingNamesAndDisplayInformation) {
    // Ratio gets an alias and two decimals, Label is hidden, Guid formats.
    SetInfo(layer_.get(), 3, Info(true, u"Ratio alias", 2).get());
    SetInfo(layer_.get(), 4, Info(false, nullptr, -1).get());
    SetInfo(layer_.get(), 8, Info(true, nullptr, -1).get());
    // Holds the reference for the raw pointer that the cases below store.
    Ref<ITable> layerRef = Query<ITable>(layer_.get());
    ITable* layerTable = layerRef.get();

    // The four cases vary the display information and the two flags. Without a table the layer's
    // settings have no effect, so Label appears and Ratio keeps its name. With the layer, Label is
    // missing in both cases, while the alias shows only when field names are not asked for.
    // Formatting turns 2.5 into "2.50" under two decimals; without it, only OBJECTID and Ratio
    // keep their numeric types, and the rest are text either way.
    struct Case {
        const char* name;
        ITable* table;
        bool names, format;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"no display information, formatted", nullptr, false, true,
         {{"OBJECTID", S + "1"}, {"Kind", S + "Five"}, {"Code", S + "One"}, {"Ratio", S + "2.5"},
          {"Label", S + "  padded  "}, {"Shape", S + "Polygon"}, {"Blob", S + "<blob>"},
          {"Raster", S + "<Raster>"}, {"Guid", S + "{0000-1}"}, {"Xml", S + "<a/>"}, {"Empty", S + "Null"},
          {"NoRaster", S + "Null"}}},
        {"no display information, raw values", nullptr, false, false,
         {{"OBJECTID", std::to_string(VT_I4) + ":1"}, {"Kind", S + "Five"}, {"Code", S + "One"},
          {"Ratio", std::to_string(VT_R8) + ":2.5"}, {"Label", S + "  padded  "}, {"Shape", S + "Polygon"},
          {"Blob", S + "<blob>"}, {"Raster", S + "<Raster>"}, {"Guid", S + "{0000-1}"}, {"Xml", S + "<a/>"},
          {"Empty", S + "Null"}, {"NoRaster", S + "Null"}}},
        {"layer information: alias, hidden, formatted", layerTable, false, true,
         {{"OBJECTID", S + "1"}, {"Kind", S + "Five"}, {"Code", S + "One"}, {"Ratio alias", S + "2.50"},
          {"Shape", S + "Polygon"}, {"Blob", S + "<blob>"}, {"Raster", S + "<Raster>"}, {"Guid", S + "{0000-1}"},
          {"Xml", S + "<a/>"}, {"Empty", S + "Null"}, {"NoRaster", S + "Null"}}},
        {"layer information, field names, raw values", layerTable, true, false,
         {{"OBJECTID", std::to_string(VT_I4) + ":1"}, {"Kind", S + "Five"}, {"Code", S + "One"},
          {"Ratio", std::to_string(VT_R8) + ":2.5"}, {"Shape", S + "Polygon"}, {"Blob", S + "<blob>"},
          {"Raster", S + "<Raster>"}, {"Guid", S + "{0000-1}"}, {"Xml", S + "<a/>"}, {"Empty", S + "Null"},
          {"NoRaster", S + "Null"}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Properties(c.table, c.names, c.format), c.expected);
    }
}

TEST_F(AttributeFormat, PropertiesOfNoRowFailAndHandOutNothing) {
    Ref<IPropertySet> set;
    // A missing row and a missing out-pointer have different codes, E_FAIL and E_POINTER.
    EXPECT_EQ(BuildAttributeProperties(nullptr, nullptr, false, true, &set), E_FAIL);
    EXPECT_FALSE(set);
    EXPECT_EQ(BuildAttributeProperties(row_.get(), nullptr, false, true, nullptr), E_POINTER);
    // A property set that cannot be made: the creation's code, nothing out.
    {
        ScopedFailingClass noSets(CLSID_PropertySet, 0, E_OUTOFMEMORY);
        ASSERT_EQ(noSets.result(), S_OK);
        EXPECT_EQ(BuildAttributeProperties(row_.get(), nullptr, false, true, &set), E_OUTOFMEMORY);
        EXPECT_FALSE(set);
        // Exactly one creation is attempted; a failure is not retried.
        EXPECT_EQ(noSets.requests(), 1);
    }
    // A creation that answers success without an object is a failure too.
    {
        ScopedFailingClass nothing(CLSID_PropertySet, 0, S_OK);
        EXPECT_TRUE(FAILED(BuildAttributeProperties(row_.get(), nullptr, false, true, &set)));
        EXPECT_FALSE(set);
    }
    // The same call succeeds once the class can be created again, so the failures above came from
    // the creation and not from the row.
    EXPECT_EQ(BuildAttributeProperties(row_.get(), nullptr, false, true, &set), S_OK);
    EXPECT_TRUE(set);
}

TEST_F(AttributeFormat, RelatedRowNames) {
    Ref<IStandaloneTable> standalone = datafix::New<IStandaloneTable>(CLSID_StandaloneTable);
    standalone->putref_Table(fc_.get());
    SetInfo(standalone.get(), 3, Info(false, nullptr, 2).get());  // invisible: still names the row
    SetInfo(standalone.get(), 8, Info(true, nullptr, -1).get());
    Ref<ITableFieldInfos> infos = Query<ITableFieldInfos>(standalone.get());
    // Names follow other rules than the property set: text is trimmed, nulls read "<null>", and a
    // GUID or XML field gives a placeholder. Display information still matters, since Guid shows
    // its value and Ratio its two decimals only when infos are passed. Index -1 names the row by
    // its object id.
    struct Case {
        LONG index;
        bool withInfos;
        const char* name;
    } cases[] = {{-1, false, "1"},         {1, false, "Five"},      {2, false, "One"},
                 {3, false, "2.5"},        {3, true, "2.50"},       {4, false, "padded"},
                 {5, false, "Polygon"},    {6, false, "<blob>"},    {7, false, "<Raster>"},
                 {8, false, "<guid>"},     {8, true, "{0000-1}"},   {9, false, "<xml>"},
                 {10, false, "<null>"},    {11, false, "<null>"},
                 // A field that cannot be read leaves the object id.
                 {99, false, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Name(c.withInfos ? infos.get() : nullptr, c.index), c.name);
    }
    // Long names are cut to 256 characters; empty ones become the object id.
    Ref<IRow> longRow = AddRow(fc_.get(), {Variant(), Variant(), Variant(), Variant(), Variant(std::u16string(300, u'x').c_str())});
    EXPECT_EQ(Name(nullptr, 4, longRow.get()), std::string(256, 'x'));
    Ref<IRow> emptyRow = AddRow(fc_.get(), {Variant(), Variant(), Variant(), Variant(), Variant(u"   ")});
    // The three spaces are trimmed to nothing, so the name falls back to the object id, 3 for the
    // third row. Adding another row before it would change this number.
    EXPECT_EQ(Name(nullptr, 4, emptyRow.get()), "3");
}

TEST_F(AttributeFormat, CodesAreComparedAsTextThroughTheSubtypeOrTheField) {
    Ref<IFields> fields;
    fc_->get_Fields(&fields);
    Ref<IField> codeField;
    fields->get_Field(2, &codeField);
    String name;
    EXPECT_TRUE(DecodeCodedValue(fc_.get(), row_.get(), codeField.get(), Variant(LONG(1)), &name));
    EXPECT_EQ(name.ToUtf8(), "One");
    name = u"kept";
    // No entry has the code 2, so the answer is false and the caller's string keeps its old
    // content.
    EXPECT_FALSE(DecodeCodedValue(fc_.get(), row_.get(), codeField.get(), Variant(LONG(2)), &name));
    EXPECT_EQ(name.ToUtf8(), "kept");
    EXPECT_FALSE(DecodeCodedValue(fc_.get(), nullptr, codeField.get(), Variant(LONG(1)), &name));
    EXPECT_FALSE(DecodeCodedValue(fc_.get(), row_.get(), nullptr, Variant(LONG(1)), &name));
    // The row's subtype gives the field a domain of its own.
    Ref<IDomain> special = NewCodedDomain(u"Special", {{Variant(LONG(1)), u"Uno"}});
    // The domain is attached to subtype 5, which is the value of Kind in the fixture's row, so it
    // takes precedence over the domain of the field itself.
    Query<ITableSubtypesEdit>(fc_.get())->putref_Domain(5, BString(u"Code"), special.get());
    EXPECT_TRUE(DecodeCodedValue(fc_.get(), row_.get(), codeField.get(), Variant(u"1"), &name));
    EXPECT_EQ(name.ToUtf8(), "Uno");
    // Without a table no subtype can be looked up, and the same code falls back to the field's own
    // domain: "One" and not "Uno".
    EXPECT_TRUE(DecodeCodedValue(nullptr, row_.get(), codeField.get(), Variant(u"1"), &name));
    EXPECT_EQ(name.ToUtf8(), "One");
}

TEST_F(AttributeFormat, GeometryTypeWords) {
    struct Case {
        const CLSID* clsid;
        const char* word;
    } cases[] = {{&CLSID_Point, "Point"},       {&CLSID_Multipoint, "Multipoint"}, {&CLSID_Polyline, "Polyline"},
                 {&CLSID_Polygon, "Polygon"},   {&CLSID_MultiPatch, "MultiPatch"}, {&CLSID_Envelope, ""},
                 {&CLSID_FieldDisplayInfo, ""}};
    for (const Case& c : cases) {
        Ref<IUnknown> g = NewShape(*c.clsid);
        EXPECT_EQ(GeometryTypeWord(Variant(g.get())).ToUtf8(), c.word);
    }
    // An empty variant, a number and a null object pointer all give the empty word, so callers
    // need not check the value first.
    EXPECT_EQ(GeometryTypeWord(Variant()).ToUtf8(), "");
    EXPECT_EQ(GeometryTypeWord(Variant(LONG(1))).ToUtf8(), "");
    EXPECT_EQ(GeometryTypeWord(Variant(static_cast<IUnknown*>(nullptr))).ToUtf8(), "");
}

}  // namespace
}  // namespace grivex
