// What the data-access sources share: the stored values of a row, the
// C++ side of a table (its rows, fields and relationship classes) and the
// row objects handed out over stored values.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/data.h"
#include "value_object.h"

namespace ksys {

// The values of one row, shared by the table (once stored) and every row
// object handed out for it.
struct RowData {
    LONG oid = -1;
    std::vector<Variant> values;
    bool stored = false;
};

// The C++ side of this library's tables, reached from a table's interfaces
// through TableOf.
class TableBase {
public:
    virtual ComPtr<IFields> FieldList() = 0;
    virtual LONG FieldCount() = 0;
    virtual LONG OIDFieldIndex() = 0;
    virtual LONG ShapeFieldIndex() = 0;  // -1 for a plain table
    virtual LONG SubtypeFieldIndex() = 0;
    virtual HRESULT StoreRow(const std::shared_ptr<RowData>& row) = 0;
    virtual void DeleteRow(LONG oid) = 0;
    // The stored rows, in object-id order.
    virtual std::vector<std::shared_ptr<RowData>> Rows() = 0;
    // A row object over stored values (a feature for a feature class).
    virtual HRESULT RowObject(const std::shared_ptr<RowData>& data, IRow** row) = 0;
    // Relationship classes list and unlist themselves here.
    virtual void Enlist(IRelationshipClass* relationship, keloRelRole role) = 0;
    virtual void Unlist(IRelationshipClass* relationship) = 0;

protected:
    virtual ~TableBase() = default;
};

// The table of this library behind p, borrowed for as long as the caller
// holds p; null for a null p or a foreign object.
inline TableBase* TableOf(IUnknown* p) {
    void* root = nullptr;
    if (!p || FAILED(p->QueryInterface(IID_KsysObjectRoot, &root)) || !root) return nullptr;
    ObjectRoot* r = static_cast<ObjectRoot*>(root);
    TableBase* t = dynamic_cast<TableBase*>(r);
    r->RootUnknown()->Release();
    return t;
}

// A new row object over data, belonging to table (held by reference).
HRESULT NewRowObject(TableBase* owner, ITable* table, const std::shared_ptr<RowData>& data, bool feature,
                     IRow** row);

// ITable::Select of a table of this library (see platform/data_selection.h).
HRESULT KdataSelect(TableBase* owner, ITable* table, IQueryFilter* filter, LONG option, ISelectionSet** set);

// The text of a value (false when it cannot be converted).
bool KdataValueText(const VARIANT& value, String* text);

}  // namespace ksys
