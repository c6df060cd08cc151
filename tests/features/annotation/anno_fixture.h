// What the annotation tests share: a feature workspace holding annotation
// classes (the standard fields, a projected spatial reference in metres
// with a domain), property sets of the class extension, label classes,
// text elements and symbols, and the thread's error information. Every
// test runs in a registry of its own (the field map writes a setting) and
// leaves the module lock count as it found it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "features/annotation/annotation_class_extension.h"
#include "features/annotation/annotation_feature.h"
#include "platform/data.h"
#include "taken_error.h"
#include "temp_registry.h"
#include "value_test.h"

namespace grivex::test {

// The standard fields of an annotation class, in the order NewAnnoFields
// gives them.
enum AnnoField : LONG {
    fOid, fShape, fFeatureID, fClassID, fStatus, fElement, fSymbolID, fTextString, fFontName, fFontSize,
    fBold, fItalic, fUnderline, fVAlign, fHAlign, fXOffset, fYOffset, fAngle, fLeading, fWordSpacing,
    fCharWidth, fCharSpacing, fFlipAngle, fOverride, fAnnoFieldCount
};

inline ComPtr<IField> NewField(const WCHAR* name, keloFieldType type, LONG length = 0) {
    ComPtr<IFieldEdit> f = Create<IFieldEdit>(CLSID_Field);
    EXPECT_EQ(S_OK, f->put_Name(BString(name)));
    EXPECT_EQ(S_OK, f->put_Type(type));
    if (length) {
        EXPECT_EQ(S_OK, f->put_Length(length));
    }
    return QueryAs<IField>(f.get());
}

inline ComPtr<IFields> FieldsOf(std::initializer_list<ComPtr<IField>> list) {
    ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
    for (const ComPtr<IField>& f : list) EXPECT_EQ(S_OK, fields->AddField(f.get()));
    return QueryAs<IFields>(fields.get());
}

// Every standard field (a "TextString" of textLength units).
inline ComPtr<IFields> NewAnnoFields(LONG textLength = 255) {
    return FieldsOf({NewField(u"OBJECTID", keloFieldTypeOID),
                     NewField(u"Shape", keloFieldTypeGeometry),
                     NewField(u"FeatureID", keloFieldTypeInteger),
                     NewField(u"AnnotationClassID", keloFieldTypeInteger),
                     NewField(u"Status", keloFieldTypeSmallInteger),
                     NewField(u"Element", keloFieldTypeBlob),
                     NewField(u"SymbolID", keloFieldTypeInteger),
                     NewField(u"TextString", keloFieldTypeString, textLength),
                     NewField(u"FontName", keloFieldTypeString, 255),
                     NewField(u"FontSize", keloFieldTypeDouble),
                     NewField(u"Bold", keloFieldTypeSmallInteger),
                     NewField(u"Italic", keloFieldTypeSmallInteger),
                     NewField(u"Underline", keloFieldTypeSmallInteger),
                     NewField(u"VerticalAlignment", keloFieldTypeSmallInteger),
                     NewField(u"HorizontalAlignment", keloFieldTypeSmallInteger),
                     NewField(u"XOffset", keloFieldTypeDouble),
                     NewField(u"YOffset", keloFieldTypeDouble),
                     NewField(u"Angle", keloFieldTypeDouble),
                     NewField(u"FontLeading", keloFieldTypeDouble),
                     NewField(u"WordSpacing", keloFieldTypeDouble),
                     NewField(u"CharacterWidth", keloFieldTypeDouble),
                     NewField(u"CharacterSpacing", keloFieldTypeDouble),
                     NewField(u"FlipAngle", keloFieldTypeDouble),
                     NewField(u"Override", keloFieldTypeInteger)});
}
// Only what an annotation feature needs: object id, shape, element.
inline ComPtr<IFields> NewBareFields() {
    return FieldsOf({NewField(u"OBJECTID", keloFieldTypeOID), NewField(u"Shape", keloFieldTypeGeometry),
                     NewField(u"Element", keloFieldTypeBlob)});
}

// A projected reference in metres with a domain of +-1e7 (no other extent).
inline ComPtr<ISpatialReference> ProjectedMetres(bool projected = true) {
    ComPtr<ISpatialReference> r = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, r->put_WKT(BString(u"PROJCS[\"Test\",GEOGCS[\"GCS\",UNIT[\"Degree\",0.0174532925199433]],"
                                       u"UNIT[\"Meter\",1.0]]")));
    ComPtr<ISpatialReferenceSetup> setup = QueryAs<ISpatialReferenceSetup>(r.get());
    EXPECT_EQ(S_OK, setup->SetDomain(-1e7, 1e7, -1e7, 1e7));
    EXPECT_EQ(S_OK, setup->put_Projected(projected ? VARIANT_TRUE : VARIANT_FALSE));
    return r;
}

inline ComPtr<IPropertySet> PropertiesOf(std::initializer_list<std::pair<const WCHAR*, Variant>> values) {
    ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
    for (const auto& [name, value] : values) EXPECT_EQ(S_OK, set->SetProperty(BString(name), value));
    return set;
}
inline Variant BoolValue(VARIANT_BOOL b) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = b;
    return v;
}

inline ComPtr<ITextSymbol> NewTextSymbol(double size = 10, LONG rgb = 0) {
    ComPtr<ITextSymbol> s = Create<ITextSymbol>(CLSID_TextSymbol);
    // The font first: a symbol takes its size from the font it is given.
    ComPtr<IFont> font = Create<IFont>(CLSID_StdFont);
    EXPECT_EQ(S_OK, font->put_Name(BString(u"DejaVu Sans")));
    EXPECT_EQ(S_OK, s->put_Font(QueryAs<IFontDisp>(font.get()).get()));
    EXPECT_EQ(S_OK, s->put_Size(size));
    EXPECT_EQ(S_OK, s->put_Color(Rgb(rgb).get()));
    return s;
}
// A label class with a symbol (null: none), a reference scale and units.
inline ComPtr<IAnnotateLayerProperties> NewLabelClass(ITextSymbol* symbol, double scale = 0, LONG units = 0) {
    ComPtr<ILabelEngineLayerProperties> label = Create<ILabelEngineLayerProperties>(CLSID_LabelEngineLayerProperties);
    if (symbol) {
        EXPECT_EQ(S_OK, label->putref_Symbol(symbol));
    }
    ComPtr<ILabelClassScaleProperties> s = QueryAs<ILabelClassScaleProperties>(label.get());
    EXPECT_EQ(S_OK, s->put_ReferenceScale(scale));
    EXPECT_EQ(S_OK, s->put_Units(units));
    return QueryAs<IAnnotateLayerProperties>(label.get());
}
inline ComPtr<IAnnotateLayerPropertiesCollection> LabelClassesOf(
    std::initializer_list<ComPtr<IAnnotateLayerProperties>> items) {
    ComPtr<IAnnotateLayerPropertiesCollection> c =
        Create<IAnnotateLayerPropertiesCollection>(CLSID_AnnotateLayerPropertiesCollection);
    for (const auto& item : items) EXPECT_EQ(S_OK, c->Add(item.get()));
    return c;
}
inline ComPtr<IGraphicsLayerScale> NewScale(double scale, LONG units) {
    ComPtr<IGraphicsLayerScale> s = Create<IGraphicsLayerScale>(CLSID_GraphicsLayerScale);
    EXPECT_EQ(S_OK, s->put_ReferenceScale(scale));
    EXPECT_EQ(S_OK, s->put_Units(units));
    return s;
}

// A version 2 property set: one label class, a reference scale of 1000 in
// metres, a symbol collection holding symbol 0.
inline ComPtr<IPropertySet> Version2Properties(ISymbolCollection* symbols = nullptr, double scale = 1000) {
    ComPtr<ISymbolCollection> held(symbols);
    if (!held) {
        held = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
        EXPECT_EQ(S_OK, held->putref_Symbol(0, QueryAs<ISymbol>(NewTextSymbol(12).get()).get()));
    }
    return PropertiesOf({{u"SourceFeatureClass", Variant(u"")},
                         {u"AnnoProperties", Variant(LabelClassesOf({NewLabelClass(nullptr)}).get())},
                         {u"Version", Variant(SHORT(2))},
                         {u"ReferenceScale", Variant(NewScale(scale, keloMeters).get())},
                         {u"SymbolCollection", Variant(held.get())}});
}

// A text element at (x, y) with a text symbol of the given size.
inline ComPtr<IElement> NewTextElement(const WCHAR* text, double x = 100, double y = 200, double size = 10) {
    ComPtr<ITextElement> e = Create<ITextElement>(CLSID_TextElement);
    EXPECT_EQ(S_OK, e->put_Text(BString(text)));
    EXPECT_EQ(S_OK, e->put_Symbol(NewTextSymbol(size).get()));
    ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, p->PutCoords(x, y));
    ComPtr<IElement> element = QueryAs<IElement>(e.get());
    EXPECT_EQ(S_OK, element->put_Geometry(QueryAs<IGeometry>(p.get()).get()));
    return element;
}

inline Variant ValueOf(IUnknown* row, LONG index) {
    Variant v;
    EXPECT_EQ(S_OK, QueryAs<IRow>(row)->get_Value(index, &v));
    return v;
}
inline std::u16string TextOfElement(IUnknown* element) {
    BString text;
    ComPtr<ITextElement> t = QueryAs<ITextElement>(element);
    if (t) t->get_Text(&text);
    return text ? std::u16string(text.get(), text.Length()) : std::u16string();
}

// The fixture: a workspace of release 10.1 in a registry of its own, with
// helpers to make annotation classes and features.
class AnnoTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        TakeError();
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        reference_ = ProjectedMetres();
    }
    void TearDown() override {
        TakeError();
        held_.clear();
        reference_.Reset();
        workspace_.Reset();
        ModuleLockTest::TearDown();
    }

    ComPtr<IFeatureClass> CreateClass(const WCHAR* name, IPropertySet* properties, IFields* fields = nullptr,
                                      HRESULT expected = S_OK) {
        ComPtr<IFields> f(fields);
        if (!f) f = NewAnnoFields();
        ComPtr<IFeatureClass> fc;
        EXPECT_EQ(expected, workspace_->CreateFeatureClass(BString(name), f.get(), reference_.get(),
                                                           &CLSID_AnnotationFeatureClassExtension, properties,
                                                           &CLSID_AnnotationFeature, &fc));
        return fc;
    }
    // A version 2 class of every standard field.
    ComPtr<IFeatureClass> Version2Class(const WCHAR* name = u"Anno", IFields* fields = nullptr) {
        return CreateClass(name, Version2Properties().get(), fields);
    }
    template <class I = IAnnotationClassExtension> static ComPtr<I> ExtensionOf(IFeatureClass* fc) {
        ComPtr<IUnknown> e;
        EXPECT_EQ(S_OK, QueryAs<IClass>(fc)->get_Extension(&e));
        return QueryAs<I>(e.get());
    }
    static ComPtr<IFeature> NewFeature(IFeatureClass* fc) {
        ComPtr<IFeature> f;
        EXPECT_EQ(S_OK, fc->CreateFeature(&f));
        return f;
    }
    // A stored feature holding the element.
    static ComPtr<IFeature> StoredFeature(IFeatureClass* fc, IElement* element) {
        ComPtr<IFeature> f = NewFeature(fc);
        EXPECT_EQ(S_OK, QueryAs<IAnnotationFeature>(f.get())->putref_Annotation(element));
        EXPECT_EQ(S_OK, f->Store());
        return f;
    }
    static ComPtr<IFeature> Fetch(IFeatureClass* fc, LONG oid) {
        ComPtr<IFeature> f;
        EXPECT_EQ(S_OK, fc->GetFeature(oid, &f));
        return f;
    }
    // A custom-feature record of these bytes loaded into a new feature.
    static HRESULT LoadRecord(IFeatureClass* fc, const Bytes& bytes, ComPtr<IFeature>& target) {
        TestStream s;
        s.Raw(bytes);
        s.Rewind();
        target = NewFeature(fc);
        return ExtensionOf<IPersistCustomFeaturesExtension>(fc)->LoadFeature(s, target.get());
    }
    // A new version 2 class, closed and opened again, into which the
    // class's custom-feature export was imported.
    ComPtr<IFeatureClass> ImportedCopy(IFeatureClass* fc) {
        TestStream s;
        EXPECT_EQ(S_OK, workspace_->ExportCustomFeatures(fc, s));
        ComPtr<IFeatureClass> copy = CreateClass(u"Copy", Version2Properties().get());
        workspace_->CloseFeatureClass(copy.get());
        copy.Reset();
        EXPECT_EQ(S_OK, workspace_->OpenFeatureClass(BString(u"Copy"), &copy));
        s.Rewind();
        EXPECT_EQ(S_OK, workspace_->ImportCustomFeatures(copy.get(), s));
        return copy;
    }
    void SetRelease(LONG major, LONG minor) {
        EXPECT_EQ(S_OK, QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->put_Release(major, minor));
    }
    LONG ReleaseReads() {
        LONG reads = -1;
        EXPECT_EQ(S_OK, QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->get_ReleaseReads(&reads));
        return reads;
    }

    TempRegistry registry_;
    ComPtr<IFeatureWorkspace> workspace_;
    ComPtr<ISpatialReference> reference_;
    std::vector<ComPtr<IUnknown>> held_;  // released before the lock check
};

}  // namespace grivex::test

namespace grivex::test {

// Everything a stream holds, read from its start (its position is kept).
inline Bytes BytesOf(IStream* stream) {
    Bytes out;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{}, end{};
    if (!stream || FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &at)) || FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)))
        return out;
    out.resize(size_t(end.QuadPart));
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!out.empty()) stream->Read(out.data(), ULONG(out.size()), &read);
    out.resize(read);
    LARGE_INTEGER back{};
    back.QuadPart = LONGLONG(at.QuadPart);
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return out;
}
// The bytes of a row's blob field (empty when it holds no stream).
inline Bytes BlobOf(IUnknown* row, LONG index) {
    Variant v = ValueOf(row, index);
    if (v.vt != VT_UNKNOWN) return {};
    return BytesOf(QueryAs<IStream>(v.punkVal).get());
}
inline bool SameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> ua = QueryAs<IUnknown>(a), ub = QueryAs<IUnknown>(b);
    return ua.get() == ub.get();
}
inline ComPtr<IElement> AnnotationOf(IUnknown* feature, HRESULT expected = S_OK) {
    ComPtr<IElement> e;
    EXPECT_EQ(expected, QueryAs<IAnnotationFeature>(feature)->get_Annotation(&e));
    return e;
}
inline HRESULT SetAnnotation(IUnknown* feature, IElement* element) {
    return QueryAs<IAnnotationFeature>(feature)->putref_Annotation(element);
}
inline WKSEnvelope ShapeEnvelopeOf(IFeature* feature) {
    ComPtr<IGeometry> shape;
    EXPECT_EQ(S_OK, feature->get_Shape(&shape));
    if (!shape) return WKSEnvelope{};
    ComPtr<IEnvelope> e;
    EXPECT_EQ(S_OK, shape->get_Envelope(&e));
    return CoordsOf(e.get());
}

// A geometry's envelope (NaN without one).
inline WKSEnvelope BoxOf(IGeometry* g) {
    WKSEnvelope e{NAN, NAN, NAN, NAN};
    ComPtr<IEnvelope> box;
    if (g && SUCCEEDED(g->get_Envelope(&box)) && box) box->QueryCoords(&e.XMin, &e.YMin, &e.XMax, &e.YMax);
    return e;
}

// A display of an image of width x height pixels at 96 dots an inch showing
// the map box (x0, y0)-(x1, y1); by default a map unit a pixel over
// (0, 0)-(400, 300).
inline ComPtr<IDisplay> FramedDisplay(LONG width = 400, LONG height = 300, double x0 = 0, double y0 = 0,
                                      double x1 = 400, double y1 = 300) {
    ComPtr<IDisplay> display = Create<IDisplay>(CLSID_Display);
    EXPECT_EQ(S_OK, QueryAs<IDisplaySurface>(display.get())->CreateImage(width, height, 96));
    ComPtr<IDisplayTransformation> t;
    display->get_DisplayTransformation(&t);
    ComPtr<IEnvelope> bounds = Create<IEnvelope>(CLSID_Envelope);
    bounds->PutCoords(x0, y0, x1, y1);
    EXPECT_EQ(S_OK, t->put_VisibleBounds(bounds.get()));
    return display;
}

// The record SaveObject writes for an element.
inline Bytes RecordOf(IUnknown* element) {
    TestStream s;
    s.Object(element);
    return s.bytes();
}

}  // namespace grivex::test
