/*
 * Writes the class table into the registry and takes it out again. Both directions walk the table
 * inside one registry batch and stop after the first entry that fails; the batch is committed even
 * then, so earlier entries keep their changes. A class gets its keys first and its categories
 * second, while removal goes the other way round; a category entry goes to the categories manager
 * alone. Registering needs ModuleInstance, since the module's path is stored for each class.
 */
#include "framework/registration.h"

#include <iterator>
#include <vector>

#include "framework/module.h"
#include "framework/unknown.h"
#include "platform/comcat.h"
#include "platform/registry.h"

namespace grivex {
namespace {

constexpr REGSAM kCreateAccess = KEY_READ | KEY_WRITE;  // 0x2001F
constexpr REGSAM kDeleteAccess = KEY_ALL_ACCESS;        // 0xF003F
constexpr DWORD kClassContext = CLSCTX_ALL;             // 23
constexpr LCID kCategoryLocale = 1033;
constexpr size_t kMaxCategoryDescription = 127;
constexpr DWORD kMaxSubKeyName = 260;

// Indexed by the ThreadingModel value (0, 1, 2), so the order must follow that enumeration.
const WCHAR* const kThreadingModelWords[] = {u"Apartment", u"Free", u"Both"};

// An open registry key, closed on every path out.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (key_) RegCloseKey(key_);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Use a RegKey for one Create or Open: a second call would overwrite key_ without closing the
    // first handle.
    LONG Create(HKEY parent, const WCHAR* path) {
        return RegCreateKeyExW(parent, path, 0, const_cast<LPWSTR>(u""), REG_OPTION_NON_VOLATILE, kCreateAccess,
                               nullptr, &key_, nullptr);
    }
    LONG Open(HKEY parent, const WCHAR* path) { return RegOpenKeyExW(parent, path, 0, kDeleteAccess, &key_); }
    // A REG_SZ value, its length counted in bytes with the terminating NUL.
    LONG SetString(const WCHAR* name, const String& data) {
        // For example, "Both" is stored as (4 + 1) * 2 = 10 bytes.
        return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              DWORD((data.Length() + 1) * sizeof(WCHAR)));
    }
    operator HKEY() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Runs f with a new categories manager, released afterwards.
template <class F>
HRESULT WithCategoriesManager(F f) {
    ComPtr<ICatRegister> manager;
    HRESULT hr =
        TsCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, kClassContext, IID_ICatRegister, manager.out());
    if (FAILED(hr)) return hr;
    // Guards f against a creation that reports success but hands back no object.
    if (!manager) return E_FAIL;
    return f(manager.get());
}

HRESULT RegisterImplementedCategory(REFCLSID clsid, const CATID& category) {
    return WithCategoriesManager([&](ICatRegister* manager) {
        // The manager takes a pointer to non-const CATIDs, so it gets a local copy instead of the
        // table's constant.
        CATID id = category;
        return manager->RegisterClassImplCategories(clsid, 1, &id);
    });
}

HRESULT UnregisterImplementedCategory(REFCLSID clsid, const CATID& category) {
    return WithCategoriesManager([&](ICatRegister* manager) {
        CATID id = category;
        return manager->UnRegisterClassImplCategories(clsid, 1, &id);
    });
}

// Deletes parent\path with everything below it.
bool DeleteKeyRecursive(HKEY parent, const WCHAR* path) {
    {
        // The inner block closes this handle before the key itself is deleted below.
        RegKey key;
        if (key.Open(parent, path) != ERROR_SUCCESS) return false;
        // Asks for index 0 each time, because deleting a child moves the next one into its place.
        // A child that cannot be deleted must end the loop, or the same name would come back
        // forever; RegDeleteKeyW then refuses the key that still has a child, which turns the
        // result into false.
        for (;;) {
            WCHAR name[kMaxSubKeyName + 1];
            // Reset on each pass, as RegEnumKeyExW replaces the buffer size with the length of the
            // name it found.
            DWORD chars = kMaxSubKeyName + 1;
            if (RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (!DeleteKeyRecursive(key, name)) break;
        }
    }
    return RegDeleteKeyW(parent, path) == ERROR_SUCCESS;
}

// CLSID\{clsid} goes by deleting {clsid} under CLSID.
bool DeleteClassIdKey(const String& clsidText) {
    RegKey classes;
    if (classes.Open(HKEY_CLASSES_ROOT, u"CLSID") != ERROR_SUCCESS) return false;
    return DeleteKeyRecursive(classes, clsidText);
}

// Removes the class key and both ProgID keys of a class, under whatever
// library name its registered ProgID carries: name is "library.Class" or
// the bare class name. A class that is not registered counts as removed.
bool UnregisterClassKeys(const String& name, REFCLSID clsid) {
    // With the name "New.Point" and a registered ProgID "Old.Point.1", the class part is "Point"
    // and the library part "Old", so the keys deleted are "Old.Point" and "Old.Point.1".
    long dot = name.Find(u'.');
    String classPart = dot < 0 ? name : name.Mid(size_t(dot) + 1);

    // Only a class without a ProgID counts as not registered: a registry
    // that cannot be read says nothing about it.
    LPOLESTR text = nullptr;
    HRESULT found = ProgIDFromCLSID(clsid, &text);
    if (found == REGDB_E_CLASSNOTREG || (SUCCEEDED(found) && !text)) return true;
    if (FAILED(found)) return false;
    String registered(text);
    CoTaskMemFree(text);
    long libraryEnd = registered.Find(u'.');
    // Without a dot there is no library part to build the key names from, so nothing is deleted.
    if (libraryEnd < 0) return true;
    String progId = registered.Left(size_t(libraryEnd)) + u"." + classPart;

    return DeleteClassIdKey(FormatGuidString(clsid)) && DeleteKeyRecursive(HKEY_CLASSES_ROOT, progId) &&
           DeleteKeyRecursive(HKEY_CLASSES_ROOT, progId + u".1");
}

bool RegisterClassKeys(const WCHAR* libraryName, const WCHAR* className, REFCLSID clsid, DWORD threadingModel,
                       REFGUID typeLib) {
    const String progId = String(libraryName) + u"." + className;
    const String versionedProgId = progId + u".1";
    const String clsidText = FormatGuidString(clsid);
    const String clsidKey = String(u"CLSID\\") + clsidText;

    // Clears an earlier registration, perhaps under another library name. The result is ignored
    // because the writes below create or overwrite the keys they need either way.
    UnregisterClassKeys(progId, clsid);

    String path;
    // The first test keeps the index into the word table in range: a threading model of 3 or more
    // is refused.
    if (threadingModel >= std::size(kThreadingModelWords) || !GetModulePath(ModuleInstance, &path)) return false;

    struct Value {
        String key;
        const WCHAR* name;  // null: the key's default value
        String data;
    };
    // For library "Lib" and class "Point", progId is "Lib.Point" and versionedProgId
    // "Lib.Point.1". The two names point at each other and at the class identifier, and the class
    // key's ProgID value holds the versioned one. Parents need no rows of their own before their
    // subkeys, since creating a key also creates the missing keys above it.
    const Value values[] = {
        {clsidKey, nullptr, progId},
        {clsidKey + u"\\InprocServer32", nullptr, path},
        {clsidKey + u"\\InprocServer32", u"ThreadingModel", kThreadingModelWords[threadingModel]},
        {progId, nullptr, progId},
        {progId + u"\\CLSID", nullptr, clsidText},
        {progId + u"\\CurVer", nullptr, versionedProgId},
        {versionedProgId, nullptr, progId},
        {versionedProgId + u"\\CLSID", nullptr, clsidText},
        {clsidKey + u"\\VersionIndependentProgID", nullptr, progId},
        {clsidKey + u"\\ProgID", nullptr, versionedProgId},
        {clsidKey + u"\\TypeLib", nullptr, FormatGuidString(typeLib)},
    };
    for (const Value& value : values) {
        // A fresh RegKey per row, so each handle is closed before the next key is created.
        RegKey key;
        if (key.Create(HKEY_CLASSES_ROOT, value.key) != ERROR_SUCCESS ||
            key.SetString(value.name, value.data) != ERROR_SUCCESS)
            return false;
    }
    return SUCCEEDED(RegisterImplementedCategory(clsid, CATID_Programmable));
}

// An error-lookup service named by an entry, under the class key.
void RegisterErrorLookup(REFCLSID clsid, REFCLSID service) {
    // Stays as the description when the service has no ProgID. Failures here are not reported, so
    // a missing lookup entry does not fail the registration of the class. The key lies below the
    // class key and goes with it when that is deleted recursively.
    String name = u"Error Lookup Service";
    LPOLESTR text = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(service, &text)) && text) name = text;
    CoTaskMemFree(text);
    RegKey key;
    String path = String(u"CLSID\\") + FormatGuidString(clsid) + u"\\ExtendedErrors\\" + FormatGuidString(service);
    if (key.Create(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS) key.SetString(nullptr, name);
}

// A category entry uses its fields differently: categories[0] is the category being registered and
// className is its description.
HRESULT RegisterCategoryEntry(const ObjectMapEntry& entry) {
    if (!entry.categories[0]) return E_FAIL;
    return WithCategoriesManager([&](ICatRegister* manager) {
        CATEGORYINFO info{};
        info.catid = *entry.categories[0];
        info.lcid = kCategoryLocale;
        // The structure starts zeroed and at most 127 characters are copied, so the 128th stays as
        // the terminating zero; a longer description is cut.
        for (size_t i = 0; i < kMaxCategoryDescription && entry.className[i]; ++i)
            info.szDescription[i] = entry.className[i];
        return manager->RegisterCategories(1, &info);
    });
}

HRESULT UnregisterCategoryEntry(const ObjectMapEntry& entry) {
    if (!entry.categories[0]) return E_FAIL;
    return WithCategoriesManager([&](ICatRegister* manager) {
        CATID id = *entry.categories[0];
        return manager->UnRegisterCategories(1, &id);
    });
}

// Runs a registration or unregistration in one registry batch.
template <class F>
HRESULT InOneBatch(const ObjectMapEntry* map, F&& work) {
    if (!map[0].className) return S_OK;  // an empty table touches nothing
    if (KregBeginBatch() != ERROR_SUCCESS) return SELFREG_E_CLASS;
    HRESULT hr;
    try {
        hr = work();
    } catch (...) {
        KregCommitBatch();  // what was done before stays, as without a batch
        throw;
    }
    // A failed commit outranks the result of the work, because nothing is then known to have been
    // stored.
    if (KregCommitBatch() != ERROR_SUCCESS) return SELFREG_E_CLASS;
    return hr;
}

HRESULT RegisterEntries(const ObjectMapEntry* map, const WCHAR* libraryName, REFGUID typeLib) {
    HRESULT hr = S_OK;
    // The terminator's null className ends the walk, and so does a failed hr, which is why the
    // branches below can simply continue after setting it.
    for (const ObjectMapEntry* entry = map; entry->className && SUCCEEDED(hr); ++entry) {
        if (entry->isCategoryEntry) {
            hr = RegisterCategoryEntry(*entry);
            continue;
        }
        if (!RegisterClassKeys(libraryName, entry->className, *entry->clsid, entry->threadingModel, typeLib)) {
            hr = SELFREG_E_CLASS;
            continue;
        }
        for (const CATID* category : entry->categories) {
            // Unused category slots are null and skipped; they need not be at the end.
            if (category && FAILED(RegisterImplementedCategory(*entry->clsid, *category))) {
                hr = E_FAIL;
                break;
            }
        }
        if (entry->errorLookupClsid) RegisterErrorLookup(*entry->clsid, *entry->errorLookupClsid);
    }
    return hr;
}

HRESULT UnregisterEntries(const ObjectMapEntry* map) {
    HRESULT hr = S_OK;
    for (const ObjectMapEntry* entry = map; entry->className && SUCCEEDED(hr); ++entry) {
        if (entry->isCategoryEntry) {
            hr = UnregisterCategoryEntry(*entry);
            continue;
        }
        for (const CATID* category : entry->categories) {
            if (category && FAILED(UnregisterImplementedCategory(*entry->clsid, *category))) {
                hr = E_FAIL;
                break;
            }
        }
        // Runs even when a category could not be removed. Success here leaves hr at E_FAIL, so the
        // walk still stops after this entry.
        if (!UnregisterClassKeys(entry->className, *entry->clsid)) hr = SELFREG_E_CLASS;
    }
    return hr;
}

}  // namespace

String FormatGuidString(REFGUID guid) {
    return Guid(guid).ToString();
}

bool GetModulePath(HMODULE module, String* path, DWORD maxChars) {
    // Grows the buffer until the path fits with its terminator; a path that
    // does not fit within maxChars is refused, not shortened.
    for (DWORD size = MAX_PATH;; size = size > maxChars / 2 ? maxChars + 1 : size * 2) {
        std::vector<WCHAR> buffer(size);
        DWORD chars = GetModuleFileNameW(module, buffer.data(), size);
        if (chars == 0) return false;
        // A result equal to size means the path was cut to fit, so only a smaller one is complete.
        if (chars < size) {
            // Needed when maxChars is below the first buffer size: with a limit of 100, a path of
            // 150 characters fits the buffer but is refused.
            if (chars > maxChars) return false;
            *path = String(buffer.data(), chars);
            return true;
        }
        if (size > maxChars) return false;
    }
}

HRESULT RegisterServer(const ObjectMapEntry* map, const WCHAR* libraryName, REFGUID typeLib) {
    return InOneBatch(map, [&] { return RegisterEntries(map, libraryName, typeLib); });
}

HRESULT UnregisterServer(const ObjectMapEntry* map) {
    return InOneBatch(map, [&] { return UnregisterEntries(map); });
}

}  // namespace grivex

HRESULT keloDllRegisterServer() {
    return grivex::RegisterServer(grivex::ObjectMap, grivex::kLibraryName, grivex::LIBID_GrivexProvider);
}

HRESULT keloDllUnregisterServer() {
    return grivex::UnregisterServer(grivex::ObjectMap);
}
