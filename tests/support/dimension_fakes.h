// Fakes of the dimension tests: a point that records the 2-D transformations
// it is given (and can fail one), so that a test sees which of a shape's
// points a transformation reaches, in which order, and where it stops.
#pragma once

#include <string>

#include "fake_object.h"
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
