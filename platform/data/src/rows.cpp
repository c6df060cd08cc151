// Rows, objects and features over the stored values of a table (see
// platform/data_tables.h and, for features and their edits,
// platform/data_workspace.h).
#include "internal.h"
#include "platform/display.h"
#include "relationship_events.h"

namespace ksys {

// Presents stored table rows as row and feature objects. An object attaches by copying the values
// of a shared RowData, converts and tracks writes in that copy, and commits them in Store once the
// events have agreed. Blob fields of typed tables are copied both ways, so row and table do not
// share a stream. Feature adds shapes, edits of whole sets with a snapshot and rollback, drawing
// and late binding. NewRowObject chooses between a plain row, this feature and a custom one, which
// receives its data through staging and Bind.
bool KdataValueText(const VARIANT& value, String* text) {
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &value, 0, VT_BSTR))) return false;
    *text = TextOf(copy.bstrVal);
    return true;
}

namespace {

// A value as a field of that type holds it: numbers, texts and dates in
// the field's own kind, a blob as a stream, null for nothing. Geometry,
// raster and object-id values are kept as given.
HRESULT ValueForField(keloFieldType type, const VARIANT& value, Variant* out) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        out->Clear();
        // Set after Clear, which releases the old content but leaves VT_EMPTY; rows hold VT_NULL
        // for a missing value.
        out->vt = VT_NULL;
        return S_OK;
    }
    VARTYPE want = VT_EMPTY;
    switch (type) {
        case keloFieldTypeSmallInteger: want = VT_I2; break;
        case keloFieldTypeInteger: want = VT_I4; break;
        case keloFieldTypeSingle: want = VT_R4; break;
        case keloFieldTypeDouble: want = VT_R8; break;
        case keloFieldTypeDate: want = VT_DATE; break;
        case keloFieldTypeString:
        case keloFieldTypeGUID:
        case keloFieldTypeGlobalID:
        case keloFieldTypeXML:
            want = VT_BSTR;
            break;
        case keloFieldTypeBlob: {
            // A blob is not converted. It has to be an object that answers IStream, since
            // StoredBlob will read it as one; until Store, the row refers to the very stream it
            // was given.
            bool object = value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH;
            if (!object || !value.punkVal || !QueryAs<IStream>(value.punkVal)) return DISP_E_TYPEMISMATCH;
            return VariantCopy(out, &value);
        }
        default:
            return VariantCopy(out, &value);
    }
    // A value that does not fit fails here, before the row has changed: the text abc for an
    // integer is a type mismatch, and 70000 for a small integer overflows.
    return VariantChangeType(out, &value, 0, want);
}

// The bytes of a stream, read from its start; its position is kept.
HRESULT StreamBytes(IStream* stream, std::vector<BYTE>* bytes) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{}, end{};
    // Moving by zero from the current place changes nothing but reports the position, which is
    // needed to put it back at the end.
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &at);
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    if (FAILED(hr)) return hr;
    // Checked before the resize and before the size is narrowed to ULONG for the read.
    if (end.QuadPart > 0x7FFFFFFF) return E_OUTOFMEMORY;
    bytes->resize(size_t(end.QuadPart));
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr) && !bytes->empty()) hr = TsStreamRead(stream, bytes->data(), ULONG(bytes->size()));
    LARGE_INTEGER back{};
    back.QuadPart = LONGLONG(at.QuadPart);
    // Done even when the read failed, so the caller's stream is left where it was. The error of
    // the read takes precedence over one from this seek.
    HRESULT restored = stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return FAILED(hr) ? hr : restored;
}

// A new memory blob stream over bytes, positioned at its start.
HRESULT NewBlob(const BYTE* data, size_t size, ComPtr<IStream>& blob) {
    HRESULT hr = TsCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IID_IStream, blob.out());
    if (FAILED(hr)) return hr;
    if (size > 0) hr = TsStreamWrite(blob.get(), data, ULONG(size));
    LARGE_INTEGER zero{};
    // Writing leaves the position behind the last byte; without this seek the first reader would
    // find nothing.
    if (SUCCEEDED(hr)) hr = blob->Seek(zero, STREAM_SEEK_SET, nullptr);
    return hr;
}

// A blob as the table stores it: a stream of its own with a copy of the
// bytes, which no row object holds.
HRESULT StoredBlob(const VARIANT& value, Variant* stored) {
    // Reads punkVal without looking at the type, so callers must first make sure with
    // IsObjectValue that the variant holds an object.
    ComPtr<IStream> given = QueryAs<IStream>(value.punkVal);
    if (!given) return DISP_E_TYPEMISMATCH;
    std::vector<BYTE> bytes;
    HRESULT hr = StreamBytes(given.get(), &bytes);
    ComPtr<IStream> kept;
    if (SUCCEEDED(hr)) hr = NewBlob(bytes.data(), bytes.size(), kept);
    // The result is set only after the whole copy has succeeded, so a failure leaves it as it was.
    if (SUCCEEDED(hr)) *stored = Variant(static_cast<IUnknown*>(kept.get()));
    return hr;
}

// A stored blob as a fetched row holds it: a new stream over the bytes.
HRESULT FetchedBlob(const VARIANT& stored, Variant* value) {
    ComPtr<IMemoryBlobStream> blob = QueryAs<IMemoryBlobStream>(stored.punkVal);
    BYTE* data = nullptr;
    ULONG size = 0;
    // Relies on the stored stream being a memory blob, which is what StoredBlob makes. The bytes
    // are copied at once into the new stream and the pointer is not passed on.
    if (!blob || FAILED(blob->get_Memory(&data, &size))) return E_UNEXPECTED;
    ComPtr<IStream> fresh;
    HRESULT hr = NewBlob(data, size, fresh);
    if (SUCCEEDED(hr)) *value = Variant(static_cast<IUnknown*>(fresh.get()));
    return hr;
}

// A null pointer does not count as an object, so callers can use punkVal right away. That also
// holds for VT_DISPATCH, whose pointer shares the same place in the variant.
bool IsObjectValue(const VARIANT& v) { return (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) && v.punkVal; }

// IRowBuffer::put_Value (and the same slot of interfaces that share it) of
// a row: the value is marked as changed.
template <class D, class I> class ChangingPut : public I {
public:
    using KcomBase = typename detail::InterfaceBase<I>::type;
    HRESULT STDMETHODCALLTYPE put_Value(LONG index, VARIANT value) override {
        // The cast is resolved at compile time, so each interface wrapped this way ends in the one
        // PutValue of the row.
        return static_cast<D*>(this)->PutValue(index, value, true);
    }
};
// IRowValues::put_Value: the same write, not marked.
template <class D> class QuietPut : public IRowValues {
public:
    // It has the same name and signature as the marking put_Value, so a single override in RowBase
    // would serve both interfaces. A class in between for each lets them differ in the last
    // argument.
    HRESULT STDMETHODCALLTYPE put_Value(LONG index, VARIANT value) override {
        return static_cast<D*>(this)->PutValue(index, value, false);
    }
};

}  // namespace
}  // namespace ksys

// A wrapper answers under the identifier of the interface it wraps. These specializations must
// stand in the namespace of KcomIID and before the first class that uses the wrappers as bases.
template <class D, class I> struct KcomIID<ksys::ChangingPut<D, I>> {
    static constexpr const GUID& value = KcomIID<I>::value;
};
template <class D> struct KcomIID<ksys::QuietPut<D>> {
    static constexpr const GUID& value = IID_IRowValues;
};

namespace ksys {
namespace {

// The row operations; Itf is IObject for a plain row, IFeature for a
// feature (which answers IObject, IRow and IRowBuffer as well). A row works
// on its own copy of the values, which Store commits.
template <class Derived, class Itf, class... Extra>
class RowBase : public ComObject<Derived, ChangingPut<Derived, Itf>, Extra..., IRelationshipClassLink,
                                 QuietPut<Derived>, IRowSetup, IRelateLookup> {
public:
    RowBase() = default;
    // A constructor cannot return the result of Attach. If that fails, owner_ stays null and the
    // methods that need it answer E_UNEXPECTED.
    RowBase(TableBase* owner, ITable* table, std::shared_ptr<RowData> data) { Attach(owner, table, std::move(data)); }

    // Only a row set up as a joined row answers the lookup.
    bool Answers(REFIID riid) const { return riid != IID_IRelateLookup || lookup_; }

    // IRowBuffer
    HRESULT STDMETHODCALLTYPE get_Value(LONG index, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (!owner_) return E_UNEXPECTED;
        if (!ValidIndex(index)) return E_INVALIDARG;
        // The object id comes from the shared row data and not from values_, where its field's
        // slot is not kept up to date.
        if (index == owner_->OIDFieldIndex()) {
            value->vt = VT_I4;
            value->lVal = data_->oid;
            return S_OK;
        }
        return VariantCopy(value, &values_[size_t(index)]);
    }
    HRESULT STDMETHODCALLTYPE get_Fields(IFields** fields) override {
        // Before binding, the caller's pointer is still cleared before the error is returned.
        if (!owner_) return fields ? (*fields = nullptr, E_UNEXPECTED) : E_POINTER;
        return owner_->FieldList().CopyTo(fields);
    }
    // Both value writers: converted to the field's type; marked as changed
    // when it differs from the value fetched or last stored.
    HRESULT PutValue(LONG index, const VARIANT& value, bool mark) {
        if (!owner_) return E_UNEXPECTED;
        if (!ValidIndex(index)) return E_INVALIDARG;
        // The object id cannot be written through either interface, as it is the key under which
        // the row is stored.
        if (index == owner_->OIDFieldIndex()) return E_FAIL;
        return GuardAlloc([&] {
            Variant converted;
            // Only typed tables convert; for the others the value is kept in the type it came in.
            HRESULT hr = owner_->Typed() ? ValueForField(owner_->FieldType(index), value, &converted)
                                         : VariantCopy(&converted, &value);
            if (FAILED(hr)) return hr;
            values_[size_t(index)] = converted;
            // The comparison is with the fetched value and not the previous one: with 5 fetched,
            // putting 7 sets the mark and putting 5 again clears it. It follows the conversion, so
            // the text 5 in an integer field holding 5 is no change. An unmarked write leaves the
            // flag as it stands.
            if (mark) changed_[size_t(index)] = !TsVariantEqual(converted, fetched_[size_t(index)]);
            return S_OK;
        });
    }

    // IRow
    HRESULT STDMETHODCALLTYPE get_HasOID(VARIANT_BOOL* has) override {
        if (!owner_) return has ? E_UNEXPECTED : E_POINTER;
        return AnswerFlag(has, owner_->OIDFieldIndex() >= 0);
    }
    HRESULT STDMETHODCALLTYPE get_OID(LONG* oid) override {
        if (!owner_) return oid ? E_UNEXPECTED : E_POINTER;
        return Answer(oid, data_->oid);
    }
    HRESULT STDMETHODCALLTYPE get_Table(ITable** table) override { return table_.CopyTo(table); }
    // The row's own events, then its class extension's; the first failure
    // commits nothing.
    HRESULT STDMETHODCALLTYPE Store() override {
        if (!owner_) return E_UNEXPECTED;
        if (data_->oid < 0) return E_FAIL;  // a row buffer: nothing to store it under
        // Read before StoreRow, which may change the flag, so the events before and after the
        // commit agree on whether the row is new.
        bool created = !data_->stored;
        // Asked of the controlling object, so a custom feature wrapped around this one gets its
        // own OnNew or OnChanged. A plain row has no such interface and goes straight on to the
        // extension.
        ComPtr<IRowEvents> events = QueryAs<IRowEvents>(Self());
        if (events) {
            HRESULT hr = created ? events->OnNew() : events->OnChanged();
            if (FAILED(hr)) return hr;
        }
        ComPtr<IObjectClassEvents> classEvents = QueryAs<IObjectClassEvents>(owner_->Extension().get());
        ComPtr<IObject> object = QueryAs<IObject>(Self());
        if (classEvents && object) {
            HRESULT hr = created ? classEvents->OnCreate(object.get()) : classEvents->OnChange(object.get());
            if (FAILED(hr)) return hr;
        }
        return GuardAlloc([&] {
            // Built only after the events, which may still have put values into the row. It is
            // also built aside, so a blob that cannot be copied leaves the shared data untouched.
            std::vector<Variant> stored(values_.size());
            for (size_t i = 0; i < values_.size(); ++i) {
                if (IsBlob(LONG(i)) && IsObjectValue(values_[i])) {
                    HRESULT hr = StoredBlob(values_[i], &stored[i]);
                    if (FAILED(hr)) return hr;
                } else {
                    stored[i] = values_[i];
                }
            }
            // Kept until StoreRow has accepted the new values. If it refuses, they go back, so
            // that others sharing this row data do not see values that were not committed; the row
            // object keeps its edits and can try again.
            std::vector<Variant> before = std::move(data_->values);
            data_->values = std::move(stored);
            HRESULT hr = owner_->StoreRow(data_);
            if (FAILED(hr)) {
                data_->values = std::move(before);
                return hr;
            }
            // Sent after the commit, so handlers that read the table find the new values. The
            // change marks are cleared only afterwards, so a handler can still ask which fields
            // changed.
            KdataRelationshipsAfterStore(owner_, Self(), created);
            fetched_ = values_;
            std::fill(changed_.begin(), changed_.end(), false);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Delete() override {
        if (!owner_) return E_UNEXPECTED;
        // Acts on the table by object id; this object keeps its own values and row data, so it can
        // still be read afterwards.
        owner_->DeleteRow(data_->oid);
        return S_OK;
    }

    // IObject
    HRESULT STDMETHODCALLTYPE get_Class(IObjectClass** objectClass) override {
        if (!objectClass) return E_POINTER;
        *objectClass = nullptr;
        // A row without a table answers S_OK with a null class.
        return table_ ? table_->QueryInterface(IID_IObjectClass, reinterpret_cast<void**>(objectClass)) : S_OK;
    }

    // IRelationshipClassLink
    HRESULT STDMETHODCALLTYPE get_SubtypeCode(LONG* code) override {
        if (!code) return E_POINTER;
        *code = -1;
        if (!owner_) return S_FALSE;
        LONG at = owner_->SubtypeFieldIndex();
        Variant v;
        // The conversion changes only the local copy. A missing field, a null or a text that is no
        // number all end as S_FALSE with a code of -1.
        if (at < 0 || FAILED(get_Value(at, &v)) || FAILED(v.ChangeType(VT_I4))) return S_FALSE;
        *code = v.lVal;
        return S_OK;
    }
    // Passing the controlling object makes the write go through the outer object's IRowBuffer when
    // this row is aggregated.
    HRESULT STDMETHODCALLTYPE put_SubtypeCode(LONG code) override { return KdataPutSubtypeCode(owner_, Self(), code); }
    HRESULT STDMETHODCALLTYPE InitDefaultValues() override { return KdataInitDefaultValues(owner_, Self()); }

    // IRowSetup
    HRESULT STDMETHODCALLTYPE putref_RelateLookupRow(IRow* row) override {
        // Setting a row here is what makes Answers admit IRelateLookup; setting null hides it
        // again.
        lookup_.Reset(row);
        return S_OK;
    }
    // IRelateLookup
    HRESULT STDMETHODCALLTYPE get_SourceRow(IRow** row) override { return lookup_.CopyTo(row); }

protected:
    // The controlling object (the outer one of an aggregate).
    IUnknown* Self() { return static_cast<Itf*>(static_cast<ChangingPut<Derived, Itf>*>(static_cast<Derived*>(this))); }
    // The list is empty until Attach, so an unbound row has no valid index. The -1 of a missing
    // shape field fails here too.
    bool ValidIndex(LONG index) { return index >= 0 && size_t(index) < values_.size(); }
    bool IsBlob(LONG index) { return owner_->Typed() && owner_->FieldType(index) == keloFieldTypeBlob; }

    // Takes the row's values: a blob gets a new stream over the stored
    // bytes (a row that has not been stored holds none).
    HRESULT Attach(TableBase* owner, ITable* table, std::shared_ptr<RowData> data) {
        return GuardAlloc([&] {
            // A negative field count is taken as zero before the cast, which would otherwise turn
            // it into a huge size.
            size_t n = size_t(std::max<LONG>(owner->FieldCount(), 0));
            std::vector<Variant> values(n);
            for (size_t i = 0; i < n; ++i) {
                // The row data may hold fewer values than the table has fields, as with the fresh
                // data made in Bind. With 5 fields and 3 stored values, fields 3 and 4 read as
                // null.
                if (i >= data->values.size()) {
                    values[i].vt = VT_NULL;
                } else if (owner->Typed() && owner->FieldType(LONG(i)) == keloFieldTypeBlob &&
                           IsObjectValue(data->values[i])) {
                    HRESULT hr = FetchedBlob(data->values[i], &values[i]);
                    if (FAILED(hr)) return hr;
                } else {
                    values[i] = data->values[i];
                }
            }
            // The members are set after the steps on blobs that can fail, and owner_ only after
            // the last allocation, so a non-null owner_ means a completely attached row.
            fetched_ = values;
            values_ = std::move(values);
            changed_.assign(n, false);
            owner_ = owner;
            table_.Reset(table);
            data_ = std::move(data);
            return S_OK;
        });
    }

    TableBase* owner_ = nullptr;  // kept alive by table_; null until bound
    ComPtr<ITable> table_;
    // Shared, unlike the lists below: what Store writes here is seen by everyone holding the same
    // data.
    std::shared_ptr<RowData> data_;
    std::vector<Variant> values_;   // what the row holds now
    // Object values are the same objects here as in values_, so changing one in place sets no
    // mark; marks are set by PutValue.
    std::vector<Variant> fetched_;  // as fetched or last stored
    std::vector<bool> changed_;
    ComPtr<IRow> lookup_;
};

// Adds nothing to the base. In contrast to Feature it has no row events, no shape and no class
// identifier of its own.
class Row final : public RowBase<Row, IObject> {
public:
    using RowBase::RowBase;
};

// The database's feature: created by class identifier (and aggregated by
// custom features), bound to its class through IFeatureSetup.
class Feature final
    : public RowBase<Feature, IFeature, ChangingPut<Feature, IFeatureBuffer>, IFieldsInfo, IRowEvents, IFeatureEdit,
                     IRelatedObjectEvents, IFeatureDraw, IFeatureDrawSetup, IFeatureSetup, IFeatureEditSupport,
                     ISetEditRollback, IFeatureProject, IShapeChangedInfo> {
public:
    static constexpr const CLSID& kClsid = CLSID_Feature;
    static constexpr const WCHAR* kTypeName = nullptr;
    static constexpr bool kAggregatable = true;

    Feature() = default;
    Feature(TableBase* owner, ITable* table, std::shared_ptr<RowData> data) : RowBase(owner, table, std::move(data)) {}

    HRESULT STDMETHODCALLTYPE get_ShapeCopy(IGeometry** shape) override {
        if (!shape) return E_POINTER;
        *shape = nullptr;
        ComPtr<IGeometry> held = Shape();
        if (!held) return S_OK;
        // The caller may change this copy freely; the row takes it over only when it is put back
        // with putref_Shape.
        ComPtr<IGeometry> copy = CopyOf(held.get());
        return copy.CopyTo(shape);
    }
    // Hands out the very geometry the row holds, so a change made to it in place reaches the row
    // unmarked. The edits below work on a copy and put it back instead.
    HRESULT STDMETHODCALLTYPE get_Shape(IGeometry** shape) override { return Shape().CopyTo(shape); }
    HRESULT STDMETHODCALLTYPE putref_Shape(IGeometry* shape) override {
        if (!owner_) return E_UNEXPECTED;
        LONG at = owner_->ShapeFieldIndex();
        if (at < 0) return E_FAIL;
        Variant v;
        if (shape) v = Variant(static_cast<IUnknown*>(shape));
        else v.vt = VT_NULL;
        return PutValue(at, v, true);
    }
    HRESULT STDMETHODCALLTYPE get_Extent(IEnvelope** extent) override {
        if (!extent) return E_POINTER;
        *extent = nullptr;
        ComPtr<IGeometry> held = Shape();
        // A feature without a shape answers S_OK with a null envelope.
        return held ? held->get_Envelope(extent) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FeatureType(keloFeatureType* type) override {
        if (!type) return E_POINTER;
        ComPtr<IFeatureClass> fc = table_.As<IFeatureClass>();
        *type = keloFTSimple;
        return fc ? fc->get_FeatureType(type) : S_OK;
    }

    // IFieldsInfo
    HRESULT STDMETHODCALLTYPE get_ValueChanged(LONG index, VARIANT_BOOL* changed) override {
        if (!changed) return E_POINTER;
        *changed = VARIANT_FALSE;
        if (!owner_) return E_UNEXPECTED;
        if (!ValidIndex(index)) return E_INVALIDARG;
        return AnswerFlag(changed, changed_[size_t(index)]);
    }

    // IRowEvents: the database's feature has nothing to do.
    HRESULT STDMETHODCALLTYPE OnNew() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDelete() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInitialize() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnValidate() override { return S_OK; }

    // IRowEdit / IFeatureEdit: the set edits (see platform/data_workspace.h).
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE MoveSet(ISet* set, IUnknown* vector) override {
        if (!set || !vector) return E_POINTER;
        // The call is logged before anything moves, so the text shows the set as it was. A failure
        // from the log refuses the edit with nothing changed.
        HRESULT hr = Log("MoveSet", KdataSetText(set) + " " + KdataVectorText(vector));
        if (FAILED(hr)) return hr;
        ComPtr<ILine> line = QueryAs<ILine>(vector);
        // The missing line is reported for each shape and not up front, so a set made up only of
        // custom features still gets its vector handed on as given.
        return EditSet(set, [&](ITransform2D* shape) { return line ? shape->MoveVector(line.get()) : E_INVALIDARG; },
                       [&](IFeatureEdit* edit, ISet* group) { return edit->MoveSet(group, vector); });
    }
    HRESULT STDMETHODCALLTYPE RotateSet(ISet* set, IPoint* origin, double angle) override {
        if (!set) return E_POINTER;
        HRESULT hr = Log("RotateSet", KdataSetText(set) + " " + KdataPointText(origin) + " " + KdataNumber(angle));
        if (FAILED(hr)) return hr;
        return EditSet(set, [&](ITransform2D* shape) { return shape->Rotate(origin, angle); },
                       [&](IFeatureEdit* edit, ISet* group) { return edit->RotateSet(group, origin, angle); });
    }
    KELO_RESERVED_BODY(7)
    KELO_RESERVED_BODY(8)

    // IFeatureEditSupport
    HRESULT STDMETHODCALLTYPE SnapGeometry(IGeometry* geometry) override {
        HRESULT hr = Log("SnapGeometry", KdataGeometryText(geometry));
        if (FAILED(hr) || !geometry) return hr;
        WorkspaceState* workspace = owner_ ? owner_->Workspace() : nullptr;
        // With no offset the geometry is left alone and need not support transforming; otherwise
        // it is moved in place by the two distances of the workspace.
        if (!workspace || (workspace->snapDx == 0 && workspace->snapDy == 0)) return S_OK;
        ComPtr<ITransform2D> move = QueryAs<ITransform2D>(geometry);
        return move ? move->Move(workspace->snapDx, workspace->snapDy) : E_NOINTERFACE;
    }
    KELO_RESERVED_BODY(5)
    KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(9)
    KELO_RESERVED_BODY(10)
    HRESULT STDMETHODCALLTYPE CheckSet(ISet* set, SHORT* flag) override {
        if (!flag) return E_POINTER;
        *flag = 0;
        if (!set) return E_POINTER;
        HRESULT hr = Log("CheckSet", KdataSetText(set));
        if (FAILED(hr)) {
            // A refused check drops the earlier snapshot, so a Rollback after it restores nothing.
            // The flag then comes from the workspace.
            kept_.clear();
            WorkspaceState* workspace = owner_ ? owner_->Workspace() : nullptr;
            *flag = workspace ? workspace->checkFlag : 0;
            return hr;
        }
        return GuardAlloc([&] {
            std::vector<Kept> kept;
            ComPtr<IUnknown> member;
            set->Reset();
            while (set->Next(&member) == S_OK) {
                if (Feature* f = ImplementationOf<Feature>(member.get())) {
                    // Values and marks are copied together, since restoring one without the other
                    // would make get_ValueChanged disagree with the row. Members that are not
                    // backed by a Feature are not recorded.
                    kept.push_back(Kept{f->alive_, f->values_, f->changed_});
                    // Gives back the reference that came with the lookup; member still keeps the
                    // feature alive for the rest of this turn.
                    f->RootUnknown()->Release();
                }
                member.Reset();
            }
            set->Reset();
            // Replaced only after the whole walk, so running out of memory leaves the earlier
            // snapshot and a flag of 0.
            kept_ = std::move(kept);
            *flag = -1;
            return S_OK;
        });
    }

    // ISetEditRollback
    KELO_RESERVED_BODY(11)
    KELO_RESERVED_BODY(12)
    HRESULT STDMETHODCALLTYPE Rollback() override {
        HRESULT hr = Log("Rollback", "");
        if (FAILED(hr)) return hr;
        // Taken out first, so a second Rollback without a new CheckSet has nothing to restore.
        std::vector<Kept> kept = std::move(kept_);
        kept_.clear();
        for (Kept& k : kept) {
            std::shared_ptr<Feature*> alive = k.feature.lock();
            // The feature has been destroyed since the check, so there is nothing to put back. For
            // the others only the row object is restored: values already committed by Store stay
            // in the table.
            if (!alive) continue;
            (*alive)->values_ = std::move(k.values);
            (*alive)->changed_ = std::move(k.changed);
        }
        return S_OK;
    }

    // IFeatureProject: the shape, projected.
    HRESULT STDMETHODCALLTYPE Project(ISpatialReference* reference) override {
        if (!reference) return E_POINTER;
        HRESULT hr = Log("Project", "");
        if (FAILED(hr)) return hr;
        ComPtr<IGeometry> held = Shape();
        if (!held) return S_OK;
        // Projecting a copy keeps the row's shape whole if the projection fails; putting it back
        // marks the field as changed.
        ComPtr<IGeometry> copy = CopyOf(held.get());
        if (!copy) return E_OUTOFMEMORY;
        hr = copy->Project(reference);
        return FAILED(hr) ? hr : putref_Shape(copy.get());
    }

    // IShapeChangedInfo
    HRESULT STDMETHODCALLTYPE get_ShapeChanged(VARIANT_BOOL* changed) override {
        if (!changed) return E_POINTER;
        *changed = VARIANT_FALSE;
        if (!owner_) return E_UNEXPECTED;
        // With no shape field the index is negative, and get_ValueChanged answers E_INVALIDARG.
        return get_ValueChanged(owner_->ShapeFieldIndex(), changed);
    }

    // IRelatedObjectEvents: ignored.
    HRESULT STDMETHODCALLTYPE RelatedObjectChanged(IRelationshipClass*, IObject*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RelatedObjectSetMoved(IRelationshipClass*, ISet*, IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RelatedObjectMoved(IRelationshipClass*, IObject*, IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RelatedObjectSetRotated(IRelationshipClass*, ISet*, IPoint*, double) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RelatedObjectRotated(IRelationshipClass*, IObject*, IPoint*, double) override {
        return S_OK;
    }

    // IFeatureDraw: the shape, by the display call of its kind, with the
    // symbol given; keeps the invalid area.
    HRESULT STDMETHODCALLTYPE Draw(LONG, IDisplay* display, ISymbol* symbol, VARIANT_BOOL, IGeometry*, LONG) override {
        if (!display) return E_POINTER;
        ComPtr<IGeometry> shape = Shape();
        if (!shape) return S_OK;
        HRESULT hr = display->SetSymbol(symbol);
        if (FAILED(hr)) return hr;
        // Stays at this value if the type cannot be read, in which case the shape is drawn as a
        // polyline by the default branch.
        keloGeometryType type = keloGeometryNull;
        shape->get_GeometryType(&type);
        switch (type) {
        case keloGeometryPolygon:
        case keloGeometryRing:
        case keloGeometryEnvelope:
            return display->DrawPolygon(shape.get());
        case keloGeometryPoint:
        case keloGeometryMultipoint:
            return display->DrawPoint(shape.get());
        default:
            return display->DrawPolyline(shape.get());
        }
    }
    HRESULT STDMETHODCALLTYPE put_InvalidArea(IInvalidArea* area) override {
        invalidArea_.Reset(area);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_InvalidArea(IInvalidArea** area) override { return invalidArea_.CopyTo(area); }

    // IFeatureDrawSetup
    HRESULT STDMETHODCALLTYPE putref_InnerInvalidArea(IInvalidArea* area) override { return put_InvalidArea(area); }

    // IFeatureSetup
    HRESULT STDMETHODCALLTYPE Bind(IFeatureClass* featureClass, LONG oid, VARIANT_BOOL isNew) override {
        // A feature is bound once, since its values and marks belong to a single row. After a
        // failed Attach owner_ is still null, so binding can be tried again.
        if (owner_) return E_UNEXPECTED;
        TableBase* owner = TableOf(featureClass);
        ComPtr<ITable> table = QueryAs<ITable>(featureClass);
        if (!owner || !table || owner->ShapeFieldIndex() < 0) return E_INVALIDARG;
        return GuardAlloc([&] {
            // The owner supplies the data, which is how the row staged by NewRowObject gets into a
            // custom feature although Bind only carries an id.
            std::shared_ptr<RowData> data = owner->RowToBind(oid);
            if (!data) {
                // An id the table does not know is accepted only for a new row, which starts with
                // no values and so reads as null in every field.
                if (!isNew) return E_FAIL;
                data = std::make_shared<RowData>();
                data->oid = oid;
            }
            return Attach(owner, table.get(), std::move(data));
        });
    }

private:
    // A member's values as CheckSet found them; the member is not held (it
    // may hold this feature), only watched.
    struct Kept {
        std::weak_ptr<Feature*> feature;
        std::vector<Variant> values;
        std::vector<bool> changed;
    };

    HRESULT Log(const char* call, const std::string& arguments) {
        return KdataEditCall(owner_, call, KdataRowName(Self()) + (arguments.empty() ? "" : " " + arguments));
    }

    // Hands each class of custom features (but this feature's own) its
    // members as one set, through its first member's IFeatureEdit; changes
    // the shape of every other feature of the set.
    template <class ChangeShape, class HandOver>
    HRESULT EditSet(ISet* set, ChangeShape changeShape, HandOver handOver) {
        return GuardAlloc([&]() -> HRESULT {
            struct Group {
                TableBase* table;
                ComPtr<IFeatureEdit> first;
                ComPtr<ISet> members;
            };
            // Take a set of A1, B1, A2 and B2, called on A1, with B a custom class. A1 and A2 are
            // changed during the walk; B1 and B2 are gathered in one group and handed to B1 after
            // it.
            std::vector<Group> groups;
            HRESULT hr = set->Reset();
            ComPtr<IUnknown> member;
            while (SUCCEEDED(hr) && set->Next(&member) == S_OK) {
                // Moving leaves member empty, so each call of Next writes into a cleared pointer.
                ComPtr<IUnknown> m = std::move(member);
                ComPtr<IRow> row = m.As<IRow>();
                ComPtr<ITable> table;
                if (row) row->get_Table(&table);
                TableBase* owner = TableOf(table.get());
                // Members of this feature's own class are changed directly. Handing them over too
                // could send a custom feature that passes the call to its inner feature round in
                // circles.
                if (owner && owner != owner_ && owner->CustomFeatures()) {
                    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.table == owner; });
                    if (g == groups.end()) {
                        Group made{owner, m.As<IFeatureEdit>(), {}};
                        hr = TsCreateInstance(CLSID_RowEditHelper, nullptr, CLSCTX_ALL, IID_ISetData,
                                              made.members.out());
                        if (FAILED(hr)) break;
                        groups.push_back(std::move(made));
                        g = groups.end() - 1;
                    }
                    hr = g->members->Add(m.get());
                    continue;
                }
                ComPtr<IFeature> feature = m.As<IFeature>();
                ComPtr<IGeometry> shape;
                // Members without a shape are passed over and do not fail the edit.
                if (!feature || FAILED(feature->get_ShapeCopy(&shape)) || !shape) continue;
                ComPtr<ITransform2D> transform = shape.As<ITransform2D>();
                hr = transform ? changeShape(transform.get()) : E_NOINTERFACE;
                // The changed copy goes in through the member's own putref_Shape, so a custom
                // feature can see it. Nothing is stored here; that is left to the caller.
                if (SUCCEEDED(hr)) hr = feature->putref_Shape(shape.get());
            }
            set->Reset();
            for (Group& g : groups) {
                // After a failure no further group is handed over, but shapes already changed stay
                // changed. Rollback can put them back if CheckSet was called before the edit.
                if (FAILED(hr)) break;
                hr = g.first ? handOver(g.first.get(), g.members.get()) : E_NOINTERFACE;
            }
            return hr;
        });
    }

    ComPtr<IGeometry> Shape() {
        // Null is the common answer for an unbound feature, a class without a shape field and an
        // empty shape, and callers treat all three alike.
        if (!owner_) return {};
        LONG at = owner_->ShapeFieldIndex();
        if (!ValidIndex(at)) return {};
        const Variant& v = values_[size_t(at)];
        if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return {};
        return QueryAs<IGeometry>(v.punkVal);
    }

    ComPtr<IInvalidArea> invalidArea_;
    std::vector<Kept> kept_;  // what the last CheckSet found
    // Expires with this object, so that what others keep of it can tell.
    std::shared_ptr<Feature*> alive_ = std::make_shared<Feature*>(this);
};

const Classes<Feature> registered;

}  // namespace

HRESULT NewRowObject(TableBase* owner, ITable* table, const std::shared_ptr<RowData>& data, bool feature,
                     IRow** row, REFCLSID featureClass) {
    if (!row) return E_POINTER;
    *row = nullptr;
    if (!feature) return Row::Create(IID_IRow, reinterpret_cast<void**>(row), owner, table, data);
    // A null class identifier means that no custom class is wanted, so it is treated like the
    // identifier of Feature itself.
    if (featureClass == GUID_NULL || featureClass == CLSID_Feature)
        return Feature::Create(IID_IRow, reinterpret_cast<void**>(row), owner, table, data);
    // A custom feature binds its inner feature through IFeatureSetup.
    ComPtr<IUnknown> object;
    HRESULT hr = TsCreateInstance(featureClass, nullptr, CLSCTX_ALL, IID_IUnknown, object.out());
    if (FAILED(hr)) return hr;
    ComPtr<IFeatureSetup> setup = object.As<IFeatureSetup>();
    ComPtr<IFeatureClass> fc = QueryAs<IFeatureClass>(table);
    if (!setup || !fc) return E_NOINTERFACE;
    // Staged only around Bind, because a new row is not in the table yet and could not be found by
    // its id. It is withdrawn before the result is looked at, so a failed Bind leaves nothing
    // behind for the next one.
    owner->Stage(data);
    hr = setup->Bind(fc.get(), data->oid, data->stored ? VARIANT_FALSE : VARIANT_TRUE);
    owner->Stage(nullptr);
    if (FAILED(hr)) return hr;
    // The row is asked of the outer object, so the caller's calls reach the custom feature first.
    // The local reference goes when this function returns, and the caller's own remains.
    return object->QueryInterface(IID_IRow, reinterpret_cast<void**>(row));
}

}  // namespace ksys
