// grivex_host demo: registers the library, creates every class by ProgID
// through the component runtime and lists what each object says it is; then
// takes a map description, a service description, a join of a table and a
// query-table source, a time query filter, a feature layer's drawing
// description with two label classes, a standalone table's information
// with two relates and a time extent, text elements (at a point, along a
// line, split into words, and a paragraph in three columns with a border, a
// background and a shadow) and a map cache's description (a two-level
// tiling scheme, two layer caches) from XML to a stream and back,
// showing that nothing changes on the way; draws the paragraph into a PNG;
// then checks and cleans a few HTML fragments, evaluates a few field
// expressions over one row and renders a small legend into PNG swatches.
#include <cstdio>
#include <filesystem>
#include <string>
#include <iterator>

#include "grivex/elements.h"
#include "host.h"
#include "platform/carto.h"
#include "platform/data.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/grivexlib.h"
#include "platform/objects.h"

namespace host {
namespace {

// Releases every object it holds when it goes.
class Objects {
public:
    // Makes early returns in the builder functions simple: whatever was added is released when the
    // holder goes out of scope.
    ~Objects() { ReleaseAll(); }
    // Takes over the caller's reference without adding one, so the caller must not release it as
    // well. Null must not be added, because ReleaseAll calls every entry.
    void Add(IUnknown* object) { objects_.push_back(object); }
    // Emptying the list lets this be called by hand and then again by the destructor without a
    // second release.
    void ReleaseAll() {
        for (IUnknown* object : objects_) object->Release();
        objects_.clear();
    }

private:
    std::vector<IUnknown*> objects_;
};

// Creates one class by its ProgID and prints its row; false on any failure
// or when the object does not report what it was created as.
bool CreateAndList(size_t position, const GrivexClassEntry& row, Objects* objects) {
    // The ProgID without a version suffix. The object is expected to report the same text with the
    // suffix, which is checked at the end.
    std::u16string progId = std::u16string(GRIVEX_PROGID_PREFIX) + u"." + row.className;
    std::string what = Utf8(progId.c_str());

    CLSID clsid = CLSID_NULL;
    // Goes through the registry, so the library must be registered before this is called.
    if (!Check(CLSIDFromProgID(progId.c_str(), &clsid), (what + ": CLSIDFromProgID").c_str())) return false;
    IUnknown* object = nullptr;
    if (!Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
               (what + ": CoCreateInstance").c_str()))
        return false;
    // Handed over at once: from here on each return leaves the object to the holder. The object
    // also has to stay alive after this function, because RunDemo tests the library while its
    // objects exist.
    objects->Add(object);

    IClassID* identity = nullptr;
    if (!Check(object->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&identity)),
               (what + ": QueryInterface(IClassID)").c_str()))
        return false;
    CLSID reported = CLSID_NULL;
    BSTR reportedProgId = nullptr;
    // The second question is asked only if the first succeeded. The interface is then released on
    // both outcomes, before the function can return.
    bool ok = Check(identity->get_CLSID(&reported), (what + ": get_CLSID").c_str()) &&
              Check(identity->get_ProgID(&reportedProgId), (what + ": get_ProgID").c_str());
    identity->Release();
    if (!ok) return false;

    // The class name is the middle part of the ProgID the object reports.
    std::u16string text = reportedProgId;
    // The text was copied into a string above, so the BSTR is freed here, once, ahead of the
    // checks that may return.
    SysFreeString(reportedProgId);
    // For "A.Name.1" the first dot is at 1 and the last at 6, so the name starts at 2 and is 6 - 1
    // - 1 = 4 characters long. With one dot or none the two positions are equal, and the whole
    // text is taken instead.
    size_t first = text.find(u'.');
    size_t last = text.rfind(u'.');
    std::u16string className = first == last ? text : text.substr(first + 1, last - first - 1);

    // Printed before the comparison, so a row that does not match still shows in the list.
    std::printf("%3zu  %-34s %s  %s\n", position, Utf8(className.c_str()).c_str(), GuidText(reported).c_str(),
                Utf8(text.c_str()).c_str());
    // Four things must agree: the identifier the object reports, the one the registry gave for the
    // ProgID, the full ProgID with its suffix, and the class name cut out of it.
    if (reported != *row.clsid || clsid != *row.clsid || text != progId + GRIVEX_PROGID_VERSION_SUFFIX ||
        className != row.className) {
        std::fprintf(stderr, "%s: the object reports %s %s\n", what.c_str(), GuidText(reported).c_str(),
                     Utf8(text.c_str()).c_str());
        return false;
    }
    return true;
}

// Creates an object of the suite by class identifier, asked for I.
template <class I> I* New(REFCLSID clsid, const char* what) {
    // The interface identifier is derived from I, so it cannot disagree with the pointer type. The
    // result is null after a printed failure, otherwise one reference that the caller owns.
    I* object = nullptr;
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), reinterpret_cast<void**>(&object));
    return Check(hr, what) ? object : nullptr;
}

// The service's information on its roads layer: what it can do, its
// display field and its pop-ups.
bool AddLayerInformation(IMapServerInfoImpl* service) {
    // The builders below share this shape: create everything without returning early, test all
    // pointers together, set the properties in one && chain, then release whatever is not null.
    // That way one release loop serves success and failure alike.
    IMapLayerInfos* infos = New<IMapLayerInfos>(CLSID_MapLayerInfos, "CoCreateInstance(MapLayerInfos)");
    IMapLayerInfoImpl* roads = New<IMapLayerInfoImpl>(CLSID_MapLayerInfo, "CoCreateInstance(MapLayerInfo)");
    IMapTableInfoImpl* table = nullptr;
    IMapLayerInfo* info = nullptr;
    if (roads) {
        // The layer information is one object seen through three interfaces, each with its own
        // reference to release. The results are not tested here, because a pointer that is still
        // null fails the common test below.
        roads->QueryInterface(IID_IMapTableInfoImpl, reinterpret_cast<void**>(&table));
        roads->QueryInterface(IID_IMapLayerInfo, reinterpret_cast<void**>(&info));
    }
    bool ok = infos && roads && table && info;
    if (ok) {
        // The BStrings live until the end of this block and so outlast the calls that use them.
        BString name(u"Roads"), type(u"Feature Layer"), field(u"NAME"), id(u"OBJECTID");
        // Each Check prints its own failure and the chain stops there, so the service gets the
        // collection only when the layer is complete.
        ok = Check(roads->put_LayerID(0), "put_LayerID") && Check(roads->put_Name(name), "put_Name") &&
             Check(roads->put_LayerType(type), "put_LayerType") &&
             Check(roads->put_CanIdentify(VARIANT_TRUE), "put_CanIdentify") &&
             Check(roads->put_DisplayField(field), "put_DisplayField") &&
             Check(table->put_IDField(id), "put_IDField") &&
             Check(table->put_HTMLPopupType(keloServerHTMLPopupTypeAsURL), "put_HTMLPopupType") &&
             Check(infos->Add(info), "Add") && Check(service->putref_MapLayerInfos(infos), "putref_MapLayerInfos");
    }
    // The casts give the list one element type, which the braces need. Only this function's own
    // references are dropped here.
    for (IUnknown* object : {static_cast<IUnknown*>(infos), static_cast<IUnknown*>(roads),
                             static_cast<IUnknown*>(table), static_cast<IUnknown*>(info)})
        if (object) object->Release();
    return ok;
}

// The map description's layers (a roads layer and a group layer, whose
// sub-layers a request does not carry) and the service description's one
// standalone table.
bool AddLayersAndTables(IMapDescription* map, IMapServerInfoImpl* service) {
    // Fills two owners at once: the layers go to the map description and the table goes to the
    // service description.
    ILayerDescriptions* layers = New<ILayerDescriptions>(CLSID_LayerDescriptions, "CoCreateInstance(LayerDescriptions)");
    ILayerDescription* roads = New<ILayerDescription>(CLSID_LayerDescription, "CoCreateInstance(LayerDescription)");
    ILayerDescription* group =
        New<ILayerDescription>(CLSID_GroupLayerDescription, "CoCreateInstance(GroupLayerDescription)");
    IStandaloneTableDescriptions* tables =
        New<IStandaloneTableDescriptions>(CLSID_StandaloneTableDescriptions, "CoCreateInstance(StandaloneTableDescriptions)");
    IStandaloneTableDescription* table =
        New<IStandaloneTableDescription>(CLSID_StandaloneTableDescription, "CoCreateInstance(StandaloneTableDescription)");
    bool ok = layers && roads && group && tables && table;
    if (ok) {
        // The quotes and the comparison are part of the stored filter text. Nothing is queried
        // here; the texts only have to survive the round trip.
        BString highways(u"TYPE = 'highway'"), large(u"POPULATION > 1000000");
        // The two layers and the table get the identifiers 0, 1 and 2, so no number is used twice.
        // The group layer is switched off and the roads layer shows its labels, which puts values
        // of different kinds into the document.
        ok = Check(roads->put_LayerID(0), "put_LayerID") &&
             Check(roads->put_DefinitionExpression(highways), "put_DefinitionExpression") &&
             Check(roads->put_ShowLabels(VARIANT_TRUE), "put_ShowLabels") &&
             Check(group->put_LayerID(1), "put_LayerID") && Check(group->put_Visible(VARIANT_FALSE), "put_Visible") &&
             Check(layers->Add(roads), "Add") && Check(layers->Add(group), "Add") &&
             Check(map->putref_LayerDescriptions(layers), "putref_LayerDescriptions") &&
             Check(table->put_ID(2), "put_ID") &&
             Check(table->put_DefinitionExpression(large), "put_DefinitionExpression") &&
             Check(tables->Add(table), "Add") &&
             Check(service->putref_StandaloneTableDescriptions(tables), "putref_StandaloneTableDescriptions");
    }
    // Runs on failure too, and the null test skips whatever could not be created.
    for (IUnknown* object : {static_cast<IUnknown*>(layers), static_cast<IUnknown*>(roads),
                             static_cast<IUnknown*>(group), static_cast<IUnknown*>(tables),
                             static_cast<IUnknown*>(table)})
        if (object) object->Release();
    return ok;
}

// The service description's one bookmark, taken from an extent bookmark of
// the map document.
bool AddBookmark(IMapServerInfoImpl* service) {
    // The bookmark of the service wraps a bookmark of the map document: the place is filled first
    // and then given to it.
    IExtentBookmark* place = New<IExtentBookmark>(CLSID_ExtentBookmark, "CoCreateInstance(ExtentBookmark)");
    IEnvelope* extent = New<IEnvelope>(CLSID_Envelope, "CoCreateInstance(Envelope)");
    IMapServerBookmarkImpl* bookmark =
        New<IMapServerBookmarkImpl>(CLSID_MapServerBookmark, "CoCreateInstance(MapServerBookmark)");
    IMapServerBookmarks* bookmarks =
        New<IMapServerBookmarks>(CLSID_MapServerBookmarks, "CoCreateInstance(MapServerBookmarks)");
    ISpatialBookmark* spatial = nullptr;
    IMapServerBookmark* asBookmark = nullptr;
    // Guarded, because place and bookmark may be null. The extent is set through one interface of
    // the place and the name through the other.
    if (place) place->QueryInterface(IID_ISpatialBookmark, reinterpret_cast<void**>(&spatial));
    if (bookmark) bookmark->QueryInterface(IID_IMapServerBookmark, reinterpret_cast<void**>(&asBookmark));
    // place and bookmark need no test of their own: spatial and asBookmark can only be set if
    // those two exist.
    bool ok = spatial && extent && asBookmark && bookmarks;
    if (ok) {
        BString name(u"Europe");
        // The coordinates are given as least x, least y, greatest x, greatest y: x from -10 to 30
        // and y from 35 to 60.
        ok = Check(extent->PutCoords(-10, 35, 30, 60), "PutCoords") && Check(place->put_Extent(extent), "put_Extent") &&
             Check(spatial->put_Name(name), "put_Name") &&
             Check(bookmark->putref_SpatialBookmark(spatial), "putref_SpatialBookmark") &&
             Check(bookmarks->Add(asBookmark), "Add") && Check(service->putref_Bookmarks(bookmarks), "putref_Bookmarks");
    }
    for (IUnknown* object : {static_cast<IUnknown*>(place), static_cast<IUnknown*>(extent),
                             static_cast<IUnknown*>(bookmark), static_cast<IUnknown*>(bookmarks),
                             static_cast<IUnknown*>(spatial), static_cast<IUnknown*>(asBookmark)})
        if (object) object->Release();
    return ok;
}

// A small map description (its area a map extent) and the service
// description that holds it as its default and has a bookmark, filled through their public
// interfaces; both null on failure.
bool BuildDescriptions(IMapDescription** map, IMapServerInfoImpl** service) {
    *map = New<IMapDescription>(CLSID_MapDescription, "CoCreateInstance(MapDescription)");
    *service = New<IMapServerInfoImpl>(CLSID_MapServerInfo, "CoCreateInstance(MapServerInfo)");
    // Everything from here down to asArea is a helper that is released below. Only the two results
    // outlive the function.
    ISpatialReference* reference = New<ISpatialReference>(CLSID_SpatialReference, "CoCreateInstance(SpatialReference)");
    IEnvelope* full = New<IEnvelope>(CLSID_Envelope, "CoCreateInstance(Envelope)");
    IEnvelope* extent = New<IEnvelope>(CLSID_Envelope, "CoCreateInstance(Envelope)");
    IRgbColor* color = New<IRgbColor>(CLSID_RgbColor, "CoCreateInstance(RgbColor)");
    IMapExtent* area = New<IMapExtent>(CLSID_MapExtent, "CoCreateInstance(MapExtent)");
    IMapArea* asArea = nullptr;
    // The map description takes an IMapArea, while the extent of the area is set through
    // IMapExtent; both are the same object.
    if (area) area->QueryInterface(IID_IMapArea, reinterpret_cast<void**>(&asArea));
    bool ok = *map && *service && reference && full && extent && color && asArea;
    if (ok) {
        // Short made-up texts whose only use is to be recognised in the printed XML.
        BString mapName(u"Layers"), serviceName(u"World"), about(u"Countries and their capitals"),
            copyright(u"Sample data"), wgs84(u"GCS_WGS_1984");
        // Code 4326 is the WGS 84 geographic system, which the name repeats, so the coordinates
        // and the units of the service are decimal degrees. The same envelope serves as the area
        // of the map and as the current extent of the service. The three helper functions close
        // the chain, so they run only when the two descriptions are otherwise filled.
        ok = Check(reference->put_FactoryCode(4326), "put_FactoryCode") &&
             Check(reference->put_Name(wgs84), "put_Name") && Check((*map)->put_Name(mapName), "put_Name") &&
             Check((*map)->put_Rotation(15.0), "put_Rotation") &&
             Check((*map)->putref_SpatialReference(reference), "putref_SpatialReference") &&
             Check(full->PutCoords(-180, -90, 180, 90), "PutCoords") &&
             Check(extent->PutCoords(-20, 30, 40, 70), "PutCoords") &&
             Check(color->put_RGB(0xE0F0FF), "put_RGB") && Check(area->putref_Extent(extent), "putref_Extent") &&
             Check((*map)->putref_MapArea(asArea), "putref_MapArea") &&
             Check((*service)->put_Name(serviceName), "put_Name") &&
             Check((*service)->put_Description(about), "put_Description") &&
             Check((*service)->putref_FullExtent(full), "putref_FullExtent") &&
             Check((*service)->putref_Extent(extent), "putref_Extent") &&
             Check((*service)->put_Units(keloDecimalDegrees), "put_Units") &&
             Check((*service)->put_BackgroundColor(color), "put_BackgroundColor") &&
             Check((*service)->put_CopyrightText(copyright), "put_CopyrightText") &&
             Check((*service)->putref_DefaultMapDescription(*map), "putref_DefaultMapDescription") &&
             AddLayersAndTables(*map, *service) && AddLayerInformation(*service) && AddBookmark(*service);
    }
    for (IUnknown* object : {static_cast<IUnknown*>(reference), static_cast<IUnknown*>(full),
                             static_cast<IUnknown*>(extent), static_cast<IUnknown*>(color),
                             static_cast<IUnknown*>(area), static_cast<IUnknown*>(asArea)})
        if (object) object->Release();
    // On failure both results are released and cleared, even if only one was created, so the
    // caller has nothing to clean up.
    if (!ok) {
        if (*map) (*map)->Release();
        if (*service) (*service)->Release();
        *map = nullptr;
        *service = nullptr;
    }
    return ok;
}

// XML (10.1) -> object -> stream (10.1) -> object -> XML: prints the
// document and answers whether the second XML is the first.
bool RoundTrip(const char* title, IUnknown* object) {
    // Used for saving and for both XML texts. With different versions the two texts could differ
    // for that reason alone.
    const keloOndrelVersion version = keloOndrelVersion101;
    std::string first, second;
    std::vector<BYTE> bytes;
    // Two separate objects: one made from the XML and one from the stream. The original is written
    // only once, so the second text shows what came through both forms.
    IUnknown* read = nullptr;
    IUnknown* loaded = nullptr;
    bool whole = false;
    // The steps feed each other, so the chain stops at the first failure. No fallback type is
    // given, so the document must record its own type. The test of loaded is needed because a null
    // record loads with success.
    bool ok = Fail(XmlFromObject(object, version, &first), std::string(title) + ": write XML") &&
              Fail(ObjectFromXml(String::FromUtf8(first), nullptr, &read), std::string(title) + ": read XML") &&
              Fail(StreamFromObject(read, version, &bytes), std::string(title) + ": save") &&
              Fail(ObjectFromStream(bytes, &loaded, &whole), std::string(title) + ": load") && loaded &&
              Fail(XmlFromObject(loaded, version, &second), std::string(title) + ": write XML again");
    // Released before the result is judged, so the failing return below leaks nothing.
    if (read) read->Release();
    if (loaded) loaded->Release();
    if (!ok) return false;
    std::printf("\n%s, XML at document version 10.1:\n%s", title, first.c_str());
    // Equal texts are not enough: bytes left over after the record also count as a change. The
    // texts are compared byte for byte, so even a different order of elements shows.
    bool same = whole && first == second;
    std::printf("%s: XML -> %zu-byte stream -> XML: %s\n", title, bytes.size(),
                same ? "unchanged" : "CHANGED, the second XML follows");
    // Printed only on a difference, so that the two documents can be compared by eye.
    if (!same) std::printf("%s", second.c_str());
    return same;
}

// A join of a workspace table and the result of an SQL query against
// another workspace, as a dynamic layer's source; null on failure.
IJoinTableSourceDescription* BuildJoin() {
    // The join is the result. The table on its left, the query on its right and the spatial
    // reference are helpers.
    IJoinTableSourceDescription* join =
        New<IJoinTableSourceDescription>(CLSID_JoinTableSourceDescription, "CoCreateInstance(JoinTableSource...)");
    ITableDataSourceDescription* table =
        New<ITableDataSourceDescription>(CLSID_TableDataSourceDescription, "CoCreateInstance(TableDataSource...)");
    IQueryTableDataSourceDescription* query = New<IQueryTableDataSourceDescription>(
        CLSID_QueryTableDataSourceDescription, "CoCreateInstance(QueryTableDataSource...)");
    ISpatialReference* reference = New<ISpatialReference>(CLSID_SpatialReference, "CoCreateInstance(SpatialReference)");
    IDataSourceDescription* tableWorkspace = nullptr;
    IDataSourceDescription* queryWorkspace = nullptr;
    IMapServerSourceDescription* left = nullptr;
    IMapServerSourceDescription* right = nullptr;
    // Each source is used through three interfaces: its own, the one that names its workspace, and
    // the one by which the join accepts it.
    if (table) table->QueryInterface(IID_IDataSourceDescription, reinterpret_cast<void**>(&tableWorkspace));
    if (query) query->QueryInterface(IID_IDataSourceDescription, reinterpret_cast<void**>(&queryWorkspace));
    if (table) table->QueryInterface(IID_IMapServerSourceDescription, reinterpret_cast<void**>(&left));
    if (query) query->QueryInterface(IID_IMapServerSourceDescription, reinterpret_cast<void**>(&right));
    // table and query are covered by the four pointers obtained from them.
    bool ok = join && reference && tableWorkspace && queryWorkspace && left && right;
    if (ok) {
        // oid is used twice: OWNER_ID is the identifying field of the query and also the right key
        // of the join. The left key is PARCEL_ID.
        BString parcels(u"Parcels"), version(u"sde.DEFAULT"), cadastre(u"cadastre"), owners(u"owners"),
            sql(u"SELECT OWNER_ID, NAME, SHAPE FROM OWNERS WHERE ACTIVE = 1"), oid(u"OWNER_ID"), pid(u"PARCEL_ID");
        // Both sources are filled before the join receives them. The spatial reference and the
        // geometry type are set on the query alone, since the table source is described just by
        // its table, version and workspace.
        ok = Check(table->put_TableName(parcels), "put_TableName") &&
             Check(table->put_VersionName(version), "put_VersionName") &&
             Check(tableWorkspace->put_WorkspaceID(cadastre), "put_WorkspaceID") &&
             Check(reference->put_FactoryCode(3857), "put_FactoryCode") &&
             Check(query->put_Query(sql), "put_Query") && Check(query->put_OIDFields(oid), "put_OIDFields") &&
             Check(query->put_GeometryType(keloGeometryPolygon), "put_GeometryType") &&
             Check(query->putref_SpatialReference(reference), "putref_SpatialReference") &&
             Check(queryWorkspace->put_WorkspaceID(owners), "put_WorkspaceID") &&
             Check(join->putref_LeftSourceDescription(left), "putref_LeftSourceDescription") &&
             Check(join->putref_RightSourceDescription(right), "putref_RightSourceDescription") &&
             Check(join->put_LeftTableKey(pid), "put_LeftTableKey") &&
             Check(join->put_RightTableKey(oid), "put_RightTableKey") &&
             Check(join->put_JoinType(keloLeftInnerJoin), "put_JoinType");
    }
    // join is left out of this list because it is returned to the caller.
    for (IUnknown* object : {static_cast<IUnknown*>(table), static_cast<IUnknown*>(query),
                             static_cast<IUnknown*>(reference), static_cast<IUnknown*>(tableWorkspace),
                             static_cast<IUnknown*>(queryWorkspace), static_cast<IUnknown*>(left),
                             static_cast<IUnknown*>(right)})
        if (object) object->Release();
    // A half-filled join is not handed out. Clearing the pointer makes the return below answer
    // null.
    if (!ok && join) {
        join->Release();
        join = nullptr;
    }
    return join;
}

// A query filter with a time condition: its where clause and fields set
// through the query filter it aggregates; null on failure.
ITimeQueryFilter* BuildTimeFilter() {
    // The filter is seen through two interfaces: the time condition through its own, the ordinary
    // clause and field list through IQueryFilter.
    ITimeQueryFilter* filter = New<ITimeQueryFilter>(CLSID_TimeQueryFilter, "CoCreateInstance(TimeQueryFilter)");
    ITimeExtent* extent = New<ITimeExtent>(CLSID_TimeExtent, "CoCreateInstance(TimeExtent)");
    ITimeReference* zone = New<ITimeReference>(CLSID_TimeReference, "CoCreateInstance(TimeReference)");
    IQueryFilter* query = nullptr;
    ITimeValue* value = nullptr;
    if (filter) filter->QueryInterface(IID_IQueryFilter, reinterpret_cast<void**>(&query));
    if (extent) extent->QueryInterface(IID_ITimeValue, reinterpret_cast<void**>(&value));
    // extent needs no test, since value comes from it.
    bool ok = filter && zone && query && value;
    if (ok) {
        // Times are OLE dates, counted in days from 30 December 1899. 2010 has 365 days, so the
        // end is 40179 + 365 = 40544.
        BString where(u"MAGNITUDE >= 5"), fields(u"MAGNITUDE,DEPTH"), utc(u"UTC");
        // 1 January 2010 to 1 January 2011.
        ok = Check(query->put_WhereClause(where), "put_WhereClause") &&
             Check(query->put_SubFields(fields), "put_SubFields") &&
             Check(extent->SetExtent(40179.0, 40544.0), "SetExtent") &&
             Check(zone->put_TimeZoneID(utc), "put_TimeZoneID") &&
             Check(filter->putref_TimeValue(value), "putref_TimeValue") &&
             Check(filter->putref_OutputTimeReference(zone), "putref_OutputTimeReference") &&
             Check(filter->put_TimeRelation(keloTimeRelationOverlapsStartWithinEnd), "put_TimeRelation");
    }
    // filter is missing from this list on purpose, as it is the result.
    for (IUnknown* object : {static_cast<IUnknown*>(extent), static_cast<IUnknown*>(zone),
                             static_cast<IUnknown*>(query), static_cast<IUnknown*>(value)})
        if (object) object->Release();
    // The caller gets either a complete filter or null, never one with some conditions unset.
    if (!ok && filter) {
        filter->Release();
        filter = nullptr;
    }
    return filter;
}

// A label's text symbol: a colour, a font, a halo mask and a background
// with an outline; its objects are kept in made.
ITextSymbol* BuildLabelSymbol(LONG rgb, const char16_t* fontName, Objects* made) {
    // Unlike the builders above, this one returns a borrowed pointer: made holds the reference, so
    // the caller must not release the symbol and must keep made alive while using it.
    ISimpleTextSymbol* symbol = New<ISimpleTextSymbol>(CLSID_TextSymbol, "CoCreateInstance(TextSymbol)");
    IRgbColor* color = New<IRgbColor>(CLSID_RgbColor, "CoCreateInstance(RgbColor)");
    IFont* font = New<IFont>(CLSID_StdFont, "CoCreateInstance(StdFont)");
    IFillSymbol* mask = New<IFillSymbol>(CLSID_SolidFillSymbol, "CoCreateInstance(SolidFillSymbol)");
    IFillSymbol* fill = New<IFillSymbol>(CLSID_SolidFillSymbol, "CoCreateInstance(SolidFillSymbol)");
    ILineSymbol* outline = New<ILineSymbol>(CLSID_LineSymbol, "CoCreateInstance(LineSymbol)");
    IRgbColor* light = New<IRgbColor>(CLSID_RgbColor, "CoCreateInstance(RgbColor)");
    IBackgroundSymbolSource* background =
        New<IBackgroundSymbolSource>(CLSID_TextBackground, "CoCreateInstance(TextBackground)");
    // Added before the null test, so that the objects which were created are released even when
    // another one failed.
    for (IUnknown* object : {static_cast<IUnknown*>(symbol), static_cast<IUnknown*>(color),
                             static_cast<IUnknown*>(font), static_cast<IUnknown*>(mask), static_cast<IUnknown*>(fill),
                             static_cast<IUnknown*>(outline), static_cast<IUnknown*>(background),
                             static_cast<IUnknown*>(light)})
        if (object) made->Add(object);
    if (!symbol || !color || !font || !mask || !fill || !outline || !background || !light) return nullptr;
    // These are further references to objects already in made. They are only needed here, so they
    // are released below and not added.
    IFontDisp* fontDisp = nullptr;
    ITextSymbolFormatting* formatting = nullptr;
    IMask* halo = nullptr;
    BString name(fontName);
    // The colour rgb is used for the text and for the outline, and the light one for the
    // background fill and the halo mask. Parts are completed from the inside out: the outline goes
    // into the fill, the fill into the background, and the background into the symbol.
    bool ok = Check(font->put_Name(name), "put_Name") && Check(font->put_Bold(TRUE), "put_Bold") &&
              Check(font->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&fontDisp)), "IFontDisp") &&
              Check(symbol->put_Font(fontDisp), "put_Font") && Check(symbol->put_Size(10), "put_Size") &&
              Check(color->put_RGB(rgb), "put_RGB") && Check(symbol->put_Color(color), "put_Color") &&
              Check(symbol->put_Angle(15), "put_Angle") && Check(light->put_RGB(0xF4F4F4), "put_RGB") &&
              Check(fill->put_Color(light), "put_Color") && Check(mask->put_Color(light), "put_Color") &&
              Check(outline->put_Color(color), "put_Color") &&
              Check(outline->put_Width(0.5), "put_Width") && Check(fill->put_Outline(outline), "put_Outline") &&
              Check(background->put_Symbol(fill), "put_Symbol") &&
              Check(symbol->QueryInterface(IID_ITextSymbolFormatting, reinterpret_cast<void**>(&formatting)),
                    "ITextSymbolFormatting") &&
              Check(formatting->putref_Background(background), "putref_Background") &&
              Check(symbol->QueryInterface(IID_IMask, reinterpret_cast<void**>(&halo)), "IMask") &&
              Check(halo->put_MaskStyle(keloMSHalo), "put_MaskStyle") &&
              Check(halo->putref_MaskSymbol(mask), "putref_MaskSymbol");
    for (IUnknown* object : {static_cast<IUnknown*>(fontDisp), static_cast<IUnknown*>(formatting),
                             static_cast<IUnknown*>(halo)})
        if (object) object->Release();
    // On failure nothing needs releasing here, because made still holds every part.
    return ok ? symbol : nullptr;
}

// A label class of its own expression, text symbol and point placement.
ILabelClassDescription* BuildLabelClass(const char16_t* expression, ITextSymbol* symbol,
                                        keloServerPointLabelPlacementType where, Objects* made) {
    // Returns a borrowed pointer under the same rule as BuildLabelSymbol: made owns the label
    // class and its placement.
    ILabelClassDescription* label =
        New<ILabelClassDescription>(CLSID_LabelClassDescription, "CoCreateInstance(LabelClassDescription)");
    IPointLabelPlacementDescription* placement = New<IPointLabelPlacementDescription>(
        CLSID_PointLabelPlacementDescription, "CoCreateInstance(PointLabelPlacementDescription)");
    ISymbol* asSymbol = nullptr;
    ILabelPlacementDescription* asPlacement = nullptr;
    for (IUnknown* object : {static_cast<IUnknown*>(label), static_cast<IUnknown*>(placement)})
        if (object) made->Add(object);
    // symbol is tested here because the caller passes the result of BuildLabelSymbol on unchecked.
    // A failed symbol thus gives a null label class.
    if (!label || !placement || !symbol) return nullptr;
    BString text(expression);
    // The scales are denominators, so the minimum scale has the larger number: 1:500000 is a
    // smaller scale than 1:1000.
    bool ok = Check(placement->put_Type(where), "put_Type") &&
              Check(placement->QueryInterface(IID_ILabelPlacementDescription, reinterpret_cast<void**>(&asPlacement)),
                    "ILabelPlacementDescription") &&
              Check(label->putref_LabelPlacementDescription(asPlacement), "putref_LabelPlacementDescription") &&
              Check(label->put_LabelExpression(text), "put_LabelExpression") &&
              Check(symbol->QueryInterface(IID_ISymbol, reinterpret_cast<void**>(&asSymbol)), "ISymbol") &&
              Check(label->putref_Symbol(asSymbol), "putref_Symbol") &&
              Check(label->put_MaximumScale(1000), "put_MaximumScale") &&
              Check(label->put_MinimumScale(500000), "put_MinimumScale");
    // Only the two extra interface references; the objects behind them stay with made.
    for (IUnknown* object : {static_cast<IUnknown*>(asSymbol), static_cast<IUnknown*>(asPlacement)})
        if (object) object->Release();
    return ok ? label : nullptr;
}

// A feature layer's drawing description: a renderer, effects and two label
// classes; its objects are kept in made.
IFeatureLayerDrawingDescription2* BuildDrawingDescription(Objects* made) {
    // The result is borrowed too. The caller's holder has to outlive each use of the drawing
    // description.
    IFeatureLayerDrawingDescription2* drawing = New<IFeatureLayerDrawingDescription2>(
        CLSID_FeatureLayerDrawingDescription, "CoCreateInstance(FeatureLayerDrawingDescription)");
    ISingleSymbolRenderer* renderer =
        New<ISingleSymbolRenderer>(CLSID_SingleSymbolRenderer, "CoCreateInstance(SingleSymbolRenderer)");
    ILabelingDescription* labeling =
        New<ILabelingDescription>(CLSID_LabelingDescription, "CoCreateInstance(LabelingDescription)");
    ILabelClassDescriptions* classes =
        New<ILabelClassDescriptions>(CLSID_LabelClassDescriptions, "CoCreateInstance(LabelClassDescriptions)");
    for (IUnknown* object : {static_cast<IUnknown*>(drawing), static_cast<IUnknown*>(renderer),
                             static_cast<IUnknown*>(labeling), static_cast<IUnknown*>(classes)})
        if (object) made->Add(object);
    // Returning here is enough for cleaning up, as the objects that exist are already in made.
    if (!drawing || !renderer || !labeling || !classes) return nullptr;
    // The two classes differ in expression, colour, font and placement, so a mix-up between them
    // would show in the round trip. In the byte order of these colours 0x202020 is a dark grey and
    // 0x0000C0 a red.
    ILabelClassDescription* cities = BuildLabelClass(
        u"[CITY_NAME]", BuildLabelSymbol(0x202020, u"Serif", made), keloServerPointLabelPlacementAboveRight, made);
    ILabelClassDescription* capitals = BuildLabelClass(
        u"[CAPITAL]", BuildLabelSymbol(0x0000C0, u"Sans", made), keloServerPointLabelPlacementCenterCenter, made);
    if (!cities || !capitals) return nullptr;
    IFeatureRenderer* asRenderer = nullptr;
    ILayerEffects* effects = nullptr;
    BString label(u"Cities");
    // The classes are added in the order cities, capitals, and the collection goes into the
    // labeling description before that goes into the drawing description. Transparency belongs to
    // a separate interface of the drawing description, so it is set last.
    bool ok = Check(renderer->put_Label(label), "put_Label") &&
              Check(renderer->QueryInterface(IID_IFeatureRenderer, reinterpret_cast<void**>(&asRenderer)),
                    "IFeatureRenderer") &&
              Check(drawing->putref_FeatureRenderer(asRenderer), "putref_FeatureRenderer") &&
              Check(classes->Add(cities), "Add") && Check(classes->Add(capitals), "Add") &&
              Check(labeling->putref_LabelClassDescriptions(classes), "putref_LabelClassDescriptions") &&
              Check(drawing->putref_LabelingDescription(labeling), "putref_LabelingDescription") &&
              Check(drawing->put_SourceLayerID(2), "put_SourceLayerID") &&
              Check(drawing->QueryInterface(IID_ILayerEffects, reinterpret_cast<void**>(&effects)), "ILayerEffects") &&
              Check(effects->put_Transparency(30), "put_Transparency");
    for (IUnknown* object : {static_cast<IUnknown*>(asRenderer), static_cast<IUnknown*>(effects)})
        if (object) object->Release();
    // Null after any failure, with the objects still held by made.
    return ok ? drawing : nullptr;
}

// A text element of a text, a serif symbol and a geometry; null on failure.
ITextElement* BuildTextElement(const char16_t* text, IGeometry* geometry, REFCLSID clsid = CLSID_TextElement) {
    // Takes over the caller's reference to geometry and releases it on every path. That lets
    // callers pass the result of a query directly, null included: a null geometry then leads to a
    // null element.
    ITextElement* element = New<ITextElement>(clsid, "CoCreateInstance(text element)");
    ITextSymbol* symbol = New<ITextSymbol>(CLSID_TextSymbol, "CoCreateInstance(TextSymbol)");
    IFont* font = New<IFont>(CLSID_StdFont, "CoCreateInstance(StdFont)");
    IFontDisp* fontDisp = nullptr;
    // The symbol takes its font as an IFontDisp, while the name of the font is set through IFont.
    // Both are the same object.
    if (font) font->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&fontDisp));
    bool ok = element && symbol && fontDisp && geometry;
    if (ok) {
        BString name(u"DejaVu Serif"), words(text);
        ok = Check(font->put_Name(name), "IFont::put_Name") && Check(symbol->put_Font(fontDisp), "put_Font") &&
             Check(symbol->put_Size(12), "put_Size") && Check(element->put_Symbol(symbol), "put_Symbol") &&
             Check(element->put_Text(words), "put_Text");
        IElement* asElement = nullptr;
        if (ok && Check(element->QueryInterface(IID_IElement, reinterpret_cast<void**>(&asElement)), "IElement")) {
            ok = Check(asElement->put_Geometry(geometry), "put_Geometry");
            asElement->Release();
        }
    }
    // geometry stands in this list along with the helpers, so callers must not use or release it
    // after the call.
    for (IUnknown* object : {static_cast<IUnknown*>(symbol), static_cast<IUnknown*>(font),
                             static_cast<IUnknown*>(fontDisp), static_cast<IUnknown*>(geometry)})
        if (object) object->Release();
    // The element itself is released only on failure; otherwise its reference passes to the
    // caller.
    if (!ok && element) element->Release();
    return ok ? element : nullptr;
}

// A text element drawn into a small image: how many pixels its text inks.
bool DrawTextElement(ITextElement* element) {
    // Checks that drawing leaves a mark, not what the text looks like.
    IElement* asElement = nullptr;
    IDisplay* display = nullptr;
    // The image is 160 by 40 pixels at 96 dots per inch, that is 6400 pixels for the loop below to
    // look at.
    bool ok = Check(element->QueryInterface(IID_IElement, reinterpret_cast<void**>(&asElement)), "IElement") &&
              DrawElementImage(asElement, 160, 40, 96, &display);
    std::shared_ptr<kgdi::SurfaceContext> pixels = PixelsOf(display);
    // The loop needs both a drawing that succeeded and a surface to read.
    ok = ok && pixels;
    if (ok) {
        // Counts each pixel that is not pure white, so the soft edges of the letters count as
        // well.
        long inked = 0;
        for (int y = 0; y < pixels->Height(); ++y)
            for (int x = 0; x < pixels->Width(); ++x)
                if (pixels->Pixel(x, y) != 0xFFFFFF) ++inked;
        std::printf("Text element at a point drawn into %dx%d pixels: %ld inked\n", pixels->Width(),
                    pixels->Height(), inked);
        // An image left entirely white is a failure, even though every call succeeded.
        ok = inked > 0;
    }
    if (display) display->Release();
    if (asElement) asElement->Release();
    return ok;
}

// A colour of an RGB value (0x00BBGGRR); null on failure.
IColor* NewColour(LONG rgb) {
    // 0x803000 has blue 0x80, green 0x30 and red 0x00, a dark blue. Read in the common order of
    // red first, it would be a brown.
    IColor* colour = New<IColor>(CLSID_RgbColor, "CoCreateInstance(RgbColor)");
    if (colour && !Check(colour->put_RGB(rgb), "IColor::put_RGB")) {
        // The colour exists but was not set, so it is released here and the caller only has to
        // test for null.
        colour->Release();
        return nullptr;
    }
    return colour;
}

// A paragraph in three columns of a frame, with a dark blue border, a pale
// yellow background and a grey shadow; null on failure.
ITextElement* BuildParagraph() {
    // The frame is an envelope of 360 by 120 units that serves as the geometry of the element.
    IEnvelope* frame = New<IEnvelope>(CLSID_Envelope, "CoCreateInstance(Envelope)");
    IGeometry* frameGeometry = nullptr;
    if (frame && Check(frame->PutCoords(0, 0, 360, 120), "PutCoords"))
        frame->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(&frameGeometry));
    // The reference of the geometry pointer keeps the envelope alive. BuildTextElement takes that
    // one over, so nothing is left to release afterwards.
    if (frame) frame->Release();
    ITextElement* element = BuildTextElement(
        u"Paragraph text flows through the columns of its frame, each inset by a margin, with a border, "
        u"a background and a shadow behind it. Words that do not fit on a line move to the next one; a "
        u"column that is full hands the rest of the text to the next column, and what the last column "
        u"cannot hold is not drawn.",
        frameGeometry, CLSID_ParagraphTextElement);
    // Must return before the objects below are created, since at this point there is nothing else
    // to clean up.
    if (!element) return nullptr;
    IColumnProperties* columns = nullptr;
    IMarginProperties* margin = nullptr;
    IPropertySupport* support = nullptr;
    IFrameProperties* decorations = nullptr;
    // The line becomes the border, fill the background, and shade the filling of the shadow.
    ILineSymbol* line = New<ILineSymbol>(CLSID_LineSymbol, "CoCreateInstance(LineSymbol)");
    IFillSymbol* fill = New<IFillSymbol>(CLSID_SolidFillSymbol, "CoCreateInstance(SolidFillSymbol)");
    IFillSymbol* shade = New<IFillSymbol>(CLSID_SolidFillSymbol, "CoCreateInstance(SolidFillSymbol)");
    IShadow* shadow = New<IShadow>(CLSID_SymbolShadow, "CoCreateInstance(SymbolShadow)");
    ISymbolBackground* shadowFill = nullptr;
    // The filling of the shadow is set through this second interface, its offsets through IShadow.
    if (shadow) shadow->QueryInterface(IID_ISymbolBackground, reinterpret_cast<void**>(&shadowFill));
    // With blue in the highest byte, 0xD0FFFF has red and green at full and blue at 0xD0, a pale
    // yellow. 0xA0A0A0 is the same grey in either order.
    IColor* blue = NewColour(0x803000);
    IColor* yellow = NewColour(0xD0FFFF);
    IColor* grey = NewColour(0xA0A0A0);
    // Only collects the interfaces and tests the helpers. shadow itself is covered by shadowFill,
    // which comes from it.
    bool ok = Check(element->QueryInterface(IID_IColumnProperties, reinterpret_cast<void**>(&columns)),
                    "IColumnProperties") &&
              Check(element->QueryInterface(IID_IMarginProperties, reinterpret_cast<void**>(&margin)),
                    "IMarginProperties") &&
              Check(element->QueryInterface(IID_IPropertySupport, reinterpret_cast<void**>(&support)),
                    "IPropertySupport") &&
              Check(element->QueryInterface(IID_IFrameProperties, reinterpret_cast<void**>(&decorations)),
                    "IFrameProperties") &&
              line && fill && shade && shadowFill && blue && yellow && grey;
    // Each symbol gets its colour before it is applied to the element, and the shadow gets its
    // filling and offsets before it is attached. That way it does not matter whether the element
    // keeps the object or copies it.
    ok = ok && Check(columns->put_Count(3), "put_Count") && Check(columns->put_Gap(12), "put_Gap") &&
         Check(margin->put_Margin(4), "put_Margin") && Check(line->put_Width(2), "ILineSymbol::put_Width") &&
         Check(line->put_Color(blue), "ILineSymbol::put_Color") && Check(support->Apply(line, nullptr), "Apply(line)") &&
         Check(fill->put_Color(yellow), "IFillSymbol::put_Color") && Check(support->Apply(fill, nullptr), "Apply(fill)") &&
         Check(shade->put_Color(grey), "IFillSymbol::put_Color") &&
         Check(shadowFill->put_FillSymbol(shade), "ISymbolBackground::put_FillSymbol") &&
         Check(shadow->put_HorizontalOffset(4), "offset") && Check(shadow->put_VerticalOffset(-4), "offset") &&
         Check(decorations->putref_Shadow(shadow), "putref_Shadow");
    // The element is not in this list: it is the result, and on failure it is released separately
    // below.
    for (IUnknown* object : {static_cast<IUnknown*>(columns), static_cast<IUnknown*>(margin),
                             static_cast<IUnknown*>(support), static_cast<IUnknown*>(decorations),
                             static_cast<IUnknown*>(line), static_cast<IUnknown*>(fill), static_cast<IUnknown*>(shade),
                             static_cast<IUnknown*>(shadow), static_cast<IUnknown*>(shadowFill),
                             static_cast<IUnknown*>(blue), static_cast<IUnknown*>(yellow),
                             static_cast<IUnknown*>(grey)})
        if (object) object->Release();
    if (!ok) {
        element->Release();
        return nullptr;
    }
    return element;
}

// The paragraph drawn into paragraph.png beside the host, which stays for a
// look (each run writes it again): its path and how many pixels are not
// white.
bool DrawParagraph(ITextElement* element) {
    // /proc/self/exe is Linux's link to the running program, so the picture lands beside the host
    // whatever the current directory is. The form with ec reports an error instead of throwing.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "paragraph: where the host is: %s\n", ec.message().c_str());
        return false;
    }
    // For a host at /opt/demo/host the path becomes /opt/demo/paragraph.png.
    const std::string path = (self.parent_path() / "paragraph.png").string();
    IElement* asElement = nullptr;
    IDisplay* display = nullptr;
    bool ok = Check(element->QueryInterface(IID_IElement, reinterpret_cast<void**>(&asElement)), "IElement") &&
              DrawElementImage(asElement, 400, 160, 96, &display);
    std::shared_ptr<kgdi::SurfaceContext> pixels = PixelsOf(display);
    // The file is written only after drawing succeeded and there is a surface to write.
    ok = ok && pixels && WritePng(path, *pixels);
    // The count is for information only. Unlike in DrawTextElement, a count of zero would not make
    // this fail.
    if (ok) {
        long inked = 0;
        for (int y = 0; y < pixels->Height(); ++y)
            for (int x = 0; x < pixels->Width(); ++x)
                if (pixels->Pixel(x, y) != 0xFFFFFF) ++inked;
        std::printf("Paragraph text element drawn into %s (%dx%d pixels, %ld not white)\n", path.c_str(),
                    pixels->Width(), pixels->Height(), inked);
    } else {
        std::fprintf(stderr, "paragraph: cannot draw into %s\n", path.c_str());
    }
    // Released on every path that gets this far. The early return above comes before either
    // pointer is set.
    if (display) display->Release();
    if (asElement) asElement->Release();
    return ok;
}

// A text at a point and a text along a line.
bool ConvertTextElements() {
    // The geometries are prepared first, because BuildTextElement needs one and takes it over.
    IPoint* point = New<IPoint>(CLSID_Point, "CoCreateInstance(Point)");
    IPointCollection* line = New<IPointCollection>(CLSID_Polyline, "CoCreateInstance(Polyline)");
    IGeometry* pointGeometry = nullptr;
    IGeometry* lineGeometry = nullptr;
    // The geometry stays null when the point is missing or its coordinates fail, and
    // BuildTextElement then answers null.
    if (point && Check(point->PutCoords(5, 10), "PutCoords"))
        point->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(&pointGeometry));
    // Two ends make a straight line. The count passed to AddWKSPoints has to match this array.
    WKSPoint ends[] = {{0, 0}, {100, 50}};
    if (line && Check(line->AddWKSPoints(2, ends), "AddWKSPoints"))
        line->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(&lineGeometry));
    // From here on the geometry pointers alone hold the point and the line.
    if (point) point->Release();
    if (line) line->Release();
    ITextElement* atPoint = BuildTextElement(u"Harbour", pointGeometry);
    ITextElement* alongLine = BuildTextElement(u"Main street", lineGeometry);
    IPoint* wordsAt = New<IPoint>(CLSID_Point, "CoCreateInstance(Point)");
    IGeometry* wordsGeometry = nullptr;
    if (wordsAt && Check(wordsAt->PutCoords(200, 300), "PutCoords"))
        wordsAt->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(&wordsGeometry));
    if (wordsAt) wordsAt->Release();
    // Two Latin words followed by two Hebrew ones. Hebrew runs from right to left, so the order in
    // the text and the order on the page differ, which PrintWords can then show.
    ITextElement* split = BuildTextElement(u"Old harbour \u05E0\u05DE\u05DC \u05D9\u05E9\u05DF", wordsGeometry);
    // In these lines ok stands last in the && chain, so an earlier failure does not keep the later
    // elements from being tried.
    bool ok = atPoint && RoundTrip("Text element at a point", atPoint);
    ok = alongLine && RoundTrip("Text element along a line", alongLine) && ok;
    ok = atPoint && DrawTextElement(atPoint) && ok;
    // Splitting changes the element, so it goes first: the round trip and the printout then deal
    // with the separate words.
    ok = split && SplitIntoWords(split) && RoundTrip("Text element split into words (Latin and Hebrew)", split) &&
         PrintWords(split) && ok;
    if (atPoint) atPoint->Release();
    if (alongLine) alongLine->Release();
    if (split) split->Release();
    // Built only after the simple elements are released; its result is joined to theirs in the
    // same way.
    ITextElement* paragraph = BuildParagraph();
    ok = paragraph && RoundTrip("Paragraph text element in three columns", paragraph) && DrawParagraph(paragraph) &&
         ok;
    if (paragraph) paragraph->Release();
    return ok;
}

// One relate of a table, from its side as the origin.
IRelateInfo* BuildRelate(const char16_t* name, LONG relationship, LONG relatedTable, keloRelCardinality cardinality,
                         const char16_t* keyField) {
    // The relate is filled through one interface and returned through another, the one that the
    // collection's Add takes.
    IRelateInfoImpl* relate = New<IRelateInfoImpl>(CLSID_RelateInfo, "CoCreateInstance(RelateInfo)");
    IRelateInfo* read = nullptr;
    if (relate) relate->QueryInterface(IID_IRelateInfo, reinterpret_cast<void**>(&read));
    // The pointer serves as the test: read can only be set if relate was created.
    bool ok = read;
    if (ok) {
        BString text(name), key(keyField);
        ok = Check(relate->put_Name(text), "put_Name") && Check(relate->put_RelationshipID(relationship), "put_RelationshipID") &&
             Check(relate->put_RelatedTableID(relatedTable), "put_RelatedTableID") &&
             Check(relate->put_Role(keloRelRoleOrigin), "put_Role") &&
             Check(relate->put_Cardinality(cardinality), "put_Cardinality") &&
             Check(relate->put_KeyField(key), "put_KeyField");
    }
    // The object lives on through read, whose reference goes to the caller on success.
    if (relate) relate->Release();
    if (!ok && read) {
        read->Release();
        read = nullptr;
    }
    return read;
}

// A service's standalone table: its relates to two other tables and the
// time its rows span; null on failure.
IStandaloneTableInfoImpl* BuildTableInformation() {
    // The table has the number 3, and its relates point to the tables 0 and 4.
    IStandaloneTableInfoImpl* table =
        New<IStandaloneTableInfoImpl>(CLSID_StandaloneTableInfo, "CoCreateInstance(StandaloneTableInfo)");
    IRelateInfos* relates = New<IRelateInfos>(CLSID_RelateInfos, "CoCreateInstance(RelateInfos)");
    ITimeExtent* extent = New<ITimeExtent>(CLSID_TimeExtent, "CoCreateInstance(TimeExtent)");
    // Both relates use OWNER_ID, which is also the identifying field of this table. They differ in
    // number, related table and cardinality.
    IRelateInfo* parcels = BuildRelate(u"Parcels", 1, 0, keloRelCardinalityOneToMany, u"OWNER_ID");
    IRelateInfo* permits = BuildRelate(u"Permits", 2, 4, keloRelCardinalityManyToMany, u"OWNER_ID");
    IMapTableInfoImpl* tableImpl = nullptr;
    if (table) table->QueryInterface(IID_IMapTableInfoImpl, reinterpret_cast<void**>(&tableImpl));
    // BuildRelate answers null on failure, so its two results are tested together with the objects
    // made here.
    bool ok = table && relates && extent && parcels && permits && tableImpl;
    if (ok) {
        // since and until are the names of fields in the table; the time span itself is set as an
        // extent.
        BString name(u"Owners"), since(u"SINCE"), until(u"UNTIL"), display(u"NAME"), id(u"OWNER_ID"),
            about(u"Who owns the parcels, and since when");
        // 1 January 1990 to 1 January 2010.
        ok = Check(table->put_ID(3), "put_ID") && Check(table->put_Name(name), "put_Name") &&
             Check(relates->Add(parcels), "Add") && Check(relates->Add(permits), "Add") &&
             Check(table->putref_RelateInfos(relates), "putref_RelateInfos") &&
             Check(table->put_SupportsTime(VARIANT_TRUE), "put_SupportsTime") &&
             Check(table->put_StartTimeFieldName(since), "put_StartTimeFieldName") &&
             Check(table->put_EndTimeFieldName(until), "put_EndTimeFieldName") &&
             Check(extent->SetExtent(32874.0, 40179.0), "SetExtent") &&
             Check(table->putref_FullTimeExtent(extent), "putref_FullTimeExtent") &&
             Check(table->put_TimeInterval(1.0), "put_TimeInterval") &&
             Check(table->put_TimeIntervalUnits(keloTimeUnitsYears), "put_TimeIntervalUnits") &&
             Check(table->put_DisplayField(display), "put_DisplayField") &&
             Check(table->put_Description(about), "put_Description") &&
             Check(tableImpl->put_IDField(id), "put_IDField") &&
             Check(table->put_SupportsStatistics(VARIANT_TRUE), "put_SupportsStatistics");
    }
    // The relates were added to the collection and the collection was given to the table, so the
    // references of this function are no longer needed.
    for (IUnknown* object : {static_cast<IUnknown*>(relates), static_cast<IUnknown*>(extent),
                             static_cast<IUnknown*>(parcels), static_cast<IUnknown*>(permits),
                             static_cast<IUnknown*>(tableImpl)})
        if (object) object->Release();
    // Gives the caller a finished table or null, like the other builders.
    if (!ok && table) {
        table->Release();
        table = nullptr;
    }
    return table;
}

// A map cache as a service describes it: a tiling scheme of two levels,
// the tile image, two layer caches and client caching.
const char kCacheDescriptionXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CacheDescriptionInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:typens=\"urn:kelo:tolvar:schemas:10.1\" xsi:type=\"typens:CacheDescriptionInfo\">"
    "<TileCacheInfo xsi:type=\"typens:TileCacheInfo\">"
    "<TileOrigin xsi:type=\"typens:Point\"><X>-20037508.342787</X><Y>20037508.342787</Y></TileOrigin>"
    "<TileCols>256</TileCols><TileRows>256</TileRows><DPI>96</DPI><PreciseDPI>96</PreciseDPI>"
    "<LODInfos xsi:type=\"typens:ArrayOfLODInfo\">"
    "<LODInfo xsi:type=\"typens:LODInfo\"><LevelID>0</LevelID><Scale>591657527.591555</Scale>"
    "<Resolution>156543.033928</Resolution></LODInfo>"
    "<LODInfo xsi:type=\"typens:LODInfo\"><LevelID>1</LevelID><Scale>295828763.795777</Scale>"
    "<Resolution>78271.516964</Resolution></LODInfo></LODInfos></TileCacheInfo>"
    "<TileImageInfo xsi:type=\"typens:TileImageInfo\"><CacheTileFormat>PNG8</CacheTileFormat>"
    "<CompressionQuality>0</CompressionQuality><Antialiasing>false</Antialiasing></TileImageInfo>"
    "<LayerCacheInfos xsi:type=\"typens:ArrayOfLayerCacheInfo\">"
    "<LayerCacheInfo xsi:type=\"typens:LayerCacheInfo\"><LayerID>0</LayerID><HasCache>true</HasCache>"
    "</LayerCacheInfo><LayerCacheInfo xsi:type=\"typens:LayerCacheInfo\"><LayerID>1</LayerID>"
    "<HasCache>false</HasCache></LayerCacheInfo></LayerCacheInfos>"
    "<CacheControlInfo xsi:type=\"typens:CacheControlInfo\"><ClientCachingAllowed>true</ClientCachingAllowed>"
    "</CacheControlInfo><ServiceType>keloIndividualLayerCaches</ServiceType></CacheDescriptionInfo>\n";

// Runs each sample through RoundTrip and answers true only if all came back unchanged. Everything
// it creates is released before it returns, which RunDemo checks by asking whether the library can
// be unloaded.
bool ConvertDescriptions() {
    IMapDescription* map = nullptr;
    IMapServerInfoImpl* service = nullptr;
    // Both pointers are null after a failure and nothing else exists yet, so returning at once
    // leaks nothing.
    if (!BuildDescriptions(&map, &service)) return false;
    bool ok = RoundTrip("Map description", map);
    // ok comes last, so that the service description is tried and printed even if the map
    // description failed.
    ok = RoundTrip("Service description", service) && ok;
    map->Release();
    service->Release();
    IJoinTableSourceDescription* join = BuildJoin();
    ok = join && RoundTrip("Join of a table and a query-table source", join) && ok;
    if (join) join->Release();
    ITimeQueryFilter* filter = BuildTimeFilter();
    ok = filter && RoundTrip("Time query filter", filter) && ok;
    if (filter) filter->Release();
    // Owns all the objects of the drawing description until this function ends, which is why
    // drawing is not released below as the others are.
    Objects made;
    IFeatureLayerDrawingDescription2* drawing = BuildDrawingDescription(&made);
    ok = drawing && RoundTrip("Drawing description of a feature layer", drawing) && ok;
    IStandaloneTableInfoImpl* table = BuildTableInformation();
    ok = table && RoundTrip("Information of a standalone table with two relates", table) && ok;
    if (table) table->Release();
    ok = ConvertTextElements() && ok;
    // This sample starts from XML, not from an object built by calls. The root carries its type,
    // so no fallback is needed. Level 1 of its tiling scheme has half the scale value and half the
    // resolution of level 0.
    IUnknown* cache = nullptr;
    ok = Fail(ObjectFromXml(String::FromUtf8(kCacheDescriptionXml), nullptr, &cache), "Cache description: read XML") &&
         RoundTrip("Cache description", cache) && ok;
    if (cache) cache->Release();
    return ok;
}

}  // namespace

int RunDemo(grivex::Library& library, const Options& options) {
    // Registration comes first because the objects below are created through the component
    // runtime, by ProgID or class identifier.
    if (!CheckRegistry(library.keloDllRegisterServer(), "keloDllRegisterServer")) return 1;
    std::printf("Registered %s\n\n", options.libraryPath.c_str());
    std::printf("%3s  %-34s %-38s  %s\n", "#", "Class", "Class identifier", "ProgID");

    // Failures are remembered here and the demo goes on, so that one run shows all of them.
    bool ok = true;
    size_t created = 0;
    {
        // The block ends the life of this holder before the conversions start, so their own check
        // for live objects is not disturbed by it.
        Objects objects;
        for (size_t i = 0; i < std::size(GRIVEX_CLASSES); ++i) {
            if (CreateAndList(i, GRIVEX_CLASSES[i], &objects))
                ++created;
            else
                ok = false;
        }
        // Has to be asked while the holder still owns the objects: S_FALSE is the answer that
        // keeps a library loaded while it is in use.
        if (library.DllCanUnloadNow() != S_FALSE) {
            std::fprintf(stderr, "DllCanUnloadNow answers S_OK while objects are alive\n");
            ok = false;
        }
        // Called by hand and not left to the destructor, so the release is visibly finished before
        // the next question.
        objects.ReleaseAll();
    }
    // S_OK now means that the library counts no live object; a reference leaked by CreateAndList
    // would show here.
    if (library.DllCanUnloadNow() != S_OK) {
        std::fprintf(stderr, "DllCanUnloadNow does not answer S_OK after every object was released\n");
        ok = false;
    }
    // Printed before the conversions, so the closing words speak only of the classes created
    // above.
    std::printf("\n%zu of %zu classes created and released%s\n", created, std::size(GRIVEX_CLASSES),
                ok ? "; the library can be unloaded." : ", with failures.");

    // Each part is called in its own statement, so a failure in one does not skip the next.
    if (!ConvertDescriptions()) ok = false;
    if (!ShowSanitizer()) ok = false;
    if (!ShowExpressions(library)) ok = false;
    if (!ShowLegendSwatches()) ok = false;
    // The same question again, for the objects of the four parts above: one missed Release in any
    // of them turns the result into a failure.
    if (library.DllCanUnloadNow() != S_OK) {
        std::fprintf(stderr, "objects of the conversion are still alive\n");
        ok = false;
    }

    // Comes last, because the parts above still create objects through the registration. Without
    // the option the library stays registered after the demo.
    if (options.unregister && RunUnregister(library, options) != 0) ok = false;
    return ok ? 0 : 1;
}

// Serves both as a command of its own and as the last step of the demo, so it answers an exit code
// that RunDemo compares with 0.
int RunUnregister(grivex::Library& library, const Options& options) {
    if (!CheckRegistry(library.keloDllUnregisterServer(), "keloDllUnregisterServer")) return 1;
    std::printf("Unregistered %s\n", options.libraryPath.c_str());
    return 0;
}

}  // namespace host
