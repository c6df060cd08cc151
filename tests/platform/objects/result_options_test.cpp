// The geometry result options.
#include "objects_test_util.h"
#include "platform/result_options.h"

namespace {

// Checks the options object that holds two switches and the two distances belonging to them: its
// defaults, its binary stream, its XML and its clone. FilledOptions gives every property a value
// other than its default, so one lost on the way through a save or a copy shows up in the
// comparison.
Ref<IGeometryResultOptions> NewOptions() { return Make<IGeometryResultOptions>(CLSID_GeometryResultOptions); }

Ref<IGeometryResultOptions> FilledOptions() {
    Ref<IGeometryResultOptions> o = NewOptions();
    EXPECT_EQ(o->put_DensifyGeometries(VARIANT_TRUE), S_OK);
    EXPECT_EQ(o->put_MaximumSegmentLength(2.5), S_OK);
    EXPECT_EQ(o->put_GeneralizeGeometries(VARIANT_TRUE), S_OK);
    EXPECT_EQ(o->put_MaximumAllowableOffset(0.25), S_OK);
    return o;
}

TEST(GeometryResultOptions, NewObjectAndAccessors) {
    Ref<IGeometryResultOptions> o = NewOptions();
    // Both variables start away from the expected defaults, so a getter that returned S_OK without
    // writing would be caught.
    VARIANT_BOOL flag = VARIANT_TRUE;
    double value = -1;
    EXPECT_EQ(o->get_DensifyGeometries(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(o->get_GeneralizeGeometries(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(o->get_MaximumSegmentLength(&value), S_OK);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(o->get_MaximumAllowableOffset(&value), S_OK);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(o->get_DensifyGeometries(nullptr), E_POINTER);
    EXPECT_EQ(o->get_MaximumAllowableOffset(nullptr), E_POINTER);

    Ref<IGeometryResultOptions> filled = FilledOptions();
    EXPECT_EQ(filled->get_GeneralizeGeometries(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(filled->get_MaximumSegmentLength(&value), S_OK);
    EXPECT_EQ(value, 2.5);
}

TEST(GeometryResultOptions, StreamIsPinnedAndNewerVersionsRefused) {
    Ref<IGeometryResultOptions> o = FilledOptions();
    Bytes saved = Saved(o.get());
    // The version comes first, then each switch followed by its distance. This order is the stored
    // format, and changing it would make existing streams unreadable.
    EXPECT_EQ(saved, Concat({kVersion1, kTrue16, F64(2.5), kTrue16, F64(0.25)}));
    Ref<IGeometryResultOptions> back = Loaded<IGeometryResultOptions>(CLSID_GeometryResultOptions, saved);
    EXPECT_TRUE(Equal(back.get(), o.get()));

    Ref<IGeometryResultOptions> fresh = NewOptions();
    Bytes newer = saved;
    // The first byte is the low end of the version number, so this turns version 1 into 2 and
    // leaves the rest intact.
    newer[0] = 2;
    EXPECT_EQ(LoadBytes(fresh.get(), newer), E_FAIL);
    // One byte short, the last double cannot be read in full, although everything before it can.
    Bytes cut(saved.begin(), saved.end() - 1);
    EXPECT_NE(LoadBytes(fresh.get(), cut), S_OK);
    EXPECT_EQ(Saved(fresh.get()), Saved(NewOptions().get()));  // nothing taken from either
}

TEST(GeometryResultOptions, XmlRoundTripAndClone) {
    Ref<IGeometryResultOptions> o = FilledOptions();
    std::string xml = XmlOf(o.get());
    EXPECT_NE(xml.find("<DensifyGeometries>true</DensifyGeometries>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<MaximumAllowableOffset>0.25</MaximumAllowableOffset>"), std::string::npos) << xml;
    Ref<IGeometryResultOptions> back;
    ASSERT_EQ(ReadXml(xml, back), S_OK);
    EXPECT_TRUE(Equal(back.get(), o.get()));
    EXPECT_EQ(XmlOf(back.get()), xml);

    Ref<IUnknown> copy = CloneOf(o.get());
    EXPECT_TRUE(Equal(copy.get(), o.get()));
    // Changing the clone must leave the source alone; if they shared state, the two would still
    // compare equal.
    EXPECT_EQ(As<IGeometryResultOptions>(copy.get())->put_DensifyGeometries(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(Equal(copy.get(), o.get()));
}

}  // namespace
