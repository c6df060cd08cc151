// MapDescription: the central request object of a map service. It names the
// map, the area, the layers and how they are drawn, the rotation, spatial
// reference, extra graphics, colours, background, geographic transformation
// and time settings; it is persisted through IPersistStream and exchanged as
// XML. It also carries a registry of map descriptors for the service's own
// drawing (IMapDescriptorAdmin), which is neither persisted nor serialized.
#pragma once

#include "framework/base_array.h"
#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/map_description.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/objects.h"

namespace grivex {

class MapDescription
    : public ComClass<MapDescription, IMapDescription3, IXMLSerialize, PersistStreamImpl<MapDescription>,
                      DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion90, false>,
                      IMapDescriptorAdmin, IMapServerGeoTransformation, IMapTimeDescription2> {
public:
    static constexpr const WCHAR* kClassName = u"MapDescription";
    static constexpr const CLSID& kClsid = CLSID_MapDescription;

    // The stream version written at each document version (Pre90 cannot
    // hold a description), and the newest version Load takes.
    static constexpr SHORT kSaveVersions[] = {-1, 3, 4, 5, 8, 10};
    static constexpr SHORT kNewestStreamVersion = 10;

    explicit MapDescription(IUnknown* outer);
    ~MapDescription() override;

    // IMapDescription
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(get_MapArea)(IMapArea** area) override;
    STDMETHOD(putref_MapArea)(IMapArea* area) override;
    STDMETHOD(get_LayerDescriptions)(ILayerDescriptions** layers) override;
    STDMETHOD(putref_LayerDescriptions)(ILayerDescriptions* layers) override;
    STDMETHOD(get_Rotation)(double* rotation) override;
    STDMETHOD(put_Rotation)(double rotation) override;
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) override;
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) override;
    STDMETHOD(get_CustomGraphics)(IGraphicElements** graphics) override;
    STDMETHOD(putref_CustomGraphics)(IGraphicElements* graphics) override;
    STDMETHOD(get_TransparentColor)(IColor** color) override;
    STDMETHOD(putref_TransparentColor)(IColor* color) override;
    STDMETHOD(get_SelectionColor)(IColor** color) override;
    STDMETHOD(putref_SelectionColor)(IColor* color) override;
    // IMapDescription2
    STDMETHOD(get_BackgroundSymbol)(IFillSymbol** symbol) override;
    STDMETHOD(putref_BackgroundSymbol)(IFillSymbol* symbol) override;
    // IMapDescription3
    STDMETHOD(get_HonorLayerReordering)(VARIANT_BOOL* honor) override;
    STDMETHOD(put_HonorLayerReordering)(VARIANT_BOOL honor) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // IMapDescriptorAdmin
    STDMETHOD(GetDescriptorElements)(IUnknown* view, LONG left, LONG top, LONG right, LONG bottom, double dpi,
                                     ISet** elements) override;
    STDMETHOD(get_DescriptorObjects)(ISet** objects) override;
    STDMETHOD(AddDescriptor)(IMapDescriptor* descriptor, LONG x, LONG y, LONG anchor) override;
    STDMETHOD(ClearDescriptors)() override;
    STDMETHOD(AddDescriptorObject)(IUnknown* object) override;
    STDMETHOD(ClearDescriptorObjects)() override;
    STDMETHOD(putref_DescriptorContext)(IUnknown* context) override;

    // IMapServerGeoTransformation
    STDMETHOD(putref_GeoTransformation)(IGeoTransformation* transformation) override;
    STDMETHOD(get_GeoTransformation)(IGeoTransformation** transformation) override;

    // IMapTimeDescription2
    STDMETHOD(get_TimeValue)(ITimeValue** value) override;
    STDMETHOD(putref_TimeValue)(ITimeValue* value) override;
    STDMETHOD(get_TimeReference)(ITimeReference** reference) override;
    STDMETHOD(putref_TimeReference)(ITimeReference* reference) override;
    STDMETHOD(get_TimeRelation)(keloTimeRelation* relation) override;
    STDMETHOD(put_TimeRelation)(keloTimeRelation relation) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    // Where a descriptor's anchor point lies, in device pixels.
    struct Position {
        LONG x;
        LONG y;
    };
    void ResetFields();

    String name_;
    ComPtr<IMapArea> mapArea_;
    ComPtr<ILayerDescriptions> layerDescriptions_;
    double rotation_ = 0.0;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IGraphicElements> customGraphics_;
    ComPtr<IColor> transparentColor_;
    ComPtr<IColor> selectionColor_;
    ComPtr<IFillSymbol> backgroundSymbol_;  // always a private clone
    ComPtr<IGeoTransformation> geoTransformation_;
    BaseArray<IMapDescriptor*> descriptors_;
    BaseArray<Position> positions_;
    BaseArray<LONG> anchors_;
    BaseArray<IUnknown*> descriptorObjects_;
    ComPtr<ITimeReference> timeReference_;
    ComPtr<ITimeValue> timeValue_;
    VARIANT_BOOL honorLayerReordering_ = VARIANT_FALSE;
    keloTimeRelation timeRelation_ = keloTimeRelationOverlaps;
    ComPtr<IUnknown> descriptorContext_;
};

}  // namespace grivex
