// The legend value classes: interfaces, defaults, the dirty rules, the exact
// streams (the old legend-info version, refused versions, the patch's two
// orders), the XML forms and the rendered flag of a group that is loaded,
// read or given its classes (the rendering itself: test_legend_swatches).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "grivex/image_description.h"
#include "grivex/legend.h"
#include "mapservice/results/legend.h"
#include "platform/carto.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Adds nothing to its base, so the tests share no objects: each builds its own, and none relies on
// the order in which the others run.
class LegendTest : public ModuleLockTest {};

// The setters sit on the edit interface, so the object is built there and handed back through its
// read interface. The URL is the same for all images; only the size tells two of them apart.
ComPtr<IImageResult> Image(LONG width, LONG height) {
    ComPtr<IImageResultEdit> image = Create<IImageResultEdit>(CLSID_ImageResult);
    image->put_ImageWidth(width);
    image->put_ImageHeight(height);
    image->put_ImageURL(BString(u"u.png"));
    return QueryAs<IImageResult>(image.get());
}
// Fills all four members that a legend class writes, so a round trip has a real value in every
// place and no null record hides a lost member. With the default description, two classes made
// here differ only in their label.
ComPtr<IMapServerLegendClass> LegendClass(const WCHAR* label, const WCHAR* description = u"d") {
    ComPtr<IMapServerLegendClassEdit> edit = Create<IMapServerLegendClassEdit>(CLSID_MapServerLegendClass);
    edit->put_Label(BString(label));
    edit->put_Description(BString(description));
    edit->putref_SymbolImage(Image(3, 4));
    edit->putref_TransparentColor(Rgb(0xFFFFFE));
    return QueryAs<IMapServerLegendClass>(edit.get());
}
// Keeps the order of the labels. An Add that fails is reported but does not stop the loop, so the
// returned collection can be shorter than the list.
ComPtr<IMapServerLegendClasses> Classes(std::initializer_list<const WCHAR*> labels) {
    ComPtr<IMapServerLegendClasses> classes = Create<IMapServerLegendClasses>(CLSID_MapServerLegendClasses);
    for (const WCHAR* label : labels) EXPECT_EQ(S_OK, classes->Add(LegendClass(label)));
    return classes;
}
// The name is set through IPatch, which both kinds of patch answer; the class ID decides the kind.
// A name of its own makes the record of this patch differ from that of an area patch in a byte
// comparison.
ComPtr<ILinePatch> LinePatch(const WCHAR* name) {
    ComPtr<IPatch> patch = Create<IPatch>(CLSID_LinePatch);
    patch->put_Name(BString(name));
    return QueryAs<ILinePatch>(patch.get());
}
ComPtr<IAreaPatch> AreaPatch(const WCHAR* name) {
    ComPtr<IPatch> patch = Create<IPatch>(CLSID_AreaPatch);
    patch->put_Name(BString(name));
    return QueryAs<IAreaPatch>(patch.get());
}
// Answers -1 for a null collection, so a group that has no collection at all cannot be mistaken
// for one whose collection is empty, which gives 0.
LONG CountOf(IMapServerLegendClasses* classes) {
    LONG n = -1;
    if (classes) classes->get_Count(&n);
    return n;
}
// More than a plain read: a group that holds a source and has not rendered yet works on that
// source when asked for its classes. A group without a collection must still answer S_OK and leave
// the pointer null.
ComPtr<IMapServerLegendClasses> ClassesOf(IMapServerLegendGroup* group) {
    ComPtr<IMapServerLegendClasses> classes;
    EXPECT_EQ(S_OK, group->get_LegendClasses(&classes));
    return classes;
}
// A source group of the map side with a heading and classes of those labels.
ComPtr<ILegendGroup> SourceGroup(const WCHAR* heading, std::initializer_list<const WCHAR*> labels = {}) {
    // Without labels the source has a heading only, which is a case of its own: the group takes
    // the heading and leaves its classes as they were.
    ComPtr<ILegendGroup> group = Create<ILegendGroup>(CLSID_LegendGroup);
    group->put_Heading(BString(heading));
    for (const WCHAR* label : labels) {
        ComPtr<ILegendClass> c = Create<ILegendClass>(CLSID_LegendClass);
        c->put_Label(BString(label));
        group->AddClass(c);
    }
    return group;
}
// The rendered flag, as the group's behaviour shows it: a group that has not
// rendered, given a source with classes and an image type no exporter takes,
// starts a new empty collection on every read; one that has rendered keeps
// its classes.
bool Rendered(IUnknown* group) {
    // The probe changes the group, replacing its image type and its source, so a test that still
    // needs its own source must look at it before calling this.
    ComPtr<IMapServerLegendGroupImpl> impl = QueryAs<IMapServerLegendGroupImpl>(group);
    ComPtr<IMapServerLegendGroup> read = QueryAs<IMapServerLegendGroup>(group);
    // Set before either read of the classes, so that neither read can export a real picture.
    ComPtr<IImageType> jpg = Create<IImageType>(CLSID_ImageType);
    jpg->put_ImageFormat(keloImageJPG);
    impl->putref_ImageType(jpg);
    // Held until the comparison at the end. Were it released earlier, a new collection could get
    // the same address and the pointers would match by chance. A new group without a source gives
    // null here.
    ComPtr<IMapServerLegendClasses> before = ClassesOf(read);
    // The probe needs a class: a source without classes leaves the collection alone, and both
    // states would look the same. A new group goes from null to a new collection and gives false;
    // a group loaded without classes stays null both times and gives true.
    impl->putref_LegendGroup(SourceGroup(u"probe", {u"x"}));
    ComPtr<IMapServerLegendClasses> after = ClassesOf(read);
    return before.get() == after.get();
}

// ---------------------------------------------------------------- identity
TEST_F(LegendTest, EachClassAnswersItsInterfacesAndNoVersionSupport) {
    // One row per class. The list holds interfaces the class must answer, and the loop below adds
    // the ones it must refuse, so an interface in neither list goes unchecked.
    struct Case {
        const CLSID* clsid;
        std::vector<const IID*> answered;
    };
    // The group and the class each carry one extra interface, ILegendGroupAdmin and
    // IMapServerValueLegendClass. The patch has no separate edit interface, because its setters
    // are on IMapServerLegendPatch itself.
    const Case cases[] = {
        {&CLSID_MapServerLegendInfo,
         {&IID_IMapServerLegendInfo, &IID_IMapServerLegendInfoImpl, &IID_IPersistStream, &IID_IPersist,
          &IID_IXMLSerialize}},
        {&CLSID_MapServerLegendGroup,
         {&IID_IMapServerLegendGroup, &IID_IMapServerLegendGroupImpl, &IID_ILegendGroupAdmin, &IID_IPersistStream,
          &IID_IPersist, &IID_IXMLSerialize}},
        {&CLSID_MapServerLegendClass,
         {&IID_IMapServerLegendClass, &IID_IMapServerLegendClassEdit, &IID_IPersistStream, &IID_IPersist,
          &IID_IXMLSerialize, &IID_IMapServerValueLegendClass}},
        {&CLSID_MapServerLegendPatch,
         {&IID_IMapServerLegendPatch, &IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize}},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        // The query runs inside a lambda so that the pointer it yields is released at once. The
        // interface ID is printed on failure, since the loop gives no other hint which one was
        // refused.
        for (const IID* iid : c.answered) EXPECT_TRUE(QueryAs<IUnknown>(object.get()) && [&] {
            ComPtr<IUnknown> q;
            return SUCCEEDED(object->QueryInterface(*iid, q.out()));
        }()) << Guid(*iid).ToString().ToUtf8();
        // The value classes take no part in version negotiation and cannot be cloned through
        // IClone, so code that needs a copy has to go another way, such as saving and loading.
        for (const IID* iid : {&IID_IDocumentVersionSupport, &IID_IDocumentVersionSupportGEN,
                               &IID_IXMLVersionSupport, &IID_IClone}) {
            ComPtr<IUnknown> q;
            EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, q.out()));
        }
        CLSID clsid{};
        // The class ID is what lets a reader of a stored object create the right class again, so
        // it has to equal the one the object was created with.
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(object.get())->GetClassID(&clsid));
        EXPECT_EQ(*c.clsid, clsid);
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->GetClassID(nullptr));
        // Left without a value on purpose of the call alone: GetSizeMax answers E_NOTIMPL and
        // nothing reads the size afterwards.
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(object.get())->GetSizeMax(&size));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->Save(nullptr, TRUE));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Deserialize(nullptr));
    }
}

// ---------------------------------------------------------------- defaults and accessors
TEST_F(LegendTest, NewObjectsHoldTheirDefaults) {
    ComPtr<IMapServerLegendInfo> info = Create<IMapServerLegendInfo>(CLSID_MapServerLegendInfo);
    // Starts at 0, not at the expected -1, so the check passes only if the getter really writes
    // its result.
    LONG id = 0;
    EXPECT_EQ(S_OK, info->get_LayerID(&id));
    EXPECT_EQ(-1, id);
    EXPECT_EQ(u"", TextOf(info.get(), &IMapServerLegendInfo::get_Name));
    ComPtr<IMapServerLegendGroups> groups;
    // No groups is a normal state: the getter succeeds with a null pointer, and callers have to
    // test the pointer and not just the result code.
    EXPECT_EQ(S_OK, info->get_LegendGroups(&groups));
    EXPECT_FALSE(groups);

    ComPtr<IMapServerLegendPatch> patch = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    // Seeded with -1, which is no default of any of the three, so a getter that writes nothing
    // would show.
    double w = -1, h = -1, dpi = -1;
    EXPECT_EQ(S_OK, patch->get_Width(&w));
    EXPECT_EQ(S_OK, patch->get_Height(&h));
    EXPECT_EQ(S_OK, patch->get_ImageDPI(&dpi));
    EXPECT_EQ(0.0, w);
    EXPECT_EQ(0.0, h);
    EXPECT_EQ(96.0, dpi);

    ComPtr<ILegendGroupAdmin> admin = Create<ILegendGroupAdmin>(CLSID_MapServerLegendGroup);
    // Each flag starts with the opposite of its default: 0 where VARIANT_TRUE (-1) is expected,
    // and 1 where VARIANT_FALSE (0) is expected.
    VARIANT_BOOL f1 = 0, f2 = 1;
    EXPECT_EQ(S_OK, admin->get_AdminFlag1(&f1));
    EXPECT_EQ(S_OK, admin->get_AdminFlag2(&f2));
    EXPECT_EQ(VARIANT_TRUE, f1);
    EXPECT_EQ(VARIANT_FALSE, f2);
    // Stored as given, all 16 bits.
    EXPECT_EQ(S_OK, admin->put_AdminFlag1(5));
    EXPECT_EQ(S_OK, admin->get_AdminFlag1(&f1));
    // A setter that turned its argument into a proper boolean would give -1 here, so the 5 shows
    // that callers get back exactly what they stored.
    EXPECT_EQ(5, f1);

    // DirtyTable depends on this: because a new object is clean, a flag found there after one call
    // must come from that call.
    for (const CLSID* clsid : {&CLSID_MapServerLegendInfo, &CLSID_MapServerLegendGroup, &CLSID_MapServerLegendClass,
                               &CLSID_MapServerLegendPatch})
        EXPECT_EQ(S_FALSE, IsDirty(Create<IUnknown>(*clsid)));
}

// Covers the getters of all four classes in one table, including the second interfaces of the
// group and of the class, which are taken from the same objects.
TEST_F(LegendTest, GettersRefuseNullOutPointers) {
    ComPtr<IUnknown> info = Create<IUnknown>(CLSID_MapServerLegendInfo);
    ComPtr<IUnknown> group = Create<IUnknown>(CLSID_MapServerLegendGroup);
    ComPtr<IUnknown> cls = Create<IUnknown>(CLSID_MapServerLegendClass);
    ComPtr<IUnknown> patch = Create<IUnknown>(CLSID_MapServerLegendPatch);
    auto i = QueryAs<IMapServerLegendInfo>(info.get());
    auto g = QueryAs<IMapServerLegendGroup>(group.get());
    auto a = QueryAs<ILegendGroupAdmin>(group.get());
    auto c = QueryAs<IMapServerLegendClass>(cls.get());
    auto v = QueryAs<IMapServerValueLegendClass>(cls.get());
    auto p = QueryAs<IMapServerLegendPatch>(patch.get());
    // putref_Values is the one setter in the list. It refuses null, whereas the putref calls tried
    // with null in DirtyTable accept it and mark the object changed.
    const std::function<HRESULT()> calls[] = {
        [&] { return i->get_LayerID(nullptr); },        [&] { return i->get_Name(nullptr); },
        [&] { return i->get_LegendGroups(nullptr); },   [&] { return g->get_Heading(nullptr); },
        [&] { return g->get_LegendClasses(nullptr); },  [&] { return a->get_AdminFlag1(nullptr); },
        [&] { return a->get_AdminFlag2(nullptr); },     [&] { return c->get_Label(nullptr); },
        [&] { return c->get_Description(nullptr); },    [&] { return c->get_SymbolImage(nullptr); },
        [&] { return c->get_TransparentColor(nullptr); }, [&] { return v->get_Values(nullptr); },
        [&] { return v->putref_Values(nullptr); },      [&] { return p->get_Width(nullptr); },
        [&] { return p->get_Height(nullptr); },         [&] { return p->get_ImageDPI(nullptr); },
        [&] { return p->get_LinePatch(nullptr); },      [&] { return p->get_AreaPatch(nullptr); },
    };
    // The lambdas have no names, so the index is printed to find the failing entry; counting
    // starts at 0.
    for (size_t n = 0; n < std::size(calls); ++n) EXPECT_EQ(E_POINTER, calls[n]()) << n;
}

// Values: held by reference, not dirty; get_Values answers the held
// object's own query.
TEST_F(LegendTest, ValuesAreAskedForTheirInterface) {
    ComPtr<IUnknown> cls = Create<IUnknown>(CLSID_MapServerLegendClass);
    ComPtr<IMapServerValueLegendClass> values = QueryAs<IMapServerValueLegendClass>(cls.get());
    // A value that is not null shows whether the method clears the out pointer. It is a raw
    // pointer because an owning one would try to release this made-up address.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    // With nothing held the answer is S_FALSE, which counts as success, so a caller that checks
    // only SUCCEEDED still has to test the pointer.
    EXPECT_EQ(S_FALSE, values->get_Values(&out));
    EXPECT_EQ(nullptr, out);

    // An object without the interface: its E_NOINTERFACE, out cleared.
    EXPECT_EQ(S_OK, values->putref_Values(Rgb(1)));
    // Seeded again, because the call above left null and a second call that wrote nothing would
    // otherwise pass.
    out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, values->get_Values(&out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_FALSE, IsDirty(cls));
}

// ---------------------------------------------------------------- dirty rules
TEST_F(LegendTest, DirtyTable) {
    ComPtr<IMapServerLegendPatch> patchObject = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    // Has no classes, so a group that works on this source while being saved has nothing to draw.
    // The table's lambda captures it by reference, so it must outlive the loop below.
    ComPtr<ILegendGroup> source = SourceGroup(u"s");
    // The calls return nothing, so the table judges a setter by its effect on the flag alone and
    // not by its result code. The text in what names the row on failure.
    struct Case {
        const char* what;
        const CLSID* clsid;
        std::function<void(IUnknown*)> call;
        bool dirties;
    };
    auto info = [](IUnknown* o) { return QueryAs<IMapServerLegendInfoImpl>(o); };
    auto group = [](IUnknown* o) { return QueryAs<IMapServerLegendGroupImpl>(o); };
    auto edit = [](IUnknown* o) { return QueryAs<IMapServerLegendClassEdit>(o); };
    auto patch = [](IUnknown* o) { return QueryAs<IMapServerLegendPatch>(o); };
    // A setter counts as a change even when null replaces null. For the group the flag does not
    // follow what is stored: put_Heading and AddLegendClass change streamed members and leave it
    // clean, while put_OutputDirectory marks it changed although the directory is not in the
    // stream.
    const Case cases[] = {
        {"info put_LayerID", &CLSID_MapServerLegendInfo, [&](IUnknown* o) { info(o)->put_LayerID(3); }, true},
        {"info put_Name", &CLSID_MapServerLegendInfo, [&](IUnknown* o) { info(o)->put_Name(BString(u"n")); }, true},
        {"info putref_LegendGroups(null)", &CLSID_MapServerLegendInfo,
         [&](IUnknown* o) { info(o)->putref_LegendGroups(nullptr); }, true},
        {"group putref_LegendGroup(null)", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->putref_LegendGroup(nullptr); }, true},
        {"group putref_LegendGroup", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->putref_LegendGroup(source); }, true},
        {"group putref_LegendPatch(null)", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->putref_LegendPatch(nullptr); }, true},
        {"group put_OutputDirectory", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->put_OutputDirectory(BString(u"/o")); }, true},
        {"group put_VirtualDirectory", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->put_VirtualDirectory(BString(u"v/")); }, true},
        {"group putref_ImageType(null)", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->putref_ImageType(nullptr); }, true},
        {"group put_ExtraName", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->put_ExtraName(BString(u"x")); }, true},
        {"group putref_Layer(null)", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->putref_Layer(nullptr); }, true},
        {"group putref_Map(null)", &CLSID_MapServerLegendGroup, [&](IUnknown* o) { group(o)->putref_Map(nullptr); },
         true},
        {"group put_Heading", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->put_Heading(BString(u"h")); }, false},
        {"group AddLegendClass", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { group(o)->AddLegendClass(LegendClass(u"a")); }, false},
        {"group put_AdminFlag1", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { QueryAs<ILegendGroupAdmin>(o)->put_AdminFlag1(VARIANT_FALSE); }, false},
        {"group put_AdminFlag2", &CLSID_MapServerLegendGroup,
         [&](IUnknown* o) { QueryAs<ILegendGroupAdmin>(o)->put_AdminFlag2(VARIANT_TRUE); }, false},
        {"class put_Label", &CLSID_MapServerLegendClass, [&](IUnknown* o) { edit(o)->put_Label(BString(u"l")); },
         true},
        {"class put_Description", &CLSID_MapServerLegendClass,
         [&](IUnknown* o) { edit(o)->put_Description(BString(u"d")); }, true},
        {"class putref_SymbolImage(null)", &CLSID_MapServerLegendClass,
         [&](IUnknown* o) { edit(o)->putref_SymbolImage(nullptr); }, true},
        {"class putref_TransparentColor(null)", &CLSID_MapServerLegendClass,
         [&](IUnknown* o) { edit(o)->putref_TransparentColor(nullptr); }, true},
        {"class putref_Values", &CLSID_MapServerLegendClass,
         [&](IUnknown* o) { QueryAs<IMapServerValueLegendClass>(o)->putref_Values(Rgb(1)); }, false},
        {"patch put_Width", &CLSID_MapServerLegendPatch, [&](IUnknown* o) { patch(o)->put_Width(1); }, true},
        {"patch put_Height", &CLSID_MapServerLegendPatch, [&](IUnknown* o) { patch(o)->put_Height(1); }, true},
        {"patch put_ImageDPI", &CLSID_MapServerLegendPatch, [&](IUnknown* o) { patch(o)->put_ImageDPI(1); }, true},
        {"patch putref_LinePatch(null)", &CLSID_MapServerLegendPatch,
         [&](IUnknown* o) { patch(o)->putref_LinePatch(nullptr); }, true},
        {"patch putref_AreaPatch(null)", &CLSID_MapServerLegendPatch,
         [&](IUnknown* o) { patch(o)->putref_AreaPatch(nullptr); }, true},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that a flag set by one call cannot carry over to the next.
        ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        c.call(object);
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(object)) << c.what;
        // The rest checks how a set flag is kept and cleared, which a row that leaves the object
        // clean cannot show.
        if (!c.dirties) continue;
        // Save keeps the object's own flag, whatever it is told; Load clears it.
        Bytes saved = Saved(object, keloOndrelVersionCurrent, TRUE);
        EXPECT_EQ(S_OK, IsDirty(object)) << c.what;
        EXPECT_EQ(S_OK, LoadExactly(object, saved)) << c.what;
        EXPECT_EQ(S_FALSE, IsDirty(object)) << c.what;
    }
    // The same object again still marks the group changed.
    ComPtr<IUnknown> object = Create<IUnknown>(CLSID_MapServerLegendGroup);
    group(object)->putref_LegendPatch(patchObject);
    // Only there to clear the flag: the group reads its own bytes back, so the second identical
    // call starts from a clean object.
    LoadExactly(object, Saved(object, keloOndrelVersionCurrent));
    ASSERT_EQ(S_FALSE, IsDirty(object));
    group(object)->putref_LegendPatch(patchObject);
    EXPECT_EQ(S_OK, IsDirty(object));
}

// Save hands its clear-dirty argument on to the objects it holds.
TEST_F(LegendTest, SavePassesClearDirtyOnToHeldObjects) {
    ComPtr<IMapServerLegendClasses> classes = Classes({u"a"});
    // Confirms that filling a collection marks it changed. Without that, the checks on the groups
    // below could pass for a collection that is clean from the start.
    ASSERT_EQ(S_OK, IsDirty(classes));
    ComPtr<IMapServerLegendInfoImpl> info = Create<IMapServerLegendInfoImpl>(CLSID_MapServerLegendInfo);
    ComPtr<IMapServerLegendGroups> groups = Create<IMapServerLegendGroups>(CLSID_MapServerLegendGroups);
    ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
    ASSERT_EQ(S_OK, group->AddLegendClass(LegendClass(u"b")));
    groups->Add(QueryAs<IMapServerLegendGroup>(group.get()));
    info->putref_LegendGroups(groups);
    // FALSE has to come first: once a save with TRUE has cleared the held collection, nothing here
    // would mark it changed again.
    Saved(info, keloOndrelVersionCurrent, FALSE);
    EXPECT_EQ(S_OK, IsDirty(groups));
    Saved(info, keloOndrelVersionCurrent, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(groups));
    // The info itself ignores the argument. After the save with TRUE its groups are clean while it
    // is still marked changed, because only Load clears its own flag.
    EXPECT_EQ(S_OK, IsDirty(info));
}

// ---------------------------------------------------------------- streams
TEST_F(LegendTest, ExactStreamsOfTheFourClasses) {
    // Legend class.
    ComPtr<IMapServerLegendClass> cls = LegendClass(u"Roads", u"Main roads");
    // The held objects are read back so that the expected bytes contain the records of these very
    // objects, not of lookalikes.
    ComPtr<IImageResult> image;
    ComPtr<IColor> color;
    cls->get_SymbolImage(&image);
    cls->get_TransparentColor(&color);
    // Layout: a 16-bit version, the two strings, then one record for each held object. Any change
    // in this order makes stored legend classes unreadable.
    Bytes classBytes = Cat({I16(1), Str(u"Roads"), Str(u"Main roads"), Record(image), Record(color)});
    EXPECT_EQ(classBytes, Saved(cls, keloOndrelVersionCurrent));
    // Empty members still take their place in the stream, strings as empty strings and objects as
    // null records, so a reader needs no flags to know what follows.
    EXPECT_EQ(Cat({I16(1), Str(u""), Str(u""), kNullRecord, kNullRecord}),
              Saved(Create<IUnknown>(CLSID_MapServerLegendClass), keloOndrelVersionCurrent));

    // Patch: the area patch's record before the line patch's.
    ComPtr<IMapServerLegendPatch> patch = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    ComPtr<ILinePatch> line = LinePatch(u"line");
    ComPtr<IAreaPatch> area = AreaPatch(u"area");
    // Three different numbers, so that two members swapped in the stream would show in the bytes.
    patch->put_Width(20);
    patch->put_Height(10);
    patch->put_ImageDPI(192);
    // Set in the opposite order to the stream, which shows that the record order is fixed by the
    // class and not by the order of the calls.
    patch->putref_LinePatch(line);
    patch->putref_AreaPatch(area);
    Bytes patchBytes = Cat({I16(1), F64(20), F64(10), F64(192), Record(area), Record(line)});
    EXPECT_EQ(patchBytes, Saved(patch, keloOndrelVersionCurrent));
    EXPECT_EQ(Cat({I16(1), F64(0), F64(0), F64(96), kNullRecord, kNullRecord}),
              Saved(Create<IUnknown>(CLSID_MapServerLegendPatch), keloOndrelVersionCurrent));

    // Group: the heading, then the classes (the rest is not stored).
    ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
    group->put_Heading(BString(u"Heading"));
    group->AddLegendClass(cls);
    // The patch and the output directory are set only to prove that they leave no trace in the
    // expected bytes below; a loaded group has to be given them again.
    group->putref_LegendPatch(patch);
    group->put_OutputDirectory(BString(u"/tmp"));
    // The group made this collection itself on the first AddLegendClass, so it has to be fetched
    // before its record can be built.
    ComPtr<IMapServerLegendClasses> classes = ClassesOf(QueryAs<IMapServerLegendGroup>(group.get()));
    Bytes groupBytes = Cat({I16(1), Str(u"Heading"), Record(classes)});
    EXPECT_EQ(groupBytes, Saved(group, keloOndrelVersionCurrent));
    EXPECT_EQ(Cat({I16(1), Str(u""), kNullRecord}),
              Saved(Create<IUnknown>(CLSID_MapServerLegendGroup), keloOndrelVersionCurrent));

    // Legend info: version 2 at every document version.
    ComPtr<IMapServerLegendInfoImpl> info = Create<IMapServerLegendInfoImpl>(CLSID_MapServerLegendInfo);
    ComPtr<IMapServerLegendGroups> groups = Create<IMapServerLegendGroups>(CLSID_MapServerLegendGroups);
    groups->Add(QueryAs<IMapServerLegendGroup>(group.get()));
    info->put_LayerID(7);
    info->put_Name(BString(u"Layer"));
    info->putref_LegendGroups(groups);
    // The expected record of the groups is built for the same document version, since nested
    // objects may write themselves differently for each. The info's own fields and its version
    // word 2 stay the same throughout.
    for (LONG doc = keloOndrelVersion90; doc <= keloOndrelVersionCurrent; ++doc)
        EXPECT_EQ(Cat({I16(2), I32(7), Str(u"Layer"), Record(groups, doc)}), Saved(info, doc)) << doc;
    EXPECT_EQ(Cat({I16(2), I32(-1), Str(u""), kNullRecord}),
              Saved(Create<IUnknown>(CLSID_MapServerLegendInfo), keloOndrelVersionCurrent));

    // Each reads back exactly, and saves the same bytes again.
    struct Whole {
        // Pairs a class with a complete stream of it, so that all four go through the same reading
        // checks.
        const CLSID* clsid;
        Bytes bytes;
    };
    for (const Whole& w : {Whole{&CLSID_MapServerLegendClass, classBytes}, Whole{&CLSID_MapServerLegendPatch, patchBytes},
                           Whole{&CLSID_MapServerLegendGroup, groupBytes},
                           Whole{&CLSID_MapServerLegendInfo, Saved(info, keloOndrelVersionCurrent)}}) {
        ComPtr<IUnknown> loaded = Create<IUnknown>(*w.clsid);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(loaded, w.bytes, &exact));
        EXPECT_TRUE(exact);
        // Comparing the bytes saved again covers every streamed member at once, with no getter
        // needed for each. A member that Load read into the wrong place would change them.
        EXPECT_EQ(w.bytes, Saved(loaded, keloOndrelVersionCurrent));
        ComPtr<IUnknown> held = HeldRoundTrip(loaded, keloOndrelVersionCurrent);
        EXPECT_TRUE(held);
        ExpectEveryPrefixRefused(*w.clsid, w.bytes);
    }
}

// Streams below version 2 of a legend info hold a 16-bit value between the
// name and the groups: read and dropped; Save writes version 2 without it.
// The version word is signed, so 0x8000 is an old stream too.
TEST_F(LegendTest, OldLegendInfoStreamsHoldAnExtraValue) {
    // 1 is the last old version, 0 lies below it, and -32768 has the bits 0x8000. Read as unsigned
    // that would be 32768, which is above 2 and would be refused instead of taken for an old
    // stream.
    for (SHORT version : {SHORT(1), SHORT(0), SHORT(-32768)}) {
        ComPtr<IMapServerLegendInfo> info = Create<IMapServerLegendInfo>(CLSID_MapServerLegendInfo);
        bool exact = false;
        // The extra value is not zero, so it cannot pass for empty data. If Load did not step over
        // it, the record of the groups would be read two bytes too early.
        EXPECT_EQ(S_OK, LoadExactly(info, Cat({I16(version), I32(4), Str(u"Old"), I16(0x1234), kNullRecord}), &exact))
            << version;
        EXPECT_TRUE(exact) << version;
        LONG id = 0;
        info->get_LayerID(&id);
        EXPECT_EQ(4, id);
        EXPECT_EQ(u"Old", TextOf(info.get(), &IMapServerLegendInfo::get_Name));
        // Saving upgrades the object: the version word becomes 2 and the stream is two bytes
        // shorter than the one it was read from.
        EXPECT_EQ(Cat({I16(2), I32(4), Str(u"Old"), kNullRecord}), Saved(info, keloOndrelVersionCurrent));
    }
}

// A version above the class's own is refused before anything is reset.
TEST_F(LegendTest, NewerStreamsAreRefusedUntouched) {
    ComPtr<IMapServerLegendInfoImpl> info = Create<IMapServerLegendInfoImpl>(CLSID_MapServerLegendInfo);
    // 9 differs both from the default -1 and from the 1 in the refused stream, so the later check
    // tells a kept value from a reset one and from a loaded one.
    info->put_LayerID(9);
    info->putref_LegendGroups(Create<IMapServerLegendGroups>(CLSID_MapServerLegendGroups));
    bool exact = true;
    // 3 is the first version above the info's own 2. The rest of the stream is well formed, so
    // only the version word can cause the failure.
    EXPECT_EQ(E_FAIL, LoadExactly(info, Cat({I16(3), I32(1), Str(u""), kNullRecord}), &exact));
    LONG id = 0;
    QueryAs<IMapServerLegendInfo>(info.get())->get_LayerID(&id);
    EXPECT_EQ(9, id);
    ComPtr<IMapServerLegendGroups> groups;
    QueryAs<IMapServerLegendInfo>(info.get())->get_LegendGroups(&groups);
    EXPECT_TRUE(groups);
    EXPECT_EQ(S_OK, IsDirty(info));

    // These three write version 1, so 2 is already too new. The stream ends after the version
    // word; reading on would fail for lack of data with STG_E_READFAULT, so E_FAIL shows that the
    // version was checked first.
    for (const CLSID* clsid : {&CLSID_MapServerLegendGroup, &CLSID_MapServerLegendClass, &CLSID_MapServerLegendPatch}) {
        ComPtr<IUnknown> object = Create<IUnknown>(*clsid);
        EXPECT_EQ(E_FAIL, LoadExactly(object, I16(2)));
    }
    // A refused group keeps its source and stays not rendered.
    ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
    EXPECT_EQ(E_FAIL, LoadExactly(group, I16(2)));
    // A successful Load marks a group rendered for good, so this also shows that the mark is not
    // set before the version has been accepted.
    EXPECT_FALSE(Rendered(group));
}

// Load resets what its class names before reading: a failing read leaves
// those reset, and the object stays dirty.
TEST_F(LegendTest, LoadResetsBeforeReading) {
    ComPtr<IMapServerLegendClass> cls = LegendClass(u"keep");
    // Version 1 is accepted, so the members are reset, and then the label finds no data. The old
    // content is lost although the load failed; a caller that needs it must load into a new
    // object.
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(cls, I16(1)));
    EXPECT_EQ(u"", TextOf(cls.get(), &IMapServerLegendClass::get_Label));
    ComPtr<IImageResult> image;
    cls->get_SymbolImage(&image);
    EXPECT_FALSE(image);
    EXPECT_EQ(S_OK, IsDirty(cls));

    // The patch releases each patch just before its record: a stream cut in
    // the line patch's record keeps no line patch, but the area patch read.
    ComPtr<IMapServerLegendPatch> patch = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    patch->putref_LinePatch(LinePatch(u"old"));
    ComPtr<IAreaPatch> area = AreaPatch(u"new");
    // Traced through Load: the three numbers are read, the area patch is read in full, the old
    // line patch is released, and only then does its record fail on the ten bytes left.
    Bytes cut = Cat({I16(1), F64(1), F64(2), F64(3), Record(area), Bytes(10, 0)});
    // Any failure will do, since the code depends on where inside the record the reading breaks
    // off.
    EXPECT_TRUE(FAILED(LoadExactly(patch, cut)));
    ComPtr<ILinePatch> line;
    ComPtr<IAreaPatch> read;
    patch->get_LinePatch(&line);
    patch->get_AreaPatch(&read);
    EXPECT_FALSE(line);
    EXPECT_TRUE(read);
}

// ---------------------------------------------------------------- XML
TEST_F(LegendTest, XmlOfANewLegendInfo) {
    std::u16string xml = WriteXml(Create<IUnknown>(CLSID_MapServerLegendInfo));
    // The ID and the name are written even at their defaults, while the missing groups leave no
    // element at all. A reader must therefore take an absent element as null.
    EXPECT_EQ((Names{u"LayerID", u"Name"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<LayerID>-1</LayerID>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<Name/>"));
    // The fixed namespace, whatever the document's.
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        // When the document already uses the class's own namespace, its prefix typens serves. For
        // the two older ones the class has to bring in its namespace under a new prefix, ns1.
        std::u16string written = WriteXml(Create<IUnknown>(CLSID_MapServerLegendInfo), ns);
        bool fixed = std::u16string(ns) == c_xml_ns_kelo;
        EXPECT_NE(std::u16string::npos, written.find(fixed ? u"xsi:type=\"typens:MapServerLegendInfo\""
                                                           : u"xsi:type=\"ns1:MapServerLegendInfo\""));
    }
}

// Checks the element order by name, then reads the text back and compares streams, so a member
// that is lost or altered on the way through XML shows up as different bytes.
TEST_F(LegendTest, XmlElementsInTheirOrderAndBack) {
    ComPtr<IMapServerLegendPatch> patch = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    patch->put_Width(20);
    // A fraction, so that writing the height as a whole number would be noticed. ImageDPI is not
    // set here and still gets its element, with the default 96.
    patch->put_Height(10.5);
    patch->putref_LinePatch(LinePatch(u"l"));
    patch->putref_AreaPatch(AreaPatch(u"a"));
    std::u16string xml = WriteXml(patch);
    // The line patch comes before the area patch here, the reverse of the stream, so the two
    // orders must not be brought into line with each other.
    EXPECT_EQ((Names{u"Width", u"Height", u"ImageDPI", u"LinePatch", u"AreaPatch"}), ElementNames(xml));
    ComPtr<IMapServerLegendPatch> read;
    ASSERT_EQ(S_OK, ReadXml(xml, u"MapServerLegendPatch", read));
    EXPECT_EQ(Saved(patch, keloOndrelVersionCurrent), Saved(read, keloOndrelVersionCurrent));

    // The ampersand and the angle brackets have to be escaped when written and restored when read;
    // otherwise the text would not parse or the strings would differ.
    ComPtr<IMapServerLegendClass> cls = LegendClass(u"A & B", u"<d>");
    xml = WriteXml(cls);
    EXPECT_EQ((Names{u"Label", u"Description", u"SymbolImage", u"TransparentColor"}), ElementNames(xml));
    ComPtr<IMapServerLegendClass> readClass;
    ASSERT_EQ(S_OK, ReadXml(xml, u"MapServerLegendClass", readClass));
    EXPECT_EQ(Saved(cls, keloOndrelVersionCurrent), Saved(readClass, keloOndrelVersionCurrent));
    // Empty strings keep their elements, while the null image and colour are left out.
    EXPECT_EQ((Names{u"Label", u"Description"}), ElementNames(WriteXml(Create<IUnknown>(CLSID_MapServerLegendClass))));

    ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
    group->put_Heading(BString(u"H"));
    group->AddLegendClass(cls);
    xml = WriteXml(group);
    // Another order that is the reverse of the stream, where the heading comes before the classes.
    EXPECT_EQ((Names{u"LegendClasses", u"Heading"}), ElementNames(xml));
    EXPECT_EQ((Names{u"Heading"}), ElementNames(WriteXml(Create<IUnknown>(CLSID_MapServerLegendGroup))));

    ComPtr<IMapServerLegendInfoImpl> info = Create<IMapServerLegendInfoImpl>(CLSID_MapServerLegendInfo);
    ComPtr<IMapServerLegendGroups> groups = Create<IMapServerLegendGroups>(CLSID_MapServerLegendGroups);
    groups->Add(QueryAs<IMapServerLegendGroup>(group.get()));
    info->put_LayerID(2);
    info->put_Name(BString(u"Parcels"));
    info->putref_LegendGroups(groups);
    xml = WriteXml(info);
    EXPECT_EQ((Names{u"LayerID", u"Name", u"LegendGroups"}), ElementNames(xml));
    ComPtr<IMapServerLegendInfo> readInfo;
    ASSERT_EQ(S_OK, ReadXml(xml, u"MapServerLegendInfo", readInfo));
    EXPECT_EQ(Saved(info, keloOndrelVersionCurrent), Saved(readInfo, keloOndrelVersionCurrent));
    // Writing the read object again must give the same text, which also covers the nested group
    // and its legend class with all their elements.
    EXPECT_EQ(xml, WriteXml(readInfo));
}

// Deserialize resets what its class names, reads each element present, and
// leaves the dirty flag alone; the patch resets nothing.
TEST_F(LegendTest, DeserializeResetsAndReadsWhatIsPresent) {
    ComPtr<IMapServerLegendInfoImpl> info = Create<IMapServerLegendInfoImpl>(CLSID_MapServerLegendInfo);
    info->put_LayerID(5);
    info->put_Name(BString(u"kept"));
    info->putref_LegendGroups(Create<IMapServerLegendGroups>(CLSID_MapServerLegendGroups));
    // A document without elements shows the bare reset: the ID returns to -1 and the groups are
    // released, but the name is not among what is reset and keeps its old value.
    EXPECT_EQ(S_OK, DeserializeInto(info, Document(u"MapServerLegendInfo", u"")));
    LONG id = 0;
    QueryAs<IMapServerLegendInfo>(info.get())->get_LayerID(&id);
    EXPECT_EQ(-1, id);
    EXPECT_EQ(u"kept", TextOf(QueryAs<IMapServerLegendInfo>(info.get()).get(), &IMapServerLegendInfo::get_Name));
    ComPtr<IMapServerLegendGroups> groups;
    QueryAs<IMapServerLegendInfo>(info.get())->get_LegendGroups(&groups);
    EXPECT_FALSE(groups);
    // The flag was set by the setters above. Here it is seen to survive; the patch below starts
    // clean and shows that reading XML does not set it either.
    EXPECT_EQ(S_OK, IsDirty(info));

    ComPtr<IMapServerLegendPatch> patch = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    patch->put_Width(3);
    patch->putref_LinePatch(LinePatch(u"l"));
    // Clears the flag left by the setters while keeping the width and the line patch, since both
    // are in the stream.
    LoadExactly(patch, Saved(patch, keloOndrelVersionCurrent));
    // Only the height is present, so it becomes 4 while the width stays 3 and the line patch stays
    // held. Reading into a used patch therefore merges the two.
    EXPECT_EQ(S_OK, DeserializeInto(patch, Document(u"MapServerLegendPatch", u"<Height>4</Height>")));
    double w = 0, h = 0;
    patch->get_Width(&w);
    patch->get_Height(&h);
    EXPECT_EQ(3.0, w);
    EXPECT_EQ(4.0, h);
    ComPtr<ILinePatch> line;
    patch->get_LinePatch(&line);
    EXPECT_TRUE(line);
    EXPECT_EQ(S_FALSE, IsDirty(patch));

    // An object of another kind leaves the member empty.
    ComPtr<IMapServerLegendClass> cls = LegendClass(u"c");
    // An envelope is not a colour, yet the call succeeds: the element is read and its object
    // dropped. The class held a colour before, so the null found below also proves that the old
    // one was released.
    EXPECT_EQ(S_OK, DeserializeInto(cls, Document(u"MapServerLegendClass",
                                                  u"<Label>x</Label><TransparentColor xsi:type=\"typens:Envelope\">"
                                                  u"</TransparentColor>")));
    EXPECT_EQ(u"x", TextOf(cls.get(), &IMapServerLegendClass::get_Label));
    ComPtr<IColor> color;
    cls->get_TransparentColor(&color);
    EXPECT_FALSE(color);
    // A failing element: its failure, the elements before it read.
    EXPECT_TRUE(FAILED(DeserializeInto(cls, Document(u"MapServerLegendClass",
                                                     u"<Label>y</Label><SymbolImage xsi:type=\"typens:ImageResult\">"
                                                     u"<ImageHeight>high</ImageHeight></SymbolImage>"))));
    // Nothing is rolled back on failure: the label already holds the new text, so the object is a
    // mix of old, reset and new members.
    EXPECT_EQ(u"y", TextOf(cls.get(), &IMapServerLegendClass::get_Label));
}

// ---------------------------------------------------------------- the rendered flag
// A group without a source answers from its own fields and stays not
// rendered; AddLegendClass, Load and Deserialize mark it rendered.
TEST_F(LegendTest, RenderedFlagOfGroupsWithoutRendering) {
    {
        ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
        group->put_Heading(BString(u"own"));
        ComPtr<IMapServerLegendGroup> read = QueryAs<IMapServerLegendGroup>(group.get());
        EXPECT_EQ(u"own", TextOf(read.get(), &IMapServerLegendGroup::get_Heading));
        EXPECT_FALSE(ClassesOf(read));
        // Saving and writing XML both look at the group's members, and neither may mark a group
        // without a source as rendered, or a source given later would be ignored.
        Saved(group, keloOndrelVersionCurrent);
        WriteXml(group);
        EXPECT_FALSE(Rendered(group));
    }
    {
        ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
        // This source stays unused. AddLegendClass marks the group rendered before the first read,
        // so the heading is still empty and not "src", and the count is 1 and not the source's 2.
        group->putref_LegendGroup(SourceGroup(u"src", {u"a", u"b"}));
        ASSERT_EQ(S_OK, group->AddLegendClass(LegendClass(u"mine")));
        ComPtr<IMapServerLegendGroup> read = QueryAs<IMapServerLegendGroup>(group.get());
        EXPECT_EQ(u"", TextOf(read.get(), &IMapServerLegendGroup::get_Heading));
        EXPECT_EQ(1, CountOf(ClassesOf(read)));
        // A second class joins the same collection, so adding works on after the group is marked
        // rendered.
        EXPECT_EQ(S_OK, group->AddLegendClass(LegendClass(u"more")));
        EXPECT_EQ(2, CountOf(ClassesOf(read)));
        EXPECT_TRUE(Rendered(group));
    }
    for (bool fromXml : {false, true}) {
        ComPtr<IMapServerLegendGroupImpl> written = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
        // Has a heading but no classes, so the text or stream read below holds no collection, and
        // the probe compares null with null.
        written->put_Heading(BString(u"stored"));
        ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
        // The source has another heading and a class of its own. If reading did not drop it, a
        // later getter would replace the stored heading with "src".
        group->putref_LegendGroup(SourceGroup(u"src", {u"a"}));
        if (fromXml)
            EXPECT_EQ(S_OK, DeserializeInto(group, WriteXml(written)));
        else
            EXPECT_EQ(S_OK, LoadExactly(group, Saved(written, keloOndrelVersionCurrent)));
        // The source was released; a new one renders no more.
        EXPECT_TRUE(Rendered(group)) << fromXml;
        // Asked after the probe has put in its own source: a group that still rendered would
        // answer "probe" here.
        EXPECT_EQ(u"stored", TextOf(QueryAs<IMapServerLegendGroup>(group.get()).get(), &IMapServerLegendGroup::get_Heading));
    }
}

// A source group without classes: its heading is taken, the classes stay
// as they were, and the group is rendered.
TEST_F(LegendTest, ASourceWithoutClassesRendersNothing) {
    ComPtr<IMapServerLegendGroupImpl> group = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
    group->put_Heading(BString(u"own"));
    group->putref_LegendGroup(SourceGroup(u"Source heading"));
    ComPtr<IMapServerLegendGroup> read = QueryAs<IMapServerLegendGroup>(group.get());
    // This read is what makes the group work on its source, and the source's heading then replaces
    // the group's own.
    EXPECT_EQ(u"Source heading", TextOf(read.get(), &IMapServerLegendGroup::get_Heading));
    // Null and not an empty collection: without source classes the group does not even start one.
    EXPECT_FALSE(ClassesOf(read));
    EXPECT_TRUE(Rendered(group));
}

}  // namespace
}  // namespace grivex
