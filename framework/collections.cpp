/*
 * Supplies the parts of the typed collections that do not depend on the element type: XML type
 * names, the stream header and the bound on early allocation. CollectionXmlTypes builds its names
 * with the same function the collections use, so the two agree.
 */
#include "framework/collections.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace grivex::detail {

namespace {
constexpr SHORT kCollectionStreamVersion = 1;
// Room made before reading: a collection read with a true count of up to
// this many elements is allocated once; larger ones grow as they arrive.
constexpr LONG kMaxReserve = 64;
}  // namespace

BString CollectionTypeName(const BString& elementTypeName) {
    std::u16string name = u"ArrayOf";
    UINT length = elementTypeName.Length();
    if (length > 0) {
        const WCHAR* text = elementTypeName.get();
        // Only the first character changes: "layerInfo" becomes "ArrayOfLayerInfo", and an empty
        // name leaves plain "ArrayOf".
        name += static_cast<WCHAR>(std::towupper(static_cast<wint_t>(text[0])));
        name.append(text + 1, length - 1);
    }
    return BString(name.c_str(), UINT(name.size()));
}

HRESULT WriteCollectionHeader(IStream* stream, LONG count) {
    HRESULT hr = TsStreamWrite(stream, &kCollectionStreamVersion);
    return FAILED(hr) ? hr : TsStreamWrite(stream, &count);
}

HRESULT ReadCollectionHeader(IStream* stream, LONG* count) {
    SHORT version = 0;
    HRESULT hr = TsStreamRead(stream, &version);
    if (FAILED(hr)) return hr;
    if (version > kCollectionStreamVersion) return E_FAIL;
    // The count is passed on unchecked; a negative one makes the collection's Load read no
    // elements.
    return TsStreamRead(stream, count);
}

// A claim of -5 gives 0, 20 gives 20 and 5000 gives 64.
LONG CollectionReserve(LONG claimed) { return std::clamp<LONG>(claimed, 0, kMaxReserve); }

}  // namespace grivex::detail

namespace grivex {

std::vector<XmlTypeEntry> CollectionXmlTypes() {
    std::vector<XmlTypeEntry> types;
#define GRIVEX_COLLECTION_XML_TYPE(Name, Itf, elementName, minimumVersion) \
    types.push_back({detail::CollectionTypeName(BString(elementName)), CLSID_##Name});
    GRIVEX_FOR_EACH_COLLECTION(GRIVEX_COLLECTION_XML_TYPE)
#undef GRIVEX_COLLECTION_XML_TYPE
    return types;
}

}  // namespace grivex
