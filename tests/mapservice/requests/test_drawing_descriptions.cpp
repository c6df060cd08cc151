// Feature and raster layer drawing descriptions: identity and version
// answers, the prepended interface and the layer effects by slot, the dirty
// rules, the streams at every document version (also held, and loaded from
// older writers), GetSizeMax, the XML per namespace; and the factory over
// the suite's helper factories and the registered ones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../../framework/module_lock_test.h"
#include "fake_object.h"
#include "labeling_fixture.h"
#include "layer_fakes.h"
#include "mapservice/requests/drawing_descriptions.h"
#include "platform/carto.h"
#include "platform/comcat.h"
#include "raw_slots.h"
#include "temp_registry.h"
#include "test_class.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Tests here share process-wide state: the drawing helpers' switches and record, and the count of
// live fakes. The fixture resets the helpers on both sides of a test, so a switch such as a forced
// creation failure can't reach the next one.
class DrawingDescriptionTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        // The count is a baseline rather than an assumed zero. TearDown compares against it once
        // the test body's own pointers are gone, so a reference that a description or factory
        // failed to release shows up as a higher number.
        fakes_ = FakeObjectsAlive();
        KcartoDrawingHelpersReset();
    }
    void TearDown() override {
        KcartoDrawingHelpersReset();
        EXPECT_EQ(fakes_, FakeObjectsAlive()) << "fakes left alive";
        ModuleLockTest::TearDown();
    }

private:
    LONG fakes_ = 0;
};

ComPtr<IFeatureLayerDrawingDescription2> NewFeature() {
    return Create<IFeatureLayerDrawingDescription2>(CLSID_FeatureLayerDrawingDescription);
}
ComPtr<IRasterLayerDrawingDescription> NewRaster() {
    return Create<IRasterLayerDrawingDescription>(CLSID_RasterLayerDrawingDescription);
}
// Gives the renderer a label and a symbol, so its record in a stream differs from that of a newly
// created renderer and a lost or replaced renderer shows in the byte comparisons.
ComPtr<IFeatureRenderer> NewFeatureRenderer(const WCHAR* label) {
    ComPtr<ISingleSymbolRenderer> r = Create<ISingleSymbolRenderer>(CLSID_SingleSymbolRenderer);
    EXPECT_EQ(S_OK, r->put_Label(BString(label)));
    EXPECT_EQ(S_OK, r->putref_Symbol(QueryAs<ISymbol>(Fill(0x00AA00).get())));
    return QueryAs<IFeatureRenderer>(r.get());
}
ComPtr<IRasterRenderer> NewRasterRenderer(LONG band) {
    ComPtr<IStretchRasterRenderer> r = Create<IStretchRasterRenderer>(CLSID_StretchRasterRenderer);
    EXPECT_EQ(S_OK, r->put_BandIndex(band));
    return QueryAs<IRasterRenderer>(r.get());
}
ComPtr<ILabelingDescription> NewLabeling() {
    return Create<ILabelingDescription>(CLSID_LabelingDescription);
}

// The field order is the order in which the streams and the XML hold the three values, so {40, 10,
// -10} means brightness 10 and contrast -10. The slots of ILayerEffects run in another order.
struct Effects {
    SHORT transparency, brightness, contrast;
};
// The getters' answers are not checked, because a feature description answers S_FALSE for
// brightness and contrast and still writes the value. The zeroed start means that a getter which
// wrote nothing reads as 0.
Effects EffectsOf(IUnknown* o) {
    Effects e{};
    ComPtr<ILayerEffects> effects = QueryAs<ILayerEffects>(o);
    effects->get_Transparency(&e.transparency);
    effects->get_Brightness(&e.brightness);
    effects->get_Contrast(&e.contrast);
    return e;
}
// The answers are ignored for the same reason as in EffectsOf: S_FALSE from a feature description
// doesn't mean that the value was dropped. On a feature description these calls also set the dirty
// flag.
void SetEffects(IUnknown* o, Effects e) {
    ComPtr<ILayerEffects> effects = QueryAs<ILayerEffects>(o);
    effects->put_Transparency(e.transparency);
    effects->put_Brightness(e.brightness);
    effects->put_Contrast(e.contrast);
}

// ---------------------------------------------------------------- identity
TEST_F(DrawingDescriptionTest, IdentityAndVersionAnswers) {
    struct Case {
        const CLSID* clsid;
        const IID* own;
        // Agrees with the stream tests: below this document version a save writes the word -1 and
        // the renderer alone, from it on a real version word. That is 2 for the feature
        // description and 3 for the raster one.
        int first;  // first document version that holds it
    };
    for (const Case& c : {Case{&CLSID_FeatureLayerDrawingDescription, &IID_IFeatureLayerDrawingDescription2, 2},
                          Case{&CLSID_RasterLayerDrawingDescription, &IID_IRasterLayerDrawingDescription, 3}}) {
        ComPtr<IUnknown> o = Create<IUnknown>(*c.clsid);
        for (const IID* iid : {c.own, &IID_ILayerDrawingDescription, &IID_IXMLSerialize, &IID_IPersistStream,
                               &IID_IPersist, &IID_IDocumentVersionSupportGEN, &IID_ILayerEffects}) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(S_OK, o->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        }
        // Neither class offers these two, so a caller that needs to know about document versions
        // has to ask for IDocumentVersionSupportGEN.
        EXPECT_FALSE(QueryAs<IXMLVersionSupport>(o.get()));
        EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(o.get()));
        ComPtr<IDocumentVersionSupportGEN> gen = QueryAs<IDocumentVersionSupportGEN>(o.get());
        for (int v = 0; v <= 6; ++v) {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never
            // written fails against either expected value. The loop goes to 6, one past the known
            // document versions, which still counts as supported.
            VARIANT_BOOL supported = 7;
            EXPECT_EQ(S_OK, gen->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
            EXPECT_EQ(v >= c.first ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
        }
        // A marker that is no real object: the conversion must answer S_OK and leave the out
        // pointer alone. It has to be a raw pointer, since a ComPtr would try to release the
        // address 0x1.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(S_OK, gen->ConvertToSupportedObject(keloOndrelVersion90, &untouched));
        EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1), untouched);
        CLSID clsid{};
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(o.get())->GetClassID(&clsid));
        EXPECT_EQ(*c.clsid, clsid);
    }
    EXPECT_TRUE(QueryAs<IFeatureLayerDrawingDescription>(NewFeature().get()));
}

// Calls go by vtable position, because clients bound to the binary interface depend on the order
// of the methods and not on their names. Slots 0 to 2 belong to IUnknown, so an interface's own
// methods start at 3.
TEST_F(DrawingDescriptionTest, PrependedSlotsAndTheLayerEffects) {
    ComPtr<IFeatureLayerDrawingDescription2> f = NewFeature();
    EXPECT_EQ(S_OK, CallSlot(f.get(), 4, LONG(12)));
    LONG id = 0;
    EXPECT_EQ(S_OK, CallSlot(f.get(), 3, &id));
    EXPECT_EQ(12, id);
    ComPtr<ILabelingDescription> labeling = NewLabeling();
    EXPECT_EQ(S_OK, CallSlot(f.get(), 6, labeling.get()));
    ComPtr<ILabelingDescription> held;
    EXPECT_EQ(S_OK, CallSlot(f.get(), 5, &held));
    // The same pointer comes back, so the description holds the caller's labeling object itself
    // and not a copy. Later changes to that object are seen through the description.
    EXPECT_EQ(labeling.get(), held.get());
    EXPECT_EQ(S_OK, CallSlot(f.get(), 10, VARIANT_FALSE));
    VARIANT_BOOL scale = VARIANT_TRUE;
    // IFeatureLayerDrawingDescription2 puts four methods in front of the older ones, so every
    // older slot moves up by four. The getter at slot 5 of the old interface is slot 9 of the new
    // one, and its setter moves from 6 to 10, the slot written above.
    EXPECT_EQ(S_OK, CallSlot(QueryAs<IFeatureLayerDrawingDescription>(f.get()).get(), 5, &scale));
    EXPECT_EQ(VARIANT_FALSE, scale);

    // The layer effects by slot: the feature description answers S_FALSE for
    // contrast and brightness, the raster one S_OK.
    struct Case {
        ComPtr<IUnknown> o;
        // What the object says about supporting the two effects besides transparency. The feature
        // description says no, yet it stores and returns both values, as the calls below show.
        VARIANT_BOOL others;
        HRESULT answer;
    };
    for (const Case& c : {Case{QueryAs<IUnknown>(f.get()), VARIANT_FALSE, S_FALSE},
                          Case{QueryAs<IUnknown>(NewRaster().get()), VARIANT_TRUE, S_OK}}) {
        ComPtr<ILayerEffects> e = QueryAs<ILayerEffects>(c.o.get());
        VARIANT_BOOL supports = 7;
        EXPECT_EQ(S_OK, CallSlot(e.get(), 3, &supports));
        EXPECT_EQ(VARIANT_TRUE, supports);
        EXPECT_EQ(S_OK, CallSlot(e.get(), 4, &supports));
        EXPECT_EQ(c.others, supports);
        EXPECT_EQ(S_OK, CallSlot(e.get(), 5, &supports));
        EXPECT_EQ(c.others, supports);
        // 0xBEEF has its top bit set, so a flag widened through a signed 16-bit type would come
        // back negative and fail the comparison with 48879.
        EXPECT_EQ(S_OK, CallSlot(e.get(), 6, USHORT(0xBEEF)));
        USHORT flag = 0;
        EXPECT_EQ(S_OK, CallSlot(e.get(), 7, &flag));
        EXPECT_EQ(0xBEEF, flag);
        EXPECT_EQ(S_OK, CallSlot(e.get(), 9, SHORT(30)));
        EXPECT_EQ(c.answer, CallSlot(e.get(), 11, SHORT(-20)));
        EXPECT_EQ(c.answer, CallSlot(e.get(), 13, SHORT(55)));
        SHORT v = 0;
        EXPECT_EQ(S_OK, CallSlot(e.get(), 8, &v));
        EXPECT_EQ(30, v);
        // S_FALSE is a success code, so a caller that tests with FAILED goes on and uses the
        // value. That makes it part of the contract that the value is written even with this
        // answer.
        EXPECT_EQ(c.answer, CallSlot(e.get(), 10, &v));
        EXPECT_EQ(-20, v);
        EXPECT_EQ(c.answer, CallSlot(e.get(), 12, &v));
        EXPECT_EQ(55, v);
        // Just the getters are in this list. The setters at 6, 9, 11 and 13 take their argument by
        // value and have no pointer to check.
        for (size_t slot : {3, 4, 5, 7, 8, 10, 12}) EXPECT_EQ(E_POINTER, CallSlot(e.get(), slot, nullptr)) << slot;
    }
}

// Each case goes from clean to set, then saves with the flag cleared, then sets the same value
// again. The two members of the older interface, the renderer and ScaleSymbols, never mark the
// object; the others do so without comparing old and new. Setting the source layer to -1 or the
// transparency to 0 marks a new object that already holds those values.
TEST_F(DrawingDescriptionTest, DirtyRulesOfEverySetter) {
    using Set = std::function<HRESULT(IUnknown*)>;
    auto two = [](IUnknown* o) { return QueryAs<IFeatureLayerDrawingDescription2>(o); };
    auto effects = [](IUnknown* o) { return QueryAs<ILayerEffects>(o); };
    ComPtr<ILabelingDescription> labeling = NewLabeling();
    struct Case {
        const char* name;
        Set set;
        bool dirties;
        HRESULT answer;
    };
    const Case cases[] = {
        {"putref_FeatureRenderer", [&](IUnknown* o) { return two(o)->putref_FeatureRenderer(NewFeatureRenderer(u"r")); },
         false, S_OK},
        {"put_ScaleSymbols", [&](IUnknown* o) { return two(o)->put_ScaleSymbols(VARIANT_FALSE); }, false, S_OK},
        {"put_SourceLayerID", [&](IUnknown* o) { return two(o)->put_SourceLayerID(-1); }, true, S_OK},
        {"putref_LabelingDescription", [&](IUnknown* o) { return two(o)->putref_LabelingDescription(labeling); }, true,
         S_OK},
        {"put_EffectFlag", [&](IUnknown* o) { return effects(o)->put_EffectFlag(1); }, true, S_OK},
        {"put_Transparency", [&](IUnknown* o) { return effects(o)->put_Transparency(0); }, true, S_OK},
        {"put_Contrast", [&](IUnknown* o) { return effects(o)->put_Contrast(10); }, true, S_FALSE},
        {"put_Brightness", [&](IUnknown* o) { return effects(o)->put_Brightness(10); }, true, S_FALSE},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps a flag raised by one setter from hiding that the next
        // one doesn't raise it.
        ComPtr<IUnknown> o = QueryAs<IUnknown>(NewFeature().get());
        EXPECT_EQ(S_FALSE, IsDirty(o));
        EXPECT_EQ(c.answer, c.set(o)) << c.name;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(o)) << c.name;
        TestStream s;
        EXPECT_EQ(S_OK, Save(o, s, TRUE));
        EXPECT_EQ(S_FALSE, IsDirty(o)) << c.name;
        // The same value (or object) again marks it again.
        EXPECT_EQ(c.answer, c.set(o)) << c.name;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(o)) << c.name;
    }
    // The raster description has no flag: always S_OK.
    ComPtr<IRasterLayerDrawingDescription> r = NewRaster();
    // A container that asks IsDirty before saving will therefore write a raster description each
    // time, even straight after a save that was told to clear the flag.
    EXPECT_EQ(S_OK, IsDirty(r));
    TestStream s;
    EXPECT_EQ(S_OK, Save(r, s, TRUE));
    EXPECT_EQ(S_OK, IsDirty(r));
}

// ---------------------------------------------------------------- streams
TEST_F(DrawingDescriptionTest, ANewFeatureDescriptionAtEveryDocumentVersion) {
    ComPtr<IFeatureLayerDrawingDescription2> f = NewFeature();
    const Bytes kEffects = I16(0) + I16(0) + I16(0);
    // Word 5 in order: the word, the renderer, ScaleSymbols as VARIANT_TRUE (-1), three effects,
    // the labeling and a 32-bit source layer. The description's own fields take 2 + 2 + 6 + 4 = 14
    // bytes, and the two null records come on top.
    const Bytes kWord5 = I16(5) + kNullRecord + I16(-1) + kEffects + kNullRecord + I32(-1);
    const Bytes want[] = {
        I16(-1) + kNullRecord,                       // 0: the renderer alone
        I16(-1) + kNullRecord,                       // 1
        I16(2) + kNullRecord + I16(-1),              // 2
        I16(3) + kNullRecord + I16(-1) + kEffects,   // 3
        kWord5,                                      // 4: word 5, 4 is never written
        kWord5,                                      // 5
        kWord5,                                      // one past the table
    };
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes saved = Saved(f, doc);
        EXPECT_EQ(want[doc], saved);
        // Each older form must also load into a new object. The word decides how much is read, so
        // a reader that expected fields the word doesn't promise would run past the end.
        ComPtr<IFeatureLayerDrawingDescription2> back = NewFeature();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        HeldRoundTrip(f, doc);
        ULARGE_INTEGER size;
        size.QuadPart = 0;
        // The size doesn't follow the document version of the loop: it stays that of the full word
        // 5 form even while the shorter forms are being saved.
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(f.get())->GetSizeMax(&size));
        EXPECT_EQ(kWord5.size(), size.QuadPart);  // the size of a save into a plain stream
    }
}

TEST_F(DrawingDescriptionTest, AFullFeatureDescriptionThroughEveryVersion) {
    ComPtr<IFeatureLayerDrawingDescription2> f = NewFeature();
    ComPtr<IFeatureRenderer> renderer = NewFeatureRenderer(u"Roads");
    ComPtr<ILabelingDescription> labeling = NewLabeling();
    ASSERT_EQ(S_OK, f->putref_FeatureRenderer(renderer));
    ASSERT_EQ(S_OK, f->put_ScaleSymbols(VARIANT_FALSE));
    SetEffects(f, {40, 10, -10});
    ASSERT_EQ(S_OK, f->putref_LabelingDescription(labeling));
    ASSERT_EQ(S_OK, f->put_SourceLayerID(7));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The word is not the document version itself: versions 0 and 1 give -1, 2 gives 2, 3
        // gives 3, and 4 and later give 5. Each step appends fields and moves none, so an older
        // layout is a prefix of the newer one apart from the word and the nested records, which
        // are written for the same document version.
        Bytes want = I16(doc <= 1 ? -1 : doc == 2 ? 2 : doc == 3 ? 3 : 5) + Record(renderer, doc);
        if (doc >= 2) want = want + I16(VARIANT_FALSE);
        // Transparency, brightness, contrast, in that order.
        if (doc >= 3) want = want + I16(40) + I16(10) + I16(-10);
        // Labeling and source layer enter together at document version 4, since the word goes from
        // 3 straight to 5.
        if (doc >= 4) want = want + Record(labeling, doc) + I32(7);
        EXPECT_EQ(want, Saved(f, doc));
        ULARGE_INTEGER size;
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(f.get())->GetSizeMax(&size));
        EXPECT_EQ(Saved(f, keloOndrelVersionCurrent).size(), size.QuadPart);

        // What a form leaves out comes back as a new object's value. At document version 3 the
        // effects survive as 40 and -10, but the labeling is null and the source layer is -1
        // instead of 7.
        ComPtr<IUnknown> held = HeldRoundTrip(f, doc);
        ComPtr<IFeatureLayerDrawingDescription2> back = QueryAs<IFeatureLayerDrawingDescription2>(held.get());
        ASSERT_TRUE(back);
        ComPtr<ILabelingDescription> readLabeling;
        LONG id = 0;
        EXPECT_EQ(S_OK, back->get_LabelingDescription(&readLabeling));
        EXPECT_EQ(doc >= 4, bool(readLabeling));
        EXPECT_EQ(S_OK, back->get_SourceLayerID(&id));
        EXPECT_EQ(doc >= 4 ? 7 : -1, id);
        Effects e = EffectsOf(back);
        EXPECT_EQ(doc >= 3 ? 40 : 0, e.transparency);
        EXPECT_EQ(doc >= 3 ? -10 : 0, e.contrast);
    }
    // GetSizeMax leaves the flags as they are.
    EXPECT_EQ(S_OK, f->put_SourceLayerID(8));
    ULARGE_INTEGER size;
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(f.get())->GetSizeMax(&size));
    EXPECT_EQ(S_OK, IsDirty(f));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(f.get())->GetSizeMax(nullptr));
}

TEST_F(DrawingDescriptionTest, FeatureStreamsOfOlderWritersAndNewerWords) {
    ComPtr<ILabelingDescription> labeling = NewLabeling();
    // A version-3 stream: no labeling description, the source layer -1.
    TestStream three;
    three.Short(3).Object(nullptr).Short(VARIANT_FALSE).Short(1).Short(2).Short(3);
    ComPtr<IFeatureLayerDrawingDescription2> f = NewFeature();
    // Values that the version-3 stream doesn't carry are set first. Finding null and -1 afterwards
    // then proves that the load reset them, which a new object could not show.
    ASSERT_EQ(S_OK, f->putref_LabelingDescription(labeling));
    ASSERT_EQ(S_OK, f->put_SourceLayerID(5));
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(f, three.bytes(), &exact));
    EXPECT_TRUE(exact);
    ComPtr<ILabelingDescription> read;
    LONG id = 0;
    EXPECT_EQ(S_OK, f->get_LabelingDescription(&read));
    EXPECT_FALSE(read);
    EXPECT_EQ(S_OK, f->get_SourceLayerID(&id));
    EXPECT_EQ(-1, id);
    Effects e = EffectsOf(f);
    EXPECT_EQ(1, e.transparency);
    EXPECT_EQ(2, e.brightness);
    EXPECT_EQ(3, e.contrast);

    // A version-4 stream of an older writer: the labeling, no source layer.
    TestStream four;
    // The writer never produces word 4, but the reader has to keep accepting it: it ends after the
    // labeling, so nothing may be read for the source layer. The 5 set below must turn into -1 by
    // the reset alone.
    four.Short(4).Object(nullptr).Short(VARIANT_TRUE).Short(0).Short(0).Short(0).Object(labeling);
    ASSERT_EQ(S_OK, f->put_SourceLayerID(5));
    EXPECT_EQ(S_OK, LoadExactly(f, four.bytes(), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(S_OK, f->get_LabelingDescription(&read));
    EXPECT_TRUE(read);
    EXPECT_EQ(S_OK, f->get_SourceLayerID(&id));
    EXPECT_EQ(-1, id);
    // The setter before the load had marked the object, so a successful load clears the flag as
    // well as replacing the state.
    EXPECT_EQ(S_FALSE, IsDirty(f));

    // A newer word: refused, with the reset already done.
    ASSERT_EQ(S_OK, f->put_SourceLayerID(5));
    SetEffects(f, {1, 2, 3});
    // The effect flag is in none of the streams, but the reset covers it too: 9 goes back to 0.
    // After a refused load the feature description is thus back at its defaults, and a caller
    // can't count on its former contents.
    ASSERT_EQ(S_OK, QueryAs<ILayerEffects>(f.get())->put_EffectFlag(9));
    EXPECT_EQ(E_FAIL, LoadExactly(f, I16(6)));
    EXPECT_EQ(S_OK, f->get_LabelingDescription(&read));
    EXPECT_FALSE(read);
    EXPECT_EQ(S_OK, f->get_SourceLayerID(&id));
    EXPECT_EQ(-1, id);
    e = EffectsOf(f);
    EXPECT_EQ(0, e.transparency + e.brightness + e.contrast);
    USHORT flag = 1;
    EXPECT_EQ(S_OK, QueryAs<ILayerEffects>(f.get())->get_EffectFlag(&flag));
    EXPECT_EQ(0, flag);
    VARIANT_BOOL scale = VARIANT_FALSE;
    EXPECT_EQ(S_OK, f->get_ScaleSymbols(&scale));
    EXPECT_EQ(VARIANT_TRUE, scale);
    // Cut short anywhere: a failure.
    Bytes full = Saved(f, keloOndrelVersionCurrent);
    // Every proper prefix is tried, the empty stream included, each on a new object so that no
    // state is left over from the attempt before. A missing field has to fail and may not be
    // filled in with a default.
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_TRUE(FAILED(LoadAlone(NewFeature(), Bytes(full.begin(), full.begin() + long(n))))) << n;
}

TEST_F(DrawingDescriptionTest, RasterStreams) {
    ComPtr<IRasterLayerDrawingDescription> r = NewRaster();
    ComPtr<IRasterRenderer> renderer = NewRasterRenderer(3);
    ASSERT_EQ(S_OK, r->putref_RasterRenderer(renderer));
    SetEffects(r, {25, -5, 60});
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The raster description has one real form, word 2, and writes it from document version 3
        // on. At 0 to 2 the word is -1 and the three effects are lost, so the object read back
        // shows transparency 0 instead of 25.
        Bytes want = I16(doc <= 2 ? -1 : 2) + Record(renderer, doc);
        if (doc >= 3) want = want + I16(25) + I16(-5) + I16(60);
        EXPECT_EQ(want, Saved(r, doc));
        ComPtr<IUnknown> held = HeldRoundTrip(r, doc);
        Effects e = EffectsOf(held);
        EXPECT_EQ(doc >= 3 ? 25 : 0, e.transparency);
        ULARGE_INTEGER size;
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(r.get())->GetSizeMax(&size));
        EXPECT_EQ(Saved(r, keloOndrelVersionCurrent).size(), size.QuadPart);
    }
    // A stream below version 2 leaves the effects as they were.
    ComPtr<IRasterLayerDrawingDescription> target = NewRaster();
    // The opposite of the feature description: a raster load doesn't reset first. Loading a short
    // form into a used object mixes the new renderer with the old effects, here 1, 2 and 3.
    SetEffects(target, {1, 2, 3});
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(target, I16(1) + Record(renderer), &exact));
    EXPECT_TRUE(exact);
    Effects e = EffectsOf(target);
    EXPECT_EQ(1, e.transparency);
    EXPECT_EQ(2, e.brightness);
    EXPECT_EQ(3, e.contrast);
    // The word is read first: a newer one leaves even the renderer.
    EXPECT_EQ(E_FAIL, LoadExactly(target, I16(3) + kNullRecord));
    ComPtr<IRasterRenderer> kept;
    // The renderer is the one from the load before. A null here would mean that the reader had
    // gone on into the record that follows the refused word 3.
    EXPECT_EQ(S_OK, target->get_RasterRenderer(&kept));
    EXPECT_TRUE(kept);
    // The refused load leaves the object usable. This stream has a null renderer record, which
    // must replace the held renderer and not be taken as nothing to read.
    EXPECT_EQ(S_OK, LoadExactly(target, I16(2) + kNullRecord + I16(0) + I16(0) + I16(0)));
    EXPECT_EQ(S_OK, target->get_RasterRenderer(&kept));
    EXPECT_FALSE(kept);
}

// ---------------------------------------------------------------- XML
TEST_F(DrawingDescriptionTest, FeatureXmlPerNamespace) {
    ComPtr<IFeatureLayerDrawingDescription2> f = NewFeature();
    SetEffects(f, {40, 10, -10});
    // A null labeling description gets no element at all, whereas a null renderer is written as
    // nil. A reader therefore can't expect LabelingDescription to be there.
    const Names withoutLabeling = {u"FeatureRenderer", u"ScaleSymbols", u"Transparency", u"Brightness", u"Contrast",
                                   u"SourceLayerID"};
    const Names cut(withoutLabeling.begin(), withoutLabeling.end() - 1);
    std::u16string upper93 = c_xml_ns_kelo_93;
    // Turns the ASCII letters of the namespace into capitals, 'k' (107) into 'K' (75) for
    // instance. The result must select the same reduced form, so the namespace is matched without
    // regard to case.
    for (char16_t& ch : upper93) ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
    // The _92 namespace still gets SourceLayerID though _93 does not. The reduced form is thus
    // tied to that one namespace and is no cut-off that grows with the version.
    for (const std::u16string& ns : {std::u16string(c_xml_ns_kelo_92), std::u16string(c_xml_ns_kelo_10),
                                     std::u16string(c_xml_ns_kelo_101)})
        EXPECT_EQ(withoutLabeling, ElementNames(WriteXml(f, ns.c_str()))) << String(ns.c_str()).ToUtf8();
    for (const std::u16string& ns : {std::u16string(c_xml_ns_kelo_93), upper93})
        EXPECT_EQ(cut, ElementNames(WriteXml(f, ns.c_str()))) << String(ns.c_str()).ToUtf8();
    std::u16string xml = WriteXml(f);
    // No renderer: a nil element all the same.
    EXPECT_NE(std::u16string::npos, xml.find(u"<FeatureRenderer xsi:nil=\"true\"/>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:FeatureLayerDrawingDescription\""));

    ASSERT_EQ(S_OK, f->putref_FeatureRenderer(NewFeatureRenderer(u"Roads")));
    ASSERT_EQ(S_OK, f->putref_LabelingDescription(NewLabeling()));
    ASSERT_EQ(S_OK, f->put_SourceLayerID(3));
    xml = WriteXml(f);
    EXPECT_EQ((Names{u"FeatureRenderer", u"ScaleSymbols", u"Transparency", u"Brightness", u"Contrast",
                     u"LabelingDescription", u"SourceLayerID"}),
              ElementNames(xml));
    // Now both members hold values, and both are still left out. A document in this namespace
    // loses the labeling and the source layer without any failure being reported.
    EXPECT_EQ(cut, ElementNames(WriteXml(f, c_xml_ns_kelo_93)));
    ComPtr<IFeatureLayerDrawingDescription2> back;
    ASSERT_EQ(S_OK, ReadXml(xml, u"FeatureLayerDrawingDescription", back));
    EXPECT_EQ(xml, WriteXml(back));
    // The stream comparison covers the nested objects as well, in a second format, so a value that
    // the XML writer and reader both skipped would still show as a difference.
    EXPECT_EQ(Saved(f, keloOndrelVersion101), Saved(back, keloOndrelVersion101));
    EXPECT_EQ(S_FALSE, IsDirty(back));

    // Reading resets first: what the document lacks takes a new object's value.
    ASSERT_EQ(S_OK, DeserializeInto(f, Document(u"FeatureLayerDrawingDescription", u"<Contrast>4</Contrast>")));
    // Before this read f held transparency 40, contrast -10, source layer 3 and a renderer. The
    // document names contrast alone, so that becomes 4 and the rest falls back to 0, -1 and null.
    Effects e = EffectsOf(f);
    EXPECT_EQ(0, e.transparency);
    EXPECT_EQ(4, e.contrast);
    LONG id = 0;
    EXPECT_EQ(S_OK, f->get_SourceLayerID(&id));
    EXPECT_EQ(-1, id);
    ComPtr<IFeatureRenderer> renderer;
    EXPECT_EQ(S_OK, f->get_FeatureRenderer(&renderer));
    EXPECT_FALSE(renderer);
    // 70000 doesn't fit a 16-bit value. Cut down to 16 bits it would be 4464 and look like a valid
    // number, so the reader has to refuse it.
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(f, Document(u"FeatureLayerDrawingDescription",
                                                          u"<Transparency>70000</Transparency>")));
}

TEST_F(DrawingDescriptionTest, RasterXmlIsTypedInTheFixedNamespace) {
    ComPtr<IRasterLayerDrawingDescription> r = NewRaster();
    // The _93 namespace drops nothing here, unlike for the feature description. The type name is
    // bound to c_xml_ns_kelo through a prefix of its own, whatever namespace the caller asked for.
    std::u16string xml = WriteXml(r, c_xml_ns_kelo_93);
    EXPECT_EQ((Names{u"RasterRenderer", u"Transparency", u"Brightness", u"Contrast"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<RasterRenderer xsi:nil=\"true\"/>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"xmlns:ns1=\"" + std::u16string(c_xml_ns_kelo) + u"\""));
    EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"ns1:RasterLayerDrawingDescription\""));

    ASSERT_EQ(S_OK, r->putref_RasterRenderer(NewRasterRenderer(2)));
    SetEffects(r, {11, 22, 33});
    xml = WriteXml(r);
    ComPtr<IRasterLayerDrawingDescription> back;
    ASSERT_EQ(S_OK, ReadXml(xml, u"RasterLayerDrawingDescription", back));
    EXPECT_EQ(xml, WriteXml(back));
    EXPECT_EQ(Saved(r, keloOndrelVersion101), Saved(back, keloOndrelVersion101));
    // Nothing is reset: what the document lacks keeps its value.
    ASSERT_EQ(S_OK, DeserializeInto(r, Document(u"RasterLayerDrawingDescription", u"<Contrast>1</Contrast>")));
    // Matches the raster stream reader: transparency 11, brightness 22 and the renderer stay, and
    // contrast alone goes from 33 to 1. Reading into a used object is a merge, so a caller who
    // wants a clean result starts from a new one.
    Effects e = EffectsOf(r);
    EXPECT_EQ(11, e.transparency);
    EXPECT_EQ(22, e.brightness);
    EXPECT_EQ(1, e.contrast);
    ComPtr<IRasterRenderer> renderer;
    EXPECT_EQ(S_OK, r->get_RasterRenderer(&renderer));
    EXPECT_TRUE(renderer);
}

// ---------------------------------------------------------------- factory
KCOM_DEFINE_GUID(CLSID_RegisteredFactory, "{7A1C3E55-0B2D-4F6E-9C8A-1D2E3F405162}");

// A factory registered under the category: answers CanCreate with canCreate
// and, asked to create, hands out a new raster description or none.
struct RegisteredFactoryBehaviour {
    bool canCreate = false;
    bool handsOut = false;
    LONG canCreateCalls = 0, createCalls = 0;
};
// A global, because COM makes the factory from its CLSID and the test never gets hold of the
// instance. It outlives each test, so the fixture sets it back before every one.
RegisteredFactoryBehaviour g_registered;

class RegisteredFactory final : public FakeObject<ILayerDrawingDescriptionFactory> {
public:
    HRESULT STDMETHODCALLTYPE CanCreate(IUnknown*, VARIANT_BOOL* canCreate) override {
        ++g_registered.canCreateCalls;
        *canCreate = g_registered.canCreate ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Create(IUnknown*, ILayerDrawingDescription** out) override {
        ++g_registered.createCalls;
        *out = nullptr;
        // Success with a null pointer is a case of its own: the walk must not take S_OK alone as
        // proof that a description was made.
        if (!g_registered.handsOut) return S_OK;
        // The product is a raster description whatever the layer is. When a feature layer ends up
        // with this class, the registered factory must have served it and not the feature helper.
        return TsCreateInstance(CLSID_RasterLayerDrawingDescription, nullptr, 23, IID_ILayerDrawingDescription,
                                reinterpret_cast<void**>(out));
    }
};
struct MakeRegisteredFactory {
    ILayerDrawingDescriptionFactory* operator()() const { return new RegisteredFactory; }
};

class LayerDrawingFactoryTest : public DrawingDescriptionTest {
protected:
    void SetUp() override {
        DrawingDescriptionTest::SetUp();
        g_registered = {};
    }
    // Registers the fake factory under the category, for the test's life.
    void RegisterFactory() {
        registration_ = std::make_unique<TestClassRegistration>(CLSID_RegisteredFactory, u"RegisteredFactory",
                                                                &factory_);
        ASSERT_EQ(S_OK, registration_->result());
        ComPtr<ICatRegister> categories;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                                         categories.out()));
        CATID catid = CATID_LayerDrawingDescriptionFactories;
        // The CLSID registration makes the class creatable, and this entry makes it discoverable:
        // the factory under test finds candidates through the category.
        ASSERT_EQ(S_OK, categories->RegisterClassImplCategories(CLSID_RegisteredFactory, 1, &catid));
    }
    ComPtr<ILayerDrawingDescriptionFactory2> NewFactory() {
        return Create<ILayerDrawingDescriptionFactory2>(CLSID_LayerDrawingDescriptionFactory);
    }

    // Members are destroyed in reverse order: the registration goes first, while the factory it
    // points to and the temporary registry are still there. Reordering these three would break
    // that.
    TempRegistry registry_;
    StaticTestFactory<MakeRegisteredFactory> factory_;
    std::unique_ptr<TestClassRegistration> registration_;
};

// A new fake layer; the pointer handed out holds its only reference.
template <class F> ComPtr<IUnknown> FakeLayer() {
    // The new fake starts with one reference and QueryAs adds a second, so the Release brings it
    // back to one. Without it the fake would stay alive and fail the count in TearDown.
    F* fake = new F;
    ComPtr<IUnknown> layer = QueryAs<IUnknown>(fake);
    fake->Release();
    return layer;
}

CLSID ClassOf(IUnknown* o) {
    // An object without IPersist gives CLSID_NULL, so a comparison with an expected class fails
    // cleanly and nothing is called through a null pointer.
    CLSID clsid = CLSID_NULL;
    if (ComPtr<IPersist> p = QueryAs<IPersist>(o)) p->GetClassID(&clsid);
    return clsid;
}

TEST_F(LayerDrawingFactoryTest, NullArgumentsAreInvalid) {
    ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
    ComPtr<IUnknown> layer = Create<IUnknown>(CLSID_FeatureLayer);
    VARIANT_BOOL can = VARIANT_FALSE;
    ILayerDrawingDescription* out = nullptr;
    EXPECT_EQ(E_INVALIDARG, factory->CanCreate(nullptr, &can));
    EXPECT_EQ(E_INVALIDARG, factory->CanCreate(layer, nullptr));
    EXPECT_EQ(E_INVALIDARG, factory->Create(nullptr, &out));
    EXPECT_EQ(E_INVALIDARG, factory->Create(layer, nullptr));
    EXPECT_EQ(E_INVALIDARG, factory->CreateEx(nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(E_INVALIDARG, factory->CreateEx(layer, nullptr, nullptr, nullptr, 0, nullptr));
    // The arguments are checked before any helper is made, so refused calls leave no trace in the
    // record. The two texts and the object of CreateEx may be null; the layer and the out pointer
    // may not.
    EXPECT_EQ(0, KcartoDrawingHelpersRecord().featureHelpersMade);
    EXPECT_TRUE(QueryAs<ILayerDrawingDescriptionFactory>(factory.get()));
}

TEST_F(LayerDrawingFactoryTest, AFeatureLayerGoesToTheFeatureHelperMadeOnce) {
    ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
    ComPtr<IUnknown> layer = Create<IUnknown>(CLSID_FeatureLayer);
    VARIANT_BOOL can = VARIANT_FALSE;
    EXPECT_EQ(S_OK, factory->CanCreate(layer, &can));
    EXPECT_EQ(VARIANT_TRUE, can);
    ComPtr<ILayerDrawingDescription> first, second;
    EXPECT_EQ(S_OK, factory->Create(layer, &first));
    EXPECT_EQ(CLSID_FeatureLayerDrawingDescription, ClassOf(first));
    BString a(u"alpha"), b(u"beta");
    ComPtr<IUnknown> object = layer;
    EXPECT_EQ(S_OK, factory->CreateEx(layer, a, b, object, 17, &second));
    EXPECT_TRUE(second);
    // The record is read after CreateEx and holds the arguments of that last call. One CanCreate,
    // one Create and one CreateEx share a single helper, and each creating call reaches it in the
    // form in which it was asked.
    KcartoDrawingHelperRecord r = KcartoDrawingHelpersRecord();
    EXPECT_EQ(1, r.featureHelpersMade);  // kept and reused
    EXPECT_EQ(0, r.rasterHelpersMade);
    EXPECT_EQ(1, r.createCalls);
    EXPECT_EQ(1, r.createExCalls);
    // All six arguments handed on unchanged.
    EXPECT_EQ(layer.get(), r.layer);
    EXPECT_EQ(a.get(), r.first);
    EXPECT_EQ(b.get(), r.second);
    EXPECT_EQ(object.get(), r.object);
    EXPECT_EQ(17, r.value);
    // The helper receives the caller's own out pointer and writes to it directly; the factory puts
    // no local variable in between.
    EXPECT_EQ(&second, reinterpret_cast<decltype(&second)>(r.out));
}

TEST_F(LayerDrawingFactoryTest, ARasterLayerGoesToTheExtendedFormWhenTheHelperHasIt) {
    ComPtr<IUnknown> layer = FakeLayer<FakeRasterLayer>();
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        // The reset comes before the switch is set and takes the counts back to 0. The factory
        // below is new in each pass because it keeps its helper: an older one would go on using
        // the helper made under the other setting.
        KcartoDrawingHelpersReset();
        KcartoDrawingHelpersDropRasterExtended(extended ? FALSE : TRUE);
        ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
        // A raw pointer, so that its address can be compared with the one the helper recorded. The
        // references handed out are therefore released by hand.
        ILayerDrawingDescription* out = nullptr;
        // The plain request.
        EXPECT_EQ(S_OK, factory->Create(layer, &out));
        EXPECT_EQ(CLSID_RasterLayerDrawingDescription, ClassOf(out));
        if (out) out->Release();
        KcartoDrawingHelperRecord r = KcartoDrawingHelpersRecord();
        EXPECT_EQ(1, r.rasterHelpersMade);
        // With the extended form available even a plain Create goes through it, giving
        // createExCalls 1 and createCalls 0. Without it the counts are the other way round.
        EXPECT_EQ(extended ? 0 : 1, r.createCalls);
        EXPECT_EQ(extended ? 1 : 0, r.createExCalls);
        if (extended) {
            // Empty texts, no object and 0 when the plain form was asked.
            EXPECT_EQ(nullptr, r.first);
            EXPECT_EQ(nullptr, r.second);
            EXPECT_EQ(nullptr, r.object);
            EXPECT_EQ(0, r.value);
            EXPECT_EQ(&out, r.out);
        }
        // The extended request.
        BString a(u"x");
        EXPECT_EQ(S_OK, factory->CreateEx(layer, a, nullptr, layer, -4, &out));
        if (out) out->Release();
        r = KcartoDrawingHelpersRecord();
        EXPECT_EQ(1, r.rasterHelpersMade);
        // The second pass still answers S_OK with the count at 0: a helper that lacks the extended
        // form doesn't make the request fail, even though it carries a text, an object and -4.
        EXPECT_EQ(extended ? 2 : 0, r.createExCalls);
        if (extended) {
            EXPECT_EQ(a.get(), r.first);
            EXPECT_EQ(-4, r.value);
        }
        VARIANT_BOOL can = VARIANT_FALSE;
        EXPECT_EQ(S_OK, factory->CanCreate(layer, &can));
        EXPECT_EQ(VARIANT_TRUE, can);
    }
}

TEST_F(LayerDrawingFactoryTest, WithoutItsHelperALayerGoesToTheRegisteredFactories) {
    // With no helper and nothing registered: E_FAIL and no description.
    KcartoDrawingHelpersFailCreation(TRUE, TRUE);
    {
        ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
        // Starts as a marker so that the null seen below must have been written by the call. A
        // caller may then test the pointer after a failure without setting it beforehand.
        ILayerDrawingDescription* out = reinterpret_cast<ILayerDrawingDescription*>(0x1);
        EXPECT_EQ(E_FAIL, factory->Create(Create<IUnknown>(CLSID_FeatureLayer), &out));
        EXPECT_EQ(nullptr, out);
        out = reinterpret_cast<ILayerDrawingDescription*>(0x1);
        EXPECT_EQ(E_FAIL, factory->CreateEx(FakeLayer<FakeRasterLayer>(), nullptr, nullptr, nullptr, 0, &out));
        EXPECT_EQ(nullptr, out);
    }
    RegisterFactory();
    g_registered.canCreate = true;
    g_registered.handsOut = true;
    KcartoDrawingHelpersFailCreation(TRUE, TRUE);
    ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
    for (ComPtr<IUnknown> layer : {Create<IUnknown>(CLSID_FeatureLayer), FakeLayer<FakeRasterLayer>()}) {
        ComPtr<ILayerDrawingDescription> out;
        // The extended request reaches a registered factory in the plain form.
        EXPECT_EQ(S_OK, factory->CreateEx(layer, nullptr, nullptr, nullptr, 1, &out));
        // Both layers get the fake's raster class, the feature layer too, which shows that the
        // fallback was used for each. The fake has no extended form, so the 1 passed above doesn't
        // reach it.
        EXPECT_EQ(CLSID_RasterLayerDrawingDescription, ClassOf(out));
    }
    EXPECT_EQ(2, g_registered.createCalls);
    // A helper that can be made later serves from then on.
    KcartoDrawingHelpersFailCreation(FALSE, FALSE);
    ComPtr<ILayerDrawingDescription> out;
    // The same factory object is used as during the failures, so a failed helper creation is not
    // remembered but tried again. The helper also comes before the registered factories: the fake
    // still says it can serve, yet its count stays at 2.
    EXPECT_EQ(S_OK, factory->Create(Create<IUnknown>(CLSID_FeatureLayer), &out));
    EXPECT_EQ(CLSID_FeatureLayerDrawingDescription, ClassOf(out));
    EXPECT_EQ(2, g_registered.createCalls);
}

TEST_F(LayerDrawingFactoryTest, TheWalkOverTheRegisteredFactories) {
    ComPtr<IUnknown> layer = FakeLayer<FakeFeatureOnlyLayer>();  // neither a feature nor a raster layer
    struct Case {
        const char* what;
        bool registered, canCreate, handsOut;
        VARIANT_BOOL answer;
        HRESULT created;
        // How often the fake's Create must have been called: 0 when CanCreate said no, since a
        // factory that declines is never asked to create.
        LONG createCalls;
    };
    const Case cases[] = {
        {"none registered", false, false, false, VARIANT_FALSE, E_FAIL, 0},
        {"one that answers false", true, false, false, VARIANT_FALSE, E_FAIL, 0},
        {"one that hands out nothing", true, true, false, VARIANT_TRUE, E_FAIL, 1},
        {"one that serves", true, true, true, VARIANT_TRUE, S_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_registered = {};
        g_registered.canCreate = c.canCreate;
        g_registered.handsOut = c.handsOut;
        // Registers once, at the second row, and it stays in place for the rest of the test. The
        // row without a registration therefore has to come first.
        if (c.registered && !registration_) RegisterFactory();
        ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
        VARIANT_BOOL can = 7;
        EXPECT_EQ(S_OK, factory->CanCreate(layer, &can));
        EXPECT_EQ(c.answer, can);
        ILayerDrawingDescription* out = reinterpret_cast<ILayerDrawingDescription*>(0x1);
        EXPECT_EQ(c.created, factory->Create(layer, &out));
        // The pointer is set exactly when the call succeeded. In the row that hands out nothing,
        // CanCreate still says VARIANT_TRUE while Create gives E_FAIL, so a positive CanCreate is
        // no promise of a description.
        EXPECT_EQ(c.created == S_OK, out != nullptr);
        if (out) out->Release();
        EXPECT_EQ(c.createCalls, g_registered.createCalls);
        EXPECT_EQ(0, KcartoDrawingHelpersRecord().featureHelpersMade);
    }
    // Any other kind of layer is walked too.
    ComPtr<ILayerDrawingDescriptionFactory2> factory = NewFactory();
    // The settings of the last row are still in force, so the registered fake accepts this layer
    // as well and its raster class comes back.
    ComPtr<ILayerDrawingDescription> out;
    EXPECT_EQ(S_OK, factory->Create(FakeLayer<FakeOtherLayer>(), &out));
    EXPECT_EQ(CLSID_RasterLayerDrawingDescription, ClassOf(out));
}

}  // namespace
}  // namespace grivex
