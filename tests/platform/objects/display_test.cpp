// Colours, the solid fill symbol, the display side, the envelope
// transformation and the graphic elements.
#include "objects_test_util.h"

namespace {

// The value is packed as 0x00BBGGRR, with red in the lowest byte. The check is an EXPECT because
// the ASSERT macros return without a value and so do not compile in a function that returns one.
Ref<IRgbColor> NewColor(LONG rgb) {
    Ref<IRgbColor> c = Make<IRgbColor>(CLSID_RgbColor);
    EXPECT_EQ(c->put_RGB(rgb), S_OK);
    return c;
}
// The start value of -1 is one that put_RGB refuses, so a getter that writes nothing cannot pass
// for a real colour.
LONG RgbOf(IColor* c) {
    LONG rgb = -1;
    EXPECT_EQ(c->get_RGB(&rgb), S_OK);
    return rgb;
}
Ref<IEnvelope> NewEnvelope(double x0, double y0, double x1, double y1) {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(e->PutCoords(x0, y0, x1, y1), S_OK);
    return e;
}
// Zeroed first, so a failed query gives defined numbers next to the reported failure.
WKSEnvelope CoordsOf(IEnvelope* e) {
    WKSEnvelope c{};
    EXPECT_EQ(e->QueryCoords(&c.XMin, &c.YMin, &c.XMax, &c.YMax), S_OK);
    return c;
}
// EXPECT_DOUBLE_EQ allows a few units in the last place, which the transformed envelopes below
// need: their coordinates come from divisions such as 400.0 / 96.
void ExpectCoords(IEnvelope* e, double x0, double y0, double x1, double y1) {
    WKSEnvelope c = CoordsOf(e);
    EXPECT_DOUBLE_EQ(c.XMin, x0);
    EXPECT_DOUBLE_EQ(c.YMin, y0);
    EXPECT_DOUBLE_EQ(c.XMax, x1);
    EXPECT_DOUBLE_EQ(c.YMax, y1);
}

// Callers that go by position in the method table depend on these numbers, so adding or moving a
// method ahead of one of them in its interface breaks those callers even though everything here
// still compiles. IUnknown takes slots 0 to 2, which is why an interface's own methods start at 3.
// The numbers of the draw calls on IDisplay also serve as the call kinds in the display record.
TEST(DisplaySlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IRgbColor::put_RGB), 3u);
    EXPECT_EQ(Slot(&ISymbol::SetupDC), 3u);
    EXPECT_EQ(Slot(&ISymbol::ResetDC), 4u);
    EXPECT_EQ(Slot(&ISymbol::Draw), 5u);
    EXPECT_EQ(Slot(&ISymbol::QueryBoundary), 6u);
    EXPECT_EQ(Slot(&IDisplay::get_DisplayTransformation), 3u);
    EXPECT_EQ(Slot(&IDisplay::get_hDC), 16u);
    EXPECT_EQ(Slot(&IDisplay::DrawPoint), 21u);
    EXPECT_EQ(Slot(&IDisplay::DrawPolyline), 22u);
    EXPECT_EQ(Slot(&IDisplay::DrawPolygon), 23u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_Scale), 28u);
    EXPECT_EQ(Slot(&IDisplayTransformation::putref_MapSpatialReference), 31u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_SuspendUpdate), 34u);
    EXPECT_EQ(Slot(&IDisplay::DrawText), 24u);
    EXPECT_EQ(Slot(&IDisplay::SetSymbol), 25u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_Bounds), 11u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_VisibleBounds), 13u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_DeviceFrame), 17u);
    EXPECT_EQ(Slot(&IDisplayTransformation::put_Resolution), 21u);
    EXPECT_EQ(Slot(&IDisplayTransformation::get_Units), 25u);
    EXPECT_EQ(Slot(&IDisplayTransformation::ConvertDistance), 40u);
    EXPECT_EQ(Slot(&IMapDescriptor::SetView), 4u);
    EXPECT_EQ(Slot(&IMapDescriptorSize::GetSize), 3u);
    EXPECT_EQ(Slot(&IMapDescriptorElements::GetElements), 3u);
    EXPECT_EQ(Slot(&IGraphicElements::Add), 7u);
}

// ---------------------------------------------------------------- colours
TEST(RgbColor, ComponentsOfTheRgbValue) {
    // Three different bytes, so a mix-up of components shows: 0xFB in the low byte is red, 0xFC is
    // green and 0xFD, the highest, is blue.
    Ref<IRgbColor> c = NewColor(0x00FDFCFB);
    LONG r = 0, g = 0, b = 0;
    EXPECT_EQ(c->get_Red(&r), S_OK);
    EXPECT_EQ(c->get_Green(&g), S_OK);
    EXPECT_EQ(c->get_Blue(&b), S_OK);
    EXPECT_EQ(r, 0xFB);
    EXPECT_EQ(g, 0xFC);
    EXPECT_EQ(b, 0xFD);
    // Setting one component must leave the other two alone: only the middle byte goes from 0xFC to
    // 0x10.
    EXPECT_EQ(c->put_Green(0x10), S_OK);
    EXPECT_EQ(RgbOf(c.get()), 0x00FD10FB);

    // These are the nearest values outside 0 to 255 on either side. The comparison after the
    // refusals shows that none of them left a trace in the colour.
    for (LONG bad : {-1L, 256L}) {
        EXPECT_EQ(c->put_Red(bad), E_INVALIDARG);
        EXPECT_EQ(c->put_Blue(bad), E_INVALIDARG);
    }
    // The first value that needs more than 24 bits.
    EXPECT_EQ(c->put_RGB(0x01000000), E_INVALIDARG);
    EXPECT_EQ(c->put_RGB(-1), E_INVALIDARG);
    EXPECT_EQ(RgbOf(c.get()), 0x00FD10FB);
    EXPECT_EQ(c->get_RGB(nullptr), E_POINTER);

    Ref<IColor> fresh = Make<IColor>(CLSID_RgbColor);
    BYTE t = 0;
    // The variables start out different from the defaults expected below, so a getter that returns
    // S_OK without writing is caught.
    VARIANT_BOOL flag = VARIANT_FALSE, none = VARIANT_TRUE;
    EXPECT_EQ(fresh->get_Transparency(&t), S_OK);
    EXPECT_EQ(fresh->get_Flag(&flag), S_OK);
    EXPECT_EQ(fresh->get_NoColor(&none), S_OK);
    EXPECT_EQ(RgbOf(fresh.get()), 0);
    EXPECT_EQ(t, 255);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(none, VARIANT_FALSE);
}

TEST(RgbColor, StreamAndXml) {
    Ref<IRgbColor> c = NewColor(0x00FDFDFD);
    ASSERT_EQ(c->put_Transparency(128), S_OK);
    ASSERT_EQ(c->put_Flag(VARIANT_FALSE), S_OK);
    // The stream holds the version, the RGB value in 32 bits, one byte of transparency and two
    // 16-bit booleans. The first boolean is the Flag cleared above; colours with the default Flag
    // have kTrue16 in that place.
    EXPECT_EQ(Saved(c.get()), Concat({kVersion1, I32(0xFDFDFD), Bytes{128}, kFalse16, kFalse16}));
    std::string xml = XmlOf(c.get());
    EXPECT_NE(xml.find("xsi:type=\"ns1:RgbColor\">\n  <Red>253</Red>\n  <Green>253</Green>\n  <Blue>253</Blue>\n"
                       "  <Transparency>128</Transparency>\n  <Flag>false</Flag>\n</RgbColor>"),
              std::string::npos)
        << xml;
    // A holder reads a colour with the fallback type "Color".
    CLSID clsid{};
    EXPECT_EQ(XmlLookupType(c_xml_ns_kelo, u"Color", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_RgbColor);

    // Values outside a byte or the RGB range are refused, nothing changed.
    std::string bad = xml;
    // The 14 is the length of the replaced element: 5 for the opening tag, 3 digits and 6 for the
    // closing tag. 256 is the first value that no longer fits a byte.
    bad.replace(bad.find("<Red>253</Red>"), 14, "<Red>256</Red>");
    Ref<IXMLSerializeData> reader;
    ASSERT_EQ(XmlCreateReader(String::FromUtf8(bad).c_str(), &reader), S_OK);
    // The 7 marks the state before loading. It has to survive both the refused XML and the refused
    // stream, so a reader must check its values before it stores them.
    Ref<IRgbColor> target = NewColor(7);
    EXPECT_EQ(As<IXMLSerialize>(target.get())->Deserialize(reader.get()), XML_E_BADVALUE);
    EXPECT_EQ(RgbOf(target.get()), 7);
    // Only the RGB value is out of range here, one above 0xFFFFFF; the other fields are well
    // formed, so the refusal can come only from the range check.
    EXPECT_EQ(LoadBytes(target.get(), Concat({kVersion1, I32(0x1000000), Bytes{255}, kTrue16, kFalse16})),
              TS_E_STREAMCORRUPT);
    EXPECT_EQ(RgbOf(target.get()), 7);
}

// ---------------------------------------------------------------- symbols
TEST(SolidFillSymbol, KeepsAndHandsOutCopiesOfItsColour) {
    Ref<IFillSymbol> s = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    // A new symbol has neither colour nor outline. The getters report that as S_OK with a null
    // pointer, so callers must test the pointer and not just the result.
    Ref<IColor> none;
    EXPECT_EQ(s->get_Color(&none), S_OK);
    EXPECT_FALSE(none);
    Ref<ILineSymbol> outline;
    EXPECT_EQ(s->get_Outline(&outline), S_OK);
    EXPECT_FALSE(outline);

    Ref<IRgbColor> given = NewColor(0x123456);
    ASSERT_EQ(s->put_Color(given.get()), S_OK);
    ASSERT_EQ(given->put_RGB(0), S_OK);  // changing it afterwards does not change the symbol
    Ref<IColor> a, b;
    ASSERT_EQ(s->get_Color(&a), S_OK);
    ASSERT_EQ(s->get_Color(&b), S_OK);
    EXPECT_EQ(RgbOf(a.get()), 0x123456);
    // Two reads give two objects, so callers cannot affect each other through a shared colour.
    EXPECT_NE(a.get(), b.get());
    // COM guarantees a stable pointer only for IUnknown. Pointers to IColor and IRgbColor may
    // differ for one and the same object, so identity is compared after asking both for IUnknown.
    EXPECT_NE(As<IUnknown>(a.get()).get(), As<IUnknown>(given.get()).get());
    // Writing to a colour that was handed out must not reach the symbol either; the next read
    // still gives 0x123456.
    ASSERT_EQ(a->put_RGB(1), S_OK);
    Ref<IColor> c;
    ASSERT_EQ(s->get_Color(&c), S_OK);
    EXPECT_EQ(RgbOf(c.get()), 0x123456);

    EXPECT_TRUE(As<IXMLSerialize>(s.get()));  // written as itself, not through the XML object wrapper
    EXPECT_TRUE(As<ISymbol>(s.get()));
    EXPECT_EQ(As<ISymbol>(s.get())->Draw(nullptr), E_POINTER);
    EXPECT_EQ(s->get_Color(nullptr), E_POINTER);
    // Null is a legal colour and clears the one held, unlike a null out pointer, which is an
    // error. The variable c still holds a colour from the read before, so the getter has to
    // replace it with null.
    EXPECT_EQ(s->put_Color(nullptr), S_OK);
    ASSERT_EQ(s->get_Color(&c), S_OK);
    EXPECT_FALSE(c);
}

TEST(SolidFillSymbol, StreamHoldsColourAndOutlineRecords) {
    Ref<IFillSymbol> s = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    ASSERT_EQ(s->put_Color(NewColor(0xFDFDFD).get()), S_OK);
    Bytes color = Concat({kVersion1, I32(0xFDFDFD), Bytes{255}, kTrue16, kFalse16});
    // Nested objects are stored as records with their class identifier. The outline that was never
    // set still takes its place as a null record, so a reader finds the fields in fixed order.
    EXPECT_EQ(Saved(s.get()), Concat({kVersion1, Record(CLSID_RgbColor, color), kNullRecord}));
}

TEST(ArrowMarkerSymbol, SlotsDefaultsAndStream) {
    EXPECT_EQ(Slot(&IMarkerSymbol::get_Size), 3u);
    EXPECT_EQ(Slot(&IMarkerSymbol::put_Color), 6u);
    EXPECT_EQ(Slot(&IMarkerSymbol::put_Angle), 8u);
    EXPECT_EQ(Slot(&IMarkerSymbol::put_YOffset), 12u);
    EXPECT_EQ(Slot(&IArrowMarkerSymbol::get_Length), 3u);
    EXPECT_EQ(Slot(&IArrowMarkerSymbol::put_Width), 6u);

    Ref<IMarkerSymbol> m = Make<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    // The angle starts at 1 because its expected default is 0; the other three have defaults other
    // than 0 and can start there.
    double size = 0, angle = 1, length = 0, width = 0;
    EXPECT_EQ(m->get_Size(&size), S_OK);
    EXPECT_EQ(m->get_Angle(&angle), S_OK);
    Ref<IArrowMarkerSymbol> arrow = As<IArrowMarkerSymbol>(m.get());
    EXPECT_EQ(arrow->get_Length(&length), S_OK);
    EXPECT_EQ(arrow->get_Width(&width), S_OK);
    EXPECT_EQ(size, 6.0);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(length, 6.0);
    EXPECT_EQ(width, 4.0);
    Ref<IColor> black;
    ASSERT_EQ(m->get_Color(&black), S_OK);
    EXPECT_EQ(RgbOf(black.get()), 0);
    EXPECT_EQ(m->get_Size(nullptr), E_POINTER);
    EXPECT_EQ(arrow->get_Width(nullptr), E_POINTER);

    // The colour goes in and out as a copy.
    Ref<IRgbColor> given = NewColor(0x0000FF);
    ASSERT_EQ(m->put_Color(given.get()), S_OK);
    ASSERT_EQ(given->put_RGB(0), S_OK);
    Ref<IColor> held;
    ASSERT_EQ(m->get_Color(&held), S_OK);
    EXPECT_EQ(RgbOf(held.get()), 0x0000FF);

    // Each number is used once, so two fields swapped in the stream would show in the byte
    // comparison.
    ASSERT_EQ(m->put_Size(8), S_OK);
    ASSERT_EQ(m->put_Angle(90), S_OK);
    ASSERT_EQ(arrow->put_Length(10), S_OK);
    ASSERT_EQ(arrow->put_Width(5), S_OK);
    ASSERT_EQ(m->put_XOffset(-1), S_OK);
    ASSERT_EQ(m->put_YOffset(2), S_OK);
    Bytes color = Concat({kVersion1, I32(0x0000FF), Bytes{255}, kTrue16, kFalse16});
    // The order is colour, size, angle, x offset, y offset, length and width. The marker fields
    // come first and those special to the arrow last.
    EXPECT_EQ(Saved(m.get()), Concat({kVersion1, Record(CLSID_RgbColor, color), F64(8), F64(90), F64(-1), F64(2), F64(10), F64(5)}));
}

// ---------------------------------------------------------------- display side
TEST(DisplayTransformation, StoresWhatItIsGiven) {
    Ref<IDisplayTransformation> t = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    double dpi = 0;
    keloUnits units = keloMeters;
    EXPECT_EQ(t->get_Resolution(&dpi), S_OK);
    EXPECT_EQ(dpi, 96.0);
    EXPECT_EQ(t->get_Units(&units), S_OK);
    EXPECT_EQ(units, keloUnknownUnits);

    Ref<IDisplayTransformation> self;
    ASSERT_EQ(t->get_Transformation(&self), S_OK);
    // Until it is given another one, a transformation answers itself. Both pointers are of the
    // same interface type, so they can be compared directly.
    EXPECT_EQ(self.get(), t.get());

    // Four different sides, so exchanged left and top or right and bottom would be noticed.
    RECT frame{1, 2, 401, 302};
    EXPECT_EQ(t->put_Resolution(72), S_OK);
    EXPECT_EQ(t->put_DeviceFrame(&frame), S_OK);
    EXPECT_EQ(t->put_Units(keloInches), S_OK);
    Ref<IEnvelope> bounds = NewEnvelope(0, 0, 4, 3);
    EXPECT_EQ(t->put_Bounds(bounds.get()), S_OK);
    ASSERT_EQ(bounds->PutCoords(9, 9, 10, 10), S_OK);  // a copy was kept

    RECT got{};
    EXPECT_EQ(t->get_DeviceFrame(&got), S_OK);
    EXPECT_EQ(got.left, 1);
    EXPECT_EQ(got.top, 2);
    EXPECT_EQ(got.right, 401);
    EXPECT_EQ(got.bottom, 302);
    EXPECT_EQ(t->get_Resolution(&dpi), S_OK);
    EXPECT_EQ(dpi, 72.0);
    EXPECT_EQ(t->get_Units(&units), S_OK);
    EXPECT_EQ(units, keloInches);
    Ref<IEnvelope> held;
    ASSERT_EQ(t->get_Bounds(&held), S_OK);
    ExpectCoords(held.get(), 0, 0, 4, 3);

    // A resolution of 0 or below is refused and changes nothing.
    EXPECT_EQ(t->put_Resolution(0), E_INVALIDARG);
    EXPECT_EQ(t->put_Resolution(-96), E_INVALIDARG);
    EXPECT_EQ(t->get_Resolution(&dpi), S_OK);
    EXPECT_EQ(dpi, 72.0);
    EXPECT_EQ(t->put_DeviceFrame(nullptr), E_POINTER);

    // Handed another transformation, it answers that one; handed itself, itself.
    Ref<IDisplayTransformation> other = Make<IDisplayTransformation>(CLSID_DisplayTransformation);
    ASSERT_EQ(t->putref_Transformation(other.get()), S_OK);
    ASSERT_EQ(t->get_Transformation(&self), S_OK);
    EXPECT_EQ(self.get(), other.get());
    // Being handed itself brings back the initial answer. It is a case of its own because an
    // object that holds a counted reference to itself is never released.
    ASSERT_EQ(t->putref_Transformation(t.get()), S_OK);
    ASSERT_EQ(t->get_Transformation(&self), S_OK);
    EXPECT_EQ(self.get(), t.get());
}

TEST(DisplayTransformation, IsADisplayOfItselfThatRecordsWhatItDraws) {
    Ref<IDisplay> d = Make<IDisplay>(CLSID_DisplayTransformation);
    ASSERT_TRUE(d);
    Ref<IDisplayTransformation> t;
    ASSERT_EQ(S_OK, d->get_DisplayTransformation(&t));
    // The display and its transformation are one object seen through two interfaces, so the
    // comparison goes through IUnknown.
    EXPECT_TRUE(As<IUnknown>(t.get()).get() == As<IUnknown>(d.get()).get());
    // The first identifier of the transformation still answers it.
    EXPECT_TRUE(As<IDisplayTransformation>(d.get()));
    // The -1 makes sure the 0 is really written: this display has no device context behind it.
    LONG dc = -1;
    EXPECT_EQ(S_OK, d->get_hDC(&dc));
    EXPECT_EQ(0, dc);

    // The twins of the scale and spatial-reference setters.
    Ref<ISpatialReference> sr = Make<ISpatialReference>(CLSID_SpatialReference);
    // Values set while updating is suspended must still be there once it is resumed, so the
    // suspension may not drop them.
    EXPECT_EQ(S_OK, t->put_SuspendUpdate(VARIANT_TRUE));
    EXPECT_EQ(S_OK, t->putref_MapSpatialReference(sr.get()));
    EXPECT_EQ(S_OK, t->put_Scale(2500));
    EXPECT_EQ(S_OK, t->put_SuspendUpdate(VARIANT_FALSE));
    Ref<ISpatialReference> held;
    // Each twin writes the same stored value that the older getter reads:
    // putref_MapSpatialReference shows in get_SpatialReference, and put_Scale in get_ScaleRatio.
    EXPECT_EQ(S_OK, t->get_SpatialReference(&held));
    // The same pointer comes back, so a spatial reference is shared with the caller, while
    // envelopes and colours are copied.
    EXPECT_EQ(sr.get(), held.get());
    double scale = 0;
    EXPECT_EQ(S_OK, t->get_ScaleRatio(&scale));
    EXPECT_EQ(2500.0, scale);

    Ref<IRgbColor> red = NewColor(255);
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    ASSERT_EQ(S_OK, fill->put_Color(red.get()));
    ASSERT_EQ(S_OK, red->put_RGB(7));  // the fill symbol keeps its own copy
    // The second call is needed to bring the changed colour in. From here the symbol holds 7,
    // which is the value that the records are checked for.
    ASSERT_EQ(S_OK, fill->put_Color(red.get()));
    Ref<IEnvelope> box = NewEnvelope(0, 0, 2, 1);
    // Drawn before a symbol is set, so this record has to come back with a null symbol.
    EXPECT_EQ(S_OK, d->DrawPolyline(As<IGeometry>(box.get()).get()));
    EXPECT_EQ(S_OK, d->SetSymbol(As<ISymbol>(fill.get()).get()));
    EXPECT_EQ(S_OK, d->DrawPolygon(As<IGeometry>(box.get()).get()));
    // The display does not match symbol and call: text drawn under a fill symbol is accepted and
    // recorded with that symbol.
    EXPECT_EQ(S_OK, d->DrawText(As<IGeometry>(box.get()).get(), B(u"Text")));
    // The refused call adds nothing, so the count below stays at 3.
    EXPECT_EQ(E_POINTER, d->DrawPolygon(nullptr));
    ASSERT_EQ(S_OK, box->PutCoords(5, 5, 6, 6));  // the record keeps copies
    Ref<IRgbColor> later = NewColor(0);
    ASSERT_EQ(S_OK, fill->put_Color(later.get()));  // after the calls: the record holds copies

    Ref<IDisplayRecord> record = As<IDisplayRecord>(d.get());
    LONG count = 0;
    EXPECT_EQ(S_OK, record->get_CallCount(&count));
    ASSERT_EQ(3, count);
    const LONG kinds[] = {22, 23, 24};
    for (LONG i = 0; i < 3; ++i) {
        LONG kind = 0;
        Ref<IGeometry> geometry;
        BString text;
        Ref<ISymbol> symbol;
        ASSERT_EQ(S_OK, record->GetCall(i, &kind, &geometry, &text, &symbol));
        EXPECT_EQ(kinds[i], kind);
        // The box was moved to 5, 5, 6, 6 after drawing, so the old coordinates can come only from
        // a copy made at the call.
        ExpectCoords(As<IEnvelope>(geometry.get()).get(), 0, 0, 2, 1);
        EXPECT_EQ(i == 0, !symbol);
        // Calls without text hand back an empty string.
        EXPECT_EQ(i == 2 ? std::string("Text") : std::string(), Utf8(text));
        if (symbol) {
            Ref<IColor> color;
            EXPECT_EQ(S_OK, As<IFillSymbol>(symbol.get())->get_Color(&color));
            // By now the fill symbol itself is black (0). Reading 7 shows that the record copied
            // the symbol together with the colour inside it.
            EXPECT_EQ(7, RgbOf(color.get()));
        }
    }
    LONG kind;
    Ref<IGeometry> g;
    BString text;
    Ref<ISymbol> symbol;
    // With three calls recorded the valid indexes are 0 to 2, so the count itself is the first one
    // refused.
    EXPECT_EQ(E_INVALIDARG, record->GetCall(3, &kind, &g, &text, &symbol));
    EXPECT_EQ(S_OK, record->ClearCalls());
    EXPECT_EQ(S_OK, record->get_CallCount(&count));
    EXPECT_EQ(0, count);
}

TEST(MapView, OwnsOneDisplayWithOneTransformation) {
    Ref<IMapView> view = Make<IMapView>(CLSID_MapView);
    Ref<IDisplay> d1, d2;
    ASSERT_EQ(view->get_Display(&d1), S_OK);
    ASSERT_EQ(view->get_Display(&d2), S_OK);
    // The view hands out the same display each time, not a copy, so settings made by one caller
    // are seen by the next.
    EXPECT_EQ(d1.get(), d2.get());
    Ref<IDisplayTransformation> t1, t2;
    ASSERT_EQ(d1->get_DisplayTransformation(&t1), S_OK);
    // Set through the first pointer and read through the second: the 300 arrives only if both lead
    // to one transformation.
    ASSERT_EQ(t1->put_Resolution(300), S_OK);
    ASSERT_EQ(d2->get_DisplayTransformation(&t2), S_OK);
    double dpi = 0;
    EXPECT_EQ(t2->get_Resolution(&dpi), S_OK);
    EXPECT_EQ(dpi, 300.0);
    LONG hdc = -1;
    EXPECT_EQ(d1->get_hDC(&hdc), S_OK);
    EXPECT_EQ(hdc, 0);
    EXPECT_EQ(d1->SetSymbol(nullptr), S_OK);
    EXPECT_EQ(view->get_Display(nullptr), E_POINTER);
    EXPECT_TRUE(Make<IDisplay>(CLSID_Display));
}

// ---------------------------------------------------------------- envelope transformation
TEST(EnvelopeTransformation, MapsOneEnvelopeOntoTheOther) {
    Ref<IEnvelopeTransformation> t = Make<IEnvelopeTransformation>(CLSID_EnvelopeTransformation);
    Ref<ICoordinateTransformation> c = As<ICoordinateTransformation>(t.get());
    ASSERT_TRUE(c);
    WKSPoint p[2] = {{1, 1}, {2, 3}};
    // Before DefineFromEnvelopes has succeeded there is no mapping. The call fails as a whole and
    // the caller's points keep their values.
    EXPECT_EQ(c->TransformPoints(keloTransformForward, 2, p), E_FAIL);  // not defined yet
    EXPECT_EQ(p[0].X, 1.0);

    // A page of 400 x 300 pixels at 96 dpi, in inches, onto the device rectangle.
    ASSERT_EQ(t->DefineFromEnvelopes(NewEnvelope(0, 0, 400.0 / 96, 300.0 / 96).get(), NewEnvelope(0, 0, 400, 300).get()),
              S_OK);
    // The factor is 400 / (400 / 96) = 96 in both directions, so (1, 0.5) goes to (96, 48), and
    // the far corner of the page to the far corner of the device rectangle.
    WKSPoint q[2] = {{1, 0.5}, {400.0 / 96, 300.0 / 96}};
    ASSERT_EQ(c->TransformPoints(keloTransformForward, 2, q), S_OK);
    EXPECT_DOUBLE_EQ(q[0].X, 96);
    EXPECT_DOUBLE_EQ(q[0].Y, 48);
    EXPECT_DOUBLE_EQ(q[1].X, 400);
    EXPECT_DOUBLE_EQ(q[1].Y, 300);
    // Points are transformed in place: q now holds device coordinates, and the reverse direction
    // takes them back to inches.
    ASSERT_EQ(c->TransformPoints(keloTransformReverse, 2, q), S_OK);
    EXPECT_DOUBLE_EQ(q[0].X, 1);
    EXPECT_DOUBLE_EQ(q[0].Y, 0.5);

    // The element frame of a 72 x 36 point descriptor centred at (100, 200).
    double x0 = 100.0 / 96 - 0.5, y0 = 100.0 / 96 - 0.25;
    Ref<IEnvelope> frame = NewEnvelope(x0, y0, x0 + 1, y0 + 0.5);
    ASSERT_EQ(c->TransformEnvelope(keloTransformForward, frame.get()), S_OK);
    ExpectCoords(frame.get(), 52, 76, 148, 124);

    // The 2 is neither of the two directions. Unlike the first call in this test, these fail on
    // their arguments, with the mapping already defined.
    EXPECT_EQ(c->TransformPoints(2, 2, q), E_INVALIDARG);
    EXPECT_EQ(c->TransformPoints(keloTransformForward, -1, q), E_INVALIDARG);
    EXPECT_EQ(c->TransformPoints(keloTransformForward, 1, nullptr), E_POINTER);
    // An envelope without coordinates has nothing to transform. S_FALSE counts as success for
    // SUCCEEDED, so a caller who cares has to compare the exact value.
    EXPECT_EQ(c->TransformEnvelope(keloTransformForward, Make<IEnvelope>(CLSID_Envelope).get()), S_FALSE);
    EXPECT_EQ(c->TransformEnvelope(keloTransformForward, nullptr), E_POINTER);
}

TEST(EnvelopeTransformation, RefusesEnvelopesThatDefineNoMapping) {
    Ref<IEnvelopeTransformation> t = Make<IEnvelopeTransformation>(CLSID_EnvelopeTransformation);
    Ref<IEnvelope> good = NewEnvelope(0, 0, 1, 1);
    EXPECT_EQ(t->DefineFromEnvelopes(nullptr, good.get()), E_INVALIDARG);
    EXPECT_EQ(t->DefineFromEnvelopes(good.get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(t->DefineFromEnvelopes(Make<IEnvelope>(CLSID_Envelope).get(), good.get()), E_INVALIDARG);
    // A source of zero width would mean dividing by zero when the scale is worked out. A target of
    // zero height, in the next line, would leave the reverse direction without a scale.
    EXPECT_EQ(t->DefineFromEnvelopes(NewEnvelope(0, 0, 0, 1).get(), good.get()), E_INVALIDARG);
    EXPECT_EQ(t->DefineFromEnvelopes(good.get(), NewEnvelope(0, 0, 1, 0).get()), E_INVALIDARG);
    WKSPoint p{0.5, 0.5};
    // The good envelope took part in each attempt, yet none of them may leave half a mapping
    // behind: the object still behaves as undefined.
    EXPECT_EQ(As<ICoordinateTransformation>(t.get())->TransformPoints(keloTransformForward, 1, &p), E_FAIL);
}

// ---------------------------------------------------------------- elements
Ref<IElement> NewElement(double x0, double y0, double x1, double y1) {
    Ref<IElement> e = Make<IElement>(CLSID_RectangleElement);
    EXPECT_EQ(e->put_Geometry(As<IGeometry>(NewEnvelope(x0, y0, x1, y1).get()).get()), S_OK);
    return e;
}
// Good for rectangle elements only: their put_Geometry refuses anything but an envelope, so a
// geometry that is present can be read as one.
Ref<IEnvelope> GeometryOf(IElement* e) {
    Ref<IGeometry> g;
    EXPECT_EQ(e->get_Geometry(&g), S_OK);
    return As<IEnvelope>(g.get());
}

TEST(RectangleElement, KeepsACopyOfItsEnvelope) {
    Ref<IElement> e = Make<IElement>(CLSID_RectangleElement);
    Ref<IGeometry> none;
    EXPECT_EQ(e->get_Geometry(&none), S_OK);
    EXPECT_FALSE(none);
    Ref<IEnvelope> given = NewEnvelope(1, 2, 3, 4);
    ASSERT_EQ(e->put_Geometry(As<IGeometry>(given.get()).get()), S_OK);
    ASSERT_EQ(given->PutCoords(0, 0, 1, 1), S_OK);
    ExpectCoords(GeometryOf(e.get()).get(), 1, 2, 3, 4);
    Ref<IPoint> point = Make<IPoint>(CLSID_Point);
    // A valid object of the wrong kind gives E_INVALIDARG and a missing one E_POINTER. So null
    // does not clear the geometry, as it does for the colour of a fill symbol.
    EXPECT_EQ(e->put_Geometry(As<IGeometry>(point.get()).get()), E_INVALIDARG);
    EXPECT_EQ(e->put_Geometry(nullptr), E_POINTER);
    Ref<IEnvelope> bounds = Make<IEnvelope>(CLSID_Envelope);
    // The bounds can be had without a display. They are written into the envelope that the caller
    // supplies, not into a new one.
    EXPECT_EQ(e->QueryBounds(nullptr, bounds.get()), S_OK);
    ExpectCoords(bounds.get(), 1, 2, 3, 4);

    Ref<IElementProperties> props = As<IElementProperties>(e.get());
    ASSERT_TRUE(props);
    VARIANT_BOOL autoTransform = VARIANT_FALSE;
    EXPECT_EQ(props->get_AutoTransform(&autoTransform), S_OK);
    EXPECT_EQ(autoTransform, VARIANT_TRUE);
    EXPECT_EQ(props->put_Name(B(u"north arrow")), S_OK);
    BString name;
    EXPECT_EQ(props->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"north arrow");
    // A null BSTR is the usual COM form of an empty string, so it is taken as a value and not
    // refused as a bad pointer.
    EXPECT_EQ(props->put_Type(nullptr), S_OK);
    BString type;
    EXPECT_EQ(props->get_Type(&type), S_OK);
    EXPECT_EQ(Text(type), u"");
    Variant v;
    EXPECT_EQ(props->get_CustomProperty(&v), E_NOTIMPL);
}

TEST(RectangleElement, TransformMovesItsEnvelopeIntoDeviceSpace) {
    Ref<IElement> e = NewElement(1, 0.5, 2, 1);
    Ref<IEnvelopeTransformation> t = Make<IEnvelopeTransformation>(CLSID_EnvelopeTransformation);
    ASSERT_EQ(t->DefineFromEnvelopes(NewEnvelope(0, 0, 4, 3).get(), NewEnvelope(0, 0, 400, 300).get()), S_OK);
    Ref<ITransform2D> move = As<ITransform2D>(e.get());
    ASSERT_TRUE(move);
    ASSERT_EQ(move->Transform(keloTransformForward, As<ICoordinateTransformation>(t.get()).get()), S_OK);
    // The mapping multiplies by 400 / 4 = 100 across and 300 / 3 = 100 in height, so (1, 0.5) to
    // (2, 1) becomes (100, 50) to (200, 100).
    ExpectCoords(GeometryOf(e.get()).get(), 100, 50, 200, 100);
    // Move adds its offsets to the coordinates as they are now, after the transformation: 100 -
    // 100 = 0 and 200 - 100 = 100.
    ASSERT_EQ(move->Move(-100, 0), S_OK);
    ExpectCoords(GeometryOf(e.get()).get(), 0, 50, 100, 100);
    // Without geometry there is nothing to do.
    Ref<ITransform2D> bare = As<ITransform2D>(Make<IElement>(CLSID_RectangleElement).get());
    EXPECT_EQ(bare->Transform(keloTransformForward, As<ICoordinateTransformation>(t.get()).get()), S_OK);
}

TEST(RectangleElement, StreamAndXml) {
    Ref<IElement> e = NewElement(1, 2, 3, 4);
    ASSERT_EQ(As<IElementProperties>(e.get())->put_Name(B(u"box")), S_OK);
    ASSERT_EQ(e->put_Locked(VARIANT_TRUE), S_OK);
    Bytes envelope = Concat({kVersion1, kFalse16, F64(1), F64(2), F64(3), F64(4), kNullRecord});
    // After the version come name, type, the two flags and the geometry as a record. Both flags
    // are true here, so this comparison cannot tell them apart; FlagsKeepTheirPlaces does that.
    EXPECT_EQ(Saved(e.get()), Concat({kVersion1, TextRecord(u"box"), TextRecord(u""), kTrue16, kTrue16,
                                      Record(CLSID_Envelope, envelope)}));
    std::string xml = XmlOf(e.get());
    EXPECT_NE(xml.find("<Name>box</Name>\n  <AutoTransform>true</AutoTransform>\n  <Locked>true</Locked>\n"
                       "  <Geometry xsi:type=\"ns1:Envelope\">"),
              std::string::npos)
        << xml;
}

// The two flags travel side by side: each keeps its place in both
// directions, and a stream cut between them loads nothing.
TEST(RectangleElement, FlagsKeepTheirPlaces) {
    Ref<IElement> e = NewElement(1, 2, 3, 4);
    Ref<IElementProperties> p = As<IElementProperties>(e.get());
    // The flags get opposite values, since equal ones would hide an exchange.
    ASSERT_EQ(p->put_AutoTransform(VARIANT_FALSE), S_OK);
    ASSERT_EQ(e->put_Locked(VARIANT_TRUE), S_OK);
    Bytes head = Concat({kVersion1, TextRecord(u""), TextRecord(u"")});
    Bytes envelope = Concat({kVersion1, kFalse16, F64(1), F64(2), F64(3), F64(4), kNullRecord});
    EXPECT_EQ(Saved(e.get()), Concat({head, kFalse16, kTrue16, Record(CLSID_Envelope, envelope)}));

    // The opposite pair from the one saved above, so that reading is checked separately from
    // writing. The null record stands for an element without geometry.
    Ref<IElement> back = Loaded<IElement>(CLSID_RectangleElement, Concat({head, kTrue16, kFalse16, kNullRecord}));
    VARIANT_BOOL autoTransform = VARIANT_FALSE, locked = VARIANT_TRUE;
    EXPECT_EQ(As<IElementProperties>(back.get())->get_AutoTransform(&autoTransform), S_OK);
    EXPECT_EQ(back->get_Locked(&locked), S_OK);
    EXPECT_EQ(autoTransform, VARIANT_TRUE);
    EXPECT_EQ(locked, VARIANT_FALSE);

    Ref<IElement> target = Make<IElement>(CLSID_RectangleElement);
    ASSERT_EQ(target->put_Locked(VARIANT_TRUE), S_OK);
    // The first flag is complete, but only one byte of the second 16-bit flag follows. Locked was
    // set to true beforehand and must still be true after the failed load.
    EXPECT_TRUE(FAILED(LoadBytes(target.get(), Concat({head, kFalse16, Bytes{0}}))));
    EXPECT_EQ(target->get_Locked(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
}

TEST(GraphicElements, AnOrderedCollectionOfElements) {
    Ref<IGraphicElements> list = Make<IGraphicElements>(CLSID_GraphicElements);
    Ref<IElement> a = NewElement(0, 0, 1, 1), b = NewElement(1, 1, 2, 2), c = NewElement(2, 2, 3, 3);
    EXPECT_EQ(list->Add(a.get()), S_OK);
    EXPECT_EQ(list->Add(c.get()), S_OK);
    // Insert places the element before the one now at that index, so the order becomes a, b, c.
    EXPECT_EQ(list->Insert(1, b.get()), S_OK);
    // With three elements, 4 lies beyond even the position just after the last one.
    EXPECT_EQ(list->Insert(4, b.get()), E_INVALIDARG);
    EXPECT_EQ(list->Add(nullptr), E_INVALIDARG);
    LONG n = 0;
    EXPECT_EQ(list->get_Count(&n), S_OK);
    EXPECT_EQ(n, 3);
    Ref<IElement> got;
    // The nearest indexes outside 0 to 2. Reading and removing refuse them alike, and the list
    // stays as it was.
    for (LONG i : {-1L, 3L}) {
        EXPECT_EQ(list->get_Element(i, &got), E_INVALIDARG);
        EXPECT_EQ(list->Remove(i), E_INVALIDARG);
    }
    ASSERT_EQ(list->get_Element(1, &got), S_OK);
    EXPECT_EQ(got.get(), b.get());  // held by reference
    // Removing the first element moves the others down by one, so b is now found at index 0.
    EXPECT_EQ(list->Remove(0), S_OK);
    ASSERT_EQ(list->get_Element(0, &got), S_OK);
    EXPECT_EQ(got.get(), b.get());
    EXPECT_EQ(list->RemoveAll(), S_OK);
    EXPECT_EQ(list->get_Count(&n), S_OK);
    EXPECT_EQ(n, 0);
}

TEST(GraphicElements, StreamAndXmlHoldEveryElement) {
    Ref<IGraphicElements> list = Make<IGraphicElements>(CLSID_GraphicElements);
    Ref<IElement> a = NewElement(0, 0, 1, 1);
    ASSERT_EQ(list->Add(a.get()), S_OK);
    ASSERT_EQ(list->Add(NewElement(5, 5, 6, 6).get()), S_OK);
    Bytes saved = Saved(list.get());
    Bytes element = Saved(a.get());
    // The 6 covers the version and the 32-bit count, the 20 what a record puts before its content,
    // of which the class identifier takes 16 bytes. Only the first element is compared here; the
    // round trip below covers the whole list.
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 6 + 20 + long(element.size())),
              Concat({kVersion1, I32(2), Record(CLSID_RectangleElement, element)}));

    std::string xml = XmlOf(list.get());
    EXPECT_NE(xml.find("<ArrayOfGraphicElement"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<GraphicElement xsi:type=\"ns1:RectangleElement\">"), std::string::npos) << xml;
    Ref<IGraphicElements> back;
    ASSERT_EQ(ReadXml(xml, back), S_OK);
    // Comparing the saved streams covers the number, order and content of the elements in one
    // step.
    EXPECT_EQ(Saved(back.get()), saved);

    // A child that is not an element is passed over.
    std::string mixed = xml;
    size_t at = mixed.find("<GraphicElement ");
    // The foreign child goes in ahead of the first element, so the reader has to carry on after
    // skipping it to reach the count of 2.
    mixed.insert(at, "<GraphicElement xsi:type=\"ns1:RgbColor\"><Red>1</Red></GraphicElement>\n");
    ASSERT_EQ(ReadXml(mixed, back), S_OK);
    LONG n = 0;
    EXPECT_EQ(back->get_Count(&n), S_OK);
    EXPECT_EQ(n, 2);
}

}  // namespace
