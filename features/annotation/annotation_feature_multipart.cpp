// The parts of a multi-part annotation element: counted, handed out as
// sub-features, written back and deleted through the feature.
#include "features/annotation/annotation_feature.h"
#include "features/annotation/annotation_sub_feature.h"
#include "framework/value_object.h"

namespace grivex {

// -1 stays until the element is next set (only SetAnnotation forgets it).
void AnnotationFeature::CountParts() {
    // Written before anything can fail, so an element that cannot be read, or has no parts
    // interface, leaves -1 as the cached answer. With count -1 the range tests in get_Part,
    // UpdatePart and DeletePart refuse even index 0, since 0 >= -1.
    partCount_ = -1;
    ComPtr<IElement> element;
    if (FAILED(GetAnnotation(&element, Self()))) return;
    ComPtr<IMultiPartTextElement> multi = QueryAs<IMultiPartTextElement>(element.get());
    LONG count = -1;
    if (multi && SUCCEEDED(multi->get_PartCount(&count))) partCount_ = count;
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::get_PartCount(LONG* count) {
    if (!count) return E_POINTER;
    // -2 means not counted yet, while -1 is a finished answer, so a count that failed is not tried
    // again on every call.
    if (partCount_ == -2) CountParts();
    *count = partCount_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::get_Part(LONG index, IAnnotationSubFeature** part) {
    if (!part) return E_POINTER;
    *part = nullptr;
    LONG count = -1;
    // The result can be ignored: get_PartCount fails only on a null pointer. With three parts,
    // indexes 0 to 2 pass the test below.
    get_PartCount(&count);
    if (index < 0 || index >= count) return E_INVALIDARG;
    return CreateSubFeature(index, part);
}

HRESULT AnnotationFeature::CreateSubFeature(LONG index, IAnnotationSubFeature** part) {
    *part = nullptr;
    AnnotationSubFeature* made = nullptr;
    HRESULT hr = AnnotationSubFeature::Create(this, index, &made);
    if (FAILED(hr)) return hr;
    // Released on every way out but the last, which hands the construction
    // reference on.
    ComPtr<IAnnotationSubFeature> sub;
    sub.Attach(static_cast<IAnnotationSubFeature*>(made));
    ComPtr<IAnnotationFeature> row = QueryAs<IAnnotationFeature>(sub.get());
    ComPtr<IElement> element;
    hr = GetAnnotation(&element, row.get());
    if (FAILED(hr)) return hr;
    ComPtr<IMultiPartTextElement> multi = QueryAs<IMultiPartTextElement>(element.get());
    // An element without parts gives S_OK with *part still null, so a caller has to test the
    // pointer as well as the result.
    if (!multi) return S_OK;
    ComPtr<IElement> partElement;
    hr = multi->QueryPart(index, &partElement);
    if (FAILED(hr)) return hr;
    hr = row->putref_Annotation(partElement.get());
    if (FAILED(hr)) return hr;
    // Raised only once the sub-feature holds its part's element; an attempt that fails earlier
    // leaves the flag as it was.
    subFeatureHandedOut_ = true;
    *part = sub.Detach();
    return S_OK;
}

// The part's geometry and word go into the element (a blank word keeps the
// element's word), which is stored without part events.
HRESULT STDMETHODCALLTYPE AnnotationFeature::UpdatePart(LONG index, IUnknown* part) {
    LONG count = -1;
    get_PartCount(&count);
    if (!part || index < 0 || index >= count) return E_INVALIDARG;
    ComPtr<IAnnotationFeature> feature = QueryAs<IAnnotationFeature>(part);
    if (!feature) return E_NOINTERFACE;
    ComPtr<IElement> partElement;
    HRESULT hr = feature->get_Annotation(&partElement);
    if (FAILED(hr)) return hr;
    // get_Annotation can succeed and still give no element, and there is then no geometry to take.
    if (!partElement) return E_FAIL;
    ComPtr<IGeometry> geometry;
    hr = partElement->get_Geometry(&geometry);
    if (FAILED(hr)) return hr;
    // A part laid along a plain text path goes in as a polyline of its
    // points, in the class's spatial reference.
    ComPtr<ISymbolObject> path;
    if (ComPtr<IGroupSymbolElement> group = QueryAs<IGroupSymbolElement>(partElement.get()))
        group->get_SymbolObject(&path);
    if (QueryAs<ITextPath>(path.get())) {
        // The polyline replaces the geometry only when both interfaces are there and the points
        // were copied. Otherwise the part's own geometry goes in.
        ComPtr<IPointCollection> polyline;
        TsCreateInstance(CLSID_PolylineSecondName, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCollection,
                         polyline.out());
        ComPtr<IGeometry> asGeometry = QueryAs<IGeometry>(polyline.get());
        ComPtr<IPointCollection> points = QueryAs<IPointCollection>(geometry.get());
        if (asGeometry && points) {
            // Has to come before classReference_ is read on the next line.
            EnsureClassSpatialReference();
            asGeometry->putref_SpatialReference(classReference_.get());
            if (SUCCEEDED(polyline->AddPointCollection(points.get()))) geometry = asGeometry;
        }
    }
    BString word;
    if (ComPtr<ITextElement> text = QueryAs<ITextElement>(partElement.get())) text->get_Text(&word);

    ComPtr<IElement> element;
    hr = GetAnnotation(&element, Self());
    if (FAILED(hr)) return hr;
    ComPtr<IMultiPartTextElement> multi = QueryAs<IMultiPartTextElement>(element.get());
    if (!multi) return S_OK;
    // This changes only the fetched element; the row gets the new part through SetAnnotation
    // below, so a refused replacement stores nothing.
    hr = multi->ReplacePart(index, word.get(), geometry.get());
    if (FAILED(hr)) return hr;
    return SetAnnotation(element.get(), 0);
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::Refresh() { return S_OK; }

HRESULT STDMETHODCALLTYPE AnnotationFeature::DeletePart(LONG index) {
    LONG count = -1;
    get_PartCount(&count);
    if (index < 0 || index >= count) return E_INVALIDARG;
    ComPtr<IElement> element;
    HRESULT hr = GetAnnotation(&element, Self());
    if (FAILED(hr)) return hr;
    ComPtr<IMultiPartTextElement> multi = QueryAs<IMultiPartTextElement>(element.get());
    // Nothing is stored and no sink is told when the element has no parts interface.
    if (!multi) return S_OK;
    hr = multi->DeletePart(index);
    if (FAILED(hr)) return hr;
    // Stored before the sinks are told, so they hear only of removals that were kept.
    hr = SetAnnotation(element.get(), 0);
    if (FAILED(hr)) return hr;
    // The index is the one the part had before the removal. What the sinks answer does not change
    // the result.
    TellPartSinks([](IMultiPartAnnotationEvents* sink, LONG at) { return sink->OnPartRemoved(at); }, index);
    return S_OK;
}

}  // namespace grivex
