/*
 * Runs the passes for one call, sharing openTags_, which is emptied first so no count carries
 * over. Checking needs the tag pass alone; cleaning hands each pass the text the one before gave.
 */
#include "utilities/xss_prevention.h"

#include <new>

#include "utilities/xss_passes.h"

namespace grivex {

HRESULT XssPrevention::IsSafe(BSTR html, VARIANT_BOOL* safe) {
    if (!safe) return E_POINTER;
    *safe = VARIANT_FALSE;
    openTags_.RemoveAll();
    try {
        xss::TagPass pass(openTags_, true);
        pass.Run(xss::FromBstr(html));
        if (pass.Safe()) *safe = VARIANT_TRUE;
    } catch (...) {
        // What cannot be read to the end is not known to be safe.
    }
    return S_OK;
}

HRESULT XssPrevention::Sanitize(BSTR html, VARIANT_BOOL repair, BSTR* result) {
    if (!result) return E_POINTER;
    *result = nullptr;
    openTags_.RemoveAll();
    try {
        // Exactly VARIANT_TRUE (-1) turns repair on; 1 gives plain cleaning.
        const bool repairing = repair == VARIANT_TRUE;
        xss::Text text = xss::CommentPass(xss::FromBstr(html));
        if (repairing) text = xss::BracketRepair(text);
        text = xss::TagPass(openTags_, false).Run(text);
        // Quotes go last: EntityPass would turn their "&quot", having no ";", into "&amp;quot".
        if (repairing) text = xss::QuotesInText(xss::EntityPass(xss::RemoveEmptyElements(text)));
        *result = xss::ToBstr(text);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace grivex
