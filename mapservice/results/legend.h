// Legend information, groups, classes and patches: the legend a map service
// returns for a layer. The four classes persist to one fixed stream version
// each and write the suite's fixed XML namespace; none takes part in
// document-version checks. A group renders the swatches of its source
// group's classes lazily (legend_swatches.cpp).
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/image_description.h"
#include "grivex/images.h"
#include "grivex/legend.h"
#include "platform/carto.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/sallowe.h"

namespace grivex {

class MapServerLegendInfo
    : public ComClass<MapServerLegendInfo, IMapServerLegendInfo, IMapServerLegendInfoImpl,
                      PersistStreamImpl<MapServerLegendInfo>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerLegendInfo";
    static constexpr const CLSID& kClsid = CLSID_MapServerLegendInfo;
    static constexpr SHORT kSaveVersions[] = {2};
    static constexpr SHORT kNewestStreamVersion = 2;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit MapServerLegendInfo(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_LayerID)(LONG* id) override { return GetValue(layerID_, id); }
    STDMETHOD(get_Name)(BSTR* name) override { return GetText(name_, name); }
    STDMETHOD(get_LegendGroups)(IMapServerLegendGroups** groups) override { return GetRef(groups_, groups); }
    STDMETHOD(put_LayerID)(LONG id) override { return PutDirty(layerID_, id); }
    STDMETHOD(put_Name)(BSTR name) override { return PutDirty(name_, name); }
    STDMETHOD(putref_LegendGroups)(IMapServerLegendGroups* groups) override { return PutDirty(groups_, groups); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG layerID_ = -1;
    String name_;
    ComPtr<IMapServerLegendGroups> groups_;
};

class MapServerLegendClass
    : public ComClass<MapServerLegendClass, IMapServerLegendClass, IMapServerLegendClassEdit,
                      PersistStreamImpl<MapServerLegendClass>, IXMLSerialize, IMapServerValueLegendClass> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerLegendClass";
    static constexpr const CLSID& kClsid = CLSID_MapServerLegendClass;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit MapServerLegendClass(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Label)(BSTR* label) override { return GetText(label_, label); }
    STDMETHOD(get_Description)(BSTR* description) override { return GetText(description_, description); }
    STDMETHOD(get_SymbolImage)(IImageResult** image) override { return GetRef(image_, image); }
    STDMETHOD(get_TransparentColor)(IColor** color) override { return GetRef(transparentColor_, color); }
    STDMETHOD(put_Label)(BSTR label) override { return PutDirty(label_, label); }
    STDMETHOD(put_Description)(BSTR description) override { return PutDirty(description_, description); }
    STDMETHOD(putref_SymbolImage)(IImageResult* image) override { return PutDirty(image_, image); }
    STDMETHOD(putref_TransparentColor)(IColor* color) override { return PutDirty(transparentColor_, color); }
    STDMETHOD(putref_Values)(IUnknown* values) override;
    STDMETHOD(get_Values)(IUnknown** values) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String label_;
    String description_;
    ComPtr<IImageResult> image_;
    ComPtr<IColor> transparentColor_;
    ComPtr<IUnknown> values_;
};

class MapServerLegendPatch : public ComClass<MapServerLegendPatch, IMapServerLegendPatch,
                                             PersistStreamImpl<MapServerLegendPatch>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerLegendPatch";
    static constexpr const CLSID& kClsid = CLSID_MapServerLegendPatch;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit MapServerLegendPatch(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Width)(double* width) override { return GetValue(width_, width); }
    STDMETHOD(put_Width)(double width) override { return PutDirty(width_, width); }
    STDMETHOD(get_Height)(double* height) override { return GetValue(height_, height); }
    STDMETHOD(put_Height)(double height) override { return PutDirty(height_, height); }
    STDMETHOD(get_ImageDPI)(double* dpi) override { return GetValue(imageDPI_, dpi); }
    STDMETHOD(put_ImageDPI)(double dpi) override { return PutDirty(imageDPI_, dpi); }
    STDMETHOD(get_LinePatch)(ILinePatch** patch) override { return GetRef(linePatch_, patch); }
    STDMETHOD(putref_LinePatch)(ILinePatch* patch) override { return PutDirty(linePatch_, patch); }
    STDMETHOD(get_AreaPatch)(IAreaPatch** patch) override { return GetRef(areaPatch_, patch); }
    STDMETHOD(putref_AreaPatch)(IAreaPatch* patch) override { return PutDirty(areaPatch_, patch); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    double width_ = 0.0;
    double height_ = 0.0;
    double imageDPI_ = 96.0;
    ComPtr<ILinePatch> linePatch_;
    ComPtr<IAreaPatch> areaPatch_;
};

class MapServerLegendGroup
    : public ComClass<MapServerLegendGroup, IMapServerLegendGroup, IMapServerLegendGroupImpl, ILegendGroupAdmin,
                      PersistStreamImpl<MapServerLegendGroup>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerLegendGroup";
    static constexpr const CLSID& kClsid = CLSID_MapServerLegendGroup;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit MapServerLegendGroup(IUnknown* outer) : ComClass(outer) {}

    // IMapServerLegendGroup: both render first.
    STDMETHOD(get_Heading)(BSTR* heading) override;
    STDMETHOD(get_LegendClasses)(IMapServerLegendClasses** classes) override;

    // IMapServerLegendGroupImpl
    STDMETHOD(putref_LegendGroup)(ILegendGroup* group) override { return PutDirty(source_, group); }
    STDMETHOD(putref_LegendPatch)(IMapServerLegendPatch* patch) override { return PutDirty(patch_, patch); }
    STDMETHOD(put_OutputDirectory)(BSTR directory) override { return PutDirty(outputDirectory_, directory); }
    STDMETHOD(put_VirtualDirectory)(BSTR directory) override { return PutDirty(virtualDirectory_, directory); }
    STDMETHOD(putref_ImageType)(IImageType* type) override { return PutDirty(imageType_, type); }
    STDMETHOD(put_ExtraName)(BSTR name) override { return PutDirty(extraName_, name); }
    STDMETHOD(putref_Layer)(ILayer* layer) override { return PutDirty(layer_, layer); }
    STDMETHOD(putref_Map)(IUnknown* map) override { return PutDirty(map_, map); }
    STDMETHOD(put_Heading)(BSTR heading) override { return PutValue(heading_, heading); }
    STDMETHOD(AddLegendClass)(IMapServerLegendClass* legendClass) override;

    // ILegendGroupAdmin
    STDMETHOD(get_AdminFlag1)(VARIANT_BOOL* flag) override { return GetValue(adminFlag1_, flag); }
    STDMETHOD(put_AdminFlag1)(VARIANT_BOOL flag) override { return PutValue(adminFlag1_, flag); }
    STDMETHOD(get_AdminFlag2)(VARIANT_BOOL* flag) override { return GetValue(adminFlag2_, flag); }
    STDMETHOD(put_AdminFlag2)(VARIANT_BOOL flag) override { return PutValue(adminFlag2_, flag); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad() { source_.Reset(); }
    HRESULT PersistRows(StreamIO& io);
    // Load and Save with the group's own steps around the shared ones: a
    // loaded group counts as rendered; a saved one renders first.
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;

    // Renders the swatches of the source group's classes into LegendClasses
    // once (legend_swatches.cpp). True when the group was rendered before or
    // is now; false when there is nothing to render from or no exporter
    // for the image type (the group then tries again on the next read).
    bool RenderLegendSwatches();

private:
    using Persist = PersistStreamImpl<MapServerLegendGroup>;

    ComPtr<ILegendGroup> source_;
    ComPtr<IMapServerLegendClasses> classes_;
    ComPtr<IImageType> imageType_;
    ComPtr<IMapServerLegendPatch> patch_;
    String heading_;
    String outputDirectory_;
    String virtualDirectory_;
    String extraName_;
    bool rendered_ = false;
    ComPtr<IUnknown> map_;
    ComPtr<ILayer> layer_;
    VARIANT_BOOL adminFlag1_ = VARIANT_TRUE;
    VARIANT_BOOL adminFlag2_ = VARIANT_FALSE;
    ExporterUtil exporterUtil_;
};

// A whole file as a one-dimensional array of bytes (VT_UI1, lower bound 0)
// into *out: S_OK; E_FAIL (nothing handed out) when the file cannot be
// opened or read, or is longer than an array's 32-bit element count holds.
// The path is taken over. The file is left on disk.
HRESULT ReadFileBytes(String path, SAFEARRAY** out);

}  // namespace grivex
