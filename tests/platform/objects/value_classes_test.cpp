// What every value class of the stand-ins shares: creation by class
// identifier, its XML type, the fixed persistence answers, stream and XML
// round trips, clones, and streams cut short or from a newer version.
#include "objects_test_util.h"
#include "platform/carto.h"
#include "platform/color_ramp.h"
#include "text_symbol_fixture.h"

namespace {

// A class with a filled-in object of it.
struct ValueClass {
    // Becomes the last part of the test name, as in
    // All/ValueClasses.CloneIsEqualButNotIdentical/Point, so it must be unique and made of letters
    // and digits. DecoratedLineSymbol has a name of its own for this reason, though it shares its
    // class and XML type with LineSymbol.
    const char* name;
    CLSID clsid;
    const char16_t* typeName;  // null: no XML form
    // Builds a new object at each call, so a test that needs two independent objects calls it
    // twice. The object must differ from a newly created one of its class, because the clone test
    // expects a fresh object to be unequal to it.
    Ref<IUnknown> (*make)();
    // The first two bytes of the saved stream hold this number. It belongs to the object and not
    // to the class: a plain line symbol saves 1, a decorated one saves 2.
    SHORT saves = 1;   // the stream version the object made saves
    // The newer-version test writes newest + 1 and expects a refusal, so this must be raised when
    // a class learns to read a later version. For the plain line symbol, which saves 1, the
    // refused version is 3, since 2 is already readable.
    SHORT newest = 1;  // the newest version the class reads
};

// The lambdas in the table state no return type, and a lambda converts to the make pointer only if
// it returns exactly Ref<IUnknown>. Passing each result through here gives them that one type.
template <class I> Ref<IUnknown> Unknown(const Ref<I>& p) { return As<IUnknown>(p.get()); }

Ref<ISpatialReference> Reference() {
    Ref<ISpatialReference> r = Make<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(r->put_FactoryCode(3857), S_OK);
    EXPECT_EQ(r->put_Name(B(u"Web Mercator")), S_OK);
    // The quotes in the text have to come through the XML round trip unchanged.
    EXPECT_EQ(r->put_WKT(B(u"PROJCS[\"x\"]")), S_OK);
    return r;
}
Ref<IEnvelope> Envelope() {
    Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
    // A negative fraction, a whole number, a large value and a positive fraction, all exact in
    // binary, so the text form has to cope with different shapes of number.
    EXPECT_EQ(e->PutCoords(-1.5, 2, 3e10, 4.25), S_OK);
    EXPECT_EQ(e->putref_SpatialReference(Reference().get()), S_OK);
    return e;
}
Ref<IColor> Color() {
    Ref<IColor> c = Make<IColor>(CLSID_RgbColor);
    // The bytes C0, 80 and 40 all differ, so channels swapped in writing but not in reading, or
    // the reverse, show up as another colour.
    EXPECT_EQ(c->put_RGB(0x00C08040), S_OK);
    EXPECT_EQ(c->put_NoColor(VARIANT_TRUE), S_OK);
    return c;
}
Ref<IFillSymbol> Symbol() {
    Ref<IFillSymbol> s = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    // The temporary Ref from Color() is released at the end of the statement. The symbol has to
    // keep the colour alive or copy it, because it is saved long after that; the same holds for
    // the other nested objects built in place below.
    EXPECT_EQ(s->put_Color(Color().get()), S_OK);
    return s;
}
Ref<ILineSymbol> Line() {
    Ref<ILineSymbol> l = Make<ILineSymbol>(CLSID_LineSymbol);
    EXPECT_EQ(l->put_Color(Color().get()), S_OK);
    // A negative width is expected to be accepted, not refused.
    EXPECT_EQ(l->put_Width(-1.0), S_OK);
    return l;
}
// A decoration of an arrow and a square.
Ref<ILineDecorationElements> Decoration() {
    Ref<ILineDecorationElements> d = Make<ILineDecorationElements>(CLSID_LineDecoration);
    Ref<IMarkerSymbol> arrow = Make<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    EXPECT_EQ(arrow->put_Color(Color().get()), S_OK);
    EXPECT_EQ(arrow->put_Angle(30), S_OK);
    Ref<ISimpleMarkerSymbol> square = Make<ISimpleMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    EXPECT_EQ(square->put_Style(1), S_OK);
    // The two elements are of different classes, so reading has to create each by its own class.
    // Their order counts too, since the saved bytes are compared as a whole.
    EXPECT_EQ(d->AddElement(arrow.get()), S_OK);
    EXPECT_EQ(d->AddElement(square.get()), S_OK);
    return d;
}
Ref<IElement> Element() {
    Ref<IElement> e = Make<IElement>(CLSID_RectangleElement);
    // This nests three deep: the element holds an envelope, which holds a spatial reference. Each
    // level has to be saved and read for the bytes to match.
    EXPECT_EQ(e->put_Geometry(As<IGeometry>(Envelope().get()).get()), S_OK);
    EXPECT_EQ(As<IElementProperties>(e.get())->put_Type(B(u"scale bar")), S_OK);
    EXPECT_EQ(As<IElementProperties>(e.get())->put_AutoTransform(VARIANT_FALSE), S_OK);
    return e;
}
Ref<IDomain> Codes() {
    Ref<ICodedValueDomain> d = Make<ICodedValueDomain>(CLSID_CodedValueDomain);
    EXPECT_EQ(As<IDomain>(d.get())->put_Name(B(u"Surface")), S_OK);
    EXPECT_EQ(d->AddCode(Variant(LONG(1)), B(u"Paved")), S_OK);
    // The ampersand and the angle brackets are markup in XML. Unless the writer escapes them, the
    // document cannot be read back to the same text.
    EXPECT_EQ(d->AddCode(Variant(LONG(2)), B(u"Gravel & <dirt>")), S_OK);
    return As<IDomain>(d.get());
}
Ref<IField> TypedField() {
    Ref<IFieldEdit> f = Make<IFieldEdit>(CLSID_Field);
    EXPECT_EQ(f->put_Name(B(u"SURFACE")), S_OK);
    EXPECT_EQ(f->put_AliasName(B(u"Surface type")), S_OK);
    EXPECT_EQ(f->put_Type(keloFieldTypeInteger), S_OK);
    EXPECT_EQ(f->put_Required(VARIANT_TRUE), S_OK);
    // The default is a LONG, in keeping with the integer type, and 2 is one of the two codes in
    // the domain attached next.
    EXPECT_EQ(f->put_DefaultValue(Variant(LONG(2))), S_OK);
    EXPECT_EQ(f->putref_Domain(Codes().get()), S_OK);
    return As<IField>(f.get());
}
Ref<IGeometryDef> ShapeDef() {
    Ref<IGeometryDefEdit> g = Make<IGeometryDefEdit>(CLSID_GeometryDef);
    EXPECT_EQ(g->put_GeometryType(keloGeometryPolygon), S_OK);
    EXPECT_EQ(g->putref_SpatialReference(Reference().get()), S_OK);
    EXPECT_EQ(g->put_HasM(VARIANT_TRUE), S_OK);
    EXPECT_EQ(g->put_AvgNumPoints(12), S_OK);
    return As<IGeometryDef>(g.get());
}

Ref<IPoint> PointAt(double x, double y) {
    Ref<IPoint> p = Make<IPoint>(CLSID_Point);
    EXPECT_EQ(p->PutCoords(x, y), S_OK);
    return p;
}
// A curve of two straight segments and an arc, with a spatial reference.
Ref<IGeometry> ArcCurve(REFCLSID clsid) {
    Ref<ISegmentCollection> s = Make<ISegmentCollection>(clsid);
    WKSPoint start[] = {{0, 0}, {2, 0.5}, {3, 0}};
    // Three points give the two straight segments, from (0, 0) over (2, 0.5) to (3, 0). They are
    // added through the point view of the same object that takes the arc as a segment below, so
    // the class must answer both interfaces.
    EXPECT_EQ(As<IPointCollection>(s.get())->AddWKSPoints(3, start), S_OK);
    Ref<IArcSegment> arc = Make<IArcSegment>(CLSID_CircularArc);
    // With (3, 1) as centre, (3, 0) and (4, 1) both lie at distance 1. Since (3, 0) is also the
    // last point added above, the arc continues the curve without a gap.
    EXPECT_EQ(arc->PutCoords(PointAt(3, 1).get(), PointAt(3, 0).get(), PointAt(4, 1).get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(s->AddSegment(As<ISegment>(arc.get()).get(), nullptr, nullptr), S_OK);
    Ref<IGeometry> g = As<IGeometry>(s.get());
    EXPECT_EQ(g->putref_SpatialReference(Reference().get()), S_OK);
    return g;
}

// One row puts a class through every TEST_P below. The rows hold functions instead of objects
// because the table is read when the tests are registered; the objects, and the EXPECT checks made
// while building them, belong to the running test.
const ValueClass kClasses[] = {
    {"Envelope", CLSID_Envelope, u"Envelope", [] { return Unknown(Envelope()); }},
    {"Point", CLSID_Point, u"Point",
     [] {
         Ref<IPoint> p = Make<IPoint>(CLSID_Point);
         // Neither 0.1 nor -0.2 is exact in binary. The XML must carry enough digits to give back
         // the very same doubles, as the saved bytes are compared after the round trip.
         EXPECT_EQ(p->PutCoords(0.1, -0.2), S_OK);
         return Unknown(p);
     }},
    {"SpatialReference", CLSID_SpatialReference, u"SpatialReference", [] { return Unknown(Reference()); }},
    {"RgbColor", CLSID_RgbColor, u"RgbColor", [] { return Unknown(Color()); }},
    {"SolidFillSymbol", CLSID_SolidFillSymbol, u"SolidFillSymbol",
     [] {
         Ref<IFillSymbol> s = Symbol();
         // The outline makes a symbol inside a symbol, and both carry a colour.
         EXPECT_EQ(s->put_Outline(Line().get()), S_OK);
         return Unknown(s);
     }},
    {"LineSymbol", CLSID_LineSymbol, u"LineSymbol",
     [] {
         // Without a decoration the line saves version 1 although the class reads up to 2, which
         // is why this row gives two different numbers.
         Ref<ILineSymbol> l = Line();
         EXPECT_EQ(As<ISimpleLineSymbol>(l.get())->put_Style(3), S_OK);
         return Unknown(l);
     },
     1, 2},
    {"DecoratedLineSymbol", CLSID_LineSymbol, u"LineSymbol",
     [] {
         Ref<ILineSymbol> l = Line();
         // The decoration is what moves the saved version from 1 to 2. Together with the row
         // above, this covers both stream forms of the one class.
         EXPECT_EQ(As<ILineSymbolSettings>(l.get())->putref_Decoration(Decoration().get()), S_OK);
         return Unknown(l);
     },
     2, 2},
    {"LineDecoration", CLSID_LineDecoration, u"LineDecoration", [] { return Unknown(Decoration()); }},
    {"ArrowMarkerSymbol", CLSID_ArrowMarkerSymbol, u"ArrowMarkerSymbol",
     [] {
         Ref<IMarkerSymbol> m = Make<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
         EXPECT_EQ(m->put_Color(Color().get()), S_OK);
         EXPECT_EQ(m->put_Size(9.5), S_OK);
         EXPECT_EQ(m->put_Angle(-30), S_OK);
         EXPECT_EQ(m->put_YOffset(1.25), S_OK);
         EXPECT_EQ(As<IArrowMarkerSymbol>(m.get())->put_Length(12), S_OK);
         EXPECT_EQ(As<IArrowMarkerSymbol>(m.get())->put_Width(-1), S_OK);
         return Unknown(m);
     }},
    {"TextSymbol", CLSID_TextSymbol, u"TextSymbol", [] { return Unknown(FullTextSymbol()); }},
    {"TextBackground", CLSID_TextBackground, u"TextBackground",
     [] {
         Ref<IBackgroundSymbolSource2> b = Make<IBackgroundSymbolSource2>(CLSID_TextBackground);
         EXPECT_EQ(b->put_Symbol(Symbol().get()), S_OK);
         EXPECT_EQ(b->put_LeaderSymbol(Line().get()), S_OK);
         EXPECT_EQ(As<ITextPathGeometry>(b.get())->putref_Geometry(As<IGeometry>(PointAt(4, -2).get()).get()), S_OK);
         return Unknown(b);
     }},
    {"StdFont", CLSID_StdFont, nullptr,
     [] {
         // With a null type name the XML round trip is skipped, and the first test expects the
         // font not to answer IXMLSerialize at all. The stream and clone tests still apply.
         Ref<IFont> f = Make<IFont>(CLSID_StdFont);
         EXPECT_EQ(f->put_Name(B(u"Serif")), S_OK);
         EXPECT_EQ(f->put_Weight(600), S_OK);
         EXPECT_EQ(f->put_Strikethrough(TRUE), S_OK);
         EXPECT_EQ(f->put_Charset(2), S_OK);
         return Unknown(f);
     }},
    {"SimpleMarkerSymbol", CLSID_SimpleMarkerSymbol, u"SimpleMarkerSymbol",
     [] {
         Ref<ISimpleMarkerSymbol> m = Make<ISimpleMarkerSymbol>(CLSID_SimpleMarkerSymbol);
         EXPECT_EQ(m->put_Color(Color().get()), S_OK);
         EXPECT_EQ(m->put_Size(12.5), S_OK);
         EXPECT_EQ(m->put_Style(1), S_OK);
         EXPECT_EQ(m->put_XOffset(-2), S_OK);
         EXPECT_EQ(m->put_YOffset(3), S_OK);
         EXPECT_EQ(m->put_Angle(45), S_OK);
         return Unknown(m);
     }},
    {"LinePatch", CLSID_LinePatch, u"LinePatch",
     [] {
         Ref<IPatch> p = Make<IPatch>(CLSID_LinePatch);
         EXPECT_EQ(p->put_Name(B(u"Zigzag")), S_OK);
         EXPECT_EQ(p->put_PreserveAspectRatio(VARIANT_FALSE), S_OK);
         Ref<IPointCollection> shape = Make<IPointCollection>(CLSID_Polyline);
         WKSPoint zig[3] = {{0, 0}, {1, 1}, {2, 0}};
         EXPECT_EQ(shape->AddWKSPoints(3, zig), S_OK);
         // The patch takes its shape as a geometry, so a whole polyline is nested in its stream
         // and in its XML.
         EXPECT_EQ(p->put_Geometry(As<IGeometry>(shape.get()).get()), S_OK);
         return Unknown(p);
     }},
    {"AreaPatch", CLSID_AreaPatch, u"AreaPatch",
     [] {
         Ref<IPatch> p = Make<IPatch>(CLSID_AreaPatch);
         // Only the name is set. That is enough to tell the patch from a new one, and it leaves
         // the geometry as the class made it, unlike in the line patch above.
         EXPECT_EQ(p->put_Name(B(u"Box")), S_OK);
         return Unknown(p);
     }},
    {"SingleSymbolRenderer", CLSID_SingleSymbolRenderer, u"SingleSymbolRenderer",
     [] {
         Ref<ISingleSymbolRenderer> r = Make<ISingleSymbolRenderer>(CLSID_SingleSymbolRenderer);
         EXPECT_EQ(r->putref_Symbol(As<ISymbol>(Symbol().get()).get()), S_OK);
         EXPECT_EQ(r->put_Label(B(u"Rivers")), S_OK);
         return Unknown(r);
     }},
    {"StretchRasterRenderer", CLSID_StretchRasterRenderer, u"StretchRasterRenderer",
     [] {
         Ref<IStretchRasterRenderer> r = Make<IStretchRasterRenderer>(CLSID_StretchRasterRenderer);
         EXPECT_EQ(r->put_BandIndex(2), S_OK);
         EXPECT_EQ(r->put_Label(B(u"Elevation")), S_OK);
         return Unknown(r);
     }},
    {"RectangleElement", CLSID_RectangleElement, u"RectangleElement", [] { return Unknown(Element()); }},
    {"GraphicElements", CLSID_GraphicElements, u"ArrayOfGraphicElement",
     [] {
         // The XML type here is ArrayOfGraphicElement, not the name of the class, so the type
         // lookup has to lead from that name back to CLSID_GraphicElements.
         Ref<IGraphicElements> g = Make<IGraphicElements>(CLSID_GraphicElements);
         EXPECT_EQ(g->Add(Element().get()), S_OK);
         // The second element is left as created, so the list holds a filled and an unfilled
         // element side by side.
         EXPECT_EQ(g->Add(Make<IElement>(CLSID_RectangleElement).get()), S_OK);
         return Unknown(g);
     }},
    {"PropertySet", CLSID_PropertySet, u"PropertySet",
     [] {
         Ref<IPropertySet> p = Make<IPropertySet>(CLSID_PropertySet);
         EXPECT_EQ(p->SetProperty(B(u"text"), Variant(u"value")), S_OK);
         EXPECT_EQ(p->SetProperty(B(u"ratio"), Variant(0.75)), S_OK);
         // A text, a double and an object cover three kinds of property value. The cast hands the
         // colour over as a plain IUnknown pointer, so the set has to find out the class by itself
         // when it saves.
         EXPECT_EQ(p->SetProperty(B(u"colour"), Variant(static_cast<IUnknown*>(Color().get()))), S_OK);
         return Unknown(p);
     }},
    {"SetObject", CLSID_SetObject, u"SetObject",
     [] {
         Ref<ISet> s = Make<ISet>(CLSID_SetObject);
         EXPECT_EQ(s->Add(Color().get()), S_OK);
         // The members are of unrelated classes, so the set cannot assume one type for what it
         // holds.
         EXPECT_EQ(s->Add(Envelope().get()), S_OK);
         return Unknown(s);
     }},
    {"TimeReference", CLSID_TimeReference, u"TimeReference",
     [] {
         Ref<ITimeReference> r = Make<ITimeReference>(CLSID_TimeReference);
         EXPECT_EQ(r->put_TimeZoneID(B(u"UTC")), S_OK);
         return Unknown(r);
     }},
    {"TimeInstant", CLSID_TimeInstant, u"TimeInstant",
     [] {
         Ref<ITimeInstant> t = Make<ITimeInstant>(CLSID_TimeInstant);
         EXPECT_EQ(t->put_Time(43831.5), S_OK);
         return Unknown(t);
     }},
    {"TimeExtent", CLSID_TimeExtent, u"TimeExtent",
     [] {
         Ref<ITimeExtent> t = Make<ITimeExtent>(CLSID_TimeExtent);
         EXPECT_EQ(t->SetExtent(43831, 43832.25), S_OK);
         return Unknown(t);
     }},
    {"GeoTransformation", CLSID_GeoTransformation, u"GeoTransformation",
     [] {
         Ref<IGeoTransformation> g = Make<IGeoTransformation>(CLSID_GeoTransformation);
         EXPECT_EQ(g->put_Name(B(u"ED_1950_To_WGS_1984_1")), S_OK);
         EXPECT_EQ(g->put_FactoryCode(1133), S_OK);
         return Unknown(g);
     }},
    {"GeometryDef", CLSID_GeometryDef, u"GeometryDef", [] { return Unknown(ShapeDef()); }},
    {"Field", CLSID_Field, u"Field", [] { return Unknown(TypedField()); }},
    {"Fields", CLSID_Fields, u"Fields",
     [] {
         Ref<IFieldEdit> shape = Make<IFieldEdit>(CLSID_Field);
         EXPECT_EQ(shape->put_Name(B(u"SHAPE")), S_OK);
         EXPECT_EQ(shape->put_Type(keloFieldTypeGeometry), S_OK);
         // The second field carries a geometry definition and the first a domain, so the
         // collection nests both kinds of attachment.
         EXPECT_EQ(shape->putref_GeometryDef(ShapeDef().get()), S_OK);
         Ref<IFieldsEdit> f = Make<IFieldsEdit>(CLSID_Fields);
         EXPECT_EQ(f->AddField(TypedField().get()), S_OK);
         EXPECT_EQ(f->AddField(As<IField>(shape.get()).get()), S_OK);
         return Unknown(f);
     }},
    {"CodedValueDomain", CLSID_CodedValueDomain, u"CodedValueDomain", [] { return Unknown(Codes()); }},
    {"RangeDomain", CLSID_RangeDomain, u"RangeDomain",
     [] {
         Ref<IRangeDomain> r = Make<IRangeDomain>(CLSID_RangeDomain);
         EXPECT_EQ(As<IDomain>(r.get())->put_Description(B(u"Depth in metres")), S_OK);
         EXPECT_EQ(As<IDomain>(r.get())->put_FieldType(keloFieldTypeDouble), S_OK);
         EXPECT_EQ(r->put_MinValue(Variant(-10.5)), S_OK);
         // 8000.0 is a whole number held as a double, in line with the field type set above.
         EXPECT_EQ(r->put_MaxValue(Variant(8000.0)), S_OK);
         return Unknown(r);
     }},
    {"AlgorithmicColorRamp", CLSID_AlgorithmicColorRamp, u"AlgorithmicColorRamp",
     [] {
         Ref<IAlgorithmicColorRamp> r = Make<IAlgorithmicColorRamp>(CLSID_AlgorithmicColorRamp);
         EXPECT_EQ(r->put_Name(B(u"Heat")), S_OK);
         EXPECT_EQ(r->put_Size(5), S_OK);
         EXPECT_EQ(r->put_FromColor(Color().get()), S_OK);
         // A newly created colour at this end differs from the filled one at the other, so mixing
         // up the two ends would be noticed.
         EXPECT_EQ(r->put_ToColor(Make<IColor>(CLSID_RgbColor).get()), S_OK);
         return Unknown(r);
     }},
    {"Polyline", CLSID_Polyline, u"Polyline", [] { return Unknown(ArcCurve(CLSID_Polyline)); }},
    {"Polygon", CLSID_Polygon, u"Polygon", [] { return Unknown(ArcCurve(CLSID_Polygon)); }},
    {"Path", CLSID_Path, u"Path", [] { return Unknown(ArcCurve(CLSID_Path)); }},
    {"Ring", CLSID_Ring, u"Ring", [] { return Unknown(ArcCurve(CLSID_Ring)); }},
    {"Line", CLSID_Line, u"Line",
     [] {
         Ref<ILineSegment> l = Make<ILineSegment>(CLSID_Line);
         EXPECT_EQ(l->PutCoords(PointAt(1, 2).get(), PointAt(-3, 0.5).get()), S_OK);
         EXPECT_EQ(l->putref_SpatialReference(Reference().get()), S_OK);
         return Unknown(l);
     }},
    {"CircularArc", CLSID_CircularArc, u"CircularArc",
     [] {
         Ref<IArcSegment> a = Make<IArcSegment>(CLSID_CircularArc);
         // With (0, 0) as centre, both end points lie on the unit circle. The last argument is
         // VARIANT_FALSE where ArcCurve passes VARIANT_TRUE, so both values occur in the table.
         EXPECT_EQ(a->PutCoords(PointAt(0, 0).get(), PointAt(1, 0).get(), PointAt(0, 1).get(), VARIANT_FALSE), S_OK);
         return Unknown(a);
     }},
    {"XMLObjectWrapper", CLSID_XMLObjectWrapper, u"XMLObjectWrapper",
     [] {
         Ref<IXMLObjectWrapper> w = Make<IXMLObjectWrapper>(CLSID_XMLObjectWrapper);
         // The wrapped symbol has an XML type of its own, but the round trip looks for the type of
         // the wrapper.
         EXPECT_EQ(w->putref_Object(Symbol().get()), S_OK);
         return Unknown(w);
     }},
};

class ValueClasses : public ::testing::TestWithParam<ValueClass> {};

INSTANTIATE_TEST_SUITE_P(All, ValueClasses, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ValueClasses, AreKnownToTheRuntimeAndTheXmlReader) {
    const ValueClass& c = GetParam();
    Ref<IPersistStream> p = Make<IPersistStream>(c.clsid);
    ASSERT_TRUE(p);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(p->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
    EXPECT_EQ(p->GetClassID(nullptr), E_POINTER);
    // In COM, S_OK from IsDirty means changed. It is expected here from an object nobody has
    // touched, so the answer says nothing about real changes.
    EXPECT_EQ(p->IsDirty(), S_OK);
    ULARGE_INTEGER size;
    EXPECT_EQ(p->GetSizeMax(&size), E_NOTIMPL);
    EXPECT_EQ(p->Save(nullptr, FALSE), E_POINTER);
    EXPECT_EQ(p->Load(nullptr), E_POINTER);
    EXPECT_TRUE(As<IPersist>(p.get()));
    EXPECT_TRUE(As<IClone>(p.get()));
    // Answering IXMLSerialize and having a type name in the table must go together, in both
    // directions.
    EXPECT_EQ(bool(As<IXMLSerialize>(p.get())), c.typeName != nullptr);
    if (c.typeName) {
        EXPECT_EQ(XmlLookupType(c_xml_ns_kelo, c.typeName, &clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);
        EXPECT_EQ(As<IXMLSerialize>(p.get())->Serialize(nullptr), E_POINTER);
        EXPECT_EQ(As<IXMLSerialize>(p.get())->Deserialize(nullptr), E_POINTER);
    }
}

TEST_P(ValueClasses, StreamRoundTripThroughAnObjectRecord) {
    Ref<IUnknown> object = GetParam().make();
    Bytes saved = Saved(object.get());
    ASSERT_GE(saved.size(), 2u);
    // The version comes first in the stream, as two bytes, which is what lets the last test fake a
    // newer one by changing the start of the data.
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 2), I16(GetParam().saves));

    Ref<IObjectStream> s = NewStream();
    ASSERT_EQ(SaveObject(object.get(), s.get(), FALSE), S_OK);
    Bytes record = Contents(s.get());
    // SaveObject has to write the class identifier along with exactly the bytes the object saves
    // on its own, so that LoadObject can create the right class without being told.
    EXPECT_EQ(record, Record(GetParam().clsid, saved));
    SeekTo(s.get(), 0);
    Ref<IUnknown> back;
    ASSERT_EQ(LoadObject(&back, IID_IUnknown, s.get(), nullptr), S_OK);
    // Loading must stop exactly at the end of the record; otherwise an object stored after it in
    // the same stream would be read from the wrong place.
    EXPECT_EQ(Position(s.get()), record.size());
    EXPECT_EQ(Saved(back.get()), saved);
}

TEST_P(ValueClasses, XmlRoundTripGivesTheSameDocument) {
    if (!GetParam().typeName) GTEST_SKIP() << "no XML form of its own";
    Ref<IUnknown> object = GetParam().make();
    std::string xml = XmlOf(object.get());
    EXPECT_NE(xml.find(std::string("xsi:type=\"ns1:") + String(GetParam().typeName).ToUtf8() + "\""),
              std::string::npos)
        << xml;
    Ref<IUnknown> back;
    ASSERT_EQ(ReadXml(xml, back), S_OK);
    EXPECT_EQ(XmlOf(back.get()), xml);
    // Equal documents alone would not reveal a value that the writer leaves out, since it would be
    // absent from both. Comparing the streams does.
    EXPECT_EQ(Saved(back.get()), Saved(object.get()));
    // The stand-ins have no namespace cut points: every document gets the same.
    EXPECT_EQ(XmlOf(object.get(), c_xml_ns_kelo_90), xml);
}

TEST_P(ValueClasses, CloneIsEqualButNotIdentical) {
    Ref<IUnknown> object = GetParam().make();
    Ref<IUnknown> copy = CloneOf(object.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), object.get());
    EXPECT_TRUE(Equal(copy.get(), object.get()));
    EXPECT_EQ(Saved(copy.get()), Saved(object.get()));
    // Starts as true so that the call has to write the false itself; the return code and the flag
    // must agree.
    VARIANT_BOOL same = VARIANT_TRUE;
    Ref<IClone> c = As<IClone>(object.get());
    EXPECT_EQ(c->IsIdentical(As<IClone>(copy.get()).get(), &same), S_FALSE);
    EXPECT_EQ(same, VARIANT_FALSE);
    EXPECT_EQ(c->IsIdentical(c.get(), &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);

    // A new object differs; Assign makes it equal.
    Ref<IClone> fresh = Make<IClone>(GetParam().clsid);
    // Guards the comparisons above: if IsEqual called everything equal, or make set nothing, this
    // check would fail.
    EXPECT_FALSE(Equal(fresh.get(), object.get()));
    EXPECT_EQ(fresh->Assign(c.get()), S_OK);
    EXPECT_TRUE(Equal(fresh.get(), object.get()));
    // Only an object of the same class can be assigned.
    Ref<IClone> other = Make<IClone>(GetParam().clsid == CLSID_Point ? CLSID_Envelope : CLSID_Point);
    EXPECT_EQ(fresh->Assign(other.get()), E_INVALIDARG);
    EXPECT_EQ(fresh->Assign(nullptr), E_INVALIDARG);
    // The refused Assign calls must not have turned the object into the other one.
    EXPECT_FALSE(Equal(fresh.get(), other.get()));
    EXPECT_EQ(c->Clone(nullptr), E_POINTER);
    EXPECT_EQ(c->IsEqual(nullptr, nullptr), E_POINTER);
}

TEST_P(ValueClasses, StreamsCutShortOrNewerChangeNothing) {
    Ref<IUnknown> object = GetParam().make();
    Bytes full = Saved(object.get());
    Ref<IUnknown> target = GetParam().make();
    // Loading the stream of a new object over a filled one must succeed and gives a starting state
    // that differs from the full data. A partial load in the loop below would therefore show in
    // the saved bytes.
    ASSERT_EQ(As<IPersistStream>(target.get())->Load(StreamOf(Saved(Make<IUnknown>(GetParam().clsid).get())).get()),
              S_OK);
    Bytes before = Saved(target.get());
    // Tries every proper prefix, from no bytes to one short of the whole. Each must fail and leave
    // the object as it was, so a Load has to read everything before it changes any member.
    for (size_t n = 0; n < full.size(); ++n) {
        HRESULT hr = LoadBytes(target.get(), Bytes(full.begin(), full.begin() + long(n)));
        EXPECT_TRUE(FAILED(hr)) << n << " bytes";
        EXPECT_EQ(Saved(target.get()), before) << n << " bytes";
    }
    Bytes newer = full;
    // The version is stored low byte first, so for these small numbers changing byte 0 is enough.
    // A class that reads up to 2 gets a 3 here, with the rest of the data intact.
    newer[0] = BYTE(GetParam().newest + 1);
    EXPECT_EQ(LoadBytes(target.get(), newer), E_FAIL);
    EXPECT_EQ(Saved(target.get()), before);
    // A bare stream that cannot seek reads the same.
    BareStream bare(full);
    EXPECT_EQ(As<IPersistStream>(target.get())->Load(&bare), S_OK);
    // Exactly the object's own bytes may be taken. A stream that cannot seek gives no way to
    // return what was read too far.
    EXPECT_EQ(bare.consumed(), full.size());
    EXPECT_EQ(Saved(target.get()), full);
}

}  // namespace
