// What drawing a text element shares with the compact form and the
// paragraph element: the draw-angle guard.
#pragma once

#include "elements/text_element.h"

namespace grivex {

// For the length of one drawing, clears a text symbol's direction flag when
// the text on the draw geometry runs near horizontally (within 45 degrees
// of 0 or 180, bounds included), so that the symbol does not turn it; puts
// the flag back when it ends. A curved path, a flag that is clear, and an
// angle that is not finite leave the symbol alone.
class DrawAngleGuard {
public:
    DrawAngleGuard(IUnknown* symbol, IGeometry* geometry);
    ~DrawAngleGuard();
    DrawAngleGuard(const DrawAngleGuard&) = delete;
    DrawAngleGuard& operator=(const DrawAngleGuard&) = delete;

    // Whether the flag was cleared (and will be set again).
    bool Applied() const { return applied_; }

private:
    ComPtr<ITextDirectionFlag> flag_;
    bool applied_ = false;
};

// The angle the guard judges by, in degrees within [0, 360] (see
// WithinOneTurn), NaN for an angle that is not finite.
double DirectionAngle(double degrees);

}  // namespace grivex
