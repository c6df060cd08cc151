// MapServerInfo: the response object with which a map service describes
// itself (name, extents, spatial reference, layers, tables, bookmarks, the
// default map description, units, background, copyright, time information
// and scale range). The service fills it through IMapServerInfoImpl,
// clients read it through IMapServerInfo..4 and the time interfaces; it is
// persisted through IPersistStream and exchanged as XML.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/map_server_info.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/grivexlib.h"
#include "platform/objects.h"

namespace grivex {

// Stored from the 9.0 documents on.
using MapServerInfoVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion90>;

class MapServerInfo
    : public ComClass<MapServerInfo, IMapServerInfo4, IMapServerInfoImpl, PersistStreamImpl<MapServerInfo>,
                      IXMLSerialize, MapServerInfoVersionSupport, IMapServerTimeInfo, IMapServerTimeInfo2> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerInfo";
    static constexpr const CLSID& kClsid = CLSID_MapServerInfo;

    // The stream version written at each document version (Pre90 cannot
    // hold the information), and the newest version Load takes.
    static constexpr SHORT kSaveVersions[] = {-1, 2, 4, 4, 8, 11};
    static constexpr SHORT kNewestStreamVersion = 11;
    // The colour of a new object's background.
    static constexpr LONG kDefaultBackgroundRgb = 0xFDFDFD;

    explicit MapServerInfo(IUnknown* outer);

    // IMapServerInfo..4 and IMapServerInfoImpl (one body for both)
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(get_Description)(BSTR* description) override;
    STDMETHOD(put_Description)(BSTR description) override;
    STDMETHOD(get_FullExtent)(IEnvelope** extent) override;
    STDMETHOD(putref_FullExtent)(IEnvelope* extent) override;
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;
    STDMETHOD(get_MapLayerInfos)(IMapLayerInfos** infos) override;
    STDMETHOD(putref_MapLayerInfos)(IMapLayerInfos* infos) override;
    STDMETHOD(get_BackgroundColor)(IColor** color) override;
    STDMETHOD(put_BackgroundColor)(IColor* color) override;
    STDMETHOD(get_Bookmarks)(IMapServerBookmarks** bookmarks) override;
    STDMETHOD(putref_Bookmarks)(IMapServerBookmarks* bookmarks) override;
    STDMETHOD(get_DefaultMapDescription)(IMapDescription** description) override;
    STDMETHOD(putref_DefaultMapDescription)(IMapDescription* description) override;
    STDMETHOD(get_Units)(keloUnits* units) override;
    STDMETHOD(put_Units)(keloUnits units) override;
    STDMETHOD(get_BackgroundSymbol)(IFillSymbol** symbol) override;
    STDMETHOD(putref_BackgroundSymbol)(IFillSymbol* symbol) override;
    STDMETHOD(get_CopyrightText)(BSTR* text) override;
    STDMETHOD(put_CopyrightText)(BSTR text) override;
    STDMETHOD(get_StandaloneTableInfos)(IStandaloneTableInfos** infos) override;
    STDMETHOD(putref_StandaloneTableInfos)(IStandaloneTableInfos* infos) override;
    STDMETHOD(get_StandaloneTableDescriptions)(IStandaloneTableDescriptions** descriptions) override;
    STDMETHOD(putref_StandaloneTableDescriptions)(IStandaloneTableDescriptions* descriptions) override;
    STDMETHOD(get_SupportsDynamicLayers)(VARIANT_BOOL* supports) override;
    STDMETHOD(put_SupportsDynamicLayers)(VARIANT_BOOL supports) override;
    STDMETHOD(get_MinScale)(double* scale) override;
    STDMETHOD(put_MinScale)(double scale) override;
    STDMETHOD(get_MaxScale)(double* scale) override;
    STDMETHOD(put_MaxScale)(double scale) override;
    STDMETHOD(putref_FullTimeExtent)(ITimeExtent* extent) override;
    STDMETHOD(put_DefaultTimeStepInterval)(double interval) override;
    STDMETHOD(put_DefaultTimeStepIntervalUnits)(keloTimeUnits units) override;
    STDMETHOD(put_DefaultTimeWindow)(double window) override;
    STDMETHOD(put_ServiceFlag)(VARIANT_BOOL flag) override;
    STDMETHOD(get_ServiceFlag)(VARIANT_BOOL* flag) override;
    STDMETHOD(put_HasLiveData)(VARIANT_BOOL hasLiveData) override;

    // IMapServerTimeInfo and IMapServerTimeInfo2 (one body for both)
    STDMETHOD(get_FullTimeExtent)(ITimeExtent** extent) override;
    STDMETHOD(get_DefaultTimeStepInterval)(double* interval) override;
    STDMETHOD(get_DefaultTimeStepIntervalUnits)(keloTimeUnits* units) override;
    STDMETHOD(get_DefaultTimeWindow)(double* window) override;
    STDMETHOD(get_HasLiveData)(VARIANT_BOOL* hasLiveData) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

protected:
    // The query order differs from the order of the subobjects: the time
    // interfaces come before the implementation interface.
    HRESULT QueryOwnInterface(REFIID riid, void** ppv) override;

private:
    // What Load and Deserialize both reset.
    void ResetCommon();
    // The colour the background symbol gives (null without a symbol).
    ComPtr<IColor> BackgroundColor() const;
    // Gives the held background symbol the colour, when a symbol is held.
    void ColorBackground(IColor* color);

    String name_;
    String description_;
    ComPtr<IEnvelope> fullExtent_;
    ComPtr<IEnvelope> extent_;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IMapLayerInfos> mapLayerInfos_;
    ComPtr<IMapServerBookmarks> bookmarks_;
    ComPtr<IMapDescription> defaultMapDescription_;
    keloUnits units_ = keloUnknownUnits;
    ComPtr<IFillSymbol> backgroundSymbol_;
    String copyrightText_;
    ComPtr<IStandaloneTableDescriptions> standaloneTableDescriptions_;
    ComPtr<IStandaloneTableInfos> standaloneTableInfos_;
    ComPtr<ITimeExtent> fullTimeExtent_;
    double defaultTimeStepInterval_ = 1.0;
    keloTimeUnits defaultTimeStepIntervalUnits_ = keloTimeUnitsUnknown;
    double defaultTimeWindow_ = 1.0;
    VARIANT_BOOL serviceFlag_ = VARIANT_FALSE;
    VARIANT_BOOL supportsDynamicLayers_ = VARIANT_FALSE;
    VARIANT_BOOL hasLiveData_ = VARIANT_FALSE;
    double minScale_ = 0.0;
    double maxScale_ = 0.0;
};

}  // namespace grivex
