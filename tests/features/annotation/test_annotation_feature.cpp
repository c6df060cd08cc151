// The annotation feature over the database's feature: its interfaces and
// the fall-through to the inner feature, the element blob in every class
// version and workspace release, the checks an element passes before it is
// stored, the shape kept as the element's outline, the element wrapper,
// the id and status fields, and what a refused or failed store leaves.
#include "anno_fixture.h"
#include "failing_class.h"
#include "features/annotation/annotation_element.h"

namespace grivex::test {
namespace {

// Tests that vary the release or the field layout replace workspace_ before they make a class, so
// a setting from one case cannot reach the next.
class Feature : public AnnoTest {};

// ---------------------------------------------------------------- identity
TEST_F(Feature, AnswersItsTablesAndPassesEverythingElseToTheInnerFeature) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ASSERT_TRUE(f);
    // The list mixes the annotation feature's own interfaces with ones answered by the inner
    // feature. Under COM's identity rule all of them must lead to one IUnknown, otherwise a caller
    // could end up holding the inner feature without its annotation behaviour.
    for (const IID* iid : {&IID_IAnnotationFeatureBaseImpl, &IID_IAnnotationFeature, &IID_IAnnotationFeature2,
                           &IID_IFeatureDraw, &IID_IRowEvents, &IID_IFeature, &IID_IFeatureBuffer, &IID_IObject,
                           &IID_IRow, &IID_IRowBuffer, &IID_IFeatureEdit, &IID_IRowEdit, &IID_IRelatedObjectEvents,
                           &IID_IMultiPartAnnotation, &IID_IFeatureProject, &IID_IConnectionPointContainer,
                           &IID_ISupportErrorInfo,
                           // the inner feature's own
                           &IID_IRowValues, &IID_IFieldsInfo, &IID_IFeatureSetup}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, f->QueryInterface(*iid, p.out())) << Guid(*iid).ToString().ToUtf8();
        // Every interface leads back to the annotation feature.
        EXPECT_TRUE(SameObject(p.get(), f.get())) << Guid(*iid).ToString().ToUtf8();
    }
    // IObject, IRow and IRowBuffer are the IFeature table; IRowEdit the
    // IFeatureEdit table.
    for (const IID* iid : {&IID_IObject, &IID_IRow, &IID_IRowBuffer}) {
        // A raw pointer is used because this compares the address of the table itself, which is
        // stricter than the identity check above. The same object could pass that check with a
        // separate table.
        void* p = nullptr;
        ASSERT_EQ(S_OK, f->QueryInterface(*iid, &p));
        EXPECT_EQ(static_cast<void*>(f.get()), p);
        // QueryInterface added a reference that no ComPtr holds, so it is given back by hand. The
        // cast works for each of these because every COM table starts with the IUnknown methods.
        static_cast<IUnknown*>(p)->Release();
    }
    ComPtr<IFeatureEdit> edit = QueryAs<IFeatureEdit>(f.get());
    void* rowEdit = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IRowEdit, &rowEdit));
    EXPECT_EQ(static_cast<void*>(edit.get()), rowEdit);
    static_cast<IUnknown*>(rowEdit)->Release();
    ComPtr<IUnknown> none;
    // The element read from a feature answers IPersistStream, but the feature itself must not,
    // even through the fall-through.
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IPersistStream, none.out()));

    // One connection point: the part events.
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, QueryAs<IConnectionPointContainer>(f.get())->FindConnectionPoint(IID_IMultiPartAnnotationEvents,
                                                                                       &point));
    EXPECT_TRUE(point);
    // The database's feature: values, object id and store.
    LONG oid = -1;
    EXPECT_EQ(S_OK, f->get_OID(&oid));
    EXPECT_GT(oid, 0);
}

TEST_F(Feature, WithoutTheDatabasesFeatureItCannotBeMade) {
    // The inner feature's creation is made to fail with E_OUTOFMEMORY, yet the caller gets E_FAIL:
    // the cause is not passed on. The out pointer must stay empty.
    ScopedFailingClass failing(CLSID_Feature, 0, E_OUTOFMEMORY);
    ComPtr<IUnknown> f;
    EXPECT_EQ(E_FAIL, TsCreateInstance(CLSID_AnnotationFeature, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, f.out()));
    EXPECT_FALSE(f);
}

TEST_F(Feature, WithoutAClassExtensionEveryAnnotationOperationFails) {
    ComPtr<IFeatureClass> fc;
    // The rows of this class are annotation features because of the class id given here, but the
    // class is made without an extension. That separates the feature's own behaviour from what it
    // needs the extension for.
    ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"Plain"), NewAnnoFields().get(), reference_.get(), nullptr,
                                                   nullptr, &CLSID_AnnotationFeature, &fc));
    ComPtr<IFeature> f = NewFeature(fc.get());
    AnnotationOf(f.get(), E_FAIL);
    EXPECT_EQ(E_FAIL, SetAnnotation(f.get(), NewTextElement(u"a").get()));
    // Clearing the element fails as well, although with an extension it succeeds even in a release
    // that refuses new elements.
    EXPECT_EQ(E_FAIL, SetAnnotation(f.get(), nullptr));
    LONG v = 0;
    EXPECT_EQ(E_FAIL, QueryAs<IAnnotationFeature2>(f.get())->get_Status(&v));
    EXPECT_EQ(E_FAIL, QueryAs<IAnnotationFeature2>(f.get())->put_Status(1));
}

// ---------------------------------------------------------------- the blob
TEST_F(Feature, TheBlobOfAnElementWithoutASymbolIsItsObjectRecordBehindHeader1) {
    struct Case {
        const char* what;
        SHORT version;
        Bytes header;
    };
    // Version 2 puts a 16-bit 1 before the object record. Version 0 has no header, so its record
    // starts at the first byte of the blob and a reader has to know the class version to find it.
    const Case cases[] = {{"version 2", 2, I16(1)}, {"version 0", 0, {}}};
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<IPropertySet> set = Version2Properties();
        set->SetProperty(BString(u"Version"), Variant(c.version));
        ComPtr<IFeatureClass> fc = CreateClass(u"Anno", set.get());
        ComPtr<IElement> element = NewTextElement(u"Main Street");
        ComPtr<IFeature> f = StoredFeature(fc.get(), element.get());
        EXPECT_EQ(c.header + RecordOf(element.get()), BlobOf(f.get(), fElement)) << c.what;
        // Read back through a fetched row, a new element each time.
        LONG oid = 0;
        f->get_OID(&oid);
        ComPtr<IFeature> fetched = Fetch(fc.get(), oid);
        ComPtr<IElement> a = AnnotationOf(fetched.get()), b = AnnotationOf(fetched.get());
        ASSERT_TRUE(a && b) << c.what;
        EXPECT_FALSE(SameObject(a.get(), b.get()));
        EXPECT_EQ(u"Main Street", TextOfElement(a.get())) << c.what;
        ComPtr<IGeometry> at;
        ASSERT_EQ(S_OK, a->get_Geometry(&at));
        double x = 0, y = 0;
        QueryAs<IPoint>(at.get())->QueryCoords(&x, &y);
        // The element was made without a position, so 100 and 200 are the helper's defaults. They
        // show that the geometry survives the round trip along with the text.
        EXPECT_EQ(100, x);
        EXPECT_EQ(200, y);
    }
}

TEST_F(Feature, TheBlobStreamsPersistVersionFollowsTheRelease) {
    struct Case {
        LONG major, minor;
        bool exempt;
        LONG version;
    };
    // The change comes at release 2.2: 2.1 gives stream version 1 and 2.2 gives 2. The major
    // number counts first, so 10.1 gives 2 although its minor number is below 2. An exempt class
    // gets 2 even in release 1.0, where the release is not looked at.
    const Case cases[] = {{2, 0, false, 1}, {2, 1, false, 1}, {2, 2, false, 2}, {3, 0, false, 2},
                          {-1, -1, false, 2}, {1, 0, true, 2}, {10, 1, false, 2}};
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        SetRelease(c.major, c.minor);
        ComPtr<IFeatureClass> fc = Version2Class();
        if (c.exempt) QueryAs<IFeatureClassSetup>(fc.get())->put_ReleaseCheckExempt(VARIANT_TRUE);
        ComPtr<IFeature> f = NewFeature(fc.get());
        // The count is taken after the class and the feature are made, so only reads caused by
        // putting the element are measured.
        LONG reads = ReleaseReads();
        ASSERT_EQ(S_OK, SetAnnotation(f.get(), NewTextElement(u"a").get())) << c.major << "." << c.minor;
        // The release must be read when it decides the version, and must not be read for an exempt
        // class or for the case with major -1.
        EXPECT_EQ(!c.exempt && c.major != -1, ReleaseReads() > reads);
        Variant blob = ValueOf(f.get(), fElement);
        ASSERT_EQ(VT_UNKNOWN, blob.vt);
        LONG version = 0;
        // The persist version is a property of the stream object in the field, so it is asked of
        // that object and not looked for in the bytes.
        EXPECT_EQ(S_OK, QueryAs<IBlobStreamVersion>(blob.punkVal)->get_Version(&version));
        EXPECT_EQ(c.version, version) << c.major << "." << c.minor;
    }
}

TEST_F(Feature, ACorruptOrForeignBlobGivesNoElement) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = NewFeature(fc.get());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each blob stops the reader at a later point: no header at all, a header with nothing behind
    // it, a record cut after three bytes, and a compact header whose body does not read.
    const Case cases[] = {{"empty", {}}, {"header only", I16(1)}, {"header and a cut record", I16(1) + Bytes{1, 2, 3}},
                          {"compact form that does not read", I16(-1) + I32(0)}};
    for (const Case& c : cases) {
        // An empty stream is still a value in the field, so it is reported as a failure. Only a
        // null field means that the feature has no element.
        ComPtr<IStream> stream = Create<IStream>(CLSID_MemoryBlobStream);
        ULONG written = 0;
        if (!c.bytes.empty()) stream->Write(c.bytes.data(), ULONG(c.bytes.size()), &written);
        ASSERT_EQ(S_OK, QueryAs<IRowValues>(f.get())->put_Value(fElement, Variant(stream.get())));
        ComPtr<IElement> e = AnnotationOf(f.get(), E_FAIL);
        EXPECT_FALSE(e) << c.what;
    }
    // A null field is no element, and no failure.
    Variant null;
    null.vt = VT_NULL;
    ASSERT_EQ(S_OK, QueryAs<IRowValues>(f.get())->put_Value(fElement, null));
    EXPECT_FALSE(AnnotationOf(f.get(), S_OK));
    EXPECT_EQ(E_POINTER, QueryAs<IAnnotationFeature>(f.get())->get_Annotation(nullptr));
}

// ---------------------------------------------------------------- the wrapper
TEST_F(Feature, TheWrapperNamesItsRowAndAnswersItsElementsInterfaces) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"w").get());
    ComPtr<IElement> e = AnnotationOf(f.get());
    ASSERT_TRUE(e);
    ComPtr<IAnnotationElement> wrapper = QueryAs<IAnnotationElement>(e.get());
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(SameObject(wrapper.get(), e.get()));
    for (const IID* iid : {&IID_ITextElement, &IID_IGraphicElement, &IID_ISymbolCollectionElement, &IID_IClone,
                           &IID_IPersistStream}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, e->QueryInterface(*iid, p.out())) << Guid(*iid).ToString().ToUtf8();
        ComPtr<IAnnotationElement> back = QueryAs<IAnnotationElement>(p.get());
        // These interfaces belong to the element inside the wrapper, yet asking any of them for
        // IAnnotationElement gives the very same pointer. Code that was handed only an
        // ITextElement can therefore still find the row.
        EXPECT_EQ(wrapper.get(), back.get());
    }
    ComPtr<IRow> row;
    EXPECT_EQ(S_OK, wrapper->get_Row(&row));
    EXPECT_TRUE(SameObject(row.get(), f.get()));
    EXPECT_EQ(E_POINTER, wrapper->get_Row(nullptr));
    ComPtr<IElementBaseImpl> base;
    EXPECT_EQ(S_OK, QueryAs<IAnnotationFeatureBaseImpl>(f.get())->get_ElementBase(&base));
}

TEST_F(Feature, AWrapperOverANullFieldHoldsNoElement) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = NewFeature(fc.get());
    // The wrapper is built directly here because get_Annotation gives no element at all for a null
    // field, so it cannot supply this state.
    AnnotationElement* raw = new AnnotationElement(f.get(), 2, fElement, reference_.get(), nullptr);
    ComPtr<IUnknown> wrapper;
    // Attach takes over the reference the new object starts with instead of adding one, so
    // releasing wrapper also ends the object.
    wrapper.Attach(raw->InternalUnknown());
    ComPtr<IUnknown> p;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IAnnotationElement, p.out()));
    // The wrapper answers its own interface without help, but even IElement comes from the element
    // it holds. With nothing inside, the query is refused and no empty element is handed out.
    EXPECT_EQ(E_NOINTERFACE, wrapper->QueryInterface(IID_IElement, p.out()));
    EXPECT_EQ(E_NOINTERFACE, wrapper->QueryInterface(IID_ITextElement, p.out()));
}

// ---------------------------------------------------------------- storing
TEST_F(Feature, TheShapeIsTheElementsOutlineAtTheReferenceScale) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IElement> element = NewTextElement(u"Outline", 1000, 2000);
    ComPtr<IFeature> f = StoredFeature(fc.get(), element.get());
    ComPtr<IDisplay> display;
    // The expected outline is measured on the class's own reference scale display, because the
    // size of text on the map depends on the scale: the same points at another scale would give
    // another outline.
    ASSERT_EQ(S_OK, ExtensionOf<IAnnotationClassExtension2>(fc.get())->GetReferenceScaleTransformation(element.get(),
                                                                                                      &display));
    ComPtr<IPolygon> outline = Create<IPolygon>(CLSID_Polygon);
    // The element is active on the display only while its outline is asked for, and is deactivated
    // before the results are compared.
    element->Activate(display.get());
    ASSERT_EQ(S_OK, element->QueryOutline(display.get(), outline.get()));
    element->Deactivate();
    ComPtr<IEnvelope> want;
    QueryAs<IGeometry>(outline.get())->get_Envelope(&want);
    WKSEnvelope got = ShapeEnvelopeOf(f.get());
    // Only the envelopes are compared, so this fixes where the shape lies and how large it is, not
    // its vertices.
    EXPECT_EQ(CoordsOf(want.get()), got);
    // 10 points at 1:1000 are 3.5 metres: the outline is metres wide, not map
    // units of a screen.
    EXPECT_GT(got.XMax - got.XMin, 1.0);
    EXPECT_LT(got.XMax - got.XMin, 100.0);
    ComPtr<ISpatialReference> held;
    ComPtr<IGeometry> shape;
    f->get_Shape(&shape);
    shape->get_SpatialReference(&held);
    // This compares pointers: the shape holds the very spatial reference object the class was made
    // with, not an equal copy.
    EXPECT_EQ(reference_.get(), held.get());
}

TEST_F(Feature, NoElementClearsFieldAndShapeEvenInAnOldRelease) {
    SetRelease(1, 0);
    ComPtr<IFeatureClass> fc = Version2Class();
    // Release 1.0 refuses to store an element, so the class is exempt just long enough to get one
    // in. The exemption is lifted before the clearing below, which must succeed with the release
    // check in force.
    QueryAs<IFeatureClassSetup>(fc.get())->put_ReleaseCheckExempt(VARIANT_TRUE);
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"gone").get());
    QueryAs<IFeatureClassSetup>(fc.get())->put_ReleaseCheckExempt(VARIANT_FALSE);
    // The feature stored above is the first row of a new class, hence object id 1.
    ComPtr<IFeature> fresh = Fetch(fc.get(), 1);
    EXPECT_EQ(S_OK, SetAnnotation(fresh.get(), nullptr));
    EXPECT_EQ(VT_NULL, ValueOf(fresh.get(), fElement).vt);
    ComPtr<IGeometry> shape;
    EXPECT_EQ(S_OK, fresh->get_Shape(&shape));
    EXPECT_FALSE(shape);
    // A non-element through the base interface removes the element too.
    EXPECT_EQ(S_OK, QueryAs<IAnnotationFeatureBaseImpl>(f.get())->putref_Element(Create<IUnknown>(CLSID_Point).get()));
    EXPECT_EQ(VT_NULL, ValueOf(f.get(), fElement).vt);
}

TEST_F(Feature, RefusedElementsLeaveFieldAndShapeAsTheyWere) {
    struct Case {
        const char* what;
        LONG major;
        bool requireSymbol, allowOverrides;
        bool overridden;
        HRESULT expected;
        std::u16string message;
    };
    // The first three rows each trip a single check: the release, an element with no symbol id
    // where one is required, and a changed size where overrides are refused. The last keeps the
    // override rule on but brings no override, which shows that the rule looks at the element and
    // does not refuse everything.
    const Case cases[] = {
        {"release 1.x", 1, false, true, false, HRESULT(0x80040201),
         u"The edit that you have made is not supported in earlier versions of the Velstore.  You must upgrade your "
         u"Velstore to the current version in order to edit it."},
        {"symbol id required", 10, true, true, false, E_FAIL,
         u"Annotation is required to use a symbol in the symbol table."},
        {"overrides refused", 10, false, false, true, E_FAIL, u"Annotation with overridden properties is not allowed."},
        {"no overrides where none are allowed", 10, false, false, false, S_OK, u""},
    };
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<IFeatureClass> fc = Version2Class();
        ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"before").get());
        // The release and the two rules are set only after the first element is stored, because
        // under some of the cases that store would be refused too.
        SetRelease(c.major, 0);
        ComPtr<IAnnoClassAdmin3> admin = ExtensionOf<IAnnoClassAdmin3>(fc.get());
        admin->put_RequireSymbolID(c.requireSymbol ? VARIANT_TRUE : VARIANT_FALSE);
        admin->put_AllowSymbolOverrides(c.allowOverrides ? VARIANT_TRUE : VARIANT_FALSE);
        ComPtr<IFeature> fresh = Fetch(fc.get(), 1);
        Bytes blob = BlobOf(fresh.get(), fElement);
        WKSEnvelope shape = ShapeEnvelopeOf(fresh.get());
        // The new element differs in both text and position, (5, 5) instead of (100, 200), so a
        // change to the blob or to the shape alone would be seen.
        ComPtr<IElement> element = NewTextElement(u"after", 5, 5);
        if (c.overridden) {
            // Setting the size on the element is what makes it count as overridden.
            QueryAs<ISymbolCollectionElement>(element.get())->put_Size(33);
        }
        // Any error left by the setup is taken away first, so the one read after the call can only
        // come from that call.
        TakeError();
        EXPECT_EQ(c.expected, SetAnnotation(fresh.get(), element.get())) << c.what;
        TakenError error = TakeError();
        // An error object must be there exactly when a message is expected. The accepted element
        // must leave none behind.
        EXPECT_EQ(!c.message.empty(), error.present) << c.what;
        if (error.present) {
            EXPECT_EQ(c.message, std::u16string(error.description.c_str())) << c.what;
            EXPECT_EQ(IID_IAnnotationFeature, error.guid) << c.what;
            EXPECT_EQ(u"\"kelo.AnnotationFeature\"", std::u16string(error.source.c_str()));
        }
        if (FAILED(c.expected)) {
            EXPECT_EQ(blob, BlobOf(fresh.get(), fElement)) << c.what;
            EXPECT_EQ(shape, ShapeEnvelopeOf(fresh.get())) << c.what;
        } else {
            EXPECT_EQ(u"after", TextOfElement(AnnotationOf(fresh.get()).get()));
        }
    }
}

TEST_F(Feature, AFailedBlobOrOutlineChangesNothing) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"kept").get());
    Bytes blob = BlobOf(f.get(), fElement);
    WKSEnvelope shape = ShapeEnvelopeOf(f.get());
    // Storing needs a stream for the blob and a polygon for the outline. Each is refused in turn,
    // and both times field and shape must stay as they were: a new blob beside an old shape would
    // leave the feature's outline in the wrong place.
    for (const CLSID* failing : {&CLSID_MemoryBlobStream, &CLSID_Polygon}) {
        // The element is made before the refusal starts, so the failure falls on the store and not
        // on the setup. The refusal ends with each turn, so the two failures are never mixed.
        ComPtr<IElement> element = NewTextElement(u"lost?", 7000, 7000);
        ScopedFailingClass refuse(*failing, 0, E_OUTOFMEMORY);
        EXPECT_EQ(E_FAIL, SetAnnotation(f.get(), element.get())) << Guid(*failing).ToString().ToUtf8();
        EXPECT_EQ(blob, BlobOf(f.get(), fElement));
        EXPECT_EQ(shape, ShapeEnvelopeOf(f.get()));
    }
    // Read once nothing is refused any more, to show that the old element can still be used and
    // that its bytes are not merely unchanged.
    EXPECT_EQ(u"kept", TextOfElement(AnnotationOf(f.get()).get()));
}

// ---------------------------------------------------------------- id fields
TEST_F(Feature, IdAndStatusFields) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IAnnotationFeature2> a = QueryAs<IAnnotationFeature2>(f.get());
    // 7 is none of the expected defaults, so a getter that returned S_OK without writing its
    // result would be caught.
    LONG v = 7;
    EXPECT_EQ(S_OK, a->get_LinkedFeatureID(&v));
    // A new feature has no linked feature and no annotation class, which reads as -1, while its
    // status reads as 0.
    EXPECT_EQ(-1, v);
    EXPECT_EQ(S_OK, a->get_AnnotationClassID(&v));
    EXPECT_EQ(-1, v);
    EXPECT_EQ(S_OK, a->get_Status(&v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(S_OK, a->put_LinkedFeatureID(42));
    EXPECT_EQ(S_OK, a->put_AnnotationClassID(3));
    EXPECT_EQ(S_OK, a->put_Status(1));
    EXPECT_EQ(S_OK, a->get_LinkedFeatureID(&v));
    EXPECT_EQ(42, v);
    EXPECT_EQ(S_OK, a->get_AnnotationClassID(&v));
    EXPECT_EQ(3, v);
    EXPECT_EQ(S_OK, a->get_Status(&v));
    EXPECT_EQ(1, v);
    // The id has to be kept in the field as a 32-bit integer, since code that reads the row
    // directly sees this type.
    EXPECT_EQ(VT_I4, ValueOf(f.get(), fFeatureID).vt);
    EXPECT_EQ(E_POINTER, a->get_Status(nullptr));

    // Without the fields: S_FALSE for the status, S_OK for the ids.
    workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
    ComPtr<IFeatureClass> bare = CreateClass(u"Bare", Version2Properties().get(), NewBareFields().get());
    ComPtr<IAnnotationFeature2> b = QueryAs<IAnnotationFeature2>(NewFeature(bare.get()).get());
    // S_FALSE still passes a SUCCEEDED test, so a caller must compare with S_OK to learn that the
    // status was not kept. The id setters give no such sign.
    EXPECT_EQ(S_FALSE, b->put_Status(1));
    EXPECT_EQ(S_OK, b->put_LinkedFeatureID(1));
    EXPECT_EQ(S_OK, b->put_AnnotationClassID(1));
}

TEST_F(Feature, ValuesPutOnTheShapeFieldReachTheInnerFeature) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IGeometry> polygon = QueryAs<IGeometry>(Create<IPolygon>(CLSID_Polygon).get());
    EXPECT_EQ(S_OK, f->put_Value(fShape, Variant(polygon.get())));
    // The field gives back the same polygon object, not a copy, and not an outline worked out from
    // an element, as there is none here.
    EXPECT_TRUE(SameObject(ValueOf(f.get(), fShape).punkVal, polygon.get()));
    // The second value goes in through IFeatureBuffer instead of IFeature, so both ways of putting
    // a value are shown to reach the same row.
    EXPECT_EQ(S_OK, QueryAs<IFeatureBuffer>(f.get())->put_Value(fFeatureID, Variant(LONG(9))));
    EXPECT_EQ(9, ValueOf(f.get(), fFeatureID).lVal);
}

}  // namespace
}  // namespace grivex::test
