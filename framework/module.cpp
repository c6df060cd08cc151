#include "framework/module.h"

#include <type_traits>
#include <vector>

#include "framework/collections.h"
#include "framework/object_map.h"
#include "framework/unknown.h"
#include "grivex_strings.h"
#include "platform/tessum.h"

// Hosts call the exports through the public types.
static_assert(std::is_same_v<decltype(&DllGetClassObject), PFN_DllGetClassObject>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), PFN_DllCanUnloadNow>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), PFN_DllRegisterServer>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), PFN_DllUnregisterServer>);
static_assert(std::is_same_v<decltype(&keloDllRegisterServer), PFN_keloDllRegisterServer>);
static_assert(std::is_same_v<decltype(&keloDllUnregisterServer), PFN_keloDllUnregisterServer>);

namespace grivex {

HMODULE ModuleInstance = nullptr;
HMODULE ResourceInstance = nullptr;

BOOL DllMain(HMODULE module, DWORD reason, void* reserved) {
    (void)reserved;
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(module);
            ModuleInstance = module;
            ResourceInstance = KELOLocale::LoadLocalizedRes(module);
            if (!ResourceInstance) ResourceInstance = ModuleInstance;
            break;
        case DLL_PROCESS_DETACH:
            if (ResourceInstance != ModuleInstance) FreeLibrary(ResourceInstance);
            break;
        default:
            break;
    }
    return TRUE;
}

namespace {

// What the platform's loader and resource and class lookup would do for a
// component library, the library does itself when it is loaded: it builds
// its class table, runs its entry point, carries its own string table, and
// makes its classes known to the component runtime (so that its objects and
// the XML reader create each other by class identifier and XML type name
// without a registry). Unloading undoes it all in reverse.
class ModuleLifetime {
public:
    ModuleLifetime() {
        BuildObjectMap();
        static const char anchor = 0;  // any address inside this module
        DllMain(KcomModuleFromAddress(&anchor), DLL_PROCESS_ATTACH, nullptr);
        TsRegisterStringTable(ModuleInstance, grivex_string_table);
        providerEntered_ = SUCCEEDED(KcomRegisterProvider(&DllGetClassObject, &providerCookie_));
        for (size_t i = 0; ObjectMap[i].clsid; ++i) EnterXmlType(BString(ObjectMap[i].className), *ObjectMap[i].clsid);
        for (XmlTypeEntry& type : CollectionXmlTypes()) EnterXmlType(std::move(type.name), type.clsid);
        // The cache dataset information writes the type "Extent" in the
        // document's own namespace, so that is where a reader finds it; in
        // the suite's fixed namespace "Extent" stays the envelope's.
        for (int v = keloOndrelVersion90; v <= keloOndrelVersionCurrent; ++v)
            EnterXmlType(BString(u"Extent"), CLSID_CacheDatasetInfo,
                         BString(XmlNamespaceUtil::MapVersionToNamespace(keloOndrelVersion(v))));
    }

    ~ModuleLifetime() {
        for (const XmlType& type : xmlTypesEntered_) XmlUnregisterType(type.ns, type.name);
        if (providerEntered_) KcomRevokeProvider(providerCookie_);
        TsUnregisterStringTable(ModuleInstance);
        DllMain(ModuleInstance, DLL_PROCESS_DETACH, nullptr);
        DestroyObjectMap();
    }

    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;

private:
    // XML type names in every namespace (a null ns): the class names, and
    // the types of the collections; or in one namespace.
    struct XmlType {
        BString name;
        BString ns;
    };
    void EnterXmlType(BString name, REFCLSID clsid, BString ns = BString()) {
        if (SUCCEEDED(XmlRegisterType(ns, name, clsid))) xmlTypesEntered_.push_back({std::move(name), std::move(ns)});
    }

    DWORD providerCookie_ = 0;
    bool providerEntered_ = false;
    std::vector<XmlType> xmlTypesEntered_;
};

ModuleLifetime lifetime;

}  // namespace
}  // namespace grivex

using grivex::ObjectMap;
using grivex::ObjectMapEntry;

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    for (const ObjectMapEntry* entry = ObjectMap; entry->clsid; ++entry) {
        if (entry->isCategoryEntry) continue;
        if (*entry->clsid == clsid) return entry->classFactory->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow() {
    return grivex::ModuleLockCount.load() >= 1 ? S_FALSE : S_OK;
}

// Registration goes through keloDllRegisterServer; these two are one body
// that answers S_OK and writes nothing.
HRESULT DllRegisterServer() {
    return S_OK;
}
extern "C" __attribute__((visibility("default"), alias("DllRegisterServer"))) HRESULT DllUnregisterServer();
