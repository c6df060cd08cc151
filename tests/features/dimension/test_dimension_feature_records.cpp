// The dimension class extension's custom-feature records over real
// dimension features: a class's features exported and imported into a
// second class come back with equal fields.
#include "dimension_feature_fixture.h"
#include "recording_dimension_graphic.h"
#include "test_stream.h"

namespace grivex {
namespace {

using namespace grivex::test;

class DimensionFeatureRecords : public DimensionFeatureTest {
protected:
    void TearDown() override {
        RecordingGraphicScope::Reset();
        DimensionFeatureTest::TearDown();
    }
    RecordingGraphicScope graphics_;
};

TEST_F(DimensionFeatureRecords, RecordsBetweenTwoClassesGiveEqualFields) {
    ComPtr<IFeatureClass> from = NewClass(u"From");
    // A record carries what the getters hand out: fields left NULL come
    // back with those values, so every field is given one here (the text
    // point of the first and the displays equal to the style's stay NULL).
    ComPtr<IFeature> a = StoredFeature(from.get(), {0, 0}, {100, 0}, {50, 20}, 0);
    {
        ComPtr<IDimensionFeature> d = Dim(a.get());
        ASSERT_EQ(S_OK, d->putref_DimensionShape(ShapeOf({0, 0}, {100, 0}, {50, 20}).get()));
        ASSERT_EQ(S_OK, d->put_DimensionType(0));
        ASSERT_EQ(S_OK, d->put_CustomLength(0));
        ASSERT_EQ(S_OK, d->put_UseCustomLength(VARIANT_FALSE));
        ASSERT_EQ(S_OK, a->Store());
    }
    ComPtr<IFeature> b = StoredFeature(from.get(), {10, 10}, {40, 50}, {0, 30}, 1);
    {
        ComPtr<IDimensionFeature> d = Dim(b.get());
        ComPtr<IDimensionShape> shape = ShapeOf({10, 10}, {40, 50}, {0, 30});
        ASSERT_EQ(S_OK, shape->putref_TextPoint(PointAt(20, 40).get()));
        ASSERT_EQ(S_OK, shape->put_ExtensionLineAngle(1.0));
        ASSERT_EQ(S_OK, shape->put_TextAngle(0.5));
        ASSERT_EQ(S_OK, d->putref_DimensionShape(shape.get()));
        ASSERT_EQ(S_OK, d->put_DimensionType(1));
        ASSERT_EQ(S_OK, d->put_CustomLength(42.5));
        ASSERT_EQ(S_OK, d->put_UseCustomLength(VARIANT_TRUE));
        ASSERT_EQ(S_OK, d->put_ExtensionLineDisplay(3));
        ASSERT_EQ(S_OK, b->Store());
    }
    TestStream s;
    ASSERT_EQ(S_OK, workspace_->ExportCustomFeatures(from.get(), s));
    s.Rewind();
    ComPtr<IFeatureClass> to = NewClass(u"To");
    ASSERT_EQ(S_OK, workspace_->ImportCustomFeatures(to.get(), s));
    for (LONG oid : {1, 2}) {
        ComPtr<IFeature> original = Fetch(from.get(), oid);
        ComPtr<IFeature> copy = Fetch(to.get(), oid);
        ASSERT_TRUE(copy) << oid;
        for (int slot = kDimFieldLength; slot < kDimFieldCount; ++slot) {
            Variant x = Field(original.get(), slot), y = Field(copy.get(), slot);
            EXPECT_EQ(x.vt, y.vt) << oid << " " << slot;
            if (x.vt == y.vt && x.vt != VT_NULL) {
                EXPECT_EQ(Number(original.get(), slot), Number(copy.get(), slot)) << oid << " " << slot;
            }
        }
        WKSEnvelope e = ShapeEnvelope(original.get()), f = ShapeEnvelope(copy.get());
        EXPECT_EQ(e.XMin, f.XMin);
        EXPECT_EQ(e.YMax, f.YMax);
    }
}

}  // namespace
}  // namespace grivex
