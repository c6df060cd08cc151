/*
 * Gives one part of a multi-part annotation the behaviour of a feature while the parent keeps the
 * row and the full element. Create connects the object to the parent's part events through a
 * forwarder, and putref_Annotation loads the part's word, geometry and text path. get_Annotation
 * goes the other way: it lays those three over an element read from the parent, and the shape and
 * extent are built on its result. Edits stay in this object until Store or a set edit hands it to
 * the parent's UpdatePart and saves the parent's row. The part events keep the index used in those
 * calls current.
 */
#include "features/annotation/annotation_sub_feature.h"

#include <new>
#include <vector>

#include "features/annotation/annotation_feature.h"
#include "framework/value_object.h"

namespace grivex {

// The sink the parent's event point holds for a sub-feature. It holds the
// sub-feature without a reference: the point would otherwise keep the
// sub-feature, and so the parent, alive for ever.
class PartEventForwarder final : public ComClass<PartEventForwarder, IMultiPartAnnotationEvents> {
public:
    static constexpr const WCHAR* kClassName = u"PartEventForwarder";
    static constexpr const CLSID& kClsid = CLSID_NULL;

    explicit PartEventForwarder(AnnotationSubFeature* target) : ComClass(nullptr), target_(target) {}
    // The sub-feature is going: events that still arrive go nowhere.
    void Forget() { target_ = nullptr; }

    STDMETHOD(OnPartRemoved)(LONG index) override { return target_ ? target_->OnPartRemoved(index) : S_OK; }
    STDMETHOD(OnPartInserted)(LONG index) override { return target_ ? target_->OnPartInserted(index) : S_OK; }
    STDMETHOD(OnPartsChanged)() override { return target_ ? target_->OnPartsChanged() : S_OK; }

private:
    AnnotationSubFeature* target_;
};

AnnotationSubFeature::AnnotationSubFeature(AnnotationFeature* parent, LONG index)
    : ComClass(nullptr), owner_(parent), partIndex_(index) {
    // A constructor has no result to return, so a parent that does not answer the interface shows
    // only as an empty parent_, which Create turns into E_FAIL.
    parent->ControllingUnknown()->QueryInterface(IID_IMultiPartAnnotation, parent_.out());
}

HRESULT AnnotationSubFeature::Create(AnnotationFeature* parent, LONG index, AnnotationSubFeature** made) {
    *made = nullptr;
    AnnotationSubFeature* sub = new (std::nothrow) AnnotationSubFeature(parent, index);
    if (!sub) return E_FAIL;
    HRESULT hr = sub->parent_ ? sub->Connect() : E_FAIL;
    // Releasing the construction reference runs the destructor, which copes with a half-made
    // object: helper_ and forwarder_ may each still be null, depending on where Connect stopped.
    if (FAILED(hr)) {
        sub->InternalUnknown()->Release();
        return hr;
    }
    *made = sub;
    return S_OK;
}

HRESULT AnnotationSubFeature::Connect() {
    HRESULT hr = TsCreateInstance(CLSID_EventConnectionHelper, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IEventConnectionHelper, helper_.out());
    if (FAILED(hr) || !helper_) return FAILED(hr) ? hr : E_FAIL;
    // forwarder_ is a raw pointer that owns the sink's construction reference; the destructor
    // gives it back.
    forwarder_ = new (std::nothrow) PartEventForwarder(this);
    if (!forwarder_) return E_FAIL;
    return helper_->Connect(parent_.get(), IID_IMultiPartAnnotationEvents, forwarder_->InternalUnknown());
}

AnnotationSubFeature::~AnnotationSubFeature() {
    // The connection is cut while parent_ is still held. Forget comes before the Release because
    // someone else may still hold a reference to the sink, which would then outlive this object
    // with a dangling target.
    if (helper_) helper_->Disconnect();
    if (forwarder_) {
        forwarder_->Forget();
        forwarder_->InternalUnknown()->Release();
    }
    textPath_.Reset();
    classReference_.Reset();
    helper_.Reset();
    extension_.Reset();
    shape_.Reset();
    parent_.Reset();
    geometry_.Reset();
}

HRESULT AnnotationSubFeature::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    // The pointer handed out belongs to the parent, so what the caller does through it acts on the
    // whole annotation, not on this part.
    if (riid == IID_IRelationshipClassLink && parent_) return parent_->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

// ---------------------------------------------------------------- the class
ComPtr<IObjectClass> AnnotationSubFeature::ParentClass() {
    ComPtr<IObjectClass> objectClass;
    if (ComPtr<IObject> parent = ParentAs<IObject>()) parent->get_Class(&objectClass);
    return objectClass;
}

ComPtr<IAnnotationClassExtension> AnnotationSubFeature::ClassExtension() {
    // Only a found extension is kept. If the class or its extension could not be had, extension_
    // stays empty and the next call looks again.
    if (extension_) return extension_;
    ComPtr<IUnknown> extension;
    if (ComPtr<IObjectClass> objectClass = ParentClass()) objectClass->get_Extension(&extension);
    extension_ = QueryAs<IAnnotationClassExtension>(extension.get());
    return extension_;
}

// Returns a borrowed pointer: classReference_ owns it, so callers must not release it and may use
// it only while this object lives. It is null when the class gives no reference, and is then asked
// for again on the next call.
ISpatialReference* AnnotationSubFeature::ClassSpatialReference() {
    if (!classReference_) {
        if (ComPtr<IClassSpatialReference> c = QueryAs<IClassSpatialReference>(ParentClass().get()))
            c->get_SpatialReference(&classReference_);
    }
    return classReference_.get();
}

// ---------------------------------------------------------------- the part
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::putref_Annotation(IElement* element) {
    // The element is tested and read into locals first, so one that is no text element is refused
    // with the part unchanged. The parent is not told here; that takes Store or UpdatePart.
    ComPtr<ITextElement> text = QueryAs<ITextElement>(element);
    if (!text) return E_INVALIDARG;
    ComPtr<IGeometry> geometry;
    element->get_Geometry(&geometry);
    BString word;
    text->get_Text(&word);
    ComPtr<ISymbolObject> path;
    // An element that is no group symbol element leaves path empty, and the assignment below then
    // clears any text path the part had before.
    if (ComPtr<IGroupSymbolElement> group = QueryAs<IGroupSymbolElement>(element)) group->get_SymbolObject(&path);
    geometry_ = geometry;
    text_ = std::move(word);
    textPath_ = path;
    // This is the one place that marks the kept outline as out of date, so any new code that
    // changes the part's word, geometry or path must set it too.
    shapeStale_ = true;
    return S_OK;
}

// The parent's element made into this part: the part's geometry, text path
// and word, the symbol without its callout.
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Annotation(IElement** element) {
    if (!element) return E_FAIL;
    *element = nullptr;
    ComPtr<IElement> read;
    HRESULT hr = owner_->GetAnnotation(&read, Self());
    if (FAILED(hr)) return hr;
    ComPtr<ITextElement> text = QueryAs<ITextElement>(read.get());
    ComPtr<ITextSymbol> symbol;
    if (text) text->get_Symbol(&symbol);
    if (!symbol) return E_FAIL;
    // The background is where the symbol holds its callout. The changed symbol is put back on the
    // element below, so the part's outline and drawing work without it.
    if (ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(symbol.get()))
        formatting->putref_Background(nullptr);
    text->put_Symbol(symbol.get());
    read->put_Geometry(geometry_.get());
    if (ComPtr<IGroupSymbolElement> group = QueryAs<IGroupSymbolElement>(read.get()))
        group->putref_SymbolObject(textPath_.get());
    text->put_Text(text_.get());
    *element = read.Detach();
    return S_OK;
}

// ---------------------------------------------------------------- the parent's
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::put_LinkedFeatureID(LONG id) {
    // ParentAs returns a temporary that holds its reference until the end of the statement, so the
    // interface lives through the call. The forwarders below work the same way, and what they set
    // applies to the whole annotation, not just to this part.
    return ParentAs<IAnnotationFeature>()->put_LinkedFeatureID(id);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_LinkedFeatureID(LONG* id) {
    return ParentAs<IAnnotationFeature>()->get_LinkedFeatureID(id);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::put_AnnotationClassID(LONG id) {
    return ParentAs<IAnnotationFeature2>()->put_AnnotationClassID(id);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_AnnotationClassID(LONG* id) {
    return ParentAs<IAnnotationFeature2>()->get_AnnotationClassID(id);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::put_Status(LONG status) {
    return ParentAs<IAnnotationFeature2>()->put_Status(status);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Status(LONG* status) {
    return ParentAs<IAnnotationFeature2>()->get_Status(status);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::put_InvalidArea(IInvalidArea* area) {
    return ParentAs<IFeatureDraw>()->put_InvalidArea(area);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_InvalidArea(IInvalidArea** area) {
    return ParentAs<IFeatureDraw>()->get_InvalidArea(area);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Value(LONG index, VARIANT* value) {
    return ParentAs<IRowBuffer>()->get_Value(index, value);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Fields(IFields** fields) {
    return ParentAs<IRowBuffer>()->get_Fields(fields);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_HasOID(VARIANT_BOOL* has) {
    return ParentAs<IRow>()->get_HasOID(has);
}
// The parts share the parent's row, so sub-features of one parent report the same object ID; the
// part index tells them apart.
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_OID(LONG* oid) { return ParentAs<IRow>()->get_OID(oid); }
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Table(ITable** table) {
    return ParentAs<IRow>()->get_Table(table);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Class(IObjectClass** objectClass) {
    return ParentAs<IObject>()->get_Class(objectClass);
}

// The part written into the parent's element, then the parent's row saved.
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::Store() {
    // UpdatePart is given this object itself, so the parent can read the part's current state from
    // it. If it fails, the row is not saved and its code is returned.
    HRESULT hr = parent_->UpdatePart(partIndex_, As<IAnnotationSubFeature>());
    return FAILED(hr) ? hr : ParentAs<IRow>()->Store();
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::Delete() {
    // Removes just this part: the parent's row is stored without it, not deleted.
    HRESULT hr = parent_->DeletePart(partIndex_);
    return FAILED(hr) ? hr : ParentAs<IRow>()->Store();
}

HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Parent(IMultiPartAnnotation** parent) {
    if (!parent) return E_POINTER;
    return parent_.CopyTo(parent);
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_PartIndex(LONG* index) {
    if (!index) return E_POINTER;
    *index = partIndex_;
    return S_OK;
}

// ---------------------------------------------------------------- shape
// The outline of the part, built as the parent builds its own and kept
// until the part changes; the kept object itself is handed out.
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Shape(IGeometry** shape) {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    // The flag is cleared only after the whole build has succeeded, so a failure at any step
    // returns its code and the next call builds again.
    if (shapeStale_) {
        ComPtr<IElement> element;
        HRESULT hr = get_Annotation(&element);
        if (FAILED(hr)) return hr;
        shape_.Reset();
        ComPtr<IGeometry> built;
        hr = owner_->BuildShapeFromElement(element.get(), built);
        if (FAILED(hr)) return hr;
        built->putref_SpatialReference(ClassSpatialReference());
        shape_ = built;
        shapeStale_ = false;
    }
    return shape_.CopyTo(shape);
}

HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_ShapeCopy(IGeometry** shape) {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    // get_Shape hands out the kept object, so changing that would change this part's cached
    // outline. The clone lets the caller edit freely.
    ComPtr<IGeometry> own;
    HRESULT hr = get_Shape(&own);
    if (FAILED(hr)) return hr;
    ComPtr<IClone> clone = QueryAs<IClone>(own.get());
    ComPtr<IClone> copy;
    if (!clone) return E_NOINTERFACE;
    hr = clone->Clone(&copy);
    if (FAILED(hr)) return hr;
    if (!copy) return E_FAIL;
    hr = copy->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(shape));
    if (FAILED(hr)) return hr;
    if (ComPtr<IGeometryCopyFlag> flag = QueryAs<IGeometryCopyFlag>(*shape)) flag->put_CopyFlag(0);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_Extent(IEnvelope** extent) {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    ComPtr<IGeometry> own;
    if (FAILED(get_Shape(&own))) return E_FAIL;
    ComPtr<IEnvelope> envelope;
    // A new envelope is made on each call, so the caller may change it without touching the kept
    // shape.
    HRESULT hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_INPROC_SERVER, IID_IEnvelope, envelope.out());
    if (FAILED(hr) || !envelope) return FAILED(hr) ? hr : E_FAIL;
    hr = own ? own->QueryEnvelope(envelope.get()) : S_OK;
    *extent = envelope.Detach();
    return hr;
}

HRESULT STDMETHODCALLTYPE AnnotationSubFeature::get_FeatureType(keloFeatureType* type) {
    if (!type) return E_POINTER;
    *type = keloFTAnnotation;
    return S_OK;
}

// ---------------------------------------------------------------- drawing
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::Draw(LONG phase, IDisplay* display, ISymbol* symbol, VARIANT_BOOL,
                                                     IGeometry*, LONG) {
    if (!display) return E_POINTER;
    ComPtr<IAnnotationClassExtension> extension = ClassExtension();
    if (!extension) return E_FAIL;
    // A symbol from the caller wins, and the part is then not read here. Phases other than 1, 2
    // and 4 draw nothing and return S_OK.
    if (phase == 1 || phase == 2) {
        ComPtr<ISymbol> drawWith(symbol);
        if (!drawWith) {
            // A part that cannot be read has no symbol to draw with: it is
            // not drawn.
            ComPtr<IElement> element;
            ComPtr<ITextSymbol> own;
            if (FAILED(get_Annotation(&element)) || !element) return S_OK;
            if (ComPtr<ITextElement> text = QueryAs<ITextElement>(element.get())) text->get_Symbol(&own);
            drawWith = QueryAs<ISymbol>(own.get());
        }
        // The extension gets this sub-feature, not the parent, so the annotation it reads through
        // it is the single part.
        extension->Draw(Self(), display, drawWith.get());
    } else if (phase == 4) {
        // The feature's selection drawing, without its outline polygon and
        // with the colour given through the symbol-element override.
        ComPtr<IElement> element;
        // The element is read only when the symbol is a fill symbol. For other symbols, or when
        // reading fails, the selection drawing gets a null element.
        if (QueryAs<IFillSymbol>(symbol) && FAILED(get_Annotation(&element))) element.Reset();
        return DrawAnnotationSelection(element.get(), symbol, display, extension.get(), ClassSpatialReference(),
                                       nullptr, true);
    }
    return S_OK;
}

// ---------------------------------------------------------------- part events
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::OnPartRemoved(LONG index) {
    // Only a removal before this part shifts it: at index 3, removing part 1 gives 2, while
    // removing part 3 or 5 leaves 3.
    if (partIndex_ > index) --partIndex_;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE AnnotationSubFeature::OnPartInserted(LONG index) {
    // An insertion at this part's own index pushes it back, hence >= here against > above: at
    // index 3, inserting at 3 gives 4, inserting at 4 leaves 3.
    if (partIndex_ >= index) ++partIndex_;
    return S_OK;
}

// ---------------------------------------------------------------- set edits
HRESULT AnnotationSubFeature::EditPartSet(LONG mode, ISet* set, IUnknown* vector, IPoint* origin, double angle) {
    // A vector that is no line moves nothing: refused as a missing one.
    ComPtr<ILine> line = QueryAs<ILine>(vector);
    // Each mode checks only its own argument, since MoveSet passes no origin and RotateSet no
    // vector.
    if (!set || (mode == 0 && !line) || (mode == 1 && !origin)) return E_INVALIDARG;
    if (FAILED(set->Reset())) return E_FAIL;
    ComPtr<IMultiPartAnnotation> parent;
    get_Parent(&parent);
    ISpatialReference* reference = ClassSpatialReference();
    // Taken out after the walk, so that no set's cursor moves under it.
    std::vector<ComPtr<IUnknown>> done;
    ComPtr<IUnknown> member;
    while (set->Next(&member) == S_OK) {
        ComPtr<IAnnotationSubFeature> sub = QueryAs<IAnnotationSubFeature>(member.get());
        ComPtr<IMultiPartAnnotation> theirs;
        // Members of other parents, or that are no sub-features, stay in the set. With parts 0 and
        // 2 of this parent and one part of another, the first two are edited and taken out and the
        // third remains.
        if (!sub || FAILED(sub->get_Parent(&theirs)) || !SameObject(theirs.get(), parent.get())) continue;
        // A member whose part cannot be read, or cannot be moved, is left
        // as it is, in the set.
        ComPtr<IAnnotationFeature> feature = QueryAs<IAnnotationFeature>(member.get());
        ComPtr<IElement> element;
        if (!feature || FAILED(feature->get_Annotation(&element)) || !element) continue;
        ComPtr<ITransform2D> transform = QueryAs<ITransform2D>(element.get());
        if (!transform) continue;
        if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(element.get()))
            graphic->putref_SpatialReference(reference);
        if (mode == 0) transform->MoveVector(line.get());
        else transform->Rotate(origin, angle);
        // The member must take the changed element first, because UpdatePart is given the member
        // and not the element. The index is the member's own, which need not be this object's
        // partIndex_.
        feature->putref_Annotation(element.get());
        LONG index = -1;
        sub->get_PartIndex(&index);
        parent->UpdatePart(index, member.get());
        done.push_back(member);
    }
    for (const ComPtr<IUnknown>& m : done) set->Remove(m.get());
    if (done.empty()) return S_OK;
    // One save covers all the parts updated above. It goes straight to the parent's row, since
    // this object's own Store would also write this part again, even if it was not in the set.
    return ParentAs<IRow>()->Store();
}

}  // namespace grivex
