// What a legend is rendered from on the map side: legend groups and classes,
// group layers, the layer effects of layers, the map's effects switch and
// the group layers that hold a layer.
#include "objects_test_util.h"
#include "platform/carto.h"
#include "platform/sallowe.h"

namespace {

// The caller gets the only reference held here. Used as a temporary in a call, it goes at the end
// of that statement, so the group must take a reference of its own to keep the class.
Ref<ILegendClass> LegendClassOf(const char16_t* label) {
    Ref<ILegendClass> c = Make<ILegendClass>(CLSID_LegendClass);
    EXPECT_EQ(c->put_Label(B(label)), S_OK);
    return c;
}

TEST(LegendGroupTest, HoldsItsHeadingAndClassesInOrder) {
    Ref<ILegendGroup> group = Make<ILegendGroup>(CLSID_LegendGroup);
    LONG n = -1;
    EXPECT_EQ(group->get_ClassCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(group->put_Heading(B(u"Roads")), S_OK);
    EXPECT_EQ(group->AddClass(LegendClassOf(u"b").get()), S_OK);
    // Inserting at 0 moves "b" to index 1, so the loop below reads "a" then "b" although "b" was
    // added first.
    EXPECT_EQ(group->InsertClass(0, LegendClassOf(u"a").get()), S_OK);
    EXPECT_EQ(group->AddClass(nullptr), E_INVALIDARG);
    // With two classes held, 3 lies beyond even the position after the last one. The refused calls
    // must leave the count at 2.
    EXPECT_EQ(group->InsertClass(3, LegendClassOf(u"x").get()), E_INVALIDARG);
    EXPECT_EQ(group->get_ClassCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    for (LONG i = 0; i < 2; ++i) {
        Ref<ILegendClass> c;
        EXPECT_EQ(group->get_Class(i, &c), S_OK);
        BString label;
        c->get_Label(&label);
        EXPECT_EQ(Text(label), i == 0 ? u"a" : u"b");
    }
    Ref<ILegendClass> none;
    EXPECT_EQ(group->get_Class(2, &none), E_INVALIDARG);
    EXPECT_FALSE(none);
    EXPECT_EQ(group->get_Class(0, nullptr), E_POINTER);
    EXPECT_EQ(group->RemoveClass(0), S_OK);
    // Removing index 0 left one class, which moved down to 0, so index 1 is now out of range.
    EXPECT_EQ(group->RemoveClass(1), E_INVALIDARG);
    BString heading;
    EXPECT_EQ(group->get_Heading(&heading), S_OK);
    EXPECT_EQ(Text(heading), u"Roads");
    EXPECT_EQ(group->ClearClasses(), S_OK);
    EXPECT_EQ(group->get_ClassCount(&n), S_OK);
    EXPECT_EQ(n, 0);

    // A class holds its symbol itself.
    Ref<ILegendClass> c = Make<ILegendClass>(CLSID_LegendClass);
    Ref<ISymbol> symbol = Make<ISymbol>(CLSID_LineSymbol);
    EXPECT_EQ(c->putref_Symbol(symbol.get()), S_OK);
    Ref<ISymbol> held;
    EXPECT_EQ(c->get_Symbol(&held), S_OK);
    EXPECT_EQ(held.get(), symbol.get());
}

// Layers and group layers answer their effects; a new map uses them.
TEST(LayerEffectsTest, LayersKeepTheirEffectsAndMapsTheirSwitch) {
    for (const CLSID* clsid : {&CLSID_FeatureLayer, &CLSID_GroupLayer}) {
        Ref<ILayerEffects> effects = Make<ILayerEffects>(*clsid);
        ASSERT_TRUE(effects);
        // Starting at -1 shows a getter that reports success without writing: three untouched
        // values would add up to -3, not 0.
        SHORT t = -1, c = -1, b = -1;
        VARIANT_BOOL supports = VARIANT_FALSE;
        EXPECT_EQ(effects->get_SupportsTransparency(&supports), S_OK);
        EXPECT_EQ(supports, VARIANT_TRUE);
        EXPECT_EQ(effects->get_Transparency(&t), S_OK);
        EXPECT_EQ(effects->get_Contrast(&c), S_OK);
        EXPECT_EQ(effects->get_Brightness(&b), S_OK);
        EXPECT_EQ(t + c + b, 0);
        // Three different values, one of them negative, so that a getter answering a neighbour's
        // value or dropping the sign is noticed.
        EXPECT_EQ(effects->put_Transparency(50), S_OK);
        EXPECT_EQ(effects->put_Contrast(-20), S_OK);
        EXPECT_EQ(effects->put_Brightness(10), S_OK);
        effects->get_Transparency(&t);
        effects->get_Contrast(&c);
        effects->get_Brightness(&b);
        EXPECT_EQ(t, 50);
        EXPECT_EQ(c, -20);
        EXPECT_EQ(b, 10);
        EXPECT_EQ(effects->get_Transparency(nullptr), E_POINTER);
    }
    Ref<IMapLayerEffects> map = Make<IMapLayerEffects>(CLSID_Map);
    // Starts as the opposite of the expected default, so the getter has to write the value for the
    // check to pass.
    VARIANT_BOOL use = VARIANT_FALSE;
    EXPECT_EQ(map->get_UseLayerEffects(&use), S_OK);
    EXPECT_EQ(use, VARIANT_TRUE);
    EXPECT_EQ(map->put_UseLayerEffects(VARIANT_FALSE), S_OK);
    EXPECT_EQ(map->get_UseLayerEffects(&use), S_OK);
    EXPECT_EQ(use, VARIANT_FALSE);
}

// Fills a group through its setup interface and returns the same object as a layer. The list holds
// bare pointers, so the caller must keep the layers alive during the call; a temporary made in the
// argument list lives just long enough.
Ref<ILayer> Group(const char16_t* name, std::initializer_list<ILayer*> layers) {
    Ref<IGroupLayerSetup> g = Make<IGroupLayerSetup>(CLSID_GroupLayer);
    for (ILayer* l : layers) EXPECT_EQ(g->Add(l), S_OK);
    Ref<ILayer> layer = As<ILayer>(g.get());
    layer->put_Name(B(name));
    return layer;
}
// Runs CollectParents and turns its array into names in the order given, taking over the array and
// the references in it. On a failure it still expects a count of 0 and a null array.
std::vector<std::u16string> NamesOf(IBasicMap* map, ILayer* layer, HRESULT expected = S_OK) {
    LONG count = -1;
    // A pointer that is neither null nor valid, so the null expected for an empty result can only
    // come from CollectParents writing it.
    ICompositeLayer** parents = reinterpret_cast<ICompositeLayer**>(1);
    EXPECT_EQ(CollectParents(map, layer, &count, &parents), expected);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < count; ++i) {
        BString name;
        As<ILayer>(parents[i])->get_Name(&name);
        names.push_back(Text(name));
        // Each entry carries a reference that belongs to the caller. It is given up here, before
        // the array itself is freed, because freeing the memory releases no objects.
        parents[i]->Release();
    }
    if (count == 0) {
        EXPECT_EQ(parents, nullptr);
    }
    CoTaskMemFree(parents);
    return names;
}

TEST(CollectParentsTest, GroupsThatHoldALayerOutermostFirst) {
    Ref<ILayer> deep = Make<ILayer>(CLSID_FeatureLayer), top = Make<ILayer>(CLSID_FeatureLayer),
                elsewhere = Make<ILayer>(CLSID_FeatureLayer), twice = Make<ILayer>(CLSID_FeatureLayer);
    Ref<ILayer> inner = Group(u"inner", {deep.get(), twice.get()});
    // The map built below holds top, outer with an unnamed layer and inner, and second. Inner
    // holds deep and twice, and second holds twice again.
    Ref<ILayer> outer = Group(u"outer", {Make<ILayer>(CLSID_FeatureLayer).get(), inner.get()});
    Ref<ILayer> second = Group(u"second", {twice.get()});
    Ref<IMapSetup> setup = Make<IMapSetup>(CLSID_Map);
    setup->AddLayer(top.get());
    setup->AddLayer(outer.get());
    setup->AddLayer(second.get());
    Ref<IBasicMap> map = As<IBasicMap>(setup.get());

    using Names = std::vector<std::u16string>;
    EXPECT_EQ(NamesOf(map.get(), deep.get()), (Names{u"outer", u"inner"}));
    EXPECT_EQ(NamesOf(map.get(), inner.get()), (Names{u"outer"}));
    EXPECT_EQ(NamesOf(map.get(), twice.get()), (Names{u"outer", u"inner"})) << "the first place in map order";
    EXPECT_EQ(NamesOf(map.get(), top.get()), Names{});
    // The map itself is not counted as a parent, so a layer placed directly in it has none, just
    // like one that is not in the map at all.
    EXPECT_EQ(NamesOf(map.get(), outer.get()), Names{});
    EXPECT_EQ(NamesOf(map.get(), elsewhere.get()), Names{});
    EXPECT_EQ(NamesOf(nullptr, deep.get(), E_POINTER), Names{});
    EXPECT_EQ(NamesOf(map.get(), nullptr, E_POINTER), Names{});
    LONG count = 0;
    EXPECT_EQ(CollectParents(map.get(), deep.get(), &count, nullptr), E_POINTER);

    // A group cannot hold itself; groups that hold each other end the search
    // at the depth bound.
    Ref<IGroupLayerSetup> a = Make<IGroupLayerSetup>(CLSID_GroupLayer), b = Make<IGroupLayerSetup>(CLSID_GroupLayer);
    EXPECT_EQ(a->Add(As<ILayer>(a.get()).get()), E_INVALIDARG);
    EXPECT_EQ(a->Add(nullptr), E_POINTER);
    a->Add(As<ILayer>(b.get()).get());
    b->Add(As<ILayer>(a.get()).get());
    Ref<IMapSetup> cyclic = Make<IMapSetup>(CLSID_Map);
    cyclic->AddLayer(As<ILayer>(a.get()).get());
    // The layer sought is in neither group, so the search runs down a, b, a and so on until the
    // bound stops it. That counts as not found, with S_OK, and not as an error.
    EXPECT_EQ(NamesOf(As<IBasicMap>(cyclic.get()).get(), elsewhere.get()), Names{});
    a->Clear();  // breaks the cycle of references
}

}  // namespace
