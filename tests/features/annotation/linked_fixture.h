// The fixture of the feature-linked annotation tests: an annotation class
// (two symbols, label class id as subtype) tied to a parcel class by a
// link-flagged relationship class of the workspace, two label classes by
// zone, and helpers to store parcels and read their labels.
#pragma once

#include <cmath>

#include "anno_fixture.h"
#include "framework/value_object.h"

namespace grivex::test {

// Each value is the position of a field in the list SetUp builds for "parcels", and Parcel passes
// it to put_Value as the index. Keep both in the same order: pZone is 3 because ZONE is the fourth
// field.
enum ParcelField : LONG { pOid, pShape, pName, pZone, pOwner, pCode, pOther };

// A label class of the linked class: a where clause, an expression read by
// the plain parser, a symbol id.
inline ComPtr<IAnnotateLayerProperties> Labels(const WCHAR* where, const WCHAR* expression, LONG symbolId = 0,
                                        const WCHAR* placementField = nullptr) {
    ComPtr<IAnnotateLayerProperties> label = NewLabelClass(NewTextSymbol(10).get());
    // Label and engine are two interfaces of one object, so what is set through either belongs to
    // the same label class.
    ComPtr<ILabelEngineLayerProperties> engine = QueryAs<ILabelEngineLayerProperties>(label.get());
    EXPECT_EQ(S_OK, label->put_WhereClause(BString(where)));
    EXPECT_EQ(S_OK, engine->put_Expression(BString(expression)));
    EXPECT_EQ(S_OK, engine->put_SymbolID(symbolId));
    EXPECT_EQ(S_OK, engine->putref_ExpressionParser(Create<IUnknown>(CLSID_PlainExpressionParser).get()));
    if (placementField) {
        EXPECT_EQ(S_OK, QueryAs<ILabelPlacementField>(label.get())->put_FieldName(BString(placementField)));
    }
    return label;
}

// Holds the annotation class, the parcel class and the relationship class between them, so that a
// test has only to store a parcel and read the result with Annotation and Read.
class Linked : public AnnoTest {
protected:
    void SetUp() override {
        // The base goes first: it makes the workspace and the spatial reference that both classes
        // below are created with.
        AnnoTest::SetUp();
        ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
        // Sizes 12 and 20 differ from each other and from the 10 of the label classes' own
        // symbols, so a size tells which symbol was taken.
        ASSERT_EQ(S_OK, symbols->putref_Symbol(0, QueryAs<ISymbol>(NewTextSymbol(12).get()).get()));
        ASSERT_EQ(S_OK, symbols->putref_Symbol(1, QueryAs<ISymbol>(NewTextSymbol(20).get()).get()));
        // No field list is passed, so the class gets the standard fields. The subtype needs
        // AnnotationClassID among them and the relationship needs FeatureID.
        anno_ = CreateClass(u"ParcelAnno", Version2Properties(symbols.get()).get());
        ASSERT_TRUE(anno_);
        // As annotation classes are: the label class id is the subtype.
        ASSERT_EQ(S_OK, QueryAs<ITableSubtypesEdit>(anno_.get())->put_SubtypeFieldName(BString(u"AnnotationClassID")));
        ComPtr<IFields> fields = FieldsOf({NewField(u"OBJECTID", keloFieldTypeOID), NewField(u"Shape", keloFieldTypeGeometry),
                                           NewField(u"NAME", keloFieldTypeString, 50), NewField(u"ZONE", keloFieldTypeInteger),
                                           NewField(u"OWNER", keloFieldTypeString, 50),
                                           NewField(u"CODE", keloFieldTypeString, 10),
                                           NewField(u"OTHER", keloFieldTypeInteger)});
        ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"parcels"), fields.get(), reference_.get(), nullptr,
                                                       nullptr, nullptr, &parcels_));
        // Relate reads anno_ as the destination, so both classes must exist by now.
        relationship_ = Relate(QueryAs<IObjectClass>(parcels_.get()).get(), VARIANT_TRUE);
        // The two where clauses exclude each other: zone 1 asks for the name with symbol 0, zone 2
        // for name and owner with symbol 1, and a parcel of zone 3 meets neither.
        SetLabelClasses({Labels(u"ZONE = 1", u"[NAME]", 0), Labels(u"ZONE = 2", u"[NAME] ([OWNER])", 1)});
    }
    void TearDown() override {
        // The references held here go before the base lets go of the workspace and ends with the
        // lock count check.
        relationship_.Reset();
        parcels_.Reset();
        anno_.Reset();
        AnnoTest::TearDown();
    }
    ComPtr<IRelationshipClass> Relate(IObjectClass* origin, VARIANT_BOOL link, const WCHAR* name = u"ParcelsLabels") {
        ComPtr<IRelationshipClass> r;
        // A parcel's OBJECTID is matched with the FeatureID of its annotation. A second
        // relationship class in the same workspace should be given a name of its own.
        EXPECT_EQ(S_OK, QueryAs<IRelationshipClassContainer>(workspace_.get())
                            ->CreateRelationshipClass(BString(name), origin, QueryAs<IObjectClass>(anno_.get()).get(),
                                                      link, BString(u"OBJECTID"), BString(u"FeatureID"), &r));
        return r;
    }
    void SetLabelClasses(std::initializer_list<ComPtr<IAnnotateLayerProperties>> items) {
        // The extension keeps a copy of the collection, so later additions to the caller's
        // collection have no effect; call this again to change the label classes.
        ASSERT_EQ(S_OK, Admin()->putref_AnnoProperties(LabelClassesOf(items).get()));
    }
    ComPtr<IAnnoClassAdmin3> Admin() { return ExtensionOf<IAnnoClassAdmin3>(anno_.get()); }
    ComPtr<IConfirmSendRelatedObjectEvents> Confirm() { return ExtensionOf<IConfirmSendRelatedObjectEvents>(anno_.get()); }

    static ComPtr<IGeometry> Point(double x, double y) {
        ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
        EXPECT_EQ(S_OK, p->PutCoords(x, y));
        return QueryAs<IGeometry>(p.get());
    }
    // A new parcel, stored (its labels are made then).
    ComPtr<IFeature> Parcel(const WCHAR* name, LONG zone, double x = 100, double y = 200, const WCHAR* owner = u"Ann") {
        ComPtr<IFeature> f = NewFeature(parcels_.get());
        // Shape and values are set before Store, since the labels are made from what the parcel
        // holds at that moment. OTHER is left unset.
        EXPECT_EQ(S_OK, f->putref_Shape(Point(x, y).get()));
        EXPECT_EQ(S_OK, f->put_Value(pName, Variant(name)));
        EXPECT_EQ(S_OK, f->put_Value(pZone, Variant(zone)));
        EXPECT_EQ(S_OK, f->put_Value(pOwner, Variant(owner)));
        EXPECT_EQ(S_OK, f->put_Value(pCode, Variant(u"A1")));
        EXPECT_EQ(S_OK, f->Store());
        return f;
    }
    // The annotation features, in object-id order.
    std::vector<ComPtr<IFeature>> Annotation() {
        std::vector<ComPtr<IFeature>> all;
        // Ids 1 to 49 are tried and those that can't be fetched are skipped, so gaps do no harm,
        // but a feature with id 50 or above would be missed.
        for (LONG oid = 1; oid < 50; ++oid) {
            ComPtr<IFeature> f;
            if (SUCCEEDED(anno_->GetFeature(oid, &f))) all.push_back(f);
        }
        return all;
    }
    // What a test compares of one annotation feature; hasElement tells a missing element from one
    // whose text is empty.
    struct Label {
        LONG featureId, classId, status;
        std::u16string text;
        double x, y;
        bool hasElement;
    };
    static Label Read(IFeature* f) {
        // Start values that no expected result uses: a field that stays -9 or NaN was not read. A
        // null FeatureID, for instance, isn't VT_I4 and leaves -9.
        Label l{-9, -9, -9, u"", NAN, NAN, false};
        Variant v = ValueOf(f, fFeatureID);
        if (v.vt == VT_I4) l.featureId = v.lVal;
        QueryAs<IAnnotationFeature2>(f)->get_AnnotationClassID(&l.classId);
        QueryAs<IAnnotationFeature2>(f)->get_Status(&l.status);
        ComPtr<IElement> e;
        QueryAs<IAnnotationFeature>(f)->get_Annotation(&e);
        l.hasElement = bool(e);
        if (e) {
            l.text = TextOfElement(e.get());
            ComPtr<IGeometry> g;
            e->get_Geometry(&g);
            // The position is read from point geometries only; with another kind x and y stay NaN,
            // which equals nothing, not even itself.
            if (ComPtr<IPoint> p = QueryAs<IPoint>(g.get())) p->QueryCoords(&l.x, &l.y);
        }
        return l;
    }
    VARIANT_BOOL Confirmed(IObject* changed) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer the extension never
        // wrote shows up in the comparison.
        VARIANT_BOOL send = 7;
        EXPECT_EQ(S_OK, Confirm()->ConfirmSendRelatedObjectChanged(relationship_.get(), changed, &send));
        return send;
    }

    ComPtr<IFeatureClass> anno_, parcels_;
    ComPtr<IRelationshipClass> relationship_;
};

}  // namespace grivex::test
