// Selection sets and their cursors (see platform/data_selection.h).
#include <algorithm>

#include "internal.h"

namespace ksys {
namespace {

// The stand-in selects by id only: a filter that asks for rows by a where
// clause cannot be answered.
bool HasWhereClause(IQueryFilter* filter) {
    // A null filter, a failed read and an empty clause all count as no clause, so both callers
    // then go on with the whole set of ids.
    BString clause;
    return filter && SUCCEEDED(filter->get_WhereClause(&clause)) && !clause.IsEmpty();
}

// The output spatial reference a filter asks for the table's shape field.
ComPtr<ISpatialReference> OutputReference(TableBase* owner, IQueryFilter* filter) {
    ComPtr<ISpatialReference> reference;
    LONG at = owner->ShapeFieldIndex();
    ComPtr<IFields> fields = owner->FieldList();
    ComPtr<IField> field;
    BString name;
    // Each missing piece gives a null reference, which the cursor takes to mean that shapes go out
    // unprojected.
    if (!filter || at < 0 || !fields || FAILED(fields->get_Field(at, &field)) || !field ||
        FAILED(field->get_Name(&name)))
        return reference;
    // The result code is not looked at: if the filter leaves the reference null, shapes keep the
    // coordinates they are stored in.
    filter->get_OutputSpatialReference(name, &reference);
    return reference;
}

class FeatureCursor final : public ComObject<FeatureCursor, ICursor, IFeatureCursor> {
public:
    // The ids come by value, so the cursor walks its own list and a later Add to the selection
    // does not reach it.
    FeatureCursor(TableBase* owner, ITable* table, std::vector<LONG> ids, ComPtr<ISpatialReference> reference)
        : owner_(owner), table_(table), ids_(std::move(ids)), reference_(std::move(reference)) {}

    // A plain table's cursor gives rows only.
    bool Answers(REFIID riid) const { return riid != IID_IFeatureCursor || owner_->ShapeFieldIndex() >= 0; }

    HRESULT STDMETHODCALLTYPE NextRow(IRow** row) override {
        if (!row) return E_POINTER;
        *row = nullptr;
        return GuardAlloc([&] {
            // Ids are resolved against the table's rows at each step, and one whose row is gone is
            // skipped. With ids 4, 7, 9 and row 7 deleted, the second call passes 7 and returns 9.
            // The position moves before the lookup, so a row that fails in RowOf is not tried
            // again.
            while (next_ < ids_.size()) {
                LONG oid = ids_[next_++];
                for (const std::shared_ptr<RowData>& data : owner_->Rows())
                    if (data->oid == oid) return RowOf(data, row);
            }
            return S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE NextFeature(IFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = nullptr;
        ComPtr<IRow> row;
        HRESULT hr = NextRow(&row);
        // The end of the list is S_FALSE, which is a success code. A FAILED test would let it
        // through to the call on a null row below.
        if (hr != S_OK) return hr;
        return row->QueryInterface(IID_IFeature, reinterpret_cast<void**>(feature));
    }

private:
    // The table's own row, or a copy of it with its shape projected.
    HRESULT RowOf(const std::shared_ptr<RowData>& data, IRow** row) {
        LONG at = owner_->ShapeFieldIndex();
        // The stored row is handed out as it is when there is nothing to project: no reference, no
        // shape field, or a shape value that holds no object.
        if (!reference_ || at < 0 || size_t(at) >= data->values.size() || data->values[size_t(at)].vt != VT_UNKNOWN)
            return owner_->RowObject(data, row);
        ComPtr<IGeometry> shape = QueryAs<IGeometry>(data->values[size_t(at)].punkVal);
        // Project changes the geometry it is called on, and the stored row still points at this
        // one, so the work is done on a copy.
        ComPtr<IGeometry> copy = shape ? CopyOf(shape.get()) : ComPtr<IGeometry>();
        if (!copy || copy == shape) return E_FAIL;  // a shape that cannot be copied is not changed in place
        HRESULT hr = copy->Project(reference_.get());
        if (FAILED(hr)) return hr;
        // Only the new RowData gets the projected shape in its slot; the table's own row keeps its
        // values.
        auto projected = std::make_shared<RowData>(*data);
        projected->stored = false;
        projected->values[size_t(at)] = Variant(static_cast<IUnknown*>(copy.get()));
        return NewRowObject(owner_, table_.get(), projected, true, row);
    }

    TableBase* owner_;  // kept alive by table_
    ComPtr<ITable> table_;
    std::vector<LONG> ids_;
    ComPtr<ISpatialReference> reference_;
    size_t next_ = 0;
};

// Holds only ids, in the order they were added. Rows are looked up later, by the cursors that
// Search makes.
class SelectionSet final : public ComObject<SelectionSet, ISelectionSet> {
public:
    SelectionSet(TableBase* owner, ITable* table) : owner_(owner), table_(table) {}

    // Counts ids, not live rows, so this can be more than a cursor returns.
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, LONG(ids_.size())); }
    HRESULT STDMETHODCALLTYPE get_Target(ITable** table) override { return table_.CopyTo(table); }
    HRESULT STDMETHODCALLTYPE Add(LONG oid) override {
        return GuardAlloc([&] {
            // A repeated id is accepted with S_OK but not stored twice: adding 5, 3, 5 leaves 5,
            // 3. The check scans the list, so filling a large set takes time that grows with the
            // square of its size.
            if (std::find(ids_.begin(), ids_.end(), oid) == ids_.end()) ids_.push_back(oid);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Search(IQueryFilter* filter, VARIANT_BOOL, ICursor** cursor) override {
        if (!cursor) return E_POINTER;
        *cursor = nullptr;
        if (HasWhereClause(filter)) return E_NOTIMPL;
        return GuardAlloc([&] {
            return FeatureCursor::Create(IID_ICursor, reinterpret_cast<void**>(cursor), owner_, table_.get(), ids_,
                                         OutputReference(owner_, filter));
        });
    }

private:
    TableBase* owner_;  // kept alive by table_
    ComPtr<ITable> table_;
    std::vector<LONG> ids_;
};

}  // namespace

HRESULT KdataSelect(TableBase* owner, ITable* table, IQueryFilter* filter, LONG option, ISelectionSet** set) {
    if (!set) return E_POINTER;
    *set = nullptr;
    if (option != keloSelectionOptionNormal && option != keloSelectionOptionEmpty) return E_INVALIDARG;
    if (HasWhereClause(filter)) return E_NOTIMPL;
    ComPtr<ISelectionSet> made;
    HRESULT hr = SelectionSet::Create(IID_ISelectionSet, made.out(), owner, table);
    if (FAILED(hr)) return hr;
    // The empty option skips this loop and gives a set with count 0, ready for Add. The normal
    // option takes ids in table row order, which is then the order of its cursors.
    if (option == keloSelectionOptionNormal)
        for (const std::shared_ptr<RowData>& data : owner->Rows()) made->Add(data->oid);
    *set = made.Detach();
    return S_OK;
}

}  // namespace ksys
