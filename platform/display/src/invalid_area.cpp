// The invalid area (see platform/invalid_area.h): a display and copies of
// the geometries added to it.
#include <vector>

#include "platform/display.h"
#include "platform/invalid_area.h"
#include "value_object.h"

namespace ksys {
namespace {

// Collects geometries that are to be redrawn, together with the display they belong to. Add stores
// what CopyOf makes of each geometry, in order of arrival, and the log interface reads the same
// list back by count and index until Clear empties it. Clear leaves the display in place.
class InvalidArea final : public ComObject<InvalidArea, IInvalidArea, IInvalidAreaLog> {
public:
    static constexpr const CLSID& kClsid = CLSID_InvalidArea;
    static constexpr const WCHAR* kTypeName = nullptr;

    // IInvalidArea
    HRESULT STDMETHODCALLTYPE get_Display(IDisplay** display) override { return display_.CopyTo(display); }
    HRESULT STDMETHODCALLTYPE putref_Display(IDisplay* display) override {
        display_.Reset(display);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(IGeometry* geometry) override {
        if (!geometry) return E_POINTER;
        ComPtr<IGeometry> copy = CopyOf(geometry);
        if (!copy) return E_OUTOFMEMORY;
        return GuardAlloc([&] {
            added_.push_back(std::move(copy));
            return S_OK;
        });
    }

    // IInvalidAreaLog
    HRESULT STDMETHODCALLTYPE get_GeometryCount(LONG* count) override { return Answer(count, LONG(added_.size())); }
    HRESULT STDMETHODCALLTYPE get_Geometry(LONG index, IGeometry** geometry) override {
        if (!geometry) return E_POINTER;
        *geometry = nullptr;
        // With two geometries added, 0 and 1 are valid; a bad index leaves the caller with null.
        if (index < 0 || size_t(index) >= added_.size()) return E_INVALIDARG;
        // Hands out the stored object itself, without a further copy, so a caller that changes it
        // changes the log.
        return added_[size_t(index)].CopyTo(geometry);
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        added_.clear();
        return S_OK;
    }

private:
    ComPtr<IDisplay> display_;
    std::vector<ComPtr<IGeometry>> added_;
};

const Classes<InvalidArea> registered;

}  // namespace
}  // namespace ksys
