// Loads the component library and looks up its exports, for a host that
// loads it itself rather than through the component runtime.
#pragma once

#include <dlfcn.h>

#include <string>

#include "grivex/grivex.h"

namespace grivex {

class Library {
public:
    Library() = default;
    ~Library() { Unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library at path and finds all six exports; on failure says
    // why in error and leaves nothing loaded.
    bool Load(const char* path, std::string* error) {
        Unload();
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            if (error) *error = dlerror();
            return false;
        }
        bool ok = Find("DllGetClassObject", &DllGetClassObject, error) &&
                  Find("DllCanUnloadNow", &DllCanUnloadNow, error) &&
                  Find("DllRegisterServer", &DllRegisterServer, error) &&
                  Find("DllUnregisterServer", &DllUnregisterServer, error) &&
                  Find("keloDllRegisterServer", &keloDllRegisterServer, error) &&
                  Find("keloDllUnregisterServer", &keloDllUnregisterServer, error);
        if (!ok) Unload();
        return ok;
    }

    // Unloads the library (the exports are cleared); a host does so only
    // after DllCanUnloadNow has answered S_OK.
    void Unload() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
        DllGetClassObject = nullptr;
        DllCanUnloadNow = nullptr;
        DllRegisterServer = nullptr;
        DllUnregisterServer = nullptr;
        keloDllRegisterServer = nullptr;
        keloDllUnregisterServer = nullptr;
    }

    bool IsLoaded() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }

    PFN_DllGetClassObject DllGetClassObject = nullptr;
    PFN_DllCanUnloadNow DllCanUnloadNow = nullptr;
    PFN_DllRegisterServer DllRegisterServer = nullptr;
    PFN_DllUnregisterServer DllUnregisterServer = nullptr;
    PFN_keloDllRegisterServer keloDllRegisterServer = nullptr;
    PFN_keloDllUnregisterServer keloDllUnregisterServer = nullptr;

private:
    template <class Fn>
    bool Find(const char* name, Fn* fn, std::string* error) {
        *fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!*fn && error) *error = std::string("export not found: ") + name;
        return *fn != nullptr;
    }

    void* handle_ = nullptr;
};

}  // namespace grivex
