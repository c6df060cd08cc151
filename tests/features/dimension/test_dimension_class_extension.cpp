// The dimension class extension over the database stand-in: its
// interfaces and the aggregated inspector, Init over property sets, the
// field table, the stored properties and the release check, the
// reference-scale transformation and its anchor, and the custom-feature
// records (exact bytes, hostile lengths, records of other classes).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../../framework/module_lock_test.h"
#include "dimension_fakes.h"
#include "features/dimension/dimension_class_extension.h"
#include "features/dimension/dimension_shape.h"
#include "raw_slots.h"
#include "taken_error.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// What UpdateProperties is expected to answer on releases 1.0 and 1.1.
constexpr HRESULT kOldRelease = HRESULT(0x80040203u);
// The Degree unit belongs to the inner GEOGCS; the last UNIT, with factor 1.0, is the linear one,
// and the tests expect keloMeters from it.
const char16_t kMetres[] = u"PROJCS[\"m\",GEOGCS[\"g\",UNIT[\"Degree\",0.0174532925]],UNIT[\"Meter\",1.0]]";
const char16_t kDegrees[] = u"GEOGCS[\"g\",UNIT[\"Degree\",0.0174532925]]";

// The domain is twice as wide as it is high, so swapped axes show: side 1e7 gives X from -1e7 to
// 1e7 and Y from -5e6 to 5e6. The projected flag is set apart from the text, and the caller has to
// keep the two in agreement.
ComPtr<ISpatialReference> Reference(const char16_t* wkt, bool projected, double side) {
    ComPtr<ISpatialReference> sr = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, sr->put_WKT(BString(wkt)));
    ComPtr<ISpatialReferenceSetup> setup = QueryAs<ISpatialReferenceSetup>(sr.get());
    EXPECT_EQ(S_OK, setup->SetDomain(-side, side, -side / 2, side / 2));
    EXPECT_EQ(S_OK, setup->put_Projected(projected ? VARIANT_TRUE : VARIANT_FALSE));
    return sr;
}

// The dimension fields in an order of their own, with one missing
// (TEXTANGLE) and one of another class first.
ComPtr<IFields> DimensionFields() {
    // OBJECTID takes index 0, Other 1 and SHAPE 2; the rows beyond the shape slot follow from 3 in
    // table order, without TEXTANGLE. Index and slot therefore differ, and an extension that took
    // one for the other would be caught.
    ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
    auto add = [&](const char16_t* name, keloFieldType type) {
        ComPtr<IFieldEdit> field = Create<IFieldEdit>(CLSID_Field);
        EXPECT_EQ(S_OK, field->put_Name(BString(name)));
        EXPECT_EQ(S_OK, field->put_Type(type));
        EXPECT_EQ(S_OK, fields->AddField(QueryAs<IField>(field.get()).get()));
    };
    add(u"OBJECTID", keloFieldTypeOID);
    add(u"Other", keloFieldTypeString);
    add(u"SHAPE", keloFieldTypeGeometry);
    for (const DimensionFieldRow& row : kDimensionFields)
        if (row.slot > kDimFieldShape && row.slot != kDimFieldTextAngle)
            add(row.name, keloFieldType(row.fieldType));
    return QueryAs<IFields>(fields.get());
}

// A key that is not listed is absent from the set rather than present with a default. Init treats
// the two differently, so tests name just the keys they mean to store.
ComPtr<IPropertySet> Properties(std::initializer_list<std::pair<const char16_t*, Variant>> values) {
    ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
    for (const auto& [key, value] : values) EXPECT_EQ(S_OK, set->SetProperty(BString(key), value));
    return set;
}

// The parser name is what decides the stored version: a style whose parser is "Python" raises it
// from 1 to 2.
ComPtr<IDimensionStyle> StyleWithParser(const char16_t* name, const char16_t* parser) {
    ComPtr<IDimensionStyle> style = Create<IDimensionStyle>(CLSID_DimensionStyle);
    EXPECT_EQ(S_OK, style->put_Name(BString(name)));
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleText>(style.get())->put_ExpressionParserName(BString(parser)));
    return style;
}

LONG StyleCount(IDimensionStyles* styles) {
    ComPtr<IEnumDimensionStyle> all;
    EXPECT_EQ(S_OK, styles->get_Styles(&all));
    LONG n = 0;
    // Releases s before the next call, so Next is handed an empty pointer each time and no
    // reference is lost. The count ends at the first answer that is not S_OK or that brings no
    // style.
    for (ComPtr<IDimensionStyle> s; all->Next(&s) == S_OK && s; s.Reset()) ++n;
    return n;
}

// A copy of a transformation's values at one moment. The extension hands out one kept
// transformation and moves its bounds, so a Frame taken earlier keeps the old numbers while the
// object itself changes.
struct Frame {
    WKSEnvelope visible{}, bounds{};
    RECT device{};
    double resolution = 0, scale = 0, referenceScale = 0;
    keloUnits units = keloUnknownUnits;
};
Frame FrameOf(ITransformation* transformation) {
    Frame f;
    ComPtr<IDisplayTransformation> d = QueryAs<IDisplayTransformation>(transformation);
    EXPECT_TRUE(d);
    // A function that returns a value cannot use ASSERT, so the failed expectation is followed by
    // a return of the zeroed frame instead of a call through a null pointer.
    if (!d) return f;
    ComPtr<IEnvelope> e;
    EXPECT_EQ(S_OK, d->get_VisibleBounds(&e));
    f.visible = CoordsOf(e.get());
    // Lets the first envelope go before the same pointer takes the second one.
    e.Reset();
    EXPECT_EQ(S_OK, d->get_Bounds(&e));
    f.bounds = CoordsOf(e.get());
    d->get_DeviceFrame(&f.device);
    d->get_Resolution(&f.resolution);
    d->get_ScaleRatio(&f.scale);
    d->get_ReferenceScale(&f.referenceScale);
    d->get_Units(&f.units);
    return f;
}

// The dimension-line point lies one unit up and right of (x, y), so a test can tell which of the
// two was used: ShapeAt(-500, 40) has its line point at (-499, 41). With beginEmpty the begin
// point is present but has no coordinates. The end point is not set.
ComPtr<IDimensionShape> ShapeAt(double x, double y, bool beginEmpty = false) {
    ComPtr<IDimensionShape> shape = Create<IDimensionShape>(CLSID_DimensionShape);
    ComPtr<IPoint> begin = Create<IPoint>(CLSID_Point), line = Create<IPoint>(CLSID_Point);
    if (!beginEmpty) {
        EXPECT_EQ(S_OK, begin->PutCoords(x, y));
    }
    EXPECT_EQ(S_OK, line->PutCoords(x + 1, y + 1));
    EXPECT_EQ(S_OK, shape->putref_BeginDimensionPoint(begin.get()));
    EXPECT_EQ(S_OK, shape->putref_DimensionLinePoint(line.get()));
    return shape;
}

// Offers two ways to an extension. Extension makes one beside a class and calls Init on it
// directly; ExtensionOf fetches the one the class itself carries, which takes part in storing and
// reopening.
class DimensionClassExtensionTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
    }
    void TearDown() override {
        // The two failure switches are global, and an ASSERT can leave a test before it resets
        // them. Resetting them here keeps an armed failure out of the next test.
        KsysTestFailDimensionInspector(S_OK);
        TsTestFailStreamWriteAfter(0);
        workspace_.Reset();
        ModuleLockTest::TearDown();
    }

    // A class of the workspace (no extension of its own unless given).
    ComPtr<IFeatureClass> NewClass(const char16_t* name, ISpatialReference* sr, IPropertySet* properties = nullptr,
                                   const GUID* extension = nullptr) {
        ComPtr<IFeatureClass> fc;
        ComPtr<IFields> fields = DimensionFields();
        // The class has the field order of DimensionFields. A null sr makes a class without a
        // spatial reference, which several tests need, and the null feature class id leaves its
        // rows without a dimension feature class.
        EXPECT_EQ(S_OK,
                  workspace_->CreateFeatureClass(BString(name), fields.get(), sr, extension, properties, nullptr, &fc));
        return fc;
    }
    // An extension given Init over fc and properties directly.
    ComPtr<IDimensionClassExtension> Extension(IUnknown* fc, IPropertySet* properties, HRESULT expected = S_OK) {
        ComPtr<IClassExtension> extension = Create<IClassExtension>(CLSID_DimensionClassExtension);
        // The helper starts with one reference, held by this function. It is released after Init,
        // so from then on the helper lives only as long as the extension keeps a reference of its
        // own.
        FixedClassHelper* helper = new FixedClassHelper(QueryAs<IClass>(fc).get());
        // A refused Init is an expected outcome for some tests; the extension is returned in that
        // case too.
        EXPECT_EQ(expected, extension->Init(helper, properties));
        helper->Release();
        return QueryAs<IDimensionClassExtension>(extension.get());
    }
    ComPtr<IDimensionClassExtension> ExtensionOf(IFeatureClass* fc) {
        ComPtr<IUnknown> extension;
        EXPECT_EQ(S_OK, QueryAs<IClass>(fc)->get_Extension(&extension));
        return QueryAs<IDimensionClassExtension>(extension.get());
    }
    static double ScaleOf(IDimensionClassExtension* e) {
        // Negative scales are refused by the setter, so -1 cannot be a real answer and shows a
        // getter that wrote nothing.
        double scale = -1;
        EXPECT_EQ(S_OK, e->get_ReferenceScale(&scale));
        return scale;
    }
    static LONG UnitsOf(IDimensionClassExtension* e) {
        LONG units = -1;
        EXPECT_EQ(S_OK, e->get_ReferenceScaleUnits(&units));
        return units;
    }
    // The result may be null with S_OK: an extension whose property set had no "VERSION" holds no
    // collection.
    static ComPtr<IDimensionStyles> StylesOf(IDimensionClassExtension* e) {
        ComPtr<IDimensionStyles> styles;
        EXPECT_EQ(S_OK, e->get_DimensionStyles(&styles));
        return styles;
    }
    static ComPtr<ITransformation> TransformationOf(IDimensionClassExtension* e) {
        ComPtr<ITransformation> t;
        EXPECT_EQ(S_OK, e->get_ReferenceScaleTransformation(&t));
        return t;
    }

    ComPtr<IFeatureWorkspace> workspace_;
};

// ---------------------------------------------------------------- interfaces
TEST_F(DimensionClassExtensionTest, AnswersItsInterfacesAndTheInspectorsAsItsOwn) {
    // Fixes the position of methods in the interface tables, on which binary callers depend. Slots
    // 0 to 2 are those of IUnknown, so 3 is the first method of an interface's own, and 10 leaves
    // seven between IUnknown's and the one tested. Inserting or reordering methods in these
    // interfaces breaks the numbers.
    EXPECT_EQ(3u, Slot(&IDimensionClassExtensionImpl::GetFieldIndexTable));
    EXPECT_EQ(10u, Slot(&IDimensionClassExtension::get_ReferenceScaleTransformation));
    EXPECT_EQ(3u, Slot(&IDimensionClassExtension2::GetReferenceScaleTransformation));
    EXPECT_EQ(6u, Slot(&IPersistCustomFeaturesExtension::LoadFeature));

    ComPtr<IUnknown> extension = Create<IUnknown>(CLSID_DimensionClassExtension);
    for (const GUID* iid : {&IID_IClassExtension, &IID_IDimensionClassExtension, &IID_IDimensionClassExtension2,
                            &IID_IFeatureClassExtension, &IID_IObjectClassExtension,
                            &IID_IDimensionClassExtensionImpl, &IID_IPersistCustomFeaturesExtension,
                            &IID_IObjectInspector, &IID_IObjectInspectorExtension, &IID_IObjectClassEvents,
                            &IID_IObjectInspectorProperties}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, extension->QueryInterface(*iid, reinterpret_cast<void**>(itf.out())));
        // The inspector's interfaces keep the extension's identity.
        EXPECT_TRUE(SameObject(itf.get(), extension.get()));
    }
    // The extension does not announce error info through this interface, although UpdateProperties
    // does leave an error object when it refuses a release.
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, extension->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(none.out())));
    // Store's object events reach the inspector, which takes them.
    EXPECT_EQ(S_OK, QueryAs<IObjectClassEvents>(extension.get())->OnCreate(nullptr));

    // The inspector is made on the first query for one of its interfaces:
    // an unregistered one is no interface, any other failure is answered.
    for (auto [failure, answer] : {std::pair{REGDB_E_CLASSNOTREG, E_NOINTERFACE}, {E_OUTOFMEMORY, E_OUTOFMEMORY}}) {
        // The failure is armed before a new extension is made, because one that has already built
        // its inspector would no longer meet it.
        KsysTestFailDimensionInspector(failure);
        ComPtr<IUnknown> fresh = Create<IUnknown>(CLSID_DimensionClassExtension);
        ComPtr<IUnknown> inspector;
        EXPECT_EQ(answer, fresh->QueryInterface(IID_IObjectInspector, reinterpret_cast<void**>(inspector.out())));
        EXPECT_FALSE(inspector);
        // The failed query must not harm the extension: its own interfaces still answer.
        EXPECT_TRUE(QueryAs<IDimensionClassExtension>(fresh.get()));
    }
    KsysTestFailDimensionInspector(S_OK);
}

// ---------------------------------------------------------------- Init
TEST_F(DimensionClassExtensionTest, InitReadsWhatTheSetHoldsAndLooksTheFieldsUp) {
    ComPtr<ISpatialReference> sr = Reference(kMetres, true, 1e7);
    ComPtr<IFeatureClass> fc = NewClass(u"Dims", sr.get());

    // No set: a new empty style collection, nothing else read.
    ComPtr<IDimensionClassExtension> plain = Extension(fc.get(), nullptr);
    EXPECT_EQ(0, StyleCount(StylesOf(plain.get()).get()));
    EXPECT_EQ(100.0, ScaleOf(plain.get()));
    ComPtr<ITransformation> t;
    // After an Init without a set this getter has nothing to hand out.
    // GetReferenceScaleTransformation differs: on an extension in the same state it builds a
    // transformation, as the last part of the anchor test relies on.
    EXPECT_EQ(E_FAIL, plain->get_ReferenceScaleTransformation(&t));

    // A set without "VERSION" reads nothing at all: no styles either; the
    // field indexes are looked up all the same, -1 for the missing one.
    ComPtr<IDimensionClassExtension> unversioned =
        Extension(fc.get(), Properties({{u"REFSCALE", Variant(5.0)}}).get());
    EXPECT_FALSE(StylesOf(unversioned.get()));
    EXPECT_EQ(100.0, ScaleOf(unversioned.get()));
    EXPECT_EQ(E_FAIL, unversioned->get_ReferenceScaleTransformation(&t));
    // The table belongs to the extension and is not freed here. It is indexed by slot and holds
    // field indexes of the class.
    LONG* table = nullptr;
    EXPECT_EQ(S_OK, QueryAs<IDimensionClassExtensionImpl>(unversioned.get())->GetFieldIndexTable(&table));
    ASSERT_TRUE(table);
    // The extra field Other pushes the slots from the shape onward up by one, so the length is
    // found at 3 and the text Y at 11. The missing TEXTANGLE takes that shift back for the slots
    // after it, and the extension angle ends up at 19, the last of the twenty fields.
    EXPECT_EQ(0, table[kDimFieldObjectId]);
    EXPECT_EQ(2, table[kDimFieldShape]);
    EXPECT_EQ(3, table[kDimFieldLength]);
    EXPECT_EQ(11, table[kDimFieldTextY]);
    EXPECT_EQ(19, table[kDimFieldExtAngle]);
    EXPECT_EQ(-1, table[kDimFieldTextAngle]);

    // Versions 1 and 2 are read; the styles are the set's own object.
    ComPtr<IDimensionStyles> styles = Create<IDimensionStyles>(CLSID_DimensionStyles);
    ASSERT_EQ(S_OK, styles->AddStyle(StyleWithParser(u"a", u"VBScript").get()));
    for (SHORT version : {SHORT(1), SHORT(2)}) {
        ComPtr<IDimensionClassExtension> e = Extension(
            fc.get(), Properties({{u"VERSION", Variant(version)},
                                  {u"STYLESCOLLECTION", Variant(static_cast<IUnknown*>(styles.get()))},
                                  {u"REFSCALE", Variant(2500.0)},
                                  {u"REFSCALEUNITS", Variant(LONG(3))}})
                          .get());
        // Compares pointers, not contents: a copied collection would fail. Both rounds are given
        // the same object.
        EXPECT_EQ(styles.get(), StylesOf(e.get()).get());
        EXPECT_EQ(2500.0, ScaleOf(e.get()));
        EXPECT_EQ(LONG(keloMeters), UnitsOf(e.get()));  // the class's units win over the stored 3
        EXPECT_TRUE(TransformationOf(e.get()));
    }

    // Refused before anything changes: a version above 2, a stored scale
    // that is not a finite number. No "STYLESCOLLECTION": a new one.
    ComPtr<IDimensionClassExtension> e = Extension(fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
    ComPtr<IDimensionStyles> held = StylesOf(e.get());
    EXPECT_EQ(0, StyleCount(held.get()));
    for (ComPtr<IPropertySet> refused :
         {Properties({{u"VERSION", Variant(SHORT(3))}, {u"REFSCALE", Variant(7.0)}}),
          Properties({{u"VERSION", Variant(SHORT(1))}, {u"REFSCALE", Variant(std::nan(""))}}),
          Properties({{u"VERSION", Variant(SHORT(1))},
                      {u"REFSCALE", Variant(std::numeric_limits<double>::infinity())}})}) {
        // ReloadProperties takes no set; it rereads what the class has stored, so each bad set is
        // put on the class first.
        EXPECT_EQ(S_OK, QueryAs<IClassPropertiesEdit>(fc.get())->StoreExtensionProperties(refused.get()));
        EXPECT_EQ(E_FAIL, e->ReloadProperties());
        // None of these sets has a "STYLESCOLLECTION", and an accepted one would therefore have
        // brought a new, empty collection. Finding the old pointer shows that the refusal came
        // before the styles were touched.
        EXPECT_EQ(held.get(), StylesOf(e.get()).get());
        // The first set carries a valid scale of 7, so 100 shows that a refused version keeps its
        // other values out too.
        EXPECT_EQ(100.0, ScaleOf(e.get()));
    }

    // A helper whose class is no feature class: refused, nothing kept.
    ComPtr<ITable> table2 = Create<ITable>(CLSID_Table);
    ComPtr<IDimensionClassExtension> onTable = Extension(table2.get(), nullptr, E_FAIL);
    ComPtr<IClassExtension> raw = Create<IClassExtension>(CLSID_DimensionClassExtension);
    // A null helper answers E_POINTER, apart from the E_FAIL of a helper whose class is of the
    // wrong kind.
    EXPECT_EQ(E_POINTER, raw->Init(nullptr, nullptr));
}

TEST_F(DimensionClassExtensionTest, ScaleAndUnitsAreCheckedAndTheClassUnitsWin) {
    ComPtr<IFeatureClass> fc = NewClass(u"Dims", Reference(kMetres, true, 1e7).get());
    ComPtr<IDimensionClassExtension> e = Extension(fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
    // NaN needs a check of its own: -0.5 < 0 holds, but NaN < 0 does not, so a test for negative
    // values alone would let it through.
    for (double refused : {-0.5, std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(E_FAIL, e->put_ReferenceScale(refused));
    EXPECT_EQ(100.0, ScaleOf(e.get()));
    // Zero is the lowest scale accepted. A transformation built with it is not cut by the device
    // side.
    EXPECT_EQ(S_OK, e->put_ReferenceScale(0.0));
    EXPECT_EQ(0.0, ScaleOf(e.get()));
    // The setter answers S_OK even though the class has units of its own; the getter goes on
    // reporting metres.
    EXPECT_EQ(S_OK, e->put_ReferenceScaleUnits(3));
    EXPECT_EQ(LONG(keloMeters), UnitsOf(e.get()));
    EXPECT_EQ(E_POINTER, e->get_ReferenceScale(nullptr));
    EXPECT_EQ(E_POINTER, e->get_ReferenceScaleUnits(nullptr));
    EXPECT_EQ(E_POINTER, e->get_DimensionStyles(nullptr));
    EXPECT_EQ(E_POINTER, e->get_ReferenceScaleTransformation(nullptr));

    // A class without a spatial reference: the stored units.
    ComPtr<IFeatureClass> bare = NewClass(u"Bare", nullptr);
    ComPtr<IDimensionClassExtension> b = Extension(bare.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
    // With no reference to ask, the default of metres shows until a caller puts other units.
    EXPECT_EQ(LONG(keloMeters), UnitsOf(b.get()));
    EXPECT_EQ(S_OK, b->put_ReferenceScaleUnits(3));
    EXPECT_EQ(3, UnitsOf(b.get()));
}

// ---------------------------------------------------------------- stored properties
TEST_F(DimensionClassExtensionTest, UpdatePropertiesStoresWhatTheNextOpenReads) {
    // The class is created with the extension's class id, so the workspace makes the extension
    // here and a new one when the class is opened again.
    ComPtr<IFeatureClass> fc = NewClass(u"Dims", Reference(kMetres, true, 1e7).get(),
                                        Properties({{u"VERSION", Variant(SHORT(1))}}).get(),
                                        &CLSID_DimensionClassExtension);
    ASSERT_TRUE(fc);
    ComPtr<IDimensionClassExtension> e = ExtensionOf(fc.get());
    ASSERT_TRUE(e);
    // Adds straight to the extension's collection. The style, and the scale set next, reach the
    // class only with UpdateProperties.
    ASSERT_EQ(S_OK, StylesOf(e.get())->AddStyle(StyleWithParser(u"plain", u"VBScript").get()));
    EXPECT_EQ(S_OK, e->put_ReferenceScale(1250.0));
    EXPECT_EQ(S_OK, e->put_ReferenceScaleUnits(3));
    ASSERT_EQ(S_OK, e->UpdateProperties());

    // Reads the set from the class, not from the extension, so it sees what was really stored. The
    // variant must be a VT_I2, the type that the tests also use when they write a version.
    auto storedVersion = [&](IFeatureClass* c) {
        ComPtr<IPropertySet> stored;
        EXPECT_EQ(S_OK, QueryAs<IClass>(c)->get_ExtensionProperties(&stored));
        Variant version;
        EXPECT_EQ(S_OK, stored->GetProperty(BString(u"VERSION"), &version));
        EXPECT_EQ(VT_I2, version.vt);
        return version.iVal;
    };
    EXPECT_EQ(1, storedVersion(fc.get()));
    // A parser named "Python" in any letter case makes it version 2.
    ASSERT_EQ(S_OK, StylesOf(e.get())->AddStyle(StyleWithParser(u"script", u"pYtHoN").get()));
    // One Python style among the two is enough for version 2, and the version is worked out anew
    // at each update.
    ASSERT_EQ(S_OK, e->UpdateProperties());
    EXPECT_EQ(2, storedVersion(fc.get()));

    // The old extension and class are let go before the reopening, so what is read below comes
    // from the stored properties. The scale of 1250 is not the default of 100 and could not appear
    // by accident.
    e.Reset();
    EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    fc.Reset();
    ComPtr<IFeatureClass> reopened;
    ASSERT_EQ(S_OK, workspace_->OpenFeatureClass(BString(u"Dims"), &reopened));
    ComPtr<IDimensionClassExtension> again = ExtensionOf(reopened.get());
    ASSERT_TRUE(again);
    EXPECT_EQ(1250.0, ScaleOf(again.get()));
    EXPECT_EQ(2, StyleCount(StylesOf(again.get()).get()));
    ComPtr<IDimensionStyle> script;
    EXPECT_EQ(S_OK, StylesOf(again.get())->FindStyle(BString(u"script"), &script));
    EXPECT_TRUE(script);

    // The store's failure is answered; a class that cannot store or reread
    // its properties: no interface.
    EXPECT_EQ(S_OK, QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->put_FailPropertyStore(VARIANT_TRUE));
    EXPECT_EQ(E_FAIL, again->UpdateProperties());
    // Made directly, not through a workspace. Init accepts it because it is a feature class,
    // unlike the plain table in the Init test; it is the storing and rereading that find no
    // interface.
    ComPtr<ITable> plain = Create<ITable>(CLSID_FeatureClass);
    ComPtr<IDimensionClassExtension> outside = Extension(plain.get(), nullptr);
    EXPECT_EQ(E_NOINTERFACE, outside->UpdateProperties());
    EXPECT_EQ(E_NOINTERFACE, outside->ReloadProperties());
    EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(reopened.get()));
}

TEST_F(DimensionClassExtensionTest, ReleasesOneZeroAndOneOneRefuseTheUpdateWithTheirMessage) {
    // Compared as a whole string, with the two spaces between its sentences, so any change to the
    // wording or spacing fails the test.
    const std::u16string message =
        u"The edit that you have made is not supported in earlier versions of the Velstore.  You must upgrade your "
        u"Velstore to the current version in order to edit it.";
    struct Case {
        LONG major, minor;
        HRESULT expected;
    };
    ComPtr<IFeatureWorkspaceSetup> setup = QueryAs<IFeatureWorkspaceSetup>(workspace_.get());
    // The neighbours on both sides pass: 0.9 is lower and 1.2 is higher than the refused pair, so
    // a plain "older than 1.2" test would wrongly refuse 0.9. With -1.-1 the workspace tells no
    // release, and the update goes ahead.
    for (const Case& c : {Case{0, 9, S_OK}, Case{1, 0, kOldRelease}, Case{1, 1, kOldRelease}, Case{1, 2, S_OK},
                          Case{2, 0, S_OK}, Case{-1, -1, S_OK}}) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        EXPECT_EQ(S_OK, setup->put_Release(c.major, c.minor));
        // Gives each release a class name of its own in the shared workspace: 0.9 adds 9 + 10 to
        // 'a' and gives 't', 1.0 gives 'u' and 1.1 gives 'v'. For -1.-1 the sum is -1, the
        // character before 'a'.
        const std::u16string name = u"Dims" + std::u16string(1, char16_t(u'a' + c.minor + 10 * (c.major + 1)));
        ComPtr<IFeatureClass> fc = NewClass(name.c_str(), nullptr);
        ComPtr<IDimensionClassExtension> e = Extension(fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
        // Clears the thread's error object, so one left by an earlier call cannot pass for an
        // error of this update.
        SetErrorInfo(0, nullptr);
        LONG before = 0, after = 0;
        setup->get_ReleaseReads(&before);
        EXPECT_EQ(c.expected, e->UpdateProperties());
        // A second call has to give the same answer as the first; the count of reads taken below
        // covers both calls.
        EXPECT_EQ(c.expected, e->UpdateProperties());
        setup->get_ReleaseReads(&after);
        // Read once per extension (none when the workspace tells none).
        EXPECT_EQ(c.major == -1 ? 0 : 2, after - before);
        TakenError seen = TakeError();
        // An error object is there exactly when the update was refused; a successful update leaves
        // none.
        EXPECT_EQ(FAILED(c.expected), seen.present);
        if (seen.present) {
            EXPECT_EQ(IID_IDimensionClassExtension, seen.guid);
            EXPECT_EQ(String(message.c_str()), seen.description);
            EXPECT_TRUE(seen.sourceNull);
            EXPECT_TRUE(seen.helpFileNull);
            EXPECT_EQ(0u, seen.helpContext);
        }
        EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    }
}

// ---------------------------------------------------------------- transformation
TEST_F(DimensionClassExtensionTest, TransformationOfAProjectedClassInMetres) {
    ComPtr<IFeatureClass> fc = NewClass(u"Dims", Reference(kMetres, true, 1e7).get());
    ComPtr<IDimensionClassExtension> e = Extension(fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
    ComPtr<ITransformation> t = TransformationOf(e.get());
    ASSERT_TRUE(t);
    // The rounded side is 1818203, and half of it, 909101.5, lies on each side of the domain's
    // centre at 0. The domain reaches 1e7 and 5e6, so it cuts nothing away.
    Frame f = FrameOf(t.get());
    // 100 x 214748364 / 300 inches in metres: 1818202.8, rounded.
    EXPECT_EQ((WKSEnvelope{-909101.5, -909101.5, 909101.5, 909101.5}), f.visible);
    EXPECT_EQ(f.visible, f.bounds);
    EXPECT_EQ(0, f.device.left);
    EXPECT_EQ(0, f.device.top);
    EXPECT_EQ(214748364, f.device.right);
    EXPECT_EQ(214748364, f.device.bottom);
    EXPECT_EQ(300.0, f.resolution);
    EXPECT_EQ(100.0, f.scale);
    EXPECT_EQ(100.0, f.referenceScale);
    EXPECT_EQ(keloMeters, f.units);

    // The kept transformation is handed out again, unchanged by a new scale.
    EXPECT_EQ(S_OK, e->put_ReferenceScale(5000.0));
    ComPtr<ITransformation> same;
    // Both interfaces hand out the same kept object. A null graphic is allowed here and leaves the
    // bounds where they are.
    EXPECT_EQ(S_OK, QueryAs<IDimensionClassExtension2>(e.get())->GetReferenceScaleTransformation(nullptr, &same));
    EXPECT_EQ(t.get(), same.get());
    // The extension itself now has a scale of 5000, but the transformation still measures at the
    // 100 it was built with.
    EXPECT_EQ(100.0, FrameOf(same.get()).referenceScale);
    EXPECT_EQ(E_POINTER, QueryAs<IDimensionClassExtension2>(e.get())->GetReferenceScaleTransformation(nullptr, nullptr));
}

TEST_F(DimensionClassExtensionTest, ExtentCutsOfTheSpatialReference) {
    // Scales whose side overflows 32 bits are rounded in 64; a side of 0,
    // or none at all, cuts nothing. A geographic reference is never cut by
    // the side, and neither is a class without a spatial reference.
    struct Case {
        const char16_t* wkt;
        bool projected;
        double domain, scale;
        WKSEnvelope expected;
    };
    // The bounds expected when no reference limits them: the full range of double on both axes.
    const double max = std::numeric_limits<double>::max();
    char16_t name[] = u"Dims0";
    // One unit of scale is worth about 18182.028 metres of side. Scale 120000 gives 2181843378,
    // above the signed 32-bit range but within the unsigned one; 1e6 gives 18182028152, beyond
    // both. Scale 1e-9 gives about 0.00002, which rounds to 0, and the whole domain stays as it
    // does for scale 0.
    for (const Case& c : {
             Case{kMetres, true, 1e12, 1e6, {-9091014076, -9091014076, 9091014076, 9091014076}},
             Case{kMetres, true, 1e12, 120000, {-1090921689, -1090921689, 1090921689, 1090921689}},
             Case{kMetres, true, 1e7, 0, {-1e7, -5e6, 1e7, 5e6}},
             Case{kMetres, true, 1e7, 1e-9, {-1e7, -5e6, 1e7, 5e6}},
             Case{kDegrees, false, 180, 100, {-180, -90, 180, 90}},
             Case{nullptr, false, 0, 100, {-max, -max, max, max}},
         }) {
        SCOPED_TRACE(testing::Message() << c.scale);
        ComPtr<ISpatialReference> sr = c.wkt ? Reference(c.wkt, c.projected, c.domain) : nullptr;
        // Turns the last character from '0' into '1', '2' and so on, so the six classes do not
        // share a name.
        ++name[4];
        ComPtr<IFeatureClass> fc = NewClass(name, sr.get());
        ComPtr<IDimensionClassExtension> e = Extension(
            fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}, {u"REFSCALE", Variant(c.scale)}}).get());
        ComPtr<ITransformation> t = TransformationOf(e.get());
        ASSERT_TRUE(t);
        EXPECT_EQ(c.expected, FrameOf(t.get()).visible);
        EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    }

    // The extents of the reference's further interfaces cut it too.
    ComPtr<ISpatialReference> sr = Reference(kMetres, true, 1e7);
    ComPtr<ISpatialReferenceSetup> setup = QueryAs<ISpatialReferenceSetup>(sr.get());
    // Unlike SetDomain, this call and the next take the corners: XMin, YMin, XMax, YMax. The
    // result is the overlap of the two: XMin is the larger of -100 and -150, YMin the larger of
    // -200 and -50, XMax the smaller of 300 and 250, and YMax the smaller of 400 and 350.
    EXPECT_EQ(S_OK, setup->SetExtent(-100, -200, 300, 400));
    EXPECT_EQ(S_OK, setup->SetResolutionDomain(-150, -50, 250, 350));
    ComPtr<IFeatureClass> fc = NewClass(u"Cut", sr.get());
    ComPtr<IDimensionClassExtension> e = Extension(fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
    EXPECT_EQ((WKSEnvelope{-100, -50, 250, 350}), FrameOf(TransformationOf(e.get()).get()).visible);

    // No feature class, or one without a spatial-reference interface.
    ComPtr<IDimensionClassExtension2> none = Create<IDimensionClassExtension2>(CLSID_DimensionClassExtension);
    ComPtr<ITransformation> t;
    EXPECT_EQ(E_FAIL, none->GetReferenceScaleTransformation(nullptr, &t));
    ComPtr<ITable> plain = Create<ITable>(CLSID_FeatureClass);
    EXPECT_EQ(E_FAIL, QueryAs<IDimensionClassExtension2>(Extension(plain.get(), nullptr).get())
                          ->GetReferenceScaleTransformation(nullptr, &t));
}

TEST_F(DimensionClassExtensionTest, AnAnchorRecentresTheVisibleBoundsFeaturesMeasureIn) {
    ComPtr<IFeatureClass> fc = NewClass(u"Dims", Reference(kMetres, true, 1e7).get());
    ComPtr<IDimensionClassExtension> e = Extension(fc.get(), Properties({{u"VERSION", Variant(SHORT(1))}}).get());
    ComPtr<IDimensionClassExtension2> e2 = QueryAs<IDimensionClassExtension2>(e.get());
    // Has the transformation in place before any anchor is given, so the loop tests the moving of
    // an existing one.
    ComPtr<ITransformation> kept = TransformationOf(e.get());

    auto centreOf = [](const WKSEnvelope& v) { return std::pair{(v.XMin + v.XMax) / 2, (v.YMin + v.YMax) / 2}; };
    struct Case {
        ComPtr<IDimensionShape> shape;
        std::pair<double, double> centre;
    };
    // The begin point is the anchor where it has coordinates. The second shape's is empty, so the
    // line point at (-500 + 1, 40 + 1) takes its place.
    for (const Case& c : {Case{ShapeAt(1000, 2000), {1000, 2000}},
                          Case{ShapeAt(-500, 40, /*beginEmpty*/ true), {-499, 41}}}) {
        ShapeOnlyGraphic* graphic = new ShapeOnlyGraphic(c.shape.get());
        ComPtr<ITransformation> t;
        EXPECT_EQ(S_OK, e2->GetReferenceScaleTransformation(static_cast<IDimensionGraphic*>(graphic), &t));
        // Drops the reference that came with new; the anchor has done its work by the time the
        // call returns.
        graphic->Release();
        EXPECT_EQ(kept.get(), t.get());
        Frame f = FrameOf(t.get());
        // The halves are exact in double, so the centre can be compared exactly: for x = 1000 the
        // edges are -908101.5 and 910101.5, whose mean is 1000.
        EXPECT_EQ(c.centre, centreOf(f.visible));
        EXPECT_EQ(f.visible, f.bounds);
        // The bounds are moved, not resized: the width is still that of scale 100.
        EXPECT_DOUBLE_EQ(1818203, f.visible.XMax - f.visible.XMin);
    }
    // Something that is no dimension graphic places no anchor.
    ComPtr<IUnknown> stranger = Create<IUnknown>(CLSID_Point);
    ComPtr<ITransformation> t;
    EXPECT_EQ(S_OK, e2->GetReferenceScaleTransformation(stranger.get(), &t));
    // The centre left by the last round of the loop is still there, so the call neither moved the
    // bounds nor put them back to the middle of the domain.
    EXPECT_EQ((std::pair{-499.0, 41.0}), centreOf(FrameOf(t.get()).visible));

    // Built with an anchor, the new transformation starts centred on it.
    ComPtr<IFeatureClass> other = NewClass(u"Other", Reference(kMetres, true, 1e7).get());
    // Init without a set leaves this extension without a transformation, so the call below has to
    // build one.
    ComPtr<IDimensionClassExtension2> fresh =
        QueryAs<IDimensionClassExtension2>(Extension(other.get(), nullptr).get());
    ShapeOnlyGraphic* graphic = new ShapeOnlyGraphic(ShapeAt(10, 20).get());
    t.Reset();
    EXPECT_EQ(S_OK, fresh->GetReferenceScaleTransformation(static_cast<IDimensionGraphic*>(graphic), &t));
    graphic->Release();
    EXPECT_EQ((std::pair{10.0, 20.0}), centreOf(FrameOf(t.get()).visible));
}

// ---------------------------------------------------------------- records
constexpr ULONG kAnywhere = ~0u;
// The length counts the class id alone, 16 bytes, and not its own 8, so a whole header takes 24.
Bytes HeaderOf(const GUID& clsid) { return Cat({Raw(LONGLONG(16)), Raw(clsid)}); }

TEST_F(DimensionClassExtensionTest, HeaderIsTheLengthAndTheClassAndForeignHeadersArePassedOver) {
    ComPtr<IPersistCustomFeaturesExtension> e =
        Create<IPersistCustomFeaturesExtension>(CLSID_DimensionClassExtension);
    TestStream written;
    ASSERT_EQ(S_OK, e->WriteHeader(written));
    EXPECT_EQ(HeaderOf(CLSID_DimensionClassExtension), written.bytes());

    struct Case {
        Bytes bytes;
        HRESULT hr;
        VARIANT_BOOL ours;
        ULONG position;
    };
    const Bytes forty(40, 7);
    // A foreign header is skipped by its length, not by its contents: 8 + 40 ends at 48, just
    // before the extra LONG. Lengths that are negative or reach past the end are refused with the
    // stream left at 8, right behind the length; 41 with 40 bytes to follow is the nearest such
    // case.
    for (const Case& c : {
             Case{HeaderOf(CLSID_DimensionClassExtension), S_OK, VARIANT_TRUE, 24},
             Case{HeaderOf(CLSID_DimensionStyle), S_OK, VARIANT_FALSE, 24},
             Case{Cat({Raw(LONGLONG(40)), forty, Raw(LONG(1))}), S_OK, VARIANT_FALSE, 48},
             Case{Cat({Raw(LONGLONG(0))}), S_OK, VARIANT_FALSE, 8},
             // All 64 bits count: 16 in the low half is no header of ours.
             Case{Cat({Raw(LONGLONG(16) + (LONGLONG(1) << 32)), Raw(CLSID_DimensionClassExtension)}), E_FAIL,
                  VARIANT_FALSE, 8},
             Case{Cat({Raw(LONGLONG(-8)), forty}), E_FAIL, VARIANT_FALSE, 8},
             Case{Cat({Raw(LONGLONG(41)), forty}), E_FAIL, VARIANT_FALSE, 8},
             Case{Cat({Raw(LONGLONG(16)), Bytes(15, 0)}), E_FAIL, VARIANT_FALSE, 8},
             Case{Bytes(7, 0), E_FAIL, VARIANT_FALSE, kAnywhere},
         }) {
        TestStream s;
        s.Raw(c.bytes);
        s.Rewind();
        // 5 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check shows that the flag is written
        // on failures too.
        VARIANT_BOOL ours = 5;
        EXPECT_EQ(c.hr, e->ReadHeader(s, &ours));
        EXPECT_EQ(c.ours, ours);
        if (c.position != kAnywhere) {
            EXPECT_EQ(c.position, s.Position());
        }
    }
    TestStream s;
    EXPECT_EQ(E_POINTER, e->ReadHeader(s, nullptr));
}

// Adds an extension and a feature with known values, and builds the expected bytes by hand. Body
// lays out a record's values, Framed puts the length before them, and Save and Load pass features
// through the extension.
class DimensionRecordsTest : public DimensionClassExtensionTest {
protected:
    void SetUp() override {
        DimensionClassExtensionTest::SetUp();
        extension_ = Create<IPersistCustomFeaturesExtension>(CLSID_DimensionClassExtension);
        feature_ = new TestDimensionFeature;
        shape_ = ShapeAt(3, 4);
        feature_->putref_DimensionShape(shape_.get());
        // Each number here differs from the others and from zero, so two values written or read in
        // the wrong order show up in the bytes.
        feature_->styleId = 7;
        feature_->type = 2;
        feature_->useCustomLength = VARIANT_TRUE;
        feature_->customLength = 12.5;
        feature_->dimensionLine = 1;
        feature_->extensionLine = 2;
        feature_->marker = 3;
        // The setter called above writes to the log as well; clearing it leaves the feature with
        // an empty one.
        feature_->log.clear();
    }
    void TearDown() override {
        feature_->Release();
        shape_.Reset();
        extension_.Reset();
        DimensionClassExtensionTest::TearDown();
    }
    HRESULT Save(TestStream& s, TestDimensionFeature* f) {
        // AsFeature hands out a reference, which is released once the call is over.
        IFeature* feature = f->AsFeature();
        HRESULT hr = extension_->SaveFeature(s, feature);
        feature->Release();
        return hr;
    }
    HRESULT Load(TestStream& s, TestDimensionFeature* f) {
        IFeature* feature = f->AsFeature();
        HRESULT hr = extension_->LoadFeature(s, feature);
        feature->Release();
        return hr;
    }
    static Bytes Body(IDimensionShape* shape, LONG styleId, LONG type, SHORT use, double length, LONG dim, LONG ext,
                      LONG marker) {
        // The order and widths are the stored format: the flag takes 2 bytes, the length 8 and the
        // other numbers 4 each, 30 bytes in all besides the shape. A missing shape is written as a
        // null record, not left out.
        return Cat({I32(styleId), shape ? Record(shape) : kNullRecord, I32(type), I16(use), F64(length), I32(dim),
                    I32(ext), I32(marker)});
    }
    // The length covers the body alone; the 8 bytes that hold it are not counted.
    static Bytes Framed(const Bytes& body) { return Cat({Raw(LONGLONG(body.size())), body}); }

    ComPtr<IPersistCustomFeaturesExtension> extension_;
    TestDimensionFeature* feature_ = nullptr;
    ComPtr<IDimensionShape> shape_;
};

TEST_F(DimensionRecordsTest, SaveWritesTheLengthThenTheFeaturesValues) {
    TestStream s;
    s.Raw({9, 9});  // records follow whatever came before
    ASSERT_EQ(S_OK, Save(s, feature_));
    // The use flag is -1 because VARIANT_TRUE is stored as it stands, not as 1.
    const Bytes body = Body(shape_.get(), 7, 2, -1, 12.5, 1, 2, 3);
    EXPECT_EQ(Cat({Bytes{9, 9}, Framed(body)}), s.bytes());
    EXPECT_EQ(s.Size(), s.Position());

    // Getters that hand out nothing: style id -1, a null shape, zeros.
    TestDimensionFeature* silent = new TestDimensionFeature;
    silent->silent = true;
    TestStream quiet;
    ASSERT_EQ(S_OK, Save(quiet, silent));
    EXPECT_EQ(Framed(Body(nullptr, -1, 0, 0, 0.0, 0, 0, 0)), quiet.bytes());
    silent->Release();

    // Something that is no dimension feature, or none.
    TestStream other;
    ComPtr<IFeature> plain = Create<IFeature>(CLSID_Feature);
    EXPECT_EQ(E_FAIL, extension_->SaveFeature(other, plain.get()));
    EXPECT_EQ(E_FAIL, extension_->SaveFeature(other, nullptr));
    // Both refusals come before the first write, so no stray length is left in the stream.
    EXPECT_EQ(0u, other.Size());

    // Any failing write, the shape record's among them, fails the record.
    for (LONG n = 1;; ++n) {
        TestStream failing;
        TsTestFailStreamWriteAfter(n);
        HRESULT hr = Save(failing, feature_);
        // Switched off at once, so the failure is met by this Save and by nothing after it.
        TsTestFailStreamWriteAfter(0);
        if (hr == S_OK) {
            EXPECT_GT(n, 10);  // the shape record's writes among them
            break;
        }
        EXPECT_EQ(E_FAIL, hr) << n;
        ASSERT_LT(n, 500);
    }
}

TEST_F(DimensionRecordsTest, LoadPutsTheValuesStyleFirstAndEndsAtTheRecordsEnd) {
    TestStream s;
    ASSERT_EQ(S_OK, Save(s, feature_));
    s.Long(0x5A5A5A5A);  // the next record
    s.Rewind();
    TestDimensionFeature* loaded = new TestDimensionFeature;
    ASSERT_EQ(S_OK, Load(s, loaded));
    // The values are put in the order in which the record holds them, one call for each.
    EXPECT_EQ("style shape type use length dim ext marker ", loaded->log);
    EXPECT_EQ(7, loaded->styleId);
    EXPECT_EQ(2, loaded->type);
    EXPECT_EQ(VARIANT_TRUE, loaded->useCustomLength);
    EXPECT_EQ(12.5, loaded->customLength);
    EXPECT_EQ(1, loaded->dimensionLine);
    EXPECT_EQ(2, loaded->extensionLine);
    EXPECT_EQ(3, loaded->marker);
    ASSERT_TRUE(loaded->shape);
    VARIANT_BOOL equal = VARIANT_FALSE;
    // The loaded shape is a new object, so it is compared by value.
    EXPECT_EQ(S_OK, QueryAs<IClone>(loaded->shape)->IsEqual(QueryAs<IClone>(shape_.get()).get(), &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
    // The LONG that follows the record is 4 bytes long; stopping just before it shows that the
    // load took no part of the next record.
    EXPECT_EQ(s.Size() - 4, s.Position());
    loaded->Release();
}

TEST_F(DimensionRecordsTest, LoadSkipsForeignRecordsAndRefusesHostileOnes) {
    const Bytes body = Body(shape_.get(), 7, 2, -1, 12.5, 1, 2, 3);
    const Bytes tail = I32(0x5A5A5A5A);
    struct Case {
        const char* name;
        Bytes bytes;
        bool dimension;
        HRESULT hr;
        ULONG position;
        const char* log;
    };
    // Where a well-formed record ends: its 8 bytes of length and then the body.
    const ULONG whole = ULONG(8 + body.size());
    ComPtr<IDimensionShape> none;
    // A length that cannot be right is refused at 8 before anything is put, whether or not the
    // feature is a dimension feature. In the "short" case the mistake shows only once the values
    // are read, so they are all in the feature although the answer is E_FAIL: a failed load can
    // leave a feature changed.
    for (const Case& c : {
             // A feature that is no dimension feature: the record is skipped.
             Case{"foreign", Cat({Framed(body), tail}), false, S_OK, whole, ""},
             // Longer than read: skipped to its end.
             Case{"padded", Cat({Framed(body + Bytes(6, 1)), tail}), true, S_OK, whole + 6,
                  "style shape type use length dim ext marker "},
             // Shorter than read: refused once read past.
             Case{"short", Cat({Raw(LONGLONG(body.size() - 4)), body, tail}), true, E_FAIL, whole,
                  "style shape type use length dim ext marker "},
             Case{"negative", Cat({Raw(LONGLONG(-1)), body}), true, E_FAIL, 8, ""},
             Case{"past the end", Cat({Raw(LONGLONG(body.size() + 1)), body}), true, E_FAIL, 8, ""},
             Case{"past the end, foreign", Cat({Raw(LONGLONG(body.size() + 1)), body}), false, E_FAIL, 8, ""},
             Case{"huge", Cat({Raw(LONGLONG(1) << 40), body}), false, E_FAIL, 8, ""},
             Case{"cut length", Bytes(5, 0), true, E_FAIL, 0, ""},
             // A shape record that does not read stops the load.
             Case{"bad shape", Framed(Cat({I32(7), Raw(CLSID_DimensionShape), I32(200), Bytes(8, 0)})), true,
                  TS_E_STREAMCORRUPT, 0, "style "},
         }) {
        SCOPED_TRACE(c.name);
        TestStream s;
        s.Raw(c.bytes);
        s.Rewind();
        TestDimensionFeature* target = new TestDimensionFeature;
        if (c.dimension) {
            HRESULT hr = Load(s, target);
            // For this row any failure will do; the code in the table just marks it.
            if (c.hr == TS_E_STREAMCORRUPT) {
                EXPECT_TRUE(FAILED(hr));
            } else {
                EXPECT_EQ(c.hr, hr);
            }
        } else {
            ComPtr<IFeature> plain = Create<IFeature>(CLSID_Feature);
            EXPECT_EQ(c.hr, extension_->LoadFeature(s, plain.get()));
        }
        // 0 in the table means that the position is not checked.
        if (c.position) {
            EXPECT_EQ(c.position, s.Position());
        }
        // For the rows with a plain feature the target is never passed to the load, and its log
        // stays empty.
        EXPECT_EQ(c.log, target->log);
        target->Release();
    }
}

}  // namespace
}  // namespace grivex
