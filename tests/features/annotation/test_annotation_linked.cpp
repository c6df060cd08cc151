// Feature-linked annotation: an annotation class tied to a parcel class by
// a link-flagged relationship class of the workspace. Storing a parcel
// makes its labels; changing it asks the class extension whether the
// labels must hear of it and relabels them (text, label class, symbol,
// place, status).
#include <cmath>

#include "linked_fixture.h"
#include "platform/curves.h"

namespace grivex::test {
namespace {

TEST_F(Linked, TheLinkedFeatureClassIsTheFirstQualifyingOrigin) {
    ComPtr<IAnnotationClassExtension> extension = ExtensionOf<IAnnotationClassExtension>(anno_.get());
    ComPtr<IAnnoBaseImpl> base = ExtensionOf<IAnnoBaseImpl>(anno_.get());
    auto linked = [&](IUnknown** out) { return extension->get_LinkedFeatureClass(out); };
    ComPtr<IUnknown> found;
    EXPECT_EQ(S_OK, linked(&found));
    EXPECT_TRUE(QueryAs<IFeatureClass>(found.get()));
    EXPECT_EQ(QueryAs<IUnknown>(parcels_.get()).get(), QueryAs<IUnknown>(found.get()).get());
    ComPtr<IUnknown> same;
    EXPECT_EQ(S_OK, base->get_LinkedFeatureClass(&same));
    EXPECT_EQ(found.get(), same.get());
    EXPECT_EQ(E_POINTER, extension->get_LinkedFeatureClass(nullptr));

    // Without the link: only relationship classes that do not qualify.
    relationship_.Reset();
    ComPtr<IRelationshipClass> unlinked = Relate(QueryAs<IObjectClass>(parcels_.get()).get(), VARIANT_FALSE, u"a");
    ComPtr<IRelationshipClass> itself = Relate(QueryAs<IObjectClass>(anno_.get()).get(), VARIANT_TRUE, u"b");
    ComPtr<ITable> table = Create<ITable>(CLSID_Table);
    ComPtr<IRelationshipClass> toTable = Relate(QueryAs<IObjectClass>(table.get()).get(), VARIANT_TRUE, u"c");
    found = Create<IUnknown>(CLSID_Point);
    EXPECT_EQ(S_FALSE, linked(&found));
    EXPECT_FALSE(found);
    // An extension that was never given a class.
    ComPtr<IAnnotationClassExtension> bare = Create<IAnnotationClassExtension>(CLSID_AnnotationFeatureClassExtension);
    EXPECT_EQ(E_FAIL, bare->get_LinkedFeatureClass(&found));
}

TEST_F(Linked, ANewParcelGetsOneLabelPerLabelClassItSatisfies) {
    ComPtr<IFeature> oak = Parcel(u"Oak", 1);
    std::vector<ComPtr<IFeature>> labels = Annotation();
    ASSERT_EQ(1u, labels.size());
    Label l = Read(labels[0].get());
    EXPECT_EQ(1, l.featureId);
    EXPECT_EQ(0, l.classId);
    EXPECT_EQ(0, l.status);
    EXPECT_EQ(u"Oak", l.text);
    EXPECT_EQ(100.0, l.x);
    EXPECT_EQ(200.0, l.y);

    // Two label classes that both take the parcel: two labels, in order.
    SetLabelClasses({Labels(u"", u"[NAME]", 0), Labels(u"ZONE > 0", u"[OWNER]", 1)});
    Parcel(u"Elm", 3, 10, 20, u"Bo");
    labels = Annotation();
    ASSERT_EQ(3u, labels.size());
    EXPECT_EQ(u"Elm", Read(labels[1].get()).text);
    EXPECT_EQ(0, Read(labels[1].get()).classId);
    EXPECT_EQ(u"Bo", Read(labels[2].get()).text);
    EXPECT_EQ(1, Read(labels[2].get()).classId);
    EXPECT_EQ(2, Read(labels[2].get()).featureId);

    // None taken, or AutoCreate off: nothing made.
    SetLabelClasses({Labels(u"ZONE = 7", u"[NAME]")});
    Parcel(u"Ash", 1);
    ASSERT_EQ(S_OK, Admin()->put_AutoCreate(VARIANT_FALSE));
    SetLabelClasses({Labels(u"", u"[NAME]")});
    Parcel(u"Yew", 1);
    EXPECT_EQ(3u, Annotation().size());
}

TEST_F(Linked, CreationFailuresAreAnsweredAndWhatWasMadeStays) {
    ComPtr<IRelatedObjectClassEvents> events = ExtensionOf<IRelatedObjectClassEvents>(anno_.get());
    ComPtr<IFeature> oak = Parcel(u"Oak", 7);  // no label class takes zone 7
    EXPECT_EQ(E_POINTER, events->RelatedObjectCreated(nullptr, oak.get()));
    EXPECT_EQ(E_POINTER, events->RelatedObjectCreated(relationship_.get(), nullptr));
    // A source that is no feature matches no label class.
    ComPtr<ITable> table = Create<ITable>(CLSID_Table);
    ComPtr<IRow> row;
    ASSERT_EQ(S_OK, table->CreateRow(&row));
    EXPECT_EQ(S_OK, events->RelatedObjectCreated(relationship_.get(), QueryAs<IObject>(row.get()).get()));
    EXPECT_TRUE(Annotation().empty());

    SetLabelClasses({Labels(u"", u"[NAME]"), Labels(u"", u"[NAME]")});
    ASSERT_EQ(S_OK, QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->put_FailFeatureCreation(VARIANT_TRUE));
    EXPECT_EQ(E_OUTOFMEMORY, events->RelatedObjectCreated(relationship_.get(), oak.get()));
    ASSERT_EQ(S_OK, QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->put_FailFeatureCreation(VARIANT_FALSE));
    // A relationship class whose ends are not the source's and the new
    // feature's: the link fails.
    ComPtr<IRelationshipClass> other = Relate(QueryAs<IObjectClass>(anno_.get()).get(), VARIANT_TRUE, u"x");
    EXPECT_EQ(E_INVALIDARG, events->RelatedObjectCreated(other.get(), oak.get()));
    EXPECT_TRUE(Annotation().empty());
    // The second label's store fails: the first stays.
    EXPECT_EQ(S_OK, events->RelatedObjectCreated(relationship_.get(), oak.get()));
    EXPECT_EQ(2u, Annotation().size());
}

TEST_F(Linked, ConfirmationsTellWhenLabelsMustHear) {
    SetLabelClasses({Labels(u"ZONE = 1", u"[NAME]", 0, u"OWNER"),
                     Labels(u"SUBSTRING(CODE, 1, 1) = 'A'", u"[NAME]", 1)});
    ComPtr<IFeature> oak = Parcel(u"Oak", 1);
    struct Case {
        LONG field;  // -1: the shape
        VARIANT_BOOL update;
        VARIANT_BOOL send;
    };
    const Case cases[] = {
        {-1, VARIANT_TRUE, VARIANT_TRUE},    {-1, VARIANT_FALSE, VARIANT_FALSE},
        {pName, VARIANT_FALSE, VARIANT_TRUE},   // expression
        {pZone, VARIANT_FALSE, VARIANT_TRUE},   // where clause only
        {pOwner, VARIANT_FALSE, VARIANT_TRUE},  // placement field
        {pCode, VARIANT_FALSE, VARIANT_TRUE},   // a clause of code 8 still lists its columns
        {pOther, VARIANT_TRUE, VARIANT_FALSE},  // unrelated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_EQ(S_OK, Admin()->put_UpdateOnShapeChange(c.update));
        ComPtr<IFeature> changed = Fetch(parcels_.get(), 1);
        if (c.field < 0) {
            ASSERT_EQ(S_OK, changed->putref_Shape(Point(5, 5).get()));
        } else {
            ASSERT_EQ(S_OK, changed->put_Value(c.field, c.field == pZone || c.field == pOther ? Variant(LONG(9))
                                                                                              : Variant(u"Z9")));
        }
        EXPECT_EQ(c.send, Confirmed(changed.get()));
    }
    // A row that cannot tell its shape changes: 0.
    ComPtr<ITable> table = Create<ITable>(CLSID_Table);
    ComPtr<IRow> row;
    ASSERT_EQ(S_OK, table->CreateRow(&row));
    EXPECT_EQ(VARIANT_FALSE, Confirmed(QueryAs<IObject>(row.get()).get()));
    VARIANT_BOOL send = 0;
    EXPECT_EQ(E_POINTER, Confirm()->ConfirmSendRelatedObjectChanged(nullptr, oak.get(), &send));
    EXPECT_EQ(E_POINTER, Confirm()->ConfirmSendRelatedObjectChanged(relationship_.get(), oak.get(), nullptr));

    // Moves and turns: -1 or 0 by UpdateOnShapeChange.
    for (VARIANT_BOOL update : {VARIANT_TRUE, VARIANT_FALSE}) {
        ASSERT_EQ(S_OK, Admin()->put_UpdateOnShapeChange(update));
        VARIANT_BOOL answers[4] = {5, 5, 5, 5};
        EXPECT_EQ(S_OK, Confirm()->ConfirmSendMoved(relationship_.get(), nullptr, nullptr, &answers[0]));
        EXPECT_EQ(S_OK, Confirm()->ConfirmSendMovedSet(relationship_.get(), nullptr, nullptr, &answers[1]));
        EXPECT_EQ(S_OK, Confirm()->ConfirmSendRotated(relationship_.get(), nullptr, nullptr, 1.0, &answers[2]));
        EXPECT_EQ(S_OK, Confirm()->ConfirmSendRotatedSet(relationship_.get(), nullptr, nullptr, 1.0, &answers[3]));
        for (VARIANT_BOOL a : answers) EXPECT_EQ(update ? VARIANT_TRUE : VARIANT_FALSE, a);
    }
    EXPECT_EQ(E_POINTER, Confirm()->ConfirmSendMoved(relationship_.get(), nullptr, nullptr, nullptr));
}

TEST_F(Linked, AFailedListBuildIsAnsweredAndStartsAgainFromEmptyLists) {
    // The second label class names a field the parcels lack: E_FAIL, after
    // NAME was listed for the first.
    SetLabelClasses({Labels(u"", u"[NAME]"), Labels(u"", u"[MISSING]")});
    ComPtr<IFeature> oak = Parcel(u"Oak", 1);
    ASSERT_EQ(S_OK, Admin()->put_UpdateOnShapeChange(VARIANT_FALSE));
    ComPtr<IFeature> changed = Fetch(parcels_.get(), 1);
    ASSERT_EQ(S_OK, changed->put_Value(pName, Variant(u"Elm")));
    VARIANT_BOOL send = 5;
    EXPECT_EQ(E_FAIL, Confirm()->ConfirmSendRelatedObjectChanged(relationship_.get(), changed.get(), &send));
    // Label classes that no longer use NAME: a NAME change is not relevant.
    SetLabelClasses({Labels(u"", u"[OWNER]")});
    EXPECT_EQ(VARIANT_FALSE, Confirmed(changed.get()));
    ASSERT_EQ(S_OK, changed->put_Value(pOwner, Variant(u"Bo")));
    EXPECT_EQ(VARIANT_TRUE, Confirmed(changed.get()));
}

TEST_F(Linked, AChangedParcelRelabelsItsLabel) {
    ComPtr<IFeature> oak = Parcel(u"Oak", 1);
    ASSERT_EQ(1u, Annotation().size());
    // The label moved by hand stays where it is when only the text changes.
    {
        ComPtr<IFeature> label = Annotation()[0];
        ComPtr<IElement> e;
        ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(label.get())->get_Annotation(&e));
        ASSERT_EQ(S_OK, e->put_Geometry(Point(140, 260).get()));
        ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(label.get())->putref_Annotation(e.get()));
        ASSERT_EQ(S_OK, label->Store());
    }
    ASSERT_EQ(S_OK, oak->put_Value(pName, Variant(u"Old Oak")));
    ASSERT_EQ(S_OK, oak->Store());
    Label l = Read(Annotation()[0].get());
    EXPECT_EQ(u"Old Oak", l.text);
    EXPECT_EQ(140.0, l.x);
    EXPECT_EQ(260.0, l.y);
    EXPECT_EQ(0, l.classId);

    // Another label class: its symbol.
    ASSERT_EQ(S_OK, oak->put_Value(pZone, Variant(LONG(2))));
    ASSERT_EQ(S_OK, oak->Store());
    l = Read(Annotation()[0].get());
    EXPECT_EQ(u"Old Oak (Ann)", l.text);
    EXPECT_EQ(1, l.classId);
    EXPECT_EQ(140.0, l.x);
    auto symbolAndOffset = [&](LONG* id, std::pair<double, double>* offset) {
        ComPtr<IElement> e;
        ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(Annotation()[0].get())->get_Annotation(&e));
        ComPtr<ISymbolCollectionElement> s = QueryAs<ISymbolCollectionElement>(e.get());
        EXPECT_EQ(S_OK, s->get_SymbolID(id));
        ComPtr<IPoint> p;
        s->get_OffsetPoint(&p);
        *offset = {NAN, NAN};
        if (p) p->QueryCoords(&offset->first, &offset->second);
    };
    LONG symbolId = -1;
    std::pair<double, double> offset;
    symbolAndOffset(&symbolId, &offset);
    EXPECT_EQ(1, symbolId);
    // Back to the first label class: its symbol, the offset point kept.
    {
        ComPtr<IFeature> label = Annotation()[0];
        ComPtr<IElement> e;
        ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(label.get())->get_Annotation(&e));
        ASSERT_EQ(S_OK, QueryAs<ISymbolCollectionElement>(e.get())->putref_OffsetPoint(QueryAs<IPoint>(Point(1, 2).get()).get()));
        ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(label.get())->putref_Annotation(e.get()));
        ASSERT_EQ(S_OK, label->Store());
    }
    symbolAndOffset(&symbolId, &offset);
    ASSERT_EQ(std::make_pair(1.0, 2.0), offset);
    ASSERT_EQ(S_OK, oak->put_Value(pZone, Variant(LONG(1))));
    ASSERT_EQ(S_OK, oak->Store());
    symbolAndOffset(&symbolId, &offset);
    EXPECT_EQ(0, symbolId);
    EXPECT_EQ(std::make_pair(1.0, 2.0), offset);
    EXPECT_EQ(u"Old Oak", Read(Annotation()[0].get()).text);

    // No label class takes it any more: no element, class id -1.
    ASSERT_EQ(S_OK, oak->put_Value(pZone, Variant(LONG(9))));
    ASSERT_EQ(S_OK, oak->Store());
    l = Read(Annotation()[0].get());
    EXPECT_FALSE(l.hasElement);
    EXPECT_EQ(-1, l.classId);
}

TEST_F(Linked, AnUnplacedLabelIsMarkedUntilTheEnginePlacesIt) {
    // Out of the reach of a new label's display (centred on the class's
    // extent), then within that of the label's own (centred on it).
    ComPtr<IFeature> far = Parcel(u"Far", 1, 9.5e6, 9.5e6);
    Label l = Read(Annotation()[0].get());
    EXPECT_EQ(1, l.status);
    EXPECT_EQ(u"Far", l.text);
    // Moved within reach: placed anew, the mark taken off.
    ASSERT_EQ(S_OK, far->putref_Shape(Point(5e6, 4e6).get()));
    ASSERT_EQ(S_OK, far->Store());
    l = Read(Annotation()[0].get());
    EXPECT_EQ(0, l.status);
    EXPECT_EQ(5e6, l.x);
    EXPECT_EQ(4e6, l.y);
}

// The length of a multi-part element's part.
double PartLength(IElement* element, LONG index) {
    ComPtr<IElement> part;
    ComPtr<IGeometry> path;
    double length = -1;
    if (SUCCEEDED(QueryAs<IMultiPartTextElement>(element)->QueryPart(index, &part)) && part &&
        SUCCEEDED(part->get_Geometry(&path)))
        if (ComPtr<ICurve> curve = QueryAs<ICurve>(path.get())) curve->get_Length(&length);
    return length;
}

TEST_F(Linked, AMultiPartLabelsPartsFollowItsNewWords) {
    ComPtr<IFeature> oak = Parcel(u"Oak Lane", 1);
    ComPtr<IFeature> label = Annotation()[0];
    ComPtr<IElement> e;
    ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(label.get())->get_Annotation(&e));
    ComPtr<IDisplay> display;
    ASSERT_EQ(S_OK, ExtensionOf<IAnnotationClassExtension>(anno_.get())->get_ReferenceScaleTransformation(&display));
    ASSERT_EQ(S_OK, QueryAs<IMultiPartTextElement>(e.get())->ConvertToMultiPart(display.get()));
    ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(label.get())->putref_Annotation(e.get()));
    ASSERT_EQ(S_OK, label->Store());
    ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(Annotation()[0].get())->get_Annotation(&e));
    const double before = PartLength(e.get(), 0), second = PartLength(e.get(), 1);
    ASSERT_GT(before, 0);

    // A longer first word: the first part takes its length, the second
    // stays.
    ASSERT_EQ(S_OK, oak->put_Value(pName, Variant(u"Oakwoodhill Lane")));
    ASSERT_EQ(S_OK, oak->Store());
    ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(Annotation()[0].get())->get_Annotation(&e));
    EXPECT_EQ(u"Oakwoodhill Lane", TextOfElement(e.get()));
    LONG parts = 0;
    EXPECT_EQ(S_OK, QueryAs<IMultiPartTextElement>(e.get())->get_PartCount(&parts));
    EXPECT_EQ(2, parts);
    EXPECT_GT(PartLength(e.get(), 0), before * 2);
    EXPECT_NEAR(second, PartLength(e.get(), 1), 1e-6 * second);
}

// Overposter properties naming an engine and a properties class, as a
// stored set would hold them.
ComPtr<IOverposterProperties> Overposter(const GUID& engine, const GUID& properties) {
    ComPtr<IOverposterProperties> made = Create<IOverposterProperties>(CLSID_DefaultOverposterProperties);
    Bytes bytes = {1, 0};
    bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&engine), reinterpret_cast<const BYTE*>(&engine) + 16);
    bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&properties),
                 reinterpret_cast<const BYTE*>(&properties) + 16);
    EXPECT_EQ(S_OK, LoadExactly(made.get(), bytes));
    return made;
}

TEST_F(Linked, EachEnginePathLabelsOrFailsCleanly) {
    const GUID missing = MakeGuid("{0DDBA11E-0000-4000-8000-000000000001}");
    struct Case {
        GUID engine, properties;
        bool converters;
        bool labelled;
    };
    const Case cases[] = {
        {CLSID_StandardLabelEngine, CLSID_LabelEngineLayerProperties, false, true},  // the class's own engine
        {missing, GUID_NULL, false, true},                                 // default, the label class as it is
        {missing, CLSID_StandardLabelEngineProperties, true, true},        // default, the label class converted
        // No converter, and the remembered class cannot be made: no
        // placement properties, so nothing is labelled (and nothing
        // crashes on a missing item).
        {missing, CLSID_StandardLabelEngineProperties, false, false},
        {missing, missing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        ASSERT_EQ(S_OK, Admin()->putref_OverposterProperties(Overposter(c.engine, c.properties).get()));
        if (c.converters) {
            ASSERT_EQ(S_OK, KlabelRegisterConverters());
        }
        size_t before = Annotation().size();
        Parcel(u"Oak", 1);
        std::vector<ComPtr<IFeature>> labels = Annotation();
        EXPECT_EQ(before + (c.labelled ? 1 : 0), labels.size());
        if (c.labelled && !labels.empty()) {
            EXPECT_EQ(u"Oak", Read(labels.back().get()).text);
        }
        if (c.converters) {
            ASSERT_EQ(S_OK, KlabelUnregisterConverters());
        }
    }
}

TEST_F(Linked, TheFeaturesEventTakesOnlyWhatItCanRelabel) {
    ComPtr<IFeature> oak = Parcel(u"Oak", 1);
    ComPtr<IRelatedObjectEvents> events = QueryAs<IRelatedObjectEvents>(Annotation()[0].get());
    EXPECT_EQ(E_POINTER, events->RelatedObjectChanged(nullptr, oak.get()));
    EXPECT_EQ(E_POINTER, events->RelatedObjectChanged(relationship_.get(), nullptr));
    ComPtr<ITable> table = Create<ITable>(CLSID_Table);
    ComPtr<IRow> row;
    ASSERT_EQ(S_OK, table->CreateRow(&row));
    EXPECT_EQ(S_OK, events->RelatedObjectChanged(relationship_.get(), QueryAs<IObject>(row.get()).get()));
    EXPECT_EQ(u"Oak", Read(Annotation()[0].get()).text);
}

}  // namespace
}  // namespace grivex::test
