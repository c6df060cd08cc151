// Projection with its parts named (see platform/geometry_projection.h).
#include "point_projection.h"

namespace ksys {

HRESULT ProjectGeometryEx(IGeometry* geometry, ISpatialReference* reference, LONG direction) {
    if (!reference) return E_POINTER;
    if (direction != keloTransformForward && direction != keloTransformReverse) return E_INVALIDARG;
    return geometry->Project(reference);
}

}  // namespace ksys
