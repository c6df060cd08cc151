// Fakes of the dimension tests: a point that records the 2-D transformations
// it is given (and can fail one), so that a test sees which of a shape's
// points a transformation reaches, in which order, and where it stops; a
// line symbol with a chosen clone support; and for the class extension a
// class helper, a dimension graphic that only hands out its shape, and a
// dimension feature over the database's feature.
#pragma once

#include <string>

#include "fake_object.h"
#include "platform/data.h"
#include "platform/dimension.h"
#include "platform/display.h"
#include "platform/geometry.h"

class RecordingPoint final : public FakeObject<IPoint, ITransform2D> {
public:
    // log: where the point writes its name and each operation ("begin.Move ").
    RecordingPoint(std::string name, std::string* log, bool empty = false, HRESULT fail = S_OK)
        : name_(std::move(name)), log_(log), empty_(empty), fail_(fail) {}

    // IGeometry: only emptiness is asked.
    HRESULT STDMETHODCALLTYPE get_GeometryType(keloGeometryType* type) override {
        *type = keloGeometryPoint;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsEmpty(VARIANT_BOOL* empty) override {
        *empty = empty_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEmpty() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryEnvelope(IEnvelope*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Envelope(IEnvelope**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Project(ISpatialReference*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SnapToSpatialReference() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    // IPoint
    HRESULT STDMETHODCALLTYPE QueryCoords(double*, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutCoords(double, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_X(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_X(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Y(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Y(double) override { return E_NOTIMPL; }
    // ITransform2D
    HRESULT STDMETHODCALLTYPE Move(double, double) override { return Record("Move"); }
    HRESULT STDMETHODCALLTYPE MoveVector(ILine*) override { return Record("MoveVector"); }
    HRESULT STDMETHODCALLTYPE Scale(IPoint*, double, double) override { return Record("Scale"); }
    HRESULT STDMETHODCALLTYPE Rotate(IPoint*, double) override { return Record("Rotate"); }
    HRESULT STDMETHODCALLTYPE Transform(LONG, ICoordinateTransformation*) override { return Record("Transform"); }

private:
    HRESULT Record(const char* operation) {
        *log_ += name_ + "." + operation + " ";
        return fail_;
    }
    std::string name_;
    std::string* log_;
    bool empty_;
    HRESULT fail_;
};

// A line symbol whose clone support a test chooses: no IClone at all, a
// Clone that fails, or a Clone that hands out some other object.
class CloneChoiceLineSymbol final : public FakeObject<ILineSymbol, IClone> {
public:
    CloneChoiceLineSymbol(bool answersClone, HRESULT cloneResult, IClone* cloneGives = nullptr)
        : answersClone_(answersClone), cloneResult_(cloneResult), cloneGives_(cloneGives) {
        if (cloneGives_) cloneGives_->AddRef();
    }
    ~CloneChoiceLineSymbol() override {
        if (cloneGives_) cloneGives_->Release();
    }

    HRESULT STDMETHODCALLTYPE get_Color(IColor**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Color(IColor*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(double) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        *clone = SUCCEEDED(cloneResult_) ? cloneGives_ : nullptr;
        if (*clone) (*clone)->AddRef();
        return cloneResult_;
    }
    HRESULT STDMETHODCALLTYPE Assign(IClone*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqual(IClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsIdentical(IClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }

protected:
    bool Answers(REFIID riid) override { return answersClone_ || riid != IID_IClone; }

private:
    bool answersClone_;
    HRESULT cloneResult_;
    IClone* cloneGives_;
};

// What a class extension is given at Init: a helper that hands out one
// class (or none).
class FixedClassHelper final : public FakeObject<IClassHelper> {
public:
    explicit FixedClassHelper(IClass* objectClass) : class_(objectClass) {
        if (class_) class_->AddRef();
    }
    ~FixedClassHelper() override {
        if (class_) class_->Release();
    }
    HRESULT STDMETHODCALLTYPE get_Class(IClass** objectClass) override {
        *objectClass = class_;
        if (class_) class_->AddRef();
        return S_OK;
    }

private:
    IClass* class_;
};

// A dimension graphic that only hands out the shape it was given.
class ShapeOnlyGraphic final : public FakeObject<IDimensionGraphic> {
public:
    explicit ShapeOnlyGraphic(IDimensionShape* shape) : shape_(shape) {
        if (shape_) shape_->AddRef();
    }
    ~ShapeOnlyGraphic() override {
        if (shape_) shape_->Release();
    }
    HRESULT STDMETHODCALLTYPE get_DimensionShape(IDimensionShape** shape) override {
        *shape = shape_;
        if (shape_) shape_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_DimensionShape(IDimensionShape*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Style(IDimensionStyle**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE putref_Style(IDimensionStyle*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(LONG, ITransformation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Length(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CustomLength(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CustomLength(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UseCustomLength(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_UseCustomLength(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryOutline(LONG, ITransformation*, IGeometry**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Prepare(LONG, ITransformation*, IFeature*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReferenceScaleUnits(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReferenceScaleUnits(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReferenceScaleTransformation(ITransformation**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE putref_ReferenceScaleTransformation(ITransformation*) override { return E_NOTIMPL; }

private:
    IDimensionShape* shape_;
};

// A dimension feature for the custom-feature records: the database's
// feature inside (so it is an IFeature), IDimensionFeature its own, values
// held as given. Each put is logged ("style 3 "); with silent set, every
// getter answers E_FAIL and hands out nothing.
class TestDimensionFeature final : public FakeObject<IDimensionFeature> {
public:
    TestDimensionFeature() {
        TsCreateInstance(CLSID_Feature, static_cast<IDimensionFeature*>(this), CLSCTX_INPROC_SERVER, IID_IUnknown,
                         reinterpret_cast<void**>(&inner_));
    }
    ~TestDimensionFeature() override {
        if (shape) shape->Release();
        if (inner_) inner_->Release();
    }
    // The feature as the database's callers hold it (a reference added).
    IFeature* AsFeature() {
        IFeature* feature = nullptr;
        QueryInterface(IID_IFeature, reinterpret_cast<void**>(&feature));
        return feature;
    }

    HRESULT STDMETHODCALLTYPE putref_DimensionShape(IDimensionShape* s) override {
        if (s) s->AddRef();
        if (shape) shape->Release();
        shape = s;
        log += "shape ";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DimensionShape(IDimensionShape** s) override {
        if (silent) return E_FAIL;
        *s = shape;
        if (shape) shape->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StyleID(LONG* id) override { return Get(id, styleId); }
    HRESULT STDMETHODCALLTYPE put_StyleID(LONG id) override { return Put("style", styleId, id); }
    HRESULT STDMETHODCALLTYPE get_DimensionLength(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CustomLength(double* length) override { return Get(length, customLength); }
    HRESULT STDMETHODCALLTYPE put_CustomLength(double length) override { return Put("length", customLength, length); }
    HRESULT STDMETHODCALLTYPE get_UseCustomLength(VARIANT_BOOL* use) override { return Get(use, useCustomLength); }
    HRESULT STDMETHODCALLTYPE put_UseCustomLength(VARIANT_BOOL use) override { return Put("use", useCustomLength, use); }
    HRESULT STDMETHODCALLTYPE put_DimensionLineDisplay(LONG d) override { return Put("dim", dimensionLine, d); }
    HRESULT STDMETHODCALLTYPE get_DimensionLineDisplay(LONG* d) override { return Get(d, dimensionLine); }
    HRESULT STDMETHODCALLTYPE put_ExtensionLineDisplay(LONG d) override { return Put("ext", extensionLine, d); }
    HRESULT STDMETHODCALLTYPE get_ExtensionLineDisplay(LONG* d) override { return Get(d, extensionLine); }
    HRESULT STDMETHODCALLTYPE put_MarkerDisplay(LONG d) override { return Put("marker", marker, d); }
    HRESULT STDMETHODCALLTYPE get_MarkerDisplay(LONG* d) override { return Get(d, marker); }
    HRESULT STDMETHODCALLTYPE get_DimensionType(LONG* t) override { return Get(t, type); }
    HRESULT STDMETHODCALLTYPE put_DimensionType(LONG t) override { return Put("type", type, t); }

    IDimensionShape* shape = nullptr;
    LONG styleId = 0, type = 0, dimensionLine = 0, extensionLine = 0, marker = 0;
    VARIANT_BOOL useCustomLength = VARIANT_FALSE;
    double customLength = 0;
    bool silent = false;
    std::string log;

protected:
    void* QueryOther(REFIID riid) override {
        void* p = nullptr;
        if (!inner_ || FAILED(inner_->QueryInterface(riid, &p)) || !p) return nullptr;
        Release();  // the caller adds the one reference handed out
        return p;
    }

private:
    template <class T> HRESULT Get(T* out, T value) {
        if (silent) return E_FAIL;
        *out = value;
        return S_OK;
    }
    template <class T> HRESULT Put(const char* name, T& field, T value) {
        field = value;
        log += std::string(name) + " ";
        return S_OK;
    }

    IUnknown* inner_ = nullptr;
};
