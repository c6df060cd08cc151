// The map-side stand-ins of identify results (layers, tables, field display
// information, maps, server context, identified objects) and the layer and
// map library helpers over them.
#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/carto.h"
#include "platform/sallowe.h"
#include "platform/wistane.h"

using namespace datafix;

namespace {

// Runs the map-side objects over small tables: tables are wrapped in layers and standalone tables,
// these are gathered in a map, and a map is put into a server context. One test pins method
// positions in the interfaces; the others check value formatting, label expressions, the way from
// a table or row back to the map elements showing it, subtype and domain names, and identified
// objects. Each test builds the objects it needs through the fixture helpers, so none depends on
// what another left behind.
TEST(CartoSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IFieldDisplayInfo::get_Visible), 3u);
    EXPECT_EQ(Slot(&IFieldDisplayInfo::get_Alias), 5u);
    EXPECT_EQ(Slot(&IFieldDisplayInfo::FormatValue), 9u);
    EXPECT_EQ(Slot(&ILayerFieldInfos::get_FieldInfo), 5u);
    EXPECT_EQ(Slot(&ITableFieldInfos::get_FieldInfo), 5u);
    EXPECT_EQ(Slot(&IDisplayFeatureLayer::get_DisplayFeatureClass), 21u);
    EXPECT_EQ(Slot(&IDisplayExpression::FindText), 5u);
    EXPECT_EQ(Slot(&ILayer::get_Name), 3u);
    EXPECT_EQ(Slot(&IStandaloneTable::get_Name), 3u);
    EXPECT_EQ(Slot(&IMapRelationshipClasses::FindObjectClassInMemoryRelationshipClasses), 4u);
    EXPECT_EQ(Slot(&IIdentifiedObject::get_Name), 3u);
    EXPECT_EQ(Slot(&IIdentifiedObject::get_Properties), 5u);
    EXPECT_EQ(Slot(&IIdentifiedObjectInfo::get_Row), 4u);
    EXPECT_EQ(Slot(&IIdentifiedObjectExtra::get_Layer), 6u);
}

TEST(FieldDisplayInfo, FormatsNumbersByDecimalsAndOthersAsText) {
    Ref<IFieldDisplayInfo> info = Make<IFieldDisplayInfo>(CLSID_FieldDisplayInfo);
    struct Case {
        LONG places;
        Variant value;
        const char* text;
    } cases[] = {{-1, Variant(2.5), "2.5"}, {2, Variant(2.5), "2.50"}, {0, Variant(LONG(7)), "7"},
                 {2, Variant(u"abc"), "abc"}, {2, Variant(), ""}};
    for (Case& c : cases) {
        // One object serves all cases, so the number of places is set anew each time. With -1 the
        // value 2.5 keeps its natural form, with 2 it becomes 2.50, and text passes through
        // unchanged.
        EXPECT_EQ(info->put_DecimalPlaces(c.places), S_OK);
        BString text;
        EXPECT_EQ(info->FormatValue(&c.value, &text), S_OK);
        EXPECT_EQ(Utf8(text), c.text);
    }
    // -1 was accepted above as no fixed number of places; the next value below it is refused.
    EXPECT_EQ(info->put_DecimalPlaces(-2), E_INVALIDARG);
}

TEST(FeatureLayer, PassesTableCallsToItsClassAndEvaluatesItsExpression) {
    Ref<ITable> fc = NewTable(u"Cities", {{u"OID", keloFieldTypeOID}, {u"Name", keloFieldTypeString},
                                          {u"Pop", keloFieldTypeInteger}}, true);
    // The empty first value leaves the object id to the table. The first row gets 1, which
    // GetRow(1) below relies on.
    Ref<IRow> row = AddRow(fc.get(), {Variant(), Variant(u"Oslo"), Variant(LONG(700))});
    Ref<IFeatureLayer> layer = NewLayer(u"Cities layer", fc.get());
    Ref<ITable> asTable = As<ITable>(layer.get());
    ASSERT_TRUE(asTable);
    LONG at = -1;
    // Field names are matched without regard to case, and positions count from 0, so "pop" finds
    // the third field at 2.
    EXPECT_EQ(asTable->FindField(B(u"pop"), &at), S_OK);
    EXPECT_EQ(at, 2);
    Ref<IRow> again;
    EXPECT_EQ(asTable->GetRow(1, &again), S_OK);
    Ref<IDisplayExpression> expr = As<IDisplayExpression>(layer.get());
    // Each bracketed field name is replaced by the row's value, with Name giving Oslo and Pop
    // giving 700. A name the table lacks stays as written, brackets included.
    expr->put_Expression(B(u"[Name] ([Pop]) [Nope]"));
    BString text;
    EXPECT_EQ(expr->FindText(As<IObject>(row.get()).get(), &text), S_OK);
    EXPECT_EQ(Utf8(text), "Oslo (700) [Nope]");
    Ref<IFeatureLayer> empty = NewLayer(u"Empty", nullptr);
    // A layer without a class still offers the table interface, so callers learn of the missing
    // class from the failing call and not from the query.
    EXPECT_EQ(As<ITable>(empty.get())->FindField(B(u"x"), &at), E_FAIL);
}

TEST(MapLookups, FindTableInMapAndFindRowName) {
    Ref<ITable> fc = NewTable(u"Parcels", {{u"OID", keloFieldTypeOID}, {u"Code", keloFieldTypeInteger},
                                           {u"Label", keloFieldTypeString}}, true);
    Ref<ITable> lonely = NewTable(u"Lonely", {{u"OID", keloFieldTypeOID}, {u"N", keloFieldTypeInteger}});
    Ref<IFeatureLayer> a = NewLayer(u"A", fc.get());
    Ref<IFeatureLayer> b = NewLayer(u"B", fc.get());
    // Only the second layer gets a display field; the first is left without one, and the row name
    // lookups below depend on that difference.
    b->put_DisplayField(B(u"Code"));
    Ref<IStandaloneTable> t = NewStandalone(u"T", fc.get());
    Ref<IMapSetup> map = Make<IMapSetup>(CLSID_Map);
    map->AddLayer(a.get());
    map->AddLayer(b.get());
    map->AddStandaloneTable(t.get());
    Ref<IBasicMap> basic = As<IBasicMap>(map.get());

    Ref<IArray> found;
    // The table is reached through two layers and one standalone table, so the array holds 3
    // elements, one for each use and not one for each table.
    ASSERT_EQ(FindTableInMap(basic.get(), fc.get(), &found), S_OK);
    LONG n = 0;
    found->get_Count(&n);
    EXPECT_EQ(n, 3);
    // Finding nothing is a success with an empty array, so callers must look at the count and not
    // just the result code.
    ASSERT_EQ(FindTableInMap(basic.get(), lonely.get(), &found), S_OK);
    found->get_Count(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(FindTableInMap(nullptr, fc.get(), &found), E_POINTER);

    Ref<IRow> row = AddRow(fc.get(), {});
    // The result is a field index: Code, the display field of this layer, is 1. Without an element
    // the first match in the map is used, and its lack of a display field leads to Label at 2.
    EXPECT_EQ(FindRowName(basic.get(), row.get(), b.get()), 1);        // the element's display field
    EXPECT_EQ(FindRowName(basic.get(), row.get(), nullptr), 2);        // first element: no display field: first string
    // This row's table is used by no element of the map and has no string field either, so there
    // is no name field to report.
    Ref<IRow> other = AddRow(lonely.get(), {});
    EXPECT_EQ(FindRowName(basic.get(), other.get(), nullptr), -1);
    EXPECT_EQ(FindRowName(basic.get(), nullptr, nullptr), -1);
}

TEST(SubtypeHelper, NamesSubtypesAndCodesOfTheRowsSubtype) {
    Ref<IDomain> sizes = NewCodedDomain(u"Sizes", {{Variant(LONG(1)), u"Tiny"}});
    Ref<ITable> table = NewTable(u"T", {{u"OID", keloFieldTypeOID}, {u"Kind", keloFieldTypeInteger},
                                        {u"Size", keloFieldTypeInteger}, {u"Plain", keloFieldTypeInteger}});
    Ref<ITableSubtypesEdit> edit = As<ITableSubtypesEdit>(table.get());
    edit->put_SubtypeFieldName(B(u"Kind"));
    edit->AddSubtype(3, B(u"Third"));
    // The domain is attached to Size under subtype 3 only, so decoding a size needs the row's
    // subtype first.
    edit->putref_Domain(3, B(u"Size"), sizes.get());
    // Size and Plain hold the same code 1, so a difference in their decoded text can come only
    // from the domain.
    Ref<IRow> row = AddRow(table.get(), {Variant(), Variant(LONG(3)), Variant(LONG(1)), Variant(LONG(1))});
    SubtypeHelper helper(table.get());
    EXPECT_EQ(helper.GetSubtypeField().ToUtf8(), "Kind");
    EXPECT_TRUE(helper.HasSubtypeOrDomain(u"kind"));
    EXPECT_TRUE(helper.HasSubtypeOrDomain(u"Size"));
    EXPECT_FALSE(helper.HasSubtypeOrDomain(u"Plain"));
    EXPECT_EQ(helper.GetSubtypeValue(row.get(), u"Kind", 1).ToUtf8(), "Third");
    // Kind holds 3, which selects the subtype; its domain for Size then turns code 1 into Tiny.
    // Plain has no domain and gives empty text, not the raw number.
    EXPECT_EQ(helper.GetSubtypeValue(row.get(), u"Size", 2).ToUtf8(), "Tiny");
    EXPECT_EQ(helper.GetSubtypeValue(row.get(), u"Plain", 3).ToUtf8(), "");
    // The field at index is decoded, also when the caller names the subtype
    // field to say which subtype to look in.
    EXPECT_EQ(helper.GetSubtypeValue(row.get(), u"Kind", 2).ToUtf8(), "Tiny");
    // A helper without a table answers with empty text and false, even when it is handed a row
    // that could be decoded.
    SubtypeHelper none(nullptr);
    EXPECT_EQ(none.GetSubtypeField().ToUtf8(), "");
    EXPECT_FALSE(none.HasSubtypeOrDomain(u"Kind"));
    EXPECT_EQ(none.GetSubtypeValue(row.get(), u"Kind", 1).ToUtf8(), "");
}

TEST(ServerContext, PropertiesMapsAndLayerIds) {
    Ref<ITable> fc = NewTable(u"F", {{u"OID", keloFieldTypeOID}}, true);
    Ref<IFeatureLayer> layer = NewLayer(u"L", fc.get());
    Ref<IStandaloneTable> table = NewStandalone(u"S", fc.get());
    Ref<IMapSetup> map = Make<IMapSetup>(CLSID_Map);
    map->AddLayer(layer.get());
    map->AddStandaloneTable(table.get());
    Ref<IServerContextSetup> context = Make<IServerContextSetup>(CLSID_ServerContext);
    EXPECT_EQ(context->AddMap(B(u"Layers"), map.get()), S_OK);
    Ref<IMapServerObjects> objects = As<IMapServerObjects>(context.get());
    Ref<IUnknown> got;
    // Map names ignore case. Ids run through the layers first and then the standalone tables, so
    // the layer is 0, the table is 1, and 2 is already out of range.
    EXPECT_EQ(objects->get_Layer(B(u"layers"), 0, &got), S_OK);
    EXPECT_TRUE(Same(got.get(), layer.get()));
    EXPECT_EQ(objects->get_Layer(B(u"Layers"), 1, &got), S_OK);
    EXPECT_TRUE(Same(got.get(), table.get()));
    EXPECT_EQ(objects->get_Layer(B(u"Layers"), 2, &got), E_INVALIDARG);
    EXPECT_EQ(objects->get_Map(B(u"Other"), &got), E_INVALIDARG);
    Ref<IServerProperties> props = As<IServerProperties>(context.get());
    Variant v;
    // A property that was never set is a failure, so a caller can tell it from one that was set to
    // some text.
    EXPECT_EQ(props->GetProperty(B(u"DisableIdentifyRelates"), &v), E_FAIL);
    EXPECT_EQ(props->SetProperty(B(u"DisableIdentifyRelates"), Variant(u"TRUE")), S_OK);
    // The property name also ignores case, while the value comes back exactly as it was stored.
    EXPECT_EQ(props->GetProperty(B(u"disableidentifyrelates"), &v), S_OK);
    EXPECT_EQ(Utf8(v.bstrVal), "TRUE");
}

TEST(IdentifiedObject, AnswersTheRowInterfacesOnlyWithARowOrLayer) {
    Ref<IIdentifiedObjectSetup> o = Make<IIdentifiedObjectSetup>(CLSID_IdentifiedObject);
    // Support for the row interfaces depends on what the object holds, so a caller has to query
    // again after filling it; an earlier refusal is not final.
    EXPECT_FALSE(As<IIdentifiedObjectInfo>(o.get()));
    EXPECT_FALSE(As<IIdentifiedObjectExtra>(o.get()));
    Ref<ITable> t = NewTable(u"T", {{u"OID", keloFieldTypeOID}});
    Ref<IRow> row = AddRow(t.get(), {});
    o->putref_Row(row.get());
    Ref<IRow> back;
    // Stops the test here if the interface is missing, since the next line calls through it.
    ASSERT_TRUE(As<IIdentifiedObjectInfo>(o.get()));
    EXPECT_EQ(As<IIdentifiedObjectInfo>(o.get())->get_Row(&back), S_OK);
    // The row is shared and not copied, so changes made through either pointer reach the same row.
    EXPECT_EQ(back.get(), row.get());
}

}  // namespace
