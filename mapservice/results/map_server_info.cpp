/*
 * Keeps one set of fields describing a map service and moves it in and out by three routes: COM
 * property accessors, a versioned binary stream and an XML form. ResetForLoad and PersistRows
 * serve the stream, while Serialize and Deserialize serve the XML; both reading routes start from
 * the defaults set by ResetCommon. The background colour has no field, so each route reads it from
 * the background symbol and writes it back there. That makes order matter when reading: the colour
 * is applied to the symbol already held, and the symbol itself is read afterwards. The spatial
 * reference is likewise taken from the default map description when one is set.
 */
#include "mapservice/results/map_server_info.h"

#include "framework/converters.h"

namespace grivex {

namespace {

// Element names and type names of the XML form.
constexpr const WCHAR* kName = u"Name";
constexpr const WCHAR* kDescription = u"Description";
constexpr const WCHAR* kFullExtent = u"FullExtent";
constexpr const WCHAR* kExtent = u"Extent";
constexpr const WCHAR* kSpatialReference = u"SpatialReference";
constexpr const WCHAR* kMapLayerInfos = u"MapLayerInfos";
constexpr const WCHAR* kBackgroundColor = u"BackgroundColor";
constexpr const WCHAR* kBookmarks = u"Bookmarks";
constexpr const WCHAR* kDefaultMapDescription = u"DefaultMapDescription";
constexpr const WCHAR* kUnits = u"Units";
constexpr const WCHAR* kBackgroundSymbol = u"BackgroundSymbol";
constexpr const WCHAR* kCopyrightText = u"CopyrightText";
constexpr const WCHAR* kStandaloneTableInfos = u"StandaloneTableInfos";
constexpr const WCHAR* kStandaloneTableDescriptions = u"StandaloneTableDescriptions";
constexpr const WCHAR* kFullTimeExtent = u"FullTimeExtent";
constexpr const WCHAR* kDefaultTimeStepInterval = u"DefaultTimeStepInterval";
constexpr const WCHAR* kDefaultTimeStepIntervalUnits = u"DefaultTimeStepIntervalUnits";
constexpr const WCHAR* kDefaultTimeWindow = u"DefaultTimeWindow";
constexpr const WCHAR* kSupportsDynamicLayers = u"SupportsDynamicLayers";
constexpr const WCHAR* kHasLiveData = u"HasLiveData";
constexpr const WCHAR* kMinScale = u"MinScale";
constexpr const WCHAR* kMaxScale = u"MaxScale";

// Type names are passed only when reading, where Deserialize gives them along with the element
// name. SpatialReference appears both as an element name and as a type name; the two constants
// have separate roles even though their text is equal.
constexpr const WCHAR* kEnvelopeType = u"Envelope";
constexpr const WCHAR* kSpatialReferenceType = u"SpatialReference";
constexpr const WCHAR* kMapLayerInfosType = u"ArrayOfMapLayerInfo";
constexpr const WCHAR* kColorType = u"Color";
constexpr const WCHAR* kBookmarksType = u"ArrayOfMapServerBookmark";
constexpr const WCHAR* kMapDescriptionType = u"MapDescription";
constexpr const WCHAR* kFillSymbolType = u"FillSymbol";
constexpr const WCHAR* kStandaloneTableInfosType = u"ArrayOfStandaloneTableInfo";
constexpr const WCHAR* kStandaloneTableDescriptionsType = u"ArrayOfStandaloneTableDescription";
constexpr const WCHAR* kTimeExtentType = u"TimeExtent";

// A new solid fill symbol, through the common creation routine.
HRESULT NewSolidFill(ComPtr<IFillSymbol>& symbol) {
    HRESULT hr = TsCreateInstance(CLSID_SolidFillSymbol, nullptr, CLSCTX_ALL, IID_IFillSymbol, symbol.out());
    if (FAILED(hr)) return hr;
    // A creation that reports success but yields no object becomes E_FAIL, so callers may use the
    // symbol after testing the result alone.
    return symbol ? S_OK : E_FAIL;
}

}  // namespace

// A constructor has no HRESULT to return, so a failed creation just leaves backgroundSymbol_ null.
// BackgroundColor, ColorBackground and put_BackgroundColor each test for that state.
MapServerInfo::MapServerInfo(IUnknown* outer) : ComClass(outer) {
    // The default background: a solid fill in a very light grey. Without
    // the display classes the information simply starts without a symbol,
    // as it is after loading a stream whose symbol record is null.
    ComPtr<IRgbColor> color;
    if (FAILED(TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_ALL, IID_IRgbColor, color.out())) || !color) return;
    // All three channels of 0xFDFDFD are 0xFD, or 253 of 255, so the order of red and blue in the
    // packed value makes no difference here.
    color->put_RGB(kDefaultBackgroundRgb);
    ComPtr<IFillSymbol> symbol;
    if (SUCCEEDED(NewSolidFill(symbol))) {
        symbol->put_Color(color);
        symbol->put_Outline(nullptr);
        // The member is set last, after the colour and outline calls, and stays null when the
        // symbol cannot be created.
        backgroundSymbol_ = std::move(symbol);
    }
}

HRESULT MapServerInfo::QueryOwnInterface(REFIID riid, void** ppv) {
    using Self = MapServerInfo;
    // The chain stops at the first entry that matches, so its order decides which subobject
    // answers. An interface added to the class needs an entry here that matches it, or this method
    // returns E_NOINTERFACE for it.
    bool found = detail::Match<Self, IMapServerInfo4>(this, riid, ppv) ||
                 detail::Match<Self, IMapServerTimeInfo>(this, riid, ppv) ||
                 detail::Match<Self, IMapServerTimeInfo2>(this, riid, ppv) ||
                 detail::Match<Self, IMapServerInfoImpl>(this, riid, ppv) ||
                 detail::Match<Self, IXMLSerialize>(this, riid, ppv) ||
                 detail::Match<Self, PersistStreamImpl<Self>>(this, riid, ppv) ||
                 detail::Match<Self, MapServerInfoVersionSupport>(this, riid, ppv);
    return found ? S_OK : E_NOINTERFACE;
}

ComPtr<IColor> MapServerInfo::BackgroundColor() const {
    ComPtr<IColor> color;
    // The result of get_Color is not passed on; the caller sees only the pointer, which starts as
    // null.
    if (backgroundSymbol_) backgroundSymbol_->get_Color(&color);
    return color;
}

void MapServerInfo::ColorBackground(IColor* color) {
    // Without a symbol the colour is dropped. This is the difference from put_BackgroundColor,
    // which creates a symbol to carry it; the stream and XML readers use this form because the
    // symbol has a record of its own.
    if (backgroundSymbol_) backgroundSymbol_->put_Color(color);
}

// ---------------------------------------------------------------- getters
HRESULT MapServerInfo::get_Name(BSTR* name) {
    return GetText(name_, name);
}
HRESULT MapServerInfo::get_Description(BSTR* description) {
    return GetText(description_, description);
}
HRESULT MapServerInfo::get_CopyrightText(BSTR* text) {
    return GetText(copyrightText_, text);
}
HRESULT MapServerInfo::get_FullExtent(IEnvelope** extent) {
    return GetClone(fullExtent_, extent, E_FAIL);
}
HRESULT MapServerInfo::get_Extent(IEnvelope** extent) {
    return GetClone(extent_, extent, E_FAIL);
}
HRESULT MapServerInfo::get_BackgroundSymbol(IFillSymbol** symbol) {
    return GetClone(backgroundSymbol_, symbol);
}
HRESULT MapServerInfo::get_BackgroundColor(IColor** color) {
    // The pointer is tested before the colour is fetched. Detach then hands the reference to the
    // caller, who must release it. Without a symbol the call still returns S_OK, with a null
    // colour.
    if (!color) return E_POINTER;
    *color = BackgroundColor().Detach();
    return S_OK;
}
HRESULT MapServerInfo::get_MapLayerInfos(IMapLayerInfos** infos) {
    return GetRef(mapLayerInfos_, infos);
}
HRESULT MapServerInfo::get_Bookmarks(IMapServerBookmarks** bookmarks) {
    return GetRef(bookmarks_, bookmarks);
}
HRESULT MapServerInfo::get_DefaultMapDescription(IMapDescription** description) {
    return GetRef(defaultMapDescription_, description);
}
HRESULT MapServerInfo::get_StandaloneTableInfos(IStandaloneTableInfos** infos) {
    return GetRef(standaloneTableInfos_, infos);
}
HRESULT MapServerInfo::get_StandaloneTableDescriptions(IStandaloneTableDescriptions** descriptions) {
    return GetRef(standaloneTableDescriptions_, descriptions);
}
HRESULT MapServerInfo::get_FullTimeExtent(ITimeExtent** extent) {
    return GetRef(fullTimeExtent_, extent);
}
HRESULT MapServerInfo::get_Units(keloUnits* units) {
    return GetValue(units_, units);
}
HRESULT MapServerInfo::get_SupportsDynamicLayers(VARIANT_BOOL* supports) {
    return GetValue(supportsDynamicLayers_, supports);
}
HRESULT MapServerInfo::get_MinScale(double* scale) {
    return GetValue(minScale_, scale);
}
HRESULT MapServerInfo::get_MaxScale(double* scale) {
    return GetValue(maxScale_, scale);
}
HRESULT MapServerInfo::get_ServiceFlag(VARIANT_BOOL* flag) {
    return GetValue(serviceFlag_, flag);
}
HRESULT MapServerInfo::get_HasLiveData(VARIANT_BOOL* hasLiveData) {
    return GetValue(hasLiveData_, hasLiveData);
}
HRESULT MapServerInfo::get_DefaultTimeStepInterval(double* interval) {
    return GetValue(defaultTimeStepInterval_, interval);
}
HRESULT MapServerInfo::get_DefaultTimeStepIntervalUnits(keloTimeUnits* units) {
    return GetValue(defaultTimeStepIntervalUnits_, units);
}
HRESULT MapServerInfo::get_DefaultTimeWindow(double* window) {
    return GetValue(defaultTimeWindow_, window);
}

// ---------------------------------------------------------------- setters
HRESULT MapServerInfo::put_Name(BSTR name) {
    return PutValue(name_, name);
}
HRESULT MapServerInfo::put_Description(BSTR description) {
    return PutValue(description_, description);
}
HRESULT MapServerInfo::put_CopyrightText(BSTR text) {
    return PutValue(copyrightText_, text);
}
HRESULT MapServerInfo::putref_FullExtent(IEnvelope* extent) {
    return PutValue(fullExtent_, extent);
}
HRESULT MapServerInfo::putref_Extent(IEnvelope* extent) {
    return PutValue(extent_, extent);
}
HRESULT MapServerInfo::putref_MapLayerInfos(IMapLayerInfos* infos) {
    return PutValue(mapLayerInfos_, infos);
}
HRESULT MapServerInfo::putref_Bookmarks(IMapServerBookmarks* bookmarks) {
    return PutValue(bookmarks_, bookmarks);
}
HRESULT MapServerInfo::putref_StandaloneTableInfos(IStandaloneTableInfos* infos) {
    return PutValue(standaloneTableInfos_, infos);
}
HRESULT MapServerInfo::putref_StandaloneTableDescriptions(IStandaloneTableDescriptions* descriptions) {
    return PutValue(standaloneTableDescriptions_, descriptions);
}
HRESULT MapServerInfo::putref_FullTimeExtent(ITimeExtent* extent) {
    return PutValue(fullTimeExtent_, extent);
}
HRESULT MapServerInfo::put_Units(keloUnits units) {
    return PutValue(units_, units);
}
HRESULT MapServerInfo::put_DefaultTimeStepInterval(double interval) {
    return PutValue(defaultTimeStepInterval_, interval);
}
HRESULT MapServerInfo::put_DefaultTimeStepIntervalUnits(keloTimeUnits units) {
    return PutValue(defaultTimeStepIntervalUnits_, units);
}
HRESULT MapServerInfo::put_DefaultTimeWindow(double window) {
    return PutValue(defaultTimeWindow_, window);
}
HRESULT MapServerInfo::put_SupportsDynamicLayers(VARIANT_BOOL supports) {
    return PutValue(supportsDynamicLayers_, supports);
}
HRESULT MapServerInfo::put_MinScale(double scale) {
    return PutValue(minScale_, scale);
}
HRESULT MapServerInfo::put_MaxScale(double scale) {
    return PutValue(maxScale_, scale);
}

HRESULT MapServerInfo::put_ServiceFlag(VARIANT_BOOL flag) {
    // The service flag is written to the stream from version 8 on but has no XML element.
    // ResetCommon leaves it alone too, so Deserialize keeps the value set before.
    return PutDirty(serviceFlag_, flag);
}
HRESULT MapServerInfo::put_HasLiveData(VARIANT_BOOL hasLiveData) {
    return PutDirty(hasLiveData_, hasLiveData);
}

HRESULT MapServerInfo::putref_DefaultMapDescription(IMapDescription* description) {
    // The spatial reference has no setter of its own: it follows the description given here. The
    // stream and XML readers bypass this method and restore the two from separate records.
    defaultMapDescription_ = description;
    ComPtr<ISpatialReference> reference;
    if (description) description->get_SpatialReference(&reference);
    // The assignment is made even when nothing was obtained, so a null description clears the
    // reference instead of leaving that of the previous description.
    spatialReference_ = std::move(reference);
    return S_OK;
}

HRESULT MapServerInfo::putref_BackgroundSymbol(IFillSymbol* symbol) {
    // Null is ignored and the held symbol stays, so this setter cannot remove the background. The
    // symbol is held by reference, not copied: a later put_BackgroundColor also changes the object
    // the caller passed in.
    if (symbol) backgroundSymbol_ = symbol;
    return S_OK;
}

HRESULT MapServerInfo::put_BackgroundColor(IColor* color) {
    // A null colour is accepted without effect and creates no symbol.
    if (!color) return S_OK;
    if (!backgroundSymbol_) {
        ComPtr<IFillSymbol> symbol;
        HRESULT hr = NewSolidFill(symbol);
        // Returning here leaves the object as it was, since the member is assigned only after a
        // successful creation.
        if (FAILED(hr)) return hr;
        backgroundSymbol_ = std::move(symbol);
        // The local pointer was emptied by the move, so the outline has to be set through the
        // member. The null outline matches what the constructor gives its default symbol.
        backgroundSymbol_->put_Outline(nullptr);
    }
    backgroundSymbol_->put_Color(color);
    return S_OK;
}

// ---------------------------------------------------------------- stream
void MapServerInfo::ResetCommon() {
    name_ = String();
    description_ = String();
    fullExtent_.Reset();
    extent_.Reset();
    spatialReference_.Reset();
    mapLayerInfos_.Reset();
    bookmarks_.Reset();
    defaultMapDescription_.Reset();
    fullTimeExtent_.Reset();
    units_ = keloUnknownUnits;
    defaultTimeStepIntervalUnits_ = keloTimeUnitsUnknown;
    defaultTimeStepInterval_ = 1.0;
    defaultTimeWindow_ = 1.0;
    supportsDynamicLayers_ = VARIANT_FALSE;
    hasLiveData_ = VARIANT_FALSE;
}

// The background symbol, the copyright text and the scale range survive a
// Load of an older stream that does not hold them.
void MapServerInfo::ResetForLoad() {
    ResetCommon();
    // These rows exist only in newer streams. Loading version 4, for example, reads neither the
    // tables (from 5) nor the service flag (from 8), so without this reset a reused object would
    // keep those of its earlier content.
    standaloneTableDescriptions_.Reset();
    standaloneTableInfos_.Reset();
    serviceFlag_ = VARIANT_FALSE;
}

HRESULT MapServerInfo::PersistRows(StreamIO& io) {
    // Versions up to 1 hold a SHORT before the name and a LONG after the units. No member keeps
    // them, but their places must be accounted for so that the rows after them line up.
    constexpr Rows kBelow2 = StreamRange(INT_MIN, 1);
    io.Legacy<SHORT>(kBelow2);
    // The same list of rows serves saving and loading, so its order is the stream format. A new
    // field belongs at the end under a new stream version, with kNewestStreamVersion and
    // kSaveVersions raised to match. At version 8, for instance, the rows end with serviceFlag_;
    // dynamic layers (9), live data (10) and the scales (11) are left out.
    io.Row(name_);
    io.Row(description_);
    io.Row(fullExtent_);
    io.Row(extent_);
    io.Row(spatialReference_);
    io.Row(mapLayerInfos_);
    // The background colour is not a field of its own: it is the colour of
    // the symbol held when the row is written or read.
    ComPtr<IColor> color = io.saving() ? BackgroundColor() : ComPtr<IColor>();
    io.Row(color);
    // ResetForLoad keeps the symbol, so there is normally one to take the colour. In a version 2
    // stream this colour is all that is stored of the background; from version 3 on, the symbol
    // row below replaces the coloured symbol. The ok test keeps a failed read from changing the
    // colour.
    if (io.loading() && io.ok()) ColorBackground(color);
    io.Row(bookmarks_);
    io.Row(defaultMapDescription_);
    io.Row(units_);
    io.Legacy<LONG>(kBelow2);
    io.Row(backgroundSymbol_, StreamFrom(3, keloOndrelVersion92));
    io.Row(copyrightText_, StreamFrom(4, keloOndrelVersion92));
    io.Row(standaloneTableDescriptions_, StreamFrom(5, keloOndrelVersion10));
    io.Row(standaloneTableInfos_, StreamFrom(5, keloOndrelVersion10));
    io.Row(fullTimeExtent_, StreamFrom(6, keloOndrelVersion10));
    io.Row(defaultTimeStepInterval_, StreamFrom(7, keloOndrelVersion10));
    io.Row(defaultTimeStepIntervalUnits_, StreamFrom(7, keloOndrelVersion10));
    io.Row(defaultTimeWindow_, StreamFrom(7, keloOndrelVersion10));
    io.Row(serviceFlag_, StreamFrom(8, keloOndrelVersion10));
    io.Row(supportsDynamicLayers_, StreamFrom(9, keloOndrelVersion101));
    io.Row(hasLiveData_, StreamFrom(10, keloOndrelVersion101));
    io.Row(minScale_, StreamFrom(11, keloOndrelVersion101));
    io.Row(maxScale_, StreamFrom(11, keloOndrelVersion101));
    // The rows are not checked one by one; the outcome is taken from io once at the end.
    return io.hr();
}

// ---------------------------------------------------------------- XML
HRESULT MapServerInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Text(kName, name_, Check::Unchecked);
    out.Text(kDescription, description_, Check::Unchecked);
    out.Object(kFullExtent, fullExtent_);
    out.Object(kExtent, extent_);
    out.Object(kSpatialReference, spatialReference_);
    out.Object(kMapLayerInfos, mapLayerInfos_);
    // The colour is written apart from the symbol because the 9.0 form ends before
    // BackgroundSymbol and would otherwise carry no background.
    out.Object(kBackgroundColor, BackgroundColor());
    out.Object(kBookmarks, bookmarks_);
    out.Object(kDefaultMapDescription, defaultMapDescription_);
    out.Text(kUnits, ConvertUnitsToXMLString(units_), Check::Unchecked);
    // The cuts keep newer elements out of older namespaces: the 9.0 form ends with Units, the 10
    // form with the time elements. A new element must go after the cut of the last namespace that
    // does not know it.
    if (out.CutAt(c_xml_ns_kelo_90)) return out.hr();

    out.WrappedObject(kBackgroundSymbol, backgroundSymbol_, IID_IFillSymbol);
    out.Text(kCopyrightText, copyrightText_, Check::Unchecked);
    out.Object(kStandaloneTableInfos, standaloneTableInfos_);
    out.Object(kStandaloneTableDescriptions, standaloneTableDescriptions_);
    // The time settings are written only together with an extent. A step interval of 5 without an
    // extent is therefore left out, and Deserialize starts from 1.0 again.
    if (fullTimeExtent_) {
        out.Object(kFullTimeExtent, fullTimeExtent_);
        out.Double(kDefaultTimeStepInterval, defaultTimeStepInterval_);
        out.Text(kDefaultTimeStepIntervalUnits,
                 GrivexTimeHelpers::ConvertTimeUnitsToXMLString(defaultTimeStepIntervalUnits_));
        out.Double(kDefaultTimeWindow, defaultTimeWindow_);
    }
    if (out.CutAt(c_xml_ns_kelo_10)) return out.hr();

    // The two flags are written only when set. ResetCommon clears both before reading, so an
    // absent element means false.
    if (supportsDynamicLayers_) out.Boolean(kSupportsDynamicLayers, true);
    if (hasLiveData_) out.Boolean(kHasLiveData, true);
    // The scales go out as a pair when either is set: a minimum of 50000 with a maximum of 0
    // writes both elements, while 0 and 0 writes neither.
    if (minScale_ != 0.0 || maxScale_ != 0.0) {
        out.Double(kMinScale, minScale_, Check::Unchecked);
        out.Double(kMaxScale, maxScale_, Check::Unchecked);
    }
    return out.hr();
}

HRESULT MapServerInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // The reset follows the null test, so a null argument leaves the object unchanged. It must
    // precede the reading, because Serialize omits elements that are at their defaults or newer
    // than the namespace.
    ResetCommon();
    XmlIn in(data);
    in.Text(kName, name_);
    in.Text(kDescription, description_);
    in.Object(kFullExtent, kEnvelopeType, fullExtent_);
    in.Object(kExtent, kEnvelopeType, extent_);
    in.Object(kSpatialReference, kSpatialReferenceType, spatialReference_);
    in.Object(kMapLayerInfos, kMapLayerInfosType, mapLayerInfos_);
    ComPtr<IColor> color;
    // The colour goes to the symbol held before the call, and only when the element yields one.
    // The symbol element is read further down, so its own colour takes precedence over this one.
    if (in.Object(kBackgroundColor, kColorType, color)) ColorBackground(color);
    in.Object(kBookmarks, kBookmarksType, bookmarks_);
    in.Object(kDefaultMapDescription, kMapDescriptionType, defaultMapDescription_);
    // The lambda wraps the BSTR in the BString handed to the units converter; the time units
    // converter below is passed directly.
    in.Word(kUnits, units_, [](BSTR word) { return ConvertXMLStringToUnits(BString(word)); });
    in.WrappedObject(kBackgroundSymbol, kFillSymbolType, backgroundSymbol_);
    in.Text(kCopyrightText, copyrightText_);
    in.Object(kStandaloneTableInfos, kStandaloneTableInfosType, standaloneTableInfos_);
    in.Object(kStandaloneTableDescriptions, kStandaloneTableDescriptionsType, standaloneTableDescriptions_);
    // Unlike in Serialize, the time settings are read whether or not an extent was found, and no
    // namespace cut is applied.
    in.Object(kFullTimeExtent, kTimeExtentType, fullTimeExtent_);
    in.Double(kDefaultTimeStepInterval, defaultTimeStepInterval_);
    in.Word(kDefaultTimeStepIntervalUnits, defaultTimeStepIntervalUnits_,
            GrivexTimeHelpers::ConvertXMLStringToTimeUnits);
    in.Double(kDefaultTimeWindow, defaultTimeWindow_);
    in.Boolean(kSupportsDynamicLayers, supportsDynamicLayers_);
    in.Boolean(kHasLiveData, hasLiveData_);
    in.Double(kMinScale, minScale_);
    in.Double(kMaxScale, maxScale_);
    return in.hr();
}

}  // namespace grivex
