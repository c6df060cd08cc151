// The image results: which table answers which identifier, ownership of the
// image bytes, the versioned streams at every document version (also as
// held objects), bad and hostile streams, and the XML of every namespace.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "../../framework/module_lock_test.h"
#include "mapservice/results/image_results.h"
#include "platform/arrays.h"
#include "platform/geometry.h"
#include "../../platform/tessum/tessum_test_util.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// ---------------------------------------------------------------- helpers
// What get_ImageData hands out, destroyed after reading (empty: none).
Bytes DataOf(IImageResult* image, bool* held = nullptr) {
    // The out pointer starts at a non-null junk value, so a getter that answers S_OK without
    // writing it cannot pass for an image that holds no data.
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(S_OK, image->get_ImageData(&copy));
    // Null and an array of no elements both read as empty Bytes, so held is the way for a caller
    // to tell that the object had no array at all.
    if (held) *held = copy != nullptr;
    Bytes bytes = ContentsOf(copy);
    if (copy) SafeArrayDestroy(copy);
    return bytes;
}
ComPtr<ILongArray> Layers(std::initializer_list<LONG> ids) {
    ComPtr<ILongArray> layers = Create<ILongArray>(CLSID_IntArray);
    for (LONG id : ids) EXPECT_EQ(S_OK, layers->Add(id));
    return layers;
}
double DpiOf(IImageResult* image) {
    double dpi = -1;
    EXPECT_EQ(S_OK, image->get_ImageDPI(&dpi));
    return dpi;
}

// Filled objects of each class, through their edit interfaces.
ComPtr<IImageResultEdit2> FullImageResult() {
    ComPtr<IImageResultEdit2> image = Create<IImageResultEdit2>(CLSID_ImageResult);
    // put_ImageData takes the array over (see ImageDataOwnership), so none of these helpers
    // destroys what NewBytes makes. The same holds for the two image builders below.
    image->put_ImageData(NewBytes({1, 2, 3}));
    image->put_ImageURL(BString(u"http://host/a.png"));
    image->put_ImageHeight(10);
    image->put_ImageWidth(20);
    image->put_ImageDPI(72.0);
    image->put_ImageType(BString(u"png"));
    return image;
}
ComPtr<IMapImageEdit> FullMapImage() {
    ComPtr<IMapImageEdit> image = Create<IMapImageEdit>(CLSID_MapImage);
    image->put_ImageData(NewBytes({9, 8}));
    image->put_ImageURL(BString(u"u"));
    image->putref_Extent(Envelope(1, 2, 3, 4));
    image->putref_VisibleLayerIDs(Layers({0, 3}));
    image->put_MapScale(25000.0);
    image->put_ImageHeight(400);
    image->put_ImageWidth(300);
    image->put_ImageDPI(150.0);
    image->put_ImageType(BString(u"jpg"));
    return image;
}
// No image type is set here: neither the stream nor the XML of a layout image carries one in the
// tests below.
ComPtr<ILayoutImageEdit> FullLayoutImage() {
    ComPtr<ILayoutImageEdit> image = Create<ILayoutImageEdit>(CLSID_LayoutImage);
    image->put_ImageData(NewBytes({7}));
    image->put_ImageURL(BString(u"page"));
    image->putref_Extent(Envelope(0, 0, 8.5, 11));
    ComPtr<IMapImages> maps = Create<IMapImages>(CLSID_MapImages);
    // The temporary map image lives to the end of this statement, which covers both the query and
    // the Add. After that the collection has to keep the object alive by itself.
    EXPECT_EQ(S_OK, maps->Add(QueryAs<IMapImage>(FullMapImage().get())));
    image->putref_MapImages(maps);
    image->put_ImageHeight(1100);
    image->put_ImageWidth(850);
    image->put_ImageDPI(100.0);
    return image;
}

// The stream bytes of the filled objects, at a stream version.
Bytes ImageResultBytes(SHORT version) {
    // The version word takes 2 bytes and the count 4, so the three image bytes sit at offsets 6 to
    // 8 and the URL begins at 9. Height comes before width. These values repeat those of
    // FullImageResult and must change together with them.
    Bytes b = I16(version) + I32(3) + Bytes{1, 2, 3} + Str(u"http://host/a.png") + I32(10) + I32(20) + F64(72.0);
    // Any version other than 2 gives the layout without the type text, which lets callers pass -1
    // as well as 1.
    return version == 2 ? b + Str(u"png") : b;
}
// The extent and layer records are taken from the given image, because their bytes depend on the
// document version. The other values are the constants of FullMapImage, so the image passed in has
// to come from there.
Bytes MapImageBytes(SHORT version, IMapImage* image, LONG documentVersion) {
    ComPtr<IEnvelope> extent;
    ComPtr<ILongArray> layers;
    image->get_Extent(&extent);
    image->get_VisibleLayerIDs(&layers);
    // The extent and the layer identifiers stand between the URL and the map scale, and height
    // again precedes width. Load reads by position, so the order is part of the format.
    Bytes b = I16(version) + I32(2) + Bytes{9, 8} + Str(u"u") + Record(extent, documentVersion) +
              Record(layers, documentVersion) + F64(25000.0) + I32(400) + I32(300) + F64(150.0);
    return version == 2 ? b + Str(u"jpg") : b;
}

class ImageResultsTest : public ModuleLockTest {};

// ---------------------------------------------------------------- identity
// One table answers several identifiers; which one is the class's.
TEST_F(ImageResultsTest, EachIdentifierGetsItsTable) {
    struct Case {
        const CLSID* clsid;
        const IID* asked;
        const IID* table;  // the identifier whose table is handed out
    };
    // A map image answers IImageResult with its IMapImage table but gives IImageResult2 a table of
    // its own, while both edit identifiers lead to IMapImageEdit. A plain image result answers
    // even the older edit identifier with the newer IImageResultEdit2 table.
    const Case cases[] = {
        {&CLSID_ImageResult, &IID_IImageResult, &IID_IImageResult},
        {&CLSID_ImageResult, &IID_IImageResult2, &IID_IImageResult2},
        {&CLSID_ImageResult, &IID_IImageResultEdit, &IID_IImageResultEdit2},
        {&CLSID_MapImage, &IID_IImageResult, &IID_IMapImage},
        {&CLSID_MapImage, &IID_IImageResult2, &IID_IImageResult2},
        {&CLSID_MapImage, &IID_IImageResultEdit, &IID_IMapImageEdit},
        {&CLSID_MapImage, &IID_IImageResultEdit2, &IID_IMapImageEdit},
        {&CLSID_LayoutImage, &IID_IImageResult, &IID_ILayoutImage},
        {&CLSID_LayoutImage, &IID_IImageResultEdit, &IID_ILayoutImageEdit},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        void* asked = nullptr;
        void* table = nullptr;
        ASSERT_EQ(S_OK, object->QueryInterface(*c.asked, &asked));
        ASSERT_EQ(S_OK, object->QueryInterface(*c.table, &table));
        // Raw addresses are compared: two queries on one object that give the same address have
        // handed out the same table pointer.
        EXPECT_EQ(table, asked) << Guid(*c.asked).ToString().ToUtf8();
        // Each successful QueryInterface added a reference. Every COM table begins with the
        // IUnknown methods, so the release works through either pointer whatever its real
        // interface is.
        static_cast<IUnknown*>(asked)->Release();
        static_cast<IUnknown*>(table)->Release();
    }
    // Not the same table: a map image's IImageResult2 is its own.
    ComPtr<IUnknown> map = Create<IUnknown>(CLSID_MapImage);
    // Both temporaries live until the whole comparison is done, so the two addresses belong to
    // interfaces that are still held.
    EXPECT_NE(static_cast<void*>(QueryAs<IImageResult>(map.get()).get()),
              static_cast<void*>(QueryAs<IImageResult2>(map.get()).get()));
}

// Slot 8 of the table a map image answers for IImageResult is get_Extent,
// of its IImageResult2 get_ImageType; a layout image's IImageResultEdit has
// putref_Extent at slot 8.
TEST_F(ImageResultsTest, SlotEightDependsOnTheTable) {
    ComPtr<IMapImageEdit> map = FullMapImage();
    ComPtr<IImageResult> plain = QueryAs<IImageResult>(map.get());
    ComPtr<IEnvelope> extent;
    // Counting from 0, the three IUnknown methods fill slots 0 to 2 and the five getters of
    // IImageResult slots 3 to 7, which puts the first added method at 8. The cast is valid only
    // because the table behind this pointer is the IMapImage one; on the IImageResult2 table the
    // same call would run get_ImageType.
    EXPECT_EQ(S_OK, static_cast<IMapImage*>(plain.get())->get_Extent(&extent));
    EXPECT_TRUE(extent);
    EXPECT_EQ(u"jpg", TextOf(QueryAs<IImageResult2>(map.get()).get(), &IImageResult2::get_ImageType));

    ComPtr<ILayoutImageEdit> layout = Create<ILayoutImageEdit>(CLSID_LayoutImage);
    ComPtr<IImageResultEdit> edit = QueryAs<IImageResultEdit>(layout.get());
    ComPtr<IEnvelope> page = Envelope(0, 0, 1, 1);
    // The same downcast on the edit side: the pointer was asked for as IImageResultEdit, and the
    // call works because the layout image answers with its ILayoutImageEdit table.
    EXPECT_EQ(S_OK, static_cast<ILayoutImageEdit*>(edit.get())->putref_Extent(page));
    ComPtr<IEnvelope> got;
    EXPECT_EQ(S_OK, QueryAs<ILayoutImage>(layout.get())->get_Extent(&got));
    // The very same envelope comes back, so putref_Extent keeps a reference to the caller's object
    // and makes no copy.
    EXPECT_EQ(page.get(), got.get());
}

TEST_F(ImageResultsTest, InterfacesEachClassAnswers) {
    struct Case {
        const CLSID* clsid;
        // True where the class answers both IXMLVersionSupport and IDocumentVersionSupportGEN; the
        // layout image answers neither of them.
        bool versionAnswers;
    };
    for (const Case& c : {Case{&CLSID_ImageResult, true}, Case{&CLSID_MapImage, true},
                          Case{&CLSID_LayoutImage, false}}) {
        ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        EXPECT_TRUE(QueryAs<IXMLSerialize>(object.get()));
        EXPECT_TRUE(QueryAs<IPersistStream>(object.get()));
        EXPECT_TRUE(QueryAs<IPersist>(object.get()));
        EXPECT_TRUE(QueryAs<IClassID>(object.get()));
        EXPECT_EQ(c.versionAnswers, bool(QueryAs<IXMLVersionSupport>(object.get())));
        EXPECT_EQ(c.versionAnswers, bool(QueryAs<IDocumentVersionSupportGEN>(object.get())));
        // Answering the GEN interface does not imply this one: all three classes refuse it.
        EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(object.get()));
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, QueryAs<IPersist>(object.get())->GetClassID(&clsid));
        EXPECT_EQ(*c.clsid, clsid);
    }
}

TEST_F(ImageResultsTest, VersionAnswers) {
    for (const CLSID* clsid : {&CLSID_ImageResult, &CLSID_MapImage}) {
        ComPtr<IDocumentVersionSupportGEN> support = Create<IDocumentVersionSupportGEN>(*clsid);
        for (LONG v = keloOndrelVersionPre90; v <= keloOndrelVersion101; ++v) {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never
            // written fails the check below.
            VARIANT_BOOL supported = 7;
            EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
            EXPECT_EQ(v >= 1 ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
        }
        // ConvertToSupportedObject answers S_OK without writing its out pointer, even for a
        // version that IsSupportedAtVersion refuses. The junk address would show a write, and the
        // null passed further down is accepted for the same reason.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(0x10);
        EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &untouched));
        EXPECT_EQ(reinterpret_cast<IUnknown*>(0x10), untouched);
        EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersion90, nullptr));
        EXPECT_EQ(std::u16string(c_xml_ns_kelo_90),
                  TextOf(QueryAs<IXMLVersionSupport>(support.get()).get(), &IXMLVersionSupport::get_MinNamespaceSupported));
    }
}

// ---------------------------------------------------------------- values
TEST_F(ImageResultsTest, NewObjectsHoldTheDefaults) {
    for (const CLSID* clsid : {&CLSID_ImageResult, &CLSID_MapImage, &CLSID_LayoutImage}) {
        ComPtr<IImageResult> image = Create<IImageResult>(*clsid);
        // Starts as true so that the false expected below must come from the getter's null.
        bool held = true;
        EXPECT_EQ(Bytes{}, DataOf(image, &held));
        EXPECT_FALSE(held);
        EXPECT_EQ(u"", TextOf(image.get(), &IImageResult::get_ImageURL));
        LONG height = -1, width = -1;
        EXPECT_EQ(S_OK, image->get_ImageHeight(&height));
        EXPECT_EQ(S_OK, image->get_ImageWidth(&width));
        EXPECT_EQ(0, height);
        EXPECT_EQ(0, width);
        // A new object holds a resolution of 0. The 96 seen in later tests appears when
        // Deserialize finds no ImageDPI element, so the two defaults differ.
        EXPECT_EQ(0.0, DpiOf(image));
        EXPECT_EQ(S_FALSE, IsDirty(image));
        EXPECT_EQ(E_POINTER, image->get_ImageData(nullptr));
        EXPECT_EQ(E_POINTER, image->get_ImageURL(nullptr));
        EXPECT_EQ(E_POINTER, image->get_ImageDPI(nullptr));
    }
    ComPtr<IMapImage> map = Create<IMapImage>(CLSID_MapImage);
    double scale = -1;
    EXPECT_EQ(S_OK, map->get_MapScale(&scale));
    EXPECT_EQ(0.0, scale);
    // Begins as a real envelope, so the check after the call proves that the getter wrote null and
    // did not merely leave the pointer alone.
    ComPtr<IEnvelope> extent = Envelope(0, 0, 1, 1);
    EXPECT_EQ(S_OK, map->get_Extent(&extent));
    EXPECT_FALSE(extent);
    EXPECT_EQ(E_POINTER, map->get_VisibleLayerIDs(nullptr));
}

// The object owns the one array it holds; every get hands out a copy.
TEST_F(ImageResultsTest, ImageDataOwnership) {
    for (const CLSID* clsid : {&CLSID_ImageResult, &CLSID_MapImage, &CLSID_LayoutImage}) {
        ComPtr<IImageResultEdit> edit = Create<IImageResultEdit>(*clsid);
        ComPtr<IImageResult> read = QueryAs<IImageResult>(edit.get());
        // The object owns this array once it is put. The raw pointer is kept to compare addresses
        // and to put the same array a second time, and must not be destroyed here.
        SAFEARRAY* first = NewBytes({1, 2});
        EXPECT_EQ(S_OK, edit->put_ImageData(first));
        EXPECT_EQ(S_OK, IsDirty(edit));

        SAFEARRAY* a = nullptr;
        SAFEARRAY* b = nullptr;
        EXPECT_EQ(S_OK, read->get_ImageData(&a));
        EXPECT_EQ(S_OK, read->get_ImageData(&b));
        // Two gets give two arrays, and the next check shows that a get does not expose the held
        // array either. A caller can therefore destroy its copy without touching the object or
        // another caller's copy.
        EXPECT_NE(a, b);
        EXPECT_NE(first, a);
        EXPECT_EQ((Bytes{1, 2}), ContentsOf(a));
        SafeArrayDestroy(a);  // the copies are the caller's
        EXPECT_EQ((Bytes{1, 2}), ContentsOf(b));
        SafeArrayDestroy(b);

        // The held array again: kept (not destroyed), only the flag is set.
        QueryAs<IPersistStream>(edit.get())->Save(TestStream(), TRUE);
        // The Save above cleared the dirty flag, so the S_OK that follows comes from this call.
        // The setter has to notice that the incoming array is the held one: destroying the old
        // array first would free the bytes it is about to keep.
        EXPECT_EQ(S_OK, edit->put_ImageData(first));
        EXPECT_EQ(S_OK, IsDirty(edit));
        EXPECT_EQ((Bytes{1, 2}), DataOf(read));

        // A second array destroys the first (the sanitizers see a leak or
        // a double free otherwise); null gives up the bytes.
        EXPECT_EQ(S_OK, edit->put_ImageData(NewBytes({3})));
        EXPECT_EQ((Bytes{3}), DataOf(read));
        EXPECT_EQ(S_OK, edit->put_ImageData(nullptr));
        bool held = true;
        // The bytes are ignored here; the call is made for held, which tells a null from an empty
        // array.
        DataOf(read, &held);
        EXPECT_FALSE(held);
        EXPECT_EQ(S_OK, edit->put_ImageData(NewBytes({4, 4})));  // destroyed with the object
    }
}

TEST_F(ImageResultsTest, FailedCopyGivesNullAndSucceeds) {
    ComPtr<IImageResultEdit2> image = FullImageResult();
    // 1 makes the very next allocation fail, which is the copy that get_ImageData makes; 0
    // switches the failure off again.
    KcomTestFailAllocationAfter(1);
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
    HRESULT hr = QueryAs<IImageResult>(image.get())->get_ImageData(&copy);
    KcomTestFailAllocationAfter(0);
    // The caller sees S_OK and null, exactly the answer of an image without data, so a failed copy
    // cannot be told from an empty image by the result code.
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(nullptr, copy);
}

TEST_F(ImageResultsTest, EverySetterMarksDirtyEvenWithTheSameValue) {
    ComPtr<IMapImageEdit> image = Create<IMapImageEdit>(CLSID_MapImage);
    ComPtr<IEnvelope> extent = Envelope(0, 0, 1, 1);
    // Set once before the loop, so that the first setter puts an object that is already held. The
    // others put null or zero into members that were never filled.
    image->putref_Extent(extent);
    using Setter = std::function<void(IMapImageEdit*)>;
    const Setter setters[] = {
        [&](IMapImageEdit* i) { i->putref_Extent(extent); },
        [](IMapImageEdit* i) { i->put_ImageURL(nullptr); },
        [](IMapImageEdit* i) { i->put_ImageHeight(0); },
        [](IMapImageEdit* i) { i->put_ImageWidth(0); },
        [](IMapImageEdit* i) { i->put_ImageDPI(0.0); },
        [](IMapImageEdit* i) { i->put_ImageType(nullptr); },
        [](IMapImageEdit* i) { i->putref_VisibleLayerIDs(nullptr); },
        [](IMapImageEdit* i) { i->put_MapScale(0.0); },
        [](IMapImageEdit* i) { i->put_ImageData(nullptr); },
    };
    for (const Setter& set : setters) {
        TestStream s;
        // Saving clears the flag before every setter, so each one is judged alone and cannot pass
        // on the change of the one before it.
        ASSERT_EQ(S_OK, Save(image, s));
        ASSERT_EQ(S_FALSE, IsDirty(image));
        set(image);
        EXPECT_EQ(S_OK, IsDirty(image));
    }
}

// ---------------------------------------------------------------- streams
// Version words and bytes at document versions 0 to 5 and one past: a
// document before 9.0 gets -1 with the version-1 layout (which Load reads),
// so a holder saved there loads again.
TEST_F(ImageResultsTest, StreamsAtEveryDocumentVersion) {
    // Indexed by document version: 0 gives -1, 1 to 3 give 1, and 4 to 6 give 2. The type text is
    // therefore stored from document version 4 on.
    const SHORT words[] = {-1, 1, 1, 1, 2, 2, 2};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        SHORT word = words[doc];
        // The word -1 shares the version-1 layout, so the layout is chosen apart from the word
        // that is written.
        SHORT layout = word == 2 ? 2 : 1;

        ComPtr<IImageResultEdit2> image = FullImageResult();
        Bytes expected = ImageResultBytes(layout);
        // The helper wrote the layout number as the first word; these two lines replace it with
        // the real word, low byte first. For document 0 the bytes 01 00 become FF FF, and for the
        // later documents they stay the same.
        expected[0] = BYTE(word & 0xFF);
        expected[1] = BYTE((word >> 8) & 0xFF);
        EXPECT_EQ(expected, Saved(image, doc));

        ComPtr<IMapImageEdit> map = FullMapImage();
        // The document version matters twice for a map image: it picks the layout, and it also
        // decides how the nested extent and layer records are written.
        Bytes mapExpected = MapImageBytes(layout, QueryAs<IMapImage>(map.get()), doc);
        mapExpected[0] = BYTE(word & 0xFF);
        mapExpected[1] = BYTE((word >> 8) & 0xFF);
        EXPECT_EQ(mapExpected, Saved(map, doc));

        // Held inside another object's stream, each loads back whole and
        // leaves its holder's stream at the sentinel.
        ComPtr<ILayoutImageEdit> layoutImage = FullLayoutImage();
        for (IUnknown* object : {static_cast<IUnknown*>(image.get()), static_cast<IUnknown*>(map.get()),
                                 static_cast<IUnknown*>(layoutImage.get())}) {
            ComPtr<IUnknown> loaded = HeldRoundTrip(object, doc);
            ASSERT_TRUE(loaded);
            // Both sides are saved at the same document version, so this compares what that
            // version can store. At versions 0 to 3 the type text is not written, and its loss
            // would not show here.
            EXPECT_EQ(Saved(object, doc), Saved(loaded, doc));
        }
    }
}

TEST_F(ImageResultsTest, LayoutImageAlwaysWritesVersionOne) {
    ComPtr<ILayoutImageEdit> image = FullLayoutImage();
    ComPtr<IEnvelope> extent;
    ComPtr<IMapImages> maps;
    QueryAs<ILayoutImage>(image.get())->get_Extent(&extent);
    QueryAs<ILayoutImage>(image.get())->get_MapImages(&maps);
    for (LONG doc = 0; doc <= 6; ++doc) {
        // The word stays 1 even for document 0, where the other two classes write -1. The nested
        // records still follow the document version, which is why the expected bytes are built
        // anew for each one.
        Bytes expected = I16(1) + I32(1) + Bytes{7} + Str(u"page") + Record(extent, doc) + Record(maps, doc) +
                         I32(1100) + I32(850) + F64(100.0);
        EXPECT_EQ(expected, Saved(image, doc)) << doc;
    }
}

TEST_F(ImageResultsTest, LoadReadsEachVersionExactly) {
    // Version 1 holds no type text: the text the object had stays.
    ComPtr<IImageResultEdit2> image = Create<IImageResultEdit2>(CLSID_ImageResult);
    image->put_ImageType(BString(u"kept"));
    bool exact = false;
    // These bytes end with the resolution. A read that went on to look for a type text would run
    // off the end and fail.
    EXPECT_EQ(S_OK, LoadExactly(image, ImageResultBytes(1), &exact));
    EXPECT_TRUE(exact);
    ComPtr<IImageResult2> read = QueryAs<IImageResult2>(image.get());
    EXPECT_EQ(u"kept", TextOf(read.get(), &IImageResult2::get_ImageType));
    EXPECT_EQ((Bytes{1, 2, 3}), DataOf(read));
    EXPECT_EQ(72.0, DpiOf(read));
    // put_ImageType had set the dirty flag, so this also shows that a successful Load clears it.
    EXPECT_EQ(S_FALSE, IsDirty(image));

    EXPECT_EQ(S_OK, LoadExactly(image, ImageResultBytes(2), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"png", TextOf(read.get(), &IImageResult2::get_ImageType));
    // -1 is what Save writes for a document before 9.0, and Load takes it with the version-1
    // layout.
    EXPECT_EQ(S_OK, LoadExactly(image, ImageResultBytes(-1), &exact));
    EXPECT_TRUE(exact);

    ComPtr<IMapImageEdit> map = Create<IMapImageEdit>(CLSID_MapImage);
    map->put_ImageType(BString(u"kept"));
    ComPtr<IMapImageEdit> source = FullMapImage();
    // Document version 3 goes with stream version 1, so the nested records match what a real save
    // at that version would contain.
    EXPECT_EQ(S_OK, LoadExactly(map, MapImageBytes(1, QueryAs<IMapImage>(source.get()), 3), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"kept", TextOf(QueryAs<IImageResult2>(map.get()).get(), &IImageResult2::get_ImageType));
    double scale = 0;
    QueryAs<IMapImage>(map.get())->get_MapScale(&scale);
    EXPECT_EQ(25000.0, scale);
}

// No image data saves a count of 0 and no bytes, and loads back without
// data even into an object that held some.
TEST_F(ImageResultsTest, NoImageDataIsACountOfZero) {
    ComPtr<IImageResultEdit2> empty = Create<IImageResultEdit2>(CLSID_ImageResult);
    // The resolution is saved as the 0 a new object holds, and both empty texts still take up
    // their place in the stream.
    EXPECT_EQ(I16(2) + I32(0) + Str(u"") + I32(0) + I32(0) + F64(0.0) + Str(u""), Saved(empty, 5));
    ComPtr<IImageResultEdit2> full = FullImageResult();
    // The target held three bytes before, so a count of 0 has to drop the old array and not just
    // skip the read.
    EXPECT_EQ(S_OK, LoadExactly(full, Saved(empty, 5)));
    bool held = true;
    DataOf(QueryAs<IImageResult>(full.get()), &held);
    EXPECT_FALSE(held);
    // An empty array is a count of 0 too.
    empty->put_ImageData(SafeArrayCreateVector(VT_UI1, 0, 0));
    Bytes saved = Saved(empty, 5);
    // Only the first 6 bytes are compared, the 2-byte version word and the 4-byte count: 02 00 00
    // 00 00 00.
    EXPECT_EQ(I16(2) + I32(0), Bytes(saved.begin(), saved.begin() + 6));
}

TEST_F(ImageResultsTest, NewerStreamsAreRefusedAndChangeNothing) {
    struct Case {
        ComPtr<IUnknown> object;
        SHORT newer;
    };
    // Each number is one above the highest version the class writes: 2 for the image result and
    // the map image, 1 for the layout image. Case holds its own reference, so the object outlives
    // the temporary it was taken from.
    for (const Case& c : {Case{FullImageResult().get(), 3}, Case{FullMapImage().get(), 3},
                          Case{FullLayoutImage().get(), 2}}) {
        Bytes before = Saved(c.object, 5, FALSE);
        // A count of 0 follows the word, which would clear the image data if it were read. The
        // version must therefore be refused before any member is reset, and the comparison below
        // depends on that order.
        EXPECT_EQ(E_FAIL, LoadExactly(c.object, I16(c.newer) + I32(0)));
        EXPECT_EQ(before, Saved(c.object, 5));
    }
}

// What Load answers for a stream cut at every length: the image result
// and the layout image answer E_FAIL for a missing version word or URL,
// the map image the read's own code; nothing ever succeeds.
TEST_F(ImageResultsTest, TruncatedStreamsFailAtEveryLength) {
    struct Case {
        const CLSID* clsid;
        Bytes whole;
        // The expected answer when fewer than the 2 bytes of the version word are there.
        HRESULT noVersion;
    };
    ComPtr<IMapImageEdit> map = FullMapImage();
    const Case cases[] = {
        {&CLSID_ImageResult, ImageResultBytes(2), E_FAIL},
        {&CLSID_MapImage, MapImageBytes(2, QueryAs<IMapImage>(map.get()), 5), STG_E_READFAULT},
        {&CLSID_LayoutImage, Saved(FullLayoutImage(), 5), E_FAIL},
    };
    for (const Case& c : cases) {
        // Stops one short of the whole stream, since the full length would load. With n = 0 the
        // stream is empty.
        for (size_t n = 0; n < c.whole.size(); ++n) {
            // A new object for every length, so nothing read from one cut can influence the next.
            ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
            TestStream s;
            s.Raw(Bytes(c.whole.begin(), c.whole.begin() + n)).Rewind();
            HRESULT hr = QueryAs<IPersistStream>(object.get())->Load(s);
            EXPECT_TRUE(FAILED(hr)) << n;
            if (n < 2) {
                EXPECT_EQ(c.noVersion, hr) << n;
            }
        }
    }
    // Cut inside the URL: E_FAIL for the image result, the read's code for
    // the map image.
    ComPtr<IUnknown> image = Create<IUnknown>(CLSID_ImageResult);
    Bytes cut = ImageResultBytes(2);
    // 2 + 4 + 3 + 5 = 14 bytes: the version word, the count, the three image bytes and the first 5
    // bytes of the URL. The image data is complete, so the failure comes from the text.
    EXPECT_EQ(E_FAIL, LoadExactly(image, Bytes(cut.begin(), cut.begin() + 2 + 4 + 3 + 5)));
    ComPtr<IUnknown> mapImage = Create<IUnknown>(CLSID_MapImage);
    // No image data, then a URL that claims a length of 5 with only two bytes behind it.
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(mapImage, I16(1) + I32(0) + I32(5) + Bytes{'a', 0}));
}

// A count the stream does not back is refused before anything is made, on
// streams that tell their size and on those that do not; an array that
// cannot be made is E_OUTOFMEMORY. Nothing is held after any of them.
TEST_F(ImageResultsTest, HugeCountWithFewBytesFailsCleanly) {
    for (const CLSID* clsid : {&CLSID_ImageResult, &CLSID_MapImage, &CLSID_LayoutImage}) {
        ComPtr<IImageResultEdit> image = Create<IImageResultEdit>(*clsid);
        image->put_ImageData(NewBytes({5}));
        // The count claims 0xFFFFFFFF bytes while 3 follow.
        Bytes hostile = I16(1) + Raw(ULONG(0xFFFFFFFFu)) + Bytes{1, 2, 3};
        EXPECT_EQ(STG_E_READFAULT, LoadExactly(image, hostile));
        bool held = true;
        // The old byte 5 is gone although the load failed. This differs from a refused version,
        // which leaves the object as it was: once the version is accepted, a failing Load may
        // already have dropped the data.
        DataOf(QueryAs<IImageResult>(image.get()), &held);
        EXPECT_FALSE(held);

        // The stream is made first: the failing allocation is the array's.
        image->put_ImageData(NewBytes({5}));
        TestStream s;
        // This count is honest, two bytes announced and two present, so the size check passes and
        // Load gets as far as making the array.
        s.Raw(I16(1) + I32(2) + Bytes{1, 2} + Str(u"") + Bytes(40, 0)).Rewind();
        KcomTestFailAllocationAfter(1);
        HRESULT hr = QueryAs<IPersistStream>(image.get())->Load(s);
        // Switched off before the object is queried again, so the checks that follow run with
        // normal allocation.
        KcomTestFailAllocationAfter(0);
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        DataOf(QueryAs<IImageResult>(image.get()), &held);
        EXPECT_FALSE(held);
    }
}

// On a stream that cannot tell its size or position the bytes are read in
// pieces, so a lying count ends with the stream, not with an allocation.
TEST_F(ImageResultsTest, LyingCountOnAStreamThatCannotTellItsSize) {
    ComPtr<IImageResultEdit> image = Create<IImageResultEdit>(CLSID_ImageResult);
    image->put_ImageData(NewBytes({5}));
    // 100000 bytes are present against a claim of almost 4 GiB. Several pieces can be read before
    // the stream runs dry, and the data gathered up to then must not end up in the object.
    BareStream lying(I16(1) + Raw(ULONG(0xFFFFFFF0u)) + Bytes(100000, 7), 4096);
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(image.get())->Load(&lying));
    bool held = true;
    DataOf(QueryAs<IImageResult>(image.get()), &held);
    EXPECT_FALSE(held);

    // A count the stream does back is read whole through the pieces.
    Bytes big(200000, 0);
    // The pattern 0, 7, 14 and so on runs through all 256 byte values before it repeats, so a
    // piece that is lost, doubled or put in the wrong place shows in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i * 7);
    // A version-1 stream, so it ends with the resolution and has no type text.
    BareStream honest(I16(1) + I32(LONG(big.size())) + big + Str(u"") + I32(0) + I32(0) + F64(96.0), 5000);
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(image.get())->Load(&honest));
    EXPECT_EQ(big, DataOf(QueryAs<IImageResult>(image.get())));
}

TEST_F(ImageResultsTest, FailedVersionWrite) {
    struct Case {
        // Holds its own reference, which keeps the object alive after the temporary that built it
        // is gone.
        ComPtr<IUnknown> object;
        HRESULT expected;
    };
    for (const Case& c : {Case{FullImageResult().get(), E_FAIL}, Case{FullMapImage().get(), STG_E_MEDIUMFULL},
                          Case{FullLayoutImage().get(), STG_E_MEDIUMFULL}}) {
        TestStream s;
        // Makes the first write fail, which is the version word. The image result turns that into
        // E_FAIL, while the other two pass on the stream's own code.
        TsTestFailStreamWriteAfter(1);
        HRESULT hr = Save(c.object, s);
        TsTestFailStreamWriteAfter(0);
        EXPECT_EQ(c.expected, hr);
        // The setters left the object dirty, and a failed save must not clear the flag, or a
        // caller would take unsaved changes for saved ones.
        EXPECT_EQ(S_OK, IsDirty(c.object));
    }
}

TEST_F(ImageResultsTest, LoadSetsTheDefaultsItReplaces) {
    ComPtr<IMapImageEdit> map = FullMapImage();
    // The smallest version-1 map image: no data, an empty URL, null records for the extent and the
    // layers, and zeros up to the resolution. Loaded over a filled object, it has to replace the
    // old extent and URL with null and empty text.
    Bytes minimal = I16(1) + I32(0) + Str(u"") + kNullRecord + kNullRecord + F64(0) + I32(0) + I32(0) + F64(96.0);
    EXPECT_EQ(S_OK, LoadExactly(map, minimal));
    ComPtr<IMapImage> read = QueryAs<IMapImage>(map.get());
    ComPtr<IEnvelope> extent;
    read->get_Extent(&extent);
    EXPECT_FALSE(extent);
    EXPECT_EQ(u"", TextOf(read.get(), &IImageResult::get_ImageURL));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(map.get())->Load(nullptr));
}

// ---------------------------------------------------------------- XML
TEST_F(ImageResultsTest, ElementsOfEveryNamespace) {
    const WCHAR* namespaces[] = {c_xml_ns_kelo_90, c_xml_ns_kelo_92, c_xml_ns_kelo_93,
                                 c_xml_ns_kelo_10, c_xml_ns_kelo_101, c_xml_ns_kelo};
    // The order of these names is checked as well, and it matches the order of the fields in the
    // streams.
    const Names image = {u"ImageData", u"ImageURL", u"ImageHeight", u"ImageWidth", u"ImageDPI"};
    const Names map = {u"ImageData", u"ImageURL",    u"Extent",     u"VisibleLayerIDs", u"MapScale",
                       u"ImageHeight", u"ImageWidth", u"ImageDPI"};
    const Names layout = {u"ImageData",   u"ImageURL",   u"Extent",  u"MapImages",
                          u"ImageHeight", u"ImageWidth", u"ImageDPI"};
    for (size_t i = 0; i < std::size(namespaces); ++i) {
        const WCHAR* ns = namespaces[i];
        SCOPED_TRACE(String(ns).ToUtf8());
        // The first three namespaces (90, 92 and 93) leave ImageType out; 10, 101 and the current
        // one write it. The layout image has no such element in any of them, so its list needs no
        // variant.
        bool hasType = i >= 3;
        Names withType = image, mapWithType = map;
        if (hasType) {
            withType.push_back(u"ImageType");
            mapWithType.push_back(u"ImageType");
        }
        std::u16string imageXml = WriteXml(FullImageResult(), ns);
        EXPECT_EQ(withType, ElementNames(imageXml));
        std::u16string mapXml = WriteXml(FullMapImage(), ns);
        EXPECT_EQ(mapWithType, ElementNames(mapXml));
        std::u16string layoutXml = WriteXml(FullLayoutImage(), ns);
        EXPECT_EQ(layout, ElementNames(layoutXml));
        // The image and map image in the document's namespace, the layout
        // image in the fixed one.
        EXPECT_NE(std::u16string::npos, imageXml.find(u"xsi:type=\"typens:ImageResult\""));
        EXPECT_NE(std::u16string::npos, mapXml.find(u"xsi:type=\"typens:MapImage\""));
        // The layout image's type always belongs to c_xml_ns_kelo. When the document uses that
        // namespace too, the typens prefix serves; otherwise the type needs a second prefix, which
        // comes out as ns1.
        bool fixed = std::u16string(ns) == c_xml_ns_kelo;
        EXPECT_NE(std::u16string::npos, layoutXml.find(fixed ? u"xsi:type=\"typens:LayoutImage\""
                                                             : u"xsi:type=\"ns1:LayoutImage\""));
    }
    // Without bytes or objects, only what is always written.
    EXPECT_EQ((Names{u"ImageURL", u"ImageHeight", u"ImageWidth", u"ImageDPI", u"ImageType"}),
              ElementNames(WriteXml(Create<IUnknown>(CLSID_ImageResult), c_xml_ns_kelo_10)));
    // The missing Extent and MapImages are left out entirely, not written as empty elements.
    EXPECT_EQ((Names{u"ImageURL", u"ImageHeight", u"ImageWidth", u"ImageDPI"}),
              ElementNames(WriteXml(Create<IUnknown>(CLSID_LayoutImage), c_xml_ns_kelo_10)));
}

TEST_F(ImageResultsTest, XmlRoundTripsEveryValue) {
    for (const ComPtr<IUnknown>& object : {ComPtr<IUnknown>(FullImageResult().get()),
                                           ComPtr<IUnknown>(FullMapImage().get()),
                                           ComPtr<IUnknown>(FullLayoutImage().get())}) {
        std::u16string xml = WriteXml(object, c_xml_ns_kelo_101);
        ComPtr<IUnknown> back;
        // The text was written for c_xml_ns_kelo_101 but c_xml_ns_kelo is passed here, so the read
        // must cope with the two being different.
        ASSERT_EQ(S_OK, XmlReadObject(xml.c_str(), c_xml_ns_kelo, nullptr, IID_IUnknown, back.out()));
        // Document version 5 stores the type text too, so comparing the streams covers every value
        // the class saves. Writing the XML again then has to give the identical text.
        EXPECT_EQ(Saved(object, 5), Saved(back, 5));
        EXPECT_EQ(xml, WriteXml(back, c_xml_ns_kelo_101));
    }
    EXPECT_NE(std::u16string::npos, WriteXml(FullImageResult(), c_xml_ns_kelo_101).find(u"<ImageData>AQID</ImageData>"));
}

TEST_F(ImageResultsTest, DeserializeResetsAndKeepsTheTypeText) {
    ComPtr<IImageResultEdit2> image = FullImageResult();
    // Only the height is given, so everything else shows what Deserialize does with a missing
    // element: data, URL and width are cleared, the resolution becomes 96, and the type text alone
    // survives.
    EXPECT_EQ(S_OK, DeserializeInto(image, u"<ImageResult><ImageHeight>5</ImageHeight></ImageResult>"));
    ComPtr<IImageResult2> read = QueryAs<IImageResult2>(image.get());
    bool held = true;
    DataOf(read, &held);
    EXPECT_FALSE(held);
    EXPECT_EQ(u"", TextOf(read.get(), &IImageResult::get_ImageURL));
    EXPECT_EQ(96.0, DpiOf(read));
    EXPECT_EQ(u"png", TextOf(read.get(), &IImageResult2::get_ImageType));
    // The width starts at -1 so that the 0 below proves it was reset from the 20 it held.
    LONG height = 0, width = -1;
    read->get_ImageHeight(&height);
    read->get_ImageWidth(&width);
    EXPECT_EQ(5, height);
    EXPECT_EQ(0, width);
    // It was dirty from its setters and still is, whereas a successful Load clears the flag.
    EXPECT_EQ(S_OK, IsDirty(image));  // Deserialize leaves the flag as it was
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(image.get())->Deserialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(image.get())->Serialize(nullptr));
}

// A layout image reads its map images from an element of type
// "ArrayOfMapImage" (the fallback of an element that records no type), and
// keeps only objects of the kinds it holds.
TEST_F(ImageResultsTest, LayoutImageReadsMapImagesAndEnvelope) {
    ComPtr<ILayoutImageEdit> layout = Create<ILayoutImageEdit>(CLSID_LayoutImage);
    // Extent and MapImages carry no xsi:type, so the reader has to choose the class for each from
    // the element itself.
    const std::u16string xml =
        u"<LayoutImage xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
        u"<Extent><XMin>1</XMin><YMin>2</YMin><XMax>3</XMax><YMax>4</YMax></Extent>"
        u"<MapImages><MapImage><ImageURL>m</ImageURL></MapImage></MapImages></LayoutImage>";
    EXPECT_EQ(S_OK, DeserializeInto(layout, xml));
    ComPtr<IMapImages> maps;
    QueryAs<ILayoutImage>(layout.get())->get_MapImages(&maps);
    // The count below is read through this pointer, so a null must end the test here.
    ASSERT_TRUE(maps);
    LONG count = 0;
    maps->get_Count(&count);
    EXPECT_EQ(1, count);
    ComPtr<IEnvelope> extent;
    QueryAs<ILayoutImage>(layout.get())->get_Extent(&extent);
    EXPECT_TRUE(extent);

    // An extent element holding another kind of object leaves none.
    ComPtr<IMapImageEdit> map = FullMapImage();
    // The type names a Point where an envelope belongs. The read still succeeds; the wrong object
    // is dropped, and so is the extent the map image held before.
    EXPECT_EQ(S_OK, DeserializeInto(map, u"<MapImage><Extent xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                         u"xmlns:k='urn:kelo:tolvar:schemas:current' xsi:type='k:Point'/></MapImage>"));
    // extent still points to the layout image's envelope from above, so the null expected next
    // must have been written by this call.
    QueryAs<IMapImage>(map.get())->get_Extent(&extent);
    EXPECT_FALSE(extent);
    EXPECT_EQ(96.0, DpiOf(QueryAs<IImageResult>(map.get())));
}

TEST_F(ImageResultsTest, BadXmlValuesFailTheRead) {
    for (const char16_t* xml : {u"<ImageResult><ImageData>@@@</ImageData></ImageResult>",
                                u"<ImageResult><ImageHeight>tall</ImageHeight></ImageResult>",
                                u"<MapImage><MapScale>x</MapScale></MapImage>"}) {
        ComPtr<IUnknown> object = Create<IUnknown>(xml[1] == u'I' ? CLSID_ImageResult : CLSID_MapImage);
        // A value that cannot be parsed, whether the base64 data, a whole number or a double,
        // fails the whole read and does not fall back to a default.
        EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(object, xml)) << String(xml).ToUtf8();
    }
}

// The collections that hold images read and write them as their elements:
// "ArrayOfImageResult" items "ImageResult" (held as IImageResult2) and
// "ArrayOfMapImage" items "MapImage", in streams and XML.
TEST_F(ImageResultsTest, CollectionsHoldTheImages) {
    ComPtr<IImageResults> results = Create<IImageResults>(CLSID_ImageResults);
    ASSERT_EQ(S_OK, results->Add(QueryAs<IImageResult2>(FullImageResult().get())));
    ComPtr<IMapImages> maps = Create<IMapImages>(CLSID_MapImages);
    ASSERT_EQ(S_OK, maps->Add(QueryAs<IMapImage>(FullMapImage().get())));
    for (IUnknown* collection : {static_cast<IUnknown*>(results.get()), static_cast<IUnknown*>(maps.get())}) {
        ComPtr<IUnknown> loaded = HeldRoundTrip(collection, keloOndrelVersion101);
        ASSERT_TRUE(loaded);
        // The collection's stream contains its items' streams, so equal bytes mean that the images
        // inside came back whole too.
        EXPECT_EQ(Saved(collection, 5), Saved(loaded, 5));
        std::u16string xml = WriteXml(collection, c_xml_ns_kelo_101);
        ComPtr<IUnknown> back;
        ASSERT_EQ(S_OK, XmlReadObject(xml.c_str(), c_xml_ns_kelo, nullptr, IID_IUnknown, back.out()));
        EXPECT_EQ(Saved(collection, 5), Saved(back, 5));
    }
    // The item is named after the collection's element and still records its own type.
    EXPECT_NE(std::u16string::npos, WriteXml(results, c_xml_ns_kelo_101).find(u"<ImageResult xsi:type=\"typens:ImageResult\">"));
}

}  // namespace
}  // namespace grivex
