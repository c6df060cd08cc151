// Finding the layers and tables of a map that show a table, and the field
// that names a row (see platform/sallowe.h).
#include "platform/sallowe.h"
#include "platform/wistane.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::KsysSameObject;
using ksys::QueryAs;

namespace {

// The table a map element shows.
ComPtr<ITable> TableOfElement(IUnknown* element) {
    // The first interface the element answers to decides. An element with ILayerTableAccess whose
    // get_Table gives nothing yields null, and its feature class is not tried afterwards.
    ComPtr<ITable> table;
    if (ComPtr<ILayerTableAccess> access = QueryAs<ILayerTableAccess>(element)) {
        access->get_Table(&table);
    } else if (ComPtr<IFeatureLayer> fl = QueryAs<IFeatureLayer>(element)) {
        ComPtr<IFeatureClass> fc;
        if (SUCCEEDED(fl->get_FeatureClass(&fc))) table = QueryAs<ITable>(fc.get());
    } else if (ComPtr<IStandaloneTable> st = QueryAs<IStandaloneTable>(element)) {
        st->get_Table(&table);
    }
    return table;
}

// Each element of the map (layers, then standalone tables), until f answers true.
template <class F> void EachElement(IBasicMap* map, F&& f) {
    LONG layers = 0, tables = 0;
    map->get_LayerCount(&layers);
    for (LONG i = 0; i < layers; ++i) {
        ComPtr<ILayer> layer;
        // An element that cannot be read is skipped, so one broken layer does not end the walk.
        // The first true from f ends it at once, and the standalone tables are then not visited.
        if (SUCCEEDED(map->get_Layer(i, &layer)) && layer && f(static_cast<IUnknown*>(layer.get()))) return;
    }
    map->get_StandaloneTableCount(&tables);
    for (LONG i = 0; i < tables; ++i) {
        ComPtr<IStandaloneTable> table;
        if (SUCCEEDED(map->get_StandaloneTable(i, &table)) && table && f(static_cast<IUnknown*>(table.get()))) return;
    }
}

}  // namespace

// A map that does not show the table still gives S_OK, with an empty array. The array holds the
// map elements themselves, not their tables.
HRESULT FindTableInMap(IBasicMap* map, ITable* table, IArray** found) {
    if (!found) return E_POINTER;
    *found = nullptr;
    if (!map || !table) return E_POINTER;
    ComPtr<IArray> array;
    HRESULT hr = TsCreateInstance(CLSID_Array, nullptr, CLSCTX_ALL, IID_IArray, array.out());
    if (FAILED(hr)) return hr;
    EachElement(map, [&](IUnknown* element) {
        if (KsysSameObject(TableOfElement(element).get(), table)) array->Add(element);
        // Answering false keeps the walk going, so a table shown by two layers gives two entries.
        return false;
    });
    *found = array.Detach();
    return S_OK;
}

// Gives the index of a field in the row's own field list, or -1. A given element decides the
// display field without a check that it shows the row's table; otherwise the first map element
// showing that table does.
LONG FindRowName(IBasicMap* map, IRow* row, IUnknown* element) {
    if (!row) return -1;
    ComPtr<ITable> table;
    row->get_Table(&table);
    String name;
    if (element) {
        name = ExpressionHelper::GetDisplayField(element);
    } else if (map && table) {
        EachElement(map, [&](IUnknown* e) {
            if (!KsysSameObject(TableOfElement(e).get(), table.get())) return false;
            name = ExpressionHelper::GetDisplayField(e);
            return true;
        });
    }
    ComPtr<IFields> fields;
    if (FAILED(row->get_Fields(&fields)) || !fields) return -1;
    LONG at = -1;
    if (!name.IsEmpty()) {
        BString b(name.c_str());
        // The call can succeed and still leave -1 for an unknown name, so both are checked before
        // the index is used; a miss falls through to the search below.
        if (SUCCEEDED(fields->FindField(b, &at)) && at >= 0) return at;
    }
    // Without a usable display field, the first text field in field order names the row. Fields
    // that cannot be read are passed over.
    LONG n = 0;
    fields->get_FieldCount(&n);
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IField> field;
        keloFieldType type = keloFieldTypeSmallInteger;
        if (SUCCEEDED(fields->get_Field(i, &field)) && field && SUCCEEDED(field->get_Type(&type)) &&
            type == keloFieldTypeString)
            return i;
    }
    return -1;
}
