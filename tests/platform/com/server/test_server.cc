// A minimal in-process server for the runtime's tests: it is loaded from an
// InprocServer32 path and serves one class. (A .cc file, so the test
// program's *.cpp glob leaves it to its own module target.)
#include "served.h"

namespace {

// Live objects and references to the class object both lock the module.
std::atomic<LONG> g_locks{0};
ServedFactory g_factory(CLSID_KcomTestServed, g_locks, g_locks);

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_KcomTestServed) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return g_locks.load() ? S_FALSE : S_OK;
}
