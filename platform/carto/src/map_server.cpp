// The map server (see platform/carto_map.h).
#include <vector>

#include "platform/carto.h"
#include "value_object.h"

namespace ksys {
namespace {

// Every interface pointer is an IUnknown in its first three slots.
IUnknown* AsUnknown(IMapServerInfo* info) { return reinterpret_cast<IUnknown*>(info); }

class MapServer final : public ComObject<MapServer, IMapServer, IMapServerSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_MapServer;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_MapCount(LONG* count) override { return Answer(count, LONG(maps_.size())); }
    HRESULT STDMETHODCALLTYPE get_MapName(LONG index, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        if (index < 0 || size_t(index) >= maps_.size()) return E_INVALIDARG;
        return maps_[size_t(index)].map->get_Name(name);
    }
    HRESULT STDMETHODCALLTYPE get_DefaultMapName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        return maps_.empty() ? E_FAIL : get_MapName(0, name);
    }
    HRESULT STDMETHODCALLTYPE GetServerInfo(BSTR mapName, IMapServerInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        const Entry* entry = Find(TextOf(mapName));
        if (!entry) return E_INVALIDARG;
        if (!entry->info) return E_FAIL;
        entry->info->AddRef();
        *info = reinterpret_cast<IMapServerInfo*>(entry->info.get());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE AddMap(IMap* map, IMapServerInfo* info) override {
        if (!map) return E_POINTER;
        return GuardAlloc([&] {
            maps_.push_back({ComPtr<IMap>(map), ComPtr<IUnknown>(AsUnknown(info))});
            return S_OK;
        });
    }

private:
    struct Entry {
        ComPtr<IMap> map;
        ComPtr<IUnknown> info;
    };
    const Entry* Find(const String& name) const {
        for (const Entry& entry : maps_) {
            BString current;
            if (SUCCEEDED(entry.map->get_Name(&current)) && TextOf(current) == name) return &entry;
        }
        return nullptr;
    }

    std::vector<Entry> maps_;
};

const Classes<MapServer> registered;

}  // namespace
}  // namespace ksys
