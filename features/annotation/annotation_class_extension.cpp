/*
 * Gives an annotation feature class its settings, symbols, field positions, drawing and feature
 * records. Init reads the settings from a property set into members, which the getters, drawing
 * and loading work from; UpdateProperties writes them back to the set and has the class store it.
 * The class is a plain pointer, valid from Init to Shutdown. Without an override symbol, drawing
 * tries the compact form stored in the row first and turns to the feature's element when that form
 * does not serve. Drawing and loading share one working element and one cached spatial reference.
 */
#include "features/annotation/annotation_class_extension.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "features/annotation/class_extension_support.h"
#include "features/annotation/symbol_helpers.h"
#include "framework/value_object.h"
#include "grivex_strings.h"
#include "platform/pendrow.h"

namespace grivex {

namespace {

// These names are part of the stored form: ReadProperties looks for them and UpdateProperties
// writes them. A changed spelling would no longer find the settings of classes already stored.
constexpr const WCHAR* kSourceFeatureClass = u"SourceFeatureClass";
constexpr const WCHAR* kAnnoProperties = u"AnnoProperties";
constexpr const WCHAR* kVersion = u"Version";
constexpr const WCHAR* kAutoCreate = u"AutoCreate";
constexpr const WCHAR* kReferenceScale = u"ReferenceScale";
constexpr const WCHAR* kSymbolCollection = u"SymbolCollection";
constexpr const WCHAR* kUpdateOnShapeChange = u"UpdateOnShapeChange";
constexpr const WCHAR* kRequireSymbolID = u"RequireSymbolID";
constexpr const WCHAR* kAllowSymbolOverrides = u"AllowSymbolOverrides";
constexpr const WCHAR* kOverposterProperties = u"OverposterProperties";


// Drops the failure code and returns null when the object cannot be made, so callers test the
// pointer. Places that must report the cause call TsCreateInstance themselves.
template <class I>
ComPtr<I> Make(REFCLSID clsid) {
    ComPtr<I> made;
    TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), made.out());
    return made;
}

// A property of the set, when it is there.
bool Property(IPropertySet* set, const WCHAR* name, Variant* value) {
    BString key(name);
    return key && SUCCEEDED(set->GetProperty(key, value));
}
// A flag as the set holds it, 16-bit and as given.
VARIANT_BOOL FlagOf(const Variant& value, VARIANT_BOOL fallback) {
    // A true VARIANT_BOOL is -1, but no value is brought to that form here: an integer 1 stays 1.
    // The conversion works on a copy to leave the caller's value as it was, and the fallback
    // serves values that do not convert.
    if (value.vt == VT_BOOL) return value.boolVal;
    Variant v(value);
    if (FAILED(v.ChangeType(VT_I2))) return fallback;
    return VARIANT_BOOL(v.iVal);
}
// A value of another type and a null pointer both give an empty result. IDispatch derives from
// IUnknown, so punkVal serves for either type. The result has to outlive the variant, which
// ReadProperties clears right afterwards.
ComPtr<IUnknown> ObjectOf(const Variant& value) {
    if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal) return ComPtr<IUnknown>(value.punkVal);
    return {};
}
// The variant releases its pointer when cleared, hence the AddRef. A null object still gives a
// VT_UNKNOWN value: the key is then present in the set but empty, which satisfies the test for
// required keys in ReadProperties, and ObjectOf reads it as none.
Variant ObjectValue(IUnknown* object) {
    Variant v;
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    if (object) object->AddRef();
    return v;
}
// The 16 bits go in unchanged, so FlagOf gets back the same number from such a value.
Variant FlagValue(VARIANT_BOOL flag) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = flag;
    return v;
}

}  // namespace

// Holds what ReadProperties finds until SetProperties takes it over. Objects stay plain IUnknown
// here and are asked for their real interface in SetProperties. The initial values matter for sets
// below version 2, whose later keys are not read: their three flags stay 0.
struct AnnotationFeatureClassExtension::Properties {
    String sourceClass;
    ComPtr<IUnknown> labelClasses;
    SHORT version = 0;
    bool autoCreate = true;
    ComPtr<IUnknown> referenceScale, symbols, overposter;
    VARIANT_BOOL updateOnShapeChange = 0, requireSymbolId = 0, allowSymbolOverrides = 0;
};

// ---------------------------------------------------------------- construction
AnnotationFeatureClassExtension::AnnotationFeatureClassExtension(IUnknown* outer) : ComClass(outer) {
    // A failure to make either object is not reported here. The member stays null and is tested
    // later, by DrawCompact and LoadFeature for the element and by ApplySubstitution for the
    // collection.
    TsCreateInstance(CLSID_TextElement, nullptr, CLSCTX_INPROC_SERVER, IID_ISymbolCollectionElement,
                     drawingElement_.out());
    workingSymbols_ = Make<ISymbolCollection>(CLSID_SymbolCollectionClass);
    BuildSelectionSymbol();
}

AnnotationFeatureClassExtension::~AnnotationFeatureClassExtension() = default;

// A fill drawn as its outline only: no fill colour, an outline of the
// default colour.
void AnnotationFeatureClassExtension::BuildSelectionSymbol() {
    selectionSymbol_ = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    if (!selectionSymbol_) return;
    ComPtr<IColor> none = Make<IColor>(CLSID_RgbColor);
    if (none) {
        none->put_NoColor(VARIANT_TRUE);
        selectionSymbol_->put_Color(none.get());
    }
    ComPtr<ILineSymbol> outline;
    selectionSymbol_->get_Outline(&outline);
    if (!outline) outline = Make<ILineSymbol>(CLSID_LineSymbol);
    SetDefaultSymbolColor(outline.get());
    // The outline is put back so that its colour counts whether get_Outline gave the symbol's own
    // line or a copy, and also when the line was newly made.
    selectionSymbol_->put_Outline(outline.get());
}

HRESULT AnnotationFeatureClassExtension::QueryOwnInterface(REFIID riid, void** ppv) {
    // This id is answered with the IAnnotationClassExtension pointer, so a caller asking for
    // IAnnoClass uses that interface's method table. All other ids go to the base class.
    if (riid == IID_IAnnoClass) {
        *ppv = As<IAnnotationClassExtension>();
        return S_OK;
    }
    return ComClass::QueryOwnInterface(riid, ppv);
}

HRESULT AnnotationFeatureClassExtension::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    // These three interfaces belong to the inner inspector, which is made at the first request for
    // one of them. Any other id is refused without creating it.
    if (riid != IID_IObjectInspector && riid != IID_IObjectInspectorExtension && riid != IID_IObjectInspectorProperties)
        return E_NOINTERFACE;
    HRESULT hr = EnsureInspector();
    if (FAILED(hr)) return hr;
    return inspector_->QueryInterface(riid, ppv);
}

// The inspector is aggregated, with this object's controlling unknown as its outer, so the
// interfaces it hands out belong to the same COM identity. A success that brings no object is
// turned into a failure because QueryAggregatedInterface calls through the pointer at once.
HRESULT AnnotationFeatureClassExtension::EnsureInspector() {
    if (inspector_) return S_OK;
    HRESULT hr = TsCreateInstance(CLSID_AnnotationInspector, ControllingUnknown(), CLSCTX_INPROC_SERVER,
                                  IID_IUnknown, inspector_.out());
    if (SUCCEEDED(hr) && !inspector_) hr = E_UNEXPECTED;
    return hr;
}

// ---------------------------------------------------------------- Init and Shutdown
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::Init(IClassHelper* helper, IPropertySet* properties) {
    if (!helper) return E_POINTER;
    ComPtr<IClass> objectClass;
    helper->get_Class(&objectClass);
    featureClass_ = QueryAs<IFeatureClass>(objectClass.get()).get();  // held by the class, not here
    // Without a set the members keep the values they have and Init still succeeds;
    // UpdateProperties makes a set when it first needs one.
    if (properties) {
        Properties read;
        HRESULT hr = ReadProperties(properties, &read);
        if (FAILED(hr)) return hr;
        // Kept aside because read is given away in the next call, while BuildFromAnnoProperties
        // may still look for a reference scale on this very object.
        ComPtr<IUnknown> labelObject = read.labelClasses;
        SetProperties(std::move(read));
        // This has to follow SetProperties, since it fills in the symbols and the scale that were
        // left null there.
        if (version_ < 2) BuildFromAnnoProperties(labelObject.get());
        referenceUnits_ = GetSpatialReferenceUnits();
    }
    // The caller's set is held itself, so UpdateProperties later writes into this same object.
    properties_ = properties;
    // The field map is given this object, so it is set up after the settings it can ask for are in
    // place.
    fieldMap_.Init(As<IAnnotationClassExtension>(), featureClass_);
    return S_OK;
}

// Every key of the table, in its order; a missing required key fails
// before anything is kept.
HRESULT AnnotationFeatureClassExtension::ReadProperties(IPropertySet* set, Properties* read) {
    return GuardAlloc([&] {
        Variant v;
        if (!Property(set, kSourceFeatureClass, &v)) return E_FAIL;
        // The key must be there, but its value need not be usable: one that does not convert to
        // text leaves the name empty and reading goes on.
        if (v.vt == VT_BSTR) read->sourceClass = TextOfBstr(v.bstrVal);
        else if (SUCCEEDED(v.ChangeType(VT_BSTR))) read->sourceClass = TextOfBstr(v.bstrVal);
        // One variant serves all keys, so it is cleared before each further read and no earlier
        // value is left in it.
        v.Clear();
        if (!Property(set, kAnnoProperties, &v)) return E_FAIL;
        read->labelClasses = ObjectOf(v);
        v.Clear();
        // A version that is missing or does not convert stays 0 and so counts as the oldest form.
        // With the limits below, -1 becomes 0 and 40000 becomes 32767.
        if (Property(set, kVersion, &v) && SUCCEEDED(v.ChangeType(VT_I4))) {
            // A negative version is an old form; beyond 16 bits, the newest.
            read->version = SHORT(std::clamp<LONG>(v.lVal, 0, SHRT_MAX));
        }
        v.Clear();
        if (Property(set, kAutoCreate, &v)) read->autoCreate = FlagOf(v, VARIANT_TRUE) != 0;
        // Leaving with success here makes Init go on to BuildFromAnnoProperties, which derives the
        // symbols and the scale.
        if (read->version < 2) return S_OK;  // the other keys count as empty
        v.Clear();
        if (!Property(set, kReferenceScale, &v)) return E_FAIL;
        read->referenceScale = ObjectOf(v);
        v.Clear();
        if (!Property(set, kSymbolCollection, &v)) return E_FAIL;
        read->symbols = ObjectOf(v);
        v.Clear();
        // From version 2 on a missing flag has a meaning of its own: true for shape updates and
        // symbol overrides, false for the required symbol ID. This differs from older versions,
        // where all three are 0.
        read->updateOnShapeChange = Property(set, kUpdateOnShapeChange, &v) ? FlagOf(v, VARIANT_TRUE) : VARIANT_TRUE;
        v.Clear();
        read->requireSymbolId = Property(set, kRequireSymbolID, &v) ? FlagOf(v, VARIANT_FALSE) : VARIANT_FALSE;
        v.Clear();
        read->allowSymbolOverrides =
            Property(set, kAllowSymbolOverrides, &v) ? FlagOf(v, VARIANT_TRUE) : VARIANT_TRUE;
        v.Clear();
        // A missing key gets a default object, whereas a key that is present without an object
        // leaves the class with none.
        if (Property(set, kOverposterProperties, &v)) {
            read->overposter = ObjectOf(v);
        } else {
            read->overposter = Make<IUnknown>(CLSID_DefaultOverposterProperties);
        }
        return S_OK;
    });
}

// Asks each object for the interface the class works with; one that lacks it becomes null, the
// same as an absent one, and causes no failure. All these members are overwritten, also by null,
// so a second Init with a set does not mix old and new settings.
void AnnotationFeatureClassExtension::SetProperties(Properties&& read) {
    sourceClass_ = std::move(read.sourceClass);
    labelClasses_ = QueryAs<IAnnotateLayerPropertiesCollection2>(read.labelClasses.get());
    version_ = read.version;
    autoCreate_ = read.autoCreate;
    referenceScale_ = QueryAs<IGraphicsLayerScale>(read.referenceScale.get());
    symbols_ = QueryAs<ISymbolCollection>(read.symbols.get());
    requireSymbolId_ = read.requireSymbolId;
    allowSymbolOverrides_ = read.allowSymbolOverrides;
    updateOnShapeChange_ = read.updateOnShapeChange;
    overposter_ = QueryAs<IOverposterProperties>(read.overposter.get());
}

// Version 0 and 1 classes keep neither symbol collection nor reference
// scale: both come from the label classes.
void AnnotationFeatureClassExtension::BuildFromAnnoProperties(IUnknown* labelObject) {
    if (!symbols_ && labelClasses_) {
        symbols_ = Make<ISymbolCollection>(CLSID_SymbolCollectionClass);
        LONG count = 0;
        labelClasses_->get_Count(&count);
        // The loop tests symbols_ as well because Make may have returned null.
        for (LONG i = 0; symbols_ && i < count; ++i) {
            ComPtr<IAnnotateLayerProperties> item;
            LONG classId = 0;
            labelClasses_->QueryItem(i, &item, &classId);
            ComPtr<ILabelEngineLayerProperties> engine = QueryAs<ILabelEngineLayerProperties>(item.get());
            ComPtr<ITextSymbol> text;
            if (engine) engine->get_Symbol(&text);
            // The symbol's ID is the position in the collection, not the class ID that QueryItem
            // returns: the third label class gets ID 2. A label class without a symbol still gets
            // an entry, with a null symbol, which ApplySubstitution passes over.
            symbols_->putref_Symbol(i, QueryAs<ISymbol>(text.get()).get());
        }
    }
    // The scale comes from the first source that has one: the object already held, then the stored
    // label object if it answers IGraphicsLayerScale itself, then a new object filled from the
    // first label class.
    if (referenceScale_) return;
    referenceScale_ = QueryAs<IGraphicsLayerScale>(labelObject);
    if (referenceScale_) return;
    referenceScale_ = Make<IGraphicsLayerScale>(CLSID_GraphicsLayerScale);
    if (!referenceScale_) return;
    if (!labelClasses_) {
        referenceScale_->put_ReferenceScale(0.0);
        return;
    }
    LONG count = 0;
    labelClasses_->get_Count(&count);
    // With an empty collection the new scale object keeps its own initial values. With no
    // collection at all, the branch above sets the scale to 0.
    if (count < 1) return;
    ComPtr<IAnnotateLayerProperties> first;
    LONG classId = 0;
    labelClasses_->QueryItem(0, &first, &classId);
    double scale = 0.0;
    LONG units = 0;
    // A first label class without scale properties leaves both numbers at 0, and these zeros are
    // then put into the scale object.
    if (ComPtr<ILabelClassScaleProperties> s = QueryAs<ILabelClassScaleProperties>(first.get())) {
        s->get_ReferenceScale(&scale);
        s->get_Units(&units);
    }
    referenceScale_->put_ReferenceScale(scale);
    referenceScale_->put_Units(units);
}

// The answer 0 stands for units that cannot be had. get_ReferenceScaleUnits then falls back on the
// units kept with the reference scale.
LONG AnnotationFeatureClassExtension::GetSpatialReferenceUnits() {
    ComPtr<IClassSpatialReference> c = QueryAs<IClassSpatialReference>(featureClass_);
    ComPtr<ISpatialReference> reference;
    if (!c || FAILED(c->get_SpatialReference(&reference)) || !reference) return 0;
    return LookupUnitCode(reference.get());
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::Shutdown() {
    // Init took no reference on the class, so there is none to give back. Later calls that need
    // the class test this pointer: UpdateProperties fails, and FieldIndex answers -1 for a field
    // not yet looked up.
    featureClass_ = nullptr;
    return S_OK;
}

// ---------------------------------------------------------------- properties
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_FeatureClass(IUnknown** featureClass) {
    return GetRef(static_cast<IUnknown*>(featureClass_), featureClass);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_AnnoProperties(IAnnotateLayerPropertiesCollection** properties) {
    if (!properties) return E_POINTER;
    *properties = nullptr;
    // The member is held under the newer interface, so the older one is asked for, which also
    // gives the caller its own reference. A class without label classes answers S_OK with a null
    // pointer.
    if (labelClasses_) labelClasses_->QueryInterface(IID_IAnnotateLayerPropertiesCollection, reinterpret_cast<void**>(properties));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_Version(SHORT* version) { return GetValue(version_, version); }

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_AutoCreate(VARIANT_BOOL* autoCreate) {
    return GetValue(autoCreate_ ? VARIANT_TRUE : VARIANT_FALSE, autoCreate);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_AutoCreate(VARIANT_BOOL autoCreate) {
    // Any nonzero value counts as true, so a 1 put here reads back as VARIANT_TRUE, which is -1.
    autoCreate_ = autoCreate != 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_UpdateOnShapeChange(VARIANT_BOOL* update) {
    return GetValue(updateOnShapeChange_, update);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_UpdateOnShapeChange(VARIANT_BOOL update) {
    return PutValue(updateOnShapeChange_, update);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_RequireSymbolID(VARIANT_BOOL* require) {
    return GetValue(requireSymbolId_, require);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_RequireSymbolID(VARIANT_BOOL require) {
    return PutValue(requireSymbolId_, require);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_AllowSymbolOverrides(VARIANT_BOOL* allow) {
    return GetValue(allowSymbolOverrides_, allow);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_AllowSymbolOverrides(VARIANT_BOOL allow) {
    return PutValue(allowSymbolOverrides_, allow);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_OverposterProperties(IOverposterProperties** properties) {
    if (!properties) return E_POINTER;
    *properties = nullptr;
    if (!overposter_) return S_OK;
    return overposter_->QueryInterface(IID_IOverposterProperties, reinterpret_cast<void**>(properties));
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::putref_AnnoProperties(IAnnotateLayerPropertiesCollection* properties) {
    // Null is refused, so the label classes can be replaced through this call but not removed.
    if (!properties) return E_POINTER;
    return CopyOf<IAnnotateLayerPropertiesCollection2>(properties, labelClasses_);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::putref_OverposterProperties(IOverposterProperties* properties) {
    if (!properties) return E_POINTER;
    return CopyOf<IOverposterProperties>(properties, overposter_);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::putref_SymbolCollection(ISymbolCollection* symbols) {
    if (!symbols) return E_POINTER;
    // The caller's collection itself is kept, so changes made to it later show up here too. The
    // symbols prepared by ApplySubstitution are not rebuilt by this; put_SubstituteType has to be
    // called again for that.
    if (symbols != symbols_.get()) symbols_ = symbols;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_ReferenceScale(double scale) {
    // The scale object is made by whichever of this call and put_ReferenceScaleUnits comes first,
    // so scale and units can be put in either order.
    if (!referenceScale_) {
        HRESULT hr = TsCreateInstance(CLSID_GraphicsLayerScale, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGraphicsLayerScale, referenceScale_.out());
        if (FAILED(hr)) return hr;
        if (!referenceScale_) return E_UNEXPECTED;
    }
    referenceScale_->put_ReferenceScale(scale);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_ReferenceScaleUnits(LONG units) {
    if (!referenceScale_) {
        HRESULT hr = TsCreateInstance(CLSID_GraphicsLayerScale, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGraphicsLayerScale, referenceScale_.out());
        if (FAILED(hr)) return hr;
        if (!referenceScale_) return E_UNEXPECTED;
    }
    // This value shows in get_ReferenceScaleUnits just while referenceUnits_ is 0; units found
    // from the class's spatial reference take its place.
    referenceScale_->put_Units(units);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ResetFieldIndexes() {
    fieldMap_.Init(As<IAnnotationClassExtension>(), featureClass_);
    return S_OK;
}

// ---------------------------------------------------------------- field indexes
HRESULT AnnotationFeatureClassExtension::FieldIndex(const WCHAR* name, LONG* cached, LONG* index) {
    if (!index) return E_POINTER;
    // In the cache, -2 means that no search has been made yet and -1 that the search found no such
    // field. A field that is absent is therefore remembered as well, and the field list is not
    // searched again for it.
    if (*cached != -2) {
        *index = *cached;
        return S_OK;
    }
    // Without a class nothing is learnt: asked again once there is one.
    *index = -1;
    ComPtr<IFields> fields;
    // Not being able to ask is no error for the caller: it gets S_OK and the index -1, and *cached
    // stays at -2.
    if (!featureClass_ || FAILED(featureClass_->get_Fields(&fields)) || !fields) return S_OK;
    BString key(name);
    LONG found = -1;
    if (key) fields->FindField(key, &found);
    *cached = found;
    *index = found;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_ElementFieldIndex(LONG* index) {
    return FieldIndex(u"Element", &elementIndex_, index);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_FeatureIDFieldIndex(LONG* index) {
    return FieldIndex(u"FeatureID", &featureIdIndex_, index);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_AnnotationClassIDFieldIndex(LONG* index) {
    return FieldIndex(u"AnnotationClassID", &classIdIndex_, index);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_StatusFieldIndex(LONG* index) {
    return FieldIndex(u"Status", &statusIndex_, index);
}

// ---------------------------------------------------------------- UpdateProperties
HRESULT AnnotationFeatureClassExtension::CheckWorkspaceRelease() {
    // An exempt class passes before its workspace is looked at. For the others the release is read
    // once and kept, with -1 standing for not read.
    if (QueryAs<IReleaseCheckExempt>(featureClass_)) return S_OK;
    if (releaseMajor_ == -1) {
        // A class outside a workspace, or a workspace that names no
        // release, is not held back: its release stays unread.
        if (!ReadWorkspaceRelease(featureClass_, &releaseMajor_, &releaseMinor_)) return S_OK;
    }
    // Major releases 0 and 1 are refused and 2 or higher passes. The lower limit keeps a release
    // still at -1 from counting as an old one.
    if (releaseMajor_ >= 0 && releaseMajor_ < 2)
        return ReportError(ANNO_E_OLD_RELEASE, IDS_OLD_RELEASE, IID_IAnnoClass);
    return S_OK;
}

// One label class whose expression parser has the script parser's class ID is enough for true. The
// parser's ID is read through IPersistStream; a label class with no engine properties, no parser
// or no such interface is passed over.
bool AnnotationFeatureClassExtension::AnnoPropertiesNeedVersion3(IAnnotateLayerPropertiesCollection* labelClasses) {
    LONG count = 0;
    if (!labelClasses || FAILED(labelClasses->get_Count(&count)) || count < 1) return false;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IAnnotateLayerProperties> item;
        labelClasses->QueryItem(i, &item, nullptr, nullptr);
        ComPtr<ILabelEngineLayerProperties> engine = QueryAs<ILabelEngineLayerProperties>(item.get());
        ComPtr<IUnknown> parser;
        if (engine) engine->get_ExpressionParser(&parser);
        ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(parser.get());
        CLSID clsid = CLSID_NULL;
        if (persist && SUCCEEDED(persist->GetClassID(&clsid)) && clsid == CLSID_ScriptExpressionParser) return true;
    }
    return false;
}

// The ten keys go into the held set in their order; the first key the set
// refuses ends the update with its failure and nothing is stored, so the
// class is never given a set lacking a key it cannot be opened without.
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::UpdateProperties() {
    if (!featureClass_) return E_FAIL;
    HRESULT hr = CheckWorkspaceRelease();
    if (FAILED(hr)) return hr;
    return GuardAlloc([&]() -> HRESULT {
        // The version is raised before the values are gathered, so the set receives 3 and not the
        // older number. Without a script parser the version stays as it was, for example 1.
        if (labelClasses_ && version_ < 3 &&
            AnnoPropertiesNeedVersion3(QueryAs<IAnnotateLayerPropertiesCollection>(labelClasses_.get()).get()))
            version_ = 3;
        // Each object value holds a reference of its own while the loop below runs. A null member
        // is still written, as an empty object value, so that a required key does not go missing.
        const std::pair<const WCHAR*, Variant> values[] = {
            {kSourceFeatureClass, Variant(sourceClass_.c_str())},
            {kAnnoProperties, ObjectValue(labelClasses_.get())},
            {kVersion, Variant(version_)},
            {kAutoCreate, FlagValue(autoCreate_ ? VARIANT_TRUE : VARIANT_FALSE)},
            {kReferenceScale, ObjectValue(referenceScale_.get())},
            {kSymbolCollection, ObjectValue(symbols_.get())},
            {kUpdateOnShapeChange, FlagValue(updateOnShapeChange_)},
            {kRequireSymbolID, FlagValue(requireSymbolId_)},
            {kAllowSymbolOverrides, FlagValue(allowSymbolOverrides_)},
            {kOverposterProperties, ObjectValue(overposter_.get())},
        };
        // There is no set yet when Init was called without one.
        if (!properties_) {
            HRESULT made = TsCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertySet,
                                            properties_.out());
            if (FAILED(made)) return made;
            if (!properties_) return E_FAIL;
        }
        for (const auto& [name, value] : values) {
            BString key(name);
            if (!key) return E_OUTOFMEMORY;
            HRESULT put = properties_->SetProperty(key, value);
            if (FAILED(put)) return put;
        }
        // For an exempt class the held set is now up to date, and it is not handed on for storing.
        if (QueryAs<IReleaseCheckExempt>(featureClass_)) return S_OK;
        ComPtr<IClassPropertiesEdit> edit = QueryAs<IClassPropertiesEdit>(featureClass_);
        if (!edit) return E_FAIL;
        // The caller learns that storing failed but not why: each failure code becomes E_FAIL.
        return SUCCEEDED(edit->StoreExtensionProperties(properties_.get())) ? S_OK : E_FAIL;
    });
}

// ---------------------------------------------------------------- field map
HRESULT AnnotationFeatureClassExtension::ReportFieldError(HRESULT hr) {
    // The listed codes are reported together with a message of their own. Any other result,
    // success included, comes back unchanged, so callers can pass every result of the field map
    // through here.
    UINT id = 0;
    switch (hr) {
        case ANNO_E_NULL_VALUE: id = IDS_ANNO_NULL_VALUE; break;
        case ANNO_E_INVALID_FONT_NAME: id = IDS_ANNO_INVALID_FONT_NAME; break;
        case ANNO_E_INVALID_FONT_SIZE: id = IDS_ANNO_INVALID_FONT_SIZE; break;
        case ANNO_E_INVALID_ANGLE: id = IDS_ANNO_INVALID_ANGLE; break;
        case ANNO_E_OVERRIDES_NOT_ALLOWED: id = IDS_ANNO_OVERRIDES_NOT_ALLOWED; break;
        case ANNO_E_INVALID_SYMBOL_ID: id = IDS_ANNO_INVALID_SYMBOL_ID; break;
        default: return hr;
    }
    return ReportError(hr, id, IID_IAnnoClass);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::UpdateFieldsFromElement(IElement* element, IRow* row) {
    ComPtr<ITextElement> text = QueryAs<ITextElement>(element);
    return ReportFieldError(fieldMap_.ApplyRowToElement(text.get(), row, false));
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::OnCreate(IObject* object) {
    // This call and OnChange differ just in the flag: false for a new row, true for one that has
    // changed.
    return ReportFieldError(fieldMap_.OnRowChanged(object, false));
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::OnDelete(IObject*) { return S_OK; }
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::OnChange(IObject* object) {
    return ReportFieldError(fieldMap_.OnRowChanged(object, true));
}

// ---------------------------------------------------------------- IFeatureClassEdit
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_CanEditWithProjection(VARIANT_BOOL* can) {
    return GetValue(VARIANT_BOOL(VARIANT_TRUE), can);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_HasCustomDraw(VARIANT_BOOL* has) {
    return GetValue(VARIANT_BOOL(VARIANT_FALSE), has);
}

// ---------------------------------------------------------------- symbols and reference scale
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_SymbolCollection(ISymbolCollection** symbols) {
    return GetRef(symbols_, symbols);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_Symbol(LONG id, ISymbol** symbol) {
    if (!symbol) return E_POINTER;
    // A missing collection and an unknown ID are both answered with S_FALSE, and *symbol is not
    // written then. S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK before using
    // the symbol.
    if (!symbols_) return S_FALSE;
    ComPtr<ISymbol> held;
    if (FAILED(symbols_->get_Symbol(id, &held)) || !held) return S_FALSE;
    ComPtr<ISymbol> copy;
    // The caller receives what CopyOf makes and not the pointer held by the collection.
    HRESULT hr = CopyOf<ISymbol>(held.get(), copy);
    if (FAILED(hr)) return hr;
    *symbol = copy.Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_ReferenceScale(double* scale) {
    if (!scale) return E_POINTER;
    // S_FALSE leaves *scale as the caller set it. Draw and GetReferenceScaleTransformation rely on
    // this: they start from 0 and do not look at the result.
    if (!referenceScale_) return S_FALSE;
    referenceScale_->get_ReferenceScale(scale);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_ReferenceScaleUnits(LONG* units) {
    if (!units) return E_POINTER;
    if (!referenceScale_) return S_FALSE;
    // Units known from the class's spatial reference win over those stored with the scale, which
    // serve when the code is 0.
    if (referenceUnits_ != 0) {
        *units = referenceUnits_;
        return S_OK;
    }
    referenceScale_->get_Units(units);
    return S_OK;
}

HRESULT AnnotationFeatureClassExtension::ClassSpatialReference() {
    // The flag, not the pointer, tells whether the reference has been read, since a successful
    // read may bring null. A failure sets no flag, so the next call tries again.
    if (classReferenceRead_) return S_OK;
    if (!featureClass_) return E_FAIL;
    ComPtr<IClassSpatialReference> c = QueryAs<IClassSpatialReference>(featureClass_);
    if (!c || FAILED(c->get_SpatialReference(&classReference_))) return E_FAIL;
    classReferenceRead_ = true;
    return S_OK;
}

bool AnnotationFeatureClassExtension::EnsureSpatialReference(IUnknown* row) {
    // Fills the same cache as ClassSpatialReference, but by way of the row's own class, so it also
    // works while featureClass_ is null. Whichever of the two succeeds first settles the reference
    // for both.
    if (classReferenceRead_) return true;
    ComPtr<IObject> object = QueryAs<IObject>(row);
    ComPtr<IObjectClass> objectClass;
    if (!object || FAILED(object->get_Class(&objectClass))) return false;
    ComPtr<IClassSpatialReference> c = QueryAs<IClassSpatialReference>(objectClass.get());
    if (!c || FAILED(c->get_SpatialReference(&classReference_))) return false;
    classReferenceRead_ = true;
    return true;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_ReferenceScaleTransformation(IDisplay** display) {
    return GetReferenceScaleTransformation(nullptr, display);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::GetReferenceScaleTransformation(IUnknown* element, IDisplay** display) {
    if (!display) return E_POINTER;
    *display = nullptr;
    HRESULT hr = ClassSpatialReference();
    if (FAILED(hr)) return hr;
    ISpatialReference* reference = classReference_.get();
    ComPtr<ISpatialReference3> reference3 = QueryAs<ISpatialReference3>(reference);
    ComPtr<ISpatialReferenceResolution> resolution = QueryAs<ISpatialReferenceResolution>(reference);
    ComPtr<IProjectedCoordinateSystem> projected = QueryAs<IProjectedCoordinateSystem>(reference);

    // The centre: the middle of the element's envelope in the class's
    // spatial reference.
    bool centred = false;
    // Without an element, or with a reference that answers neither interface, no centre is worked
    // out and the display keeps its present or its default position.
    if (element && (reference3 || projected)) {
        ComPtr<IElement> e = QueryAs<IElement>(element);
        ComPtr<IGeometry> geometry;
        ComPtr<IEnvelope> envelope;
        double x0, y0, x1, y1;
        // The envelope is projected before its coordinates are read, so the centre is in the
        // class's reference even if the element came in another. An envelope from (10, 0) to (30,
        // 8) gives the centre (20, 4). Any failing step leaves centred false and the call goes on.
        if (e && SUCCEEDED(e->get_Geometry(&geometry)) && geometry && SUCCEEDED(geometry->get_Envelope(&envelope)) &&
            envelope && SUCCEEDED(envelope->Project(reference)) &&
            envelope->QueryCoords(&x0, &y0, &x1, &y1) == S_OK) {
            if (!centre_) centre_ = Make<IPoint>(CLSID_Point);
            if (centre_ && SUCCEEDED(centre_->PutCoords((x0 + x1) / 2, (y0 + y1) / 2))) {
                centre_->putref_SpatialReference(reference);
                centred = true;
            }
        }
    }

    // The display is built once and then shared: a later call moves its visible area to the new
    // centre, or leaves it where it is when there is none, and hands out the same object.
    if (referenceDisplay_) {
        if (centred) {
            ComPtr<IDisplayTransformation> t;
            referenceDisplay_->get_DisplayTransformation(&t);
            ComPtr<IEnvelope> visible;
            if (t && SUCCEEDED(t->get_VisibleBounds(&visible)) && visible) {
                t->put_SuspendUpdate(VARIANT_TRUE);
                visible->CenterAt(centre_.get());
                // The moved envelope is put back so that the change takes effect even if
                // get_VisibleBounds gave a copy.
                t->put_VisibleBounds(visible.get());
                t->put_SuspendUpdate(VARIANT_FALSE);
            }
        }
        return referenceDisplay_->QueryInterface(IID_IDisplay, reinterpret_cast<void**>(display));
    }

    double scale = 0;
    LONG units = 0;
    // Both results are ignored on purpose: without a reference scale the two numbers remain 0.
    get_ReferenceScale(&scale);
    get_ReferenceScaleUnits(&units);
    const WKSEnvelope extent = ReferenceScaleExtent(reference, scale, units);

    ComPtr<IEnvelope> envelope;
    hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_INPROC_SERVER, IID_IEnvelope, envelope.out());
    if (FAILED(hr)) return hr;
    envelope->PutCoords(extent.XMin, extent.YMin, extent.XMax, extent.YMax);
    envelope->putref_SpatialReference(reference);
    // The extent is moved before the transformation receives it, so a new display already opens on
    // the element.
    if (centred) envelope->CenterAt(centre_.get());

    ComPtr<IDisplay> made;
    hr = TsCreateInstance(CLSID_DisplayTransformation, nullptr, CLSCTX_INPROC_SERVER, IID_IDisplay, made.out());
    if (FAILED(hr)) return hr;
    ComPtr<IDisplayTransformation> t;
    hr = made->get_DisplayTransformation(&t);
    if (FAILED(hr)) return hr;
    if (!t) return E_FAIL;
    RECT frame{0, 0, kReferenceFrameSide, kReferenceFrameSide};
    // Updates are held back until all settings are in, because they depend on one another and
    // would be worked out from a mixture of old and new values.
    t->put_SuspendUpdate(VARIANT_TRUE);
    t->putref_MapSpatialReference(reference);
    t->put_VisibleBounds(envelope.get());
    t->put_Bounds(envelope.get());
    t->put_DeviceFrame(&frame);
    t->put_Resolution(kReferenceFrameResolution);
    t->put_Units(keloUnits(units));
    // The scale relates the map extent to the size of the frame, so it follows the bounds, the
    // frame, the resolution and the units.
    t->put_Scale(scale);
    t->put_ReferenceScale(scale);
    t->put_SuspendUpdate(VARIANT_FALSE);
    // The display is kept only now, after the last step that can fail, so a failed call leaves
    // nothing half set up for the next one.
    referenceDisplay_ = made;
    return made.CopyTo(display);
}

// ---------------------------------------------------------------- Draw
HRESULT AnnotationFeatureClassExtension::DrawCompact(IStream* stream, LONG mask, ISymbolCollection* symbols,
                                                     IDisplay* display) {
    // One element made in the constructor serves for all features drawn this way, instead of one
    // for each. The stream must stand at the start of the compact data, which in a row's value is
    // just past the 2-byte header.
    if (!drawingElement_) return E_FAIL;
    drawingElement_->put_OverrideFlags2(mask);
    return drawingElement_->DrawCompact(stream, symbols, classReference_.get(), display);
}

HRESULT AnnotationFeatureClassExtension::DrawFromBlob(IDisplay* display, IAnnotationFeature* feature, bool* drawn) {
    *drawn = false;
    // S_OK with *drawn false tells Draw to go on with the feature's element; *drawn true tells it
    // that nothing is left to do. A failure ends Draw as well.
    ComPtr<IFeature> row = QueryAs<IFeature>(feature);
    LONG at = -1;
    get_ElementFieldIndex(&at);
    Variant value;
    if (!row || FAILED(row->get_Value(at, &value)) || value.vt != VT_UNKNOWN) return S_OK;
    ComPtr<IStream> stream = QueryAs<IStream>(value.punkVal);
    SHORT header = 0;
    // The stream belongs to the row's value and may stand anywhere, so it is set to its start
    // before the header is read.
    if (!stream || FAILED(SeekTo(stream.get(), 0)) || FAILED(TsStreamRead(stream.get(), &header))) return S_OK;
    if (header >= 1) return S_OK;  // a saved object: the element draws itself

    HRESULT hr = S_OK;
    // Type 0 draws with the class's own symbols. Types 1 and 2 use workingSymbols_ as
    // ApplySubstitution last filled it, and type 3 uses the caller's collection directly, with the
    // class's symbols as a second try.
    switch (substituteType_) {
        case 0: hr = DrawCompact(stream.get(), 0, symbols_.get(), display); break;
        case 1: hr = DrawCompact(stream.get(), 128, workingSymbols_.get(), display); break;
        case 2: hr = DrawCompact(stream.get(), 0, workingSymbols_.get(), display); break;
        case 3:
            hr = DrawCompact(stream.get(), -1, QueryAs<ISymbolCollection>(substitute3_.get()).get(), display);
            // The first try has moved the stream, so it goes back to offset 2, just past the
            // header. If that fails, hr keeps the seek's failure and the second try is left out.
            if (FAILED(hr) && SUCCEEDED(hr = SeekTo(stream.get(), 2)))
                hr = DrawCompact(stream.get(), 0, symbols_.get(), display);
            break;
        default:
            *drawn = true;  // a type of no meaning draws nothing at all
            return S_OK;
    }
    if (SUCCEEDED(hr)) {
        *drawn = true;
        return S_OK;
    }
    // What cannot be drawn from its symbol shows as its shape's outline.
    ComPtr<IElement> element;
    feature->get_Annotation(&element);
    ComPtr<IGroupSymbolElement> group = QueryAs<IGroupSymbolElement>(element.get());
    if (!group) return E_FAIL;
    LONG id = -1;
    group->get_SymbolID(&id);
    // An element without a symbol ID does not depend on the class's symbols, so it is left to draw
    // itself: *drawn is still false here.
    if (id < 0) return S_OK;
    ComPtr<IGeometry> shape;
    row->get_Shape(&shape);
    display->SetSymbol(QueryAs<ISymbol>(selectionSymbol_.get()).get());
    if (shape) display->DrawPolygon(shape.get());
    *drawn = true;
    return S_OK;
}

bool AnnotationFeatureClassExtension::DrawWithOverrideSymbol(IDisplay* display, IPropertySupport* element,
                                                             IFillSymbol* symbol) {
    if (!element || !symbol) return false;
    // The symbol is applied to a clone, so the feature's own element keeps its look after this
    // drawing.
    ComPtr<IPropertySupport> copy = CloneOf<IPropertySupport>(element);
    if (!copy) return false;
    ComPtr<IUnknown> candidate = QueryAs<IUnknown>(symbol);
    VARIANT_BOOL yes = VARIANT_FALSE;
    copy->Applies(candidate.get(), &yes);
    // The fill symbol itself is offered first. An element that does not take it is offered the
    // colour of the symbol's outline instead, for example a text that can be coloured but not
    // filled. If that does not apply either, false lets Draw show the element unchanged.
    if (!yes) {
        ComPtr<ILineSymbol> outline;
        ComPtr<IColor> color;
        if (FAILED(symbol->get_Outline(&outline)) || !outline || FAILED(outline->get_Color(&color)) || !color)
            return false;
        candidate = QueryAs<IUnknown>(color.get());
        yes = VARIANT_FALSE;
        copy->Applies(candidate.get(), &yes);
        if (!yes) return false;
    }
    VARIANT_BOOL can = VARIANT_FALSE;
    copy->CanApply(candidate.get(), &can);
    if (!can) return false;
    ComPtr<IUnknown> old;
    copy->Apply(candidate.get(), &old);
    ComPtr<IElement> drawn = QueryAs<IElement>(copy.get());
    if (!drawn) return false;
    // The element is drawn between Activate and Deactivate, in the same order as at the end of
    // Draw.
    drawn->Activate(display);
    drawn->Draw(display, nullptr);
    drawn->Deactivate();
    return true;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::Draw(IAnnotationFeature* feature, IDisplay* display,
                                                   ISymbol* overrideSymbol) {
    if (!display) return E_POINTER;
    if (!feature) return E_POINTER;
    double scale = 0;
    get_ReferenceScale(&scale);
    DisplayHelper helper(display, scale);
    // The result is not needed: if no reference can be had, drawing goes on with a null one.
    EnsureSpatialReference(feature);
    // The compact form has no place for an override symbol, so such a call goes straight to the
    // element, as do features of version 0 classes.
    if (!overrideSymbol && QueryAs<IFeature>(feature) && version_ > 0) {
        bool drawn = false;
        if (FAILED(DrawFromBlob(helper.Display(), feature, &drawn))) return E_FAIL;
        if (drawn) return S_OK;
    }
    ComPtr<IElement> element;
    if (FAILED(feature->get_Annotation(&element))) return E_FAIL;
    // A feature without an element is a normal case: nothing is drawn and the call succeeds.
    if (!element) return S_OK;
    if (ComPtr<IGraphicElement> g = QueryAs<IGraphicElement>(element.get()))
        g->putref_SpatialReference(classReference_.get());
    // An override that is not a fill symbol arrives as null, is refused by DrawWithOverrideSymbol,
    // and the element is drawn without it.
    if (overrideSymbol &&
        DrawWithOverrideSymbol(helper.Display(), QueryAs<IPropertySupport>(element.get()).get(),
                               QueryAs<IFillSymbol>(overrideSymbol).get()))
        return S_OK;
    // Reached when the compact form was not used. Type 1 takes its colour from the first
    // substitute object, types 2 and 3 from the second; without that object the element keeps its
    // colour.
    if (substituteType_ >= 1 && substituteType_ <= 3) {
        IUnknown* colour = substituteType_ == 1 ? substitute1_.get() : substitute2_.get();
        ComPtr<ISymbolCollectionElement> e = QueryAs<ISymbolCollectionElement>(element.get());
        if (colour && e) e->putref_Color(QueryAs<IColor>(colour).get());
    }
    element->Activate(helper.Display());
    element->Draw(helper.Display(), nullptr);
    element->Deactivate();
    return S_OK;
}

// ---------------------------------------------------------------- custom-feature records
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::WriteHeader(IStream* stream) {
    // ReadHeader passes the same class ID, so the two must stay in step for written headers to be
    // recognised.
    return WriteCustomFeaturesHeader(stream, kClsid);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ReadHeader(IStream* stream, VARIANT_BOOL* ours) {
    return ReadCustomFeaturesHeader(stream, kClsid, ours);
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::SaveFeature(IStream* stream, IFeature* feature) {
    if (!stream) return E_POINTER;
    ComPtr<IAnnotationFeature> annotation = QueryAs<IAnnotationFeature>(feature);
    if (!annotation) return E_FAIL;
    CustomFeatureRecordWriter record;
    if (FAILED(record.Begin(stream))) return E_FAIL;
    // The feature is brought into the class's reference before it is written, because LoadFeature
    // gives the element that same reference.
    if (ComPtr<IFeatureProject> project = QueryAs<IFeatureProject>(feature)) {
        if (classReferenceRead_ || EnsureSpatialReference(feature)) project->Project(classReference_.get());
    }
    // An element that cannot be read is not stored as none.
    ComPtr<IElement> element;
    if (FAILED(annotation->get_Annotation(&element))) return E_FAIL;
    ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(element.get());
    LONG id = -1;
    if (compact) compact->get_SymbolID(&id);
    // The tag tells LoadFeature which form follows: -1 for the compact one, 1 for a whole saved
    // object. An element with symbol ID 3 is written compact; one with ID -1, or one that does not
    // answer the compact interface, is written whole.
    LONG tag = compact && id != -1 ? -1 : 1;
    if (FAILED(TsStreamWrite(stream, &tag))) return E_FAIL;
    HRESULT hr = tag == -1 ? compact->SaveCompact(stream) : SaveObject(element.get(), stream, FALSE);
    if (FAILED(hr)) return E_FAIL;
    return record.End();
}

// The element is read within its record and the stream left at the
// record's end; a record that claims more than the stream holds, or whose
// element reads past its end, is refused.
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::LoadFeature(IStream* stream, IFeature* feature) {
    if (!stream) return E_POINTER;
    CustomFeatureRecordReader record;
    if (FAILED(record.Begin(stream))) return E_FAIL;
    ComPtr<IAnnotationFeature> annotation = QueryAs<IAnnotationFeature>(feature);
    // A feature of another kind cannot take the element, but its record is still passed over so
    // that the next one can be read.
    if (!annotation) return record.Skip();
    EnsureSpatialReference(feature);
    LONG tag = 0;
    // A record shorter than the 4-byte tag is refused before the read, which would otherwise run
    // into the data behind it.
    if (record.Length() < LONGLONG(sizeof tag) || FAILED(TsStreamRead(stream, &tag))) return E_FAIL;
    ComPtr<IElement> element;
    if (tag == -1) {
        // The compact form is read together with the class's symbols, so symbols_ and the spatial
        // reference should be in place before features are loaded.
        if (!drawingElement_ ||
            FAILED(drawingElement_->LoadCompact(stream, classReference_.get(), symbols_.get())))
            return E_FAIL;
        element = QueryAs<IElement>(drawingElement_.get());
    } else {
        if (FAILED(LoadObject(reinterpret_cast<IUnknown**>(&element), IID_IElement, stream, nullptr)))
            return E_FAIL;
    }
    // The record is closed and checked before the feature is touched, so an element from a bad
    // record does not reach it.
    if (FAILED(record.End()) || !element) return E_FAIL;
    if (ComPtr<IGraphicElement> g = QueryAs<IGraphicElement>(element.get()))
        g->putref_SpatialReference(classReference_.get());
    return annotation->putref_Annotation(element.get());
}

// ---------------------------------------------------------------- substitution
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_SubstituteObject1(IUnknown** object) {
    // The substitutes can be put but not read back. The output is set to null so that a caller who
    // ignores the result does not use a stray pointer.
    if (object) *object = nullptr;
    return NotImplementedStub();
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::putref_SubstituteObject1(IUnknown* object) {
    // Setting an object does not rebuild the working symbols; put_SubstituteType does. The objects
    // therefore have to be put first and the type last, and the type put again after an object
    // changes.
    substitute1_ = object;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_SubstituteObject2(IUnknown** object) {
    if (object) *object = nullptr;
    return NotImplementedStub();
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::putref_SubstituteObject2(IUnknown* object) {
    // The second object supplies a colour to Draw and has no part in ApplySubstitution.
    substitute2_ = object;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_SubstituteObject3(IUnknown** object) {
    if (object) *object = nullptr;
    return NotImplementedStub();
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::putref_SubstituteObject3(IUnknown* object) {
    // This object has two uses: for type 2 it supplies replacements by ID in ApplySubstitution,
    // and for type 3 DrawFromBlob draws with it as the whole collection.
    substitute3_ = object;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_SubstituteType(LONG*) { return NotImplementedStub(); }
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::put_SubstituteType(LONG type) {
    // Any number is accepted and kept. One outside 0 to 3 leaves the working symbols empty, and
    // DrawFromBlob then counts a compact feature as drawn without drawing it.
    substituteType_ = type;
    ApplySubstitution(type);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_SubstituteCount(LONG*) { return NotImplementedStub(); }

// Entries without a symbol (which version 0 and 1 classes store for label
// classes without one) are passed over: the walk goes on to the next id.
void AnnotationFeatureClassExtension::ApplySubstitution(LONG type) {
    if (!workingSymbols_) return;
    // Emptied before anything else, so no symbols of an earlier type remain, also when the new
    // type needs none.
    workingSymbols_->RemoveAll();
    if (type == 0 || !symbols_) return;
    ComPtr<ISymbolCollection> other = QueryAs<ISymbolCollection>(substitute3_.get());
    // The collection keeps its own place in the walk, so it is set back to the start; otherwise
    // Next would go on from where an earlier walk ended.
    symbols_->Reset();
    for (;;) {
        LONG id = -1;
        ComPtr<ISymbol> symbol;
        if (symbols_->Next(&id, &symbol) != S_OK) break;
        if (!symbol) continue;
        if (type == 1) {
            // The colour is put on a clone, so the class's own symbols keep theirs. A symbol that
            // is not a text symbol, or any symbol when no colour was given, goes in as a plain
            // copy under the same ID.
            ComPtr<ISymbol> copy = CloneOf<ISymbol>(symbol.get());
            if (!copy) continue;
            ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(copy.get());
            ComPtr<IColor> colour = QueryAs<IColor>(substitute1_.get());
            if (text && colour) text->put_Color(colour.get());
            workingSymbols_->putref_Symbol(id, copy.get());
        } else if (type == 2 && other) {
            ComPtr<ISymbol> replacement;
            // An ID the other collection does not have keeps the class's symbol. With IDs 0 and 1
            // here and just 1 there, 0 stays as it is and 1 is replaced. Type 3 adds nothing,
            // since DrawFromBlob uses that collection itself.
            other->get_Symbol(id, &replacement);
            workingSymbols_->putref_Symbol(id, replacement ? replacement.get() : symbol.get());
        }
    }
}

}  // namespace grivex
