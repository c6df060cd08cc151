// The records related to an identify hit, found through the relationship
// classes of the hit's class and the relates of its map: one relationship
// per relationship class and map element showing the related table, one row
// per related record. Nothing is reported: what cannot be reached is left
// out.
#pragma once

#include "framework/unknown.h"
#include "grivex/collections.h"
#include "platform/carto.h"
#include "platform/data.h"

namespace grivex {

// What the builder reads of the identify result it runs for.
struct IdentifyHit {
    IUnknown* serverContext = nullptr;
    IUnknown* identifiedObject = nullptr;
    BSTR mapName = nullptr;
    LONG layerID = -1;
    ILayerResultOptions* options = nullptr;
};

// Builds a new collection of the hit's relationships. False, with nothing
// handed out, while the identified row, the server context's map objects or
// the object class of the hit's layer or table cannot be had (a later
// request may try again); true once that class was found.
bool BuildRelationships(const IdentifyHit& hit, IMapServerRelationships** relationships);

// The row that a joined row stands for: the row behind each relate lookup,
// then the row of the same object id in the table at the end of the tables'
// lookup sources. A walk stops at a lookup that gives nothing, at a row or
// table met before, and after a bounded number of steps, keeping what it
// reached; a row with object id -1 is kept as it is.
ComPtr<IRow> ResolveBaseRow(IRow* row);

// Adds the relationships of one relationship class for the row, read in
// its forward or backward direction: one per element of the map that shows
// the related table (named after it), or one named by the direction's label
// when none does. A class that is to be left out of results, or whose other
// end or table cannot be had, adds nothing. Related objects that are no
// rows, and objects whose creation fails, are left out.
void AddRelationshipRows(IMapServerRelationships* collection, IRow* row, IRelationshipClass* relationship,
                         bool forward, IBasicMap* map, ILayerResultOptions* options);

}  // namespace grivex
