// The annotation class extension as the feature database loads it: its
// interfaces and slots, Init from the property set of every version (the
// old forms built from the label classes), the property getters and
// setters, UpdateProperties with the release check and its rich error,
// the field indexes, the inspector, the symbols and the reference-scale
// display.
#include <cmath>
#include <limits>

#include "anno_fixture.h"
#include "failing_class.h"
#include "raw_slots.h"

namespace grivex::test {
namespace {

// Adds nothing to the base on purpose: the tests differ in the property set, fields or reference
// they start from, so each makes its own class or a bare extension.
class ClassExtension : public AnnoTest {};

// The order matters: the UpdateProperties test names keys by their position here, and its table of
// value kinds runs in parallel. Moving a key means changing both.
const std::vector<const WCHAR*> kTenKeys = {u"SourceFeatureClass",   u"AnnoProperties",   u"Version",
                                            u"AutoCreate",           u"ReferenceScale",   u"SymbolCollection",
                                            u"UpdateOnShapeChange",  u"RequireSymbolID",  u"AllowSymbolOverrides",
                                            u"OverposterProperties"};

// The names of a property set and the kinds of their values, in order.
std::vector<std::pair<std::u16string, VARTYPE>> KeysOf(IPropertySet* set) {
    std::vector<std::pair<std::u16string, VARTYPE>> out;
    Variant names, values;
    // The two arrays run in parallel: the value at position i belongs to the name at position i.
    EXPECT_EQ(S_OK, set->GetAllProperties(&names, &values));
    LONG n = LONG(names.parray->rgsabound[0].cElements);
    for (LONG i = 0; i < n; ++i) {
        BSTR name = nullptr;
        Variant value;
        // SafeArrayGetElement hands out a copy of the string, which is why the name is freed at
        // the end of each round.
        SafeArrayGetElement(names.parray, &i, &name);
        SafeArrayGetElement(values.parray, &i, &value);
        out.emplace_back(std::u16string(name, SysStringLen(name)), value.vt);
        SysFreeString(name);
    }
    return out;
}
Variant PropertyOf(IPropertySet* set, const WCHAR* name) {
    Variant v;
    EXPECT_EQ(S_OK, set->GetProperty(BString(name), &v)) << String(name).ToUtf8();
    return v;
}

// The version and the four edit flags, in the order {Version, AutoCreate,
// UpdateOnShapeChange, RequireSymbolID, AllowSymbolOverrides}.
std::vector<LONG> SettingsOf(IAnnotationClassExtension* e) {
    SHORT version = -99;
    // 99 is no VARIANT_BOOL a getter is expected to give, so a flag left unwritten stands out.
    VARIANT_BOOL a = 99, u = 99, r = 99, o = 99;
    EXPECT_EQ(S_OK, e->get_Version(&version));
    EXPECT_EQ(S_OK, e->get_AutoCreate(&a));
    EXPECT_EQ(S_OK, e->get_UpdateOnShapeChange(&u));
    EXPECT_EQ(S_OK, e->get_RequireSymbolID(&r));
    EXPECT_EQ(S_OK, e->get_AllowSymbolOverrides(&o));
    // The flags are widened as they are, not turned into 0 or 1: true reads as -1, and a stored 2
    // stays 2.
    return {version, a, u, r, o};
}

// An extension made directly (not by a database) and given Init over a
// workspace class.
ComPtr<IAnnotationClassExtension> NewExtension() {
    // Init is not called here. The result has no class and no properties until a test calls Init
    // with HelperOf, and several tests rely on that empty state.
    return Create<IAnnotationClassExtension>(CLSID_AnnotationFeatureClassExtension);
}

// The class helper a database gives Init: it hands out the class.
class Helper final : public ComClass<Helper, IClassHelper> {
public:
    static constexpr const WCHAR* kClassName = u"Helper";
    // The helper is made with new and never looked up by class id, so a null id will do.
    static constexpr const CLSID& kClsid = CLSID_NULL;
    explicit Helper(IClass* c) : ComClass(nullptr), c_(c) {}
    STDMETHOD(get_Class)(IClass** out) override { return c_.CopyTo(out); }

private:
    ComPtr<IClass> c_;
};
ComPtr<IClassHelper> HelperOf(IUnknown* featureClass) {
    ComPtr<IClassHelper> helper;
    // Attach takes over the reference the new object starts with; assigning the pointer instead
    // would add a second one and leak the helper.
    helper.Attach(static_cast<IClassHelper*>(new Helper(QueryAs<IClass>(featureClass).get())));
    return helper;
}

// ---------------------------------------------------------------- identity
TEST_F(ClassExtension, AnswersItsInterfacesWithTheClassTablesIdentity) {
    // No Init has run, so the interfaces must be there before the extension has a class.
    ComPtr<IAnnotationClassExtension> e = NewExtension();
    for (const IID* iid :
         {&IID_IClassExtension, &IID_IAnnotationClassExtension, &IID_IAnnoClass, &IID_IAnnotationClassExtension2,
          &IID_IObjectClassEvents, &IID_IAnnoBaseImpl, &IID_IAnnoClassAdmin, &IID_IAnnoClassAdmin2,
          &IID_IAnnoClassAdmin3, &IID_IRelatedObjectClassEvents, &IID_IObjectClassExtension,
          &IID_IFeatureClassExtension, &IID_IFeatureClassEdit, &IID_IPersistCustomFeaturesExtension,
          &IID_IConfirmSendRelatedObjectEvents, &IID_ISymbolSubstitution, &IID_ISupportErrorInfo, &IID_IClassID}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, e->QueryInterface(*iid, p.out())) << Guid(*iid).ToString().ToUtf8();
    }
    // IAnnoClass is the IAnnotationClassExtension table itself.
    ComPtr<IUnknown> anno;
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IAnnoClass, anno.out()));
    // This compares the pointers themselves, not just the identity: a caller holding IAnnoClass
    // may use the slots of IAnnotationClassExtension.
    EXPECT_EQ(static_cast<IUnknown*>(e.get()), anno.get());
    ComPtr<IUnknown> none;
    // The settings travel in a property set, and the extension doesn't offer to be saved as a
    // stream.
    EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(IID_IPersistStream, none.out()));

    ComPtr<IClassID> id = QueryAs<IClassID>(e.get());
    CLSID clsid{};
    EXPECT_EQ(S_OK, id->get_CLSID(&clsid));
    EXPECT_EQ(CLSID_AnnotationFeatureClassExtension, clsid);
}

TEST_F(ClassExtension, SlotsAreTheOnesCallersUse) {
    // Slots count from 0 and IUnknown takes 0 to 2, so the first method of an interface derived
    // straight from it is 3. Inserting or moving a method shifts the later ones and breaks callers
    // compiled against the old table.
    EXPECT_EQ(3u, Slot(&IAnnotationClassExtension::get_FeatureClass));
    EXPECT_EQ(10u, Slot(&IAnnotationClassExtension::Draw));
    EXPECT_EQ(13u, Slot(&IAnnotationClassExtension::get_ReferenceScaleTransformation));
    EXPECT_EQ(22u, Slot(&IAnnotationClassExtension::get_LinkedFeatureClass));
    // get_LinkedFeatureClass is at 10 here but at 22 above: the same name in two tables, so a
    // pointer to one interface can't stand in for the other.
    EXPECT_EQ(10u, Slot(&IAnnoBaseImpl::get_LinkedFeatureClass));
    EXPECT_EQ(11u, Slot(&IAnnoClassAdmin2::put_UpdateOnShapeChange));
    EXPECT_EQ(13u, Slot(&IAnnoClassAdmin3::ResetFieldIndexes));
    EXPECT_EQ(6u, Slot(&IPersistCustomFeaturesExtension::LoadFeature));

    // Substitution: the five getters are not offered, the four setters are.
    ComPtr<ISymbolSubstitution> s = QueryAs<ISymbolSubstitution>(NewExtension().get());
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    // The getters sit at the odd slots. Those at 9 and 11 take a LONG pointer and the rest an
    // interface pointer, so each call passes the argument type its slot expects.
    for (size_t slot : {3u, 5u, 7u, 9u, 11u}) {
        LONG value = 0;
        EXPECT_EQ(E_NOTIMPL, slot == 9u || slot == 11u ? CallSlot(s.get(), slot, &value) : CallSlot(s.get(), slot, &out))
            << slot;
    }
    // Two of the setters, at slots 4 and 10, stand for the four; a null object is accepted as
    // well.
    EXPECT_EQ(S_OK, CallSlot(s.get(), 4, static_cast<IUnknown*>(nullptr)));
    EXPECT_EQ(S_OK, CallSlot(s.get(), 10, LONG(0)));

    ComPtr<IFeatureClassEdit> edit = QueryAs<IFeatureClassEdit>(s.get());
    VARIANT_BOOL b = 7;
    EXPECT_EQ(S_OK, edit->get_CanEditWithProjection(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    // b still holds VARIANT_TRUE from the call before, so reading VARIANT_FALSE proves that this
    // getter wrote it.
    EXPECT_EQ(S_OK, edit->get_HasCustomDraw(&b));
    EXPECT_EQ(VARIANT_FALSE, b);
    EXPECT_EQ(E_POINTER, edit->get_HasCustomDraw(nullptr));
    EXPECT_EQ(E_NOTIMPL, CallSlot(edit.get(), 5));
}

// ---------------------------------------------------------------- Init
TEST_F(ClassExtension, WithoutPropertiesKeepsItsDefaults) {
    ComPtr<IFeatureClass> fc = CreateClass(u"Bare", nullptr);
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    // Version 2, with AutoCreate, UpdateOnShapeChange and AllowSymbolOverrides true and only
    // RequireSymbolID false.
    EXPECT_EQ((std::vector<LONG>{2, -1, -1, 0, -1}), SettingsOf(e.get()));
    double scale = 5;
    // A missing scale is answered with S_FALSE, whereas the object getters below answer S_OK with
    // a null pointer. Callers have to test for each in its own way.
    EXPECT_EQ(S_FALSE, e->get_ReferenceScale(&scale));
    LONG units = 5;
    EXPECT_EQ(S_FALSE, e->get_ReferenceScaleUnits(&units));
    ComPtr<ISymbolCollection> symbols;
    EXPECT_EQ(S_OK, e->get_SymbolCollection(&symbols));
    EXPECT_FALSE(symbols);
    ComPtr<IOverposterProperties> overposter;
    EXPECT_EQ(S_OK, e->get_OverposterProperties(&overposter));
    EXPECT_FALSE(overposter);
    ComPtr<IAnnotateLayerPropertiesCollection> labels;
    EXPECT_EQ(S_OK, e->get_AnnoProperties(&labels));
    EXPECT_FALSE(labels);
    ComPtr<IUnknown> featureClass;
    EXPECT_EQ(S_OK, e->get_FeatureClass(&featureClass));
    // The pointers may belong to different interfaces of the class, so both are brought to
    // IUnknown before they are compared.
    EXPECT_TRUE(SameObject(featureClass.get(), fc.get()));
    // These four getters share one signature, which lets a single loop over member pointers check
    // them.
    for (auto getter : {&IAnnotationClassExtension::get_AutoCreate, &IAnnotationClassExtension::get_RequireSymbolID,
                        &IAnnotationClassExtension::get_AllowSymbolOverrides,
                        &IAnnotationClassExtension::get_UpdateOnShapeChange})
        EXPECT_EQ(E_POINTER, (e.get()->*getter)(nullptr));
    EXPECT_EQ(E_POINTER, e->get_Version(nullptr));
    EXPECT_EQ(E_POINTER, e->get_FeatureClass(nullptr));
    EXPECT_EQ(E_POINTER, e->get_ReferenceScale(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IClassExtension>(e.get())->Init(nullptr, nullptr));
}

TEST_F(ClassExtension, InitRefusesASetLackingARequiredKeyAndKeepsNothing) {
    ComPtr<IUnknown> labels = QueryAs<IUnknown>(LabelClassesOf({}).get());
    ComPtr<IUnknown> scale = QueryAs<IUnknown>(NewScale(500, keloMeters).get());
    ComPtr<IUnknown> symbols = Create<IUnknown>(CLSID_SymbolCollectionClass);
    struct Case {
        const char* what;
        std::vector<std::pair<const WCHAR*, Variant>> values;
    };
    // The last two cases also carry AutoCreate false, the opposite of the default. An Init that
    // took over values before finding the missing key would be caught by it.
    const Case cases[] = {
        {"no source class", {{u"AnnoProperties", Variant(labels.get())}}},
        {"no label classes", {{u"SourceFeatureClass", Variant(u"Roads")}}},
        {"version 2 without a reference scale",
         {{u"SourceFeatureClass", Variant(u"Roads")}, {u"AnnoProperties", Variant(labels.get())},
          {u"Version", Variant(SHORT(2))}, {u"SymbolCollection", Variant(symbols.get())},
          {u"AutoCreate", BoolValue(VARIANT_FALSE)}}},
        {"version 3 without a symbol collection",
         {{u"SourceFeatureClass", Variant(u"Roads")}, {u"AnnoProperties", Variant(labels.get())},
          {u"Version", Variant(SHORT(3))}, {u"ReferenceScale", Variant(scale.get())},
          {u"AutoCreate", BoolValue(VARIANT_FALSE)}}},
    };
    for (const Case& c : cases) {
        ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
        for (const auto& [name, value] : c.values) set->SetProperty(BString(name), value);
        // A new workspace for each case, so that the name "Bare" can be used again.
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        // The class is first created without a set, which succeeds; the faulty set is then stored
        // behind it and first read when the class is opened.
        ComPtr<IFeatureClass> fc = CreateClass(u"Bare", nullptr);
        // The database's own Init over the set, through a re-open.
        ASSERT_EQ(S_OK, QueryAs<IClassPropertiesEdit>(fc.get())->StoreExtensionProperties(set.get()));
        ComPtr<IFeatureClass> reopened;
        EXPECT_EQ(E_FAIL, workspace_->OpenFeatureClass(BString(u"Bare"), &reopened)) << c.what;
        EXPECT_FALSE(reopened);
        // The same set given to a live extension changes none of its values.
        ComPtr<IAnnotationClassExtension> live = ExtensionOf(fc.get());
        EXPECT_EQ(E_FAIL, QueryAs<IClassExtension>(live.get())->Init(HelperOf(fc.get()).get(), set.get())) << c.what;
        SHORT version = 0;
        EXPECT_EQ(S_OK, live->get_Version(&version));
        // A set without a Version counts as 0 and the last case says 3, so a version that is still
        // 2 comes from before the failed Init.
        EXPECT_EQ(2, version) << c.what;
        VARIANT_BOOL autoCreate = 0;
        EXPECT_EQ(S_OK, live->get_AutoCreate(&autoCreate));
        EXPECT_EQ(VARIANT_TRUE, autoCreate) << c.what;
        double scale = 0;
        // The last case does hold a scale of 500, yet none is reported: even the keys that were
        // there are dropped.
        EXPECT_EQ(S_FALSE, live->get_ReferenceScale(&scale)) << c.what;
        EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    }
}

TEST_F(ClassExtension, AVersion0ClassIsBuiltFromItsLabelClasses) {
    ComPtr<ITextSymbol> first = NewTextSymbol(8, 0x0000FF), third = NewTextSymbol(14, 0x00FF00);
    // The scales 2500, 9 and 0 and the units feet and miles all differ from one another, so the
    // result shows which label class was used.
    ComPtr<IAnnotateLayerPropertiesCollection> labels = LabelClassesOf(
        {NewLabelClass(first.get(), 2500, keloFeet), NewLabelClass(nullptr, 9, keloMiles), NewLabelClass(third.get())});
    ComPtr<IFeatureClass> fc = CreateClass(
        u"Old", PropertiesOf({{u"SourceFeatureClass", Variant(u"Roads")}, {u"AnnoProperties", Variant(labels.get())},
                              // Keys below version 2 are not read: these count as empty.
                              {u"UpdateOnShapeChange", BoolValue(VARIANT_TRUE)},
                              {u"AllowSymbolOverrides", BoolValue(VARIANT_TRUE)}})
                    .get());
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    // With no Version key the class reads as version 0. AutoCreate is true although the set
    // doesn't name it, and the other three flags are false, including the two that the set gives
    // as true.
    EXPECT_EQ((std::vector<LONG>{0, -1, 0, 0, 0}), SettingsOf(e.get()));
    ComPtr<IOverposterProperties> overposter;
    EXPECT_EQ(S_OK, e->get_OverposterProperties(&overposter));
    EXPECT_FALSE(overposter);

    // Symbol ids are the label classes' positions; one without a symbol
    // leaves its id empty.
    ComPtr<ISymbolCollection> symbols;
    ASSERT_EQ(S_OK, e->get_SymbolCollection(&symbols));
    ASSERT_TRUE(symbols);
    std::vector<std::pair<LONG, bool>> entries;
    symbols->Reset();
    LONG id = -1;
    ComPtr<ISymbol> s;
    while (symbols->Next(&id, &s) == S_OK) entries.emplace_back(id, bool(s));
    // The middle label class has no symbol, yet id 1 is still listed, with a null symbol. Were it
    // skipped, the third symbol would move to id 1 and features that store symbol ids would draw
    // with the wrong one.
    EXPECT_EQ((std::vector<std::pair<LONG, bool>>{{0, true}, {1, false}, {2, true}}), entries);
    ASSERT_EQ(S_OK, symbols->get_Symbol(2, &s));
    double size = 0;
    QueryAs<ITextSymbol>(s.get())->get_Size(&size);
    // Size 14 belongs to the third label class, which confirms that id 2 means the third position.
    EXPECT_EQ(14, size);

    // The reference scale and its units come from the first label class;
    // the units of the class's reference (metres) win over them.
    double scale = 0;
    EXPECT_EQ(S_OK, e->get_ReferenceScale(&scale));
    // From the first label class alone: neither the 9 of the second nor the 0 of the third plays a
    // part.
    EXPECT_EQ(2500, scale);
    LONG units = 0;
    EXPECT_EQ(S_OK, e->get_ReferenceScaleUnits(&units));
    EXPECT_EQ(keloMeters, units);
}

TEST_F(ClassExtension, OldFormsWithoutLabelClassesGetAReferenceScaleOfTheirOwn) {
    struct Case {
        const char* what;
        ComPtr<IUnknown> labels;
        double scale;
    };
    ComPtr<IAnnotateLayerPropertiesCollection> empty = LabelClassesOf({});
    // A label classes object that is no collection: no symbols, scale 0.
    ComPtr<IUnknown> notACollection = Create<IUnknown>(CLSID_DefaultOverposterProperties);
    // In this table 1.0 is a mark rather than a number to compare with: it means the scale a new
    // GraphicsLayerScale has of itself. 0.0 is meant literally.
    const Case cases[] = {{"empty collection", QueryAs<IUnknown>(empty.get()), 1.0},
                          {"not a collection", notACollection, 0.0}};
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<IFeatureClass> fc = CreateClass(
            u"Old", PropertiesOf({{u"SourceFeatureClass", Variant(u"")}, {u"AnnoProperties", Variant(c.labels.get())},
                                  {u"Version", Variant(SHORT(1))}})
                        .get());
        ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
        double scale = -1;
        EXPECT_EQ(S_OK, e->get_ReferenceScale(&scale)) << c.what;
        // The default is read from a new object instead of being written down, so the test holds
        // if that default changes.
        ComPtr<IGraphicsLayerScale> fresh = Create<IGraphicsLayerScale>(CLSID_GraphicsLayerScale);
        double own = 0;
        fresh->get_ReferenceScale(&own);
        EXPECT_EQ(c.scale == 1.0 ? own : c.scale, scale) << c.what;
        ComPtr<ISymbolCollection> symbols;
        e->get_SymbolCollection(&symbols);
        // An empty collection still yields a symbol collection, while an object that is no
        // collection yields none.
        EXPECT_EQ(c.scale == 1.0, bool(symbols)) << c.what;
    }
}

TEST_F(ClassExtension, AVersion2SetIsTakenAsStoredWithFlagsKeptAsGiven) {
    ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
    ComPtr<IPropertySet> set = Version2Properties(symbols.get(), 750);
    Variant two;
    two.vt = VT_BOOL;
    two.boolVal = 2;  // not -1: any non-zero value is true, kept as it is
    set->SetProperty(BString(u"RequireSymbolID"), two);
    // AutoCreate is given as false, against its default, to show that a flag in the set is obeyed.
    set->SetProperty(BString(u"AutoCreate"), BoolValue(VARIANT_FALSE));
    ComPtr<IFeatureClass> fc = CreateClass(u"Anno", set.get());
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    // A missing UpdateOnShapeChange or AllowSymbolOverrides is true.
    EXPECT_EQ((std::vector<LONG>{2, 0, -1, 2, -1}), SettingsOf(e.get()));
    // The collection is the stored one; a missing overposter set gets a new
    // default one.
    ComPtr<ISymbolCollection> held;
    EXPECT_EQ(S_OK, e->get_SymbolCollection(&held));
    ComPtr<IOverposterProperties> overposter;
    EXPECT_EQ(S_OK, e->get_OverposterProperties(&overposter));
    // The set given has no OverposterProperties key, yet there is an object here; a class created
    // without any set has none.
    ASSERT_TRUE(overposter);
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(overposter.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_DefaultOverposterProperties, clsid);
    double scale = 0;
    EXPECT_EQ(S_OK, e->get_ReferenceScale(&scale));
    EXPECT_EQ(750, scale);

    // Written back as given: 2, not -1.
    ASSERT_EQ(S_OK, QueryAs<IAnnoClassAdmin>(e.get())->UpdateProperties());
    ComPtr<IPropertySet> stored;
    // Read from the class, not from the extension, so this sees what UpdateProperties stored.
    ASSERT_EQ(S_OK, QueryAs<IClass>(fc.get())->get_ExtensionProperties(&stored));
    Variant require = PropertyOf(stored.get(), u"RequireSymbolID");
    EXPECT_EQ(VT_BOOL, require.vt);
    EXPECT_EQ(2, require.boolVal);
    // The overposter object that Init made for the missing key is now part of the stored set.
    EXPECT_EQ(VT_UNKNOWN, PropertyOf(stored.get(), u"OverposterProperties").vt);
}

TEST_F(ClassExtension, ANegativeVersionReadsAsTheOldForm) {
    ComPtr<IPropertySet> set = Version2Properties();
    // Given as a LONG, where the other sets use a SHORT: Init takes the version in this type too.
    set->SetProperty(BString(u"Version"), Variant(LONG(-3)));
    ComPtr<IFeatureClass> fc = CreateClass(u"Anno", set.get());
    SHORT version = 9;
    EXPECT_EQ(S_OK, ExtensionOf(fc.get())->get_Version(&version));
    // The version is raised to 0 and not kept as -3, so code that compares with 0 needs no case
    // for negative numbers.
    EXPECT_EQ(0, version);
}

// ---------------------------------------------------------------- UpdateProperties
TEST_F(ClassExtension, UpdatePropertiesWritesTheTenKeysInOrderAtEveryVersion) {
    // Keys already in the set keep their places; the others follow in the
    // table's order.
    struct Case {
        const char* what;
        ComPtr<IPropertySet> set;
        SHORT version;
        std::vector<size_t> order;
    };
    const std::vector<size_t> tableOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Version2Properties gives keys 0, 1, 2, 4 and 5, which keep their places; the missing 3, 6,
    // 7, 8 and 9 are appended. AutoCreate (3) therefore comes sixth, after SymbolCollection.
    const std::vector<size_t> v2Order = {0, 1, 2, 4, 5, 3, 6, 7, 8, 9};
    ComPtr<IAnnotateLayerPropertiesCollection> labels = LabelClassesOf({NewLabelClass(NewTextSymbol().get())});
    ComPtr<ILabelEngineLayerProperties> scripted = QueryAs<ILabelEngineLayerProperties>(NewLabelClass(nullptr).get());
    scripted->putref_ExpressionParser(Create<IUnknown>(CLSID_ScriptExpressionParser).get());
    // The script parser is in the second label class, so a search that stopped at the first would
    // miss it.
    ComPtr<IAnnotateLayerPropertiesCollection> withScript =
        LabelClassesOf({NewLabelClass(nullptr), QueryAs<IAnnotateLayerProperties>(scripted.get())});
    ComPtr<IPropertySet> v2script = Version2Properties();
    // Replacing the value of a key already in the set doesn't move it, which is why this case
    // still expects the version 2 order.
    v2script->SetProperty(BString(u"AnnoProperties"), Variant(withScript.get()));
    const Case cases[] = {
        {"version 0",
         PropertiesOf({{u"SourceFeatureClass", Variant(u"Roads")}, {u"AnnoProperties", Variant(labels.get())}}), 0,
         tableOrder},
        {"version 2", Version2Properties(), 2, v2Order},
        {"version 2 with a script parser", v2script, 3, v2Order},
        {"no set", nullptr, 2, tableOrder},
    };
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<IFeatureClass> fc = CreateClass(u"Anno", c.set.get());
        ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
        // Called through IAnnoBaseImpl here and through the admin interfaces in the other tests;
        // UpdateProperties is offered by both.
        ASSERT_EQ(S_OK, QueryAs<IAnnoBaseImpl>(e.get())->UpdateProperties()) << c.what;
        SHORT version = -1;
        EXPECT_EQ(S_OK, e->get_Version(&version));
        EXPECT_EQ(c.version, version) << c.what;
        ComPtr<IPropertySet> stored;
        ASSERT_EQ(S_OK, QueryAs<IClass>(fc.get())->get_ExtensionProperties(&stored));
        std::vector<std::pair<std::u16string, VARTYPE>> want;
        const VARTYPE kinds[] = {VT_BSTR, VT_UNKNOWN, VT_I2, VT_BOOL, VT_UNKNOWN,
                                 VT_UNKNOWN, VT_BOOL, VT_BOOL, VT_BOOL, VT_UNKNOWN};
        // Kinds are looked up by key number, not by place in the result: the fourth entry of the
        // version 2 order is key 4, ReferenceScale, so VT_UNKNOWN is expected there.
        for (size_t i : c.order) want.emplace_back(kTenKeys[i], kinds[i]);
        EXPECT_EQ(want, KeysOf(stored.get())) << c.what;
        Variant v = PropertyOf(stored.get(), u"Version");
        EXPECT_EQ(c.version, v.iVal) << c.what;
        if (c.version == 0) {
            // The flags not read below version 2 are written as false.
            EXPECT_EQ(VARIANT_FALSE, PropertyOf(stored.get(), u"AllowSymbolOverrides").boolVal);
            EXPECT_EQ(u"Roads", std::u16string(PropertyOf(stored.get(), u"SourceFeatureClass").bstrVal));
        }
    }
}

TEST_F(ClassExtension, ValuesSurviveUpdateCloseAndReopen) {
    ComPtr<IFeatureClass> fc = Version2Class();
    {
        // The inner block drops this reference to the extension before the class is closed.
        ComPtr<IAnnoClassAdmin3> admin = ExtensionOf<IAnnoClassAdmin3>(fc.get());
        // Each flag is set to the opposite of its default, so a value lost on the way would come
        // back as the default and fail the comparison below.
        EXPECT_EQ(S_OK, admin->put_AutoCreate(VARIANT_FALSE));
        EXPECT_EQ(S_OK, admin->put_RequireSymbolID(VARIANT_TRUE));
        EXPECT_EQ(S_OK, admin->put_AllowSymbolOverrides(VARIANT_FALSE));
        EXPECT_EQ(S_OK, admin->put_UpdateOnShapeChange(VARIANT_FALSE));
        EXPECT_EQ(S_OK, admin->put_ReferenceScale(25000));
        EXPECT_EQ(S_OK, admin->put_ReferenceScaleUnits(keloFeet));
        ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
        // Id 7 in an otherwise empty collection: ids have to survive as they are, not be numbered
        // again from 0.
        symbols->putref_Symbol(7, QueryAs<ISymbol>(NewTextSymbol(21).get()).get());
        EXPECT_EQ(S_OK, admin->putref_SymbolCollection(symbols.get()));
        EXPECT_EQ(S_OK, admin->UpdateProperties());
    }
    EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    // The last reference to the closed class goes before it is opened again, so the values checked
    // below come from the store and not from the old object.
    fc.Reset();
    ASSERT_EQ(S_OK, workspace_->OpenFeatureClass(BString(u"Anno"), &fc));
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    EXPECT_EQ((std::vector<LONG>{2, 0, 0, -1, 0}), SettingsOf(e.get()));
    double scale = 0;
    e->get_ReferenceScale(&scale);
    EXPECT_EQ(25000, scale);
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, e->get_Symbol(7, &symbol));
    double size = 0;
    QueryAs<ITextSymbol>(symbol.get())->get_Size(&size);
    EXPECT_EQ(21, size);
}

TEST_F(ClassExtension, UpdatePropertiesChecksTheReleaseWithARichError) {
    SetRelease(1, 3);
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnoClassAdmin> admin = ExtensionOf<IAnnoClassAdmin>(fc.get());
    // Empties the thread's error information, so that what is taken after the call can only come
    // from the call.
    TakeError();
    EXPECT_EQ(HRESULT(0x80040201), admin->UpdateProperties());
    TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    // The error names IAnnoClass although the call went through IAnnoClassAdmin.
    EXPECT_EQ(IID_IAnnoClass, error.guid);
    EXPECT_EQ(u"The edit that you have made is not supported in earlier versions of the Velstore.  You must "
              u"upgrade your Velstore to the current version in order to edit it.",
              std::u16string(error.description.c_str()));
    // The quotation marks are part of the source and help file strings, and a comparison without
    // them fails.
    EXPECT_EQ(u"\"kelo.AnnotationFeatureClassExtension\"", std::u16string(error.source.c_str()));
    EXPECT_EQ(u"\"Tolvar.hlp\"", std::u16string(error.helpFile.c_str()));
    EXPECT_EQ(0u, error.helpContext);
    // Read once for the object's life.
    LONG reads = ReleaseReads();
    EXPECT_EQ(HRESULT(0x80040201), admin->UpdateProperties());
    // The second call is refused just the same but doesn't ask the workspace again: the extension
    // remembers the release, so a change to it later goes unnoticed by this object.
    EXPECT_EQ(reads, ReleaseReads());
}

TEST_F(ClassExtension, ReleasesAndExemptClasses) {
    struct Case {
        const char* what;
        LONG major, minor;
        bool exempt;
        HRESULT expected;
        bool readsRelease;
    };
    // 1.9 is refused and 2.0 accepted, which puts the limit between them. An exempt class passes
    // at 1.0 without the release being read, and -1, -1 makes a workspace that has no release to
    // read.
    const Case cases[] = {
        {"release 2.0", 2, 0, false, S_OK, true},
        {"release 1.9", 1, 9, false, HRESULT(0x80040201), true},
        {"release 1.0, exempt", 1, 0, true, S_OK, false},
        {"no release", -1, -1, false, S_OK, false},
    };
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        SetRelease(c.major, c.minor);
        ComPtr<IFeatureClass> fc = Version2Class();
        if (c.exempt) {
            // Set once the class exists and before UpdateProperties, which is where the exemption
            // is looked at.
            EXPECT_EQ(S_OK, QueryAs<IFeatureClassSetup>(fc.get())->put_ReleaseCheckExempt(VARIANT_TRUE));
        }
        ComPtr<IAnnoClassAdmin> admin = ExtensionOf<IAnnoClassAdmin>(fc.get());
        // The count is compared before and after, since creating the class may have read the
        // release already.
        LONG before = ReleaseReads();
        EXPECT_EQ(c.expected, admin->UpdateProperties()) << c.what;
        EXPECT_EQ(c.readsRelease, ReleaseReads() > before) << c.what;
        // A refused case leaves error information on the thread, and it must not reach the next
        // case.
        TakeError();
    }
}

TEST_F(ClassExtension, UpdatePropertiesFailures) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnoClassAdmin> admin = ExtensionOf<IAnnoClassAdmin>(fc.get());
    // The store refused: the set is filled, the answer E_FAIL.
    QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->put_FailPropertyStore(VARIANT_TRUE);
    EXPECT_EQ(E_FAIL, admin->UpdateProperties());
    QueryAs<IFeatureWorkspaceSetup>(workspace_.get())->put_FailPropertyStore(VARIANT_FALSE);
    // The same extension succeeds as soon as the store accepts again, so a failed update can
    // simply be repeated.
    EXPECT_EQ(S_OK, admin->UpdateProperties());
    // Without a class: E_FAIL.
    EXPECT_EQ(S_OK, QueryAs<IClassExtension>(admin.get())->Shutdown());
    ComPtr<IUnknown> none;
    // After Shutdown the getter still answers S_OK, with a null class; callers must test the
    // pointer and not the result.
    EXPECT_EQ(S_OK, ExtensionOf(fc.get())->get_FeatureClass(&none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_FAIL, admin->UpdateProperties());
}

// A property set that refuses one key (to show that a refused key is
// answered and nothing stored).
class RefusingSet final : public ComClass<RefusingSet, IPropertySet> {
public:
    static constexpr const WCHAR* kClassName = u"RefusingSet";
    static constexpr const CLSID& kClsid = CLSID_NULL;
    explicit RefusingSet(const WCHAR* refused) : ComClass(nullptr), refused_(refused) {
        // The values live in an ordinary property set, and the calls are passed on to it except
        // for the one key that SetProperty refuses.
        inner_ = Create<IPropertySet>(CLSID_PropertySet);
    }
    STDMETHOD(get_Count)(LONG* count) override { return inner_->get_Count(count); }
    STDMETHOD(GetProperty)(BSTR name, VARIANT* value) override { return inner_->GetProperty(name, value); }
    STDMETHOD(GetProperties)(VARIANT names, VARIANT* values) override { return inner_->GetProperties(names, values); }
    STDMETHOD(GetAllProperties)(VARIANT* names, VARIANT* values) override {
        return inner_->GetAllProperties(names, values);
    }
    STDMETHOD(SetProperty)(BSTR name, VARIANT value) override {
        // Refuses only once armed. Before that the set has to take every key, or the test couldn't
        // fill it.
        if (armed_ && std::u16string(name) == refused_) return E_OUTOFMEMORY;
        return inner_->SetProperty(name, value);
    }
    // Passed on without the check: only keys set one at a time can be refused.
    STDMETHOD(SetProperties)(VARIANT names, VARIANT values) override { return inner_->SetProperties(names, values); }
    STDMETHOD(IsEqual)(IPropertySet* other, VARIANT_BOOL* equal) override { return inner_->IsEqual(other, equal); }
    STDMETHOD(RemoveProperty)(BSTR name) override { return inner_->RemoveProperty(name); }
    void Arm() { armed_ = true; }

private:
    bool armed_ = false;
    std::u16string refused_;
    ComPtr<IPropertySet> inner_;
};

TEST_F(ClassExtension, ARefusedKeyStopsTheUpdateAndNothingIsStored) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IPropertySet> storedBefore;
    ASSERT_EQ(S_OK, QueryAs<IClass>(fc.get())->get_ExtensionProperties(&storedBefore));
    // A live extension given the refusing set by Init, as a database would.
    ComPtr<IAnnotationClassExtension> e = NewExtension();
    // The plain pointer is kept for Arm, which IPropertySet doesn't have. It owns nothing and is
    // valid only while refusing or the extension holds the set.
    RefusingSet* raw = new RefusingSet(u"SymbolCollection");
    ComPtr<IPropertySet> refusing;
    refusing.Attach(static_cast<IPropertySet*>(raw));
    for (const WCHAR* key : kTenKeys) {
        Variant v;
        // Keys the stored set lacks are skipped, so the copy holds just what was stored.
        if (SUCCEEDED(storedBefore->GetProperty(BString(key), &v))) refusing->SetProperty(BString(key), v);
    }
    ComPtr<IClassHelper> helper = HelperOf(fc.get());
    ASSERT_EQ(S_OK, QueryAs<IClassExtension>(e.get())->Init(helper.get(), refusing.get()));
    // Changes the extension's own scale only; nothing reaches the class until UpdateProperties
    // succeeds.
    EXPECT_EQ(S_OK, QueryAs<IAnnoClassAdmin>(e.get())->put_ReferenceScale(1234));
    raw->Arm();
    // The refusal comes back with its own code, not turned into the E_FAIL that a failing store
    // gives.
    EXPECT_EQ(E_OUTOFMEMORY, QueryAs<IAnnoClassAdmin>(e.get())->UpdateProperties());
    ComPtr<IPropertySet> storedAfter;
    ASSERT_EQ(S_OK, QueryAs<IClass>(fc.get())->get_ExtensionProperties(&storedAfter));
    // Still the scale stored before (1000), not the new 1234.
    Variant scale = PropertyOf(storedAfter.get(), u"ReferenceScale");
    double value = 0;
    ASSERT_EQ(VT_UNKNOWN, scale.vt);
    QueryAs<IGraphicsLayerScale>(scale.punkVal)->get_ReferenceScale(&value);
    EXPECT_EQ(1000, value);
    // No database looks after this extension, so the test ends its tie to the class itself.
    QueryAs<IClassExtension>(e.get())->Shutdown();
}

// ---------------------------------------------------------------- setters
TEST_F(ClassExtension, LabelClassesAreCopiedSymbolsSharedOverposterCopied) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    ComPtr<IAnnoClassAdmin3> admin = QueryAs<IAnnoClassAdmin3>(e.get());
    ComPtr<IAnnotateLayerPropertiesCollection> labels = LabelClassesOf({NewLabelClass(nullptr)});
    EXPECT_EQ(S_OK, admin->putref_AnnoProperties(labels.get()));
    labels->Add(NewLabelClass(nullptr).get());  // after the copy: not seen
    ComPtr<IAnnotateLayerPropertiesCollection> held;
    ASSERT_EQ(S_OK, e->get_AnnoProperties(&held));
    LONG count = 0;
    held->get_Count(&count);
    EXPECT_EQ(1, count);
    // The held collection is another object, so changing the caller's collection can't change the
    // class's settings by accident.
    EXPECT_FALSE(SameObject(held.get(), labels.get()));

    ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
    EXPECT_EQ(S_OK, admin->putref_SymbolCollection(symbols.get()));
    // Sets the collection that is already held. A setter that released the old one before taking
    // the new one could destroy it here.
    EXPECT_EQ(S_OK, admin->putref_SymbolCollection(symbols.get()));
    ComPtr<ISymbolCollection> shared;
    EXPECT_EQ(S_OK, e->get_SymbolCollection(&shared));
    // The symbols are shared, unlike the label classes: a change made to this collection by the
    // caller is seen by the extension.
    EXPECT_EQ(symbols.get(), shared.get());

    ComPtr<IOverposterProperties> overposter = Create<IOverposterProperties>(CLSID_DefaultOverposterProperties);
    EXPECT_EQ(S_OK, admin->putref_OverposterProperties(overposter.get()));
    ComPtr<IOverposterProperties> heldOverposter;
    EXPECT_EQ(S_OK, e->get_OverposterProperties(&heldOverposter));
    EXPECT_TRUE(heldOverposter);
    // Copied like the label classes, so later changes to the caller's object stay outside.
    EXPECT_FALSE(SameObject(heldOverposter.get(), overposter.get()));

    EXPECT_EQ(E_POINTER, admin->putref_AnnoProperties(nullptr));
    EXPECT_EQ(E_POINTER, admin->putref_SymbolCollection(nullptr));
    EXPECT_EQ(E_POINTER, admin->putref_OverposterProperties(nullptr));
    EXPECT_EQ(E_POINTER, e->get_OverposterProperties(nullptr));
    EXPECT_EQ(E_POINTER, e->get_AnnoProperties(nullptr));
}

TEST_F(ClassExtension, TheReferenceScaleIsMadeOnFirstUseAndItsCreationFailureAnswered) {
    ComPtr<IAnnoClassAdmin> admin = QueryAs<IAnnoClassAdmin>(NewExtension().get());
    ComPtr<IAnnotationClassExtension> e = QueryAs<IAnnotationClassExtension>(admin.get());
    {
        // Within this block the scale object can't be created. Both setters run into it, because
        // each has to make the object when none exists yet.
        ScopedFailingClass failing(CLSID_GraphicsLayerScale, 0, E_OUTOFMEMORY);
        EXPECT_EQ(E_OUTOFMEMORY, admin->put_ReferenceScale(100));
        EXPECT_EQ(E_OUTOFMEMORY, admin->put_ReferenceScaleUnits(keloFeet));
    }
    double scale = 0;
    // Still S_FALSE: the failed attempts left no scale behind, and the setters below start afresh.
    EXPECT_EQ(S_FALSE, e->get_ReferenceScale(&scale));
    // The units go first this time, so this call makes the object; setting the scale afterwards
    // must keep the feet already in it.
    EXPECT_EQ(S_OK, admin->put_ReferenceScaleUnits(keloFeet));
    EXPECT_EQ(S_OK, admin->put_ReferenceScale(100));
    EXPECT_EQ(S_OK, e->get_ReferenceScale(&scale));
    EXPECT_EQ(100, scale);
    LONG units = 0;
    EXPECT_EQ(S_OK, e->get_ReferenceScaleUnits(&units));  // no class: the scale's own units
    EXPECT_EQ(keloFeet, units);
}

// ---------------------------------------------------------------- field indexes
TEST_F(ClassExtension, FieldIndexesAreLookedUpOnceAndMissingFieldsCachedAsMinusOne) {
    ComPtr<IAnnotationClassExtension> alone = NewExtension();
    LONG at = 5;
    // Without a class: -1, and nothing learnt.
    EXPECT_EQ(S_OK, alone->get_ElementFieldIndex(&at));
    // The start value 5 is overwritten: a missing class gives S_OK and -1, so callers test the
    // index and not the result.
    EXPECT_EQ(-1, at);
    EXPECT_EQ(E_POINTER, alone->get_StatusFieldIndex(nullptr));

    // The bare fields are OBJECTID, Shape and Element at 0, 1 and 2, hence 2 for the element and
    // -1 for the three fields that are absent.
    ComPtr<IFeatureClass> fc = CreateClass(u"Bare", Version2Properties().get(), NewBareFields().get());
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    struct Case {
        HRESULT (STDMETHODCALLTYPE IAnnotationClassExtension::*get)(LONG*);
        LONG expected;
    };
    for (const Case& c : {Case{&IAnnotationClassExtension::get_ElementFieldIndex, 2},
                          Case{&IAnnotationClassExtension::get_FeatureIDFieldIndex, -1},
                          Case{&IAnnotationClassExtension::get_AnnotationClassIDFieldIndex, -1},
                          Case{&IAnnotationClassExtension::get_StatusFieldIndex, -1}}) {
        EXPECT_EQ(S_OK, (e.get()->*c.get)(&at));
        EXPECT_EQ(c.expected, at);
    }
    // A "Status" field added later is not seen: -1 was cached, and
    // ResetFieldIndexes keeps the four cached indexes.
    EXPECT_EQ(S_OK, QueryAs<IClass>(fc.get())->AddField(NewField(u"Status", keloFieldTypeSmallInteger).get()));
    EXPECT_EQ(S_OK, QueryAs<IAnnoClassAdmin3>(e.get())->ResetFieldIndexes());
    EXPECT_EQ(S_OK, e->get_StatusFieldIndex(&at));
    // Anyone who adds a standard field to a live class can't count on this object to find it.
    EXPECT_EQ(-1, at);
    EXPECT_EQ(S_OK, QueryAs<IAnnoBaseImpl>(e.get())->get_FeatureIDFieldIndex(&at));
    EXPECT_EQ(-1, at);
}

// ---------------------------------------------------------------- inspector
TEST_F(ClassExtension, TheInspectorIsAggregatedOnFirstQueryAndItsFailureAnswered) {
    ComPtr<IAnnotationClassExtension> e = NewExtension();
    {
        // The inspector is created when one of its interfaces is first asked for, so a failure
        // shows in QueryInterface, with its own code instead of E_NOINTERFACE.
        ScopedFailingClass failing(CLSID_AnnotationInspector, 0, E_OUTOFMEMORY);
        ComPtr<IUnknown> p;
        EXPECT_EQ(E_OUTOFMEMORY, e->QueryInterface(IID_IObjectInspectorExtension, p.out()));
        EXPECT_FALSE(p);
    }
    for (const IID* iid : {&IID_IObjectInspector, &IID_IObjectInspectorExtension, &IID_IObjectInspectorProperties}) {
        ComPtr<IUnknown> p;
        // The same extension succeeds now, so the earlier failure wasn't remembered.
        ASSERT_EQ(S_OK, e->QueryInterface(*iid, p.out()));
        // Its interfaces lead back to the extension.
        ComPtr<IAnnotationClassExtension> back;
        EXPECT_EQ(S_OK, p->QueryInterface(IID_IAnnotationClassExtension, back.out()));
        // COM requires this of an aggregated object: its interfaces answer QueryInterface through
        // the outer one, so a caller can't tell that two objects are involved.
        EXPECT_EQ(e.get(), back.get());
    }
}

// ---------------------------------------------------------------- symbols
TEST_F(ClassExtension, SymbolsAreHandedOutAsCopies) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    ComPtr<ISymbol> a, b;
    ASSERT_EQ(S_OK, e->get_Symbol(0, &a));
    ASSERT_EQ(S_OK, e->get_Symbol(0, &b));
    // Two calls give two objects that are equal in value, so a caller may change the symbol it
    // gets without touching the one in the collection.
    EXPECT_NE(a.get(), b.get());
    VARIANT_BOOL equal = VARIANT_FALSE;
    QueryAs<IClone>(a.get())->IsEqual(QueryAs<IClone>(b.get()).get(), &equal);
    EXPECT_EQ(VARIANT_TRUE, equal);
    ISymbol* untouched = reinterpret_cast<ISymbol*>(8);
    EXPECT_EQ(S_FALSE, e->get_Symbol(3, &untouched));
    // For an id that isn't there the out pointer is left alone, not cleared. 8 stands for whatever
    // the caller had in it, so callers must start from null or test for S_FALSE.
    EXPECT_EQ(reinterpret_cast<ISymbol*>(8), untouched);
    EXPECT_EQ(E_POINTER, e->get_Symbol(0, nullptr));
    // The answer is the same with no symbol collection at all.
    EXPECT_EQ(S_FALSE, NewExtension()->get_Symbol(0, &untouched));
}

// ---------------------------------------------------------------- reference-scale display
WKSEnvelope VisibleOf(IDisplay* display) {
    ComPtr<IDisplayTransformation> t;
    EXPECT_EQ(S_OK, display->get_DisplayTransformation(&t));
    ComPtr<IEnvelope> e;
    EXPECT_EQ(S_OK, t->get_VisibleBounds(&e));
    return CoordsOf(e.get());
}

TEST_F(ClassExtension, AProjectedClassIsCutToTheFrameAtItsReferenceScale) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnotationClassExtension2> e = ExtensionOf<IAnnotationClassExtension2>(fc.get());
    ComPtr<IDisplay> display;
    ASSERT_EQ(S_OK, e->GetReferenceScaleTransformation(nullptr, &display));
    // 214748364 / 300 inches at 1:1000, in metres: 18182028 after rounding.
    const double half = std::llround(1000 * 214748364.0 / 300.0 * 0.0254) / 2.0;
    // Checks the worked number itself, so that a slip in the formula above can't pass unnoticed;
    // half is 9,091,014.
    EXPECT_EQ(18182028.0, 2 * half);
    // The domain is 20,000,000 wide and the frame at this scale only 18,182,028, so the frame
    // decides. With no element given it is centred on the middle of the domain, (0, 0).
    EXPECT_EQ((WKSEnvelope{-half, -half, half, half}), VisibleOf(display.get()));
    ComPtr<IDisplayTransformation> t;
    display->get_DisplayTransformation(&t);
    double scale = 0, resolution = 0;
    t->get_ReferenceScale(&scale);
    EXPECT_EQ(1000, scale);
    t->get_Resolution(&resolution);
    EXPECT_EQ(300, resolution);
    RECT frame{};
    t->get_DeviceFrame(&frame);
    EXPECT_EQ(214748364, frame.right);
    EXPECT_EQ(214748364, frame.bottom);
    ComPtr<ISpatialReference> held;
    t->get_SpatialReference(&held);
    // The display uses the very reference the class was created with, not a copy.
    EXPECT_EQ(reference_.get(), held.get());

    // Cached: the same display again, now centred on a given element.
    ComPtr<IDisplay> again;
    ComPtr<IElement> element = NewTextElement(u"x", 5000, -3000);
    ASSERT_EQ(S_OK, e->GetReferenceScaleTransformation(element.get(), &again));
    EXPECT_EQ(display.get(), again.get());
    // The size stays and the centre moves: XMin is 5000 - 9,091,014 = -9,086,014. As the display
    // is shared, the pointer taken earlier now shows these bounds too, so a caller should ask
    // again before each use.
    EXPECT_EQ((WKSEnvelope{5000 - half, -3000 - half, 5000 + half, -3000 + half}), VisibleOf(again.get()));
    ComPtr<IDisplay> plain;
    ASSERT_EQ(S_OK, ExtensionOf(fc.get())->get_ReferenceScaleTransformation(&plain));
    EXPECT_EQ(display.get(), plain.get());
    EXPECT_EQ(E_POINTER, e->GetReferenceScaleTransformation(nullptr, nullptr));
}

TEST_F(ClassExtension, AGeographicClassUsesItsDomainAndAnElementDoesNotMoveIt) {
    // Replaced before the class is made, since CreateClass hands reference_ to the workspace. Only
    // the projected flag differs; the domain is the same.
    reference_ = ProjectedMetres(false);
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnotationClassExtension2> e = ExtensionOf<IAnnotationClassExtension2>(fc.get());
    ComPtr<IDisplay> display;
    ComPtr<IElement> element = NewTextElement(u"x", 5000, -3000);
    ASSERT_EQ(S_OK, e->GetReferenceScaleTransformation(element.get(), &display));
    // The whole domain, neither cut to the scale of 1000 nor centred on (5000, -3000).
    EXPECT_EQ((WKSEnvelope{-1e7, -1e7, 1e7, 1e7}), VisibleOf(display.get()));
}

TEST_F(ClassExtension, ReferenceScalesThatGiveNoSizeCutNothing) {
    // Scale 0, a NaN, an infinite and a huge scale: the domain alone; a scale
    // above 118,000 in metres (beyond 32 bits) still cuts.
    struct Case {
        double scale;
        double side;
    };
    // Finite by itself, but multiplied by the frame size it exceeds the largest double, so the
    // side overflows to infinity.
    const double kHuge = std::numeric_limits<double>::max() / 10;
    // A side of 2e7 is a mark for "the whole domain". The last side is 3,636,405,630 metres, more
    // than a signed 32-bit number holds.
    const Case cases[] = {{0, 2e7},
                          {std::numeric_limits<double>::quiet_NaN(), 2e7},
                          {std::numeric_limits<double>::infinity(), 2e7},
                          {kHuge, 2e7},
                          {200000, double(std::llround(200000 * 214748364.0 / 300.0 * 0.0254))}};
    for (const Case& c : cases) {
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<ISpatialReferenceSetup> wide = QueryAs<ISpatialReferenceSetup>(reference_.get());
        // Widened to a side of 2e10, because a side of 3.6e9 would not fit into the usual 2e7 and
        // the last case could not show a cut.
        wide->SetDomain(-1e10, 1e10, -1e10, 1e10);
        ComPtr<IFeatureClass> fc = CreateClass(u"Anno", Version2Properties(nullptr, c.scale).get());
        ComPtr<IDisplay> display;
        ASSERT_EQ(S_OK, ExtensionOf(fc.get())->get_ReferenceScaleTransformation(&display)) << c.scale;
        WKSEnvelope v = VisibleOf(display.get());
        // The mark 2e7 is translated into the real width of the widened domain; the other side is
        // compared as it stands.
        EXPECT_EQ(c.side == 2e7 ? 2e10 : c.side, v.XMax - v.XMin) << c.scale;
    }
}

TEST_F(ClassExtension, NoClassOrNoReferenceGivesNoDisplay) {
    ComPtr<IDisplay> display;
    // This extension never had Init, so it has neither a class nor a reference to build a display
    // from. The answer is E_FAIL, not S_OK with a null display.
    EXPECT_EQ(E_FAIL, NewExtension()->get_ReferenceScaleTransformation(&display));
    EXPECT_FALSE(display);
}

}  // namespace
}  // namespace grivex::test
