// The annotation feature: the custom feature a feature database makes for
// every row of an annotation class. It aggregates the database's Feature,
// passes it every row and feature operation it does not replace, and keeps
// the row's text element in the element field (as the element blob) with
// the shape equal to the element's outline at the class's reference scale.
#pragma once

#include "features/annotation/aggregated_feature.h"
#include "features/annotation/annotation_element.h"
#include "framework/connection_points.h"
#include "framework/unknown.h"
#include "grivex/annotation.h"
#include "grivex/classes.h"

namespace grivex {

class AnnotationFeature
    : public ComClass<AnnotationFeature, IAnnotationFeatureBaseImpl, IAnnotationFeature, IAnnotationFeature2,
                      IFeatureDraw, IFeature, IFeatureBuffer, IRowEvents, IFeatureEdit, IRelatedObjectEvents,
                      IMultiPartAnnotation, IFeatureProject, ConnectionPointContainer> {
public:
    static constexpr const WCHAR* kClassName = u"AnnotationFeature";
    static constexpr const CLSID& kClsid = CLSID_AnnotationFeature;

    // Throws (the factory answers E_FAIL) when the database's feature
    // cannot be made or lacks one of the interfaces passed to it.
    explicit AnnotationFeature(IUnknown* outer);
    ~AnnotationFeature() override;

    const WCHAR* GetErrorSource() override { return u"\"kelo.AnnotationFeature\""; }
    const WCHAR* GetHelpFile() override { return u"\"Tolvar.hlp\""; }

    // IAnnotationFeatureBaseImpl
    STDMETHOD(get_ElementBase)(IElementBaseImpl** element) override;
    STDMETHOD(putref_Element)(IUnknown* element) override;

    // IAnnotationFeature, IAnnotationFeature2
    STDMETHOD(get_Annotation)(IElement** element) override { return GetAnnotation(element, Self()); }
    STDMETHOD(putref_Annotation)(IElement* element) override { return SetAnnotation(element, -1); }
    STDMETHOD(put_LinkedFeatureID)(LONG id) override;
    STDMETHOD(get_LinkedFeatureID)(LONG* id) override;
    STDMETHOD(put_AnnotationClassID)(LONG id) override;
    STDMETHOD(get_AnnotationClassID)(LONG* id) override;
    STDMETHOD(put_Status)(LONG status) override;
    STDMETHOD(get_Status)(LONG* status) override;

    // IFeatureDraw: drawing and the invalid area own, the area read passed.
    STDMETHOD(Draw)(LONG phase, IDisplay* display, ISymbol* symbol, VARIANT_BOOL symbolInstalled, IGeometry* geometry,
                    LONG style) override;
    STDMETHOD(put_InvalidArea)(IInvalidArea* area) override;
    STDMETHOD(get_InvalidArea)(IInvalidArea** area) override { return draw_->get_InvalidArea(area); }

    // IFeature and IFeatureBuffer: passed to the database's feature, but
    // for put_Value.
    GRIVEX_FORWARDED_FEATURE_SLOTS(feature_)
    STDMETHOD(put_Value)(LONG index, VARIANT value) override;
    STDMETHOD(putref_Shape)(IGeometry* shape) override { return feature_->putref_Shape(shape); }

    // IRowEvents: passed.
    STDMETHOD(OnNew)() override { return events_->OnNew(); }
    STDMETHOD(OnChanged)() override { return events_->OnChanged(); }
    STDMETHOD(OnDelete)() override { return events_->OnDelete(); }
    STDMETHOD(OnInitialize)() override { return events_->OnInitialize(); }
    STDMETHOD(OnValidate)() override { return events_->OnValidate(); }

    // IFeatureEdit (also IRowEdit): 3, 4, 7 and 8 passed; the set edits
    // move or turn the elements of this class's features themselves.
    STDMETHOD(Reserved3)() override { return edit_->Reserved3(); }
    STDMETHOD(Reserved4)() override { return edit_->Reserved4(); }
    STDMETHOD(MoveSet)(ISet* set, IUnknown* vector) override;
    STDMETHOD(RotateSet)(ISet* set, IPoint* origin, double angle) override;
    STDMETHOD(Reserved7)() override { return edit_->Reserved7(); }
    STDMETHOD(Reserved8)() override { return edit_->Reserved8(); }

    // IRelatedObjectEvents: a changed source relabels the feature; the
    // moves and turns are passed.
    STDMETHOD(RelatedObjectChanged)(IRelationshipClass* relationship, IObject* changed) override;
    STDMETHOD(RelatedObjectSetMoved)(IRelationshipClass* relationship, ISet* moved, IUnknown* vector) override {
        return related_->RelatedObjectSetMoved(relationship, moved, vector);
    }
    STDMETHOD(RelatedObjectMoved)(IRelationshipClass* relationship, IObject* moved, IUnknown* vector) override {
        return related_->RelatedObjectMoved(relationship, moved, vector);
    }
    STDMETHOD(RelatedObjectSetRotated)(IRelationshipClass* relationship, ISet* rotated, IPoint* origin,
                                       double angle) override {
        return related_->RelatedObjectSetRotated(relationship, rotated, origin, angle);
    }
    STDMETHOD(RelatedObjectRotated)(IRelationshipClass* relationship, IObject* rotated, IPoint* origin,
                                    double angle) override {
        return related_->RelatedObjectRotated(relationship, rotated, origin, angle);
    }

    // IMultiPartAnnotation
    STDMETHOD(get_PartCount)(LONG* count) override;
    STDMETHOD(get_Part)(LONG index, IAnnotationSubFeature** part) override;
    STDMETHOD(UpdatePart)(LONG index, IUnknown* part) override;
    STDMETHOD(Refresh)() override;
    STDMETHOD(DeletePart)(LONG index) override;

    // IFeatureProject
    STDMETHOD(Project)(ISpatialReference* reference) override;

    // Internal operations, shared with the sub-features and the class.
    HRESULT GetAnnotation(IElement** element, IAnnotationFeature* row);
    HRESULT SetAnnotation(IElement* element, SHORT partIndex);

protected:
    // The database's feature answers what this class does not.
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    // This object as its IAnnotationFeature (the entry, not the base of
    // IAnnotationFeature2).
    IAnnotationFeature* Self() { return static_cast<detail::Delegating<IAnnotationFeature>*>(this); }
    ComPtr<IAnnotationClassExtension> GetClassExtension();
    bool EnsureClassSpatialReference();
    HRESULT CheckWorkspaceRelease();
    HRESULT BuildShapeFromElement(IElement* element, ComPtr<IGeometry>& shape);
    LONG GetShapeFieldIndex() { return ShapeFieldIndexOf(feature_, &shapeFieldIndex_); }
    HRESULT PutIdField(HRESULT (STDMETHODCALLTYPE IAnnotationClassExtension::*index)(LONG*), LONG value, bool status);
    HRESULT GetIdField(HRESULT (STDMETHODCALLTYPE IAnnotationClassExtension::*index)(LONG*), LONG whenNull,
                       LONG* value);
    ComPtr<IObjectClass> InnerClass();

    // Feature-linked annotation (annotation_feature_linked.cpp).
    // Whether the field a label class places by (its placement-field
    // interface) changed in the source row.
    bool IsLabelFieldChanged(IUnknown* source, IUnknown* labelObject);
    // The label engine, the overposter properties to use and the placement
    // properties for a source and its label class (each null when none
    // could be had).
    HRESULT CreateLabelEngine(IFeature* source, IAnnotateLayerProperties* labelClass, ComPtr<ILabelEngine>& engine,
                              ComPtr<IOverposterProperties>& overposter, ComPtr<IUnknown>& placement);
    // The label of a changed source: false when it cannot be relabelled;
    // true with the new element (null: none, no label class takes the
    // source) and the status (1: unplaced, 0 once placed).
    bool Relabel(IFeature* source, ITextElement* current, bool shapeChanged, ComPtr<ITextElement>& result,
                 LONG* status);
    void FirePartsChanged();

    // Drawing, set edits and projection (annotation_feature_edit.cpp).
    struct SetEdit;
    HRESULT DrawSelection(IAnnotationClassExtension* extension, IDisplay* display, ISymbol* symbol);
    HRESULT EditSet(ISet* set, const SetEdit& edit);
    HRESULT MoveAlongWithElement(IElement* element, ILine* vector);
    bool SplitAnnotationSet(ISet* set, ComPtr<ISet>& annotations);
    void InvalidateElement(IElement* element);
    ComPtr<IGeometry> ScreenArea(IElement* element, IDisplay* display);

    // Multi-part annotation: the parts of the element, and the sub-features
    // that stand for them (annotation_feature_multipart.cpp).
    friend class AnnotationSubFeature;
    void CountParts();
    HRESULT CreateSubFeature(LONG index, IAnnotationSubFeature** part);
    // Tells every sink of the part events one event (with the part index
    // it takes); a sink that throws does not keep the others from hearing it.
    using PartEvent = HRESULT (*)(IMultiPartAnnotationEvents* sink, LONG index);
    void TellPartSinks(PartEvent event, LONG index);

    // The database's feature: its interfaces without references of their
    // own (each one the query added to this object is given back), and its
    // non-delegating unknown.
    IFeature* feature_ = nullptr;
    IFeatureDraw* draw_ = nullptr;
    IRowEvents* events_ = nullptr;
    IRowEdit* edit_ = nullptr;
    IRelatedObjectEvents* related_ = nullptr;
    ComPtr<IUnknown> inner_;
    ComPtr<ISpatialReference> classReference_;
    ComPtr<IAnnotationClassExtension> extension_;  // as IAnnoClass
    LONG releaseMajor_ = -1, releaseMinor_ = -1;
    LONG shapeFieldIndex_ = -1;
    ComPtr<ISpatialReference> shapeReference_;
    bool geometryArrived_ = false;
    ComPtr<ISpatialReference> projectReference_;
    LONG partCount_ = -2;
    bool subFeatureHandedOut_ = false;
};

// The selection of an annotation element (draw phase 4), shared by features
// and sub-features: outlineFrom's shape as a hollow polygon in the
// selection outline's colour and width (null: no outline), then the text
// in the selection's fill, its colour given through ISymbolCollectionElement
// slot 24, or IGroupSymbolElement slot 24 with groupColour. The element may
// be null (nothing but the outline). No selection symbol: nothing, S_OK.
HRESULT DrawAnnotationSelection(IElement* element, ISymbol* selection, IDisplay* display,
                                IAnnotationClassExtension* extension, ISpatialReference* classReference,
                                IFeature* outlineFrom, bool groupColour);

}  // namespace grivex
