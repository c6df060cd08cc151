// What a relabelled label asks to be drawn again: the invalid area given to
// the annotation feature gets the label's old place, and, once the label is
// relabelled and stored, its new one; an event that relabels nothing adds
// nothing, and a relabel that fails adds the old place once more.
#include "linked_fixture.h"
#include "platform/invalid_area.h"

namespace grivex::test {
namespace {

using LinkedArea = Linked;

double Width(const WKSEnvelope& e) { return e.XMax - e.XMin; }
double MidX(const WKSEnvelope& e) { return (e.XMin + e.XMax) / 2; }
double MidY(const WKSEnvelope& e) { return (e.YMin + e.YMax) / 2; }

// The boxes of what the area was given since it was last cleared.
std::vector<WKSEnvelope> Added(IInvalidArea* area) {
    ComPtr<IInvalidAreaLog> log = QueryAs<IInvalidAreaLog>(area);
    LONG n = 0;
    EXPECT_EQ(S_OK, log->get_GeometryCount(&n));
    std::vector<WKSEnvelope> boxes;
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IGeometry> g;
        EXPECT_EQ(S_OK, log->get_Geometry(i, &g));
        boxes.push_back(BoxOf(g.get()));
    }
    return boxes;
}

// Oak's label told of a change of its parcel, with an invalid area of its
// own: without a display the areas are the label's shapes before and after,
// on a display the element's places there. A new place follows a moved
// parcel; a longer text covers more; a label no class takes any more has
// no new place.
TEST_F(LinkedArea, ARelabelAddsTheOldAndTheNewPlace) {
    struct Case {
        const char* what;
        bool display;
        LONG field;  // -1: the shape
        Variant value;
        size_t areas;
    };
    const Case cases[] = {
        {"longer text", false, pName, Variant(u"Old Oak Tree"), 2},
        {"longer text on a display", true, pName, Variant(u"Old Oak Tree"), 2},
        {"moved parcel", false, -1, Variant(), 2},
        {"moved parcel on a display", true, -1, Variant(), 2},
        {"no label class takes it", false, pZone, Variant(LONG(9)), 1},
        {"no label class takes it, on a display", true, pZone, Variant(LONG(9)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IFeature> oak = Parcel(u"Oak", 1, 100, 200);
        ComPtr<IFeature> label = Annotation().back();
        const WKSEnvelope shapeBefore = ShapeEnvelopeOf(label.get());
        ComPtr<IInvalidArea> area = Create<IInvalidArea>(CLSID_InvalidArea);
        if (c.display) {
            ASSERT_EQ(S_OK, area->putref_Display(FramedDisplay().get()));
        }
        ASSERT_EQ(S_OK, QueryAs<IFeatureDraw>(label.get())->put_InvalidArea(area.get()));
        ASSERT_EQ(S_OK, QueryAs<IInvalidAreaLog>(area.get())->Clear());

        if (c.field < 0) {
            ASSERT_EQ(S_OK, oak->putref_Shape(Point(300, 250).get()));
        } else {
            ASSERT_EQ(S_OK, oak->put_Value(c.field, c.value));
        }
        ASSERT_EQ(S_OK, QueryAs<IRelatedObjectEvents>(label.get())->RelatedObjectChanged(relationship_.get(), oak.get()));
        const std::vector<WKSEnvelope> added = Added(area.get());
        ASSERT_EQ(c.areas, added.size());
        const WKSEnvelope& old = added[0];
        EXPECT_NEAR(100, MidX(old), 1);
        EXPECT_GT(Width(old), 1);
        if (!c.display) {
            EXPECT_EQ(shapeBefore.XMin, old.XMin);
            EXPECT_EQ(shapeBefore.YMax, old.YMax);
        }
        if (c.areas < 2) {
            EXPECT_FALSE(Read(label.get()).hasElement);
            continue;
        }
        const WKSEnvelope& now = added[1];
        if (!c.display) {
            const WKSEnvelope shapeAfter = ShapeEnvelopeOf(label.get());
            EXPECT_EQ(shapeAfter.XMin, now.XMin);
            EXPECT_EQ(shapeAfter.XMax, now.XMax);
        }
        if (c.field < 0) {
            EXPECT_NEAR(200, MidX(now) - MidX(old), 1e-6);
            EXPECT_NEAR(50, MidY(now) - MidY(old), 1e-6);
            EXPECT_NEAR(Width(old), Width(now), 1e-6);
        } else {
            EXPECT_NEAR(MidX(old), MidX(now), 1e-6);
            EXPECT_GT(Width(now), Width(old) * 2);
        }
    }
}

// Nothing is relabelled for a source that is no feature: nothing is added.
// A relabel that cannot be done (no label classes left) leaves the label as
// it was and adds its place again.
TEST_F(LinkedArea, WhatIsNotRelabelledAddsNothingNew) {
    ComPtr<IFeature> oak = Parcel(u"Oak", 1, 100, 200);
    ComPtr<IFeature> label = Annotation()[0];
    ComPtr<IInvalidArea> area = Create<IInvalidArea>(CLSID_InvalidArea);
    ASSERT_EQ(S_OK, QueryAs<IFeatureDraw>(label.get())->put_InvalidArea(area.get()));
    ASSERT_EQ(S_OK, QueryAs<IInvalidAreaLog>(area.get())->Clear());
    ComPtr<IRelatedObjectEvents> events = QueryAs<IRelatedObjectEvents>(label.get());

    ComPtr<ITable> table = Create<ITable>(CLSID_Table);
    ComPtr<IRow> row;
    ASSERT_EQ(S_OK, table->CreateRow(&row));
    EXPECT_EQ(S_OK, events->RelatedObjectChanged(relationship_.get(), QueryAs<IObject>(row.get()).get()));
    EXPECT_TRUE(Added(area.get()).empty());

    const WKSEnvelope place = ShapeEnvelopeOf(label.get());
    ASSERT_EQ(S_OK, Admin()->putref_AnnoProperties(LabelClassesOf({}).get()));
    ASSERT_EQ(S_OK, oak->put_Value(pName, Variant(u"Old Oak")));
    EXPECT_EQ(S_OK, events->RelatedObjectChanged(relationship_.get(), oak.get()));
    const std::vector<WKSEnvelope> added = Added(area.get());
    ASSERT_EQ(2u, added.size());
    for (const WKSEnvelope& e : added) {
        EXPECT_EQ(place.XMin, e.XMin);
        EXPECT_EQ(place.XMax, e.XMax);
    }
    EXPECT_EQ(u"Oak", Read(label.get()).text);
}

}  // namespace
}  // namespace grivex::test
