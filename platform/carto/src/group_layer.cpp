// The group layer (see platform/carto_layers.h).
#include <vector>

#include "internal.h"

namespace ksys {
namespace {

// Keeps an ordered list of child layers that the setup interface fills and the composite interface
// reads by index. Name and visibility are the group's own and are not passed on to the children,
// and the effect values come from LayerEffectsPart.
class GroupLayer final : public ComObject<GroupLayer, ILayer, ICompositeLayer, IGroupLayerSetup, LayerEffectsPart> {
public:
    static constexpr const CLSID& kClsid = CLSID_GroupLayer;
    static constexpr const WCHAR* kTypeName = nullptr;

    // ILayer
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* v) override { return AnswerFlag(v, visible_); }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL v) override {
        visible_ = v != VARIANT_FALSE;
        return S_OK;
    }

    // ICompositeLayer
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, LONG(layers_.size())); }
    HRESULT STDMETHODCALLTYPE get_Layer(LONG index, ILayer** layer) override {
        if (!layer) return E_POINTER;
        *layer = nullptr;
        // The sign is tested first because the cast would turn -1 into a huge number. With two
        // layers, 0 and 1 are valid and 2 is refused.
        if (index < 0 || size_t(index) >= layers_.size()) return E_INVALIDARG;
        return layers_[size_t(index)].CopyTo(layer);
    }

    // IGroupLayerSetup
    HRESULT STDMETHODCALLTYPE Add(ILayer* layer) override {
        if (!layer) return E_POINTER;
        // A group inside itself would hold a reference to itself and never be freed.
        if (KsysSameObject(layer, static_cast<ILayer*>(this))) return E_INVALIDARG;
        // Growing the vector can throw, and no exception may leave a COM method.
        return GuardAlloc([&] {
            layers_.emplace_back(layer);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        layers_.clear();
        return S_OK;
    }

private:
    String name_;
    bool visible_ = true;
    std::vector<ComPtr<ILayer>> layers_;
};

const Classes<GroupLayer> registered;

}  // namespace
}  // namespace ksys
