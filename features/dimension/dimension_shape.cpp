#include "features/dimension/dimension_shape.h"

#include <memory>

namespace grivex {

DimensionShape::DimensionShape(IUnknown* outer) : TSClone(outer) {
    // Four empty points of the object model; one that cannot be made is
    // left out (the shape then holds no such point).
    for (ComPtr<IPoint>* point : {std::addressof(begin_), std::addressof(end_), std::addressof(text_),
                                  std::addressof(dimensionLine_)})
        CreateObject(CLSID_Point, *point);
}

HRESULT DimensionShape::PutPoint(ComPtr<IPoint>& field, IPoint* point, bool nullAccepted) {
    if (!point && !nullAccepted) return E_POINTER;
    if (field.get() != point) field = point;
    return S_OK;
}

// Begin, end and dimension-line points, then the text point when it is not
// empty; the first failure ends the walk (the points done stay done).
template <class Op> HRESULT DimensionShape::EachPoint(Op&& op) {
    for (IPoint* point : {begin_.get(), end_.get(), dimensionLine_.get()}) {
        if (!point) continue;
        ComPtr<ITransform2D> transform;
        HRESULT hr = point->QueryInterface(IID_ITransform2D, transform.out());
        if (SUCCEEDED(hr)) hr = op(transform.get());
        if (FAILED(hr)) return hr;
    }
    if (!text_) return S_OK;
    VARIANT_BOOL empty = VARIANT_FALSE;
    HRESULT hr = text_->get_IsEmpty(&empty);
    if (FAILED(hr)) return hr;
    if (empty) return S_OK;
    ComPtr<ITransform2D> transform;
    hr = text_->QueryInterface(IID_ITransform2D, transform.out());
    if (SUCCEEDED(hr)) hr = op(transform.get());
    return FAILED(hr) ? hr : S_OK;
}

HRESULT DimensionShape::Move(double dx, double dy) {
    return EachPoint([&](ITransform2D* t) { return t->Move(dx, dy); });
}
HRESULT DimensionShape::MoveVector(ILine* vector) {
    return EachPoint([&](ITransform2D* t) { return t->MoveVector(vector); });
}
HRESULT DimensionShape::Scale(IPoint* origin, double sx, double sy) {
    if (!origin) return E_POINTER;
    return EachPoint([&](ITransform2D* t) { return t->Scale(origin, sx, sy); });
}
HRESULT DimensionShape::Rotate(IPoint* origin, double angle) {
    if (!origin) return E_POINTER;
    return EachPoint([&](ITransform2D* t) { return t->Rotate(origin, angle); });
}
HRESULT DimensionShape::Transform(LONG direction, ICoordinateTransformation* transformation) {
    if (!transformation) return E_POINTER;
    return EachPoint([&](ITransform2D* t) { return t->Transform(direction, transformation); });
}

// Version 1, the four point records, the two angles.
void DimensionShape::PersistRows(StreamIO& io) {
    io.RowReleasedFirst(begin_);
    io.RowReleasedFirst(end_);
    io.RowReleasedFirst(text_);
    io.RowReleasedFirst(dimensionLine_);
    io.Row(extensionLineAngle_);
    io.Row(textAngle_);
}

// A version above 1 is refused before anything changes; a failed read
// leaves the rows before it read, the point being read empty.
HRESULT DimensionShape::Load(IStream* stream) {
    return LoadRows(stream, kNewestStreamVersion, [&](StreamIO& io) { PersistRows(io); });
}

HRESULT DimensionShape::Save(IStream* stream, BOOL clearDirty) {
    return SaveRows(stream, kSaveVersions, clearDirty, [&](StreamIO& io) { PersistRows(io); });
}

}  // namespace grivex
