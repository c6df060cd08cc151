// Pieces shared by the sources of the component runtime stand-in. Nothing
// here is exported.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/com.h"
#include "platform/registry.h"

namespace kcom {

// ---------------------------------------------------------------- memory
// Every block handed out by the heap, task memory, BSTR, SAFEARRAY and
// stream stand-ins comes from here, so the failure injection of
// KcomTestFailAllocationAfter reaches all of them.
void* Alloc(size_t bytes, bool zero);
void* Realloc(void* mem, size_t bytes, bool zero);
void Free(void* mem);
bool Owns(const void* mem);
size_t BlockSize(const void* mem);
// Counts one allocation against KcomTestFailAllocationAfter: true when this
// one is to fail (for blocks that do not come from Alloc).
bool InjectFailure();

// The object storage (object_pool.cpp), for the runtime's own small blocks
// (BSTRs) as well as for objects: called directly, not through the exported
// names. Blocks up to kLargestObjectBlock bytes are kept on the per-thread
// lists; under AddressSanitizer there is no storage (KCOM_OBJECT_POOL 0) and
// every block is a plain heap block.
#if defined(__SANITIZE_ADDRESS__)
#define KCOM_OBJECT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KCOM_OBJECT_POOL 0
#endif
#endif
#ifndef KCOM_OBJECT_POOL
#define KCOM_OBJECT_POOL 1
#endif
constexpr size_t kLargestObjectBlock = 1024;
[[gnu::visibility("hidden")]] void* ObjectAlloc(size_t bytes);
[[gnu::visibility("hidden")]] void ObjectFree(void* block);

// ---------------------------------------------------------------- text
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::u16string GuidText(const GUID& guid);
// Parses exactly that form (braces required, either case).
bool ParseGuid(std::u16string_view text, GUID& guid);
BSTR AllocBstr(std::u16string_view text);

// ---------------------------------------------------------------- variants
// Bytes of one value of a base type (0: not a type a value can have).
ULONG ValueSize(VARTYPE base);
// A type a variant can hold (base type with VT_ARRAY / VT_BYREF).
bool ValidVarType(VARTYPE vt);

// ---------------------------------------------------------------- registry
// Owns an open registry key.
class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() {
        if (key_) RegCloseKey(key_);
    }
    LONG Open(HKEY parent, const std::u16string& path, REGSAM sam = KEY_READ);
    LONG Create(HKEY parent, const std::u16string& path);
    HKEY get() const { return key_; }
    // The text of a REG_SZ or REG_EXPAND_SZ value (nullptr: the default value).
    LONG ReadString(const char16_t* name, std::u16string& out) const;
    LONG WriteString(const char16_t* name, std::u16string_view value) const;
    // Sub-key name at index; ERROR_NO_MORE_ITEMS past the last one.
    LONG SubKey(DWORD index, std::u16string& name) const;

private:
    HKEY key_ = nullptr;
};
// The default value of HKEY_CLASSES_ROOT\path.
LONG ReadClassesString(const std::u16string& path, std::u16string& out);
// Deletes parent\path with everything under it.
LONG DeleteTree(HKEY parent, const std::u16string& path);
inline HRESULT FromWin32(LONG code) {
    return code == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(code);
}

// ---------------------------------------------------------------- objects
// Reference counting and QueryInterface for the runtime's own objects.
// Find answers the interface pointer for an identifier other than
// IID_IUnknown, or nullptr.
template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown ? static_cast<IUnknown*>(static_cast<First*>(this)) : Find(riid);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    virtual void* Find(REFIID riid) = 0;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace kcom
