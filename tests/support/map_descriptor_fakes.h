// Fakes of the object model's side of the map-descriptor registry: a map
// descriptor of a given size in points that hands out the elements it was
// given and records how it was called, its element enumerator, and an
// element whose interfaces and transformation a test controls.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_object.h"
#include "platform/display.h"

// Hands out each element once, in order, with a reference added.
class FakeElementEnum final : public FakeObject<IMapDescriptorElementEnum> {
public:
    explicit FakeElementEnum(const std::vector<IElement*>& elements) : elements_(elements) {
        for (IElement* e : elements_)
            if (e) e->AddRef();
    }
    HRESULT STDMETHODCALLTYPE Next(IElement** element) override {
        if (!element) return E_POINTER;
        *element = nullptr;
        if (next_ >= elements_.size()) return S_FALSE;
        *element = elements_[next_++];
        if (*element) (*element)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    ~FakeElementEnum() override {
        for (IElement* e : elements_)
            if (e) e->Release();
    }
    std::vector<IElement*> elements_;
    size_t next_ = 0;
};

class FakeDescriptor final : public FakeObject<IMapDescriptor, IMapDescriptorSize, IMapDescriptorElements> {
public:
    FakeDescriptor(double width, double height) : width_(width), height_(height) {}

    // What GetElements hands out (a reference is kept to each).
    void AddElement(IElement* element) {
        element->AddRef();
        elements_.push_back(element);
    }
    bool hideSize = false;
    bool hideElements = false;
    HRESULT elementsResult = S_OK;  // a failure hands out no enumerator
    bool nullEnumerator = false;
    std::function<void()> onSetView;  // runs inside SetView

    // What the registry did, in order: "SetView", "GetSize", "GetElements".
    std::vector<std::string> calls;
    IUnknown* view = nullptr;        // as handed to SetView (no reference kept)
    IUnknown* display = nullptr;     // as handed to GetElements (a reference kept)
    WKSEnvelope frame{};             // the frame GetElements was given

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(u"FakeDescriptor");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetView(IUnknown* v) override {
        calls.push_back("SetView");
        view = v;
        if (onSetView) onSetView();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSize(double* width, double* height) override {
        calls.push_back("GetSize");
        *width = width_;
        *height = height_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetElements(IUnknown* d, IEnvelope* f, IMapDescriptorElementEnum** out) override {
        calls.push_back("GetElements");
        if (display) display->Release();
        display = d;
        if (display) display->AddRef();
        if (f) f->QueryCoords(&frame.XMin, &frame.YMin, &frame.XMax, &frame.YMax);
        *out = nullptr;
        if (FAILED(elementsResult)) return elementsResult;
        if (!nullEnumerator) *out = new FakeElementEnum(elements_);
        return S_OK;
    }

private:
    ~FakeDescriptor() override {
        if (display) display->Release();
        for (IElement* e : elements_) e->Release();
    }
    bool Answers(REFIID riid) override {
        if (hideSize && riid == IID_IMapDescriptorSize) return false;
        if (hideElements && riid == IID_IMapDescriptorElements) return false;
        return true;
    }
    double width_, height_;
    std::vector<IElement*> elements_;
};

// A view whose display a test sets, and may change while the view is in
// use.
class FakeView final : public FakeObject<IMapView> {
public:
    explicit FakeView(IDisplay* display) { SetDisplay(display); }
    // Null takes the display away.
    void SetDisplay(IDisplay* display) {
        if (display) display->AddRef();
        if (display_) display_->Release();
        display_ = display;
    }
    HRESULT STDMETHODCALLTYPE get_Display(IDisplay** out) override {
        if (!out) return E_POINTER;
        *out = display_;
        if (*out) (*out)->AddRef();
        return S_OK;
    }

private:
    ~FakeView() override { SetDisplay(nullptr); }
    IDisplay* display_ = nullptr;
};

// An element that records its auto-transform flag and transformations; it
// can lack ITransform2D or throw from Transform.
class FakeElement final : public FakeObject<IElement, IElementProperties, ITransform2D> {
public:
    explicit FakeElement(VARIANT_BOOL autoTransform) : autoTransform(autoTransform) {}
    bool hideTransform = false;
    bool throwOnTransform = false;
    VARIANT_BOOL autoTransform;
    // The flag as it stood at each Transform call.
    std::vector<VARIANT_BOOL> flagAtTransform;

    // IElement: nothing but the name of an element.
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** g) override {
        *g = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Geometry(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryBounds(IDisplay*, IEnvelope*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryOutline(IDisplay*, IPolygon*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SelectionTracker(ISelectionTracker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HitTest(double, double, double, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IDisplay*, ITrackCancel*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Activate(IDisplay*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Locked(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Locked(VARIANT_BOOL) override { return E_NOTIMPL; }

    // IElementProperties
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Type(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AutoTransform(VARIANT_BOOL* v) override {
        *v = autoTransform;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AutoTransform(VARIANT_BOOL v) override {
        autoTransform = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CustomProperty(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CustomProperty(VARIANT) override { return E_NOTIMPL; }

    // ITransform2D
    HRESULT STDMETHODCALLTYPE Move(double, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveVector(ILine*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Scale(IPoint*, double, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Rotate(IPoint*, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Transform(LONG, ICoordinateTransformation*) override {
        flagAtTransform.push_back(autoTransform);
        if (throwOnTransform) throw std::runtime_error("transformation failed");
        return S_OK;
    }

private:
    bool Answers(REFIID riid) override { return !(hideTransform && riid == IID_ITransform2D); }
};
