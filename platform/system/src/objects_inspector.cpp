// The annotation and dimension inspectors (see platform/objects.h).
#include <atomic>

#include "platform/objects.h"
#include "value_object.h"

namespace ksys {
namespace {

// Defines two inspector classes and registers them for creation. The dimension inspector puts its
// own two creation functions in front of the base's, and both look first at one shared atomic
// failure code. KsysTestFailDimensionInspector sets that code, which then holds for every later
// creation until it is set again.
class AnnotationInspector final
    : public ComObject<AnnotationInspector, IObjectInspector, IObjectInspectorExtension, IObjectInspectorProperties> {
public:
    static constexpr const CLSID& kClsid = CLSID_AnnotationInspector;
    static constexpr const WCHAR* kTypeName = nullptr;
    static constexpr bool kAggregatable = true;
};

// Only a failing HRESULT blocks creation; S_OK or another success code lets it go on to the base.
std::atomic<HRESULT> dimensionInspectorFailure{S_OK};

class DimensionInspector final : public ComObject<DimensionInspector, IObjectInspector, IObjectInspectorExtension,
                                                  IObjectClassEvents, IObjectInspectorProperties> {
    using Base = ComObject<DimensionInspector, IObjectInspector, IObjectInspectorExtension, IObjectClassEvents,
                           IObjectInspectorProperties>;

public:
    static constexpr const CLSID& kClsid = CLSID_DimensionInspector;
    static constexpr const WCHAR* kTypeName = nullptr;
    static constexpr bool kAggregatable = true;

    // The class object makes it through these; a failure set by a test is
    // answered instead.
    static HRESULT Create(REFIID riid, void** ppv) {
        // Cleared before the failure is looked at, so a forced failure still leaves the caller a
        // null pointer.
        if (ppv) *ppv = nullptr;
        HRESULT failure = dimensionInspectorFailure.load();
        return FAILED(failure) ? failure : Base::Create(riid, ppv);
    }
    static HRESULT CreateAggregated(IUnknown* outer, REFIID riid, void** ppv) {
        if (ppv) *ppv = nullptr;
        HRESULT failure = dimensionInspectorFailure.load();
        return FAILED(failure) ? failure : Base::CreateAggregated(outer, riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE OnCreate(IObject*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDelete(IObject*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnChange(IObject*) override { return S_OK; }
};

const Classes<AnnotationInspector, DimensionInspector> registered;

}  // namespace
}  // namespace ksys

// Returns the code that was set before, so a test can put it back; inspectors that already exist
// are not affected.
KSYS_API HRESULT KsysTestFailDimensionInspector(HRESULT hr) { return ksys::dimensionInspectorFailure.exchange(hr); }
