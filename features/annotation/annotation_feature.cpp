/*
 * Keeps an annotation element, and the shape derived from it, in a row by wrapping an inner
 * feature that does the actual storage. Reading wraps the stored blob in an AnnotationElement and
 * gives it the class's scale and spatial reference; writing checks the element, computes its
 * outline, and stores blob and shape together. Both paths depend on the class extension for field
 * positions and settings. The extension, the class's spatial reference and the workspace release
 * are fetched when first needed and then kept, and the release must be checked before a blob is
 * written.
 */
#include "features/annotation/annotation_feature.h"

#include <cfenv>
#include <new>

#include "features/annotation/class_extension_support.h"
#include "framework/value_object.h"
#include "grivex_strings.h"

namespace grivex {

namespace {

constexpr HRESULT ANNO_E_OLD_RELEASE = (HRESULT)0x80040201u;

}  // namespace

AnnotationFeature::AnnotationFeature(IUnknown* outer) : ComClass(outer) {
    AddConnectionPoint(IID_IMultiPartAnnotationEvents);
    IUnknown* self = ControllingUnknown();
    // The inner feature is created under the controlling unknown, so callers see a single object.
    // It must exist before the next line, which takes an interface from it.
    inner_ = AggregateFeature(self, {feature_, draw_, events_, edit_});
    related_ = BorrowInner<IRelatedObjectEvents>(inner_.get(), self);
}

AnnotationFeature::~AnnotationFeature() {
    // The held references are let go before the inner feature, which is released last.
    projectReference_.Reset();
    shapeReference_.Reset();
    extension_.Reset();
    classReference_.Reset();
    ReleaseInnerFeature(inner_, refCount);
}

HRESULT AnnotationFeature::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

// ---------------------------------------------------------------- the class
ComPtr<IObjectClass> AnnotationFeature::InnerClass() {
    ComPtr<IObjectClass> objectClass;
    feature_->get_Class(&objectClass);
    return objectClass;
}

ComPtr<IAnnotationClassExtension> AnnotationFeature::GetClassExtension() {
    // Only a successful lookup is remembered. While the class has no suitable extension the result
    // is null, and the next call asks again.
    if (extension_) return extension_;
    ComPtr<IObjectClass> objectClass = InnerClass();
    ComPtr<IUnknown> extension;
    if (objectClass) objectClass->get_Extension(&extension);
    if (extension) extension->QueryInterface(IID_IAnnoClass, extension_.out());
    return extension_;
}

bool AnnotationFeature::EnsureClassSpatialReference() {
    // This too is kept once found and asked for again while missing. Callers that ignore the
    // result may go on with a null reference.
    if (classReference_) return true;
    ComPtr<IClassSpatialReference> c = QueryAs<IClassSpatialReference>(InnerClass().get());
    if (c) c->get_SpatialReference(&classReference_);
    return bool(classReference_);
}

HRESULT AnnotationFeature::CheckWorkspaceRelease() {
    ComPtr<IObjectClass> objectClass = InnerClass();
    if (QueryAs<IReleaseCheckExempt>(objectClass.get())) return S_OK;
    // The major number -1 means not read yet, so a release that was found is not read again.
    if (releaseMajor_ == -1) {
        // A class outside a workspace, or a workspace that names no
        // release, is not held back; its release stays unread.
        if (!ReadWorkspaceRelease(objectClass.get(), &releaseMajor_, &releaseMinor_)) return S_OK;
    }
    // Major 1 is refused and major 2 passes, as does a release still at -1.
    if (releaseMajor_ >= 0 && releaseMajor_ < 2)
        return ReportError(ANNO_E_OLD_RELEASE, IDS_OLD_RELEASE, IID_IAnnotationFeature);
    return S_OK;
}

// ---------------------------------------------------------------- the element
HRESULT AnnotationFeature::GetAnnotation(IElement** element, IAnnotationFeature* row) {
    if (!element) return E_POINTER;
    *element = nullptr;
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return E_FAIL;
    SHORT version = 0;
    LONG at = -1;
    extension->get_Version(&version);
    extension->get_ElementFieldIndex(&at);
    EnsureClassSpatialReference();
    Variant value;
    feature_->get_Value(at, &value);
    // A row whose element field holds no object has no annotation yet: the result is S_OK with a
    // null element, which callers must tell apart from failure.
    if (value.vt != VT_UNKNOWN) return S_OK;
    ComPtr<ISymbolCollection> symbols;
    extension->get_SymbolCollection(&symbols);
    AnnotationElement* wrapper = nullptr;
    try {
        // No exception may leave through a COM call, so one thrown while the wrapper is made
        // becomes E_FAIL.
        wrapper = new AnnotationElement(row, version, at, classReference_.get(), symbols.get());
    } catch (...) {
        return E_FAIL;
    }
    IUnknown* held = wrapper->InternalUnknown();
    HRESULT hr = held->QueryInterface(IID_IElement, reinterpret_cast<void**>(element));
    // After a successful query the wrapper lives on through the reference in *element. After a
    // failed one, this release gives up the last hold on it.
    held->Release();
    if (FAILED(hr) || !*element) {
        *element = nullptr;
        return E_FAIL;  // a blob that cannot be read
    }
    if (ComPtr<IElementProperties2> properties = QueryAs<IElementProperties2>(*element)) {
        double scale = 0;
        extension->get_ReferenceScale(&scale);
        // The scale comes from the class, so a later change of the class's scale reaches elements
        // stored earlier.
        properties->put_ReferenceScale(scale);
    }
    EnsureClassSpatialReference();
    if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(*element)) {
        graphic->putref_SpatialReference(classReference_.get());
        // A project reference, when one is set, replaces the class's reference assigned just
        // before, so the order of the two calls matters.
        if (projectReference_) graphic->putref_SpatialReference(projectReference_.get());
    }
    return S_OK;
}

// The outline of the element at the class's reference scale, in the
// class's spatial reference.
HRESULT AnnotationFeature::BuildShapeFromElement(IElement* element, ComPtr<IGeometry>& shape) {
    ComPtr<IAnnotationClassExtension2> extension = QueryAs<IAnnotationClassExtension2>(GetClassExtension().get());
    ComPtr<IDisplay> display;
    if (!extension || FAILED(extension->GetReferenceScaleTransformation(element, &display))) return E_FAIL;
    // The outline is taken from a clone, because activating the element and changing its reference
    // would otherwise alter the caller's object.
    ComPtr<IElement> copy = CloneOf<IElement>(element);
    if (!copy) return E_FAIL;
    copy->Activate(display.get());
    EnsureClassSpatialReference();
    if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(copy.get()))
        graphic->putref_SpatialReference(classReference_.get());
    ComPtr<IPolygon> polygon;
    HRESULT hr = TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_INPROC_SERVER, IID_IPolygon, polygon.out());
    if (SUCCEEDED(hr) && polygon) hr = copy->QueryOutline(display.get(), polygon.get());
    // Deactivation balances the activation above and runs before the results are tested, so a
    // failed outline does not skip it.
    copy->Deactivate();
    if (FAILED(hr) || !polygon) return E_FAIL;
    ComPtr<IGeometry> geometry = QueryAs<IGeometry>(polygon.get());
    if (!geometry) return E_FAIL;
    geometry->Project(classReference_.get());
    // The caller's pointer is set only when everything has succeeded.
    shape = geometry;
    return S_OK;
}

// An element is checked, its shape built and its blob written before
// anything of the row changes; then the blob and the shape go in together
// (the old blob back when the shape is refused), so a refused element
// leaves both fields as they were.
HRESULT AnnotationFeature::SetAnnotation(IElement* element, SHORT partIndex) {
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return E_FAIL;
    LONG at = -1;
    extension->get_ElementFieldIndex(&at);
    ComPtr<IRowValues> values = QueryAs<IRowValues>(inner_.get());
    if (element) {
        // Besides refusing old releases, this fills in the release numbers that WriteElementBlob
        // needs further down. For an exempt class they stay as they were, and -1 selects persist
        // version 2.
        HRESULT hr = CheckWorkspaceRelease();
        if (FAILED(hr)) return hr;
        ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(element);
        if (!graphic) return E_FAIL;
        EnsureClassSpatialReference();
        graphic->putref_SpatialReference(classReference_.get());
        ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(element);
        // The starting values are the lenient ones: if the extension does not answer, no symbol is
        // required and overrides are allowed.
        VARIANT_BOOL require = VARIANT_FALSE, allow = VARIANT_TRUE;
        extension->get_RequireSymbolID(&require);
        extension->get_AllowSymbolOverrides(&allow);
        if (require && compact) {
            LONG id = -1;
            compact->get_SymbolID(&id);
            // The id -1 means that the element refers to no symbol of the collection. An element
            // without the symbol interface is not held to this rule or to the next one.
            if (id == -1) return ReportError(E_FAIL, IDS_ANNO_SYMBOL_REQUIRED, IID_IAnnotationFeature);
        }
        if (!allow && compact) {
            LONG flags = 0;
            compact->get_OverrideFlags(&flags);
            if (flags != 0) return ReportError(E_FAIL, IDS_ANNO_OVERRIDES_REFUSED, IID_IAnnotationFeature);
        }
        ComPtr<IGeometry> shape;
        if (FAILED(BuildShapeFromElement(element, shape))) return E_FAIL;
        SHORT version = 0;
        extension->get_Version(&version);
        Variant blob;
        if (FAILED(WriteElementBlob(version, element, releaseMajor_, releaseMinor_, &blob))) return E_FAIL;
        Variant before;
        // The old value is read before the write so that it can be put back if the shape is
        // refused.
        feature_->get_Value(at, &before);
        // The values interface was taken from the inner feature, so this write does not pass
        // through this class's own put_Value.
        if (!values || FAILED(values->put_Value(at, blob))) return E_FAIL;
        if (FAILED(feature_->putref_Shape(shape.get()))) {
            values->put_Value(at, before);
            return E_FAIL;
        }
    } else {
        // A null element empties the row's annotation: the shape is removed and the element field
        // set to null, without the release check or the symbol rules.
        feature_->putref_Shape(nullptr);
        Variant none;
        none.vt = VT_NULL;
        if (values) values->put_Value(at, none);
    }
    partCount_ = -2;
    // A part index of 0 keeps the notice back. Any other index, such as the -1 from
    // putref_Element, sends it, but only once a sub-feature has been handed out.
    if (partIndex != 0 && subFeatureHandedOut_) FirePartsChanged();
    return S_OK;
}

void AnnotationFeature::FirePartsChanged() {
    TellPartSinks([](IMultiPartAnnotationEvents* sink, LONG) { return sink->OnPartsChanged(); }, 0);
}

void AnnotationFeature::TellPartSinks(PartEvent event, LONG index) {
    ComPtr<IConnectionPoint> point;
    // With no connection point or no enumerator there is nobody to tell, and the change itself
    // still stands.
    if (FAILED(FindConnectionPoint(IID_IMultiPartAnnotationEvents, &point)) || !point) return;
    ComPtr<IEnumConnections> connections;
    if (FAILED(point->EnumConnections(&connections)) || !connections) return;
    CONNECTDATA data{};
    while (connections->Next(1, &data, nullptr) == S_OK) {
        ComPtr<IMultiPartAnnotationEvents> sink = QueryAs<IMultiPartAnnotationEvents>(data.pUnk);
        try {
            // Each sink is called inside its own try block, so one that throws does not keep the
            // following sinks from being told.
            if (sink) event(sink.get(), index);
        } catch (...) {
            // What a failing sink left of the floating-point state is not
            // the next one's.
            std::feclearexcept(FE_ALL_EXCEPT);
            std::fesetenv(FE_DFL_ENV);
        }
        // The enumerator gives a reference with each connection. It is released here after a sink
        // that threw as well.
        if (data.pUnk) data.pUnk->Release();
    }
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::putref_Element(IUnknown* element) {
    // A null element takes the clearing branch of SetAnnotation.
    return SetAnnotation(QueryAs<IElement>(element).get(), -1);
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::get_ElementBase(IElementBaseImpl** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    ComPtr<IElement> held;
    HRESULT hr = GetAnnotation(&held, Self());
    if (FAILED(hr)) return hr;
    // A row without an annotation is a failure here, although GetAnnotation itself reports it as
    // success with a null element.
    if (!held) return E_FAIL;
    held->QueryInterface(IID_IElementBaseImpl, reinterpret_cast<void**>(element));
    return S_OK;
}

// ---------------------------------------------------------------- id fields
HRESULT AnnotationFeature::PutIdField(HRESULT (STDMETHODCALLTYPE IAnnotationClassExtension::*index)(LONG*),
                                      LONG value, bool status) {
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return E_FAIL;
    LONG at = -1;
    (extension.get()->*index)(&at);
    // The member pointer selects which field position to ask the extension for. A class may lack
    // the status field, and then S_FALSE says that nothing was written.
    if (status && at < 0) return S_FALSE;
    HRESULT hr = feature_->put_Value(at, Variant(value));
    return status ? hr : S_OK;
}

HRESULT AnnotationFeature::GetIdField(HRESULT (STDMETHODCALLTYPE IAnnotationClassExtension::*index)(LONG*),
                                      LONG whenNull, LONG* value) {
    if (!value) return E_POINTER;
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return E_FAIL;
    LONG at = -1;
    (extension.get()->*index)(&at);
    Variant v;
    feature_->get_Value(at, &v);
    // An empty or unconvertible value becomes the caller's default: a null linked id reads as -1,
    // a null status as 0. Other numeric types are converted, so a 16-bit 7 comes back as the LONG
    // 7.
    if (v.vt == VT_NULL || v.vt == VT_EMPTY || FAILED(v.ChangeType(VT_I4))) {
        *value = whenNull;
        return S_OK;
    }
    *value = v.lVal;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::put_LinkedFeatureID(LONG id) {
    return PutIdField(&IAnnotationClassExtension::get_FeatureIDFieldIndex, id, false);
}
HRESULT STDMETHODCALLTYPE AnnotationFeature::get_LinkedFeatureID(LONG* id) {
    return GetIdField(&IAnnotationClassExtension::get_FeatureIDFieldIndex, -1, id);
}
HRESULT STDMETHODCALLTYPE AnnotationFeature::put_AnnotationClassID(LONG id) {
    return PutIdField(&IAnnotationClassExtension::get_AnnotationClassIDFieldIndex, id, false);
}
HRESULT STDMETHODCALLTYPE AnnotationFeature::get_AnnotationClassID(LONG* id) {
    return GetIdField(&IAnnotationClassExtension::get_AnnotationClassIDFieldIndex, -1, id);
}
HRESULT STDMETHODCALLTYPE AnnotationFeature::put_Status(LONG status) {
    return PutIdField(&IAnnotationClassExtension::get_StatusFieldIndex, status, true);
}
HRESULT STDMETHODCALLTYPE AnnotationFeature::get_Status(LONG* status) {
    return GetIdField(&IAnnotationClassExtension::get_StatusFieldIndex, 0, status);
}

// ---------------------------------------------------------------- values
HRESULT STDMETHODCALLTYPE AnnotationFeature::put_Value(LONG index, VARIANT value) {
    // Only a geometry arriving in the shape field is noted, with its spatial reference, before the
    // value goes on to the inner feature. Nulls and values for other fields are passed on without
    // a note.
    if (index == GetShapeFieldIndex() && (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal) {
        if (ComPtr<IGeometry> geometry = QueryAs<IGeometry>(value.punkVal)) {
            geometry->get_SpatialReference(&shapeReference_);
            geometryArrived_ = true;
        }
    }
    return feature_->put_Value(index, value);
}

}  // namespace grivex
