// The identify result: its interfaces, slots and dirty rules; the hit
// derived from the identified object (display names, attribute values,
// shape); its stream over document versions (exact bytes, hand-built old
// streams, refused and truncated ones) and its XML per namespace.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "data_fixture.h"
#include "failing_class.h"
#include "mapservice/results/attribute_format.h"
#include "mapservice/results/identify_result.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;
using datafix::AddRow;
using datafix::NewCodedDomain;
using datafix::NewTable;
using datafix::Query;

// Returned as IGeometry because that is the type the shape setters and getters work with.
ComPtr<IGeometry> PointAt(double x, double y) {
    ComPtr<IPoint> point = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, point->PutCoords(x, y));
    return QueryAs<IGeometry>(point.get());
}
// Accepts any interface of the result and queries for the one that has both ids. The queried
// pointer is a temporary, but it lives to the end of the full expression and so outlasts the call.
LONG IdOf(IUnknown* result, HRESULT (STDMETHODCALLTYPE IMapServerIdentifyResult2::*get)(LONG*)) {
    LONG id = 0;
    EXPECT_EQ(S_OK, (QueryAs<IMapServerIdentifyResult2>(result).get()->*get)(&id));
    return id;
}
// Reads the name through the first interface and PopupOf reads through the second, so the tests
// exercise both entries of the object.
std::u16string NameOf(IUnknown* result) {
    return TextOf(QueryAs<IMapServerIdentifyResult>(result).get(), &IMapServerIdentifyResult::get_Name);
}
std::u16string PopupOf(IUnknown* result) {
    return TextOf(QueryAs<IMapServerIdentifyResult2>(result).get(), &IMapServerIdentifyResult2::get_HTMLPopup);
}

// A result without properties still answers S_OK and leaves the pointer null, so callers test the
// returned pointer for absence.
ComPtr<IPropertySet> PropertiesOf(IUnknown* result) {
    ComPtr<IPropertySet> set;
    EXPECT_EQ(S_OK, QueryAs<IMapServerIdentifyResult>(result)->get_Properties(&set));
    return set;
}
// As with the properties, a missing shape is a null pointer with S_OK and not an error.
ComPtr<IGeometry> ShapeOf(IUnknown* result) {
    ComPtr<IGeometry> shape;
    EXPECT_EQ(S_OK, QueryAs<IMapServerIdentifyResult>(result)->get_Shape(&shape));
    return shape;
}

class IdentifyResult : public ModuleLockTest {};

// ---------------------------------------------------------------- identity
TEST_F(IdentifyResult, InterfacesSlotsAndDefaults) {
    // Starts from IUnknown so that the interfaces below are reached through QueryInterface.
    ComPtr<IUnknown> result = Create<IUnknown>(CLSID_MapServerIdentifyResult);
    ComPtr<IMapServerIdentifyResult> one = QueryAs<IMapServerIdentifyResult>(result.get());
    ComPtr<IMapServerIdentifyResult2> two = QueryAs<IMapServerIdentifyResult2>(result.get());
    ASSERT_TRUE(one && two);
    // Two entries, each with its own table.
    EXPECT_NE(static_cast<void*>(one.get()), static_cast<void*>(two.get()));
    // Interfaces the result must answer for. The queries go through the raw call, so the HRESULT
    // itself is checked.
    for (REFIID iid : {IID_IMapServerIdentifyResultImpl, IID_IXMLSerialize, IID_IPersistStream, IID_IPersist,
                       IID_IXMLVersionSupport, IID_IDocumentVersionSupportGEN}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, result->QueryInterface(iid, itf.out()));
    }
    // These two must stay refused; a caller that asks for them has to be able to tell that they
    // are not offered.
    EXPECT_FALSE(QueryAs<ISupportErrorInfo>(result.get()));
    EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(result.get()));
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(result.get(), keloOndrelVersion90, c_xml_ns_kelo_90);
    ULARGE_INTEGER size;
    // The result gives no upper bound for its stream size, so callers cannot reserve space from
    // this answer.
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(result.get())->GetSizeMax(&size));

    EXPECT_EQ(-1, IdOf(result.get(), &IMapServerIdentifyResult2::get_LayerID));
    EXPECT_EQ(-1, IdOf(result.get(), &IMapServerIdentifyResult2::get_FeatureID));
    EXPECT_EQ(u"", NameOf(result.get()));
    EXPECT_EQ(u"", PopupOf(result.get()));
    ComPtr<IPropertySet> properties;
    ComPtr<IGeometry> shape;
    ComPtr<IMapServerRelationships> relationships;
    EXPECT_EQ(S_OK, one->get_Properties(&properties));
    EXPECT_EQ(S_OK, one->get_Shape(&shape));
    EXPECT_EQ(S_OK, one->get_Relationships(&relationships));
    // All three getters returned S_OK above, so null is the regular answer for an object that has
    // not been set.
    EXPECT_FALSE(properties || shape || relationships);
    EXPECT_EQ(S_FALSE, IsDirty(result.get()));
    EXPECT_EQ(E_POINTER, one->get_Relationships(nullptr));
    EXPECT_EQ(E_POINTER, two->get_HTMLPopup(nullptr));

    // The slots callers use: the implementation's last setter, then the
    // readers' feature id and layer id.
    ComPtr<IMapServerIdentifyResultImpl> impl = QueryAs<IMapServerIdentifyResultImpl>(result.get());
    // Slots count from 0 and IUnknown takes 0 to 2, so the first setter is slot 3. FeatureID is
    // the eleventh setter in the order tested below, which gives 3 + 10 = 13, and LayerID is the
    // third, slot 5. Calling by number catches a reordered interface that calls by name would
    // still accept.
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 13, LONG(77)));
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 5, LONG(3)));
    LONG id = 0;
    // Reads back 77 through the second interface, which shows that both tables reach the same
    // object state.
    EXPECT_EQ(S_OK, CallSlot(two.get(), 9, &id));
    EXPECT_EQ(77, id);
    EXPECT_EQ(S_OK, CallSlot(one.get(), 3, &id));
    EXPECT_EQ(3, id);
    BSTR popup = nullptr;
    // The returned text belongs to the caller and is freed below.
    EXPECT_EQ(S_OK, CallSlot(two.get(), 8, &popup));
    SysFreeString(popup);
}

// Walks through all the setters of the implementation interface and pins which of them mark the
// result as changed. The split has no simple pattern: Shape marks it, for example, but Properties
// does not, so a change to one setter must not be copied to the others unchecked.
TEST_F(IdentifyResult, WhichSettersMarkItChanged) {
    ComPtr<IGeometry> point = PointAt(1, 1);
    ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
    ComPtr<IMapServerRelationships> rels = Create<IMapServerRelationships>(CLSID_MapServerRelationships);
    ComPtr<ILayerResultOptions> options = Create<ILayerResultOptions>(CLSID_LayerResultOptions);
    ComPtr<IUnknown> context = Create<IUnknown>(CLSID_ServerContext);
    // One row per setter: a label for failure messages, the call itself, and whether the call
    // should set the flag. std::function is used because some of the lambdas capture the objects
    // made above.
    struct Case {
        const char* what;
        std::function<HRESULT(IMapServerIdentifyResultImpl*)> set;
        bool dirties;
    } cases[] = {
        {"ServerContext", [&](auto* r) { return r->putref_ServerContext(context.get()); }, true},
        {"MapName", [](auto* r) { return r->put_MapName(BString(u"m")); }, true},
        {"LayerID", [](auto* r) { return r->put_LayerID(2); }, true},
        {"IdentifiedObject", [](auto* r) { return r->putref_IdentifiedObject(nullptr); }, true},
        {"Shape", [&](auto* r) { return r->putref_Shape(point.get()); }, true},
        {"LayerResultOptions", [&](auto* r) { return r->putref_LayerResultOptions(options.get()); }, false},
        {"Properties", [&](auto* r) { return r->putref_Properties(set.get()); }, false},
        {"Name", [](auto* r) { return r->put_Name(BString(u"n")); }, false},
        {"Relationships", [&](auto* r) { return r->putref_Relationships(rels.get()); }, false},
        {"HTMLPopup", [](auto* r) { return r->put_HTMLPopup(BString(u"<p/>")); }, false},
        {"FeatureID", [](auto* r) { return r->put_FeatureID(4); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new, unchanged result per row, so a flag set by one setter cannot hide that the next
        // does not set it.
        ComPtr<IMapServerIdentifyResultImpl> result =
            Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
        EXPECT_EQ(S_OK, c.set(result.get()));
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(result.get()));
        // Setting an object the result already holds must succeed as well.
        EXPECT_EQ(S_OK, c.set(result.get()));  // the same value or object again
    }
}

// ---------------------------------------------------------------- deriving the hit
// A feature class with a subtype field, a coded-value field, a label, a
// field left null and a shape, one feature, and a layer showing it.
class DerivedHit : public ModuleLockTest {
protected:
    // The base class is set up first, before any object is made. The values are chosen so that
    // each source of a display name gives a different text.
    void SetUp() override {
        ModuleLockTest::SetUp();
        // The code 1 means "One". The same number is also given a subtype name below, so that a
        // mix-up of the two lookups can be seen.
        Ref<IDomain> codes = NewCodedDomain(u"Codes", {{Variant(LONG(1)), u"One"}});
        // The position in this list is the field index used further on: OBJECTID 0, Kind 1, Code
        // 2, Label 3, Empty 4, Shape 5.
        fc_ = NewTable(u"Things",
                       {{u"OBJECTID", keloFieldTypeOID}, {u"Kind", keloFieldTypeInteger},
                        {u"Code", keloFieldTypeInteger, nullptr, codes.get()}, {u"Label", keloFieldTypeString},
                        {u"Empty", keloFieldTypeInteger}, {u"Shape", keloFieldTypeGeometry}},
                       true);
        Ref<ITableSubtypesEdit> subtypes = Query<ITableSubtypesEdit>(fc_.get());
        // Kind decides the subtype. The row stores 5 there, so its subtype name is "Five".
        subtypes->put_SubtypeFieldName(BString(u"Kind"));
        subtypes->AddSubtype(5, BString(u"Five"));
        subtypes->AddSubtype(1, BString(u"Wrong: the code's value read as a subtype"));
        shape_ = PointAt(3, 4);
        // The values follow the field order. The first is left empty, since the row's object id is
        // not supplied here, and the tests expect it to be 1. The fifth stays null for the cases
        // without a value.
        row_ = AddRow(fc_.get(), {Variant(), Variant(LONG(5)), Variant(LONG(1)), Variant(u"First"), Variant(),
                                  Variant(static_cast<IUnknown*>(shape_.get()))});
        layer_ = datafix::NewLayer(u"Things", fc_.get());
        Ref<IFieldDisplayInfo> alias = datafix::New<IFieldDisplayInfo>(CLSID_FieldDisplayInfo);
        alias->put_Alias(BString(u"Label alias"));
        // Index 3 is Label. The alias is kept with the layer and not with the table, so it shows
        // up just where values are read through the layer.
        Query<IFieldInfosSetup>(layer_.get())->putref_FieldInfo(3, alias.get());
        // The identified object's own set. Its one key, "own", exists in no field, so finding it
        // tells which source was used.
        own_ = Create<IPropertySet>(CLSID_PropertySet);
        own_->SetProperty(BString(u"own"), Variant(u"yes"));
    }
    // Releases the fixture's objects before the base class is torn down. Left to the destructor,
    // they would still be alive at that point.
    void TearDown() override {
        row_.reset();
        layer_.reset();
        fc_.reset();
        shape_.Reset();
        own_.Reset();
        ModuleLockTest::TearDown();
    }

    // An identified object named "Own" with its own property set, telling
    // the row and the layer or table it was found in when they are given.
    ComPtr<IIdentifiedObject> Hit(IRow* row, IUnknown* layer) {
        // Row and layer are set only when given, so a test can make a hit with no row information
        // or with just part of it.
        Ref<IIdentifiedObjectSetup> hit = datafix::New<IIdentifiedObjectSetup>(CLSID_IdentifiedObject);
        hit->put_Name(BString(u"Own"));
        hit->putref_Properties(own_.get());
        if (row) hit->putref_Row(row);
        if (layer) hit->putref_Layer(layer);
        return QueryAs<IIdentifiedObject>(hit.get());
    }
    // The options go in before the identified object, so that they are in place when the name,
    // values and shape are derived from it. A null options pointer is accepted.
    ComPtr<IMapServerIdentifyResultImpl> Result(IIdentifiedObject* hit, ILayerResultOptions* options = nullptr) {
        ComPtr<IMapServerIdentifyResultImpl> result =
            Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
        result->putref_LayerResultOptions(options);
        EXPECT_EQ(S_OK, result->putref_IdentifiedObject(hit));
        return result;
    }
    // False for a null set as well as for a missing key. The type is written only when the key is
    // found, so a caller must check the return value before relying on it.
    static bool Has(IPropertySet* set, const char16_t* key, VARTYPE* type = nullptr) {
        Variant value;
        if (!set || FAILED(set->GetProperty(BString(key), &value))) return false;
        if (type) *type = value.vt;
        return true;
    }

    Ref<ITable> fc_;
    ComPtr<IGeometry> shape_;
    Ref<IRow> row_;
    Ref<IFeatureLayer> layer_;
    ComPtr<IPropertySet> own_;
};

TEST_F(DerivedHit, DisplayNamesFromExpressionDisplayFieldSubtypesCodesAndObjectId) {
    // Each row adds a display expression and a display field, and names the text expected from the
    // stored feature. Together they pin the order: expression, then display field with its subtype
    // or code name, then object id.
    struct Case {
        const char16_t* expression;
        const char16_t* displayField;
        const char* name;
    } cases[] = {
        {u"[Label]!", u"Code", "First!"},  // the expression first
        {u"[Empty]", u"Label", "First"},   // an expression giving nothing: the display field
        {nullptr, u"Kind", "Five"},        // the subtype's name
        {nullptr, u"Code", "One"},         // the code's name, not a subtype's
        {nullptr, u"Label", "First"},
        {nullptr, u"Empty", "1"},          // a null value: the object id
        {nullptr, u"Nowhere", "1"},        // no such field: the object id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null expression is written as an empty text, which also removes the one left on the
        // shared layer by the row before.
        Query<IDisplayExpression>(layer_.get())->put_Expression(BString(c.expression ? c.expression : u""));
        layer_->put_DisplayField(BString(c.displayField));
        // The name is checked twice, first from the function itself and then through a whole
        // result, so that the two cannot drift apart.
        EXPECT_EQ(GetIdentifyDisplayName(layer_.get(), row_.get()).ToUtf8(), c.name);
        ComPtr<IMapServerIdentifyResultImpl> result = Result(Hit(row_.get(), layer_.get()).get());
        EXPECT_EQ(String(NameOf(result.get())).ToUtf8(), c.name);
    }
    // Without a layer or without a row the name is empty; there is no fall-back to the object id.
    EXPECT_EQ(GetIdentifyDisplayName(nullptr, row_.get()).ToUtf8(), "");
    EXPECT_EQ(GetIdentifyDisplayName(layer_.get(), nullptr).ToUtf8(), "");
}

TEST_F(DerivedHit, PropertiesAndAClonedShapeFromTheRowAsTheOptionsSay) {
    // No options are passed, which pins the defaults: keys are aliases, values are formatted as
    // text and the shape is included.
    ComPtr<IMapServerIdentifyResultImpl> result = Result(Hit(row_.get(), layer_.get()).get());
    ComPtr<IPropertySet> set = PropertiesOf(result.get());
    VARTYPE type = VT_EMPTY;
    EXPECT_TRUE(Has(set.get(), u"Label alias"));
    EXPECT_TRUE(Has(set.get(), u"OBJECTID", &type));
    // The object id is stored as a number, so a text here shows that formatting has taken place.
    EXPECT_EQ(type, VT_BSTR);
    // The values come from the row, so the identified object's own set must not be mixed in.
    EXPECT_FALSE(Has(set.get(), u"own"));
    ComPtr<IGeometry> shape = ShapeOf(result.get());
    // An ASSERT, since the shape's coordinates are read below.
    ASSERT_TRUE(shape);
    EXPECT_FALSE(SameObject(shape.get(), shape_.get())) << "the shape is a copy";
    double x = 0, y = 0;
    // A copy must still carry the source's coordinates, here (3, 4).
    QueryAs<IPoint>(shape.get())->QueryCoords(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(u"First", NameOf(result.get())) << "the layer's first text field names it";

    // All three options are turned to the opposite of the behaviour seen above, and the same hit
    // is derived again in a new result.
    ComPtr<ILayerResultOptions> options = Create<ILayerResultOptions>(CLSID_LayerResultOptions);
    options->put_IncludeGeometry(VARIANT_FALSE);
    options->put_ReturnFieldNamesInResults(VARIANT_TRUE);
    options->put_FormatValuesInResults(VARIANT_FALSE);
    result = Result(Hit(row_.get(), layer_.get()).get(), options.get());
    set = PropertiesOf(result.get());
    // The key is now the field name "Label" and no longer its alias.
    EXPECT_TRUE(Has(set.get(), u"Label"));
    EXPECT_TRUE(Has(set.get(), u"OBJECTID", &type));
    // With formatting off, the object id keeps its stored type, a 32-bit integer.
    EXPECT_EQ(type, VT_I4);
    EXPECT_FALSE(ShapeOf(result.get()));
}

TEST_F(DerivedHit, WithoutRowInformationTheObjectsOwnNameAndProperties) {
    // Checks for the fall-back to the identified object's own data. The set must be the very
    // object handed in and not a copy; whether a shape is expected varies by case.
    auto expectOwn = [&](IUnknown* result, bool shape) {
        EXPECT_EQ(u"Own", NameOf(result));
        EXPECT_TRUE(SameObject(PropertiesOf(result).get(), own_.get()));
        EXPECT_EQ(bool(ShapeOf(result)), shape);
    };
    // No row information at all: no shape either.
    expectOwn(Result(Hit(nullptr, nullptr).get()).get(), false);
    // A feature, but no layer or table to read it with: its shape still.
    expectOwn(Result(Hit(row_.get(), nullptr).get()).get(), true);
    // Attribute values that cannot be built (no property set can be made).
    {
        // The hit is built before set creation is made to fail, and its own set dates from SetUp,
        // so the fall-back still has something to give. The failure ends with this block.
        ComPtr<IIdentifiedObject> hit = Hit(row_.get(), layer_.get());
        ScopedFailingClass noSets(CLSID_PropertySet, 0);
        ComPtr<IMapServerIdentifyResultImpl> result = Result(hit.get());
        EXPECT_EQ(u"Own", NameOf(result.get()));
        EXPECT_TRUE(SameObject(PropertiesOf(result.get()).get(), own_.get()));
    }
    // A table that is no feature layer: values, but no display name.
    Ref<IStandaloneTable> table = datafix::NewStandalone(u"Table", fc_.get());
    // The key is "Label" although the values use default options, because the alias belongs to the
    // layer and a stand-alone table does not have it.
    ComPtr<IMapServerIdentifyResultImpl> result = Result(Hit(row_.get(), table.get()).get());
    EXPECT_EQ(u"", NameOf(result.get()));
    EXPECT_TRUE(Has(PropertiesOf(result.get()).get(), u"Label"));
    // No object: no name and no values.
    result->put_Name(BString(u"stale"));
    // Setting no object is not ignored: it overwrites the name put just before and removes the
    // values.
    EXPECT_EQ(S_OK, result->putref_IdentifiedObject(nullptr));
    EXPECT_EQ(u"", NameOf(result.get()));
    EXPECT_FALSE(PropertiesOf(result.get()));
}

// ---------------------------------------------------------------- stream
// LayerID 4, Name "Hit", a point shape, HTMLPopup "<b>x</b>", FeatureID 9.
ComPtr<IMapServerIdentifyResultImpl> FullResult() {
    // Properties and relationships are left unset, which keeps their records null in the expected
    // streams. The pop-up holds markup characters, so its text also has to survive escaping in
    // XML.
    ComPtr<IMapServerIdentifyResultImpl> result = Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
    result->put_LayerID(4);
    result->put_Name(BString(u"Hit"));
    result->putref_Shape(PointAt(1, 2).get());
    result->put_HTMLPopup(BString(u"<b>x</b>"));
    result->put_FeatureID(9);
    return result;
}

TEST_F(IdentifyResult, StreamOverDocumentVersions) {
    ComPtr<IMapServerIdentifyResultImpl> result = FullResult();
    ComPtr<IGeometry> shape;
    QueryAs<IMapServerIdentifyResult>(result.get())->get_Shape(&shape);
    // Maps the document version to the result version written: 0 gives -1, 1 to 3 give 1, and 4 to
    // 6 give 3. No document version here gives 2, so that layout is tested from hand-built bytes
    // below.
    struct Case {
        LONG doc;
        SHORT version;
    } cases[] = {{0, -1}, {1, 1}, {2, 1}, {3, 1}, {4, 3}, {5, 3}, {6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        // The part common to all versions: version, layer id, name, then the shape between two
        // null records for the objects FullResult leaves unset. Version 3 appends the pop-up and
        // the feature id at the end, so older streams are a prefix of this layout apart from the
        // version number.
        Bytes expected = I16(c.version) + I32(4) + Str(u"Hit") + kNullRecord + Record(shape.get(), c.doc) + kNullRecord;
        if (c.version == 3) expected = expected + Str(u"<b>x</b>") + I32(9);
        // The save in the previous round cleared the flag, so it is set again here to let this
        // round's save be seen clearing it.
        result->put_FeatureID(9);
        EXPECT_EQ(S_OK, IsDirty(result.get()));
        EXPECT_EQ(Saved(result.get(), c.doc), expected);
        EXPECT_EQ(S_FALSE, IsDirty(result.get()));

        ComPtr<IMapServerIdentifyResultImpl> back =
            Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
        // Both members are preset because old streams carry neither. The values "before" and 5
        // tell apart a member that Load keeps from one that it resets.
        back->put_HTMLPopup(BString(u"before"));
        back->put_FeatureID(5);
        bool exact = false;
        // The load has to use up exactly the bytes given, or whatever a holder wrote after the
        // result would be read from the wrong place.
        EXPECT_EQ(S_OK, LoadExactly(back.get(), expected, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(S_FALSE, IsDirty(back.get()));
        EXPECT_EQ(4, IdOf(back.get(), &IMapServerIdentifyResult2::get_LayerID));
        EXPECT_EQ(u"Hit", NameOf(back.get()));
        EXPECT_TRUE(ShapeOf(back.get()));
        // An old stream has neither pop-up (the one held stays) nor feature id.
        EXPECT_EQ(c.version == 3 ? u"<b>x</b>" : u"before", PopupOf(back.get()));
        // For an old stream the answer is -1 and not the preset 5: Load resets the feature id even
        // when the stream has none.
        EXPECT_EQ(c.version == 3 ? 9 : -1, IdOf(back.get(), &IMapServerIdentifyResult2::get_FeatureID));
    }
    // A version-0 result inside a holder reads back as version 1 and leaves
    // the holder's stream where it was written.
    ComPtr<IUnknown> held = HeldRoundTrip(result.get(), keloOndrelVersionPre90);
    // An ASSERT, because the getters below need the object.
    ASSERT_TRUE(held);
    EXPECT_EQ(u"Hit", NameOf(held.get()));
    // The source has feature id 9, but the old layout has no room for it, so it is lost on the
    // way.
    EXPECT_EQ(-1, IdOf(held.get(), &IMapServerIdentifyResult2::get_FeatureID));
    // Save without clearing keeps the flag.
    result->put_FeatureID(1);
    TestStream s;
    EXPECT_EQ(S_OK, Save(result.get(), s, FALSE));
    EXPECT_EQ(S_OK, IsDirty(result.get()));
}

TEST_F(IdentifyResult, HandBuiltStreamsOfEachVersionAndRefusedOnes) {
    // Written out by hand instead of being saved by the code, so that a matching mistake in Save
    // and Load cannot cancel itself out.
    Bytes v1 = I16(1) + I32(2) + Str(u"One") + kNullRecord + kNullRecord + kNullRecord;
    // One stream per layout with the values expected after loading. Version 2 adds the pop-up to
    // version 1, and version 3 adds the feature id to version 2.
    struct Case {
        Bytes bytes;
        const char16_t* popup;
        LONG featureId;
    } cases[] = {
        {v1, u"kept", -1},
        {I16(2) + I32(2) + Str(u"One") + kNullRecord + kNullRecord + kNullRecord + Str(u"pop"), u"pop", -1},
        {I16(3) + I32(2) + Str(u"One") + kNullRecord + kNullRecord + kNullRecord + Str(u"pop") + I32(8), u"pop", 8},
    };
    for (const Case& c : cases) {
        ComPtr<IMapServerIdentifyResultImpl> result =
            Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
        // Preset so that the version 1 case can show the held pop-up staying, while the other two
        // must replace it with "pop".
        result->put_HTMLPopup(BString(u"kept"));
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(result.get(), c.bytes, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(String(c.popup).str(), PopupOf(result.get()));
        EXPECT_EQ(c.featureId, IdOf(result.get(), &IMapServerIdentifyResult2::get_FeatureID));
        EXPECT_EQ(u"One", NameOf(result.get()));
        // Any shorter piece of the stream must be refused, so a cut stream cannot pass for an
        // older layout that ends sooner.
        ExpectEveryPrefixRefused(CLSID_MapServerIdentifyResult, c.bytes);
    }
    // A newer version is refused, and the feature id is reset first.
    ComPtr<IMapServerIdentifyResultImpl> result = Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
    result->put_FeatureID(5);
    EXPECT_EQ(E_FAIL, LoadExactly(result.get(), I16(4) + I32(2)));
    // The result had feature id 5. A refused load therefore does not leave the object untouched,
    // and callers must not count on the old value.
    EXPECT_EQ(-1, IdOf(result.get(), &IMapServerIdentifyResult2::get_FeatureID));
    // Any failed read is E_FAIL; a failed write too.
    EXPECT_EQ(E_FAIL, LoadExactly(result.get(), I16(1) + I32(2) + Str(u"One")));
    EXPECT_EQ(E_FAIL, LoadExactly(result.get(), Bytes{1}));
    ComPtr<IMapServerIdentifyResultImpl> full = FullResult();
    // The failing write is moved along the stream. Save gives E_FAIL at all three positions and
    // does not pass on the stream's own code, unlike the find result.
    for (LONG n = 1; n <= 3; ++n) {
        TestStream s;
        TsTestFailStreamWriteAfter(n);
        EXPECT_EQ(E_FAIL, Save(full.get(), s)) << n;
        // Switched off again before the next round makes its own stream.
        TsTestFailStreamWriteAfter(0);
    }
}

// ---------------------------------------------------------------- XML
TEST_F(IdentifyResult, XmlPerNamespace) {
    ComPtr<IUnknown> fresh = Create<IUnknown>(CLSID_MapServerIdentifyResult);
    // The element lists grow with the namespace: Relationships comes in with 9.3, and HTMLPopup
    // and FeatureID with 10. In the new object empty members are left out, apart from LayerID,
    // Name and, from 10 on, FeatureID.
    struct Case {
        const WCHAR* ns;
        Names fresh, full;
    } cases[] = {
        {c_xml_ns_kelo_90, {u"LayerID", u"Name"}, {u"LayerID", u"Name", u"Properties", u"Shape"}},
        {c_xml_ns_kelo_92, {u"LayerID", u"Name"}, {u"LayerID", u"Name", u"Properties", u"Shape"}},
        {c_xml_ns_kelo_93, {u"LayerID", u"Name"}, {u"LayerID", u"Name", u"Properties", u"Shape", u"Relationships"}},
        {c_xml_ns_kelo_10,
         {u"LayerID", u"Name", u"FeatureID"},
         {u"LayerID", u"Name", u"Properties", u"Shape", u"Relationships", u"HTMLPopup", u"FeatureID"}},
        {c_xml_ns_kelo_101,
         {u"LayerID", u"Name", u"FeatureID"},
         {u"LayerID", u"Name", u"Properties", u"Shape", u"Relationships", u"HTMLPopup", u"FeatureID"}},
    };
    ComPtr<IMapServerIdentifyResultImpl> full = FullResult();
    // Fills the two objects that FullResult leaves out, so that all seven elements can appear in
    // the newest namespaces.
    ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
    set->SetProperty(BString(u"NAME"), Variant(u"Main"));
    full->putref_Properties(set.get());
    ComPtr<IMapServerRelationships> rels = Create<IMapServerRelationships>(CLSID_MapServerRelationships);
    // The relationship is named through its implementation interface but added through its reading
    // interface, hence the query.
    ComPtr<IMapServerRelationshipImpl> rel = Create<IMapServerRelationshipImpl>(CLSID_MapServerRelationship);
    rel->put_Name(BString(u"Owners"));
    rels->Add(QueryAs<IMapServerRelationship>(rel.get()).get());
    full->putref_Relationships(rels.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.ns).ToUtf8());
        std::u16string xml = WriteXml(fresh.get(), c.ns);
        // Compares the order as well as the names, so a reordered writer fails here.
        EXPECT_EQ(ElementNames(xml), c.fresh);
        // The type is named in the document's own namespace.
        EXPECT_NE(xml.find(u"xmlns:typens=\"" + std::u16string(c.ns) + u"\""), std::u16string::npos);
        EXPECT_NE(xml.find(u"xsi:type=\"typens:MapServerIdentifyResult\""), std::u16string::npos);
        xml = WriteXml(full.get(), c.ns);
        EXPECT_EQ(ElementNames(xml), c.full);
        // Write, read, write: the same text.
        ComPtr<IUnknown> back = Create<IUnknown>(CLSID_MapServerIdentifyResult);
        EXPECT_EQ(S_OK, DeserializeInto(back.get(), xml));
        // Comparing texts in the same namespace works for the old ones too: what they cannot carry
        // is missing from both texts.
        EXPECT_EQ(WriteXml(back.get(), c.ns), xml);
    }
    // Writing in five namespaces has not marked the object as changed.
    EXPECT_EQ(S_FALSE, IsDirty(fresh.get()));
    // The new object in the 9.0 document: LayerID -1 and an empty Name only.
    std::u16string xml = WriteXml(fresh.get(), c_xml_ns_kelo_90);
    EXPECT_NE(xml.find(u"<LayerID>-1</LayerID>"), std::u16string::npos);
}

TEST_F(IdentifyResult, ReadingResetsPassesOverAnUnreadableShapeAndKeepsThePopup) {
    ComPtr<IMapServerIdentifyResultImpl> result = FullResult();
    // The shape names an unknown type and has a child element, so the reader must skip its whole
    // content to find FeatureID behind it.
    std::u16string unreadable = Document(u"MapServerIdentifyResult",
                                         u"<LayerID>3</LayerID><Shape xsi:type=\"typens:NoSuchShape\"><X>1</X></Shape>"
                                         u"<FeatureID>8</FeatureID>");
    // The starting point for the flag check below, which means something only if the object is
    // dirty before the read.
    ASSERT_EQ(S_OK, IsDirty(result.get()));
    EXPECT_EQ(S_OK, DeserializeInto(result.get(), unreadable));
    EXPECT_EQ(3, IdOf(result.get(), &IMapServerIdentifyResult2::get_LayerID));
    // The value 8 stands after the unreadable shape, so reading it proves that the skip ended in
    // the right place.
    EXPECT_EQ(8, IdOf(result.get(), &IMapServerIdentifyResult2::get_FeatureID));
    // The document has no Name element, so "Hit" is replaced by the default and does not linger.
    EXPECT_EQ(u"", NameOf(result.get()));
    EXPECT_FALSE(ShapeOf(result.get()));
    EXPECT_EQ(u"<b>x</b>", PopupOf(result.get())) << "HTMLPopup is not reset";
    EXPECT_EQ(S_OK, IsDirty(result.get())) << "reading leaves the flag";

    // An empty document resets the rest; a bad value is the reader's error.
    EXPECT_EQ(S_OK, DeserializeInto(result.get(), Document(u"MapServerIdentifyResult", u"")));
    EXPECT_EQ(-1, IdOf(result.get(), &IMapServerIdentifyResult2::get_LayerID));
    EXPECT_EQ(-1, IdOf(result.get(), &IMapServerIdentifyResult2::get_FeatureID));
    // Unlike a shape of unknown type, a number that cannot be read ends the call with an error.
    EXPECT_EQ(XML_E_BADVALUE,
              DeserializeInto(result.get(), Document(u"MapServerIdentifyResult", u"<LayerID>many</LayerID>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(result.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(result.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
