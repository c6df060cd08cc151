// The library's exports and its entry point.
#pragma once

#include "grivex/grivex.h"

#define GRIVEX_EXPORT extern "C" __attribute__((visibility("default")))

GRIVEX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
GRIVEX_EXPORT HRESULT DllCanUnloadNow();
GRIVEX_EXPORT HRESULT DllRegisterServer();
GRIVEX_EXPORT HRESULT DllUnregisterServer();
GRIVEX_EXPORT HRESULT keloDllRegisterServer();
GRIVEX_EXPORT HRESULT keloDllUnregisterServer();

namespace grivex {

// Runs with the loader's reason codes (DLL_PROCESS_ATTACH, ...) from the
// library's own load-time and unload-time code.
BOOL DllMain(HMODULE module, DWORD reason, void* reserved);

}  // namespace grivex
