// MapFrameDescription and PageDescription: extents kept and handed out as
// copies, the dirty flag, Init over a page layout (frame order, skipped
// elements, what a layout, page, map or server that cannot give something
// leaves), the version-1 streams and the XML in the fixed namespace.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "failing_class.h"
#include "fake_object.h"
#include "grivex/map_server_info.h"
#include "mapservice/requests/page_descriptions.h"
#include "platform/carto.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Exercises page and map frame descriptions through their COM interfaces. Helpers build servers,
// elements and layouts, fakes play layouts, pages and maps that withhold something, and FramesOf
// and ValuesOf turn the outcome into plain values to compare. Most failure tests start from
// LoadedPage, which is clean and has known values, so ExpectLoadedPageValues together with IsDirty
// shows that a refused call changed nothing. The fixture counts the living fakes before and after
// each test, so a reference that Init or a description fails to give back makes the test fail.
class PageDescriptionTest : public ModuleLockTest {
protected:
    // Runs once the test body's own pointers are gone, so a fake still counted here is one that
    // something else kept a reference to.
    void TearDown() override {
        EXPECT_EQ(fakes_, FakeObjectsAlive()) << "fakes left alive";
        ModuleLockTest::TearDown();
    }
    // Taken when the fixture is constructed, before the test body, so fakes that were already
    // alive do not count against this test.
    LONG fakes_ = FakeObjectsAlive();
};

// ---------------------------------------------------------------- helpers
ComPtr<IPageDescription> NewPage() { return Create<IPageDescription>(CLSID_PageDescription); }
ComPtr<IMapFrameDescription> NewFrame() { return Create<IMapFrameDescription>(CLSID_MapFrameDescription); }

// A missing description gives "(none)" rather than an empty text, so a frame without a map
// description can be told from one whose description has no name.
std::u16string NameOf(IMapDescription* map) {
    if (!map) return u"(none)";
    return TextOf(map, &IMapDescription::get_Name);
}

// A map server serving maps by name, each with service information whose
// default map description has the map's name with "-default" after it.
struct Server {
    ComPtr<IMapServer> server = Create<IMapServer>(CLSID_MapServer);
    // The "-default" ending lets a test see that a frame took the server's description and not
    // something made from the map itself. With withDescription false the map is still served under
    // its name, but its information has no default description set.
    ComPtr<IMap> Map(const char16_t* name, bool withDescription = true) {
        ComPtr<IMap> map = Create<IMap>(CLSID_Map);
        EXPECT_EQ(S_OK, map->put_Name(BString(name)));
        ComPtr<IMapServerInfoImpl> info = Create<IMapServerInfoImpl>(CLSID_MapServerInfo);
        if (withDescription) {
            ComPtr<IMapDescription> description = Create<IMapDescription>(CLSID_MapDescription);
            EXPECT_EQ(S_OK, description->put_Name(BString((std::u16string(name) + u"-default").c_str())));
            EXPECT_EQ(S_OK, info->putref_DefaultMapDescription(description));
        }
        EXPECT_EQ(S_OK, QueryAs<IMapServerSetup>(server.get())->AddMap(map, QueryAs<IMapServerInfo>(info.get())));
        return map;
    }
};

// The map may be null, which gives a frame element that shows no map. Callers give each frame its
// own corner coordinates so that it can be recognised later by its extent alone.
ComPtr<IElement> MapFrameElement(IMap* map, double x0, double y0, double x1, double y1) {
    ComPtr<IElement> frame = Create<IElement>(CLSID_MapFrame);
    EXPECT_EQ(S_OK, QueryAs<IMapFrameSetup>(frame.get())->putref_Map(map));
    ComPtr<IEnvelope> where = Envelope(x0, y0, x1, y1);
    EXPECT_EQ(S_OK, frame->put_Geometry(QueryAs<IGeometry>(where.get())));
    return frame;
}

// Elements go in by list order, which is the order InitListsTheMapFramesInReverseOrder relies on.
// Callers pass raw pointers taken from temporaries. These live until the end of the full
// expression that calls Layout, so afterwards only the layout's own references keep the elements
// alive.
ComPtr<IPageLayout> Layout(std::initializer_list<IElement*> elements, double width = 11, double height = 8.5,
                           keloUnits units = keloInches) {
    ComPtr<IPageLayout> layout = Create<IPageLayout>(CLSID_PageLayout);
    for (IElement* e : elements) EXPECT_EQ(S_OK, QueryAs<IPageLayoutSetup>(layout.get())->AddElement(e));
    ComPtr<IPage> page;
    EXPECT_EQ(S_OK, layout->get_Page(&page));
    EXPECT_EQ(S_OK, QueryAs<IPageSetup>(page.get())->PutSize(width, height));
    EXPECT_EQ(S_OK, QueryAs<IPageSetup>(page.get())->put_Units(units));
    return layout;
}

struct Frame {
    std::u16string map;
    WKSEnvelope extent;
};
// A missing collection and an empty one both come back as an empty vector. A test that must tell
// them apart has to call get_MapFrameDescriptions itself, as the tests for a missing layout and
// for a layout without elements do.
std::vector<Frame> FramesOf(IPageDescription* page) {
    std::vector<Frame> frames;
    ComPtr<IMapFrameDescriptions> all;
    EXPECT_EQ(S_OK, page->get_MapFrameDescriptions(&all));
    LONG count = 0;
    if (all) {
        EXPECT_EQ(S_OK, all->get_Count(&count));
    }
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IMapFrameDescription> frame;
        EXPECT_EQ(S_OK, all->get_Element(i, &frame));
        ComPtr<IMapDescription> map;
        EXPECT_EQ(S_OK, frame->get_MapDescription(&map));
        ComPtr<IEnvelope> extent;
        EXPECT_EQ(S_OK, frame->get_Extent(&extent));
        // A frame without an extent is recorded as all zeros, unlike ValuesOf, which uses NaN for
        // a page.
        frames.push_back({NameOf(map), extent ? CoordsOf(extent) : WKSEnvelope{}});
    }
    return frames;
}
struct PageValues {
    double width, height;
    keloUnits units;
    WKSEnvelope extent;  // all NaN while none is held
};
PageValues ValuesOf(IPageDescription* page) {
    PageValues v{};
    EXPECT_EQ(S_OK, page->get_Width(&v.width));
    EXPECT_EQ(S_OK, page->get_Height(&v.height));
    EXPECT_EQ(S_OK, page->get_Units(&v.units));
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, page->get_Extent(&extent));
    // NaN equals nothing, not even itself, so ExpectEnvelope fails on a page without an extent
    // whatever numbers it is given. Zeros could pass for a real envelope.
    double nan = std::nan("");
    v.extent = extent ? CoordsOf(extent) : WKSEnvelope{nan, nan, nan, nan};
    return v;
}
// Compares exactly, without a tolerance. The tests use whole numbers and halves such as 8.5, which
// a double holds exactly, so a difference means that a value was changed on the way.
void ExpectEnvelope(const WKSEnvelope& e, double x0, double y0, double x1, double y1) {
    EXPECT_EQ(x0, e.XMin);
    EXPECT_EQ(y0, e.YMin);
    EXPECT_EQ(x1, e.XMax);
    EXPECT_EQ(y1, e.YMax);
}

// A page description with a size, units and extent of its own, loaded from
// a stream (so clean).
ComPtr<IPageDescription> LoadedPage() {
    ComPtr<IPageDescription> page = NewPage();
    // The record holds version, height, width, units, extent, frames and graphics, in that order.
    // Height comes before width, so 3 is the height and 4 the width. The two null records at the
    // end leave the page without a frame list and without graphics.
    EXPECT_EQ(S_OK, LoadExactly(page, I16(1) + F64(3) + F64(4) + I32(keloMeters) + Record(Envelope(1, 1, 2, 2)) +
                                          kNullRecord + kNullRecord));
    return page;
}
void ExpectLoadedPageValues(IPageDescription* page) {
    PageValues v = ValuesOf(page);
    EXPECT_EQ(4.0, v.width);
    EXPECT_EQ(3.0, v.height);
    EXPECT_EQ(keloMeters, v.units);
    ExpectEnvelope(v.extent, 1, 1, 2, 2);
}

// ---------------------------------------------------------------- fakes
// A page layout of the test's making: the elements it hands out (null ones
// too), whether it has an element container at all, and what get_Page gives.
class FakeLayout final : public FakeObject<IPageLayout, IPageLayoutElements> {
public:
    // Handed out by Next in this order. A null entry is an item of its own and does not end the
    // enumeration.
    std::vector<ComPtr<IElement>> elements;
    bool hasContainer = true;
    // A failing code is returned by get_Page before page is looked at. S_OK with page left null
    // stands for a layout that reports success but has no page to give.
    HRESULT pageResult = S_OK;
    ComPtr<IPage> page;

    HRESULT STDMETHODCALLTYPE get_Page(IPage** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (FAILED(pageResult)) return pageResult;
        return page.CopyTo(out);
    }
    // The end is told by S_FALSE and not by a null pointer. The position is kept between calls, so
    // a second pass over the elements needs a Reset first.
    HRESULT STDMETHODCALLTYPE Next(IElement** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (next_ >= elements.size()) return S_FALSE;
        return elements[next_++].CopyTo(out);
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    // Turns down only IPageLayoutElements, and only while hasContainer is false. This lets one
    // class play both a layout with elements and one that has no container to ask.
    bool Answers(REFIID riid) override { return hasContainer || riid != IID_IPageLayoutElements; }
    size_t next_ = 0;
};
// A page whose bounds are of the test's choosing (null: it gives none).
class FakePage final : public FakeObject<IPage> {
public:
    // These defaults differ from LoadedPage's 4 by 3 metres in every value, so a size or unit
    // taken from this page cannot be mistaken for one that was there before Init.
    double width = 20, height = 10;
    keloUnits units = keloCentimeters;
    ComPtr<IEnvelope> bounds;

    HRESULT STDMETHODCALLTYPE QuerySize(double* w, double* h) override {
        *w = width;
        *h = height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Units(keloUnits* u) override {
        *u = units;
        return S_OK;
    }
    // Without bounds it succeeds and gives null, so the caller has to test the pointer and not
    // just the code. Otherwise it gives a new copy, whose one reference passes to the caller
    // through Detach, and changes made to it do not reach bounds.
    HRESULT STDMETHODCALLTYPE get_Bounds(IEnvelope** out) override {
        *out = nullptr;
        if (!bounds) return S_OK;
        WKSEnvelope c = CoordsOf(bounds);
        ComPtr<IEnvelope> copy = Envelope(c.XMin, c.YMin, c.XMax, c.YMax);
        *out = copy.Detach();
        return S_OK;
    }
};
// A map that cannot tell its name.
class NamelessMap final : public FakeObject<IMap> {
public:
    // Fails outright instead of giving an empty name, so a lookup by name has nothing to start
    // from.
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference*) override { return E_NOTIMPL; }
};
// Attach takes over the reference the new object starts with. Adding another one here would leave
// the count one too high, and the check in TearDown would report the fake as still alive.
template <class T> ComPtr<T> Fake() {
    ComPtr<T> fake;
    fake.Attach(new T);
    return fake;
}

// ---------------------------------------------------------------- MapFrameDescription
TEST_F(PageDescriptionTest, FrameKeepsACloneOfItsExtentAndHandsOutClones) {
    ComPtr<IMapFrameDescription> frame = NewFrame();
    for (const IID* iid : {&IID_IMapFrameDescriptionImpl, &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, frame->QueryInterface(*iid, itf.out()));
    }
    // A pointer value that is never followed. It shows that get_Extent itself writes null when no
    // extent is held, since an untouched argument would still read 0x1.
    IEnvelope* none = reinterpret_cast<IEnvelope*>(0x1);
    EXPECT_EQ(S_OK, frame->get_Extent(&none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(S_FALSE, IsDirty(frame));

    ComPtr<IEnvelope> given = Envelope(0, 0, 2, 1);
    EXPECT_EQ(S_OK, QueryAs<IMapFrameDescriptionImpl>(frame.get())->putref_Extent(given));
    EXPECT_EQ(S_OK, IsDirty(frame));
    // Moving the caller's envelope after the call must not reach the frame, because the clone was
    // taken when the extent was put. The later checks still expect (0, 0, 2, 1).
    EXPECT_EQ(S_OK, given->PutCoords(9, 9, 10, 10));
    ComPtr<IEnvelope> a, b;
    EXPECT_EQ(S_OK, frame->get_Extent(&a));
    EXPECT_EQ(S_OK, frame->get_Extent(&b));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // Changing one handed-out copy must leave both the other copy and the held extent alone.
    // Reading b covers the first, and the fresh copy c covers the second.
    EXPECT_EQ(S_OK, a->PutCoords(5, 5, 6, 6));
    ExpectEnvelope(CoordsOf(b), 0, 0, 2, 1);
    ComPtr<IEnvelope> c;
    EXPECT_EQ(S_OK, frame->get_Extent(&c));
    ExpectEnvelope(CoordsOf(c), 0, 0, 2, 1);

    // What cannot be cloned leaves no extent; the flag is set all the same.
    ComPtr<IMapDescription> map = Create<IMapDescription>(CLSID_MapDescription);
    ComPtr<IMapFrameDescription> other = NewFrame();
    EXPECT_EQ(S_OK, QueryAs<IMapFrameDescriptionImpl>(other.get())->putref_Extent(map));
    EXPECT_EQ(S_OK, other->get_Extent(&c));
    EXPECT_FALSE(c);
    EXPECT_EQ(S_OK, IsDirty(other));

    EXPECT_EQ(S_OK, frame->putref_MapDescription(map));
    ComPtr<IMapDescription> held;
    EXPECT_EQ(S_OK, frame->get_MapDescription(&held));
    // The map description is held by reference, unlike the extent: the same pointer comes back, so
    // later changes to the caller's object are seen through the frame.
    EXPECT_EQ(map.get(), held.get());
    EXPECT_EQ(E_POINTER, frame->get_Extent(nullptr));
    EXPECT_EQ(E_POINTER, frame->get_MapDescription(nullptr));
}

TEST_F(PageDescriptionTest, FrameStreamAndXml) {
    ComPtr<IMapFrameDescription> frame = NewFrame();
    ComPtr<IEnvelope> extent = Envelope(0, 0, 2, 1);
    ComPtr<IMapDescription> map = Create<IMapDescription>(CLSID_MapDescription);
    EXPECT_EQ(S_OK, map->put_Name(BString(u"Inset")));
    EXPECT_EQ(S_OK, QueryAs<IMapFrameDescriptionImpl>(frame.get())->putref_Extent(extent));
    EXPECT_EQ(S_OK, frame->putref_MapDescription(map));
    // The document version reaches only the nested extent and map records. The frame's own part
    // starts with version 1 for each of them.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes want = I16(1) + Record(extent, doc) + Record(map, doc);
        // FALSE asks the save not to clear the dirty flag, which is why the frame is still dirty
        // after the loop. The save with TRUE that follows it is the one that clears it.
        EXPECT_EQ(want, Saved(frame, doc, FALSE));
        ComPtr<IMapFrameDescription> back = NewFrame();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, want, &exact));
        EXPECT_TRUE(exact);
        ComPtr<IMapDescription> m;
        EXPECT_EQ(S_OK, back->get_MapDescription(&m));
        EXPECT_EQ(u"Inset", NameOf(m));
        ComPtr<IEnvelope> e;
        EXPECT_EQ(S_OK, back->get_Extent(&e));
        ASSERT_TRUE(e);
        ExpectEnvelope(CoordsOf(e), 0, 0, 2, 1);
    }
    EXPECT_EQ(S_OK, IsDirty(frame));
    Saved(frame, keloOndrelVersion101, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(frame));
    ComPtr<IMapFrameDescription> refused = NewFrame();
    EXPECT_EQ(E_FAIL, LoadExactly(refused, I16(2) + kNullRecord + kNullRecord));

    // XML: the fixed namespace whatever the document's.
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(frame, ns);
        EXPECT_EQ((Names{u"Extent", u"MapDescription"}), ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"\"" + std::u16string(c_xml_ns_kelo) + u"\""));
        ComPtr<IMapFrameDescription> back = NewFrame();
        ASSERT_EQ(S_OK, DeserializeInto(back, xml));
        // Comparing the text written before and after a round trip covers both members at once:
        // anything lost or altered in reading would show in the second document.
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    // Members that are not held are left out altogether, not written as empty elements.
    EXPECT_EQ((Names{}), ElementNames(WriteXml(NewFrame(), c_xml_ns_kelo_101)));
    // Reading replaces what the frame held. The extent set above is gone because the document has
    // no Extent element, so absence means cleared and not unchanged.
    ASSERT_EQ(S_OK, DeserializeInto(frame, Document(u"MapFrameDescription", u"")));
    ComPtr<IEnvelope> cleared;
    EXPECT_EQ(S_OK, frame->get_Extent(&cleared));
    EXPECT_FALSE(cleared);
}

// ---------------------------------------------------------------- PageDescription
TEST_F(PageDescriptionTest, InitListsTheMapFramesInReverseOrder) {
    Server s;
    ComPtr<IMap> a = s.Map(u"A"), b = s.Map(u"B"), c = s.Map(u"C");
    ComPtr<IElement> rectangle = Create<IElement>(CLSID_RectangleElement);
    ComPtr<IElement> bare = Create<IElement>(CLSID_MapFrame);  // a frame without geometry
    EXPECT_EQ(S_OK, QueryAs<IMapFrameSetup>(bare.get())->putref_Map(a));
    // Five elements go in and three frames come out. The rectangle is no map frame, and the bare
    // frame has a map but no geometry to take an extent from.
    ComPtr<IPageLayout> layout = Layout({MapFrameElement(a, 0, 0, 1, 1).get(), rectangle.get(), bare.get(),
                                         MapFrameElement(b, 1, 1, 2, 2).get(), MapFrameElement(c, 2, 2, 3, 3).get()},
                                        11, 8.5, keloInches);
    ComPtr<IPageDescription> page = NewPage();
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(layout, s.server));
    std::vector<Frame> frames = FramesOf(page);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(u"C-default", frames[0].map);
    EXPECT_EQ(u"B-default", frames[1].map);
    EXPECT_EQ(u"A-default", frames[2].map);
    ExpectEnvelope(frames[0].extent, 2, 2, 3, 3);
    ExpectEnvelope(frames[2].extent, 0, 0, 1, 1);
    PageValues v = ValuesOf(page);
    EXPECT_EQ(11.0, v.width);
    EXPECT_EQ(8.5, v.height);
    EXPECT_EQ(keloInches, v.units);
    // The page's extent runs from the origin to its width and height, here (0, 0, 11, 8.5). It
    // does not come from the frames, which together reach only to (3, 3).
    ExpectEnvelope(v.extent, 0, 0, 11, 8.5);
    EXPECT_EQ(S_OK, IsDirty(page));

    // Init again: a new collection, the same frames.
    ComPtr<IMapFrameDescriptions> first;
    // Holding on to the first collection while Init runs again matters for the comparison of
    // pointers: were it freed, the new one could be placed at the same address.
    EXPECT_EQ(S_OK, page->get_MapFrameDescriptions(&first));
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(layout, s.server));
    ComPtr<IMapFrameDescriptions> second;
    EXPECT_EQ(S_OK, page->get_MapFrameDescriptions(&second));
    EXPECT_NE(first.get(), second.get());
    // The second Init starts a new list and does not add to the old one, which would have given
    // six frames.
    EXPECT_EQ(3u, FramesOf(page).size());
}

TEST_F(PageDescriptionTest, InitWithoutALayoutOrAMapServer) {
    Server s;
    ComPtr<FakeLayout> layout = Fake<FakeLayout>();
    ComPtr<IPageDescription> page = LoadedPage();
    ComPtr<IPageDescriptionImpl> impl = QueryAs<IPageDescriptionImpl>(page.get());
    ULONG before = layout->Refs();
    // The layout is held even when the server is missing or of another kind.
    EXPECT_EQ(E_FAIL, impl->Init(static_cast<IPageLayout*>(layout.get()), nullptr));
    EXPECT_EQ(before + 1, layout->Refs());
    EXPECT_EQ(E_FAIL, impl->Init(static_cast<IPageLayout*>(layout.get()), Create<IMap>(CLSID_Map).get()));
    // The same layout given again is still counted once: the held reference is replaced, not added
    // to.
    EXPECT_EQ(before + 1, layout->Refs());
    // A null layout releases the one held.
    EXPECT_EQ(E_FAIL, impl->Init(nullptr, s.server));
    EXPECT_EQ(before, layout->Refs());
    ExpectLoadedPageValues(page);
    EXPECT_EQ(S_FALSE, IsDirty(page));
    ComPtr<IMapFrameDescriptions> frames;
    EXPECT_EQ(S_OK, page->get_MapFrameDescriptions(&frames));
    // No list was made, not even an empty one. Init checks the layout and the server before it
    // creates the collection, so the null from LoadedPage is still there.
    EXPECT_FALSE(frames);
}

TEST_F(PageDescriptionTest, ALayoutWithoutElementsGetsAnEmptyListAndNothingElse) {
    Server s;
    ComPtr<FakeLayout> layout = Fake<FakeLayout>();
    layout->hasContainer = false;
    layout->page.Attach(new FakePage);
    ComPtr<IPageDescription> page = LoadedPage();
    // Init succeeds here although it stops early. The fake page is there to be read, but its 20 by
    // 10 centimetres are not taken over once the layout turns out to have no element container.
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(static_cast<IPageLayout*>(layout.get()), s.server));
    ComPtr<IMapFrameDescriptions> frames;
    EXPECT_EQ(S_OK, page->get_MapFrameDescriptions(&frames));
    ASSERT_TRUE(frames);
    EXPECT_TRUE(FramesOf(page).empty());
    ExpectLoadedPageValues(page);
    // The page stays clean even though its missing list was replaced by an empty one: on this path
    // the flag is not set.
    EXPECT_EQ(S_FALSE, IsDirty(page));
}

TEST_F(PageDescriptionTest, FramesWhoseMapDescriptionCannotBeHad) {
    Server s;
    ComPtr<IMap> known = s.Map(u"Known");
    ComPtr<IMap> withoutDescription = s.Map(u"Bare", false);
    ComPtr<IMap> unknown = Create<IMap>(CLSID_Map);
    EXPECT_EQ(S_OK, unknown->put_Name(BString(u"NotServed")));
    ComPtr<IMap> nameless;
    nameless.Attach(new NamelessMap);
    ComPtr<FakeLayout> layout = Fake<FakeLayout>();
    layout->page.Attach(new FakePage);
    // After the known map come four ways to end up without a description: no map, a map whose name
    // cannot be read, a name the server does not serve, and a served map without a default
    // description. The null element at the end adds no frame, so six entries give five frames.
    layout->elements = {MapFrameElement(known, 0, 0, 1, 1),     MapFrameElement(nullptr, 0, 0, 2, 2),
                        MapFrameElement(nameless, 0, 0, 3, 3),  MapFrameElement(unknown, 0, 0, 4, 4),
                        MapFrameElement(withoutDescription, 0, 0, 5, 5), nullptr};
    ComPtr<IPageDescription> page = NewPage();
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(static_cast<IPageLayout*>(layout.get()), s.server));
    std::vector<Frame> frames = FramesOf(page);
    ASSERT_EQ(5u, frames.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(u"(none)", frames[i].map) << i;
        // XMax was given as 1 to 5 in layout order, and the list is reversed, so frame i has 5 -
        // i. Frame 0 is the map without a default description with 5, and frame 3 is the frame
        // without a map with 2. A missing description costs the frame neither its place nor its
        // extent.
        EXPECT_EQ(double(5 - i), frames[i].extent.XMax) << i;
    }
    EXPECT_EQ(u"Known-default", frames[4].map);
}

TEST_F(PageDescriptionTest, TheServerIsUsedThroughTheInterfaceItAnswers) {
    Server s;
    ComPtr<IMap> map = s.Map(u"A");
    ComPtr<IPageLayout> layout = Layout({MapFrameElement(map, 0, 0, 1, 1).get()});
    // Another table of the same server: its slot 6 is no GetServerInfo.
    ComPtr<IMapServerSetup> setup = QueryAs<IMapServerSetup>(s.server.get());
    ComPtr<IPageDescription> page = NewPage();
    // Init has to query what it is given for the map server interface. Taking the pointer as that
    // interface directly would call through the wrong table.
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(layout, setup));
    std::vector<Frame> frames = FramesOf(page);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(u"A-default", frames[0].map);
}

TEST_F(PageDescriptionTest, WhatTheLayoutsPageGives) {
    Server s;
    // No page, or a failure: that code (E_FAIL for none); the page's values
    // and the flag stay as they were.
    for (HRESULT result : {S_OK, E_ACCESSDENIED}) {
        ComPtr<FakeLayout> layout = Fake<FakeLayout>();
        layout->pageResult = result;
        ComPtr<IPageDescription> page = LoadedPage();
        // A layout that succeeds without giving a page is turned into E_FAIL, while a real failure
        // such as E_ACCESSDENIED is passed on as it is.
        EXPECT_EQ(result == S_OK ? E_FAIL : result,
                  QueryAs<IPageDescriptionImpl>(page.get())->Init(static_cast<IPageLayout*>(layout.get()), s.server));
        ExpectLoadedPageValues(page);
        EXPECT_EQ(S_FALSE, IsDirty(page));
    }
    // Bounds of its own, or none: the extent is (0, 0, width, height).
    for (bool bounds : {true, false}) {
        ComPtr<FakeLayout> layout = Fake<FakeLayout>();
        ComPtr<FakePage> fakePage = Fake<FakePage>();
        // Chosen to share no coordinate with (0, 0, 20, 10), so the expected extent can only come
        // from the page's size and not from these bounds.
        if (bounds) fakePage->bounds = Envelope(5, 5, 6, 6);
        layout->page = fakePage;
        ComPtr<IPageDescription> page = LoadedPage();
        ASSERT_EQ(S_OK,
                  QueryAs<IPageDescriptionImpl>(page.get())->Init(static_cast<IPageLayout*>(layout.get()), s.server));
        PageValues v = ValuesOf(page);
        EXPECT_EQ(20.0, v.width);
        EXPECT_EQ(10.0, v.height);
        EXPECT_EQ(keloCentimeters, v.units);
        ExpectEnvelope(v.extent, 0, 0, 20, 10);
        EXPECT_EQ(S_OK, IsDirty(page));
    }
}

TEST_F(PageDescriptionTest, FailedCreationsAreAnswered) {
    Server s;
    ComPtr<IMap> map = s.Map(u"A");
    ComPtr<IPageLayout> layout = Layout({MapFrameElement(map, 0, 0, 1, 1).get()});
    struct Case {
        const CLSID* clsid;
        bool pageWithoutBounds;
    };
    // One case for each object Init has to create: the list, a frame in it and the page's extent.
    // The last one uses the fake page without bounds, because there Init has no envelope to start
    // from and must make one.
    for (const Case& c : {Case{&CLSID_MapFrameDescriptions, false}, Case{&CLSID_MapFrameDescription, false},
                          Case{&CLSID_Envelope, true}}) {
        ComPtr<FakeLayout> fake = Fake<FakeLayout>();
        fake->page.Attach(new FakePage);
        ComPtr<IUnknown> given = c.pageWithoutBounds ? ComPtr<IUnknown>(static_cast<IPageLayout*>(fake.get()))
                                                     : QueryAs<IUnknown>(layout.get());
        ComPtr<IPageDescription> page = LoadedPage();
        {
            // The class fails only inside this block. Loading the page before it and reading the
            // extent back after it need envelopes too, and would fail for the wrong reason if the
            // block were wider.
            ScopedFailingClass failing(*c.clsid, 0, E_OUTOFMEMORY);
            ASSERT_EQ(S_OK, failing.result());
            EXPECT_EQ(E_OUTOFMEMORY, QueryAs<IPageDescriptionImpl>(page.get())->Init(given, s.server));
        }
        // In the envelope case Init has already got as far as the fake page, yet neither its size
        // nor its units may show. The page ends up with all the new values or none of them.
        ExpectLoadedPageValues(page);
        EXPECT_EQ(S_FALSE, IsDirty(page));
    }
}

TEST_F(PageDescriptionTest, AccessorsAndTheDirtyFlag) {
    ComPtr<IPageDescription> page = NewPage();
    PageValues v = ValuesOf(page);
    EXPECT_EQ(0.0, v.width);
    EXPECT_EQ(keloUnknownUnits, v.units);
    EXPECT_EQ(S_FALSE, IsDirty(page));
    ComPtr<IEnvelope> given = Envelope(0, 0, 4, 3);
    EXPECT_EQ(S_OK, page->putref_Extent(given));
    EXPECT_EQ(S_OK, IsDirty(page));
    EXPECT_EQ(S_OK, given->PutCoords(7, 7, 8, 8));
    ComPtr<IEnvelope> a, b;
    EXPECT_EQ(S_OK, page->get_Extent(&a));
    EXPECT_EQ(S_OK, page->get_Extent(&b));
    EXPECT_NE(a.get(), b.get());
    ExpectEnvelope(CoordsOf(a), 0, 0, 4, 3);

    // A second, clean page is needed here: the first is already dirty from putref_Extent and could
    // not show that putting the graphics sets the flag.
    ComPtr<IPageDescription> other = NewPage();
    ComPtr<IGraphicElements> graphics = Create<IGraphicElements>(CLSID_GraphicElements);
    EXPECT_EQ(S_OK, other->putref_CustomGraphics(graphics));
    EXPECT_EQ(S_OK, IsDirty(other));
    ComPtr<IGraphicElements> held;
    EXPECT_EQ(S_OK, other->get_CustomGraphics(&held));
    // The graphics are kept by reference, so the very same object comes back, while each
    // get_Extent gives a new copy.
    EXPECT_EQ(graphics.get(), held.get());
    for (auto get : std::initializer_list<std::function<HRESULT()>>{
             [&] { return page->get_Height(nullptr); }, [&] { return page->get_Width(nullptr); },
             [&] { return page->get_Units(nullptr); }, [&] { return page->get_Extent(nullptr); },
             [&] { return page->get_CustomGraphics(nullptr); },
             [&] { return page->get_MapFrameDescriptions(nullptr); }})
        EXPECT_EQ(E_POINTER, get());
}

TEST_F(PageDescriptionTest, StreamIsVersionOneEverywhere) {
    Server s;
    ComPtr<IMap> map = s.Map(u"A");
    ComPtr<IPageDescription> page = NewPage();
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(
                        Layout({MapFrameElement(map, 0, 0, 1, 1).get()}, 11, 8.5, keloInches), s.server));
    ComPtr<IGraphicElements> graphics = Create<IGraphicElements>(CLSID_GraphicElements);
    // With graphics set as well, all three object records in the stream are real ones and not null
    // records.
    ASSERT_EQ(S_OK, page->putref_CustomGraphics(graphics));
    ComPtr<IEnvelope> extent;
    ASSERT_EQ(S_OK, page->get_Extent(&extent));
    ComPtr<IMapFrameDescriptions> frames;
    ASSERT_EQ(S_OK, page->get_MapFrameDescriptions(&frames));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Height is written before width, so 8.5 comes first although Layout was given 11 by 8.5.
        // Only the three nested records depend on the document version.
        Bytes want = I16(1) + F64(8.5) + F64(11) + I32(keloInches) + Record(extent, doc) + Record(frames, doc) +
                     Record(graphics, doc);
        EXPECT_EQ(want, Saved(page, doc, FALSE));
        ComPtr<IPageDescription> back = NewPage();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, want, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(1u, FramesOf(back).size());
        ExpectEnvelope(ValuesOf(back).extent, 0, 0, 11, 8.5);
    }
    Saved(page, keloOndrelVersion101, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(page));
    // Version 2 is refused and changes nothing.
    ComPtr<IPageDescription> loaded = LoadedPage();
    // The refused record carries values unlike LoadedPage's, so any field stored before the
    // version was checked would show up in the next comparison.
    EXPECT_EQ(E_FAIL, LoadExactly(loaded, I16(2) + F64(1) + F64(1) + I32(0) + kNullRecord + kNullRecord + kNullRecord));
    ExpectLoadedPageValues(loaded);
    // A cut stream fails with the read's code.
    Bytes whole = Saved(page, keloOndrelVersion101);
    // One byte ends inside the two-byte version. Ten bytes end exactly after version and height (2
    // + 8), so the width finds nothing to read. The last cut takes one byte from the final record.
    for (size_t cut : {size_t(1), size_t(10), whole.size() - 1}) {
        TestStream stream;
        stream.Raw(Bytes(whole.begin(), whole.begin() + long(cut)));
        stream.Rewind();
        HRESULT hr = QueryAs<IPersistStream>(NewPage().get())->Load(stream);
        EXPECT_TRUE(FAILED(hr)) << cut;
    }
}

TEST_F(PageDescriptionTest, XmlInTheFixedNamespace) {
    // A new page: height, width and units also when 0.
    std::u16string fresh = WriteXml(NewPage(), c_xml_ns_kelo_93);
    EXPECT_EQ((Names{u"Height", u"Width", u"Units"}), ElementNames(fresh));
    EXPECT_NE(std::u16string::npos, fresh.find(u"<Units>keloUnknownUnits</Units>"));
    EXPECT_NE(std::u16string::npos, fresh.find(u"\"" + std::u16string(c_xml_ns_kelo) + u"\""));

    Server s;
    ComPtr<IMap> map = s.Map(u"A");
    ComPtr<IPageDescription> page = NewPage();
    ASSERT_EQ(S_OK, QueryAs<IPageDescriptionImpl>(page.get())->Init(
                        Layout({MapFrameElement(map, 0, 0, 1, 1).get()}, 11, 8.5, keloInches), s.server));
    ASSERT_EQ(S_OK, page->putref_CustomGraphics(Create<IGraphicElements>(CLSID_GraphicElements)));
    std::u16string xml = WriteXml(page, c_xml_ns_kelo_101);
    EXPECT_EQ((Names{u"Height", u"Width", u"Units", u"Extent", u"MapFrameDescriptions", u"CustomGraphics"}),
              ElementNames(xml));
    ComPtr<IPageDescription> back = NewPage();
    ASSERT_EQ(S_OK, DeserializeInto(back, xml));
    EXPECT_EQ(xml, WriteXml(back, c_xml_ns_kelo_101));
    // Reading from XML leaves a new page clean, although it has just been given all its values.
    EXPECT_EQ(S_FALSE, IsDirty(back));
    ASSERT_EQ(1u, FramesOf(back).size());
    EXPECT_EQ(u"A-default", FramesOf(back)[0].map);

    // Height, width and units keep their values unless present; the objects
    // are released.
    ComPtr<IPageDescription> loaded = LoadedPage();
    // Only the width is in the document, so height 3 and metres stay from the stream. The extent
    // is dropped because its element is absent, which ValuesOf shows as NaN.
    ASSERT_EQ(S_OK, DeserializeInto(loaded, Document(u"PageDescription", u"<Width>9</Width>")));
    PageValues v = ValuesOf(loaded);
    EXPECT_EQ(9.0, v.width);
    EXPECT_EQ(3.0, v.height);
    EXPECT_EQ(keloMeters, v.units);
    EXPECT_TRUE(std::isnan(v.extent.XMin));
    // An unknown word fails and leaves the units.
    EXPECT_EQ(E_XML_UNKNOWN_WORD,
              DeserializeInto(loaded, Document(u"PageDescription", u"<Units>keloFurlongs</Units>")));
    EXPECT_EQ(keloMeters, ValuesOf(loaded).units);
}

// A units value outside the table is written as the empty word, which
// reading refuses like any word it does not know.
TEST_F(PageDescriptionTest, UnitsOutsideTheTableWriteAnEmptyWord) {
    ComPtr<IPageDescription> page = NewPage();
    // Loading from a stream does not check the units, so 13 is accepted here and the trouble shows
    // only when the page goes through XML.
    ASSERT_EQ(S_OK, LoadExactly(page, I16(1) + F64(1) + F64(2) + I32(13) + kNullRecord + kNullRecord + kNullRecord));
    std::u16string xml = WriteXml(page, c_xml_ns_kelo_101);
    EXPECT_NE(std::u16string::npos, xml.find(u"<Units/>")) << std::string(xml.begin(), xml.end());
    ComPtr<IPageDescription> back = LoadedPage();
    // The page's own XML therefore cannot be read back. The units already held by the receiving
    // page stay as metres.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(back, xml));
    EXPECT_EQ(keloMeters, ValuesOf(back).units);
}

}  // namespace
}  // namespace grivex
