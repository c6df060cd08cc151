// The annotation inspector (see platform/objects.h).
#include "platform/objects.h"
#include "value_object.h"

namespace ksys {
namespace {

class AnnotationInspector final
    : public ComObject<AnnotationInspector, IObjectInspector, IObjectInspectorExtension, IObjectInspectorProperties> {
public:
    static constexpr const CLSID& kClsid = CLSID_AnnotationInspector;
    static constexpr const WCHAR* kTypeName = nullptr;
    static constexpr bool kAggregatable = true;
};

const Classes<AnnotationInspector> registered;

}  // namespace
}  // namespace ksys
