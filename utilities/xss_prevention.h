// XssPrevention: the HTML whitelist sanitiser. IsSafe tells whether a
// fragment holds only whitelisted tags and attributes with harmless values;
// Sanitize rebuilds it from what survives (utilities/xss_passes.h).
#pragma once

#include "framework/hash_maps.h"
#include "framework/unknown.h"
#include "grivex/classes.h"
#include "grivex/utilities.h"

namespace grivex {

class XssPrevention : public ComClass<XssPrevention, IXssPrevention> {
public:
    static constexpr const WCHAR* kClassName = u"XssPrevention";
    static constexpr const CLSID& kClsid = CLSID_XssPrevention;

    explicit XssPrevention(IUnknown* outer) : ComClass(outer) {}

    // A fragment that cannot be read to the end (a search too complex,
    // memory exhausted) is not safe: S_OK with VARIANT_FALSE.
    STDMETHOD(IsSafe)(BSTR html, VARIANT_BOOL* safe) override;
    // Such a fragment gives E_FAIL (E_OUTOFMEMORY) and a null result.
    STDMETHOD(Sanitize)(BSTR html, VARIANT_BOOL repair, BSTR* result) override;

private:
    // Tag name (lower case) -> open count of the current call.
    StringMap openTags_{17};
};

}  // namespace grivex
