// The labeling stand-in's parts that place labels: the standard engine
// (text elements of the library made at a shape's anchor and measured on
// the annotation class's reference-scale display), the label-properties
// converter in its category, the default overposter properties and the
// label class's placement field.
#include <cmath>

#include "anno_fixture.h"
#include "framework/value_object.h"
#include "platform/curves.h"

namespace grivex::test {
namespace {

// Each test labels features of a plain parcels class, while the display to measure on comes from
// an annotation class. The label class supplies text and symbol, and the engine turns the four
// into an element that is either placed or unplaced.
class LabelEngine : public AnnoTest {
protected:
    void SetUp() override {
        // The base goes first, because workspace_ and reference_ are used below but not set here.
        AnnoTest::SetUp();
        anno_ = Version2Class();
        ASSERT_EQ(S_OK, ExtensionOf<IAnnotationClassExtension>(anno_.get())->get_ReferenceScaleTransformation(&display_));
        // The order matters: Source writes NAME by its position, 2.
        ComPtr<IFields> fields = FieldsOf({NewField(u"OBJECTID", keloFieldTypeOID), NewField(u"Shape", keloFieldTypeGeometry),
                                           NewField(u"NAME", keloFieldTypeString, 50)});
        ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"parcels"), fields.get(), reference_.get(), nullptr,
                                                       nullptr, nullptr, &parcels_));
        label_ = QueryAs<ILabelEngineLayerProperties>(NewLabelClass(NewTextSymbol(10).get()).get());
        // The bracketed part is replaced by the field's value, so a NAME of Mill gives the text
        // "Mill Road".
        ASSERT_EQ(S_OK, label_->put_Expression(BString(u"[NAME] Road")));
        engine_ = Create<ILabelFeaturePlacement>(CLSID_StandardLabelEngine);
    }
    // The members are released before the base tears down. Left to their destructors they would
    // outlive it, as the fixture object is destroyed only after TearDown.
    void TearDown() override {
        engine_.Reset();
        label_.Reset();
        parcels_.Reset();
        display_.Reset();
        anno_.Reset();
        AnnoTest::TearDown();
    }
    // A null shape leaves the feature without one and a null name writes an empty value; the tests
    // for nothing to place rely on both.
    ComPtr<IFeature> Source(IGeometry* shape, const WCHAR* name) {
        ComPtr<IFeature> f = NewFeature(parcels_.get());
        if (shape) {
            EXPECT_EQ(S_OK, f->putref_Shape(shape));
        }
        EXPECT_EQ(S_OK, f->put_Value(2, name ? Variant(name) : Variant()));
        return f;
    }
    // The label class serves as its own placement properties unless a test passes another object.
    HRESULT Place(IFeature* source, ComPtr<IElement>& placed, ComPtr<IElement>& unplaced, IUnknown* placement = nullptr) {
        return engine_->PlaceLabel(nullptr, placement ? placement : label_.get(), source, display_.get(), nullptr, 0,
                                   &placed, &unplaced);
    }
    static ComPtr<IGeometry> Point(double x, double y) {
        ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
        EXPECT_EQ(S_OK, p->PutCoords(x, y));
        return QueryAs<IGeometry>(p.get());
    }
    // The coordinates start as NAN, which equals nothing, so an element whose geometry is not a
    // point fails the comparison instead of passing as (0, 0).
    static std::pair<double, double> AnchorOf(IElement* element) {
        ComPtr<IGeometry> g;
        EXPECT_EQ(S_OK, element->get_Geometry(&g));
        double x = NAN, y = NAN;
        if (ComPtr<IPoint> p = QueryAs<IPoint>(g.get())) p->QueryCoords(&x, &y);
        return {x, y};
    }

    ComPtr<IFeatureClass> anno_, parcels_;
    ComPtr<IDisplay> display_;
    ComPtr<ILabelEngineLayerProperties> label_;
    ComPtr<ILabelFeaturePlacement> engine_;
};

TEST_F(LabelEngine, PlacesTheLabelTextAtTheShapesAnchor) {
    ComPtr<ISegmentCollection> line = Create<ISegmentCollection>(CLSID_Polyline);
    ComPtr<ILine> segment = Create<ILine>(CLSID_Line);
    ASSERT_EQ(S_OK, segment->PutCoords(QueryAs<IPoint>(Point(0, 0).get()).get(), QueryAs<IPoint>(Point(40, 20).get()).get()));
    ASSERT_EQ(S_OK, line->AddSegment(QueryAs<ISegment>(segment.get()).get(), nullptr, nullptr));
    ComPtr<IEnvelope> area = Create<IEnvelope>(CLSID_Envelope);
    ASSERT_EQ(S_OK, area->PutCoords(-30, -10, 10, 50));
    struct Case {
        ComPtr<IGeometry> shape;
        double x, y;
    };
    // A point is its own anchor. The line from (0, 0) to (40, 20) is anchored at its middle, (20,
    // 10). The envelope is anchored at its centre: (-30 + 10) / 2 = -10 and (-10 + 50) / 2 = 20.
    const Case cases[] = {{Point(12, -7), 12, -7},
                          {QueryAs<IGeometry>(line.get()), 20, 10},
                          {QueryAs<IGeometry>(area.get()), -10, 20}};
    for (const Case& c : cases) {
        ComPtr<IElement> placed, unplaced;
        ASSERT_EQ(S_OK, Place(Source(c.shape.get(), u"Mill").get(), placed, unplaced));
        ASSERT_TRUE(placed);
        EXPECT_FALSE(unplaced);
        EXPECT_EQ(u"Mill Road", TextOfElement(placed.get()));
        EXPECT_EQ(std::make_pair(c.x, c.y), AnchorOf(placed.get()));
        // The label class's symbol.
        ComPtr<ITextSymbol> symbol;
        ASSERT_EQ(S_OK, QueryAs<ITextElement>(placed.get())->get_Symbol(&symbol));
        double size = 0;
        symbol->get_Size(&size);
        // The 10 is the size given to the text symbol in SetUp.
        EXPECT_EQ(10.0, size);
    }
}

TEST_F(LabelEngine, TellsUnplacedAndNothingToPlace) {
    ComPtr<IElement> placed, unplaced;
    // Far outside the reference-scale display's visible bounds.
    ASSERT_EQ(S_OK, Place(Source(Point(9.5e6, 9.5e6).get(), u"Mill").get(), placed, unplaced));
    // A label that cannot be shown is still made, but handed back through the second output, so
    // the caller can keep it.
    EXPECT_FALSE(placed);
    ASSERT_TRUE(unplaced);
    EXPECT_EQ(u"Mill Road", TextOfElement(unplaced.get()));
    // An empty text or no shape places nothing.
    ASSERT_EQ(S_OK, label_->put_Expression(BString(u"[NAME]")));
    // unplaced still holds the label from above when this call is made, so the checks also show
    // that an old result does not survive a call that places nothing.
    EXPECT_EQ(S_OK, Place(Source(Point(0, 0).get(), nullptr).get(), placed, unplaced));
    EXPECT_FALSE(placed);
    EXPECT_FALSE(unplaced);
    EXPECT_EQ(S_OK, Place(Source(nullptr, u"Mill").get(), placed, unplaced));
    EXPECT_FALSE(placed);
    EXPECT_FALSE(unplaced);
    // A field the source lacks, placement properties that are no label
    // class, null arguments.
    ASSERT_EQ(S_OK, label_->put_Expression(BString(u"[OWNER]")));
    // A missing field is an error, unlike an empty value in a field that exists, which gave S_OK
    // above.
    EXPECT_EQ(E_FAIL, Place(Source(Point(0, 0).get(), u"x").get(), placed, unplaced));
    // The display is a valid object but no label class, so it is refused as an argument and not as
    // a null pointer.
    EXPECT_EQ(E_INVALIDARG, Place(Source(Point(0, 0).get(), u"x").get(), placed, unplaced, display_.get()));
    EXPECT_EQ(E_POINTER, engine_->PlaceLabel(nullptr, label_.get(), nullptr, display_.get(), nullptr, 0, &placed, &unplaced));
    EXPECT_TRUE(QueryAs<ILabelEngine>(engine_.get()));
}

TEST_F(LabelEngine, ConverterAndDefaultsNameWhatLabelsAreMadeWith) {
    ComPtr<IOverposterProperties> defaults = Create<IOverposterProperties>(CLSID_DefaultOverposterProperties);
    GUID engine{}, properties{};
    EXPECT_EQ(S_OK, defaults->get_EngineClassID(&engine));
    EXPECT_EQ(S_OK, defaults->get_PropertiesClassID(&properties));
    EXPECT_EQ(CLSID_StandardLabelEngine, engine);
    EXPECT_EQ(CLSID_LabelEngineLayerProperties, properties);

    // Registration has to come before the category is enumerated, or CreateNext would find no
    // converter.
    ASSERT_EQ(S_OK, KlabelRegisterConverters());
    {
        // The inner block releases the enumerator and the converter before the converters are
        // unregistered.
        CategoryMgr converters(CATID_LabelPropertiesConverters);
        ComPtr<ILabelPropertiesConverter> converter;
        ASSERT_TRUE(converters.CreateNext(IID_ILabelPropertiesConverter, reinterpret_cast<void**>(converter.out())));
        ComPtr<ILabelPropertiesConverter> more;
        // A second request finds nothing: the category holds exactly one converter.
        EXPECT_FALSE(converters.CreateNext(IID_ILabelPropertiesConverter, reinterpret_cast<void**>(more.out())));
        VARIANT_BOOL can = VARIANT_FALSE;
        EXPECT_EQ(S_OK, converter->CanConvert(&CLSID_StandardLabelEngineProperties, &CLSID_LabelEngineLayerProperties, &can));
        EXPECT_EQ(VARIANT_TRUE, can);
        // Conversion goes one way only, from the standard engine's properties to the label
        // class's.
        EXPECT_EQ(S_OK, converter->CanConvert(&CLSID_LabelEngineLayerProperties, &CLSID_StandardLabelEngineProperties, &can));
        EXPECT_EQ(VARIANT_FALSE, can);

        ComPtr<IAnnotateLayerPropertiesCollection> given = LabelClassesOf({QueryAs<IAnnotateLayerProperties>(label_.get())});
        ComPtr<IAnnotateLayerPropertiesCollection> converted;
        EXPECT_EQ(S_OK, converter->Convert(1, nullptr, &CLSID_StandardLabelEngineProperties, given.get(),
                                           &CLSID_LabelEngineLayerProperties, &converted));
        ASSERT_TRUE(converted);
        LONG count = 0;
        converted->get_Count(&count);
        ASSERT_EQ(1, count);
        ComPtr<IAnnotateLayerProperties> item;
        ASSERT_EQ(S_OK, converted->QueryItem(0, &item, nullptr, nullptr));
        // COM identity is compared through IUnknown, since pointers to other interfaces of one
        // object may differ. The result has to be a new object with the same expression, not the
        // one passed in.
        EXPECT_FALSE(QueryAs<IUnknown>(item.get()).get() == QueryAs<IUnknown>(label_.get()).get());
        BString expression;
        QueryAs<ILabelEngineLayerProperties>(item.get())->get_Expression(&expression);
        EXPECT_EQ(u"[NAME] Road", std::u16string(expression.get(), expression.Length()));
        // converted still holds the collection from the first call; a refused source class must
        // leave it null.
        EXPECT_EQ(E_INVALIDARG, converter->Convert(1, nullptr, &CLSID_LabelEngineLayerProperties, given.get(),
                                                   &CLSID_LabelEngineLayerProperties, &converted));
        EXPECT_FALSE(converted);
    }
    EXPECT_EQ(S_OK, KlabelUnregisterConverters());
    // A fresh enumerator is needed to see the category as it is after unregistering.
    CategoryMgr none(CATID_LabelPropertiesConverters);
    ComPtr<ILabelPropertiesConverter> converter;
    EXPECT_FALSE(none.CreateNext(IID_ILabelPropertiesConverter, reinterpret_cast<void**>(converter.out())));
}

TEST_F(LabelEngine, TheLabelClassKeepsItsPlacementFieldAndIsItsOwnPlacement) {
    ComPtr<ILabelPlacementField> field = QueryAs<ILabelPlacementField>(label_.get());
    ASSERT_TRUE(field);
    ASSERT_EQ(S_OK, field->put_FieldName(BString(u"NAME")));
    // The name is read from a clone, so a copy that drops the placement field is noticed.
    ComPtr<ILabelPlacementField> copy = QueryAs<ILabelPlacementField>(CloneOf<IUnknown>(label_.get()).get());
    ASSERT_TRUE(copy);
    BString name;
    EXPECT_EQ(S_OK, copy->get_FieldName(&name));
    EXPECT_EQ(u"NAME", std::u16string(name.get(), name.Length()));
    // This interface is what lets Place pass the label class itself as the placement argument.
    EXPECT_TRUE(QueryAs<ILabelPlacementProperties>(label_.get()));
}

}  // namespace
}  // namespace grivex::test
