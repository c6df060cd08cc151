// Stand-in for the suite's display library: the display helper (a display
// taken with a reference scale).
#pragma once

#include "platform/display.h"

#if defined(PENDROW_BUILD)
#define PENDROW_API __attribute__((visibility("default")))
#else
#define PENDROW_API
#endif

// Applies a reference scale to a display's transformation for as long as it
// lives (the transformation's own reference scale is put back when it
// ends) and hands out the display it wraps. A null display is carried as
// none; a display without a transformation is wrapped unchanged.
class PENDROW_API DisplayHelper {
public:
    DisplayHelper(IDisplay* display, double referenceScale);
    ~DisplayHelper();
    DisplayHelper(const DisplayHelper&) = delete;
    DisplayHelper& operator=(const DisplayHelper&) = delete;

    // The wrapped display (no reference added; null when none was given).
    IDisplay* Display() const { return display_; }
    operator IDisplay*() const { return display_; }

private:
    IDisplay* display_;
    IDisplayTransformation* transformation_;
    double previous_;
};
