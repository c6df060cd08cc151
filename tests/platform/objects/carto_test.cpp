// The map-side stand-ins: maps, the map server, page layouts, pages and map
// frames.
#include <cmath>

#include "fake_object.h"
#include "objects_test_util.h"
#include "platform/carto.h"

namespace {

// These tests drive the map-side objects through their COM interfaces. An object is made by class
// identifier, filled through a separate setup interface reached with As, and then read back
// through the interface that callers use. NewMap and NewFrame supply the maps and frames for the
// larger tests and check their own calls on the way. Failing calls are tested for what they leave
// in the out parameter as well as for their result code.
Ref<IMap> NewMap(const char16_t* name) {
    Ref<IMap> map = Make<IMap>(CLSID_Map);
    EXPECT_EQ(map->put_Name(B(name)), S_OK);
    return map;
}

// Any object stands for the service information: the server only holds it.
struct FakeInfo : FakeObject<IUnknown> {};
// The cast only changes the pointer's type. The object behind it has nothing beyond IUnknown, so
// the result may be stored, compared and released, but no method of IMapServerInfo may be called
// on it.
IMapServerInfo* AsInfo(IUnknown* p) { return reinterpret_cast<IMapServerInfo*>(p); }

// Slots count from zero and IUnknown takes 0 to 2, so 3 is the first method an interface adds.
// Declaring a method ahead of one of these shifts its number and fails the test.
TEST(CartoSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IMap::get_Name), 3u);
    EXPECT_EQ(Slot(&IMapServer::GetServerInfo), 6u);
}

// A null name is accepted and stored as empty; only a null out pointer is an error.
TEST(Map, NameIsCopiedAndNullIsEmpty) {
    Ref<IMap> map = Make<IMap>(CLSID_Map);
    BString name;
    EXPECT_EQ(map->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"");
    EXPECT_EQ(map->put_Name(B(u"Layers")), S_OK);
    EXPECT_EQ(map->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"Layers");
    EXPECT_EQ(map->put_Name(nullptr), S_OK);
    EXPECT_EQ(map->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"");
    EXPECT_EQ(map->get_Name(nullptr), E_POINTER);
}

TEST(MapServer, ServesTheInformationOfEachMapByName) {
    // Taken before the inner block, so that every reference held there is gone when the count is
    // compared again at the end.
    LONG alive = FakeObjectsAlive();
    {
        Ref<IMapServer> server = Make<IMapServer>(CLSID_MapServer);
        Ref<IMapServerSetup> setup = As<IMapServerSetup>(server.get());
        ASSERT_TRUE(setup);
        // Two distinct objects let the pointer comparison below tell which map's information was
        // returned.
        Ref<IUnknown> first(new FakeInfo), second(new FakeInfo);
        Ref<IMap> a = NewMap(u"A"), b = NewMap(u"B");
        ASSERT_EQ(setup->AddMap(a.get(), AsInfo(first.get())), S_OK);
        ASSERT_EQ(setup->AddMap(b.get(), AsInfo(second.get())), S_OK);
        // The temporary map reference ends with this statement. The server has to hold its own,
        // since the map is still counted and found by name below.
        ASSERT_EQ(setup->AddMap(NewMap(u"NoInfo").get(), nullptr), S_OK);
        EXPECT_EQ(setup->AddMap(nullptr, nullptr), E_POINTER);

        LONG count = 0;
        EXPECT_EQ(server->get_MapCount(&count), S_OK);
        EXPECT_EQ(count, 3);
        BString name;
        // The default is the map added first.
        EXPECT_EQ(server->get_DefaultMapName(&name), S_OK);
        EXPECT_EQ(Text(name), u"A");
        EXPECT_EQ(server->get_MapName(1, &name), S_OK);
        EXPECT_EQ(Text(name), u"B");
        // With three maps the valid indexes are 0 to 2. A refused index also clears the name,
        // which still held "B".
        EXPECT_EQ(server->get_MapName(3, &name), E_INVALIDARG);
        EXPECT_EQ(name.get(), nullptr);
        EXPECT_EQ(server->get_MapName(-1, &name), E_INVALIDARG);

        IMapServerInfo* info = nullptr;
        EXPECT_EQ(server->GetServerInfo(B(u"B"), &info), S_OK);
        EXPECT_EQ(reinterpret_cast<IUnknown*>(info), second.get());
        // GetServerInfo hands out a counted reference into a raw pointer, so it is released by
        // hand; otherwise the live count at the end would not match.
        reinterpret_cast<IUnknown*>(info)->Release();
        // Names are looked up as the maps have them now.
        EXPECT_EQ(b->put_Name(B(u"Renamed")), S_OK);
        EXPECT_EQ(server->GetServerInfo(B(u"B"), &info), E_INVALIDARG);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(server->GetServerInfo(B(u"Renamed"), &info), S_OK);
        reinterpret_cast<IUnknown*>(info)->Release();
        // The lookup is case-sensitive: a map "A" exists, but "a" does not find it.
        EXPECT_EQ(server->GetServerInfo(B(u"a"), &info), E_INVALIDARG);
        // The map is found but has no information, which gives E_FAIL; an unknown name gives
        // E_INVALIDARG.
        EXPECT_EQ(server->GetServerInfo(B(u"NoInfo"), &info), E_FAIL);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(server->GetServerInfo(B(u"A"), nullptr), E_POINTER);
    }
    EXPECT_EQ(FakeObjectsAlive(), alive);
}

TEST(MapServer, WithoutMapsHasNoDefault) {
    Ref<IMapServer> server = Make<IMapServer>(CLSID_MapServer);
    // Starts non-empty to show that the failing call replaces the old text with null.
    BString name(u"x");
    EXPECT_EQ(server->get_DefaultMapName(&name), E_FAIL);
    EXPECT_EQ(name.get(), nullptr);
    EXPECT_EQ(server->get_MapCount(nullptr), E_POINTER);
}

}  // namespace

namespace {

// A null map is passed on and accepted. A null geometry is skipped, because put_Geometry refuses
// null, and the frame then stays without one.
Ref<IElement> NewFrame(IMap* map, IGeometry* geometry) {
    Ref<IElement> frame = Make<IElement>(CLSID_MapFrame);
    EXPECT_EQ(As<IMapFrameSetup>(frame.get())->putref_Map(map), S_OK);
    if (geometry) {
        EXPECT_EQ(frame->put_Geometry(geometry), S_OK);
    }
    return frame;
}

TEST(PageLayoutSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IPageLayout::get_Page), 3u);
    EXPECT_EQ(Slot(&IPageLayoutElements::Next), 3u);
    EXPECT_EQ(Slot(&IPageLayoutElements::Reset), 4u);
    EXPECT_EQ(Slot(&IMapFrameElement::get_Map), 3u);
    EXPECT_EQ(Slot(&IPage::QuerySize), 3u);
}

TEST(Page, SizeUnitsAndBounds) {
    Ref<IPage> page = Make<IPage>(CLSID_Page);
    double w = 0, h = 0;
    EXPECT_EQ(page->QuerySize(&w, &h), S_OK);
    EXPECT_EQ(w, 8.5);
    EXPECT_EQ(h, 11.0);
    keloUnits units = keloUnknownUnits;
    EXPECT_EQ(page->get_Units(&units), S_OK);
    EXPECT_EQ(units, keloInches);
    Ref<IPageSetup> setup = As<IPageSetup>(page.get());
    EXPECT_EQ(setup->PutSize(29.7, 21.0), S_OK);
    // Changing the units does not convert the size: the bounds below still read 29.7 by 21.
    EXPECT_EQ(setup->put_Units(keloCentimeters), S_OK);
    // Negative and NaN sizes are refused whole, leaving the earlier size in place.
    EXPECT_EQ(setup->PutSize(-1, 2), E_INVALIDARG);
    EXPECT_EQ(setup->PutSize(1, std::nan("")), E_INVALIDARG);
    Ref<IEnvelope> bounds, again;
    EXPECT_EQ(page->get_Bounds(&bounds), S_OK);
    EXPECT_EQ(page->get_Bounds(&again), S_OK);
    // Each call makes a new envelope, so a caller changing one does not affect another's.
    EXPECT_NE(bounds.get(), again.get());
    // The lower corner starts at -1, so the zeros expected below must have been written by the
    // call.
    double x0 = -1, y0 = -1, x1 = 0, y1 = 0;
    EXPECT_EQ(bounds->QueryCoords(&x0, &y0, &x1, &y1), S_OK);
    EXPECT_EQ(x0, 0.0);
    EXPECT_EQ(y0, 0.0);
    EXPECT_EQ(x1, 29.7);
    EXPECT_EQ(y1, 21.0);
    EXPECT_EQ(page->QuerySize(nullptr, &h), E_POINTER);
    EXPECT_EQ(page->get_Bounds(nullptr), E_POINTER);
}

TEST(PageLayout, PageAndElementsInTheOrderAdded) {
    LONG alive = FakeObjectsAlive();
    Ref<IPageLayout> layout = Make<IPageLayout>(CLSID_PageLayout);
    Ref<IPage> page, same;
    EXPECT_EQ(layout->get_Page(&page), S_OK);
    ASSERT_TRUE(page);
    EXPECT_EQ(layout->get_Page(&same), S_OK);
    // Unlike the bounds of a page, the page of a layout is the same object on each call.
    EXPECT_EQ(page.get(), same.get());

    Ref<IMap> map = NewMap(u"Layers");
    Ref<IElement> a = NewFrame(map.get(), nullptr), b = NewFrame(nullptr, nullptr);
    Ref<IPageLayoutSetup> setup = As<IPageLayoutSetup>(layout.get());
    ASSERT_EQ(setup->AddElement(a.get()), S_OK);
    ASSERT_EQ(setup->AddElement(b.get()), S_OK);
    EXPECT_EQ(setup->AddElement(nullptr), E_POINTER);
    Ref<IPageLayoutElements> elements = As<IPageLayoutElements>(layout.get());
    // The second pass shows that Reset goes back to the first element even after the end was
    // reached. At the end Next returns S_FALSE, a success code, and clears the pointer.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(elements->Reset(), S_OK);
        Ref<IElement> e;
        EXPECT_EQ(elements->Next(&e), S_OK);
        EXPECT_EQ(e.get(), a.get());
        EXPECT_EQ(elements->Next(&e), S_OK);
        EXPECT_EQ(e.get(), b.get());
        EXPECT_EQ(elements->Next(&e), S_FALSE);
        EXPECT_FALSE(e);
    }
    EXPECT_EQ(elements->Next(nullptr), E_POINTER);

    // A layout may be without a page: get_Page then still succeeds and gives null.
    EXPECT_EQ(setup->putref_Page(nullptr), S_OK);
    EXPECT_EQ(layout->get_Page(&page), S_OK);
    EXPECT_FALSE(page);
    EXPECT_EQ(FakeObjectsAlive(), alive);
}

TEST(MapFrame, MapAndACopyOfItsGeometry) {
    Ref<IMap> map = NewMap(u"Inset");
    Ref<IEnvelope> where = Make<IEnvelope>(CLSID_Envelope);
    ASSERT_EQ(where->PutCoords(1, 2, 3, 4), S_OK);
    Ref<IGeometry> asGeometry = As<IGeometry>(where.get());
    Ref<IElement> frame = NewFrame(map.get(), asGeometry.get());
    Ref<IMap> shown;
    EXPECT_EQ(As<IMapFrameElement>(frame.get())->get_Map(&shown), S_OK);
    EXPECT_EQ(shown.get(), map.get());
    Ref<IGeometry> held;
    EXPECT_EQ(frame->get_Geometry(&held), S_OK);
    ASSERT_TRUE(held);
    // Both sides are compared as IUnknown, the only interface whose pointer COM guarantees to be
    // the same for one object.
    EXPECT_NE(As<IUnknown>(held.get()).get(), As<IUnknown>(where.get()).get());
    ASSERT_EQ(where->PutCoords(10, 20, 30, 40), S_OK);  // the frame keeps its own
    Ref<IEnvelope> bounds = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(frame->QueryBounds(nullptr, bounds.get()), S_OK);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_EQ(bounds->QueryCoords(&x0, &y0, &x1, &y1), S_OK);
    // The upper X is still 3, not the 30 put into the source envelope after the frame took its
    // copy.
    EXPECT_EQ(x1, 3.0);
    EXPECT_EQ(frame->put_Geometry(nullptr), E_POINTER);

    Ref<IElement> empty = Make<IElement>(CLSID_MapFrame);
    // An unset geometry or map is not an error: the call succeeds and clears what the variable
    // held from the first frame.
    EXPECT_EQ(empty->get_Geometry(&held), S_OK);
    EXPECT_FALSE(held);
    EXPECT_EQ(As<IMapFrameElement>(empty.get())->get_Map(&shown), S_OK);
    EXPECT_FALSE(shown);
}

}  // namespace
