// The helper factories of layer drawing descriptions, as far as they go
// without the library whose descriptions they make: which layers they take,
// what they record, and the failures tests ask of them.
#include "layer_fakes.h"
#include "objects_test_util.h"

namespace {

// Tests the two factories that make drawing descriptions for feature and raster layers, using a
// created feature layer and fake layers. The factories share a call record and failure switches
// that outlive any single factory, so the fixture resets them before and after each test to keep
// counts and switches from leaking into the next. No description is expected to come out; the
// tests look at result codes, cleared out pointers and the record.
class DrawingHelpers : public ::testing::Test {
protected:
    void SetUp() override { KcartoDrawingHelpersReset(); }
    void TearDown() override { KcartoDrawingHelpersReset(); }
};

// A new fake, its only reference held.
template <class F> Ref<F> Fake() { return Ref<F>(new F); }

TEST_F(DrawingHelpers, SlotsAreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&ILayerDrawingDescriptionFactory::CanCreate), 3u);
    EXPECT_EQ(Slot(&ILayerDrawingDescriptionFactory::Create), 4u);
    // CreateEx follows directly on Create at slot 4, so the second interface extends the first
    // without moving its methods.
    EXPECT_EQ(Slot(&ILayerDrawingDescriptionFactory2::CreateEx), 5u);
    EXPECT_EQ(Slot(&ILayerEffects::get_SupportsTransparency), 3u);
    EXPECT_EQ(Slot(&ILayerEffects::put_EffectFlag), 6u);
    EXPECT_EQ(Slot(&ILayerEffects::get_Transparency), 8u);
    EXPECT_EQ(Slot(&ILayerEffects::get_Contrast), 10u);
    EXPECT_EQ(Slot(&ILayerEffects::get_Brightness), 12u);
    EXPECT_EQ(Slot(&ILayerEffects::put_Brightness), 13u);
}

TEST_F(DrawingHelpers, EachTakesItsOwnKindOfLayer) {
    Ref<ILayerDrawingDescriptionFactory> feature =
        Make<ILayerDrawingDescriptionFactory>(CLSID_FeatureLayerDrawingDescriptionFactory);
    Ref<ILayerDrawingDescriptionFactory> raster =
        Make<ILayerDrawingDescriptionFactory>(CLSID_RasterLayerDrawingDescriptionFactory);
    ASSERT_TRUE(feature && raster);
    Ref<IUnknown> featureLayer = Make<IUnknown>(CLSID_FeatureLayer);
    Ref<IUnknown> rasterLayer = As<IUnknown>(Fake<FakeRasterLayer>().get());
    // This layer is taken by neither factory, so offering part of what a feature layer does is not
    // enough.
    Ref<IUnknown> featureOnly = As<IUnknown>(Fake<FakeFeatureOnlyLayer>().get());
    struct Case {
        IUnknown* layer;
        bool feature, raster;
    };
    for (const Case& c : {Case{featureLayer.get(), true, false}, Case{rasterLayer.get(), false, true},
                          Case{featureOnly.get(), false, false}}) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the first check fails unless
        // CanCreate writes its answer.
        VARIANT_BOOL can = 7;
        // A layer of the wrong kind is a normal answer here, S_OK with false; only Create treats
        // it as an error.
        EXPECT_EQ(feature->CanCreate(c.layer, &can), S_OK);
        EXPECT_EQ(can, c.feature ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(raster->CanCreate(c.layer, &can), S_OK);
        EXPECT_EQ(can, c.raster ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // A layer a helper does not take is refused; nothing is handed out.
    ILayerDrawingDescription* out = reinterpret_cast<ILayerDrawingDescription*>(0x1234);
    // The out pointer starts as a made-up address, so a null afterwards proves that the failing
    // call cleared it.
    EXPECT_EQ(feature->Create(rasterLayer.get(), &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(raster->Create(featureOnly.get(), &out), E_INVALIDARG);
    EXPECT_EQ(feature->Create(nullptr, &out), E_POINTER);
    EXPECT_EQ(feature->CanCreate(featureLayer.get(), nullptr), E_POINTER);
    // Without the library the description class is not known.
    EXPECT_EQ(feature->Create(featureLayer.get(), &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(DrawingHelpers, RecordWhatTheyAreAskedAndFailOnRequest) {
    Ref<ILayerDrawingDescriptionFactory2> raster =
        Make<ILayerDrawingDescriptionFactory2>(CLSID_RasterLayerDrawingDescriptionFactory);
    Ref<IUnknown> layer = As<IUnknown>(Fake<FakeRasterLayer>().get());
    BString first(u"one"), second(u"two");
    ILayerDrawingDescription* out = nullptr;
    // The results of both calls are ignored because only the record matters here.
    raster->CreateEx(layer.get(), first, second, layer.get(), 42, &out);
    raster->Create(layer.get(), &out);
    KcartoDrawingHelperRecord r = KcartoDrawingHelpersRecord();
    EXPECT_EQ(r.rasterHelpersMade, 1);
    EXPECT_EQ(r.featureHelpersMade, 0);
    EXPECT_EQ(r.createCalls, 1);
    EXPECT_EQ(r.createExCalls, 1);
    EXPECT_EQ(r.layer, layer.get());
    // Create ran last but has no such arguments, so the values from CreateEx must outlast it. The
    // strings are compared by pointer, which means the record notes what was passed and not a
    // copy.
    EXPECT_EQ(r.first, first.get());
    EXPECT_EQ(r.second, second.get());
    EXPECT_EQ(r.object, layer.get());
    EXPECT_EQ(r.value, 42);
    EXPECT_EQ(r.out, &out);

    // The switch acts on a factory that already exists: its extended interface is refused while
    // the basic one still answers, and returns once the switch is off.
    KcartoDrawingHelpersDropRasterExtended(TRUE);
    Ref<IUnknown> plain = As<IUnknown>(raster.get());
    EXPECT_FALSE(As<ILayerDrawingDescriptionFactory2>(plain.get()));
    EXPECT_TRUE(As<ILayerDrawingDescriptionFactory>(plain.get()));
    KcartoDrawingHelpersDropRasterExtended(FALSE);
    EXPECT_TRUE(As<ILayerDrawingDescriptionFactory2>(plain.get()));

    // The first flag is for the feature factory and the second for the raster one, as the two
    // creations below show.
    KcartoDrawingHelpersFailCreation(TRUE, FALSE);
    Ref<IUnknown> made;
    EXPECT_EQ(TsCreateInstance(CLSID_FeatureLayerDrawingDescriptionFactory, nullptr, CLSCTX_ALL, IID_IUnknown,
                               made.out()),
              E_OUTOFMEMORY);
    EXPECT_FALSE(made);
    EXPECT_EQ(TsCreateInstance(CLSID_RasterLayerDrawingDescriptionFactory, nullptr, CLSCTX_ALL, IID_IUnknown,
                               made.out()),
              S_OK);
    // A creation made to fail is not counted.
    EXPECT_EQ(KcartoDrawingHelpersRecord().featureHelpersMade, 0);

    KcartoDrawingHelpersReset();
    r = KcartoDrawingHelpersRecord();
    EXPECT_EQ(r.rasterHelpersMade + r.createCalls + r.createExCalls, 0);
    EXPECT_EQ(r.layer, nullptr);
}

}  // namespace
