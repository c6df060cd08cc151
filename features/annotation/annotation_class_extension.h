// The annotation feature-class extension: what is the same for every
// annotation feature of a class (label classes, symbol collection,
// reference scale, the annotation version and edit flags, the standard
// field indexes), its set-up from and to the class's extension property
// set, the reference-scale display, class-level drawing, the custom-feature
// records, symbol substitution and the attribute-field synchronisation.
#pragma once

#include <functional>
#include <vector>

#include "features/annotation/annotation_field_map.h"
#include "framework/base_array.h"
#include "framework/unknown.h"
#include "grivex/annotation.h"
#include "grivex/classes.h"

namespace grivex {

// The failures the class reports with a message of its own.
constexpr HRESULT ANNO_E_OLD_RELEASE = (HRESULT)0x80040201u;

class AnnotationFeatureClassExtension
    : public ComClass<AnnotationFeatureClassExtension, IClassExtension, IAnnotationClassExtension,
                      IAnnotationClassExtension2, IObjectClassEvents, IAnnoBaseImpl, IAnnoClassAdmin,
                      IAnnoClassAdmin2, IAnnoClassAdmin3, IRelatedObjectClassEvents, IObjectClassExtension,
                      IFeatureClassExtension, IFeatureClassEdit, IPersistCustomFeaturesExtension,
                      IConfirmSendRelatedObjectEvents, ISymbolSubstitution> {
public:
    static constexpr const WCHAR* kClassName = u"AnnotationFeatureClassExtension";
    static constexpr const CLSID& kClsid = CLSID_AnnotationFeatureClassExtension;

    explicit AnnotationFeatureClassExtension(IUnknown* outer);
    ~AnnotationFeatureClassExtension() override;

    // Kept with their surrounding quotes.
    const WCHAR* GetErrorSource() override { return u"\"kelo.AnnotationFeatureClassExtension\""; }
    const WCHAR* GetHelpFile() override { return u"\"Tolvar.hlp\""; }

    // IClassExtension
    STDMETHOD(Init)(IClassHelper* helper, IPropertySet* properties) override;
    STDMETHOD(Shutdown)() override;

    // IAnnotationClassExtension (and what the other interfaces share)
    STDMETHOD(get_FeatureClass)(IUnknown** featureClass) override;
    STDMETHOD(get_AnnoProperties)(IAnnotateLayerPropertiesCollection** properties) override;
    STDMETHOD(get_Symbol)(LONG id, ISymbol** symbol) override;
    STDMETHOD(get_ReferenceScale)(double* scale) override;
    STDMETHOD(get_ReferenceScaleUnits)(LONG* units) override;
    STDMETHOD(get_SymbolCollection)(ISymbolCollection** symbols) override;
    STDMETHOD(get_Version)(SHORT* version) override;
    STDMETHOD(Draw)(IAnnotationFeature* feature, IDisplay* display, ISymbol* overrideSymbol) override;
    STDMETHOD(get_ElementFieldIndex)(LONG* index) override;
    STDMETHOD(get_FeatureIDFieldIndex)(LONG* index) override;
    STDMETHOD(get_ReferenceScaleTransformation)(IDisplay** display) override;
    STDMETHOD(UpdateFieldsFromElement)(IElement* element, IRow* row) override;
    STDMETHOD(get_AnnotationClassIDFieldIndex)(LONG* index) override;
    STDMETHOD(get_StatusFieldIndex)(LONG* index) override;
    STDMETHOD(get_UpdateOnShapeChange)(VARIANT_BOOL* update) override;
    STDMETHOD(get_AutoCreate)(VARIANT_BOOL* autoCreate) override;
    STDMETHOD(get_RequireSymbolID)(VARIANT_BOOL* require) override;
    STDMETHOD(get_AllowSymbolOverrides)(VARIANT_BOOL* allow) override;
    STDMETHOD(get_OverposterProperties)(IOverposterProperties** properties) override;
    STDMETHOD(get_LinkedFeatureClass)(IUnknown** featureClass) override;

    // IAnnotationClassExtension2
    STDMETHOD(GetReferenceScaleTransformation)(IUnknown* element, IDisplay** display) override;

    // IObjectClassEvents
    STDMETHOD(OnCreate)(IObject* object) override;
    STDMETHOD(OnDelete)(IObject* object) override;
    STDMETHOD(OnChange)(IObject* object) override;

    // IAnnoBaseImpl and the admin interfaces
    STDMETHOD(put_AutoCreate)(VARIANT_BOOL autoCreate) override;
    STDMETHOD(UpdateProperties)() override;
    STDMETHOD(put_UpdateOnShapeChange)(VARIANT_BOOL update) override;
    STDMETHOD(putref_AnnoProperties)(IAnnotateLayerPropertiesCollection* properties) override;
    STDMETHOD(put_ReferenceScale)(double scale) override;
    STDMETHOD(put_ReferenceScaleUnits)(LONG units) override;
    STDMETHOD(putref_SymbolCollection)(ISymbolCollection* symbols) override;
    STDMETHOD(put_RequireSymbolID)(VARIANT_BOOL require) override;
    STDMETHOD(put_AllowSymbolOverrides)(VARIANT_BOOL allow) override;
    STDMETHOD(putref_OverposterProperties)(IOverposterProperties* properties) override;
    STDMETHOD(ResetFieldIndexes)() override;

    // IRelatedObjectClassEvents
    STDMETHOD(RelatedObjectCreated)(IRelationshipClass* relationship, IObject* created) override;

    // IFeatureClassEdit
    STDMETHOD(get_CanEditWithProjection)(VARIANT_BOOL* can) override;
    STDMETHOD(get_HasCustomDraw)(VARIANT_BOOL* has) override;
    GRIVEX_NOT_OFFERED(5)

    // IPersistCustomFeaturesExtension
    STDMETHOD(WriteHeader)(IStream* stream) override;
    STDMETHOD(ReadHeader)(IStream* stream, VARIANT_BOOL* ours) override;
    STDMETHOD(SaveFeature)(IStream* stream, IFeature* feature) override;
    STDMETHOD(LoadFeature)(IStream* stream, IFeature* feature) override;

    // IConfirmSendRelatedObjectEvents
    STDMETHOD(ConfirmSendRelatedObjectChanged)(IRelationshipClass* relationship, IObject* changed,
                                               VARIANT_BOOL* send) override;
    STDMETHOD(ConfirmSendMoved)(IRelationshipClass* relationship, ISet* moved, IUnknown* vector,
                                VARIANT_BOOL* send) override;
    STDMETHOD(ConfirmSendMovedSet)(IRelationshipClass* relationship, ISet* moved, IUnknown* vector,
                                   VARIANT_BOOL* send) override;
    STDMETHOD(ConfirmSendRotated)(IRelationshipClass* relationship, ISet* rotated, IPoint* origin, double angle,
                                  VARIANT_BOOL* send) override;
    STDMETHOD(ConfirmSendRotatedSet)(IRelationshipClass* relationship, ISet* rotated, IPoint* origin, double angle,
                                     VARIANT_BOOL* send) override;

    // ISymbolSubstitution
    STDMETHOD(get_SubstituteObject1)(IUnknown** object) override;
    STDMETHOD(putref_SubstituteObject1)(IUnknown* object) override;
    STDMETHOD(get_SubstituteObject2)(IUnknown** object) override;
    STDMETHOD(putref_SubstituteObject2)(IUnknown* object) override;
    STDMETHOD(get_SubstituteObject3)(IUnknown** object) override;
    STDMETHOD(putref_SubstituteObject3)(IUnknown* object) override;
    STDMETHOD(get_SubstituteType)(LONG* type) override;
    STDMETHOD(put_SubstituteType)(LONG type) override;
    STDMETHOD(get_SubstituteCount)(LONG* count) override;

protected:
    HRESULT QueryOwnInterface(REFIID riid, void** ppv) override;
    // The inspector's three identifiers, answered by the aggregated
    // inspector (made on the first such query).
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    // The values of the extension property set, as Init reads them.
    struct Properties;
    HRESULT ReadProperties(IPropertySet* properties, Properties* read);
    void SetProperties(Properties&& read);
    void BuildFromAnnoProperties(IUnknown* labelClasses);
    LONG GetSpatialReferenceUnits();
    HRESULT CheckWorkspaceRelease();
    bool AnnoPropertiesNeedVersion3(IAnnotateLayerPropertiesCollection* labelClasses);
    HRESULT EnsureInspector();
    HRESULT ReportFieldError(HRESULT hr);
    // The field index of a name, cached in *cached (-2: not looked up).
    HRESULT FieldIndex(const WCHAR* name, LONG* cached, LONG* index);
    // The class spatial reference from the feature class (cached).
    HRESULT ClassSpatialReference();
    bool EnsureSpatialReference(IUnknown* row);
    HRESULT DrawFromBlob(IDisplay* display, IAnnotationFeature* feature, bool* drawn);
    bool DrawWithOverrideSymbol(IDisplay* display, IPropertySupport* element, IFillSymbol* symbol);
    HRESULT DrawCompact(IStream* stream, LONG mask, ISymbolCollection* symbols, IDisplay* display);
    void ApplySubstitution(LONG type);
    void BuildSelectionSymbol();

    // Feature-linked annotation (annotation_class_extension_linked.cpp).
    // Walks the link-flagged relationship classes that have this class at
    // their destination, giving each origin to visit until it answers true
    // (S_OK; S_FALSE when none did; E_FAIL without an object class);
    // qualifyingOnly skips origins that are no feature class or have this
    // class's name.
    HRESULT WalkLinkedOrigins(bool qualifyingOnly, const std::function<bool(IObjectClass*)>& visit);
    // The annotation class ids of the label classes whose where clause the
    // source satisfies, in the collection's order.
    HRESULT MatchingAnnotationClasses(IUnknown* source, std::vector<LONG>* ids);
    HRESULT BuildRelabelFieldLists();
    bool AddWhereClauseFields(IClass* linked, IAnnotateLayerProperties* labelClass);
    bool AddPlacementField(IClass* linked, IUnknown* placementField);
    bool RelevantFieldChanged(IUnknown* row);
    // The relabel field lists: indexes in the linked class.
    BaseArray<LONG> expressionFields_, whereClauseFields_, placementFields_;
    bool relabelListsBuilt_ = false;

    ComPtr<IAnnotateLayerPropertiesCollection2> labelClasses_;
    IFeatureClass* featureClass_ = nullptr;  // no reference: the class holds this extension
    ComPtr<ISpatialReference> classReference_;
    bool classReferenceRead_ = false;
    ComPtr<ISymbolCollectionElement> drawingElement_;
    ComPtr<IGraphicsLayerScale> referenceScale_;
    ComPtr<ISymbolCollection> symbols_;
    ComPtr<IPropertySet> properties_;
    ComPtr<IUnknown> inspector_;  // the inspector's non-delegating unknown
    ComPtr<IFillSymbol> selectionSymbol_;
    ComPtr<IDisplay> referenceDisplay_;
    ComPtr<IOverposterProperties> overposter_;
    String sourceClass_;
    SHORT version_ = 2;
    bool autoCreate_ = true;
    LONG elementIndex_ = -2, featureIdIndex_ = -2, classIdIndex_ = -2, statusIndex_ = -2;
    VARIANT_BOOL updateOnShapeChange_ = VARIANT_TRUE;
    VARIANT_BOOL requireSymbolId_ = VARIANT_FALSE;
    VARIANT_BOOL allowSymbolOverrides_ = VARIANT_TRUE;
    LONG releaseMajor_ = -1, releaseMinor_ = -1;
    LONG referenceUnits_ = 0;  // of the class spatial reference; 0 unknown
    AnnotationFieldMap fieldMap_;
    ComPtr<IPoint> centre_;
    LONG substituteType_ = 0;
    ComPtr<IUnknown> substitute3_;
    ComPtr<ISymbolCollection> workingSymbols_;
    ComPtr<IUnknown> substitute1_, substitute2_;
};

}  // namespace grivex
