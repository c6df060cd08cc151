// The map (see platform/carto_map.h; its contents: platform/carto_layers.h).
#include <vector>

#include "internal.h"
#include "platform/display.h"

namespace ksys {
namespace {

// Holds a map's contents as three ordered lists, of layers, standalone tables and relationship
// classes, beside its name, spatial reference and effects flag. Layers and tables go in through
// Append and come out by index through Item, while relationship classes come out as an enumerator
// that Enum builds from a filtered pass over their list. The display is not kept here: requests
// for it go on to the view made in the constructor. The lists hold counted references, so the
// objects stay shared with whoever added them.
class Map final
    : public ComObject<Map, IMap, IBasicMap, IMapRelationshipClasses, IMapSetup, IMapView, IMapLayerEffects> {
public:
    static constexpr const CLSID& kClsid = CLSID_Map;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The map's own view, from the display stand-in (none when it cannot be
    // made: the view then answers E_OUTOFMEMORY).
    Map() { TsCreateInstance(CLSID_MapView, nullptr, CLSCTX_INPROC_SERVER, IID_IMapView, view_.out()); }

    // IMap
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        return reference_.CopyTo(reference);
    }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* reference) override {
        reference_.Reset(reference);
        return S_OK;
    }
    // IMapLayerEffects
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE get_UseLayerEffects(VARIANT_BOOL* use) override { return AnswerFlag(use, useEffects_); }
    HRESULT STDMETHODCALLTYPE put_UseLayerEffects(VARIANT_BOOL use) override {
        // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE (-1)
        // still turns effects on.
        useEffects_ = use != VARIANT_FALSE;
        return S_OK;
    }
    // IMapView
    HRESULT STDMETHODCALLTYPE get_Display(IDisplay** display) override {
        if (!display) return E_POINTER;
        *display = nullptr;
        return view_ ? view_->get_Display(display) : E_OUTOFMEMORY;
    }

    // IMap and IBasicMap (one body for both), IMapSetup
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE get_LayerCount(LONG* count) override { return Answer(count, LONG(layers_.size())); }
    HRESULT STDMETHODCALLTYPE get_Layer(LONG index, ILayer** layer) override { return Item(layers_, index, layer); }
    HRESULT STDMETHODCALLTYPE get_StandaloneTableCount(LONG* count) override { return Answer(count, LONG(tables_.size())); }
    HRESULT STDMETHODCALLTYPE get_StandaloneTable(LONG index, IStandaloneTable** table) override {
        return Item(tables_, index, table);
    }
    HRESULT STDMETHODCALLTYPE AddLayer(ILayer* layer) override { return Append(layers_, layer); }
    HRESULT STDMETHODCALLTYPE AddStandaloneTable(IStandaloneTable* table) override { return Append(tables_, table); }

    // IMapRelationshipClasses
    HRESULT STDMETHODCALLTYPE get_RelationshipClasses(IEnumRelationshipClass** classes) override {
        // A null object class means no filter, and Enum then does not look at the role.
        return Enum(nullptr, keloRelRoleAny, classes);
    }
    HRESULT STDMETHODCALLTYPE FindObjectClassInMemoryRelationshipClasses(IObjectClass* objectClass, LONG role,
                                                                         IEnumRelationshipClass** classes) override {
        // Null has to be refused here, because Enum would take it as "no filter" and return every
        // relationship class instead of a match.
        if (!objectClass) return E_POINTER;
        return Enum(objectClass, role, classes);
    }
    HRESULT STDMETHODCALLTYPE AddRelationshipClass(IRelationshipClass* relationship) override {
        return Append(relates_, relationship);
    }
    HRESULT STDMETHODCALLTYPE RemoveRelationshipClass(IRelationshipClass* relationship) override {
        for (auto it = relates_.begin(); it != relates_.end(); ++it) {
            // Under COM rules one object can show different pointers for different interfaces, so
            // the match goes through KsysSameObject rather than a comparison of pointer values.
            if (KsysSameObject(it->get(), relationship)) {
                // Erasing invalidates the iterator, so the method returns at once. If the same
                // relationship class was added twice, one entry therefore remains.
                relates_.erase(it);
                return S_OK;
            }
        }
        // S_FALSE is a success code: SUCCEEDED holds for it, and a caller has to compare with S_OK
        // to learn whether something was removed.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE ClearRelationshipClasses() override {
        relates_.clear();
        return S_OK;
    }

private:
    template <class I> static HRESULT Item(const std::vector<ComPtr<I>>& items, LONG index, I** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        // With three items the valid indexes are 0 to 2; an empty list refuses every index.
        if (index < 0 || size_t(index) >= items.size()) return E_INVALIDARG;
        return items[size_t(index)].CopyTo(out);
    }
    template <class I> static HRESULT Append(std::vector<ComPtr<I>>& items, I* item) {
        // Only null is refused. Duplicates are not looked for, so an item added twice is counted
        // twice and takes two positions.
        if (!item) return E_POINTER;
        return GuardAlloc([&] {
            items.emplace_back(item);
            return S_OK;
        });
    }
    HRESULT Enum(IObjectClass* objectClass, LONG role, IEnumRelationshipClass** classes) {
        if (!classes) return E_POINTER;
        *classes = nullptr;
        return GuardAlloc([&] {
            // These pointers are borrowed without a reference of their own; the entries in
            // relates_ keep the objects alive until the enumerator has been made.
            std::vector<IRelationshipClass*> picked;
            for (const ComPtr<IRelationshipClass>& r : relates_) {
                if (objectClass) {
                    // Declared inside the loop so that both references are released before the
                    // next relationship class is examined.
                    ComPtr<IObjectClass> origin, destination;
                    r->get_OriginClass(&origin);
                    r->get_DestinationClass(&destination);
                    bool atOrigin = KsysSameObject(origin.get(), objectClass);
                    bool atDestination = KsysSameObject(destination.get(), objectClass);
                    // Any role other than origin or destination accepts either end. For a
                    // relationship from A to B and object class B, the origin role gives false,
                    // while the destination role and keloRelRoleAny give true. A relationship from
                    // A to A matches in each role but is still picked once.
                    bool wanted = role == keloRelRoleOrigin ? atOrigin
                                  : role == keloRelRoleDestination ? atDestination
                                                                    : atOrigin || atDestination;
                    if (!wanted) continue;
                }
                picked.push_back(r.get());
            }
            // Finding no match is not an error here: the call is made with a count of zero and its
            // result is returned.
            return KdataNewRelationshipEnum(picked.data(), LONG(picked.size()), classes);
        });
    }

    String name_;
    ComPtr<ISpatialReference> reference_;
    ComPtr<IMapView> view_;
    std::vector<ComPtr<ILayer>> layers_;
    std::vector<ComPtr<IStandaloneTable>> tables_;
    std::vector<ComPtr<IRelationshipClass>> relates_;
    bool useEffects_ = true;
};

const Classes<Map> registered;

}  // namespace
}  // namespace ksys
