// The map server (see platform/carto_map.h).
#include <vector>

#include "internal.h"

namespace ksys {
namespace {

// Every interface pointer is an IUnknown in its first three slots.
IUnknown* AsUnknown(IMapServerInfo* info) { return reinterpret_cast<IUnknown*>(info); }

// Serves maps by name from a list filled through AddMap. Lookups by name go through Find, and the
// layer and data source calls build on each other: GetDataSource asks get_Layer, which asks Find.
// Two flags decide which of the optional interfaces Answers admits.
class MapServer final : public ComObject<MapServer, IMapServer, IMapServerSetup, IMapServerObjects,
                                          IMapServerDataAccess, IMapServerAccessSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_MapServer;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The optional interfaces only once turned on.
    bool Answers(REFIID riid) const {
        // Identifiers other than these two pass. The flags are consulted only here, so the methods
        // themselves work whatever their state, and GetDataSource can use get_Layer while the
        // objects interface is turned off.
        return !((riid == IID_IMapServerObjects && !answersObjects_) ||
                 (riid == IID_IMapServerDataAccess && !answersDataAccess_));
    }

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
        // The default is the map added first. Without maps this gives E_FAIL, where get_MapName(0)
        // would give E_INVALIDARG.
        return maps_.empty() ? E_FAIL : get_MapName(0, name);
    }
    HRESULT STDMETHODCALLTYPE GetServerInfo(BSTR mapName, IMapServerInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        const Entry* entry = Find(TextOf(mapName));
        if (!entry) return E_INVALIDARG;
        // The name was found but the map was added with a null info, which is told apart from an
        // unknown name by E_FAIL.
        if (!entry->info) return E_FAIL;
        // The entry keeps its own reference, so the caller needs another one to release.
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

    // IMapServerObjects
    HRESULT STDMETHODCALLTYPE get_Map(BSTR mapName, IUnknown** map) override {
        if (!map) return E_POINTER;
        *map = nullptr;
        const Entry* entry = Find(TextOf(mapName));
        // Asking for IUnknown yields the object's identity pointer under COM rules, which callers
        // may compare with others.
        return entry ? entry->map->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(map)) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Layer(BSTR mapName, LONG layerID, IUnknown** layer) override {
        if (!layer) return E_POINTER;
        *layer = nullptr;
        const Entry* entry = Find(TextOf(mapName));
        ComPtr<IBasicMap> contents = entry ? entry->map.As<IBasicMap>() : ComPtr<IBasicMap>();
        // An unknown map name and a map without IBasicMap both leave contents null and end in the
        // same E_INVALIDARG.
        return contents ? KcartoLayerOfMap(contents.get(), layerID, layer) : E_INVALIDARG;
    }

    // IMapServerDataAccess
    HRESULT STDMETHODCALLTYPE GetDataSource(BSTR mapName, LONG layerID, IUnknown** source) override {
        if (!source) return E_POINTER;
        *source = nullptr;
        ComPtr<IUnknown> layer;
        HRESULT hr = get_Layer(mapName, layerID, &layer);
        if (FAILED(hr)) return hr;
        ComPtr<IUnknown> data;
        // The feature layer is tried first, and an object that is one never reaches the table
        // branch, even when it has no feature class.
        if (ComPtr<IFeatureLayer> features = layer.As<IFeatureLayer>()) {
            ComPtr<IFeatureClass> featureClass;
            features->get_FeatureClass(&featureClass);
            data.Reset(featureClass.get());
        } else if (ComPtr<IStandaloneTable> table = layer.As<IStandaloneTable>()) {
            ComPtr<ITable> held;
            table->get_Table(&held);
            data.Reset(held.get());
        }
        // Reached with null when the layer is of neither kind, or when its getter supplied
        // nothing; the getters' own result codes are not passed on.
        if (!data) return E_FAIL;
        return data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(source));
    }

    // IMapServerAccessSetup
    HRESULT STDMETHODCALLTYPE put_AnswersObjects(VARIANT_BOOL answers) override {
        answersObjects_ = answers != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AnswersDataAccess(VARIANT_BOOL answers) override {
        answersDataAccess_ = answers != VARIANT_FALSE;
        return S_OK;
    }

private:
    struct Entry {
        ComPtr<IMap> map;
        ComPtr<IUnknown> info;
    };
    // Names are read from the maps on each search, so a map renamed after AddMap is found under
    // its new name. When two maps share a name, the one added first wins and the other can be
    // reached only by index through get_MapName. The returned pointer leads into maps_ and is
    // valid only until the next AddMap, which may move the entries.
    const Entry* Find(const String& name) const {
        for (const Entry& entry : maps_) {
            BString current;
            // A map that fails to give its name is passed over, so it does not stop the search.
            if (SUCCEEDED(entry.map->get_Name(&current)) && TextOf(current) == name) return &entry;
        }
        return nullptr;
    }

    std::vector<Entry> maps_;
    bool answersObjects_ = false, answersDataAccess_ = false;
};

const Classes<MapServer> registered;

}  // namespace
}  // namespace ksys
