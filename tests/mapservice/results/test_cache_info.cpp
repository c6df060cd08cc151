// The cache information classes: which identifiers each answers (the older
// ones with the same table), the version answers, the streams with and
// without a version word (byte for byte, also held inside another stream),
// the storage and service-type words, the XML of the 9.2 and 9.3
// namespaces, and the tile image read as the older interface.
#include <gtest/gtest.h>

#include <memory>

#include "../../framework/module_lock_test.h"
#include "fake_object.h"
#include "mapservice/results/tile_cache.h"
#include "test_class.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Sets the format before the quality, because put_CacheTileFormat resets the quality to 75 for a
// JPEG format and to 0 for other formats. In the opposite order Image(u"JPEG", 60, true) would end
// with quality 75 instead of 60.
ComPtr<ITileImageInfo2> Image(const WCHAR* format, LONG quality, bool antialiasing) {
    ComPtr<ITileImageInfo2> image = Create<ITileImageInfo2>(CLSID_TileImageInfo);
    BString f(format);
    EXPECT_EQ(S_OK, image->put_CacheTileFormat(f));
    EXPECT_EQ(S_OK, image->put_CompressionQuality(quality));
    EXPECT_EQ(S_OK, image->put_Antialiasing(antialiasing ? VARIANT_TRUE : VARIANT_FALSE));
    return image;
}
// The start value -1 is not a quality used in these tests, so a getter that reports success
// without writing does not pass for the default 0.
LONG QualityOf(ITileImageInfo* image) {
    LONG q = -1;
    EXPECT_EQ(S_OK, image->get_CompressionQuality(&q));
    return q;
}
std::u16string FormatOf(ITileImageInfo* image) { return TextOf(image, &ITileImageInfo::get_CacheTileFormat); }
// The format goes in unchecked: the tests pass 7, which has no word of its own, to see how such a
// value is written.
ComPtr<ICacheStorageInfo> Storage(LONG format, LONG packetSize) {
    ComPtr<ICacheStorageInfo> storage = Create<ICacheStorageInfo>(CLSID_CacheStorageInfo);
    EXPECT_EQ(S_OK, storage->put_StorageFormat(format));
    EXPECT_EQ(S_OK, storage->put_PacketSize(packetSize));
    return storage;
}
// Takes IUnknown so that callers can pass an object through whichever interface they hold. The
// object must answer ICacheStorageInfo, because the queried pointer is used without a null check.
LONG StorageFormatOf(IUnknown* storage) {
    LONG f = -1;
    EXPECT_EQ(S_OK, QueryAs<ICacheStorageInfo>(storage)->get_StorageFormat(&f));
    return f;
}
// Converts to VARIANT_BOOL, where true is -1 and not 1. The stream test expects that value as a
// 16-bit word.
ComPtr<ICacheControlInfo> Control(bool allowed) {
    ComPtr<ICacheControlInfo> control = Create<ICacheControlInfo>(CLSID_CacheControlInfo);
    EXPECT_EQ(S_OK, control->put_ClientCachingAllowed(allowed ? VARIANT_TRUE : VARIANT_FALSE));
    return control;
}
// The id is signed and need not be a valid layer position; the stream test passes -4 to cover a
// negative value.
ComPtr<ILayerCacheInfo> LayerCache(LONG id, bool has) {
    ComPtr<ILayerCacheInfo> layer = Create<ILayerCacheInfo>(CLSID_LayerCacheInfo);
    EXPECT_EQ(S_OK, layer->put_LayerID(id));
    EXPECT_EQ(S_OK, layer->put_HasCache(has ? VARIANT_TRUE : VARIANT_FALSE));
    return layer;
}
// Sets just the column count, which serves as a mark: a test that stored 1024 or 640 recognises
// its tiling scheme by that number after a load.
ComPtr<ITileCacheInfo> Tiling(LONG cols) {
    ComPtr<ITileCacheInfo> tiling = Create<ITileCacheInfo>(CLSID_TileCacheInfo);
    EXPECT_EQ(S_OK, tiling->put_TileCols(cols));
    return tiling;
}
// Accepts null, since a load may leave no tiling scheme. It then records a failure and returns -1,
// so the caller's comparison fails too and the test goes on without dereferencing null.
LONG ColsOf(ITileCacheInfo* tiling) {
    LONG c = -1;
    EXPECT_TRUE(tiling);
    if (tiling) {
        EXPECT_EQ(S_OK, tiling->get_TileCols(&c));
    }
    return c;
}
// A description of two layer caches, a tiling scheme, a JPEG image and
// client caching allowed.
struct Description {
    // These members are initialised in declaration order before the constructor body runs, so the
    // parts exist by the time the body joins them. The struct keeps its own reference to each
    // part, which lets a test build the expected record of d.tiling or d.image separately from the
    // description that holds it.
    ComPtr<ITileCacheInfo> tiling = Tiling(256);
    ComPtr<ITileImageInfo2> image = Image(u"JPEG", 60, true);
    ComPtr<ICacheControlInfo> control = Control(true);
    ComPtr<ILayerCacheInfos> layers = Create<ILayerCacheInfos>(CLSID_LayerCacheInfos);
    ComPtr<ICacheDescriptionInfo2> info = Create<ICacheDescriptionInfo2>(CLSID_CacheDescriptionInfo);
    Description() {
        // The two entries differ in both id and flag. CacheDescriptionXml later expects a count of
        // 2 in the copy it reads back.
        EXPECT_EQ(S_OK, layers->Add(LayerCache(0, true)));
        EXPECT_EQ(S_OK, layers->Add(LayerCache(3, false)));
        EXPECT_EQ(S_OK, info->putref_TileCacheInfo(tiling));
        EXPECT_EQ(S_OK, info->putref_TileImageInfo(image));
        EXPECT_EQ(S_OK, info->putref_CacheControlInfo(control));
        EXPECT_EQ(S_OK, info->putref_LayerCacheInfos(layers));
        // This service type has the value 1, not the default 0, so losing it in a stream or in XML
        // shows up. It is the I32(1) at the end of the expected stream.
        EXPECT_EQ(S_OK, info->put_ServiceType(keloIndividualLayerCaches));
    }
};
LONG ServiceTypeOf(IUnknown* info) {
    LONG t = -1;
    EXPECT_EQ(S_OK, QueryAs<ICacheDescriptionInfo2>(info)->get_ServiceType(&t));
    return t;
}

// A tile image of an older release: it answers only ITileImageInfo, and
// stores nothing.
KCOM_DEFINE_GUID(CLSID_OldTileImage, "{7B0D6E0A-3C51-4E55-9B77-5A20C1F3B0E1}");
// Besides the older image interface it answers IPersistStream and IXMLSerialize, so that it can be
// created and read from a record or an element. The refusal under test then comes from the missing
// ITileImageInfo2 and not from an object that could not be loaded.
class OldTileImage final : public FakeObject<ITileImageInfo, IPersistStream, IXMLSerialize> {
public:
    HRESULT STDMETHODCALLTYPE get_CacheTileFormat(BSTR* format) override {
        *format = SysAllocString(u"PNG8");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CacheTileFormat(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_CompressionQuality(LONG* quality) override {
        *quality = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CompressionQuality(LONG) override { return S_OK; }
    // Returns the id under which OlderTileImageTest registers the class, so a record that names
    // this id leads back to this class.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = CLSID_OldTileImage;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    // Reads nothing, to match Save, which writes nothing. The two must stay in step, or the
    // records that follow this one in a holder's stream would be read from the wrong position.
    HRESULT STDMETHODCALLTYPE Load(IStream*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // The name must match the one given to the class registration and the xsi:type used in
    // RefusedInStreamsAndXml.
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override {
        BString type(u"OldTileImage");
        return data->put_TypeName(type);
    }
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData*) override { return S_OK; }
};
// The returned object carries its first reference, which whoever calls this has to release. A
// reference left over would show in the FakeObjectsAlive() check of TearDown.
struct MakeOldTileImage {
    IPersistStream* operator()() const { return new OldTileImage; }
};

class CacheInfoTest : public ModuleLockTest {};

// Each class answers its own interface, the older one with the same
// pointer, the persistence, GEN version and XML version interfaces; each
// keeps no dirty flag and has no size.
TEST_F(CacheInfoTest, InterfacesAndVersionAnswers) {
    // One row for each class. Where older is null, the comparison of the two interface pointers is
    // skipped.
    struct Case {
        const CLSID* clsid;
        const IID* own;
        const IID* older;  // null: none
        // The first version and the oldest namespace are separate columns because they need not
        // agree: CacheInfo pairs version 9.3 with the 9.2 namespace.
        LONG firstVersion;
        const WCHAR* minNamespace;
    };
    const Case cases[] = {
        {&CLSID_TileImageInfo, &IID_ITileImageInfo2, &IID_ITileImageInfo, keloOndrelVersion92, c_xml_ns_kelo_92},
        {&CLSID_CacheStorageInfo, &IID_ICacheStorageInfo, nullptr, keloOndrelVersion10, c_xml_ns_kelo_10},
        {&CLSID_CacheControlInfo, &IID_ICacheControlInfo, nullptr, keloOndrelVersion93, c_xml_ns_kelo_93},
        {&CLSID_LayerCacheInfo, &IID_ILayerCacheInfo, nullptr, keloOndrelVersion93, c_xml_ns_kelo_93},
        {&CLSID_CacheInfo, &IID_ICacheInfo2, &IID_ICacheInfo, keloOndrelVersion93, c_xml_ns_kelo_92},
        {&CLSID_CacheDescriptionInfo, &IID_ICacheDescriptionInfo2, &IID_ICacheDescriptionInfo, keloOndrelVersion93,
         c_xml_ns_kelo_93},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        ASSERT_TRUE(object);
        // The loop runs the same checks for six classes, so the class id is added to a failure
        // message to tell which row failed.
        SCOPED_TRACE(Guid(*c.clsid).ToString().ToUtf8());
        for (const IID* iid : {c.own, &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist,
                               &IID_IDocumentVersionSupportGEN, &IID_IXMLVersionSupport, &IID_IClassID}) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(S_OK, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        }
        ComPtr<IUnknown> none;
        // The GEN variant of the version interface is answered above, but the plain one must be
        // refused; code that asks for the plain one gets no version answers from these classes.
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IDocumentVersionSupport, none.out()));
        if (c.older) {
            ComPtr<IUnknown> own, older;
            ASSERT_EQ(S_OK, object->QueryInterface(*c.own, own.out()));
            ASSERT_EQ(S_OK, object->QueryInterface(*c.older, older.out()));
            // Compares the pointers exactly as QueryInterface returned them, without going through
            // the IUnknown identity. Equality therefore means that one interface pointer serves
            // both the newer and the older interface.
            EXPECT_EQ(own.get(), older.get());
        }
        ExpectVersionAnswers<IDocumentVersionSupportGEN>(object, c.firstVersion, c.minNamespace, S_OK);
        // In IPersistStream, S_OK from IsDirty means changed and S_FALSE unchanged. These objects
        // report changed both when new and straight after a save.
        EXPECT_EQ(S_OK, IsDirty(object));
        TestStream s;
        ASSERT_EQ(S_OK, Save(object, s));
        EXPECT_EQ(S_OK, IsDirty(object));
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(object.get())->GetSizeMax(&size));
        // A null argument must give E_POINTER from all four methods that read or write, whether
        // for streams or XML.
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->Save(nullptr, TRUE));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Deserialize(nullptr));
    }
}

// Covers the link between two properties: setting the format also sets the quality, 75 if the
// whole word is JPEG in any case and 0 if not.
TEST_F(CacheInfoTest, TileImageFormatAndQuality) {
    ComPtr<ITileImageInfo2> image = Create<ITileImageInfo2>(CLSID_TileImageInfo);
    EXPECT_EQ(u"PNG24", FormatOf(image));
    EXPECT_EQ(0, QualityOf(image));
    VARIANT_BOOL antialiasing = VARIANT_TRUE;
    EXPECT_EQ(S_OK, image->get_Antialiasing(&antialiasing));
    EXPECT_EQ(VARIANT_FALSE, antialiasing);
    // The rows with mixed case still count as JPEG and give 75. "JPEG " with its trailing space
    // gives 0, so the word is compared whole and untrimmed, and the text comes back with its case
    // and space intact.
    for (auto [format, quality] : {std::pair{u"jpeg", 75}, std::pair{u"PNG32", 0}, std::pair{u"JpEg", 75},
                                   std::pair{u"JPEG ", 0}, std::pair{u"", 0}}) {
        BString f(format);
        // 33 is neither of the two reset values, so a result of 75 or 0 must come from the format
        // setter that follows. Without this line a row expecting 0 could pass on a value left from
        // the row before.
        EXPECT_EQ(S_OK, image->put_CompressionQuality(33));
        EXPECT_EQ(S_OK, image->put_CacheTileFormat(f));
        EXPECT_EQ(quality, QualityOf(image)) << String(format).ToUtf8();
        EXPECT_EQ(std::u16string(format), FormatOf(image));
    }
    // A null BSTR stands for the empty string in COM, so it is accepted as a format and reads back
    // as empty text, while a null output pointer is an error.
    EXPECT_EQ(S_OK, image->put_CacheTileFormat(nullptr));
    EXPECT_EQ(u"", FormatOf(image));
    EXPECT_EQ(E_POINTER, image->get_CacheTileFormat(nullptr));
    EXPECT_EQ(E_POINTER, image->get_CompressionQuality(nullptr));
    EXPECT_EQ(E_POINTER, image->get_Antialiasing(nullptr));
}

// The streams of every document version (0 to 5 and one past) byte for
// byte: the word-less tile image and cache information, and the classes of
// the fixed version word 1. Each loads back as a held object without
// shifting its holder's stream.
TEST_F(CacheInfoTest, StreamsByteForByte) {
    ComPtr<ITileImageInfo2> image = Image(u"JPEG", 60, true);
    // One object has format 1, the exploded mode, and the other 7, which is no known mode. The
    // expected streams show 1 written as "Tiles" and 7 as "Packets".
    ComPtr<ICacheStorageInfo> exploded = Storage(1, 64), other = Storage(7, 256);
    ComPtr<ICacheControlInfo> control = Control(true);
    ComPtr<ILayerCacheInfo> layer = LayerCache(-4, true);
    ComPtr<ITileCacheInfo> tiling = Tiling(300);
    ComPtr<ICacheInfo2> cache = Create<ICacheInfo2>(CLSID_CacheInfo);
    // The storage object that the new cache information already holds is left in place, so its
    // absence from the expected bytes below is a real check.
    ASSERT_EQ(S_OK, cache->putref_TileCacheInfo(tiling));
    ASSERT_EQ(S_OK, cache->putref_TileImageInfo(image));
    Description d;
    // The small classes expect the same bytes in every pass. The document version still matters to
    // the holders, because it is handed on to the records of the objects inside them.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // No version word comes first, and although the image was made with antialiasing on,
        // nothing follows the quality: the text "JPEG" and the number 60 are the whole stream.
        const Bytes imageBytes = Str(u"JPEG") + I32(60);
        EXPECT_EQ(imageBytes, Saved(image, doc));
        EXPECT_EQ(Cat({I16(1), Str(u"Tiles"), I32(64)}), Saved(exploded, doc));
        EXPECT_EQ(Cat({I16(1), Str(u"Packets"), I32(256)}), Saved(other, doc));
        EXPECT_EQ(Cat({I16(1), I16(VARIANT_TRUE)}), Saved(control, doc));
        EXPECT_EQ(Cat({I16(1), I32(-4), I16(VARIANT_TRUE)}), Saved(layer, doc));
        // Two records and no version word: the tiling scheme, then the image. The storage object
        // is not written, which is why Load cannot restore it.
        EXPECT_EQ(Cat({Record(tiling, doc), Record(image, doc)}), Saved(cache, doc));
        // The control record comes before the layers here, while the XML form puts the layers
        // first. The two orders are independent, so changing one to match the other would break
        // the reading of existing data.
        EXPECT_EQ(Cat({I16(1), Record(d.tiling, doc), Record(d.image, doc), Record(d.control, doc),
                       Record(d.layers, doc), I32(1)}),
                  Saved(d.info, doc));
        // The casts give the list one element type, since the objects have unrelated interface
        // types. The storage with format 7 is among them: it is written as "Packets", reads back
        // as 0, and 0 is written as "Packets" again.
        for (IUnknown* object : {static_cast<IUnknown*>(image.get()), static_cast<IUnknown*>(other.get()),
                                 static_cast<IUnknown*>(control.get()), static_cast<IUnknown*>(layer.get()),
                                 static_cast<IUnknown*>(cache.get()), static_cast<IUnknown*>(d.info.get())}) {
            EXPECT_TRUE(HeldRoundTrip(object, doc));
        }
    }
    // Antialiasing is not stored; the format is read as it stands.
    ComPtr<ITileImageInfo2> loaded = Create<ITileImageInfo2>(CLSID_TileImageInfo);
    bool exact = false;
    // The lower-case word and the quality 30 are both kept. The 75 that put_CacheTileFormat gives
    // for this word does not replace the stored number.
    ASSERT_EQ(S_OK, LoadExactly(loaded, Str(u"jpeg") + I32(30), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"jpeg", FormatOf(loaded));
    EXPECT_EQ(30, QualityOf(loaded));
    // The storage word: "Tiles" in any case is exploded, anything else compact.
    ComPtr<ICacheStorageInfo> storage = Create<ICacheStorageInfo>(CLSID_CacheStorageInfo);
    // One object takes all four loads in turn. The first sets the format to 1 and the next must
    // bring it back to 0, so Load has to assign the format for the compact words too. An unknown
    // or empty word is no error here.
    for (auto [word, format] : {std::pair{u"tILES", 1}, std::pair{u"Packets", 0}, std::pair{u"Bundles", 0},
                                std::pair{u"", 0}}) {
        ASSERT_EQ(S_OK, LoadExactly(storage, Cat({I16(1), Str(word), I32(9)}), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(format, StorageFormatOf(storage)) << String(word).ToUtf8();
    }
    // The 9 comes from the loads above, where it followed the storage word; reading it correctly
    // shows that words of different lengths were consumed in full.
    LONG packet = 0;
    EXPECT_EQ(S_OK, storage->get_PacketSize(&packet));
    EXPECT_EQ(9, packet);
}

// A version word above 1 is refused before anything changes; every cut
// stream is refused.
TEST_F(CacheInfoTest, NewerAndCutStreams) {
    // Classes with a version word get both checks, a newer word and cut streams. The two classes
    // without one, at the end, can be tested only with cut streams.
    Description d;
    struct Case {
        IUnknown* object;
        const CLSID* clsid;
        Bytes newer;
    };
    // The values differ from those in the newer streams below, for example id 5 against 9 and
    // packet size 10 against 1. If Load assigned even one field before refusing, the saved bytes
    // would change.
    ComPtr<ILayerCacheInfo> layer = LayerCache(5, true);
    ComPtr<ICacheControlInfo> control = Control(true);
    ComPtr<ICacheStorageInfo> storage = Storage(1, 10);
    const Case cases[] = {
        {layer, &CLSID_LayerCacheInfo, Cat({I16(2), I32(9), I16(0)})},
        {control, &CLSID_CacheControlInfo, Cat({I16(2), I16(0)})},
        {storage, &CLSID_CacheStorageInfo, Cat({I16(2), Str(u"Packets"), I32(1)})},
        {d.info, &CLSID_CacheDescriptionInfo, Cat({I16(2), kNullRecord, kNullRecord, kNullRecord, kNullRecord, I32(0)})},
    };
    for (const Case& c : cases) {
        // The saved bytes stand for the object's state, so one comparison covers its stored
        // fields. The same bytes then serve as the valid stream from which the shortened ones are
        // cut.
        Bytes before = Saved(c.object, keloOndrelVersion101);
        EXPECT_EQ(E_FAIL, LoadExactly(c.object, c.newer));
        EXPECT_EQ(before, Saved(c.object, keloOndrelVersion101));
        ExpectEveryPrefixRefused(*c.clsid, before);
    }
    ComPtr<ICacheInfo2> cache = Create<ICacheInfo2>(CLSID_CacheInfo);
    // The tiling scheme is set so that the stream contains a full nested record; the cuts then
    // also fall inside that record and not just between records.
    ASSERT_EQ(S_OK, cache->putref_TileCacheInfo(Tiling(3)));
    ExpectEveryPrefixRefused(CLSID_CacheInfo, Saved(cache, keloOndrelVersion93));
    ExpectEveryPrefixRefused(CLSID_TileImageInfo, Saved(Image(u"PNG", 1, false), keloOndrelVersion93));
}

// A new cache information holds a tile image and a storage object of its
// own; its stream keeps the tiling scheme and the image, and Load keeps the
// storage object it had.
TEST_F(CacheInfoTest, CacheInfoKeepsItsStorage) {
    // The new object starts with an image and a storage object but no tiling scheme, so a caller
    // must expect null from get_TileCacheInfo and not from the other two getters.
    ComPtr<ICacheInfo2> cache = Create<ICacheInfo2>(CLSID_CacheInfo);
    ComPtr<ITileImageInfo2> image;
    ComPtr<ICacheStorageInfo> storage;
    ASSERT_EQ(S_OK, cache->get_TileImageInfo(&image));
    ASSERT_EQ(S_OK, cache->get_CacheStorageInfo(&storage));
    ASSERT_TRUE(image);
    ASSERT_TRUE(storage);
    EXPECT_EQ(u"PNG24", FormatOf(image));
    ComPtr<ITileCacheInfo> tiling;
    EXPECT_EQ(S_OK, cache->get_TileCacheInfo(&tiling));
    EXPECT_FALSE(tiling);
    EXPECT_EQ(E_POINTER, cache->get_CacheStorageInfo(nullptr));

    // The source object differs from the defaults in all three parts. Its storage has format 1, so
    // if the stream carried the storage, the loaded object would show 1 where 0 is expected below.
    ComPtr<ICacheInfo2> saved = Create<ICacheInfo2>(CLSID_CacheInfo);
    ASSERT_EQ(S_OK, saved->putref_TileCacheInfo(Tiling(1024)));
    ASSERT_EQ(S_OK, saved->putref_TileImageInfo(Image(u"PNG8", 0, false)));
    ASSERT_EQ(S_OK, saved->putref_CacheStorageInfo(Storage(1, 8)));
    bool exact = false;
    ASSERT_EQ(S_OK, LoadExactly(cache, Saved(saved, keloOndrelVersion101), &exact));
    EXPECT_TRUE(exact);
    ComPtr<ITileImageInfo2> loadedImage;
    ComPtr<ICacheStorageInfo> keptStorage;
    ASSERT_EQ(S_OK, cache->get_TileCacheInfo(&tiling));
    ASSERT_EQ(S_OK, cache->get_TileImageInfo(&loadedImage));
    ASSERT_EQ(S_OK, cache->get_CacheStorageInfo(&keptStorage));
    EXPECT_EQ(1024, ColsOf(tiling));
    EXPECT_EQ(u"PNG8", FormatOf(loadedImage));
    // The same pointer shows that the storage object was not replaced, and format 0 in the next
    // check shows that nothing was written into it either.
    EXPECT_EQ(storage.get(), keptStorage.get());
    EXPECT_EQ(0, StorageFormatOf(keptStorage));
    // Null records hold nothing.
    ASSERT_EQ(S_OK, LoadExactly(cache, kNullRecord + kNullRecord, &exact));
    EXPECT_TRUE(exact);
    ASSERT_EQ(S_OK, cache->get_TileImageInfo(&loadedImage));
    EXPECT_FALSE(loadedImage);
}

// A record or element of a tile image that answers only the older
// interface is refused with E_NOINTERFACE, and no image is held.
class OlderTileImageTest : public CacheInfoTest {
protected:
    // The base fixture is set up first and the class registered after it; TearDown undoes the two
    // in the opposite order.
    void SetUp() override {
        CacheInfoTest::SetUp();
        registration_ = std::make_unique<TestClassRegistration>(CLSID_OldTileImage, u"OldTileImage", &factory_);
        ASSERT_EQ(S_OK, registration_->result());
    }
    // The registration is ended before the count, so that objects it might still keep alive are
    // gone. A count other than 0 then means a reference was lost in the refused loads.
    void TearDown() override {
        registration_.reset();
        EXPECT_EQ(0, FakeObjectsAlive());
        CacheInfoTest::TearDown();
    }
    // Declared before registration_, which is given its address. Members are destroyed in reverse
    // order, so the factory outlives the registration even if TearDown did not reset it.
    StaticTestFactory<MakeOldTileImage> factory_;
    std::unique_ptr<TestClassRegistration> registration_;
};

TEST_F(OlderTileImageTest, RefusedInStreamsAndXml) {
    Bytes oldRecord;
    {
        // A new object has one reference, which the Release below gives back; just the bytes of
        // its record are needed from here on. The cast chooses one of the three interface bases
        // explicitly.
        OldTileImage* old = new OldTileImage;
        oldRecord = Record(static_cast<IPersistStream*>(old));
        old->Release();
    }
    Description d;
    ComPtr<ICacheInfo2> cache = Create<ICacheInfo2>(CLSID_CacheInfo);
    // The tiling record is null and therefore accepted; the failure comes at the second record,
    // the image. By then the default image of the new object is gone as well, as the next check
    // shows.
    EXPECT_EQ(E_NOINTERFACE, LoadExactly(cache, kNullRecord + oldRecord));
    // The variable starts with an image in it, so finding it empty afterwards is a result of the
    // getter call and not of its initial state.
    ComPtr<ITileImageInfo2> image = Image(u"X", 0, false);
    EXPECT_EQ(S_OK, cache->get_TileImageInfo(&image));
    EXPECT_FALSE(image);
    EXPECT_EQ(E_NOINTERFACE,
              LoadExactly(d.info, Cat({I16(1), kNullRecord, oldRecord, kNullRecord, kNullRecord, I32(0)})));
    EXPECT_EQ(S_OK, d.info->get_TileImageInfo(&image));
    EXPECT_FALSE(image);

    for (IUnknown* holder : {static_cast<IUnknown*>(cache.get()), static_cast<IUnknown*>(d.info.get())}) {
        // The failed stream loads left both holders without an image, so one is put in first.
        // Otherwise the check that none is held after the failed read would prove nothing.
        ComPtr<ITileImageInfo2> current = Image(u"PNG", 0, false);
        // The two holders have no common interface for their image. QueryAs gives null for an
        // interface that is not answered, and that result selects which setter to call.
        QueryAs<ICacheInfo2>(holder) ? QueryAs<ICacheInfo2>(holder)->putref_TileImageInfo(current)
                                     : QueryAs<ICacheDescriptionInfo2>(holder)->putref_TileImageInfo(current);
        const std::u16string type = QueryAs<ICacheInfo2>(holder) ? u"CacheInfo" : u"CacheDescriptionInfo";
        EXPECT_EQ(E_NOINTERFACE,
                  DeserializeInto(holder, Document(type, u"<TileImageInfo xsi:type=\"typens:OldTileImage\"/>")));
        ComPtr<ITileImageInfo2> after;
        if (ComPtr<ICacheInfo2> c = QueryAs<ICacheInfo2>(holder)) c->get_TileImageInfo(&after);
        else QueryAs<ICacheDescriptionInfo2>(holder)->get_TileImageInfo(&after);
        // A failed Deserialize is not undone: the PNG image held before is dropped although the
        // new one was refused. Callers must not count on the old image after an error.
        EXPECT_FALSE(after);
    }
}

// XML of the small classes in the 9.2 and 9.3 namespaces: antialiasing is
// left out only in 9.2; storage words; reading takes what is present.
TEST_F(CacheInfoTest, XmlOfTheSmallClasses) {
    // Antialiasing is on, so its absence from the 9.2 document is due to the namespace and not to
    // a false value being left out.
    ComPtr<ITileImageInfo2> image = Image(u"JPEG", 60, true);
    EXPECT_EQ((Names{u"CacheTileFormat", u"CompressionQuality"}), ElementNames(WriteXml(image, c_xml_ns_kelo_92)));
    for (const WCHAR* ns : {c_xml_ns_kelo_93, c_xml_ns_kelo_10, c_xml_ns_kelo_101}) {
        EXPECT_EQ((Names{u"CacheTileFormat", u"CompressionQuality", u"Antialiasing"}), ElementNames(WriteXml(image, ns)));
        ComPtr<ITileImageInfo2> copy = XmlCopy<ITileImageInfo2>(image, nullptr, ns);
        ASSERT_TRUE(copy);
        EXPECT_EQ(60, QualityOf(copy));
    }
    // Reading sets the format as it stands, without the quality reset.
    ASSERT_EQ(S_OK, DeserializeInto(image, Document(u"TileImageInfo", u"<CacheTileFormat>PNG8</CacheTileFormat>")));
    EXPECT_EQ(u"PNG8", FormatOf(image));
    // Setting PNG8 through put_CacheTileFormat would have given 0. The document has no
    // CompressionQuality element either, so the 60 from before stays.
    EXPECT_EQ(60, QualityOf(image));

    // Format 7 is written with the compact word, so the copy has format 0: an unknown mode does
    // not survive the trip as a number.
    ComPtr<ICacheStorageInfo> storage = Storage(7, 32);
    std::u16string xml = WriteXml(storage, c_xml_ns_kelo_10);
    EXPECT_EQ((Names{u"StorageFormat", u"PacketSize"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u">keloMapCacheStorageModeCompact<"));
    ComPtr<ICacheStorageInfo> copy = XmlCopy<ICacheStorageInfo>(storage, nullptr, c_xml_ns_kelo_10);
    EXPECT_EQ(0, StorageFormatOf(copy));
    EXPECT_NE(std::u16string::npos, WriteXml(Storage(1, 32)).find(u">keloMapCacheStorageModeExploded<"));
    // XML uses other words than the stream. "Tiles" means exploded in a stream but is just an
    // unknown word here and gives 0. Unknown words are accepted with S_OK, unlike those of
    // ServiceType in the cache description.
    for (auto [word, format] : {std::pair{u"KELOMAPCACHESTORAGEMODEEXPLODED", 1}, std::pair{u"Tiles", 0},
                                std::pair{u"", 0}}) {
        ASSERT_EQ(S_OK, DeserializeInto(storage, Document(u"CacheStorageInfo", u"<StorageFormat>" +
                                                                                  std::u16string(word) +
                                                                                  u"</StorageFormat>")));
        EXPECT_EQ(format, StorageFormatOf(storage)) << String(word).ToUtf8();
    }

    ComPtr<ILayerCacheInfo> layer = LayerCache(12, true);
    EXPECT_EQ((Names{u"LayerID", u"HasCache"}), ElementNames(WriteXml(layer, c_xml_ns_kelo_93)));
    ComPtr<ILayerCacheInfo> layerCopy = XmlCopy<ILayerCacheInfo>(layer, nullptr, c_xml_ns_kelo_93);
    LONG id = 0;
    EXPECT_EQ(S_OK, layerCopy->get_LayerID(&id));
    EXPECT_EQ(12, id);
    ComPtr<ICacheControlInfo> control = Control(true);
    EXPECT_EQ((Names{u"ClientCachingAllowed"}), ElementNames(WriteXml(control, c_xml_ns_kelo_93)));
    // The document has no elements, so the value true set by Control must remain; Deserialize does
    // not reset this object first.
    ASSERT_EQ(S_OK, DeserializeInto(control, Document(u"CacheControlInfo", u"")));
    VARIANT_BOOL allowed = VARIANT_FALSE;
    EXPECT_EQ(S_OK, control->get_ClientCachingAllowed(&allowed));
    EXPECT_EQ(VARIANT_TRUE, allowed);
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(layer, Document(u"LayerCacheInfo", u"<LayerID>one</LayerID>")));
}

// The cache description: elements in the order "TileCacheInfo",
// "TileImageInfo", "LayerCacheInfos", "CacheControlInfo", "ServiceType",
// always typed in the fixed namespace; service-type words in any case; an
// unknown word (the empty word of a type without one too) is 0x80043066
// with what was read before it kept; the extra object is never stored.
TEST_F(CacheInfoTest, CacheDescriptionXml) {
    Description d;
    for (const WCHAR* ns : {c_xml_ns_kelo_93, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(d.info, ns);
        EXPECT_EQ((Names{u"TileCacheInfo", u"TileImageInfo", u"LayerCacheInfos", u"CacheControlInfo", u"ServiceType"}),
                  ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u">keloIndividualLayerCaches<"));
        // The root's type is in the fixed namespace, its members' in the document's.
        EXPECT_EQ(std::u16string::npos, xml.find(u"typens:CacheDescriptionInfo\""));
        // The quotes make the search match a whole attribute value, so a longer namespace that
        // merely begins with the same text would not satisfy it.
        EXPECT_NE(std::u16string::npos, xml.find(u"=\"" + std::u16string(c_xml_ns_kelo) + u"\""));
        EXPECT_NE(std::u16string::npos, xml.find(u"typens:TileImageInfo\""));
        ComPtr<ICacheDescriptionInfo2> copy = XmlCopy<ICacheDescriptionInfo2>(d.info, nullptr, ns);
        ASSERT_TRUE(copy);
        EXPECT_EQ(1, ServiceTypeOf(copy));
        ComPtr<ILayerCacheInfos> layers;
        ASSERT_EQ(S_OK, copy->get_LayerCacheInfos(&layers));
        LONG count = 0;
        ASSERT_EQ(S_OK, layers->get_Count(&count));
        EXPECT_EQ(2, count);
    }
    // A new description has ServiceType 0 and round-trips.
    ComPtr<ICacheDescriptionInfo2> fresh = Create<ICacheDescriptionInfo2>(CLSID_CacheDescriptionInfo);
    EXPECT_EQ(0, ServiceTypeOf(fresh));
    // A new description holds no objects, and null members get no element, so the service type
    // stands alone. This differs from a new cache information, which starts with an image and a
    // storage object.
    EXPECT_EQ((Names{u"ServiceType"}), ElementNames(WriteXml(fresh)));
    EXPECT_TRUE(XmlCopy<ICacheDescriptionInfo2>(fresh, nullptr));

    struct Case {
        const char16_t* word;
        HRESULT hr;
        LONG type;
    };
    for (Case c : {Case{u"keloIndividualLayerCaches", S_OK, 1}, Case{u"keloindividuallayercaches", S_OK, 1},
                   Case{u"KELOSINGLEFUSEDMAPCACHE", S_OK, 0}, Case{u"keloSomethingElse", E_XML_UNKNOWN_WORD, 5},
                   Case{u"", E_XML_UNKNOWN_WORD, 5}}) {
        SCOPED_TRACE(String(c.word).ToUtf8());
        ComPtr<ICacheDescriptionInfo2> info = Create<ICacheDescriptionInfo2>(CLSID_CacheDescriptionInfo);
        // 5 has no word of its own, so it can neither be the result of a recognised word, which
        // gives 1 or 0, nor be mistaken for a default. Finding it afterwards means the failed read
        // left the type untouched.
        ASSERT_EQ(S_OK, info->put_ServiceType(5));
        // The control element stands before ServiceType, so it has already been read when the word
        // is refused. The object is then partly updated: new control, old type 5.
        EXPECT_EQ(c.hr, DeserializeInto(info, Document(u"CacheDescriptionInfo",
                                                       u"<CacheControlInfo xsi:type=\"typens:CacheControlInfo\">"
                                                       u"<ClientCachingAllowed>true</ClientCachingAllowed>"
                                                       u"</CacheControlInfo><ServiceType>" +
                                                           std::u16string(c.word) + u"</ServiceType>")));
        EXPECT_EQ(c.type, ServiceTypeOf(info));
        ComPtr<ICacheControlInfo> control;
        EXPECT_EQ(S_OK, info->get_CacheControlInfo(&control));
        EXPECT_TRUE(control);  // read before the word
    }
    // A type without a word is written as the empty word, which does not
    // read back.
    ASSERT_EQ(S_OK, fresh->put_ServiceType(7));
    std::u16string odd = WriteXml(fresh);
    EXPECT_EQ((Names{u"ServiceType"}), ElementNames(odd));
    ComPtr<IXMLSerializeData> reader;
    ASSERT_EQ(S_OK, XmlCreateReader(odd.c_str(), &reader));
    // The text starts as "x", so a length of 0 below comes from GetString and shows that the
    // element is present but empty.
    BString word(u"x");
    ASSERT_EQ(S_OK, reader->GetString(0, &word));
    EXPECT_EQ(0u, word.Length());
    ComPtr<ICacheDescriptionInfo2> back;
    EXPECT_EQ(E_XML_UNKNOWN_WORD, ReadXml(odd, nullptr, back));

    // The extra object survives neither the stream nor XML.
    ComPtr<IUnknown> extra = QueryAs<IUnknown>(Tiling(1).get());
    ASSERT_EQ(S_OK, d.info->putref_ExtraObject(extra));
    ComPtr<IUnknown> held;
    EXPECT_EQ(S_OK, d.info->get_ExtraObject(&held));
    EXPECT_EQ(extra.get(), held.get());
    ComPtr<IUnknown> loaded = HeldRoundTrip(d.info, keloOndrelVersion101);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(S_OK, QueryAs<ICacheDescriptionInfo2>(loaded.get())->get_ExtraObject(&held));
    EXPECT_FALSE(held);
    ComPtr<ICacheDescriptionInfo2> copy = XmlCopy<ICacheDescriptionInfo2>(d.info, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(S_OK, copy->get_ExtraObject(&held));
    EXPECT_FALSE(held);
    // The service type 1 did arrive, so the missing extra object is due to the format and not to a
    // load that restored nothing.
    EXPECT_EQ(1, ServiceTypeOf(loaded));
}

// The cache information in XML: its three objects, each read by its type.
TEST_F(CacheInfoTest, CacheInfoXml) {
    // Only the tiling scheme is set; the image and storage elements expected below come from the
    // objects a new cache information makes for itself.
    ComPtr<ICacheInfo2> cache = Create<ICacheInfo2>(CLSID_CacheInfo);
    ASSERT_EQ(S_OK, cache->putref_TileCacheInfo(Tiling(640)));
    for (const WCHAR* ns : {c_xml_ns_kelo_92, c_xml_ns_kelo_93}) {
        std::u16string xml = WriteXml(cache, ns);
        EXPECT_EQ((Names{u"TileCacheInfo", u"TileImageInfo", u"CacheStorageInfo"}), ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(String(ns).c_str()));
        ComPtr<ICacheInfo2> copy = XmlCopy<ICacheInfo2>(cache, nullptr, ns);
        ASSERT_TRUE(copy);
        ComPtr<ITileCacheInfo> tiling;
        ASSERT_EQ(S_OK, copy->get_TileCacheInfo(&tiling));
        EXPECT_EQ(640, ColsOf(tiling));
    }
    // Null is accepted by both setters and removes the object, and a null member is left out of
    // the XML instead of being written as an empty element.
    ASSERT_EQ(S_OK, cache->putref_CacheStorageInfo(nullptr));
    ASSERT_EQ(S_OK, cache->putref_TileImageInfo(nullptr));
    EXPECT_EQ((Names{u"TileCacheInfo"}), ElementNames(WriteXml(cache)));
    // An element that is absent leaves the object held.
    ComPtr<ICacheStorageInfo> storage = Storage(1, 2);
    ASSERT_EQ(S_OK, cache->putref_CacheStorageInfo(storage));
    ASSERT_EQ(S_OK, DeserializeInto(cache, Document(u"CacheInfo", u"")));
    ComPtr<ICacheStorageInfo> held;
    ASSERT_EQ(S_OK, cache->get_CacheStorageInfo(&held));
    // Here XML and stream differ: an absent element keeps the held object, whereas a null record
    // in a stream clears the tiling scheme or image.
    EXPECT_EQ(storage.get(), held.get());
}

}  // namespace
}  // namespace grivex
