// IGeometryProjectEx for the geometry classes that answer it (points):
// the checks and the projection are ProjectGeometryEx's
// (point_projection.cpp), over the class's own IGeometry::Project.
#pragma once

#include "platform/geometry.h"
#include "value_object.h"

namespace ksys {

HRESULT ProjectGeometryEx(IGeometry* geometry, ISpatialReference* reference, LONG direction);

template <class Derived> class ProjectsEx : public IGeometryProjectEx {
public:
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11) KELO_RESERVED_BODY(12) KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14)
    KELO_RESERVED_BODY(15) KELO_RESERVED_BODY(16) KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(18)
    KELO_RESERVED_BODY(19)
    HRESULT STDMETHODCALLTYPE ProjectEx(ISpatialReference* reference, LONG direction, IUnknown*, VARIANT_BOOL,
                                        double, double, LONG) override {
        return ProjectGeometryEx(static_cast<Derived*>(this), reference, direction);
    }
};

}  // namespace ksys

template <class Derived> struct KcomIID<ksys::ProjectsEx<Derived>> {
    static constexpr const GUID& value = IID_IGeometryProjectEx;
};
