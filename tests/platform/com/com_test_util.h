// Helpers of the runtime tests: string and variant holders, a counting
// object, and a registry of each test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "com_ref.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "temp_registry.h"

// Owns a BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(BSTR b) : b_(b) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR* operator&() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    BSTR get() const { return b_; }
    std::u16string text() const { return b_ ? std::u16string(b_, SysStringLen(b_)) : u"<null>"; }

private:
    BSTR b_ = nullptr;
};

// Owns a VARIANT.
struct Var : VARIANT {
    Var() { VariantInit(this); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(this); }
};

inline std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// An object whose reference count the test can read; it is not deleted at
// zero, so the count can be checked after the last release.
class Counted : public IPersist {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IPersist ? static_cast<IPersist*>(this) : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = GUID_NULL;
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
};

// Gives each test a registry of its own.
class ScratchRegistry : public ::testing::Test {
protected:
    // Writes the default value (REG_SZ) of HKCR\path, creating the key.
    static void SetClassesDefault(const std::u16string& path, const std::u16string& value) {
        ASSERT_EQ(WriteClassesValue(path, nullptr, value), ERROR_SUCCESS);
    }
    static std::u16string GuidString(const GUID& g) {
        OLECHAR text[39];
        EXPECT_EQ(StringFromGUID2(g, text, 39), 39);
        return text;
    }
    TempRegistry registry_;
};
