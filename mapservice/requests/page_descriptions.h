// MapFrameDescription and PageDescription: what a layout request says of
// the printed page. A page description gives the page's size, units and
// extent, its extra graphics and one map-frame description per map frame
// of the page layout; a map-frame description pairs the frame's extent on
// the page with the map description of the map it shows. The service builds
// a page description from a page layout through IPageDescriptionImpl::Init.
// Both persist through IPersistStream (always stream version 1) and are
// exchanged as XML in the suite's fixed namespace.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/page.h"
#include "platform/carto.h"
#include "platform/display.h"
#include "platform/geometry.h"

namespace grivex {

class MapFrameDescription
    : public ComClass<MapFrameDescription, IMapFrameDescription, IMapFrameDescriptionImpl, IXMLSerialize,
                      PersistStreamImpl<MapFrameDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"MapFrameDescription";
    static constexpr const CLSID& kClsid = CLSID_MapFrameDescription;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit MapFrameDescription(IUnknown* outer) : ComClass(outer) {}

    // IMapFrameDescription
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    STDMETHOD(get_MapDescription)(IMapDescription** description) override;
    STDMETHOD(putref_MapDescription)(IMapDescription* description) override;
    // IMapFrameDescriptionImpl
    STDMETHOD(putref_Extent)(IUnknown* geometry) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IEnvelope> extent_;  // a private clone of what was given
    ComPtr<IMapDescription> mapDescription_;
};

class PageDescription : public ComClass<PageDescription, IPageDescription, IPageDescriptionImpl, IXMLSerialize,
                                        PersistStreamImpl<PageDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"PageDescription";
    static constexpr const CLSID& kClsid = CLSID_PageDescription;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit PageDescription(IUnknown* outer) : ComClass(outer) {}

    // IPageDescription
    STDMETHOD(get_Height)(double* height) override;
    STDMETHOD(get_Width)(double* width) override;
    STDMETHOD(get_Units)(keloUnits* units) override;
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;
    STDMETHOD(get_CustomGraphics)(IGraphicElements** graphics) override;
    STDMETHOD(putref_CustomGraphics)(IGraphicElements* graphics) override;
    STDMETHOD(get_MapFrameDescriptions)(IMapFrameDescriptions** frames) override;
    // IPageDescriptionImpl
    STDMETHOD(Init)(IUnknown* pageLayout, IUnknown* mapServer) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    // Init's step over the layout's elements: one frame description per map
    // frame with a geometry, each put first.
    static HRESULT AddMapFrames(IPageLayoutElements* elements, IMapServer* server, IMapFrameDescriptions* frames);

    ComPtr<IUnknown> pageLayout_;  // the layout last given to Init; never stored
    ComPtr<IEnvelope> extent_;
    ComPtr<IMapFrameDescriptions> mapFrameDescriptions_;
    ComPtr<IGraphicElements> customGraphics_;
    double height_ = 0.0;
    double width_ = 0.0;
    keloUnits units_ = keloUnknownUnits;
};

}  // namespace grivex
