// Maps and the map server of the map-side object model (see platform/carto.h).
//
// A map has a name (a new map's is empty) and a spatial reference (held by
// reference; none when new), and answers IMapView (platform/display.h) with
// a view of its own, made with the map. The map server serves maps by
// name: for each map it was given through IMapServerSetup it hands out the
// service information it was given with it. Neither is persisted.
//
// Once IMapServerAccessSetup turns them on, the server also answers
// IMapServerObjects (platform/carto_layers.h: its maps as IUnknown, their
// layers and tables by id, numbered as the server context numbers them)
// and IMapServerDataAccess (the data behind a layer or table: a feature
// layer's feature class, a standalone table's table). A name or id the
// server does not have: E_INVALIDARG; a layer without data: E_FAIL.
#pragma once

#include "platform/com.h"

// The library's service information (grivex/map_server_info.h). The server
// holds it through its IUnknown slots, as every interface pointer can be
// held, and hands out the very pointer it was given.
struct IMapServerInfo;
struct ISpatialReference;

KCOM_DEFINE_GUID(CLSID_Map, "{11470935-CBDB-4A72-8102-99335947959B}");
KCOM_DEFINE_GUID(CLSID_MapServer, "{37C69509-5EF3-4860-A4F2-1B6D99AFF722}");

// The name is copied; null sets the empty name.
KCOM_INTERFACE_IID(IMap, "{46004740-266A-4067-A05B-3ACAA9DDE971}");
struct IMap : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;  // 3
    STDMETHOD(put_Name)(BSTR name) = 0;   // 4
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;    // 5
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 6
};

// Maps in the order they were added; names are compared exactly. The
// default map is the first. get_MapName outside [0, count): E_INVALIDARG;
// get_DefaultMapName of a server without maps: E_FAIL and null.
// GetServerInfo: the information given for the map of that name with a
// reference added; E_INVALIDARG (null out) for a name the server does not
// serve, E_FAIL (null out) for a map added without information.
KCOM_INTERFACE_IID(IMapServer, "{732DA8B0-BEB9-49B6-BF83-C1DF94F22AA0}");
struct IMapServer : IUnknown {
    STDMETHOD(get_MapCount)(LONG* count) = 0;                          // 3
    STDMETHOD(get_MapName)(LONG index, BSTR* name) = 0;                // 4
    STDMETHOD(get_DefaultMapName)(BSTR* name) = 0;                     // 5
    STDMETHOD(GetServerInfo)(BSTR mapName, IMapServerInfo** info) = 0;  // 6
};

// Set-up of a map server by tests and hosts. AddMap holds the map and the
// information (null allowed) by reference; the map's name is read whenever
// the server looks maps up, so a renamed map is served under its new name.
// A null map: E_POINTER.
KCOM_INTERFACE_IID(IMapServerSetup, "{7C13CB12-443E-4E0C-A858-83DF6491DC69}");
struct IMapServerSetup : IUnknown {
    STDMETHOD(AddMap)(IMap* map, IMapServerInfo* info) = 0;
};

KCOM_INTERFACE_IID(IMapServerDataAccess, "{A3072B50-65E2-4035-B438-8363EDD349C0}");
struct IMapServerDataAccess : IUnknown {
    STDMETHOD(GetDataSource)(BSTR mapName, LONG layerID, IUnknown** source) = 0;  // 3
};

// Which of the optional interfaces a map server answers (neither when new).
KCOM_INTERFACE_IID(IMapServerAccessSetup, "{5A4B9E2E-7E0B-4B36-9B0C-2E5E1C7B6D41}");
struct IMapServerAccessSetup : IUnknown {
    STDMETHOD(put_AnswersObjects)(VARIANT_BOOL answers) = 0;     // 3
    STDMETHOD(put_AnswersDataAccess)(VARIANT_BOOL answers) = 0;  // 4
};
