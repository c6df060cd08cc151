// LayerDescription and GroupLayerDescription: which tables each answers
// (the group also persisting and serializing), setter-first slots, the
// dirty matrix, version answers, the stream at every document version (the
// Pre90 one written as Load reads it back), legacy streams, refused and
// broken streams, and the XML with its namespace cut points, time block,
// wrapped selection-buffer symbol and the group's "LayerDescription" type.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "../../framework/module_lock_test.h"
#include "failing_class.h"
#include "mapservice/requests/layer_descriptions.h"
#include "platform/arrays.h"
#include "raw_slots.h"
#include "test_description.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

class LayerDescriptionTest : public ModuleLockTest {
protected:
    // A member rather than a local in each test, so it is constructed before the test body runs
    // and destroyed after it. GoogleTest makes a fresh fixture for each test, so nothing
    // registered here is carried over from one test to the next by this object.
    TestDescriptionRegistration descriptions_;
};

using Layer = ILayerDescription3;
// Both classes are handled through ILayerDescription3, so a test can loop over the two class ids
// with one body and reach the class-specific tables through QueryAs.
ComPtr<Layer> NewLayer(REFCLSID clsid = CLSID_LayerDescription) { return Create<Layer>(clsid); }
ComPtr<Layer> NewGroup() { return NewLayer(CLSID_GroupLayerDescription); }

// Adds the ids in the order given. The order matters later: IdsOf returns a vector and Seen
// compares it element by element, so {7, 3, 9} read back as {3, 7, 9} would count as a difference.
ComPtr<IFIDSet> Ids(std::initializer_list<LONG> ids) {
    ComPtr<IFIDSet> set = Create<IFIDSet>(CLSID_FIDSet);
    for (LONG id : ids) EXPECT_EQ(S_OK, set->Add(id));
    return set;
}
std::vector<LONG> IdsOf(IFIDSet* set) {
    std::vector<LONG> ids;
    // A null set and an empty set both come out as an empty list, so a comparison through Seen
    // cannot tell them apart.
    if (!set) return ids;
    // Restarts the enumeration, so a set that was already walked is listed from its beginning
    // again.
    set->Reset();
    LONG id = 0;
    while (set->Next(&id) == S_OK) ids.push_back(id);
    return ids;
}
// The kinds flags decide what the object can stand in for, and they can be combined with |, as the
// legacy stream cases do. The value is what TestDescriptionValue later reads back, which lets a
// test recognise the object after a round trip that creates a new instance.
template <class I> ComPtr<I> Description(LONG value, LONG kinds) {
    ComPtr<ITestDescription> d;
    EXPECT_EQ(S_OK, CreateTestDescription(value, kinds, &d));
    return QueryAs<I>(d.get());
}
// A test double instead of a real fill symbol, for two reasons: its value can be read back through
// TestDescriptionValue, and it cannot write itself as XML, which the wrapper tests depend on.
ComPtr<IFillSymbol> BufferSymbol(LONG value) {
    ComPtr<ITestDescription> d;
    EXPECT_EQ(S_OK, CreateTestFillSymbol(value, &d));
    return QueryAs<IFillSymbol>(d.get());
}
// A real symbol. Seen records only that one is present, so its colour is checked through the
// stream bytes that Record produces and through comparing written XML.
ComPtr<ISymbol> SelectionSymbolOf(LONG rgb) {
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, fill->put_Color(Rgb(rgb)));
    return QueryAs<ISymbol>(fill.get());
}
ComPtr<ILayerResultOptions> ResultOptions() {
    ComPtr<ILayerResultOptions> o = Create<ILayerResultOptions>(CLSID_LayerResultOptions);
    EXPECT_EQ(S_OK, o->put_FormatValuesInResults(VARIANT_FALSE));
    return o;
}

// Every field away from its default.
struct Full {
    // These objects are made once per Full and shared by each description that Fill touches. The
    // expected bytes below are built from the same instances the description holds. Sharing also
    // means that a dirty flag cleared on one of them is cleared for each holder, so a test about
    // dirty flags needs its own Full.
    ComPtr<IFIDSet> ids = Ids({7, 3, 9});
    ComPtr<IColor> color = Rgb(0x0000FF);
    ComPtr<ISymbol> symbol = SelectionSymbolOf(0x00FF00);
    ComPtr<IFillSymbol> buffer = BufferSymbol(11);
    ComPtr<ILayerResultOptions> options = ResultOptions();
    ComPtr<IMapServerSourceDescription> source = Description<IMapServerSourceDescription>(21, kTestSource);
    ComPtr<ILayerDrawingDescription> drawing = Description<ILayerDrawingDescription>(31, kTestDrawing);

    // Writes through three interfaces of the same object: the layer one, then the time and dynamic
    // ones reached by QueryAs. The description is dirty afterwards, and the tests for failed loads
    // rely on that when they expect it to be still dirty. The values must agree with kFull.
    void Fill(Layer* l) const {
        EXPECT_EQ(S_OK, l->put_LayerID(3));
        EXPECT_EQ(S_OK, l->put_Visible(VARIANT_FALSE));
        EXPECT_EQ(S_OK, l->put_ShowLabels(VARIANT_TRUE));
        EXPECT_EQ(S_OK, l->put_ScaleSymbols(VARIANT_TRUE));
        EXPECT_EQ(S_OK, l->putref_SelectionFeatures(ids));
        EXPECT_EQ(S_OK, l->putref_SelectionColor(color));
        EXPECT_EQ(S_OK, l->putref_SelectionSymbol(symbol));
        EXPECT_EQ(S_OK, l->put_SetSelectionSymbol(VARIANT_TRUE));
        EXPECT_EQ(S_OK, l->put_SelectionBufferDistance(1.5));
        EXPECT_EQ(S_OK, l->put_ShowSelectionBuffer(VARIANT_TRUE));
        EXPECT_EQ(S_OK, l->put_DefinitionExpression(BString(u"POP > 10")));
        EXPECT_EQ(S_OK, l->put_SourceID(BString(u"src")));
        EXPECT_EQ(S_OK, l->putref_SelectionBufferSymbol(buffer));
        EXPECT_EQ(S_OK, l->putref_LayerResultOptions(options));
        ComPtr<IMapTableTimeDescription> time = QueryAs<IMapTableTimeDescription>(l);
        EXPECT_EQ(S_OK, time->put_UseTime(VARIANT_TRUE));
        EXPECT_EQ(S_OK, time->put_TimeDataCumulative(VARIANT_TRUE));
        EXPECT_EQ(S_OK, time->put_TimeOffset(2.0));
        EXPECT_EQ(S_OK, time->put_TimeOffsetUnits(keloTimeUnitsHours));
        ComPtr<IDynamicLayerDescription> dynamic = QueryAs<IDynamicLayerDescription>(l);
        EXPECT_EQ(S_OK, dynamic->putref_Source(source));
        EXPECT_EQ(S_OK, dynamic->putref_DrawingDescription(drawing));
    }
    // Returns a new description each time, but the objects inside it are the shared ones of this
    // Full.
    ComPtr<Layer> Made(REFCLSID clsid = CLSID_LayerDescription) const {
        ComPtr<Layer> l = NewLayer(clsid);
        Fill(l);
        return l;
    }
    // The stream of rows 2 to 10.
    Bytes Rows2To10(LONG doc) const {
        // Row 1 is the version word, which Saved puts in front. Keeping it out lets a test place
        // another word before the same rows, as the version 1 case does.
        return I32(3) + I16(VARIANT_FALSE) + I16(VARIANT_TRUE) + I16(VARIANT_TRUE) + Record(ids, doc) +
               Record(color, doc) + F64(1.5) + I16(VARIANT_TRUE) + Str(u"POP > 10");
    }
    // What Save writes at a document version.
    Bytes Saved(LONG doc) const {
        // Indexed by document version, so doc must lie in 0 to 6. Versions 5 and 6 both write 10,
        // because a document newer than the newest layout gets the newest layout. The words 1, 7,
        // 8 and 9 do not occur here; tests that need them build the stream by hand.
        static const SHORT words[] = {-1, 2, 4, 5, 6, 10, 10};
        Bytes b = I16(words[doc]) + Rows2To10(doc);
        // The conditions add up, each version appending to the one before. For doc 2 the result is
        // word 4, rows 2 to 10, the selection symbol with its flag, then the source id and buffer
        // symbol, and nothing after that.
        if (doc >= 1) b = b + Record(symbol, doc) + I16(VARIANT_TRUE);
        if (doc >= 2) b = b + Str(u"src") + Record(buffer, doc);
        if (doc >= 3) b = b + Record(options, doc);
        if (doc >= 4) b = b + I16(VARIANT_TRUE) + I16(VARIANT_TRUE) + F64(2.0) + I32(keloTimeUnitsHours);
        // The source has to stay the last record: the legacy stream test cuts it off the end to
        // get the part that older versions share.
        if (doc >= 5) b = b + Record(drawing, doc) + Record(source, doc);
        return b;
    }
};

// The fields compared after a load or read, with the objects by what they
// hold.
struct Seen {
    LONG id;
    VARIANT_BOOL visible, labels, scale, setSymbol, showBuffer, useTime, cumulative;
    std::vector<LONG> ids;
    LONG color;  // -1: none
    bool symbol;
    double distance, offset;
    keloTimeUnits units;
    std::u16string expression, sourceId;
    LONG buffer, source, drawing;  // test description values, -1: none
    bool options;
    // Compares member by member, with the doubles compared exactly. That holds up because the
    // values used, such as 1.5 and 2.0, have exact binary forms. The flags are compared as stored,
    // so a true that came back as 1 instead of VARIANT_TRUE (-1) would fail.
    bool operator==(const Seen&) const = default;
};
// Reads the whole state through the public getters of three interfaces and reduces each object to
// something comparable: a list of ids, a colour number, a test value or mere presence. Objects
// created by a load can therefore equal the originals although their pointers differ.
Seen SeenOf(Layer* l) {
    // Zeroes the plain members, so a getter that fails is reported by its own expectation and
    // leaves a defined value instead of a random one.
    Seen s{};
    EXPECT_EQ(S_OK, l->get_LayerID(&s.id));
    EXPECT_EQ(S_OK, l->get_Visible(&s.visible));
    EXPECT_EQ(S_OK, l->get_ShowLabels(&s.labels));
    EXPECT_EQ(S_OK, l->get_ScaleSymbols(&s.scale));
    EXPECT_EQ(S_OK, l->get_SetSelectionSymbol(&s.setSymbol));
    EXPECT_EQ(S_OK, l->get_ShowSelectionBuffer(&s.showBuffer));
    EXPECT_EQ(S_OK, l->get_SelectionBufferDistance(&s.distance));
    ComPtr<IFIDSet> ids;
    EXPECT_EQ(S_OK, l->get_SelectionFeatures(&ids));
    s.ids = IdsOf(ids);
    ComPtr<IColor> color;
    EXPECT_EQ(S_OK, l->get_SelectionColor(&color));
    s.color = color ? RgbOf(color) : -1;
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, l->get_SelectionSymbol(&symbol));
    s.symbol = bool(symbol);
    s.expression = TextOf(l, &ILayerDescription::get_DefinitionExpression);
    s.sourceId = TextOf(l, &ILayerDescription2::get_SourceID);
    ComPtr<IFillSymbol> buffer;
    EXPECT_EQ(S_OK, l->get_SelectionBufferSymbol(&buffer));
    // Called with a null pointer when no buffer symbol is held; the result is then -1, the value
    // kNew expects.
    s.buffer = TestDescriptionValue(buffer.get());
    ComPtr<ILayerResultOptions> options;
    EXPECT_EQ(S_OK, l->get_LayerResultOptions(&options));
    s.options = bool(options);
    ComPtr<IMapTableTimeDescription> time = QueryAs<IMapTableTimeDescription>(l);
    EXPECT_EQ(S_OK, time->get_UseTime(&s.useTime));
    EXPECT_EQ(S_OK, time->get_TimeDataCumulative(&s.cumulative));
    EXPECT_EQ(S_OK, time->get_TimeOffset(&s.offset));
    EXPECT_EQ(S_OK, time->get_TimeOffsetUnits(&s.units));
    ComPtr<IDynamicLayerDescription> dynamic = QueryAs<IDynamicLayerDescription>(l);
    ComPtr<IMapServerSourceDescription> source;
    EXPECT_EQ(S_OK, dynamic->get_Source(&source));
    s.source = TestDescriptionValue(source.get());
    ComPtr<ILayerDrawingDescription> drawing;
    EXPECT_EQ(S_OK, dynamic->get_DrawingDescription(&drawing));
    s.drawing = TestDescriptionValue(drawing.get());
    return s;
}
// Initialised by position, so a member added to or moved within Seen shifts the meaning of these
// values. The first -1 is the layer id of a new description, and the later ones mean that no
// object is held. Visible is the one flag that starts out true.
const Seen kNew{-1, VARIANT_TRUE, 0, 0, 0, 0, 0, 0, {}, -1, false, 0.0, 0.0, keloTimeUnitsUnknown, u"", u"", -1, -1,
                -1, false};
// The mirror of Full::Fill; a value changed in one must be changed in the other. The run of -1 is
// VARIANT_TRUE for the six flags after Visible, and 11, 21, 31 follow the member order buffer,
// source, drawing.
const Seen kFull{3,    VARIANT_FALSE, -1, -1, -1, -1, -1, -1, {7, 3, 9}, 0x0000FF, true, 1.5, 2.0, keloTimeUnitsHours,
                 u"POP > 10", u"src", 11, 21, 31, true};

// What a load of each document version's stream brings back into a full
// object: what the version carries, the reset values for the rest, and the
// two fields Load leaves alone (the selection-symbol flag and the buffer
// symbol) as they were.
Seen LoadedAt(LONG doc) {
    // Starts from the full state because the streams are loaded into an object that Fill has
    // already set, so any field not mentioned below must be either carried by the stream or left
    // alone by Load.
    Seen s = kFull;
    // Each condition undoes one step of Full::Saved. For doc 3 the source, drawing and time values
    // fall back to their defaults, while the options, source id and selection symbol come from the
    // stream.
    if (doc < 5) s.source = s.drawing = -1;
    if (doc < 4) {
        s.useTime = s.cumulative = 0;
        s.offset = 0.0;
        s.units = keloTimeUnitsUnknown;
    }
    if (doc < 3) s.options = false;
    if (doc < 2) s.sourceId = u"";
    if (doc < 1) s.symbol = false;
    return s;
}

// Checks the shared interfaces on both classes first and then the ones that differ:
// IMapTableDescription belongs to the layer alone and IGroupLayerDescription to the group alone.
TEST_F(LayerDescriptionTest, EachClassAnswersItsTables) {
    const IID* shared[] = {&IID_ILayerDescription,        &IID_ILayerDescription2,       &IID_ILayerDescription3,
                           &IID_IDynamicLayerDescription, &IID_IDynamicMapTableDescription, &IID_IMapTableTimeDescription,
                           &IID_IXMLSerialize,            &IID_IPersistStream,           &IID_IPersist,
                           &IID_IDocumentVersionSupport};
    ComPtr<Layer> layer = NewLayer(), group = NewGroup();
    for (const IID* iid : shared) {
        ComPtr<IUnknown> a, b;
        EXPECT_EQ(S_OK, layer->QueryInterface(*iid, a.out()));
        EXPECT_EQ(S_OK, group->QueryInterface(*iid, b.out()));
    }
    ComPtr<IUnknown> itf;
    EXPECT_EQ(S_OK, layer->QueryInterface(IID_IMapTableDescription, itf.out()));
    EXPECT_EQ(E_NOINTERFACE, layer->QueryInterface(IID_IGroupLayerDescription, itf.out()));
    EXPECT_EQ(E_NOINTERFACE, group->QueryInterface(IID_IMapTableDescription, itf.out()));
    EXPECT_EQ(S_OK, group->QueryInterface(IID_IGroupLayerDescription, itf.out()));
    EXPECT_EQ(E_NOINTERFACE, layer->QueryInterface(IID_IXMLVersionSupport, itf.out()));
    // The three layer interfaces are one table.
    EXPECT_EQ(static_cast<ILayerDescription*>(layer.get()), QueryAs<ILayerDescription>(layer.get()).get());
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersist>(group.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_GroupLayerDescription, clsid);

    // IMapTableDescription's id is the layer id, through its own slots.
    ComPtr<IMapTableDescription> table = QueryAs<IMapTableDescription>(layer.get());
    // Calls by position in the function table, counted from 0 with the three IUnknown methods
    // first. A change of method order would go unnoticed if the test used the declared names,
    // because header and class would move together.
    EXPECT_EQ(S_OK, CallSlot(table.get(), 4, LONG(8)));
    LONG id = 0;
    EXPECT_EQ(S_OK, layer->get_LayerID(&id));
    EXPECT_EQ(8, id);
    EXPECT_EQ(S_OK, CallSlot(table.get(), 6, BString(u"A = 1").get()));
    EXPECT_EQ(u"A = 1", TextOf(layer.get(), &ILayerDescription::get_DefinitionExpression));

    // The version answers.
    for (auto [l, first] : {std::pair{layer.get(), 1}, std::pair{group.get(), 4}}) {
        ComPtr<IDocumentVersionSupport> support = QueryAs<IDocumentVersionSupport>(l);
        for (int v = 0; v <= 6; ++v) {
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that returned S_OK without
            // writing an answer would fail the comparison.
            VARIANT_BOOL supported = 7;
            EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
            EXPECT_EQ(v >= first ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
        }
        EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion10, nullptr));
        EXPECT_EQ(E_POINTER, support->ConvertToSupportedObject(keloOndrelVersionPre90, nullptr));
        // A marker address that is never dereferenced. The call answers S_OK yet leaves the
        // out-pointer as it was, so a caller must not take S_OK as a sign that an object was
        // handed out. It is a raw pointer so that nothing tries to release it.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &untouched));
        EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1), untouched);
    }
}

TEST_F(LayerDescriptionTest, NewObjectsSetterFirstSlotsAndTheGroupsSubLayers) {
    // Both classes start with the same defaults and are clean, so a dirty flag seen later in a
    // test comes from a call the test made.
    for (ComPtr<Layer> l : {NewLayer(), NewGroup()}) {
        EXPECT_TRUE(SeenOf(l) == kNew);
        EXPECT_EQ(S_FALSE, IsDirty(l));
    }
    ComPtr<Layer> l = NewLayer();
    // ILayerDescription3: slot 29 sets the result options, 30 reads them.
    ComPtr<ILayerResultOptions> options = ResultOptions();
    EXPECT_EQ(S_OK, CallSlot(l.get(), 29, options.get()));
    ComPtr<ILayerResultOptions> held;
    EXPECT_EQ(S_OK, CallSlot(l.get(), 30, &held));
    EXPECT_EQ(options.get(), held.get());
    // Null is refused here, and the two lines below show that the options held before are still in
    // place. The group's collection behaves differently and accepts null.
    EXPECT_EQ(E_POINTER, CallSlot(l.get(), 29, static_cast<ILayerResultOptions*>(nullptr)));
    EXPECT_EQ(S_OK, l->get_LayerResultOptions(&held));
    EXPECT_EQ(options.get(), held.get());
    // IDynamicLayerDescription: slot 5 sets the drawing description, 6 reads it.
    ComPtr<IDynamicLayerDescription> dynamic = QueryAs<IDynamicLayerDescription>(l.get());
    ComPtr<ILayerDrawingDescription> drawing = Description<ILayerDrawingDescription>(4, kTestDrawing);
    EXPECT_EQ(S_OK, CallSlot(dynamic.get(), 5, drawing.get()));
    ComPtr<ILayerDrawingDescription> heldDrawing;
    EXPECT_EQ(S_OK, CallSlot(dynamic.get(), 6, &heldDrawing));
    EXPECT_EQ(drawing.get(), heldDrawing.get());
    // The two Source operations are one field.
    ComPtr<IMapServerSourceDescription> source = Description<IMapServerSourceDescription>(5, kTestSource);
    // Sets through one interface and reads through the other, which would give different pointers
    // if each table had a field of its own.
    EXPECT_EQ(S_OK, QueryAs<IDynamicMapTableDescription>(l.get())->putref_Source(source));
    ComPtr<IMapServerSourceDescription> heldSource;
    EXPECT_EQ(S_OK, dynamic->get_Source(&heldSource));
    EXPECT_EQ(source.get(), heldSource.get());

    // The group starts with an empty collection of its own, handed out itself.
    ComPtr<IGroupLayerDescription> group = QueryAs<IGroupLayerDescription>(NewGroup().get());
    ComPtr<ILayerDescriptions> subLayers, again;
    EXPECT_EQ(S_OK, CallSlot(group.get(), 4, &subLayers));
    ASSERT_TRUE(subLayers);
    // Starts at -1 so that the 0 expected below has to come from the call.
    LONG count = -1;
    EXPECT_EQ(S_OK, subLayers->get_Count(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, group->get_LayerDescriptions(&again));
    EXPECT_EQ(subLayers.get(), again.get());
    // Handing out the collection does not count as a change, even though the caller could now add
    // to it.
    EXPECT_EQ(S_FALSE, IsDirty(group.get()));
    // Null is a permitted value: it empties the field and marks the group dirty, and the getter
    // then answers S_OK with a null pointer.
    EXPECT_EQ(S_OK, CallSlot(group.get(), 3, static_cast<ILayerDescriptions*>(nullptr)));
    EXPECT_EQ(S_OK, IsDirty(group.get()));
    EXPECT_EQ(S_OK, group->get_LayerDescriptions(&again));
    EXPECT_FALSE(again);
    EXPECT_EQ(E_POINTER, group->get_LayerDescriptions(nullptr));
}

// Shows that dirtiness follows the call and not the value. Most cases pass what a new description
// already holds, such as -1 for the layer id, or null for an object, and are still expected to
// make it dirty.
TEST_F(LayerDescriptionTest, DirtyMatrix) {
    Full full;
    using Setter = std::function<HRESULT(Layer*)>;
    struct Case {
        const char* what;
        Setter set;
        bool dirty;
    };
    // The ComPtr returned here lives until the end of the full expression it is used in, which
    // covers the setter call made through it.
    auto time = [](Layer* l) { return QueryAs<IMapTableTimeDescription>(l); };
    auto dynamic = [](Layer* l) { return QueryAs<IDynamicLayerDescription>(l); };
    // The two cases marked false hand in a real object, so the description does change and still
    // reports itself clean. LayerResultOptions could not be tested with null, since that is
    // refused.
    const Case cases[] = {
        {"LayerID", [](Layer* l) { return l->put_LayerID(-1); }, true},
        {"Visible", [](Layer* l) { return l->put_Visible(VARIANT_TRUE); }, true},
        {"ScaleSymbols", [](Layer* l) { return l->put_ScaleSymbols(0); }, true},
        {"ShowLabels", [](Layer* l) { return l->put_ShowLabels(0); }, true},
        {"SelectionFeatures", [](Layer* l) { return l->putref_SelectionFeatures(nullptr); }, true},
        {"SelectionColor", [](Layer* l) { return l->putref_SelectionColor(nullptr); }, true},
        {"SelectionSymbol", [](Layer* l) { return l->putref_SelectionSymbol(nullptr); }, true},
        {"SetSelectionSymbol", [](Layer* l) { return l->put_SetSelectionSymbol(0); }, true},
        {"SelectionBufferDistance", [](Layer* l) { return l->put_SelectionBufferDistance(0); }, true},
        {"ShowSelectionBuffer", [](Layer* l) { return l->put_ShowSelectionBuffer(0); }, true},
        {"DefinitionExpression", [](Layer* l) { return l->put_DefinitionExpression(nullptr); }, true},
        {"SourceID", [](Layer* l) { return l->put_SourceID(nullptr); }, true},
        {"SelectionBufferSymbol", [&](Layer* l) { return l->putref_SelectionBufferSymbol(full.buffer); }, false},
        {"LayerResultOptions", [&](Layer* l) { return l->putref_LayerResultOptions(full.options); }, false},
        {"Source", [&](Layer* l) { return dynamic(l)->putref_Source(nullptr); }, true},
        {"DrawingDescription", [&](Layer* l) { return dynamic(l)->putref_DrawingDescription(nullptr); }, true},
        {"UseTime", [&](Layer* l) { return time(l)->put_UseTime(0); }, true},
        {"TimeDataCumulative", [&](Layer* l) { return time(l)->put_TimeDataCumulative(0); }, true},
        {"TimeOffset", [&](Layer* l) { return time(l)->put_TimeOffset(0); }, true},
        {"TimeOffsetUnits", [&](Layer* l) { return time(l)->put_TimeOffsetUnits(keloTimeUnitsUnknown); }, true},
    };
    for (const Case& c : cases) {
        for (REFCLSID clsid : {CLSID_LayerDescription, CLSID_GroupLayerDescription}) {
            // A new object for each case and class: once the flag is set it stays set, and a
            // shared object would hide a later setter that fails to set it.
            ComPtr<Layer> l = NewLayer(clsid);
            EXPECT_EQ(S_OK, c.set(l.get())) << c.what;
            EXPECT_EQ(c.dirty ? S_OK : S_FALSE, IsDirty(l)) << c.what;
        }
    }
    // Getters refuse a null out-pointer.
    ComPtr<Layer> l = NewLayer();
    EXPECT_EQ(E_POINTER, l->get_LayerID(nullptr));
    EXPECT_EQ(E_POINTER, l->get_SelectionFeatures(nullptr));
    EXPECT_EQ(E_POINTER, l->get_SourceID(nullptr));
    EXPECT_EQ(E_POINTER, l->get_LayerResultOptions(nullptr));
    EXPECT_EQ(E_POINTER, dynamic(l.get())->get_DrawingDescription(nullptr));
}

// Covers writing and reading together at each document version: the bytes must match Full::Saved,
// and the same bytes loaded back must give LoadedAt.
TEST_F(LayerDescriptionTest, StreamAtEveryDocumentVersion) {
    Full full;
    // A new description: 66, 88, 112, 132, 148, 188 bytes, and past the
    // newest version the newest layout.
    const size_t sizes[] = {66, 88, 112, 132, 148, 188, 188};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The sizes follow from the layout if a record without an object takes 20 bytes and an
        // empty string 4. Version 0 is 2 + 4 + 3 * 2 + 2 * 20 + 8 + 2 + 4 = 66. Version 1 adds 20
        // + 2, version 2 adds 4 + 20, version 3 adds 20, version 4 adds 2 + 2 + 8 + 4, and version
        // 5 adds 2 * 20, giving 188.
        EXPECT_EQ(sizes[doc], Saved(NewLayer(), doc).size());
        for (REFCLSID clsid : {CLSID_LayerDescription, CLSID_GroupLayerDescription}) {
            ComPtr<Layer> l = full.Made(clsid);
            EXPECT_EQ(full.Saved(doc), Saved(l, doc));
            // Fill left the description dirty, so this shows that saving through the two-argument
            // helper clears the flag.
            EXPECT_EQ(S_FALSE, IsDirty(l));
            // The target is a full description and not a new one. On a new one, a field that Load
            // resets and a field that Load skips would look the same.
            ComPtr<Layer> back = full.Made(clsid);
            bool exact = false;
            EXPECT_EQ(S_OK, LoadExactly(back, full.Saved(doc), &exact));
            EXPECT_TRUE(exact);
            EXPECT_TRUE(SeenOf(back) == LoadedAt(doc));
            EXPECT_EQ(S_FALSE, IsDirty(back));
            // Inside a holder, the record reads back exactly (a Pre90 one too).
            ComPtr<IUnknown> held = HeldRoundTrip(l, doc);
            // Stops the test on null, because the object is used on the next lines.
            ASSERT_TRUE(held);
            CLSID loadedClass{};
            EXPECT_EQ(S_OK, QueryAs<IPersist>(held.get())->GetClassID(&loadedClass));
            // In a stream the class survives, so a group comes back as a group. The XML form
            // differs: there a group is read back as a plain layer description.
            EXPECT_EQ(clsid, loadedClass);
        }
    }
}

TEST_F(LayerDescriptionTest, LoadKeepsTheTwoFieldsOldStreamsLack) {
    Full full;
    // Word 1: rows 2 to 10 only; the selection symbol flag stays.
    ComPtr<Layer> l = full.Made();
    // Full::Saved never writes word 1, so the stream is put together by hand. It has no selection
    // symbol and no flag, and the outcome is the same as for a Pre90 stream.
    EXPECT_EQ(S_OK, LoadExactly(l, I16(1) + full.Rows2To10(1)));
    Seen want = LoadedAt(0);
    EXPECT_TRUE(SeenOf(l) == want);
    EXPECT_EQ(VARIANT_TRUE, SeenOf(l).setSymbol);
    // Word 2 (document version 1): the buffer symbol held before stays.
    l = full.Made();
    // This stream does carry the selection symbol and its flag but ends there, so the source id is
    // reset while the buffer symbol, also missing from it, is kept.
    EXPECT_EQ(S_OK, LoadExactly(l, full.Saved(1)));
    EXPECT_EQ(11, SeenOf(l).buffer);
    EXPECT_EQ(u"", SeenOf(l).sourceId);
    // Word 4 carries a buffer symbol: the one held is replaced.
    ComPtr<Layer> source = full.Made();
    // The value 12 differs from the 11 that each full description holds, so the check below can
    // tell the symbol from the stream apart from the one held before.
    EXPECT_EQ(S_OK, source->putref_SelectionBufferSymbol(BufferSymbol(12)));
    l = full.Made();
    EXPECT_EQ(S_OK, LoadExactly(l, Saved(source, 2)));
    EXPECT_EQ(12, SeenOf(l).buffer);
}

TEST_F(LayerDescriptionTest, LegacyVersionsAreReadExactly) {
    Full full;
    ComPtr<ITestDescription> dropped;
    // Kinds 0 makes an object that is not a source, and the value 99 would stand out if it ended
    // up in a field.
    ASSERT_EQ(S_OK, CreateTestDescription(99, 0, &dropped));
    // Rows 2 to 20 of a version 7 to 10 stream (document version 5 layout
    // before the source).
    Bytes head = full.Saved(5);
    // Saved(5) ends with the source record, so cutting off its length leaves the drawing
    // description as the last item. Each case then appends what its own version has after that
    // point.
    head.resize(head.size() - Record(full.source).size());
    auto word = [&](SHORT w) {
        Bytes b = head;
        // Replaces the leading word, 10 in the copied stream, and leaves the rest as it is. The
        // copy is made first, so head can be reused for the next case.
        std::memcpy(b.data(), &w, 2);
        return b;
    };
    struct Case {
        const char* what;
        Bytes stream;
        LONG source;
    };
    // Version 8 ends in two records: the first is read and dropped, the second is kept only if it
    // also serves as a source. Version 9 has the source in the middle, followed by a string that
    // must be consumed although nothing is done with it.
    const Case cases[] = {
        {"7: no source", word(7), -1},
        {"8: a data-source description that is a source",
         word(8) + Record(dropped.get()) + Record(Description<IUnknown>(5, kTestDataSource | kTestSource).get()), 5},
        {"8: a data-source description that is not",
         word(8) + Record(dropped.get()) + Record(Description<IUnknown>(6, kTestDataSource).get()), -1},
        {"9: the source between two dropped items",
         word(9) + Record(dropped.get()) + Record(Description<IUnknown>(8, kTestSource).get()) + Str(u"gone"), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The description already holds source 21, so an expected -1 proves that the field was
        // cleared and 5 or 8 proves that it was replaced.
        ComPtr<Layer> l = full.Made();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(l, c.stream, &exact));
        EXPECT_TRUE(exact);
        Seen want = kFull;
        want.source = c.source;
        EXPECT_TRUE(SeenOf(l) == want);
    }
}

TEST_F(LayerDescriptionTest, NewerUnreadableAndBrokenStreams) {
    Full full;
    Bytes newer = full.Saved(5);
    // The word is stored low byte first, so this turns 10 into 11, one past the newest version
    // that is read.
    newer[0] = 11;
    // Three ways of not getting a usable version word: one that is too new, no bytes at all, and
    // one byte where two are needed. Each gives E_FAIL before any field is touched, so the
    // description keeps its full state.
    for (const Bytes& stream : {newer, Bytes{}, Bytes{0x0A}}) {
        ComPtr<Layer> l = full.Made();
        EXPECT_EQ(E_FAIL, LoadExactly(l, stream)) << stream.size();
        EXPECT_TRUE(SeenOf(l) == kFull);
        EXPECT_EQ(S_OK, IsDirty(l));
    }
    Bytes whole = full.Saved(5);
    // The cuts fall at different depths: 3 is inside the layer id, which occupies bytes 2 to 5; 30
    // is past the 12 bytes of leading plain values and among the object records; the last one
    // lacks the final byte of the source record.
    for (size_t cut : {size_t(3), size_t(30), whole.size() - 1}) {
        ComPtr<Layer> l = full.Made();
        TestStream s;
        s.Raw(Bytes(whole.begin(), whole.begin() + long(cut)));
        // Writing leaves the position at the end, so without this Load would start there and find
        // nothing.
        s.Rewind();
        HRESULT hr = QueryAs<IPersistStream>(l.get())->Load(s);
        EXPECT_TRUE(FAILED(hr)) << cut;
        // A stream that breaks off after a valid word must give an error other than E_FAIL, which
        // sets it apart from an unreadable version. The field values after such a failure are not
        // checked, so callers should not count on them; the description does stay dirty.
        EXPECT_NE(E_FAIL, hr) << cut;
        EXPECT_EQ(S_OK, IsDirty(l)) << cut;
    }
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(NewLayer().get());
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
    EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(nullptr));
}

TEST_F(LayerDescriptionTest, SaveHandsOnItsClearDirtyArgument) {
    for (BOOL clear : {FALSE, TRUE}) {
        // Made inside the loop because the description and its nested objects share one fate here:
        // the argument is passed on to the source and drawing, and a shared Full would carry
        // cleared flags from one round to the next.
        Full full;
        ComPtr<Layer> l = full.Made();
        Saved(l, keloOndrelVersion101, clear);
        EXPECT_EQ(clear ? S_FALSE : S_OK, IsDirty(l));
        EXPECT_EQ(clear ? S_FALSE : S_OK, IsDirty(full.source.get()));
        EXPECT_EQ(clear ? S_FALSE : S_OK, IsDirty(full.drawing.get()));
    }
}

// Each list extends the one before it, so an element is present from the namespace that introduced
// it onwards. The order of names is part of the check. The namespace without a version number gets
// the full set.
TEST_F(LayerDescriptionTest, XmlElementsPerNamespace) {
    Full full;
    const Names head = {u"LayerID",          u"Visible",          u"ShowLabels",
                        u"ScaleSymbols",     u"SelectionFeatures", u"SelectionColor",
                        u"SelectionSymbol",  u"SetSelectionSymbol", u"SelectionBufferDistance",
                        u"ShowSelectionBuffer", u"DefinitionExpression"};
    // Takes the list by value, so extending it leaves the shorter list intact for its own
    // comparison.
    auto with = [](Names names, std::initializer_list<const char16_t*> more) {
        for (const char16_t* m : more) names.push_back(m);
        return names;
    };
    const Names at92 = with(head, {u"SourceID", u"SelectionBufferSymbol"});
    const Names at93 = with(at92, {u"LayerResultOptions"});
    const Names at10 = with(at93, {u"UseTime", u"TimeDataCumulative", u"TimeOffset", u"TimeOffsetUnits"});
    const Names at101 = with(at10, {u"DrawingDescription", u"Source"});
    ComPtr<Layer> l = full.Made();
    EXPECT_EQ(head, ElementNames(WriteXml(l, c_xml_ns_kelo_90)));
    EXPECT_EQ(at92, ElementNames(WriteXml(l, c_xml_ns_kelo_92)));
    EXPECT_EQ(at93, ElementNames(WriteXml(l, c_xml_ns_kelo_93)));
    EXPECT_EQ(at10, ElementNames(WriteXml(l, c_xml_ns_kelo_10)));
    EXPECT_EQ(at101, ElementNames(WriteXml(l, c_xml_ns_kelo_101)));
    EXPECT_EQ(at101, ElementNames(WriteXml(l, c_xml_ns_kelo)));
    // The cut points compare without regard to case.
    std::u16string upper(c_xml_ns_kelo_90);
    // Changes only the letters a to z, where upper case lies 32 lower: 97 for a becomes 65 for A.
    // Digits and punctuation in the namespace stay as they are.
    for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    EXPECT_EQ(head, ElementNames(WriteXml(l, upper.c_str())));

    // A new description: the expression also when empty, no source id, no
    // objects, no time block.
    EXPECT_EQ((Names{u"LayerID", u"Visible", u"ShowLabels", u"ScaleSymbols", u"SetSelectionSymbol",
                     u"SelectionBufferDistance", u"ShowSelectionBuffer", u"DefinitionExpression"}),
              ElementNames(WriteXml(NewLayer(), c_xml_ns_kelo_101)));
}

TEST_F(LayerDescriptionTest, XmlTimeBlockOnlyWhileTimeIsUsed) {
    ComPtr<Layer> l = NewLayer();
    ComPtr<IMapTableTimeDescription> time = QueryAs<IMapTableTimeDescription>(l.get());
    auto timeNames = [&] {
        // Namespace 10 is the earliest one that has the time elements, so their absence here is
        // due to the field values and not to the namespace.
        Names names = ElementNames(WriteXml(l, c_xml_ns_kelo_10)), out;
        for (const std::u16string& n : names)
            if (n.rfind(u"Time", 0) == 0 || n == u"UseTime") out.push_back(n);
        return out;
    };
    EXPECT_EQ(S_OK, time->put_TimeOffset(3.0));
    EXPECT_EQ(S_OK, time->put_TimeDataCumulative(VARIANT_TRUE));
    // The offset and the cumulative flag are set but UseTime is not, and that alone keeps the
    // whole block out.
    EXPECT_EQ(Names{}, timeNames());
    EXPECT_EQ(S_OK, time->put_UseTime(VARIANT_TRUE));
    EXPECT_EQ((Names{u"UseTime", u"TimeDataCumulative", u"TimeOffset", u"TimeOffsetUnits"}), timeNames());
    EXPECT_EQ(S_OK, time->put_TimeOffset(0.0));
    // An offset of 0 drops the units along with it, while the first two elements remain.
    EXPECT_EQ((Names{u"UseTime", u"TimeDataCumulative"}), timeNames());

    // A unit word that is not known fails the read with its own error instead of falling back to
    // the unknown unit.
    EXPECT_EQ(E_XML_UNKNOWN_WORD,
              DeserializeInto(l, Document(u"LayerDescription", u"<UseTime>true</UseTime>"
                                                               u"<TimeOffsetUnits>keloTimeUnitsAges</TimeOffsetUnits>")));
}

TEST_F(LayerDescriptionTest, XmlRoundTripWithAWrappedBufferSymbol) {
    Full full;
    ComPtr<Layer> l = full.Made();
    std::u16string xml = WriteXml(l, c_xml_ns_kelo_101);
    // The buffer symbol cannot write itself: it travels inside a wrapper.
    EXPECT_NE(std::u16string::npos, xml.find(u"XMLObjectWrapper")) << std::string(xml.begin(), xml.end());
    for (REFCLSID clsid : {CLSID_LayerDescription, CLSID_GroupLayerDescription}) {
        ComPtr<Layer> back = NewLayer(clsid);
        // Both classes read the same document: the type name in it does not stop a group from
        // taking in the fields.
        ASSERT_EQ(S_OK, DeserializeInto(back, xml));
        EXPECT_TRUE(SeenOf(back) == kFull);
        EXPECT_EQ(S_FALSE, IsDirty(back));
        // Writing again and comparing the text covers what Seen leaves out, such as the contents
        // of the selection symbol and the result options.
        EXPECT_EQ(xml, WriteXml(back, c_xml_ns_kelo_101));
    }
    // Deserialize resets every field, the two Load keeps included.
    ASSERT_EQ(S_OK, DeserializeInto(l, Document(u"LayerDescription", u"<Visible>true</Visible>")));
    EXPECT_TRUE(SeenOf(l) == kNew);
}

TEST_F(LayerDescriptionTest, GroupWritesTheSameXmlAndReadsBackAsALayer) {
    Full full;
    ComPtr<Layer> group = full.Made(CLSID_GroupLayerDescription);
    // Sub-layers are neither written nor read.
    ComPtr<ILayerDescriptions> subLayers;
    ASSERT_EQ(S_OK, QueryAs<IGroupLayerDescription>(group.get())->get_LayerDescriptions(&subLayers));
    // Without a sub-layer in the collection, the equal XML and equal stream below would prove
    // nothing about it being left out.
    ASSERT_EQ(S_OK, subLayers->Add(NewLayer().get()));
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_93, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(group, ns);
        // Both descriptions are built from the same Full, so the texts can be compared whole.
        EXPECT_EQ(WriteXml(full.Made(), ns), xml);
        EXPECT_NE(std::u16string::npos, xml.find(u"typens:LayerDescription\"")) << std::string(xml.begin(), xml.end());
        ComPtr<IUnknown> read;
        ASSERT_EQ(S_OK, ReadXml(xml, u"LayerDescription", read));
        CLSID clsid{};
        EXPECT_EQ(S_OK, QueryAs<IPersist>(read.get())->GetClassID(&clsid));
        // The reader picks the class from the type name in the document, and a group writes the
        // layer's name, so being a group is lost on the way through XML.
        EXPECT_EQ(CLSID_LayerDescription, clsid);
    }
    ComPtr<Layer> other = NewGroup();
    ASSERT_EQ(S_OK, DeserializeInto(other, WriteXml(group, c_xml_ns_kelo_101)));
    ComPtr<ILayerDescriptions> otherSubLayers;
    ASSERT_EQ(S_OK, QueryAs<IGroupLayerDescription>(other.get())->get_LayerDescriptions(&otherSubLayers));
    LONG count = -1;
    EXPECT_EQ(S_OK, otherSubLayers->get_Count(&count));
    // The target group still has its own empty collection; the sub-layer added to the source group
    // did not travel.
    EXPECT_EQ(0, count);
    // Stream: the same rows as a layer description; the sub-layers stay out.
    EXPECT_EQ(full.Saved(5), Saved(group, 5));
}

TEST_F(LayerDescriptionTest, XmlFailures) {
    Full full;
    // The wrapper cannot be made: Serialize answers why.
    {
        ScopedFailingClass failing(CLSID_XMLObjectWrapper, 0, E_OUTOFMEMORY);
        ASSERT_EQ(S_OK, failing.result());
        ComPtr<IXMLSerializeData> writer;
        ASSERT_EQ(S_OK, XmlCreateWriter(c_xml_ns_kelo_101, &writer));
        // The error from creating the wrapper is passed on unchanged. In the next block the
        // underlying error is the same, but the answer is E_FAIL.
        EXPECT_EQ(E_OUTOFMEMORY, QueryAs<IXMLSerialize>(full.Made().get())->Serialize(writer));
    }
    // A selection that cannot be turned into ids fails the write rather
    // than leaving the document without it.
    {
        // Built before the class is made to fail, so the failure can only strike while the
        // description is being written.
        ComPtr<Layer> l = full.Made();
        ScopedFailingClass failing(CLSID_IntArray, 0, E_OUTOFMEMORY);
        ASSERT_EQ(S_OK, failing.result());
        ComPtr<IXMLSerializeData> writer;
        ASSERT_EQ(S_OK, XmlCreateWriter(c_xml_ns_kelo_101, &writer));
        EXPECT_EQ(E_FAIL, QueryAs<IXMLSerialize>(l.get())->Serialize(writer));
    }
    // A selection symbol that cannot be read is passed over; a colour is not.
    ComPtr<Layer> l = NewLayer();
    // The unreadable symbol sits between two good elements. The layer id before it and the
    // expression after it both arrive, which shows that reading went on past the symbol.
    ASSERT_EQ(S_OK, DeserializeInto(l, Document(u"LayerDescription",
                                                u"<LayerID>4</LayerID><SelectionSymbol xsi:type=\"typens:Nothing\"/>"
                                                u"<DefinitionExpression>x</DefinitionExpression>")));
    EXPECT_EQ(4, SeenOf(l).id);
    EXPECT_FALSE(SeenOf(l).symbol);
    EXPECT_EQ(u"x", SeenOf(l).expression);
    // The colour gets no such leniency: the same unknown type here fails the whole read.
    EXPECT_TRUE(FAILED(
        DeserializeInto(l, Document(u"LayerDescription", u"<SelectionColor xsi:type=\"typens:Nothing\"/>"))));
    // Objects of the wrong kind leave their fields empty.
    ASSERT_EQ(S_OK, DeserializeInto(l, Document(u"LayerDescription",
                                                u"<Source xsi:type=\"typens:TestDescription\"><Kinds>2</Kinds></Source>"
                                                u"<DrawingDescription xsi:type=\"typens:TestDescription\">"
                                                u"<Kinds>2</Kinds><Value>6</Value></DrawingDescription>")));
    // Both elements hold an object with the same Kinds. It does not serve as a source, so that
    // field stays empty without an error, but it does serve as a drawing description and arrives
    // with its value 6.
    EXPECT_EQ(-1, SeenOf(l).source);
    EXPECT_EQ(6, SeenOf(l).drawing);
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(l.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(l.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
