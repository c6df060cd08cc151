// The group layers that hold a layer (see platform/sallowe.h).
#include <vector>

#include "platform/sallowe.h"
#include "value_object.h"

namespace ksys {
namespace {

constexpr int kDeepest = 64;

// Walks layers of a group (or the map's top level) looking for target;
// path holds the groups entered so far.
bool Find(ILayer* layer, ILayer* target, std::vector<ComPtr<ICompositeLayer>>& path, int depth) {
    ComPtr<ICompositeLayer> group = QueryAs<ICompositeLayer>(layer);
    if (!group || depth >= kDeepest) return false;
    path.push_back(group);
    LONG n = 0;
    if (SUCCEEDED(group->get_Count(&n))) {
        for (LONG i = 0; i < n; ++i) {
            ComPtr<ILayer> child;
            if (FAILED(group->get_Layer(i, &child)) || !child) continue;
            if (KsysSameObject(child.get(), target)) return true;
            if (Find(child.get(), target, path, depth + 1)) return true;
        }
    }
    path.pop_back();
    return false;
}

}  // namespace
}  // namespace ksys

SALLOWE_API HRESULT CollectParents(IBasicMap* map, ILayer* layer, LONG* count, ICompositeLayer*** parents) {
    using namespace ksys;
    if (count) *count = 0;
    if (parents) *parents = nullptr;
    if (!map || !layer || !count || !parents) return E_POINTER;
    return GuardAlloc([&] {
        std::vector<ComPtr<ICompositeLayer>> path;
        LONG n = 0;
        map->get_LayerCount(&n);
        for (LONG i = 0; i < n && path.empty(); ++i) {
            ComPtr<ILayer> top;
            if (FAILED(map->get_Layer(i, &top)) || !top) continue;
            if (KsysSameObject(top.get(), layer)) break;  // at the top level: no parents
            Find(top.get(), layer, path, 0);
        }
        if (path.empty()) return S_OK;
        auto* list = static_cast<ICompositeLayer**>(CoTaskMemAlloc(sizeof(ICompositeLayer*) * path.size()));
        if (!list) return E_OUTOFMEMORY;
        for (size_t i = 0; i < path.size(); ++i) list[i] = path[i].Detach();
        *parents = list;
        *count = LONG(path.size());
        return S_OK;
    });
}
