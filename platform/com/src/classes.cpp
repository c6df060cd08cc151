// Class objects: the process table, in-process providers and in-process
// servers named by the registry, and instance creation on top of them.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal.h"

namespace kcom {
namespace {

struct ClassEntry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
};
struct ProviderEntry {
    DWORD cookie;
    LPFNGETCLASSOBJECT getClassObject;
};
struct ServerModule {
    std::string path;
    void* handle;
    LPFNGETCLASSOBJECT getClassObject;
};

struct GuidHash {
    size_t operator()(const CLSID& g) const {
        uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return size_t(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

struct Tables {
    std::mutex mutex;  // classes, providers, cookies
    // Every registration of a class, in the order made (the latest wins):
    // looked up by class identifier, as every object creation does.
    std::unordered_map<CLSID, std::vector<ClassEntry>, GuidHash> classes;
    std::vector<ProviderEntry> providers;
    DWORD nextCookie = 1;
    // Kept apart: loading a server runs its initialisers, which may
    // register class objects or providers.
    std::mutex modulesMutex;
    std::vector<ServerModule> modules;
};

// Never destroyed: other libraries' file-scope objects may still look up or
// revoke class objects while the process exits.
Tables& T() {
    static Tables* tables = new Tables;
    return *tables;
}

// The DllGetClassObject of the server registered for clsid, loaded once per
// path and kept until CoFreeUnusedLibraries finds it unused.
HRESULT ServerFor(REFCLSID clsid, LPFNGETCLASSOBJECT& getClassObject) {
    std::u16string path16;
    LONG rc = ReadClassesString(u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32", path16);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return REGDB_E_CLASSNOTREG;
    if (rc != ERROR_SUCCESS) return REGDB_E_READREGDB;
    // An empty name would make dlopen hand back the main program.
    if (path16.empty()) return CO_E_DLLNOTFOUND;
    std::string path = ToUtf8(path16);
    Tables& t = T();
    auto find = [&]() -> LPFNGETCLASSOBJECT {
        for (const ServerModule& m : t.modules)
            if (m.path == path) return m.getClassObject;
        return nullptr;
    };
    {
        std::lock_guard<std::mutex> lock(t.modulesMutex);
        if ((getClassObject = find())) return S_OK;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    auto fn = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    if (!fn) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    bool raced = false;
    {
        std::lock_guard<std::mutex> lock(t.modulesMutex);
        if ((getClassObject = find()))
            raced = true;  // another thread loaded it meanwhile
        else
            t.modules.push_back({path, handle, getClassObject = fn});
    }
    if (raced) dlclose(handle);
    return S_OK;
}

thread_local int t_initialized = 0;

}  // namespace
}  // namespace kcom

using namespace kcom;

KCOM_API HRESULT CoInitialize(void*) {
    return t_initialized++ ? S_FALSE : S_OK;
}

KCOM_API HRESULT CoInitializeEx(void*, DWORD) {
    return CoInitialize(nullptr);
}

KCOM_API void CoUninitialize() {
    if (t_initialized > 0) --t_initialized;
}

KCOM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD ctx, void*, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!(ctx & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;  // only in-process servers exist here
    Tables& t = T();
    IUnknown* object = nullptr;
    std::vector<LPFNGETCLASSOBJECT> providers;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // The latest registration of a class wins, so that a class object
        // registered over a provider's own (a test's, say) is the one used.
        auto found = t.classes.find(clsid);
        if (found != t.classes.end() && !found->second.empty()) (object = found->second.back().object)->AddRef();
        if (!object)
            for (const ProviderEntry& p : t.providers) providers.push_back(p.getClassObject);
    }
    if (object) {
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    for (LPFNGETCLASSOBJECT provider : providers) {
        HRESULT hr = provider(clsid, riid, ppv);
        if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
        *ppv = nullptr;
    }
    LPFNGETCLASSOBJECT server = nullptr;
    HRESULT hr = ServerFor(clsid, server);
    return FAILED(hr) ? hr : server(clsid, riid, ppv);
}

KCOM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, ctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

KCOM_API void CoFreeUnusedLibraries() {
    Tables& t = T();
    std::vector<void*> unused;
    {
        std::lock_guard<std::mutex> lock(t.modulesMutex);
        for (auto it = t.modules.begin(); it != t.modules.end();) {
            auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(it->handle, "DllCanUnloadNow"));
            if (canUnload && canUnload() == S_OK) {
                unused.push_back(it->handle);
                it = t.modules.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: unloading runs the module's finalisers.
    for (void* handle : unused) dlclose(handle);
}

KCOM_API HRESULT OleRun(IUnknown* unknown) {
    return unknown ? S_OK : E_INVALIDARG;
}

KCOM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) {
    if (!factory || !cookie) return E_INVALIDARG;
    factory->AddRef();
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.mutex);
    try {
        t.classes[clsid].push_back({t.nextCookie, clsid, factory});
    } catch (...) {
        factory->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = t.nextCookie++;
    return S_OK;
}

KCOM_API HRESULT CoRevokeClassObject(DWORD cookie) {
    Tables& t = T();
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto c = t.classes.begin(); c != t.classes.end() && !object; ++c) {
            std::vector<ClassEntry>& entries = c->second;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->cookie == cookie) {
                    object = it->object;
                    entries.erase(it);
                    break;
                }
            }
            if (object && entries.empty()) {
                t.classes.erase(c);
                break;
            }
        }
    }
    if (!object) return E_INVALIDARG;
    object->Release();
    return S_OK;
}

KCOM_API HRESULT KcomRegisterProvider(LPFNGETCLASSOBJECT getClassObject, DWORD* cookie) {
    if (!getClassObject || !cookie) return E_INVALIDARG;
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.mutex);
    *cookie = t.nextCookie++;
    t.providers.push_back({*cookie, getClassObject});
    return S_OK;
}

KCOM_API HRESULT KcomRevokeProvider(DWORD cookie) {
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto it = t.providers.begin(); it != t.providers.end(); ++it) {
        if (it->cookie == cookie) {
            t.providers.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}
