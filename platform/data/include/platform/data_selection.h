// Selection sets and cursors of the data-access stand-in (see
// platform/data.h).
//
// ITable::Select (and IFeatureClass::Select, the same operation) makes a
// selection set of the table: option 3 an empty one, option 1 one holding
// every stored row; any other option is E_INVALIDARG. The selection type and
// the workspace are not used. The stand-in evaluates no where clause: a
// filter with one is E_NOTIMPL (nothing made). A set holds its table by
// reference and its ids in the order they were added (adding an id held
// again changes nothing); it does not check that an id is stored.
//
// ISelectionSet::Search hands out a cursor over the set's ids as they are
// when the search is made: NextRow / NextFeature give the row of the next id
// still stored (ids no longer stored are passed over), then S_FALSE and
// null. A filter's where clause is E_NOTIMPL. When the filter names an
// output spatial reference for the shape field, each feature handed out is
// a copy whose shape is a copy projected into that reference (a projection
// the geometries cannot make ends the row with its code); otherwise the
// features are the table's own. The recycling flag is not used: every row
// is a new object. A plain table's cursor answers ICursor only; a feature
// class's also IFeatureCursor.
#pragma once

#include "platform/data_fields.h"
#include "platform/query_filter.h"

struct ITable;
struct IRow;
struct IFeature;
struct ICursor;

KCOM_INTERFACE_IID(ISelectionSet, "{DCA01AD1-4A6D-4B39-A7A7-07F24F5E8B8D}");
struct ISelectionSet : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                                                 // 3
    STDMETHOD(get_Target)(ITable** table) = 0;                                             // 4
    STDMETHOD(Add)(LONG oid) = 0;                                                          // 5
    STDMETHOD(Search)(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) = 0;  // 6
};

KCOM_INTERFACE_IID(ICursor, "{FCB01CB6-9F0B-11D0-BEC7-00805F7C4268}");
struct ICursor : IUnknown {
    STDMETHOD(NextRow)(IRow** row) = 0;  // 3
};

KCOM_INTERFACE_IID(IFeatureCursor, "{D4803EF8-79F4-11D0-97FC-0080C7F79481}");
struct IFeatureCursor : IUnknown {
    STDMETHOD(NextFeature)(IFeature** feature) = 0;  // 3
};

// The options of Select.
enum keloSelectionOption : int32_t {
    keloSelectionOptionNormal = 1,
    keloSelectionOptionEmpty = 3,
};
