// The graphics-layer reference scale: its values, its 14-byte stream at
// every version it reads, the dirty rule and equality by stream.
#include "../framework/module_lock_test.h"
#include "elements/graphics_layer_scale.h"
#include "value_test.h"

namespace grivex::test {
namespace {

using GraphicsLayerScaleTest = ModuleLockTest;

// Checks the graphics-layer scale object through its COM interfaces: default values, saved bytes,
// loading of each accepted version, the dirty flag, and equality and copying. The expected streams
// are put together by hand as a two-byte version, an eight-byte scale and four bytes of units,
// which makes the fourteen bytes. Each test makes its own objects with NewScale, so no values
// carry over between tests.
ComPtr<IGraphicsLayerScale> NewScale() { return Create<IGraphicsLayerScale>(CLSID_GraphicsLayerScale); }

TEST_F(GraphicsLayerScaleTest, ANewScaleSavesAsFourteenBytes) {
    ComPtr<IGraphicsLayerScale> s = NewScale();
    ASSERT_TRUE(s);
    EXPECT_EQ(S_FALSE, IsDirty(s.get()));
    // The document version does not change the bytes: the object's own version stays 2 from the
    // oldest document to the newest.
    for (LONG doc = keloOndrelVersionPre90; doc <= keloOndrelVersion101; ++doc)
        EXPECT_EQ(Cat({I16(2), F64(0), I32(0)}), Saved(s.get(), doc));
    // Starts at -1, so the 0 expected below must have been written by the getter.
    double scale = -1;
    LONG units = -1;
    EXPECT_EQ(S_OK, s->get_ReferenceScale(&scale));
    EXPECT_EQ(0.0, scale);
    EXPECT_EQ(S_OK, s->get_Units(&units));
    EXPECT_EQ(0, units);
    EXPECT_EQ(E_POINTER, s->get_ReferenceScale(nullptr));
    EXPECT_EQ(E_POINTER, s->get_Units(nullptr));
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, s->QueryInterface(IID_IXMLSerialize, none.out()));
    ULARGE_INTEGER size{};
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(s.get())->GetSizeMax(&size));
}

TEST_F(GraphicsLayerScaleTest, EverySetterMakesItDirtyEvenWithTheSameValue) {
    ComPtr<IGraphicsLayerScale> s = NewScale();
    // 0 is already the default scale, so this shows that the setter marks the object without
    // comparing values.
    EXPECT_EQ(S_OK, s->put_ReferenceScale(0));
    EXPECT_EQ(S_OK, IsDirty(s.get()));
    Saved(s.get(), keloOndrelVersionCurrent, FALSE);
    EXPECT_EQ(S_OK, IsDirty(s.get()));  // saving without clearing keeps it
    Saved(s.get(), keloOndrelVersionCurrent, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(s.get()));
    EXPECT_EQ(S_OK, s->put_Units(0));
    EXPECT_EQ(S_OK, IsDirty(s.get()));
    // put_Units has just made the object dirty, so the clean state expected next comes from the
    // load.
    EXPECT_EQ(S_OK, LoadExactly(s.get(), Cat({I16(2), F64(5000), I32(9)})));
    EXPECT_EQ(S_FALSE, IsDirty(s.get()));
}

TEST_F(GraphicsLayerScaleTest, VersionsZeroToTwoLoadAndNewerOnesAreRefused) {
    // The tail is what follows the scale in the stream. Versions 0 and 1 carry no units, so the 7
    // set before the load survives; version 2 carries 3, which replaces it.
    struct Case {
        SHORT version;
        Bytes tail;
        LONG units;  // after the load, from 7 before
    } cases[] = {{0, {}, 7}, {1, {}, 7}, {2, I32(3), 3}};
    for (const Case& c : cases) {
        ComPtr<IGraphicsLayerScale> s = NewScale();
        s->put_Units(7);
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(s.get(), Cat({I16(c.version), F64(1250), c.tail}), &exact)) << c.version;
        EXPECT_TRUE(exact);
        double scale = 0;
        LONG units = 0;
        s->get_ReferenceScale(&scale);
        s->get_Units(&units);
        EXPECT_EQ(1250.0, scale);
        EXPECT_EQ(c.units, units);
    }
    ComPtr<IGraphicsLayerScale> s = NewScale();
    // The layout is that of version 2, so the refusal rests on the version number alone.
    EXPECT_EQ(E_FAIL, LoadExactly(s.get(), Cat({I16(3), F64(1250), I32(3)})));
    // Every failure is E_FAIL; what was read stays.
    EXPECT_EQ(E_FAIL, LoadExactly(s.get(), Cat({I16(2), F64(60)})));
    double scale = 0;
    s->get_ReferenceScale(&scale);
    // The stream ended before the units, but the scale of 60 had already been read and is kept
    // despite E_FAIL.
    EXPECT_EQ(60.0, scale);
    // One byte is too short even for the two-byte version.
    EXPECT_EQ(E_FAIL, LoadExactly(s.get(), Bytes{1}));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(s.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(s.get())->Save(nullptr, TRUE));
    TestStream failing;
    // The second write fails, so the version gets through and the next write does not. The earlier
    // setting is put back afterwards, because it would otherwise reach later saves.
    LONG old = TsTestFailStreamWriteAfter(2);
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(s.get())->Save(failing, TRUE));
    TsTestFailStreamWriteAfter(old);
}

TEST_F(GraphicsLayerScaleTest, EqualByStreamAndCopiedByClone) {
    ComPtr<IGraphicsLayerScale> a = NewScale(), b = NewScale();
    a->put_ReferenceScale(24000);
    a->put_Units(9);
    b->put_ReferenceScale(24000);
    b->put_Units(9);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(S_OK, QueryAs<IClone>(a.get())->IsEqual(QueryAs<IClone>(b.get()).get(), &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
    // A difference in the units alone, 9 against 10, is enough to make the two unequal.
    b->put_Units(10);
    EXPECT_EQ(S_OK, QueryAs<IClone>(a.get())->IsEqual(QueryAs<IClone>(b.get()).get(), &equal));
    EXPECT_EQ(VARIANT_FALSE, equal);
    ComPtr<IClone> copy;
    ASSERT_EQ(S_OK, QueryAs<IClone>(a.get())->Clone(&copy));
    EXPECT_EQ(Saved(a.get(), keloOndrelVersionCurrent), Saved(copy.get(), keloOndrelVersionCurrent));
    // b still holds 10 from the step above, so reading 9 afterwards shows that Assign replaced the
    // value.
    ASSERT_EQ(S_OK, QueryAs<IClone>(b.get())->Assign(QueryAs<IClone>(a.get()).get()));
    LONG units = 0;
    b->get_Units(&units);
    EXPECT_EQ(9, units);
}

}  // namespace
}  // namespace grivex::test
