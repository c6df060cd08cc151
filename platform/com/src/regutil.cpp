// Registry access of the runtime, and the ProgID lookups built on it.
#include <vector>

#include "internal.h"

namespace kcom {

// The handle first lands in a local, and key_ changes only after success. A failed Open therefore
// leaves the object on the key it already held, and a successful one closes that key so its handle
// does not leak.
LONG RegKey::Open(HKEY parent, const std::u16string& path, REGSAM sam) {
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExW(parent, path.c_str(), 0, sam, &k);
    if (rc == ERROR_SUCCESS) {
        if (key_) RegCloseKey(key_);
        key_ = k;
    }
    return rc;
}

// Opens the key if it exists and creates it otherwise, without telling the caller which happened.
// As in Open, key_ is replaced only on success.
LONG RegKey::Create(HKEY parent, const std::u16string& path) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                              &k, nullptr);
    if (rc == ERROR_SUCCESS) {
        if (key_) RegCloseKey(key_);
        key_ = k;
    }
    return rc;
}

// A null name reads the key's default value. The output string is touched only on success.
LONG RegKey::ReadString(const char16_t* name, std::u16string& out) const {
    std::vector<BYTE> data(256);
    for (;;) {
        DWORD type = REG_NONE;
        auto size = DWORD(data.size());
        LONG rc = RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // size now holds the bytes needed. The call is retried in a loop because the value can
            // grow in between: 600 stored bytes lead to a 602-byte buffer and a second query.
            data.resize(size + sizeof(char16_t));
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_FILE_NOT_FOUND;
        out.assign(size / sizeof(char16_t), u'\0');
        std::memcpy(out.data(), data.data(), out.size() * sizeof(char16_t));
        // The stored length may or may not count the terminator.
        while (!out.empty() && out.back() == u'\0') out.pop_back();
        return ERROR_SUCCESS;
    }
}

// The view need not be terminated, so a copy supplies the NUL, which the stored length counts:
// "ab" is written as 6 bytes.
LONG RegKey::WriteString(const char16_t* name, std::u16string_view value) const {
    std::u16string text(value);
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(char16_t)));
}

LONG RegKey::SubKey(DWORD index, std::u16string& name) const {
    char16_t buffer[256];
    DWORD chars = 256;
    LONG rc = RegEnumKeyExW(key_, index, buffer, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) name.assign(buffer, chars);
    return rc;
}

LONG ReadClassesString(const std::u16string& path, std::u16string& out) {
    RegKey key;
    LONG rc = key.Open(HKEY_CLASSES_ROOT, path);
    return rc == ERROR_SUCCESS ? key.ReadString(nullptr, out) : rc;
}

// Works depth first, because RegDeleteKeyW refuses a key that still has subkeys. An error stops
// the walk and leaves earlier deletions in place.
LONG DeleteTree(HKEY parent, const std::u16string& path) {
    {
        RegKey key;
        LONG rc = key.Open(parent, path, KEY_ALL_ACCESS);
        if (rc != ERROR_SUCCESS) return rc;
        std::u16string child;
        // Index 0 each time: deleting a child moves the remaining ones down, so a rising index
        // would skip some.
        while ((rc = key.SubKey(0, child)) == ERROR_SUCCESS) {
            if ((rc = DeleteTree(key.get(), child)) != ERROR_SUCCESS) return rc;
        }
        if (rc != ERROR_NO_MORE_ITEMS) return rc;
    }
    return RegDeleteKeyW(parent, path.c_str());
}

}  // namespace kcom

using namespace kcom;

KCOM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (!progId) return E_INVALIDARG;
    *progId = nullptr;
    std::u16string text;
    LONG rc = ReadClassesString(u"CLSID\\" + GuidText(clsid) + u"\\ProgID", text);
    // A missing key, a missing or non-string value and an empty text all count as an unregistered
    // class; other errors are reported as read failures.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND || (rc == ERROR_SUCCESS && text.empty()))
        return REGDB_E_CLASSNOTREG;
    if (rc != ERROR_SUCCESS) return REGDB_E_READREGDB;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    *progId = copy;
    return S_OK;
}

KCOM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    std::u16string text;
    // An empty ProgID is refused first, since it would otherwise look up the path "\CLSID".
    if (!*progId || ReadClassesString(std::u16string(progId) + u"\\CLSID", text) != ERROR_SUCCESS ||
        !ParseGuid(text, *clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}
