// The rendering of a legend group's swatches.
#include "mapservice/results/legend.h"

namespace grivex {

bool MapServerLegendGroup::RenderLegendSwatches() {
    if (rendered_) return true;
    if (!source_) return false;
    BString heading;
    source_->get_Heading(&heading);
    heading_ = String(heading.get() ? heading.get() : u"");
    LONG count = 0;
    source_->get_ClassCount(&count);
    if (count <= 0) {
        rendered_ = true;
        return true;
    }
    ComPtr<IMapServerLegendClasses> classes;
    if (FAILED(CreateObject(CLSID_MapServerLegendClasses, classes))) return false;
    classes_ = std::move(classes);
    // No image exporter yet.
    return false;
}

}  // namespace grivex
