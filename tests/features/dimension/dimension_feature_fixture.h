// What the dimension feature's tests share: a feature workspace holding
// dimension classes (the twenty dimension fields, web Mercator, reference
// scale 100 in metres, two styles: id 0 "Plain" with all displays 0, id 1
// "Ends" with displays 1, 2 and 1), features made through Store, and field
// access by dimension slot. Each test leaves the module lock count as it
// found it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "features/dimension/dimension_class_extension.h"
#include "features/dimension/dimension_feature.h"
#include "platform/data.h"
#include "value_test.h"

namespace grivex::test {

// The twenty dimension fields in slot order, so a field's index is its
// slot.
inline ComPtr<IFields> DimensionClassFields() {
    // The rows go in as the table lists them, with no sort and no look at row.slot, so index and
    // slot agree only while kDimensionFields is itself in slot order.
    ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
    for (const DimensionFieldRow& row : kDimensionFields) {
        ComPtr<IFieldEdit> field = Create<IFieldEdit>(CLSID_Field);
        EXPECT_EQ(S_OK, field->put_Name(BString(row.name)));
        EXPECT_EQ(S_OK, field->put_Type(keloFieldType(row.fieldType)));
        EXPECT_EQ(S_OK, fields->AddField(QueryAs<IField>(field.get()).get()));
    }
    return QueryAs<IFields>(fields.get());
}

// A reference by factory code (3857 projected, with a domain; 4326 not).
inline ComPtr<ISpatialReference> ReferenceOf(LONG code) {
    // Other codes get the factory code alone: no domain is set and the projected flag stays as the
    // new object had it.
    ComPtr<ISpatialReference> sr = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, sr->put_FactoryCode(code));
    if (code == 3857) {
        ComPtr<ISpatialReferenceSetup> setup = QueryAs<ISpatialReferenceSetup>(sr.get());
        // The arguments run XMin, XMax, YMin, YMax, not corner by corner as in WKSEnvelope; a
        // square domain would hide a mix-up here.
        EXPECT_EQ(S_OK, setup->SetDomain(-2e7, 2e7, -2e7, 2e7));
        EXPECT_EQ(S_OK, setup->put_Projected(VARIANT_TRUE));
    }
    return sr;
}

inline ComPtr<ILineSymbol> LineOf(LONG rgb, double width) {
    ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol);
    EXPECT_EQ(S_OK, line->put_Color(Rgb(rgb).get()));
    EXPECT_EQ(S_OK, line->put_Width(width));
    return line;
}

// A style with lines, arrows and a text symbol in colour rgb.
inline ComPtr<IDimensionStyle> NewDimensionStyle(const char16_t* name, LONG dim, LONG ext, LONG marker,
                                                 LONG rgb = 0x000080) {
    // style and d are two interfaces of one object, so what is put through d shows in the style
    // handed back.
    ComPtr<IDimensionStyle> style = Create<IDimensionStyle>(CLSID_DimensionStyle);
    EXPECT_EQ(S_OK, style->put_Name(BString(name)));
    ComPtr<IDimensionStyleDisplay> d = QueryAs<IDimensionStyleDisplay>(style.get());
    EXPECT_EQ(S_OK, d->put_DimensionLineSymbol(LineOf(rgb, 1).get()));
    EXPECT_EQ(S_OK, d->put_ExtensionLineSymbol(LineOf(rgb, 1).get()));
    // The two marker setters share a signature and are called through member pointers. Each end
    // gets an arrow object of its own, so a change to one marker cannot reach the other.
    for (auto put : {&IDimensionStyleDisplay::put_BeginMarkerSymbol, &IDimensionStyleDisplay::put_EndMarkerSymbol}) {
        ComPtr<IMarkerSymbol> arrow = Create<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
        EXPECT_EQ(S_OK, arrow->put_Color(Rgb(rgb).get()));
        EXPECT_EQ(S_OK, (d.get()->*put)(arrow.get()));
    }
    // The two lengths differ, so a test that reads them back or draws with them can tell them
    // apart.
    EXPECT_EQ(S_OK, d->put_DisplayLength1(3));
    EXPECT_EQ(S_OK, d->put_DisplayLength2(2));
    EXPECT_EQ(S_OK, d->put_DimensionLineDisplay(dim));
    EXPECT_EQ(S_OK, d->put_ExtensionLineDisplay(ext));
    EXPECT_EQ(S_OK, d->put_MarkerDisplay(marker));
    ComPtr<ITextSymbol> text = Create<ITextSymbol>(CLSID_TextSymbol);
    ComPtr<IFont> font = Create<IFont>(CLSID_StdFont);
    EXPECT_EQ(S_OK, font->put_Name(BString(u"DejaVu Sans")));
    EXPECT_EQ(S_OK, text->put_Font(QueryAs<IFontDisp>(font.get()).get()));
    EXPECT_EQ(S_OK, text->put_Size(8));
    EXPECT_EQ(S_OK, text->put_Color(Rgb(rgb).get()));
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleText>(style.get())->put_TextSymbol(text.get()));
    return style;
}

// Style ids follow the order of the AddStyle calls. Swapping the two would give id 0, the default
// style of StoredFeature, the displays of "Ends".
inline ComPtr<IDimensionStyles> TwoStyles() {
    ComPtr<IDimensionStyles> styles = Create<IDimensionStyles>(CLSID_DimensionStyles);
    EXPECT_EQ(S_OK, styles->AddStyle(NewDimensionStyle(u"Plain", 0, 0, 0).get()));
    EXPECT_EQ(S_OK, styles->AddStyle(NewDimensionStyle(u"Ends", 1, 2, 1).get()));
    return styles;
}

// Init reads nothing from a set that lacks "VERSION", so leaving that key out would silently drop
// the styles and the scale as well. The casts fix the variant types: SHORT for the version, LONG
// for the units and IUnknown for the collection.
inline ComPtr<IPropertySet> DimensionProperties(IDimensionStyles* styles) {
    ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
    EXPECT_EQ(S_OK, set->SetProperty(BString(u"VERSION"), Variant(SHORT(1))));
    EXPECT_EQ(S_OK, set->SetProperty(BString(u"STYLESCOLLECTION"), Variant(static_cast<IUnknown*>(styles))));
    EXPECT_EQ(S_OK, set->SetProperty(BString(u"REFSCALE"), Variant(100.0)));
    EXPECT_EQ(S_OK, set->SetProperty(BString(u"REFSCALEUNITS"), Variant(LONG(keloMeters))));
    return set;
}

inline ComPtr<IPoint> PointAt(double x, double y) {
    ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    return p;
}
// Relies on a new point being empty until PutCoords gives it coordinates.
inline ComPtr<IPoint> EmptyPoint() { return Create<IPoint>(CLSID_Point); }

// A shape from begin, end and dimension-line points (text point none).
inline ComPtr<IDimensionShape> ShapeOf(WKSPoint begin, WKSPoint end, WKSPoint line) {
    // The three points are new objects made for this shape, so moving one later does not disturb
    // another shape built from the same coordinates.
    ComPtr<IDimensionShape> s = Create<IDimensionShape>(CLSID_DimensionShape);
    EXPECT_EQ(S_OK, s->putref_BeginDimensionPoint(PointAt(begin.X, begin.Y).get()));
    EXPECT_EQ(S_OK, s->putref_EndDimensionPoint(PointAt(end.X, end.Y).get()));
    EXPECT_EQ(S_OK, s->putref_DimensionLinePoint(PointAt(line.X, line.Y).get()));
    return s;
}

// A null point gives NAN for both coordinates, as does one whose QueryCoords writes nothing. NAN
// equals nothing, itself included, so a test for a missing point has to use isnan, not a
// comparison.
inline WKSPoint CoordsOfPoint(IPoint* p) {
    WKSPoint w{NAN, NAN};
    if (p) p->QueryCoords(&w.X, &w.Y);
    return w;
}

// Gives each test a workspace and a 3857 reference of its own. NewClass makes a class in that
// workspace, NewFeature or StoredFeature makes rows in the class, and the other helpers read or
// write a row by slot.
class DimensionFeatureTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        reference_ = ReferenceOf(3857);
    }
    void TearDown() override {
        // Everything the fixture holds is let go before the base class's TearDown; a reference
        // still held at that point would count as a lock the test left behind.
        held_.clear();
        reference_.Reset();
        workspace_.Reset();
        ModuleLockTest::TearDown();
    }

    ComPtr<IFeatureClass> NewClass(const char16_t* name = u"Dims", IPropertySet* properties = nullptr,
                                   ISpatialReference* reference = nullptr) {
        // A null set is replaced by the default properties with both styles, and a null reference
        // by the fixture's own, so a class without a spatial reference cannot be made through this
        // helper.
        ComPtr<IPropertySet> set(properties);
        if (!set) set = DimensionProperties(TwoStyles().get());
        ComPtr<IFeatureClass> fc;
        EXPECT_EQ(S_OK, workspace_->CreateFeatureClass(BString(name), DimensionClassFields().get(),
                                                       reference ? reference : reference_.get(),
                                                       &CLSID_DimensionClassExtension, set.get(),
                                                       &CLSID_DimensionFeature, &fc));
        return fc;
    }
    static ComPtr<IFeature> NewFeature(IFeatureClass* fc) {
        ComPtr<IFeature> f;
        EXPECT_EQ(S_OK, fc->CreateFeature(&f));
        return f;
    }
    static ComPtr<IFeature> Fetch(IFeatureClass* fc, LONG oid) {
        ComPtr<IFeature> f;
        EXPECT_EQ(S_OK, fc->GetFeature(oid, &f));
        return f;
    }
    // The raw value of a dimension field (its slot is its index).
    static Variant Field(IFeature* f, int slot) {
        Variant v;
        EXPECT_EQ(S_OK, f->get_Value(slot, &v));
        return v;
    }
    static void SetField(IFeature* f, int slot, const Variant& v) { EXPECT_EQ(S_OK, f->put_Value(slot, v)); }
    static void SetNull(IFeature* f, int slot) {
        // Only the type tag matters for VT_NULL, so no value is set. It stands for a database
        // null, which IsNull tests for and Number turns into NAN.
        Variant none;
        none.vt = VT_NULL;
        SetField(f, slot, none);
    }
    static double Number(IFeature* f, int slot) {
        // Widens the three numeric types to double, which holds each 32-bit integer exactly. A
        // null field, or one of another type, comes out as NAN.
        Variant v = Field(f, slot);
        return v.vt == VT_R8 ? v.dblVal : v.vt == VT_I4 ? v.lVal : v.vt == VT_I2 ? v.iVal : NAN;
    }
    static bool IsNull(IFeature* f, int slot) { return Field(f, slot).vt == VT_NULL; }
    // A new feature with style id, begin, end and dimension-line points
    // written straight into the fields, stored.
    static ComPtr<IFeature> StoredFeature(IFeatureClass* fc, WKSPoint begin, WKSPoint end, WKSPoint line,
                                          LONG style = 0, HRESULT expected = S_OK) {
        ComPtr<IFeature> f = NewFeature(fc);
        SetField(f.get(), kDimFieldStyleId, Variant(style));
        const double values[] = {begin.X, begin.Y, end.X, end.Y, line.X, line.Y};
        // Needs the six coordinate slots to follow one another from kDimFieldBeginX in the order
        // of values: i = 4, for instance, writes line.X to kDimFieldBeginX + 4.
        for (int i = 0; i < 6; ++i) SetField(f.get(), kDimFieldBeginX + i, Variant(values[i]));
        // Only Store may answer something other than S_OK. The feature is returned even when the
        // store is refused, so the caller can look at what it holds.
        EXPECT_EQ(expected, f->Store());
        return f;
    }
    static ComPtr<IDimensionFeature> Dim(IUnknown* f) { return QueryAs<IDimensionFeature>(f); }
    static WKSEnvelope ShapeEnvelope(IFeature* f) {
        ComPtr<IEnvelope> e;
        EXPECT_EQ(S_OK, f->get_Extent(&e));
        return e ? CoordsOf(e.get()) : WKSEnvelope{NAN, NAN, NAN, NAN};
    }
    // Goes from the class to its extension and returns the extension's own collection; a style
    // added to it is there for the features of the class without being put back.
    static ComPtr<IDimensionStyles> StylesOf(IFeatureClass* fc) {
        ComPtr<IUnknown> e;
        EXPECT_EQ(S_OK, QueryAs<IClass>(fc)->get_Extension(&e));
        ComPtr<IDimensionStyles> styles;
        EXPECT_EQ(S_OK, QueryAs<IDimensionClassExtension>(e.get())->get_DimensionStyles(&styles));
        return styles;
    }

    ComPtr<IFeatureWorkspace> workspace_;
    ComPtr<ISpatialReference> reference_;
    // Keeps objects alive beyond the test body, until TearDown clears them ahead of the reference
    // and the workspace.
    std::vector<ComPtr<IUnknown>> held_;
};

}  // namespace grivex::test
