// Calls of the sanitiser for its tests: UTF-8 in and out, one object per
// call through the class's factory.
#pragma once

#include <string>

#include "framework/module.h"
#include "platform/tessum.h"

namespace grivex::test {

// The defaults describe a failed call, so an outcome that was not filled in cannot pass for a
// success.
struct SanitizeOutcome {
    HRESULT hr = E_FAIL;
    bool null = true;
    std::u16string text;
};

// A new object from the module's own class object.
template <class I> I* NewObject(REFCLSID clsid) {
    // The factory is released once the object is made; the caller owns the returned reference and
    // must release it. Null means that no object could be had.
    IClassFactory* factory = nullptr;
    if (FAILED(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
    I* object = nullptr;
    factory->CreateInstance(nullptr, KCOM_UUIDOF(I), reinterpret_cast<void**>(&object));
    factory->Release();
    return object;
}
inline IXssPrevention* NewXssPrevention() { return NewObject<IXssPrevention>(CLSID_XssPrevention); }

inline SanitizeOutcome SanitizeUnits(IXssPrevention* x, const std::u16string& html, VARIANT_BOOL repair) {
    SanitizeOutcome outcome;
    BString in(html.data(), UINT(html.size()));
    // Starting from a non-null pointer makes outcome.null true only if the call itself wrote null.
    // Sanitize must therefore set out on failure too, as the value is read and freed below.
    BSTR out = reinterpret_cast<BSTR>(0x1);
    outcome.hr = x->Sanitize(in, repair, &out);
    outcome.null = out == nullptr;
    // The length comes from the BSTR, not from a terminator, so text after an embedded NUL is
    // kept.
    if (out) outcome.text.assign(out, SysStringLen(out));
    SysFreeString(out);
    return outcome;
}

inline bool IsSafeUnits(IXssPrevention* x, const std::u16string& html) {
    BString in(html.data(), UINT(html.size()));
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer left unwritten fails the
    // second expectation.
    VARIANT_BOOL safe = 1;
    HRESULT hr = x->IsSafe(in, &safe);
    EXPECT_EQ(S_OK, hr);
    EXPECT_TRUE(safe == VARIANT_TRUE || safe == VARIANT_FALSE);
    return safe == VARIANT_TRUE;
}

inline std::u16string U16(const std::string& utf8) { return String::FromUtf8(utf8).str(); }
inline std::string U8(const std::u16string& text) { return String(text).ToUtf8(); }

// Sanitize of UTF-8 text; "<E_FAIL>" and the like when it fails.
inline std::string Sanitize(const std::string& html, bool repair) {
    IXssPrevention* x = NewXssPrevention();
    if (!x) return "<no object>";
    // The bool is mapped explicitly because repair is switched on by -1 alone; a plain 1 would
    // clean without repairing.
    SanitizeOutcome o = SanitizeUnits(x, U16(html), repair ? VARIANT_TRUE : VARIANT_FALSE);
    x->Release();
    if (o.hr != S_OK) return "<failed>";
    return U8(o.text);
}

inline bool IsSafe(const std::string& html) {
    IXssPrevention* x = NewXssPrevention();
    if (!x) return false;
    bool safe = IsSafeUnits(x, U16(html));
    x->Release();
    return safe;
}

}  // namespace grivex::test
