// What the display stand-in gives the text elements: the transformation's
// conversions between points, map units and device pixels, the trackers and
// feedbacks, the text path objects, the dynamic-text parser and the simple
// line symbol.
#include "objects_test_util.h"

namespace {

// Bounds, frame and resolution are together what the conversions need. The frame is taken by value
// so that callers can write it in place while the setter gets an address.
Ref<IDisplayTransformation> Framed(double x0, double y0, double x1, double y1, RECT frame, double dpi) {
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(e->PutCoords(x0, y0, x1, y1), S_OK);
    EXPECT_EQ(t->put_VisibleBounds(e.get()), S_OK);
    EXPECT_EQ(t->put_DeviceFrame(&frame), S_OK);
    EXPECT_EQ(t->put_Resolution(dpi), S_OK);
    return t;
}

// The getter and setter of the reference scale have neighbouring slots of their own, so swapping
// them would send a read to the write method.
TEST(DisplayEditingSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IDisplayTransformation::TransformCoords), 7u);
    EXPECT_EQ(Slot(&IDisplayTransformation::get_ReferenceScale), 29u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_ReferenceScale), 30u);
    EXPECT_EQ(Slot(&IEnvelopeTracker::put_Geometry), 4u);
    EXPECT_EQ(Slot(&IEnvelopeTracker::put_FirstOption), 16u);
    EXPECT_EQ(Slot(&IEnvelopeTracker::put_SecondOption), 18u);
    EXPECT_EQ(Slot(&ITextSymbolFormatting::get_Background), 44u);
    EXPECT_EQ(Slot(&ITextPathGeometry::putref_Geometry), 4u);
    EXPECT_EQ(Slot(&IDynamicTextParser::ParseText), 4u);
    EXPECT_EQ(Slot(&ISimpleLineSymbol::put_Width), 6u);
    EXPECT_EQ(Slot(&ISimpleLineSymbol::put_Style), 8u);
}

// The result is points × dpi / 72 for pixels, times map width over frame width, times reference
// scale over scale when both are set. In the third case 10 points are 10 pixels at 72 dpi, and 200
// / 100 units a pixel makes 20.
TEST(DisplayTransformation, ConvertsPointsIntoMapUnits) {
    struct Case {
        double width;  // of the visible bounds
        LONG frame;    // pixels wide
        double dpi, scale, referenceScale, points, expected;
    } cases[] = {
        {100, 100, 72, 0, 0, 10, 10},        // the identity
        {100, 100, 144, 0, 0, 10, 20},       // resolution
        {200, 100, 72, 0, 0, 10, 20},        // two map units a pixel
        {100, 100, 72, 5000, 10000, 10, 20},  // reference scale over scale
        {100, 100, 72, 0, 10000, 10, 10},    // no scale: no reference scaling
        {100, 100, 72, 5000, 0, 10, 10},
    };
    for (const Case& c : cases) {
        Ref<IDisplayTransformation> t = Framed(0, 0, c.width, 50, RECT{0, 0, c.frame, 50}, c.dpi);
        // A ratio of 0 counts as not set, as does a reference scale of 0; either one switches the
        // last factor off instead of giving 0 or a division by zero.
        EXPECT_EQ(t->put_ScaleRatio(c.scale), S_OK);
        EXPECT_EQ(t->put_ReferenceScale(c.referenceScale), S_OK);
        double got = -1;
        EXPECT_EQ(t->ConvertDistance(c.points, &got), S_OK);
        EXPECT_DOUBLE_EQ(got, c.expected) << c.width << " " << c.dpi << " " << c.scale << " " << c.referenceScale;
    }
    double r = -1, d = 0;
    Ref<IDisplayTransformation> bare = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    EXPECT_EQ(bare->get_ReferenceScale(&r), S_OK);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(bare->ConvertDistance(1, &d), E_FAIL);  // no bounds, no frame
    // Left and right are both 5, so the frame has no width and there are no units per pixel to
    // work out.
    EXPECT_EQ(Framed(0, 0, 10, 10, RECT{5, 5, 5, 50}, 96)->ConvertDistance(1, &d), E_FAIL);
    // This object has no bounds either, yet the answer is E_POINTER and not E_FAIL, so the null
    // output is checked first.
    EXPECT_EQ(bare->ConvertDistance(1, nullptr), E_POINTER);
}

TEST(DisplayTransformation, TransformsCoordsBothWaysAsPositionsOrSizes) {
    // 1000 × 500 map units on 100 × 50 pixels from (10, 20): ten units a
    // pixel, device y downwards.
    Ref<IDisplayTransformation> t = Framed(0, 0, 1000, 500, RECT{10, 20, 110, 70}, 96);
    WKSPoint map{};
    POINT device{2, 2};
    // A size is only scaled: 2 pixels at 10 units each give 20, with no offset and with y keeping
    // its sign.
    ASSERT_EQ(t->TransformCoords(&map, &device, 1, keloTransformSize | keloTransformToMap), S_OK);
    EXPECT_EQ(map.X, 20.0);  // two pixels
    EXPECT_EQ(map.Y, 20.0);
    device = {10, 20};
    // The frame's top left pixel is the map's top left corner, x 0 and y 500, because a position
    // takes in the frame's offset and the flipped y axis.
    ASSERT_EQ(t->TransformCoords(&map, &device, 1, keloTransformPosition | keloTransformToMap), S_OK);
    EXPECT_EQ(map.X, 0.0);
    EXPECT_EQ(map.Y, 500.0);
    // Worked through, x is 10 + 505 / 10 = 60.5 and y is 20 + (500 - 244) / 10 = 45.6, before both
    // are rounded to whole pixels.
    map = {505, 244};
    ASSERT_EQ(t->TransformCoords(&map, &device, 1, keloTransformPosition | keloTransformToDevice), S_OK);
    EXPECT_EQ(device.x, 61);  // 60.5 rounded away from zero
    EXPECT_EQ(device.y, 46);  // 45.6
    // 3.5 becomes 4 and -3.5 becomes -4, so halves round away from zero on both sides, and a
    // negative size stays negative.
    map = {35, -35};
    ASSERT_EQ(t->TransformCoords(&map, &device, 1, keloTransformSize | keloTransformToDevice), S_OK);
    EXPECT_EQ(device.x, 4);
    EXPECT_EQ(device.y, -4);
    // The flags must name one direction and one of position or size. Here both directions are
    // given; in the next call neither position nor size is.
    EXPECT_EQ(t->TransformCoords(&map, &device, 1, keloTransformToMap | keloTransformToDevice | 1), E_INVALIDARG);
    EXPECT_EQ(t->TransformCoords(&map, &device, 1, keloTransformToMap), E_INVALIDARG);
    EXPECT_EQ(t->TransformCoords(nullptr, &device, 1, 5), E_POINTER);

    // As the coordinate transformation (ITransformation): map to device
    // forward, unrounded; back again.
    Ref<ITransformation> c = As<ITransformation>(t.get());
    ASSERT_TRUE(c);
    WKSPoint p[] = {{505, 244}};
    // The points are doubles and are changed in place, so the 60.5 rounded above survives and the
    // way back returns the starting point.
    ASSERT_EQ(c->TransformPoints(keloTransformForward, 1, p), S_OK);
    EXPECT_DOUBLE_EQ(p[0].X, 60.5);
    EXPECT_DOUBLE_EQ(p[0].Y, 45.6);
    ASSERT_EQ(c->TransformPoints(keloTransformReverse, 1, p), S_OK);
    EXPECT_DOUBLE_EQ(p[0].X, 505);
    EXPECT_DOUBLE_EQ(p[0].Y, 244);

    // The suite's second identifier gives the very same table.
    void* suite = nullptr;
    ASSERT_EQ(t->QueryInterface(IID_IDisplayTransformationSuite, &suite), S_OK);
    EXPECT_EQ(suite, static_cast<void*>(t.get()));
    // The query added a reference to a raw pointer, which nothing else would release.
    static_cast<IUnknown*>(suite)->Release();
}

TEST(Trackers, KeepWhatTheyAreGiven) {
    // The three classes share one interface and are held to the same behaviour, so the test runs
    // over their class ids.
    for (const CLSID* clsid : {&CLSID_EnvelopeTracker, &CLSID_VertexFeedback, &CLSID_CalloutFeedback}) {
        Ref<IEnvelopeTracker> t = Make<IEnvelopeTracker>(*clsid);
        ASSERT_TRUE(t);
        Ref<IGeometry> g = Make<IGeometry>(CLSID_Point), got;
        EXPECT_EQ(t->put_Geometry(g.get()), S_OK);
        EXPECT_EQ(t->get_Geometry(&got), S_OK);
        EXPECT_EQ(got.get(), g.get());
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check shows that the option really
        // reads as off by default.
        VARIANT_BOOL v = 7;
        EXPECT_EQ(t->get_FirstOption(&v), S_OK);
        EXPECT_EQ(v, VARIANT_FALSE);
        EXPECT_EQ(t->put_FirstOption(VARIANT_TRUE), S_OK);
        EXPECT_EQ(t->put_SecondOption(1), S_OK);
        EXPECT_EQ(t->get_FirstOption(&v), S_OK);
        EXPECT_EQ(v, VARIANT_TRUE);
        EXPECT_EQ(t->get_SecondOption(&v), S_OK);
        // VARIANT_TRUE is -1, so the 1 kept here is not equal to it. Code reading the option
        // should compare with VARIANT_FALSE.
        EXPECT_EQ(v, 1);  // as given
    }
    Ref<ICalloutFeedback> callout = Make<ICalloutFeedback>(CLSID_CalloutFeedback);
    Ref<ISymbol> symbol = Make<ISymbol>(CLSID_TextSymbol), gotSymbol;
    Ref<IGeometry> text = Make<IGeometry>(CLSID_Point), gotText;
    EXPECT_EQ(callout->putref_Symbol(symbol.get()), S_OK);
    EXPECT_EQ(callout->put_TextGeometry(text.get()), S_OK);
    EXPECT_EQ(callout->get_Symbol(&gotSymbol), S_OK);
    EXPECT_EQ(callout->get_TextGeometry(&gotText), S_OK);
    // The pointers are compared directly: the feedback keeps the objects it is given, not copies
    // of them.
    EXPECT_EQ(gotSymbol.get(), symbol.get());
    EXPECT_EQ(gotText.get(), text.get());
}

// Both objects are symbol objects and save the same bytes, so it is ITextPath that tells them
// apart, and the default must not answer it.
TEST(TextPaths, TheTextPathAndTheNoOverrideObject) {
    Ref<IUnknown> path = Make<IUnknown>(CLSID_TextPath), none = Make<IUnknown>(CLSID_OverrideObjectDefault);
    EXPECT_TRUE(As<ISymbolObject>(path.get()) && As<ITextPath>(path.get()));
    EXPECT_TRUE(As<ISymbolObject>(none.get()));
    EXPECT_FALSE(As<ITextPath>(none.get()));
    // Nothing but a version word and no XML elements.
    EXPECT_EQ(Saved(path.get()), kVersion1);
    EXPECT_EQ(Saved(none.get()), kVersion1);
    Ref<IUnknown> read;
    // With no content to compare, what matters is that the right class is made again on reading;
    // the last check confirms that it is not a text path.
    ASSERT_EQ(ReadXml(XmlOf(none.get()), read), S_OK);
    EXPECT_TRUE(Equal(read.get(), none.get()));
    EXPECT_FALSE(As<ITextPath>(read.get()));
}

TEST(DynamicTextParser, ReplacesItsTagsByTheirValues) {
    Ref<IDynamicTextParser> parser = Make<IDynamicTextParser>(CLSID_DynamicTextParser);
    ASSERT_EQ(parser->SetValue(B(u"date"), B(u"1 May")), S_OK);
    ASSERT_EQ(parser->SetValue(B(u"user"), B(u"ann")), S_OK);
    // Setting a name a second time replaces its value, which is why the first case gives "bob" and
    // not "ann".
    ASSERT_EQ(parser->SetValue(B(u"user"), B(u"bob")), S_OK);
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"Printed <dyn name=\"date\"/> by <dyn  name = \"user\" />", u"Printed 1 May by bob"},
        {u"<dyn name=\"unknown\"/>!", u"!"},
        {u"no tags <b>here</b>", u"no tags <b>here</b>"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        BString out;
        ASSERT_EQ(parser->ParseText(B(c.in), &out), S_OK);
        EXPECT_EQ(Text(out), std::u16string(c.out));
    }
    // These are a tag not closed by a slash, one without a name, one cut off, and one that merely
    // begins with the same letters. The last is refused too, not left as text like the b tag
    // above.
    for (const char16_t* bad : {u"<dyn name=\"date\">", u"<dyn>", u"a <dyn name=\"date", u"<dynamic/>"}) {
        BString out;
        EXPECT_EQ(parser->ParseText(B(bad), &out), E_INVALIDARG) << String(bad).ToUtf8();
        // A failed parse gives no partial text: the part before the bad tag, as in the third
        // string, is not returned.
        EXPECT_FALSE(out);
    }
    EXPECT_EQ(parser->ParseText(B(u"x"), nullptr), E_POINTER);
}

}  // namespace
