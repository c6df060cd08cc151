// Maps and the map server of the map-side object model (see platform/carto.h).
//
// A map has a name (a new map's is empty). The map server serves maps by
// name: for each map it was given through IMapServerSetup it hands out the
// service information it was given with it. Neither is persisted.
#pragma once

#include "platform/com.h"

// The library's service information (grivex/map_server_info.h). The server
// holds it through its IUnknown slots, as every interface pointer can be
// held, and hands out the very pointer it was given.
struct IMapServerInfo;

KCOM_DEFINE_GUID(CLSID_Map, "{11470935-CBDB-4A72-8102-99335947959B}");
KCOM_DEFINE_GUID(CLSID_MapServer, "{37C69509-5EF3-4860-A4F2-1B6D99AFF722}");

// The name is copied; null sets the empty name.
KCOM_INTERFACE_IID(IMap, "{46004740-266A-4067-A05B-3ACAA9DDE971}");
struct IMap : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;  // 3
    STDMETHOD(put_Name)(BSTR name) = 0;   // 4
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
