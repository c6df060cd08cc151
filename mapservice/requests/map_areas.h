// Map areas: which part of the map a request draws. MapExtent holds a given
// envelope; MapServerBookmark a named extent taken from a bookmark of the
// map document; CenterAndScale and CenterAndSize compute their extent, once,
// from a centre and a scale or a size.
#pragma once

#include "framework/placeholder_class.h"
#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/map_areas.h"
#include "platform/geometry.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(CenterAndScale);
GRIVEX_PLACEHOLDER_CLASS(CenterAndSize);

class MapExtent : public ComClass<MapExtent, IMapArea, IMapExtent, IXMLSerialize, PersistStreamImpl<MapExtent>> {
public:
    static constexpr const WCHAR* kClassName = u"MapExtent";
    static constexpr const CLSID& kClsid = CLSID_MapExtent;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit MapExtent(IUnknown* outer) : ComClass(outer) {}

    // IMapArea
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    // IMapExtent
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad() { extent_.Reset(); }
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IEnvelope> extent_;  // always a private copy
};

GRIVEX_PLACEHOLDER_CLASS(MapServerBookmark);

}  // namespace grivex
