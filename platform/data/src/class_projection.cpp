// The invalid areas and the projections of a class (see
// platform/data_projection.h).
#include "class_projection.h"

namespace ksys {

// Records the invalid areas a class is handed and answers projection requests from values set
// beforehand. The setters take effect at once, since AnswersProjection and GetProjection read the
// members on each call. The list of areas and the projection count only grow; nothing here resets
// them.
HRESULT ClassProjectionSetup::put_AnswersInvalidArea(VARIANT_BOOL answers) {
    answersArea_ = answers != VARIANT_FALSE;
    return S_OK;
}
HRESULT ClassProjectionSetup::put_AnswersGeometryProjection(VARIANT_BOOL answers) {
    answersProjection_ = answers != VARIANT_FALSE;
    return S_OK;
}
HRESULT ClassProjectionSetup::put_ProjectionFailure(HRESULT failure) {
    failure_ = failure;
    return S_OK;
}
HRESULT ClassProjectionSetup::putref_GeoTransformation(IUnknown* transformation) {
    transformation_.Reset(transformation);
    return S_OK;
}
HRESULT ClassProjectionSetup::get_InvalidAreaCount(LONG* count) { return Answer(count, LONG(areas_.size())); }
HRESULT ClassProjectionSetup::GetInvalidArea(LONG index, IInvalidArea** area) {
    if (!area) return E_POINTER;
    *area = nullptr;
    // The sign is tested before the cast, which would turn -1 into a huge index. With two areas
    // kept, 0 and 1 pass and 2 is refused.
    if (index < 0 || size_t(index) >= areas_.size()) return E_INVALIDARG;
    return areas_[size_t(index)].CopyTo(area);
}
HRESULT ClassProjectionSetup::get_ProjectionCount(LONG* count) { return Answer(count, projections_); }

bool ClassProjectionSetup::AnswersProjection(REFIID riid) const {
    if (riid == IID_IClassInvalidArea) return answersArea_;
    if (riid == IID_IGeometryProjection) return answersProjection_;
    return true;
}

HRESULT ClassProjectionSetup::PutInvalidArea(IInvalidArea* area) {
    return GuardAlloc([&] {
        // A null area is appended too and counts like the others.
        areas_.emplace_back(area);
        return S_OK;
    });
}

HRESULT ClassProjectionSetup::GetProjection(ISpatialReference* from, ISpatialReference* to, LONG* direction,
                                            IUnknown** transformation, LONG* extra) {
    if (!direction || !transformation || !extra) return E_POINTER;
    *transformation = nullptr;
    // Counted ahead of the reference checks and the set failure, so calls refused by those count
    // as well; a null out pointer has already returned uncounted.
    ++projections_;
    if (!from || !to) return E_POINTER;
    // Any success code lets the call go on. On failure direction and extra keep the caller's
    // values, while transformation is already null.
    if (FAILED(failure_)) return failure_;
    *direction = keloTransformForward;
    *extra = 0;
    return transformation_.CopyTo(transformation);
}

}  // namespace ksys
