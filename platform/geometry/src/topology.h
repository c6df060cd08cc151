// Overlay and growth of areas for the curves' topology operations, over
// Boost.Geometry. An area is a list of closed rings (y upwards): clockwise
// rings are outer rings, anticlockwise ones holes of the outer ring that
// holds them.
#pragma once

#include <vector>

#include "platform/geometry.h"

namespace ksys {

using AreaRing = std::vector<WKSPoint>;
using Area = std::vector<AreaRing>;

enum class AreaOverlay { Intersection, Union };

// The overlay of two areas, oriented as above.
Area OverlayAreas(const Area& a, const Area& b, AreaOverlay overlay);
// The area grown by distance on every side (shrunk when negative), corners
// mitred.
Area BufferArea(const Area& a, double distance);
// Closes every ring and, when orient is set, turns outer rings clockwise
// and holes (rings whose first vertex lies inside another ring)
// anticlockwise.
void CloseAndOrient(Area& a, bool orient);

}  // namespace ksys
