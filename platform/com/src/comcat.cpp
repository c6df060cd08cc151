// The component categories manager, kept in the registry:
//   HKCR\Component Categories\{catid}             value "409" (locale, hex) = description
//   HKCR\CLSID\{clsid}\Implemented Categories\{catid}
//   HKCR\CLSID\{clsid}\Required Categories\{catid}
#include "platform/comcat.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "internal.h"

namespace kcom {
namespace {

// Keeps categories and the classes' lists of them as registry keys and reads those keys afresh for
// each query, so manager objects hold no state of their own. A creation request reaches the one
// static factory, registered while the library loads, which makes a new manager per request. Class
// lists are changed through AddToList and RemoveFromList. Queries gather GUID-named sub-keys into
// a vector, filter it through Qualifies when categories are given, and hand it out in a GuidEnum,
// a snapshot that later registry changes don't touch.
constexpr const char16_t* kImplemented = u"Implemented Categories";
constexpr const char16_t* kRequired = u"Required Categories";
constexpr ULONG kAny = ULONG(-1);  // a category count that means "whatever the class lists"

// Callers treat an absent key as an empty list or a removal already done; other failures still
// reach the client.
bool Missing(LONG rc) {
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

std::u16string ClassKey(REFCLSID clsid) {
    return u"CLSID\\" + GuidText(clsid);
}
std::u16string ListKey(REFCLSID clsid, const char16_t* list) {
    return ClassKey(clsid) + u"\\" + list;
}

bool Contains(const GUID* set, ULONG count, const GUID& g) {
    for (ULONG i = 0; i < count; ++i)
        if (set[i] == g) return true;
    return false;
}

// The identifiers named by the sub-keys of an open key (other names are
// skipped).
HRESULT GuidSubKeys(const RegKey& key, std::vector<GUID>& out) {
    std::u16string name;
    // The index counts sub-keys, not results, so a name that is no GUID still moves it on.
    // Identifiers are appended to whatever out already holds.
    for (DWORD i = 0;; ++i) {
        LONG rc = key.SubKey(i, name);
        if (rc == ERROR_NO_MORE_ITEMS) return S_OK;
        if (rc != ERROR_SUCCESS) return FromWin32(rc);
        GUID g;
        if (ParseGuid(name, g)) out.push_back(g);
    }
}

// The categories a class lists as implemented or required; none without the key.
HRESULT ClassCategories(REFCLSID clsid, const char16_t* list, std::vector<GUID>& out) {
    RegKey key;
    LONG rc = key.Open(HKEY_CLASSES_ROOT, ListKey(clsid, list));
    if (Missing(rc)) return S_OK;
    return rc == ERROR_SUCCESS ? GuidSubKeys(key, out) : FromWin32(rc);
}

HRESULT CheckCategoryArgs(ULONG cImplemented, const CATID* implemented, ULONG cRequired, const CATID* required) {
    // kAny is tested before the pointer because it is a marker, not an array length, and so needs
    // no array. A cRequired of 0 may also come with a null pointer, since Contains then reads
    // nothing.
    if (cImplemented == 0 || (cImplemented != kAny && !implemented) || (cRequired && cRequired != kAny && !required))
        return E_INVALIDARG;
    return S_OK;
}

// A class qualifies when it implements every given category and requires
// none that is not among the given required ones.
HRESULT Qualifies(REFCLSID clsid, ULONG cImplemented, const CATID* implemented, ULONG cRequired, const CATID* required,
                  bool& match) {
    match = true;
    std::vector<GUID> listed;
    HRESULT hr;
    // kAny has to be caught before the loop, which would otherwise read the array some four
    // billion times over. The implemented test runs first, so a class that fails it costs no
    // second registry read.
    if (cImplemented != kAny) {
        if (FAILED(hr = ClassCategories(clsid, kImplemented, listed))) return hr;
        for (ULONG i = 0; i < cImplemented && match; ++i)
            match = Contains(listed.data(), ULONG(listed.size()), implemented[i]);
        if (!match) return S_OK;
    }
    if (cRequired != kAny) {
        // ClassCategories appends, so without this the implemented categories would be tested as
        // required ones.
        listed.clear();
        if (FAILED(hr = ClassCategories(clsid, kRequired, listed))) return hr;
        // With A given, a class requiring A and B fails on B, while one requiring nothing passes
        // because the loop has no round. The direction is the reverse of the implemented test:
        // here the class's list must lie within the caller's.
        for (const GUID& g : listed) match = match && Contains(required, cRequired, g);
    }
    return S_OK;
}

class GuidEnum final : public ComObject<IEnumGUID> {
public:
    GuidEnum(std::shared_ptr<const std::vector<GUID>> items, size_t next) : items_(std::move(items)), next_(next) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG celt, GUID* rgelt, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        // Without fetched the caller could not tell how many of several items were written, so it
        // may be null only for a request of at most one.
        if (!rgelt || (celt > 1 && !fetched)) return E_INVALIDARG;
        ULONG n = 0;
        // With five items and next_ at 3, a request for four writes two, leaves next_ at 5 and
        // returns S_FALSE.
        for (; n < celt && next_ < items_->size(); ++n) rgelt[n] = (*items_)[next_++];
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
        size_t left = items_->size() - next_;
        // Clamped to the items left, so next_ never passes the end and the subtraction above
        // cannot wrap around.
        next_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumGUID** out) override {
        // The clone starts at the current position and then moves independently; the list itself
        // is shared, which works because it is const.
        if (!out) return E_POINTER;
        *out = new (std::nothrow) GuidEnum(items_, next_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    void* Find(REFIID riid) override { return riid == IID_IEnumGUID ? static_cast<IEnumGUID*>(this) : nullptr; }

    std::shared_ptr<const std::vector<GUID>> items_;
    size_t next_;
};

// Turns an allocation failure into a result code, so that this exception does not cross the COM
// interface. Both callers have set *out to null beforehand, and it stays null on failure.
HRESULT NewEnum(std::vector<GUID> items, IEnumGUID** out) {
    try {
        *out = new GuidEnum(std::make_shared<const std::vector<GUID>>(std::move(items)), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

class CategoriesManager final : public ComObject<ICatRegister, ICatInformation> {
public:
    // ---------------------------------------------------------------- ICatRegister
    HRESULT STDMETHODCALLTYPE RegisterCategories(ULONG count, CATEGORYINFO* infos) override {
        if (count && !infos) return E_INVALIDARG;
        // Entries are written one by one without rollback: if the third fails, the first two stay
        // registered.
        for (ULONG i = 0; i < count; ++i) {
            RegKey key;
            LONG rc = key.Create(HKEY_CLASSES_ROOT, u"Component Categories\\" + GuidText(infos[i].catid));
            if (rc != ERROR_SUCCESS) return FromWin32(rc);
            char locale[16];
            // The value name is the locale in lower-case hex without prefix, so 1033 gives "409".
            // A 32-bit locale takes at most eight digits, well within the buffer.
            snprintf(locale, sizeof locale, "%x", unsigned(infos[i].lcid));
            const OLECHAR* text = infos[i].szDescription;
            // Bounded by the array size because a description filling all 128 units has no
            // terminator; the length is therefore passed on explicitly.
            size_t length = 0;
            while (length < std::size(infos[i].szDescription) && text[length]) ++length;
            if ((rc = key.WriteString(ToUtf16(locale).c_str(), std::u16string_view(text, length))) != ERROR_SUCCESS)
                return FromWin32(rc);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnRegisterCategories(ULONG count, CATID* catids) override {
        if (count && !catids) return E_INVALIDARG;
        for (ULONG i = 0; i < count; ++i) {
            LONG rc = DeleteTree(HKEY_CLASSES_ROOT, u"Component Categories\\" + GuidText(catids[i]));
            // A category already gone counts as removed, so repeating a call or naming a category
            // twice succeeds. Class lists that mention the category are left as they are.
            if (rc != ERROR_SUCCESS && !Missing(rc)) return FromWin32(rc);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
        return AddToList(clsid, kImplemented, count, catids);
    }
    HRESULT STDMETHODCALLTYPE UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
        return RemoveFromList(clsid, kImplemented, count, catids);
    }
    HRESULT STDMETHODCALLTYPE RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
        return AddToList(clsid, kRequired, count, catids);
    }
    HRESULT STDMETHODCALLTYPE UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* catids) override {
        return RemoveFromList(clsid, kRequired, count, catids);
    }

    // ---------------------------------------------------------------- ICatInformation
    HRESULT STDMETHODCALLTYPE EnumCategories(LCID, IUnknown** out) override { return NotOffered(out); }
    HRESULT STDMETHODCALLTYPE GetCategoryDesc(REFCATID, LCID, LPWSTR* desc) override { return NotOffered(desc); }
    HRESULT STDMETHODCALLTYPE EnumReqCategoriesOfClass(REFCLSID, IEnumGUID** out) override { return NotOffered(out); }

    HRESULT STDMETHODCALLTYPE EnumClassesOfCategories(ULONG cImplemented, const CATID* implemented, ULONG cRequired,
                                                      const CATID* required, IEnumGUID** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        HRESULT hr = CheckCategoryArgs(cImplemented, implemented, cRequired, required);
        if (FAILED(hr)) return hr;
        std::vector<GUID> classes, found;
        RegKey key;
        LONG rc = key.Open(HKEY_CLASSES_ROOT, u"CLSID");
        // Without a CLSID key there are no classes, and the caller gets an empty enumerator rather
        // than an error.
        if (rc != ERROR_SUCCESS && !Missing(rc)) return FromWin32(rc);
        if (rc == ERROR_SUCCESS && FAILED(hr = GuidSubKeys(key, classes))) return hr;
        for (const GUID& clsid : classes) {
            bool match = false;
            // One class whose lists cannot be read ends the whole search, so a caller never takes
            // a partial result for a full one.
            if (FAILED(hr = Qualifies(clsid, cImplemented, implemented, cRequired, required, match))) return hr;
            if (match) found.push_back(clsid);
        }
        return NewEnum(std::move(found), out);
    }
    HRESULT STDMETHODCALLTYPE IsClassOfCategories(REFCLSID clsid, ULONG cImplemented, const CATID* implemented,
                                                  ULONG cRequired, const CATID* required) override {
        HRESULT hr = CheckCategoryArgs(cImplemented, implemented, cRequired, required);
        bool match = false;
        if (SUCCEEDED(hr)) hr = Qualifies(clsid, cImplemented, implemented, cRequired, required, match);
        // S_FALSE is itself a success code, so callers must compare with S_OK; SUCCEEDED does not
        // tell a match from a mismatch.
        return FAILED(hr) ? hr : match ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::vector<GUID> listed;
        // A class that is unknown or lists nothing yields an empty enumerator and success.
        HRESULT hr = ClassCategories(clsid, kImplemented, listed);
        return FAILED(hr) ? hr : NewEnum(std::move(listed), out);
    }

private:
    // The casts matter because the result is a void pointer: the two interfaces are separate bases
    // at different addresses, and each caller must get the one whose vtable it expects.
    void* Find(REFIID riid) override {
        if (riid == IID_ICatRegister) return static_cast<ICatRegister*>(this);
        if (riid == IID_ICatInformation) return static_cast<ICatInformation*>(this);
        return nullptr;
    }

    template <class T>
    static HRESULT NotOffered(T** out) {
        // Cleared so that a caller ignoring E_NOTIMPL does not use or release a stale pointer.
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

    static HRESULT AddToList(REFCLSID clsid, const char16_t* list, ULONG count, CATID* catids) {
        if (count && !catids) return E_INVALIDARG;
        for (ULONG i = 0; i < count; ++i) {
            RegKey key;
            // The key's presence is the whole record, so no value is written, and adding a
            // category already listed changes nothing.
            LONG rc = key.Create(HKEY_CLASSES_ROOT, ListKey(clsid, list) + u"\\" + GuidText(catids[i]));
            if (rc != ERROR_SUCCESS) return FromWin32(rc);
        }
        return S_OK;
    }

    // Removes the categories from the class's list, and the list key once it
    // names none; a class that lists nothing has nothing to remove.
    static HRESULT RemoveFromList(REFCLSID clsid, const char16_t* list, ULONG count, CATID* catids) {
        if (count && !catids) return E_INVALIDARG;
        bool empty = false;
        {
            RegKey key;
            LONG rc = key.Open(HKEY_CLASSES_ROOT, ListKey(clsid, list), KEY_ALL_ACCESS);
            if (Missing(rc)) return S_OK;
            if (rc != ERROR_SUCCESS) return FromWin32(rc);
            for (ULONG i = 0; i < count; ++i) {
                rc = DeleteTree(key.get(), GuidText(catids[i]));
                if (rc != ERROR_SUCCESS && !Missing(rc)) return FromWin32(rc);
            }
            std::u16string first;
            // Asking for sub-key 0 is enough to learn whether the list is empty. Any sub-key keeps
            // the list alive, even one whose name is no GUID.
            rc = key.SubKey(0, first);
            if (rc != ERROR_SUCCESS && rc != ERROR_NO_MORE_ITEMS) return FromWin32(rc);
            empty = rc == ERROR_NO_MORE_ITEMS;
        }
        // Runs after the block above has ended the life of the RegKey, so the list key is not
        // deleted through a handle still held here. If it has vanished meanwhile, the aim is met
        // and the result is S_OK.
        LONG rc = empty ? RegDeleteKeyW(HKEY_CLASSES_ROOT, ListKey(clsid, list).c_str()) : ERROR_SUCCESS;
        return Missing(rc) ? S_OK : FromWin32(rc);
    }
};

// The manager's class object lives as long as the runtime and is not
// counted.
class CategoriesManagerFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed non-zero values: the object is static, so no Release may destroy it, however many
    // references the class table or clients take and drop.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* manager = new (std::nothrow) CategoriesManager;
        if (!manager) return E_OUTOFMEMORY;
        HRESULT hr = manager->QueryInterface(riid, ppv);
        // Gives up the creating reference. After a successful QueryInterface the caller's
        // reference keeps the manager alive; after a failed one this call destroys it.
        manager->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CategoriesManagerFactory g_factory;

// Available from the moment the runtime is loaded, as the platform's is.
[[maybe_unused]] const bool g_registered = [] {
    // The cookie is dropped, so this entry is not revoked, but a later registration of the same
    // class takes precedence in CoGetClassObject. Running during static initialisation works
    // because the class table is created on first use. g_factory stands above this line so that it
    // is initialised first.
    DWORD cookie = 0;
    return SUCCEEDED(CoRegisterClassObject(CLSID_StdComponentCategoriesMgr, &g_factory, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie));
}();

}  // namespace
}  // namespace kcom
