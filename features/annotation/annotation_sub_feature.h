// One part (one word) of a multi-part annotation feature, handed out as a
// feature of its own by the parent's IMultiPartAnnotation::get_Part. It
// keeps its part's text, geometry and text path, draws, moves and turns
// them, passes attribute and row operations to the parent and writes
// itself back through the parent's UpdatePart. It follows the parent's part
// events so that its index stays right when parts before it come and go.
//
// It holds its parent; the parent's event point holds only a small
// forwarding sink that points back at the sub-feature without a reference,
// so that releasing the sub-feature (and then the parent) frees both.
#pragma once

#include "framework/unknown.h"
#include "grivex/annotation.h"
#include "platform/event_connection.h"

namespace grivex {

class AnnotationFeature;
class PartEventForwarder;

class AnnotationSubFeature final
    : public ComClass<AnnotationSubFeature, IAnnotationFeature, IAnnotationFeature2, IAnnotationSubFeature,
                      IFeatureDraw, IRowEdit, IFeature, IMultiPartAnnotationEvents> {
public:
    static constexpr const WCHAR* kClassName = u"AnnotationSubFeature";
    static constexpr const CLSID& kClsid = CLSID_NULL;

    // A sub-feature of parent for the part at index, connected to the
    // parent's part events: the code of the connection helper's creation or
    // of the connection when either fails (no sub-feature without its
    // events), E_FAIL when it cannot be made at all. The object comes with
    // its construction reference.
    static HRESULT Create(AnnotationFeature* parent, LONG index, AnnotationSubFeature** made);
    ~AnnotationSubFeature() override;

    // No class of its own: no class identifier written, no IClassID.
    HRESULT GetClassID(CLSID*) override { return S_OK; }

    // IAnnotationFeature, IAnnotationFeature2
    STDMETHOD(get_Annotation)(IElement** element) override;
    STDMETHOD(putref_Annotation)(IElement* element) override;
    STDMETHOD(put_LinkedFeatureID)(LONG id) override;
    STDMETHOD(get_LinkedFeatureID)(LONG* id) override;
    STDMETHOD(put_AnnotationClassID)(LONG id) override;
    STDMETHOD(get_AnnotationClassID)(LONG* id) override;
    STDMETHOD(put_Status)(LONG status) override;
    STDMETHOD(get_Status)(LONG* status) override;

    // IAnnotationSubFeature
    STDMETHOD(get_Parent)(IMultiPartAnnotation** parent) override;
    STDMETHOD(get_PartIndex)(LONG* index) override;

    // IFeatureDraw
    STDMETHOD(Draw)(LONG phase, IDisplay* display, ISymbol* symbol, VARIANT_BOOL symbolInstalled, IGeometry* geometry,
                    LONG style) override;
    STDMETHOD(put_InvalidArea)(IInvalidArea* area) override;
    STDMETHOD(get_InvalidArea)(IInvalidArea** area) override;

    // IRowEdit (the IFeatureEdit table, not answered under IFeatureEdit)
    GRIVEX_NOT_OFFERED(3)
    GRIVEX_NOT_OFFERED(4)
    STDMETHOD(MoveSet)(ISet* set, IUnknown* vector) override { return EditPartSet(0, set, vector, nullptr, 0); }
    STDMETHOD(RotateSet)(ISet* set, IPoint* origin, double angle) override {
        return EditPartSet(1, set, nullptr, origin, angle);
    }
    GRIVEX_NOT_OFFERED(7)
    GRIVEX_NOT_OFFERED(8)

    // IFeature (also IObject, IRow, IRowBuffer)
    STDMETHOD(get_Value)(LONG index, VARIANT* value) override;
    STDMETHOD(put_Value)(LONG, VARIANT) override { return NotImplementedStub(); }
    STDMETHOD(get_Fields)(IFields** fields) override;
    STDMETHOD(get_HasOID)(VARIANT_BOOL* has) override;
    STDMETHOD(get_OID)(LONG* oid) override;
    STDMETHOD(get_Table)(ITable** table) override;
    STDMETHOD(Store)() override;
    STDMETHOD(Delete)() override;
    STDMETHOD(get_Class)(IObjectClass** objectClass) override;
    STDMETHOD(get_ShapeCopy)(IGeometry** shape) override;
    STDMETHOD(get_Shape)(IGeometry** shape) override;
    STDMETHOD(putref_Shape)(IGeometry*) override { return NotImplementedStub(); }
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    STDMETHOD(get_FeatureType)(keloFeatureType* type) override;

    // IMultiPartAnnotationEvents
    STDMETHOD(OnPartRemoved)(LONG index) override;
    STDMETHOD(OnPartInserted)(LONG index) override;
    STDMETHOD(OnPartsChanged)() override { return S_OK; }

protected:
    bool AnswersClassID() override { return false; }
    // IRelationshipClassLink is the parent's answer.
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    AnnotationSubFeature(AnnotationFeature* parent, LONG index);
    HRESULT Connect();

    // This object as its IAnnotationFeature (the entry, not the base of
    // IAnnotationFeature2).
    IAnnotationFeature* Self() { return static_cast<detail::Delegating<IAnnotationFeature>*>(this); }
    template <class I> ComPtr<I> ParentAs() { return QueryAs<I>(parent_.get()); }
    ComPtr<IObjectClass> ParentClass();
    ComPtr<IAnnotationClassExtension> ClassExtension();
    ISpatialReference* ClassSpatialReference();
    // Moves (mode 0, by vector) or turns (mode 1, about origin by angle) the
    // set's sub-features of this one's parent, writes each back and stores
    // the parent once.
    HRESULT EditPartSet(LONG mode, ISet* set, IUnknown* vector, IPoint* origin, double angle);

    BString text_;
    ComPtr<IGeometry> geometry_;
    ComPtr<IMultiPartAnnotation> parent_;
    AnnotationFeature* owner_;  // the object behind parent_ (alive while it is held)
    LONG partIndex_;
    bool shapeStale_ = true;
    ComPtr<IGeometry> shape_;
    ComPtr<IAnnotationClassExtension> extension_;
    ComPtr<IEventConnectionHelper> helper_;
    ComPtr<ISpatialReference> classReference_;
    ComPtr<ISymbolObject> textPath_;
    // The sink the parent's point holds; it forgets this object first thing
    // in the destructor.
    PartEventForwarder* forwarder_ = nullptr;
};

}  // namespace grivex
