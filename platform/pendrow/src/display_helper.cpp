// The display helper (see platform/pendrow.h).
#include "platform/pendrow.h"

// Puts a reference scale on a display's transformation at construction and restores the earlier
// one at destruction, holding references to both objects in between.
DisplayHelper::DisplayHelper(IDisplay* display, double referenceScale)
    : display_(display), transformation_(nullptr), previous_(0) {
    if (!display_) return;
    display_->AddRef();
    if (FAILED(display_->get_DisplayTransformation(&transformation_)) || !transformation_) {
        transformation_ = nullptr;
        return;
    }
    if (FAILED(transformation_->get_ReferenceScale(&previous_)) ||
        FAILED(transformation_->put_ReferenceScale(referenceScale))) {
        // Forgetting the transformation tells the destructor that there is no scale to restore.
        transformation_->Release();
        transformation_ = nullptr;
    }
}

DisplayHelper::~DisplayHelper() {
    if (transformation_) {
        transformation_->put_ReferenceScale(previous_);
        transformation_->Release();
    }
    if (display_) display_->Release();
}
