// The annotation classes' interfaces: the annotation class extension and
// its companions, the annotation feature and its element wrapper. Slots are
// binding (the suite's callers name them); the platform interfaces these
// classes implement for the feature database (IClassExtension,
// IObjectClassEvents, IPersistCustomFeaturesExtension, ...) are the data
// stand-in's (platform/data_workspace.h).
#pragma once

#include "grivex/elements.h"
#include "platform/data.h"
#include "platform/label.h"
#include "platform/symbol_collection.h"

// Declares the abstract COM-style interfaces through which an annotation class and its features
// are read, drawn and configured; there is no implementation here, only method tables. Class
// settings are read through the class extension interface and changed through the separate admin
// interfaces, while a feature gives out its element, takes one back and carries the id of a linked
// feature. Control crosses between the two groups in Draw, which takes a feature; that is why
// IAnnotationFeature is named here ahead of its definition. The number after each method is its
// place in the table: IUnknown's three methods take 0 to 2, so the first own method is 3.
struct IAnnotationFeature;

// ---------------------------------------------------------------- class extension
KCOM_INTERFACE_IID(IAnnotationClassExtension, "{4D10C41B-D7E0-11D2-9F41-00C04F6BC6A5}");
// Apart from Draw and UpdateFieldsFromElement these are all getters, so a caller holding only this
// interface has no setter for the class's settings. Those are on the IAnnoClassAdmin family.
struct IAnnotationClassExtension : IUnknown {
    // Typed as plain IUnknown, so the caller has to query the result for the interface it wants to
    // work with.
    STDMETHOD(get_FeatureClass)(IUnknown** featureClass) = 0;                                 // 3
    STDMETHOD(get_AnnoProperties)(IAnnotateLayerPropertiesCollection** properties) = 0;       // 4
    // Since the symbol is a copy, editing it leaves the class's own symbol as it was.
    STDMETHOD(get_Symbol)(LONG id, ISymbol** symbol) = 0;                                     // 5: a copy
    // The number means little without get_ReferenceScaleUnits. The two are separate calls here and
    // separate puts on the admin interfaces, so a reader coming between the two puts sees the new
    // value of one with the old value of the other.
    STDMETHOD(get_ReferenceScale)(double* scale) = 0;                                         // 6
    STDMETHOD(get_ReferenceScaleUnits)(LONG* units) = 0;                                      // 7
    STDMETHOD(get_SymbolCollection)(ISymbolCollection** symbols) = 0;                         // 8
    STDMETHOD(get_Version)(SHORT* version) = 0;                                               // 9
    STDMETHOD(Draw)(IAnnotationFeature* feature, IDisplay* display, ISymbol* overrideSymbol) = 0;  // 10
    STDMETHOD(get_ElementFieldIndex)(LONG* index) = 0;                                        // 11
    STDMETHOD(get_FeatureIDFieldIndex)(LONG* index) = 0;                                      // 12
    STDMETHOD(get_ReferenceScaleTransformation)(IDisplay** display) = 0;                      // 13
    STDMETHOD(UpdateFieldsFromElement)(IElement* element, IRow* row) = 0;                     // 14
    STDMETHOD(get_AnnotationClassIDFieldIndex)(LONG* index) = 0;                              // 15
    STDMETHOD(get_StatusFieldIndex)(LONG* index) = 0;                                         // 16
    // VARIANT_TRUE is -1, not 1, so test this and the flags below against VARIANT_FALSE rather
    // than comparing with 1.
    STDMETHOD(get_UpdateOnShapeChange)(VARIANT_BOOL* update) = 0;                             // 17
    STDMETHOD(get_AutoCreate)(VARIANT_BOOL* autoCreate) = 0;                                  // 18
    STDMETHOD(get_RequireSymbolID)(VARIANT_BOOL* require) = 0;                                // 19
    STDMETHOD(get_AllowSymbolOverrides)(VARIANT_BOOL* allow) = 0;                             // 20
    STDMETHOD(get_OverposterProperties)(IOverposterProperties** properties) = 0;              // 21
    STDMETHOD(get_LinkedFeatureClass)(IUnknown** featureClass) = 0;                           // 22
};
// The same table under the identifier the annotation feature asks for.
KCOM_DEFINE_GUID(IID_IAnnoClass, "{129B8BF2-5D9D-45AE-864C-876F930A8CFB}");

// Derives from IUnknown, not from IAnnotationClassExtension, so it is a table of its own starting
// again at 3. A pointer to one must not be cast to the other; go through QueryInterface.
KCOM_INTERFACE_IID(IAnnotationClassExtension2, "{75DEF45A-9BF2-DD39-007A-26FFEDAB3190}");
struct IAnnotationClassExtension2 : IUnknown {
    // element: optional (null: no centre).
    STDMETHOD(GetReferenceScaleTransformation)(IUnknown* element, IDisplay** display) = 0;  // 3
};

KCOM_INTERFACE_IID(IAnnoBaseImpl, "{6BB69AD6-885C-4F28-BB51-61177E4A8B6A}");
// Shares method names with IAnnotationClassExtension but not their places: get_FeatureIDFieldIndex
// is 4 here and 12 there, get_AutoCreate 5 here and 18 there.
struct IAnnoBaseImpl : IUnknown {
    STDMETHOD(get_FeatureClass)(IUnknown** featureClass) = 0;          // 3
    STDMETHOD(get_FeatureIDFieldIndex)(LONG* index) = 0;               // 4
    STDMETHOD(get_AutoCreate)(VARIANT_BOOL* autoCreate) = 0;           // 5
    STDMETHOD(put_AutoCreate)(VARIANT_BOOL autoCreate) = 0;            // 6
    STDMETHOD(UpdateProperties)() = 0;                                 // 7
    STDMETHOD(get_UpdateOnShapeChange)(VARIANT_BOOL* update) = 0;      // 8
    STDMETHOD(put_UpdateOnShapeChange)(VARIANT_BOOL update) = 0;       // 9
    STDMETHOD(get_LinkedFeatureClass)(IUnknown** featureClass) = 0;    // 10
};

KCOM_INTERFACE_IID(IAnnoClassAdmin, "{8EDD534E-C14C-4C6A-A9C9-ED2B83289B04}");
struct IAnnoClassAdmin : IUnknown {
    STDMETHOD(get_AutoCreate)(VARIANT_BOOL* autoCreate) = 0;                          // 3
    STDMETHOD(put_AutoCreate)(VARIANT_BOOL autoCreate) = 0;                           // 4
    // Because a copy is kept, later edits to the caller's collection do not reach the class; it
    // has to be put again. The symbol collection below behaves the opposite way.
    STDMETHOD(putref_AnnoProperties)(IAnnotateLayerPropertiesCollection* properties) = 0;  // 5: a copy is kept
    STDMETHOD(put_ReferenceScale)(double scale) = 0;                                  // 6
    STDMETHOD(put_ReferenceScaleUnits)(LONG units) = 0;                               // 7
    // The class holds the caller's own object, so later edits to that collection are seen by the
    // class without another put.
    STDMETHOD(putref_SymbolCollection)(ISymbolCollection* symbols) = 0;              // 8: shared
    STDMETHOD(UpdateProperties)() = 0;                                                // 9
};
KCOM_INTERFACE_IID(IAnnoClassAdmin2, "{388A9072-F834-4383-8D09-785D21D30D52}");
// Continues the IAnnoClassAdmin table, whose last method is 9, so its own begin at 10. A method
// added to the base would move both of these and break callers bound to the numbers.
struct IAnnoClassAdmin2 : IAnnoClassAdmin {
    using KcomBase = IAnnoClassAdmin;
    STDMETHOD(get_UpdateOnShapeChange)(VARIANT_BOOL* update) = 0;  // 10
    STDMETHOD(put_UpdateOnShapeChange)(VARIANT_BOOL update) = 0;   // 11
};
KCOM_INTERFACE_IID(IAnnoClassAdmin3, "{79CCBB62-0B44-4BE6-A0E5-904D68FEF0D2}");
// Not an extension of IAnnoClassAdmin2: it starts from IUnknown and has no getters, which moves
// the shared setters. For example, put_AutoCreate is 4 in IAnnoClassAdmin and 3 here, and
// UpdateProperties is 9 there and 8 here.
struct IAnnoClassAdmin3 : IUnknown {
    STDMETHOD(put_AutoCreate)(VARIANT_BOOL autoCreate) = 0;                           // 3
    STDMETHOD(putref_AnnoProperties)(IAnnotateLayerPropertiesCollection* properties) = 0;  // 4
    STDMETHOD(put_ReferenceScale)(double scale) = 0;                                  // 5
    STDMETHOD(put_ReferenceScaleUnits)(LONG units) = 0;                               // 6
    STDMETHOD(putref_SymbolCollection)(ISymbolCollection* symbols) = 0;              // 7
    STDMETHOD(UpdateProperties)() = 0;                                                // 8
    STDMETHOD(put_UpdateOnShapeChange)(VARIANT_BOOL update) = 0;                      // 9
    STDMETHOD(put_RequireSymbolID)(VARIANT_BOOL require) = 0;                         // 10
    STDMETHOD(put_AllowSymbolOverrides)(VARIANT_BOOL allow) = 0;                      // 11
    STDMETHOD(putref_OverposterProperties)(IOverposterProperties* properties) = 0;    // 12: a copy is kept
    STDMETHOD(ResetFieldIndexes)() = 0;                                               // 13
};

// Drawing a class with other colours or symbols. The getters (3, 5, 7, 9,
// 11) are not offered (E_NOTIMPL).
KCOM_INTERFACE_IID(ISymbolSubstitution, "{B8DDFA29-43F2-40DF-8BFF-C7A2879C1F90}");
// The three object slots share one parameter type, so the compiler cannot catch a colour passed
// where the symbol collection belongs. The getters keep their places even though they answer
// E_NOTIMPL, because removing them would shift every setter.
struct ISymbolSubstitution : IUnknown {
    STDMETHOD(get_SubstituteObject1)(IUnknown** object) = 0;   // 3
    STDMETHOD(putref_SubstituteObject1)(IUnknown* object) = 0;  // 4: a colour
    STDMETHOD(get_SubstituteObject2)(IUnknown** object) = 0;   // 5
    STDMETHOD(putref_SubstituteObject2)(IUnknown* object) = 0;  // 6: a colour
    STDMETHOD(get_SubstituteObject3)(IUnknown** object) = 0;   // 7
    STDMETHOD(putref_SubstituteObject3)(IUnknown* object) = 0;  // 8: a symbol collection
    STDMETHOD(get_SubstituteType)(LONG* type) = 0;             // 9
    STDMETHOD(put_SubstituteType)(LONG type) = 0;              // 10
    STDMETHOD(get_SubstituteCount)(LONG* count) = 0;           // 11
};

// ---------------------------------------------------------------- feature
KCOM_INTERFACE_IID(IAnnotationFeature, "{E3676992-C682-11D2-8A2A-006097AFF44E}");
struct IAnnotationFeature : IUnknown {
    // Two calls give two different objects, so their pointers cannot be compared to tell whether
    // the element is the same. Hand an edited element back with putref_Annotation.
    STDMETHOD(get_Annotation)(IElement** element) = 0;      // 3: a new element object each call
    STDMETHOD(putref_Annotation)(IElement* element) = 0;    // 4
    // The put comes before the get here and in IAnnotationFeature2, the reverse of the order in
    // IAnnoBaseImpl and IAnnoClassAdmin. Do not reorder them to match.
    STDMETHOD(put_LinkedFeatureID)(LONG id) = 0;            // 5
    STDMETHOD(get_LinkedFeatureID)(LONG* id) = 0;           // 6
};
KCOM_INTERFACE_IID(IAnnotationFeature2, "{6053616B-2212-469E-BC40-C7285F48DCE2}");
struct IAnnotationFeature2 : IAnnotationFeature {
    using KcomBase = IAnnotationFeature;
    STDMETHOD(put_AnnotationClassID)(LONG id) = 0;   // 7
    STDMETHOD(get_AnnotationClassID)(LONG* id) = 0;  // 8
    STDMETHOD(put_Status)(LONG status) = 0;          // 9
    STDMETHOD(get_Status)(LONG* status) = 0;         // 10
};
KCOM_INTERFACE_IID(IAnnotationFeatureBaseImpl, "{84BEFC66-6D54-4036-B14C-AD02F8BBE980}");
// The two directions differ in type: the getter gives an IElementBaseImpl, while the setter
// accepts any IUnknown, so an implementation has to query for what it needs.
struct IAnnotationFeatureBaseImpl : IUnknown {
    STDMETHOD(get_ElementBase)(IElementBaseImpl** element) = 0;  // 3
    STDMETHOD(putref_Element)(IUnknown* element) = 0;           // 4
};

// Named ahead of its definition because get_Part returns one, while its own get_Parent refers back
// to IMultiPartAnnotation.
struct IAnnotationSubFeature;
KCOM_INTERFACE_IID(IMultiPartAnnotation, "{5B5A7436-B842-4A41-9FC5-0169F86FB1B4}");
struct IMultiPartAnnotation : IUnknown {
    STDMETHOD(get_PartCount)(LONG* count) = 0;                           // 3
    STDMETHOD(get_Part)(LONG index, IAnnotationSubFeature** part) = 0;   // 4
    STDMETHOD(UpdatePart)(LONG index, IUnknown* part) = 0;               // 5
    STDMETHOD(Refresh)() = 0;                                            // 6
    STDMETHOD(DeletePart)(LONG index) = 0;                               // 7
};
KCOM_INTERFACE_IID(IMultiPartAnnotationEvents, "{302204D5-144B-4B08-85AB-16E30DC6DFD0}");
// The calls carry neither the feature nor the part, so a listener must already know which
// annotation it is attached to. OnPartsChanged has no index either, so it does not tell which
// parts changed.
struct IMultiPartAnnotationEvents : IUnknown {
    STDMETHOD(OnPartRemoved)(LONG index) = 0;   // 3
    STDMETHOD(OnPartInserted)(LONG index) = 0;  // 4
    STDMETHOD(OnPartsChanged)() = 0;            // 5
};
// One part of a multi-part annotation feature as a feature of its own,
// made only by its parent's IMultiPartAnnotation::get_Part.
KCOM_INTERFACE_IID(IAnnotationSubFeature, "{43F4839C-4565-4CDD-91D1-5E1199A5395F}");
// Parent and index together locate the part: the index is what the parent's get_Part, UpdatePart
// and DeletePart take.
struct IAnnotationSubFeature : IUnknown {
    STDMETHOD(get_Parent)(IMultiPartAnnotation** parent) = 0;  // 3
    STDMETHOD(get_PartIndex)(LONG* index) = 0;                 // 4
};

// The wrapper the annotation feature hands its element out in: the row the
// element came from.
KCOM_INTERFACE_IID(IAnnotationElement, "{72266121-D4B9-11D2-A800-AF8C10F4C95A}");
// Leads from an element back to its row, the same IRow type that UpdateFieldsFromElement takes
// beside an element.
struct IAnnotationElement : IUnknown {
    STDMETHOD(get_Row)(IRow** row) = 0;  // 3
};
