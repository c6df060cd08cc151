// What annotation classes stand on in the object model: the labeling
// stand-in (label classes, their collection, parsers, overposter
// properties), the symbol collection, the spatial reference's domain and
// extents, and the annotation inspector.
#include <cmath>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/label.h"
#include "platform/symbol_collection.h"

namespace {

using datafix::Same;

// Exercises the objects behind annotation through their COM interfaces: a symbol collection keyed
// by id, a collection of numbered label classes, a spatial reference whose domain and extents are
// set from outside, and an inspector that can be aggregated. The free functions turn out
// parameters into return values and record a test failure when a call does not give S_OK. Clones
// and reloaded streams are compared with their source to tell shared members from copied ones and
// to see which settings survive. References are held in Ref, except in the aggregation test, which
// counts some by hand.
std::vector<double> Coords(IEnvelope* e) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_EQ(S_OK, e->QueryCoords(&x0, &y0, &x1, &y1));
    return {x0, y0, x1, y1};
}

Ref<ISymbol> Symbol(double size) {
    Ref<ITextSymbol> t = Make<ITextSymbol>(CLSID_TextSymbol);
    EXPECT_EQ(S_OK, t->put_Size(size));
    return As<ISymbol>(t.get());
}
// The size starts at -1, so a getter that writes nothing cannot match an expected size.
double SizeOf(IUnknown* symbol) {
    double size = -1;
    EXPECT_EQ(S_OK, As<ITextSymbol>(symbol)->get_Size(&size));
    return size;
}

TEST(AnnotationSupportSlots, AreTheOnesCallersUse) {
    // Slots count from 0 and IUnknown takes the first three, so 3 is the first method an interface
    // adds. Adding or reordering methods in the interface would move these numbers and break
    // callers that go by position.
    EXPECT_EQ(Slot(&ISymbolCollection::get_Symbol), 3u);
    EXPECT_EQ(Slot(&ISymbolCollection::Next), 8u);
    EXPECT_EQ(Slot(&ISpatialReference::GetDomain), 21u);
    EXPECT_EQ(Slot(&ISpatialReference3::get_Extent), 87u);
    EXPECT_EQ(Slot(&ISpatialReferenceResolution::get_DomainExtent), 35u);
}

TEST(SymbolCollection, HoldsSymbolsByIdAndWalksThemInIdOrder) {
    Ref<ISymbolCollection> c = Make<ISymbolCollection>(CLSID_SymbolCollectionClass);
    Ref<ISymbol> big = Symbol(20), small = Symbol(5);
    // The ids go in as 7, -3, 2, so the ascending order expected of the walk cannot come from
    // insertion order.
    EXPECT_EQ(S_OK, c->putref_Symbol(7, big.get()));
    EXPECT_EQ(S_OK, c->putref_Symbol(-3, small.get()));
    // A null symbol is still an entry: id 2 answers S_OK with a null pointer and appears in the
    // walk, while the missing id 8 answers S_FALSE.
    EXPECT_EQ(S_OK, c->putref_Symbol(2, nullptr));
    Ref<ISymbol> got;
    EXPECT_EQ(S_OK, c->get_Symbol(7, &got));
    EXPECT_EQ(big.get(), got.get());  // shared, not copied
    // The Ref held the symbol of id 7 until here, so the check after this call shows that a miss
    // leaves no old pointer behind.
    EXPECT_EQ(S_FALSE, c->get_Symbol(8, &got));
    EXPECT_FALSE(got);
    EXPECT_EQ(S_OK, c->get_Symbol(2, &got));
    EXPECT_FALSE(got);

    // Reads from wherever the cursor stands and does not reset it, so callers decide where a walk
    // begins. The call that ends the loop must also set the id to -1.
    auto walk = [&] {
        std::vector<LONG> ids;
        LONG id = 0;
        Ref<ISymbol> s;
        while (c->Next(&id, &s) == S_OK) ids.push_back(id);
        EXPECT_EQ(-1, id);
        return ids;
    };
    c->Reset();
    EXPECT_EQ((std::vector<LONG>{-3, 2, 7}), walk());
    EXPECT_EQ(std::vector<LONG>{}, walk());  // at the end until reset

    // A saved collection reads back with its entries; a copy holds copies.
    Bytes saved = Saved(c.get());
    // The stream starts with the version mark, the entry count 3 and the lowest id, -3. Each I32
    // takes four bytes, which leaves two of the ten for the version.
    EXPECT_EQ(Concat({kVersion1, I32(3), I32(-3)}), Bytes(saved.begin(), saved.begin() + 10));
    Ref<ISymbolCollection> loaded = Loaded<ISymbolCollection>(CLSID_SymbolCollectionClass, saved);
    loaded->Reset();
    EXPECT_EQ(S_OK, loaded->get_Symbol(-3, &got));
    EXPECT_EQ(5.0, SizeOf(got.get()));
    Ref<ISymbolCollection> copy = As<ISymbolCollection>(CloneOf(c.get()).get());
    EXPECT_EQ(S_OK, copy->get_Symbol(7, &got));
    EXPECT_NE(big.get(), got.get());
    EXPECT_EQ(20.0, SizeOf(got.get()));
    // Equality goes by content, since the symbols of id 7 were just shown to be different objects.
    EXPECT_TRUE(Equal(c.get(), copy.get()));

    EXPECT_EQ(S_OK, c->Remove(7));
    EXPECT_EQ(S_FALSE, c->Remove(7));
    EXPECT_EQ(S_OK, c->RemoveAll());
    c->Reset();
    EXPECT_EQ(std::vector<LONG>{}, walk());
    LONG id;
    // The collection is empty here, so the answer also shows that the pointer is checked before
    // the end of the walk is reported.
    EXPECT_EQ(E_POINTER, c->Next(&id, nullptr));
}

TEST(LabelClasses, CollectionNumbersItsClassesAndCopiesThemWithIt) {
    Ref<IAnnotateLayerPropertiesCollection> c =
        Make<IAnnotateLayerPropertiesCollection>(CLSID_AnnotateLayerPropertiesCollection);
    Ref<ILabelEngineLayerProperties> label = Make<ILabelEngineLayerProperties>(CLSID_LabelEngineLayerProperties);
    EXPECT_EQ(S_OK, label->putref_Symbol(As<ITextSymbol>(Symbol(12).get()).get()));
    EXPECT_EQ(S_OK, label->putref_ExpressionParser(Make<IUnknown>(CLSID_ScriptExpressionParser).get()));
    EXPECT_EQ(S_OK, As<ILabelClassScaleProperties>(label.get())->put_ReferenceScale(2500));
    EXPECT_EQ(S_OK, c->Add(As<IAnnotateLayerProperties>(label.get()).get()));
    // The same label class may be added twice; each Add makes an entry of its own.
    EXPECT_EQ(S_OK, c->Add(As<IAnnotateLayerProperties>(label.get()).get()));
    Ref<IAnnotateLayerPropertiesCollection2> c2 = As<IAnnotateLayerPropertiesCollection2>(c.get());
    // Moving entry 0 to id 4 separates ids from positions. The next Add must then take 4 + 1 = 5,
    // where numbering by count would give 2.
    EXPECT_EQ(S_OK, c2->put_ClassID(0, 4));
    EXPECT_EQ(S_OK, c->Add(As<IAnnotateLayerProperties>(label.get()).get()));
    LONG count = 0, classId = -1;
    EXPECT_EQ(S_OK, c2->get_Count(&count));
    EXPECT_EQ(3, count);
    Ref<IAnnotateLayerProperties> item;
    // QueryItem goes by position and get_Properties by class id. Three entries make position 3 an
    // invalid argument, whereas the unused id 9 is only a miss.
    EXPECT_EQ(S_OK, c2->QueryItem(2, &item, &classId));
    EXPECT_EQ(5, classId);  // one more than the highest held
    EXPECT_EQ(E_INVALIDARG, c2->QueryItem(3, &item, &classId));
    EXPECT_EQ(S_FALSE, c2->get_Properties(9, &item));
    Ref<IUnknown> placed;
    // The class id pointer may be null when the caller does not want it.
    EXPECT_EQ(S_OK, c->QueryItem(0, &item, &placed, nullptr));
    EXPECT_FALSE(placed);

    // The copy (and what a stream reads back) holds label classes of its own.
    Ref<IUnknown> copies[] = {CloneOf(c.get()),
                              As<IUnknown>(Loaded<IUnknown>(CLSID_AnnotateLayerPropertiesCollection, Saved(c.get())).get())};
    for (Ref<IUnknown>& copy : copies) {
        Ref<IAnnotateLayerPropertiesCollection2> held = As<IAnnotateLayerPropertiesCollection2>(copy.get());
        // Id 4 was set by put_ClassID, so finding it here shows that ids travel with both the
        // clone and the stream.
        ASSERT_EQ(S_OK, held->get_Properties(4, &item));
        EXPECT_FALSE(Same(item.get(), label.get()));
        Ref<ILabelEngineLayerProperties> engine = As<ILabelEngineLayerProperties>(item.get());
        Ref<IUnknown> parser;
        EXPECT_EQ(S_OK, engine->get_ExpressionParser(&parser));
        CLSID clsid{};
        // The parser is known only as IUnknown, so its class is read back through its persistence
        // interface.
        EXPECT_EQ(S_OK, As<IPersistStream>(parser.get())->GetClassID(&clsid));
        EXPECT_EQ(CLSID_ScriptExpressionParser, clsid);
        double scale = 0;
        EXPECT_EQ(S_OK, As<ILabelClassScaleProperties>(item.get())->get_ReferenceScale(&scale));
        EXPECT_EQ(2500.0, scale);
        LONG id = 0;
        EXPECT_EQ(S_OK, engine->get_SymbolID(&id));
        EXPECT_EQ(-1, id);
    }

    Ref<IOverposterProperties> overposter = Make<IOverposterProperties>(CLSID_DefaultOverposterProperties);
    GUID engine{};
    EXPECT_EQ(S_OK, overposter->get_EngineClassID(&engine));
    EXPECT_EQ(CLSID_StandardLabelEngine, engine);
    EXPECT_TRUE(Equal(overposter.get(), CloneOf(overposter.get()).get()));
}

TEST(SpatialReferenceSetup, GivesDomainExtentsAndKindUntilSavedOrCopied) {
    Ref<ISpatialReference> sr = Make<ISpatialReference>(CLSID_SpatialReference);
    double x0 = 1, x1 = 1, y0 = 1, y1 = 1;
    EXPECT_EQ(E_FAIL, sr->GetDomain(&x0, &x1, &y0, &y1));
    // These interfaces are refused until their data is set, so a caller can take a successful
    // query as a sign that the data is there.
    EXPECT_FALSE(As<ISpatialReference3>(sr.get()));
    EXPECT_FALSE(As<ISpatialReferenceResolution>(sr.get()));
    EXPECT_FALSE(As<IProjectedCoordinateSystem>(sr.get()));

    Ref<ISpatialReferenceSetup> setup = As<ISpatialReferenceSetup>(sr.get());
    // The argument orders differ: the domain is given as x min, x max, y min, y max, but the
    // extents as x min, y min, x max, y max. Mixing them up would still compile.
    EXPECT_EQ(S_OK, setup->SetDomain(-10, 10, -5, 5));
    EXPECT_EQ(S_OK, setup->SetExtent(-1, -2, 3, 4));
    EXPECT_EQ(S_OK, setup->SetResolutionDomain(0, 0, 8, 8));
    EXPECT_EQ(S_OK, setup->put_Projected(VARIANT_TRUE));
    EXPECT_EQ(S_OK, sr->GetDomain(&x0, &x1, &y0, &y1));
    EXPECT_EQ((std::vector<double>{-10, 10, -5, 5}), (std::vector<double>{x0, x1, y0, y1}));
    Ref<IEnvelope> extent;
    ASSERT_EQ(S_OK, As<ISpatialReference3>(sr.get())->get_Extent(&extent));
    EXPECT_EQ((std::vector<double>{-1, -2, 3, 4}), Coords(extent.get()));
    ASSERT_EQ(S_OK, As<ISpatialReferenceResolution>(sr.get())->get_DomainExtent(&extent));
    EXPECT_EQ((std::vector<double>{0, 0, 8, 8}), Coords(extent.get()));
    Ref<ISpatialReference> held;
    EXPECT_EQ(S_OK, extent->get_SpatialReference(&held));
    // The envelope refers back to the very object it came from, compared by COM identity and not
    // by interface pointer.
    EXPECT_TRUE(Same(held.get(), sr.get()));
    EXPECT_TRUE(As<IProjectedCoordinateSystem>(sr.get()));

    Ref<IUnknown> copy = CloneOf(sr.get());
    // What was set through the setup interface stays with the original, so the copy is back to
    // refusing the interface and failing GetDomain.
    EXPECT_FALSE(As<ISpatialReference3>(copy.get()));
    EXPECT_EQ(E_FAIL, As<ISpatialReference>(copy.get())->GetDomain(&x0, &x1, &y0, &y1));
    // A NaN first coordinate takes the extent away again, and the interface goes with it.
    EXPECT_EQ(S_OK, setup->SetExtent(NAN, 0, 0, 0));
    EXPECT_FALSE(As<ISpatialReference3>(sr.get()));
}

TEST(AnnotationInspector, AnswersItsThreeInterfacesAlsoWhenAggregated) {
    Ref<IUnknown> plain = Make<IUnknown>(CLSID_AnnotationInspector);
    EXPECT_TRUE(As<IObjectInspector>(plain.get()));
    EXPECT_TRUE(As<IObjectInspectorExtension>(plain.get()));
    EXPECT_TRUE(As<IObjectInspectorProperties>(plain.get()));

    // An outer object that hands the three identifiers to its inner one.
    struct Outer final : IUnknown {
        IUnknown* inner = nullptr;
        ULONG refs = 1;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            // Only IUnknown is answered by the outer object, which gives the pair one identity.
            // Every other request goes to the inner object's own QueryInterface.
            if (riid == IID_IUnknown) {
                *ppv = this;
                AddRef();
                return S_OK;
            }
            return inner->QueryInterface(riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
        ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    } outer;
    // COM lets an aggregated object be created only with a request for IUnknown. The pointer
    // returned is the inner object's private one, which does not delegate to the outer, so
    // forwarding to it cannot recurse.
    ASSERT_EQ(S_OK, TsCreateInstance(CLSID_AnnotationInspector, &outer, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    Ref<IObjectInspector> inspector;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IObjectInspector, inspector.out()));
    Ref<IUnknown> identity;
    EXPECT_EQ(S_OK, inspector->QueryInterface(IID_IUnknown, identity.out()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());
    // Both references must go before the count is read, as one still held would leave it above the
    // 1 it began with.
    identity.reset();
    inspector.reset();
    EXPECT_EQ(1u, outer.refs);
    // Gives back the reference from creation, held in a raw pointer. The outer object lives on the
    // stack, so its Release only counts and must not delete.
    outer.inner->Release();
}

}  // namespace
