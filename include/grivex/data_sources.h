// Public interfaces of the library (see include/grivex/grivex.h): the
// data-source descriptions, which name where a dynamic layer or table of a
// map-service request takes its data: a table, raster or SQL query of a
// registered workspace, a table of the map itself, or a join of two such
// sources. A holder is given any of them through the marker interface
// IMapServerSourceDescription.
//
// Every getter answers E_POINTER for a null out-pointer; a text getter hands
// out a new BSTR; an object getter the held object with a reference added
// (or null). Every setter stores its value as given (null allowed), answers
// S_OK and marks the description dirty.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"

struct ISpatialReference;
enum keloGeometryType : int32_t;

// Marks an object as a source description; no operations of its own.
// Layer and table descriptions hold their source as this.
KCOM_INTERFACE_IID(IMapServerSourceDescription, "{336DA0FE-ACCA-4471-88F7-E9261BC342E1}");
struct IMapServerSourceDescription : IUnknown {};

KCOM_INTERFACE_IID(IJoinTableSourceDescription, "{5AA7D4D5-8F05-4A61-BCBA-CEC06AFD4118}");
struct IJoinTableSourceDescription : IUnknown {
    STDMETHOD(get_LeftSourceDescription)(IMapServerSourceDescription** source) = 0;
    STDMETHOD(putref_LeftSourceDescription)(IMapServerSourceDescription* source) = 0;
    STDMETHOD(get_RightSourceDescription)(IMapServerSourceDescription** source) = 0;
    STDMETHOD(putref_RightSourceDescription)(IMapServerSourceDescription* source) = 0;
    STDMETHOD(get_LeftTableKey)(BSTR* key) = 0;
    STDMETHOD(put_LeftTableKey)(BSTR key) = 0;
    STDMETHOD(get_RightTableKey)(BSTR* key) = 0;
    STDMETHOD(put_RightTableKey)(BSTR key) = 0;
    STDMETHOD(get_JoinType)(keloJoinType* type) = 0;
    STDMETHOD(put_JoinType)(keloJoinType type) = 0;
};

KCOM_INTERFACE_IID(IMapTableSourceDescription, "{AD819691-952F-404D-A8B7-3F14BFCD3200}");
struct IMapTableSourceDescription : IUnknown {
    STDMETHOD(get_MapTableID)(LONG* id) = 0;
    STDMETHOD(put_MapTableID)(LONG id) = 0;
    STDMETHOD(get_VersionName)(BSTR* name) = 0;
    STDMETHOD(put_VersionName)(BSTR name) = 0;
};

KCOM_INTERFACE_IID(IQueryTableDataSourceDescription, "{69774A30-A462-4B58-8365-9A265C23DD02}");
struct IQueryTableDataSourceDescription : IUnknown {
    STDMETHOD(get_Query)(BSTR* query) = 0;
    STDMETHOD(put_Query)(BSTR query) = 0;
    STDMETHOD(get_OIDFields)(BSTR* fields) = 0;
    STDMETHOD(put_OIDFields)(BSTR fields) = 0;
    STDMETHOD(get_GeometryType)(keloGeometryType* type) = 0;
    STDMETHOD(put_GeometryType)(keloGeometryType type) = 0;
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;
};

KCOM_INTERFACE_IID(IRasterDataSourceDescription, "{24923BEF-339A-4C2E-AFD9-93DB65F22358}");
struct IRasterDataSourceDescription : IUnknown {
    STDMETHOD(get_RasterName)(BSTR* name) = 0;
    STDMETHOD(put_RasterName)(BSTR name) = 0;
};

KCOM_INTERFACE_IID(ITableDataSourceDescription, "{85529E0D-C428-4E8C-94C5-048F9ACDAC72}");
struct ITableDataSourceDescription : IUnknown {
    STDMETHOD(get_TableName)(BSTR* name) = 0;
    STDMETHOD(put_TableName)(BSTR name) = 0;
    STDMETHOD(get_VersionName)(BSTR* name) = 0;
    STDMETHOD(put_VersionName)(BSTR name) = 0;
};

// The workspace of the query-table, raster and table sources. Descriptions
// of older releases stored their source as this interface; a stream of
// those releases is read back through it and the object kept when it is
// also an IMapServerSourceDescription.
KCOM_INTERFACE_IID(IDataSourceDescription, "{EA59D2BD-8682-42EE-8EBE-3D428DCFEC5A}");
struct IDataSourceDescription : IUnknown {
    STDMETHOD(get_WorkspaceID)(BSTR* id) = 0;
    STDMETHOD(put_WorkspaceID)(BSTR id) = 0;
};
