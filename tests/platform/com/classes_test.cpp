// Class objects (process table, providers, servers named by the registry),
// instance creation and modules.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <thread>

#include "com_test_util.h"
#include "server/served.h"

namespace {

// Checks how a class id leads to a class object and an instance, and how server modules are
// loaded, named and freed. A lookup tries the process table first, then the registered providers
// in order, and finally the server path in the registry. The tests tell these steps apart by
// counting provider calls, factory references and loaded modules. Those counters and the loaded
// server are process-wide, so tests reset or release what they use.
KCOM_DEFINE_GUID(CLSID_ByProvider, "{6B636F6D-7465-7374-8002-000000000001}");
KCOM_DEFINE_GUID(CLSID_InTable, "{6B636F6D-7465-7374-8002-000000000002}");
KCOM_DEFINE_GUID(CLSID_Nowhere, "{6B636F6D-7465-7374-8002-000000000003}");

std::atomic<LONG> g_live{0};
// Starts at 1 for the static factory's own reference, so balanced use by callers brings it back to
// 1 and not to 0.
std::atomic<LONG> g_providerRefs{1};
// Atomics cannot be copied, so the factory works on these very counters. They are defined before
// it and so outlive it.
ServedFactory g_providerFactory(CLSID_ByProvider, g_providerRefs, g_live);
std::atomic<int> g_declined{0};

// CLASS_E_CLASSNOTAVAILABLE means "not my class" and lets the search go on. The counter shows
// whether a lookup got as far as the providers.
HRESULT DecliningProvider(REFCLSID, REFIID, void** ppv) {
    ++g_declined;
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
HRESULT ServingProvider(REFCLSID clsid, REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (clsid != CLSID_ByProvider) return CLASS_E_CLASSNOTAVAILABLE;
    // QueryInterface gives the caller a reference of its own, which instance creation has to
    // release again.
    return g_providerFactory.QueryInterface(riid, ppv);
}
HRESULT RefusingProvider(REFCLSID, REFIID, void** ppv) {
    *ppv = nullptr;
    return E_ACCESSDENIED;
}

// Registers providers for the length of a scope.
class Providers {
public:
    // Registration order is the order of asking: with {DecliningProvider, ServingProvider} the
    // first is counted once before the second answers.
    Providers(std::initializer_list<LPFNGETCLASSOBJECT> fns) {
        for (LPFNGETCLASSOBJECT fn : fns) {
            DWORD cookie = 0;
            EXPECT_EQ(KcomRegisterProvider(fn, &cookie), S_OK);
            cookies_.push_back(cookie);
        }
    }
    // Revoking in the destructor also covers a test left early by a failed ASSERT, so its
    // providers do not answer lookups in later tests.
    ~Providers() {
        for (DWORD c : cookies_) EXPECT_EQ(KcomRevokeProvider(c), S_OK);
    }

private:
    std::vector<DWORD> cookies_;
};

CLSID ClassOf(IPersist* p) {
    // If GetClassID writes nothing, the result is GUID_NULL, which matches none of the classes
    // tested here.
    CLSID clsid = GUID_NULL;
    p->GetClassID(&clsid);
    return clsid;
}

// Resolves links so that the configured server path can be compared with the name a loaded module
// reports. A path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

std::string ModulePath(HMODULE module) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, buf, MAX_PATH);
    // Built from the returned length, so a failed call, which returns 0, gives an empty string.
    return Narrow(std::u16string(buf, n));
}

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink writes no terminator, so the length must come from its result. Failure gives an
    // empty string.
    return n > 0 ? std::string(buf, size_t(n)) : "";
}

bool ServerLoaded() {
    // RTLD_NOLOAD never loads the library, but finding it loaded adds a reference. The dlclose
    // below gives that back; otherwise the probe itself would keep the server in memory.
    void* h = dlopen(KCOM_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

using ComClasses = ScratchRegistry;

TEST_F(ComClasses, ProvidersAreAskedInTurn) {
    g_declined = 0;
    {
        Providers scope{DecliningProvider, ServingProvider};
        Ref<IPersist> made;
        ASSERT_EQ(CoCreateInstance(CLSID_ByProvider, nullptr, CLSCTX_ALL, IID_IPersist, made.out()), S_OK);
        EXPECT_EQ(ClassOf(made.get()), CLSID_ByProvider);
        EXPECT_EQ(g_declined, 1);
        EXPECT_EQ(g_providerRefs, 1);  // the factory was let go

        // Nobody serves it and the registry does not know it.
        Ref<IPersist> none;
        EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_ALL, IID_IPersist, none.out()), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(none.get(), nullptr);
        // One more than before: the unknown class was also offered to the declining provider
        // before the registry was tried.
        EXPECT_EQ(g_declined, 2);

        Counted outer;
        EXPECT_EQ(CoCreateInstance(CLSID_ByProvider, &outer, CLSCTX_ALL, IID_IUnknown, none.out()),
                  CLASS_E_NOAGGREGATION);
        // The class is found here, but its object lacks the interface, so the error differs from
        // that of an unknown class.
        EXPECT_EQ(CoCreateInstance(CLSID_ByProvider, nullptr, CLSCTX_ALL, IID_IStream, none.out()), E_NOINTERFACE);
        EXPECT_EQ(none.get(), nullptr);
        EXPECT_EQ(CoCreateInstance(CLSID_ByProvider, nullptr, CLSCTX_ALL, IID_IPersist, nullptr), E_POINTER);
    }
    {
        // Any answer other than "not this class" ends the search.
        Providers scope{RefusingProvider, ServingProvider};
        Ref<IPersist> made;
        // ServingProvider could have made the object, but the refusal before it is returned
        // unchanged.
        EXPECT_EQ(CoCreateInstance(CLSID_ByProvider, nullptr, CLSCTX_ALL, IID_IPersist, made.out()), E_ACCESSDENIED);
    }
    Ref<IPersist> gone;
    // Both scopes have ended and revoked their providers, so a class served a moment ago is
    // unknown again.
    EXPECT_EQ(CoCreateInstance(CLSID_ByProvider, nullptr, CLSCTX_ALL, IID_IPersist, gone.out()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(KcomRevokeProvider(0xDEAD), E_INVALIDARG);
    EXPECT_EQ(KcomRegisterProvider(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(g_live, 0);
}

TEST_F(ComClasses, RegisteredClassObjectsComeFirst) {
    g_declined = 0;
    // Stands by as a witness: its count stays 0 as long as the process table answers.
    Providers scope{DecliningProvider};
    std::atomic<LONG> refs{1};
    ServedFactory factory(CLSID_InTable, refs, g_live);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_InTable, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // The table holds a reference of its own, taking the count from 1 to 2 until the class object
    // is revoked.
    EXPECT_EQ(refs, 2);
    Ref<IClassFactory> got;
    ASSERT_EQ(CoGetClassObject(CLSID_InTable, CLSCTX_ALL, nullptr, IID_IClassFactory, got.out()), S_OK);
    EXPECT_EQ(got.get(), &factory);
    EXPECT_EQ(g_declined, 0);
    // Drops the caller's reference, so that after the revocation the count can be back at 1.
    got.reset();
    {
        Ref<IPersist> made;
        ASSERT_EQ(CoCreateInstance(CLSID_InTable, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, made.out()), S_OK);
        EXPECT_EQ(ClassOf(made.get()), CLSID_InTable);
    }
    // Only in-process servers exist here.
    EXPECT_EQ(CoGetClassObject(CLSID_InTable, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, got.out()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoGetClassObject(CLSID_InTable, CLSCTX_ALL, nullptr, IID_IClassFactory, nullptr), E_INVALIDARG);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(refs, 1);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoGetClassObject(CLSID_InTable, CLSCTX_ALL, nullptr, IID_IClassFactory, got.out()), REGDB_E_CLASSNOTREG);
    // Just the lookup after the revocation reached the provider. The calls with
    // CLSCTX_LOCAL_SERVER and with a null result pointer failed without asking it.
    EXPECT_EQ(g_declined, 1);
    EXPECT_EQ(g_live, 0);
}

TEST_F(ComClasses, ServerNamedByTheRegistryIsLoadedAndFreed) {
    // The unload checks below mean something only if nothing else holds the server.
    ASSERT_FALSE(ServerLoaded());
    // The server path is the default value of InprocServer32. It is widened character by
    // character, which keeps ASCII text intact.
    SetClassesDefault(u"CLSID\\" + GuidString(CLSID_KcomTestServed) + u"\\InprocServer32",
                      std::u16string(KCOM_TEST_SERVER, KCOM_TEST_SERVER + strlen(KCOM_TEST_SERVER)));
    Ref<IPersist> made;
    ASSERT_EQ(CoCreateInstance(CLSID_KcomTestServed, nullptr, CLSCTX_ALL, IID_IPersist, made.out()), S_OK);
    EXPECT_EQ(ClassOf(made.get()), CLSID_KcomTestServed);
    // The object's code lives in the server module.
    HMODULE server = KcomModuleFromAddress(*reinterpret_cast<void**>(made.get()));
    EXPECT_EQ(ModulePath(server), RealPath(KCOM_TEST_SERVER));

    // In use: kept.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    Ref<IPersist> second;
    ASSERT_EQ(CoCreateInstance(CLSID_KcomTestServed, nullptr, CLSCTX_ALL, IID_IPersist, second.out()), S_OK);
    EXPECT_EQ(KcomModuleFromAddress(*reinterpret_cast<void**>(second.get())), server);  // loaded once
    // Both objects must go before the next CoFreeUnusedLibraries, since a live object keeps its
    // server loaded.
    made.reset();
    second.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());

    // Asked again, it is loaded again.
    ASSERT_EQ(CoCreateInstance(CLSID_KcomTestServed, nullptr, CLSCTX_ALL, IID_IPersist, made.out()), S_OK);
    made.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(ComClasses, ServerAskedFromManyThreadsIsLoadedOnce) {
    SetClassesDefault(u"CLSID\\" + GuidString(CLSID_KcomTestServed) + u"\\InprocServer32",
                      std::u16string(KCOM_TEST_SERVER, KCOM_TEST_SERVER + strlen(KCOM_TEST_SERVER)));
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                Ref<IPersist> object;
                if (CoCreateInstance(CLSID_KcomTestServed, nullptr, CLSCTX_ALL, IID_IPersist, object.out()) == S_OK)
                    ++made;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Eight threads making 20 objects each give 160, so no creation failed while the server was
    // being loaded.
    EXPECT_EQ(made, 160);
    // A load that lost a race gave its reference back: one free unloads it.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(ComClasses, ServerPathFailures) {
    // Finds a library that is certainly loadable but has no DllGetClassObject, by asking which
    // module holds one of its functions.
    std::string kreg = ModulePath(KcomModuleFromAddress(reinterpret_cast<const void*>(&RegOpenKeyExW)));
    ASSERT_NE(kreg.find("libkreg"), std::string::npos);
    struct Case {
        const char* what;
        // An empty string is a different case: the key then has a default value, but one that
        // names no file.
        std::optional<std::u16string> path;  // nullopt: no InprocServer32 key
        HRESULT hr;
    } cases[] = {
        {"no key", std::nullopt, REGDB_E_CLASSNOTREG},
        {"no such file", u"/nonexistent/libnothing.so", CO_E_DLLNOTFOUND},
        {"empty path", u"", CO_E_DLLNOTFOUND},
        {"no DllGetClassObject", std::u16string(kreg.begin(), kreg.end()), CO_E_ERRORINDLL},
    };
    std::u16string key = u"CLSID\\" + GuidString(CLSID_Nowhere) + u"\\InprocServer32";
    // The cases share one registry key, so order matters. "no key" has to run before another case
    // creates the key, and each later case overwrites the path before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path) SetClassesDefault(key, *c.path);
        Ref<IClassFactory> factory;
        EXPECT_EQ(CoGetClassObject(CLSID_Nowhere, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.out()), c.hr);
        EXPECT_EQ(factory.get(), nullptr);
    }
}

TEST_F(ComClasses, ServerKeyWithoutPathIsNotRegistered) {
    HKEY key = nullptr;
    std::u16string path = u"CLSID\\" + GuidString(CLSID_Nowhere) + u"\\InprocServer32";
    // Creates the key but sets no default value. That counts as not registered, whereas an empty
    // default value gives CO_E_DLLNOTFOUND.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    Ref<IUnknown> unk;
    EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_ALL, IID_IUnknown, unk.out()), REGDB_E_CLASSNOTREG);
}

TEST(ComModules, FileNamesOfProgramAndLibraries) {
    std::string program = ProgramPath();
    ASSERT_FALSE(program.empty());
    // A null module stands for the running program.
    EXPECT_EQ(ModulePath(nullptr), program);
    EXPECT_EQ(ModulePath(KcomModuleFromAddress(reinterpret_cast<const void*>(&ProgramPath))), program);
    HMODULE kcom = KcomModuleFromAddress(reinterpret_cast<const void*>(&SysAllocString));
    std::string kcomPath = ModulePath(kcom);
    EXPECT_EQ(kcomPath.front(), '/');
    EXPECT_NE(kcomPath.find("libkcom.so"), std::string::npos);
    EXPECT_EQ(KcomModuleFromAddress(nullptr), nullptr);

    // A buffer too small gets what fits, terminated, and says so.
    WCHAR small[5] = {1, 1, 1, 1, 1};
    // Cleared first, so the error read below must come from this call.
    SetLastError(0);
    // A truncated name returns the buffer size, 5: four characters and the terminator. The array
    // was filled with ones, so a missing terminator would show in the comparison below.
    EXPECT_EQ(GetModuleFileNameW(kcom, small, 5), 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(small), std::u16string(kcomPath.begin(), kcomPath.begin() + 4));
    EXPECT_EQ(GetModuleFileNameW(kcom, small, 0), 0u);

    // An address that is no module's start.
    WCHAR buf[MAX_PATH];
    // A module handle is the address where the module starts, so 16 bytes further on is not a
    // handle, although it lies near the module.
    EXPECT_EQ(GetModuleFileNameW(static_cast<BYTE*>(kcom) + 16, buf, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), 126u);
}

TEST(ComModules, LoadLibraryAndProcedures) {
    std::u16string path(KCOM_TEST_SERVER, KCOM_TEST_SERVER + strlen(KCOM_TEST_SERVER));
    HMODULE base = LoadLibraryW(path.c_str());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(LoadLibraryW(path.c_str()), base);  // a second reference
    void* entry = GetProcAddress(base, "DllGetClassObject");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(KcomModuleFromAddress(entry), base);
    EXPECT_EQ(ModulePath(base), RealPath(KCOM_TEST_SERVER));
    EXPECT_EQ(GetProcAddress(base, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), 127u);
    // Two loads need two frees: the first leaves the server in memory, the second unloads it, and
    // a third finds no such module and fails.
    EXPECT_TRUE(FreeLibrary(base));
    EXPECT_TRUE(ServerLoaded());
    EXPECT_TRUE(FreeLibrary(base));
    EXPECT_FALSE(ServerLoaded());
    EXPECT_FALSE(FreeLibrary(base));

    EXPECT_EQ(LoadLibraryW(u"/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), 126u);

    // Libraries loaded otherwise answer their own exports only.
    HMODULE kreg = KcomModuleFromAddress(reinterpret_cast<const void*>(&RegCloseKey));
    HMODULE kcom = KcomModuleFromAddress(reinterpret_cast<const void*>(&SysAllocString));
    EXPECT_EQ(GetProcAddress(kreg, "RegCloseKey"), reinterpret_cast<void*>(&RegCloseKey));
    EXPECT_EQ(GetProcAddress(kcom, "SysAllocString"), reinterpret_cast<void*>(&SysAllocString));
    // A plain dlsym on a library handle also searches the library's dependencies. GetProcAddress
    // must not, so a function of another library is not found through this one.
    EXPECT_EQ(GetProcAddress(kcom, "RegCloseKey"), nullptr);
    EXPECT_EQ(GetProcAddress(kcom, nullptr), nullptr);
    EXPECT_TRUE(DisableThreadLibraryCalls(kcom));
}

TEST(ComRuntime, LastErrorAndInitialisationArePerThread) {
    SetLastError(42);
    std::thread([] {
        // A new thread starts with its own last error of 0, not the 42 set by the thread that
        // started it.
        EXPECT_EQ(GetLastError(), 0u);
        EXPECT_EQ(CoInitializeEx(nullptr, 0), S_OK);
        CoUninitialize();
    }).join();
    EXPECT_EQ(GetLastError(), 42u);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE says this thread was already initialised. It still counts as a success, so two calls
    // to CoUninitialize have to follow.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    Counted object;
    EXPECT_EQ(OleRun(&object), S_OK);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

}  // namespace
