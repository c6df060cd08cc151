// Rows, objects and features over the stored values of a table (see
// platform/data_tables.h).
#include "internal.h"

namespace ksys {

bool KdataValueText(const VARIANT& value, String* text) {
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &value, 0, VT_BSTR))) return false;
    *text = TextOf(copy.bstrVal);
    return true;
}

namespace {

// The row operations; Itf is IObject for a plain row, IFeature for a
// feature (which answers IObject, IRow and IRowBuffer as well).
template <class Derived, class Itf>
class RowBase : public ComObject<Derived, Itf, IRelationshipClassLink, IRowValues, IRowSetup, IRelateLookup> {

public:
    RowBase(TableBase* owner, ITable* table, std::shared_ptr<RowData> data)
        : owner_(owner), table_(table), data_(std::move(data)) {}

    // Only a row set up as a joined row answers the lookup.
    bool Answers(REFIID riid) const { return riid != IID_IRelateLookup || lookup_; }

    // IRowBuffer
    HRESULT STDMETHODCALLTYPE get_Value(LONG index, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (!ValidIndex(index)) return E_INVALIDARG;
        if (index == owner_->OIDFieldIndex()) {
            value->vt = VT_I4;
            value->lVal = data_->oid;
            return S_OK;
        }
        if (size_t(index) >= data_->values.size()) {
            value->vt = VT_NULL;
            return S_OK;
        }
        return VariantCopy(value, &data_->values[size_t(index)]);
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG index, VARIANT value) override {
        if (!ValidIndex(index)) return E_INVALIDARG;
        if (index == owner_->OIDFieldIndex()) return E_FAIL;
        return Write(index, value);
    }
    HRESULT STDMETHODCALLTYPE get_Fields(IFields** fields) override { return owner_->FieldList().CopyTo(fields); }

    // IRow
    HRESULT STDMETHODCALLTYPE get_HasOID(VARIANT_BOOL* has) override {
        return AnswerFlag(has, owner_->OIDFieldIndex() >= 0);
    }
    HRESULT STDMETHODCALLTYPE get_OID(LONG* oid) override { return Answer(oid, data_->oid); }
    HRESULT STDMETHODCALLTYPE get_Table(ITable** table) override { return table_.CopyTo(table); }
    HRESULT STDMETHODCALLTYPE Store() override { return owner_->StoreRow(data_); }
    HRESULT STDMETHODCALLTYPE Delete() override {
        owner_->DeleteRow(data_->oid);
        return S_OK;
    }

    // IObject
    HRESULT STDMETHODCALLTYPE get_Class(IObjectClass** objectClass) override {
        if (!objectClass) return E_POINTER;
        *objectClass = nullptr;
        return table_ ? table_->QueryInterface(IID_IObjectClass, reinterpret_cast<void**>(objectClass)) : S_OK;
    }

    // IRelationshipClassLink
    HRESULT STDMETHODCALLTYPE get_SubtypeCode(LONG* code) override {
        if (!code) return E_POINTER;
        *code = -1;
        LONG at = owner_->SubtypeFieldIndex();
        Variant v;
        if (at < 0 || FAILED(get_Value(at, &v)) || FAILED(v.ChangeType(VT_I4))) return S_FALSE;
        *code = v.lVal;
        return S_OK;
    }

    // IRowSetup
    HRESULT STDMETHODCALLTYPE putref_RelateLookupRow(IRow* row) override {
        lookup_.Reset(row);
        return S_OK;
    }
    // IRelateLookup
    HRESULT STDMETHODCALLTYPE get_SourceRow(IRow** row) override { return lookup_.CopyTo(row); }

protected:
    bool ValidIndex(LONG index) { return index >= 0 && index < owner_->FieldCount(); }
    HRESULT Write(LONG index, const VARIANT& value) {
        if (!ValidIndex(index)) return E_INVALIDARG;
        return GuardAlloc([&] {
            Variant copy;
            HRESULT hr = VariantCopy(&copy, &value);
            if (FAILED(hr)) return hr;
            if (data_->values.size() <= size_t(index)) {
                size_t from = data_->values.size();
                data_->values.resize(size_t(index) + 1);
                for (size_t i = from; i < data_->values.size(); ++i) data_->values[i].vt = VT_NULL;
            }
            data_->values[size_t(index)] = copy;
            return S_OK;
        });
    }

    TableBase* owner_;  // kept alive by table_
    ComPtr<ITable> table_;
    std::shared_ptr<RowData> data_;
    ComPtr<IRow> lookup_;
};

class Row final : public RowBase<Row, IObject> {
public:
    using RowBase::RowBase;
};

class Feature final : public RowBase<Feature, IFeature> {
public:
    using RowBase::RowBase;

    HRESULT STDMETHODCALLTYPE get_ShapeCopy(IGeometry** shape) override {
        if (!shape) return E_POINTER;
        *shape = nullptr;
        ComPtr<IGeometry> held = Shape();
        if (!held) return S_OK;
        ComPtr<IGeometry> copy = CopyOf(held.get());
        return copy.CopyTo(shape);
    }
    HRESULT STDMETHODCALLTYPE get_Shape(IGeometry** shape) override { return Shape().CopyTo(shape); }
    HRESULT STDMETHODCALLTYPE putref_Shape(IGeometry* shape) override {
        LONG at = owner_->ShapeFieldIndex();
        if (at < 0) return E_FAIL;
        Variant v;
        if (shape) v = Variant(static_cast<IUnknown*>(shape));
        else v.vt = VT_NULL;
        return Write(at, v);
    }
    HRESULT STDMETHODCALLTYPE get_Extent(IEnvelope** extent) override {
        if (!extent) return E_POINTER;
        *extent = nullptr;
        ComPtr<IGeometry> held = Shape();
        return held ? held->get_Envelope(extent) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FeatureType(keloFeatureType* type) override {
        if (!type) return E_POINTER;
        ComPtr<IFeatureClass> fc = table_.As<IFeatureClass>();
        *type = keloFTSimple;
        return fc ? fc->get_FeatureType(type) : S_OK;
    }

private:
    ComPtr<IGeometry> Shape() {
        LONG at = owner_->ShapeFieldIndex();
        if (at < 0 || size_t(at) >= data_->values.size()) return {};
        const Variant& v = data_->values[size_t(at)];
        if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return {};
        return QueryAs<IGeometry>(v.punkVal);
    }
};

}  // namespace

HRESULT NewRowObject(TableBase* owner, ITable* table, const std::shared_ptr<RowData>& data, bool feature,
                     IRow** row) {
    if (feature) return Feature::Create(IID_IRow, reinterpret_cast<void**>(row), owner, table, data);
    return Row::Create(IID_IRow, reinterpret_cast<void**>(row), owner, table, data);
}

}  // namespace ksys
