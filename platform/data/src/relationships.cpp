// Relationship classes and their enumerator (see
// platform/data_relationships.h).
#include <set>

#include "internal.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- enumerator
class RelationshipEnum final : public ComObject<RelationshipEnum, IEnumRelationshipClass> {
public:
    explicit RelationshipEnum(std::vector<ComPtr<IRelationshipClass>> items) : items_(std::move(items)) {}

    HRESULT STDMETHODCALLTYPE Next(IRelationshipClass** relationship) override {
        if (!relationship) return E_POINTER;
        *relationship = nullptr;
        if (at_ >= items_.size()) return S_FALSE;
        return items_[at_++].CopyTo(relationship);
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        at_ = 0;
        return S_OK;
    }

private:
    std::vector<ComPtr<IRelationshipClass>> items_;
    size_t at_ = 0;
};

// The value of a named field of a row as text (false: no such field, a
// null value or one that is no text).
bool KeyOf(IRow* row, const String& field, String* key) {
    ComPtr<IFields> fields;
    LONG at = -1;
    BString name(field.c_str());
    if (!row || FAILED(row->get_Fields(&fields)) || !fields || FAILED(fields->FindField(name, &at)) || at < 0)
        return false;
    Variant v;
    if (FAILED(row->get_Value(at, &v)) || v.vt == VT_NULL || v.vt == VT_EMPTY) return false;
    return KdataValueText(v, key);
}

ComPtr<ITable> TableOfRow(IRow* row) {
    ComPtr<ITable> table;
    if (row) row->get_Table(&table);
    return table;
}

LONG OidOf(IRow* row) {
    LONG oid = -1;
    if (row) row->get_OID(&oid);
    return oid;
}

// ---------------------------------------------------------------- relationship class
class RelationshipClass final
    : public ComObject<RelationshipClass, IRelationshipClass, IRelatedRowSource, IMapRelationshipClass, IDataset,
                       IRelationshipClassSetup> {
    using Base = ComObject<RelationshipClass, IRelationshipClass, IRelatedRowSource, IMapRelationshipClass, IDataset,
                           IRelationshipClassSetup>;

public:
    static constexpr const CLSID& kClsid = CLSID_RelationshipClass;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IMapRelationshipClass && !mapRelate_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Base::QueryInterface(riid, ppv);
    }

    // IRelationshipClass
    HRESULT STDMETHODCALLTYPE get_OriginPrimaryKey(BSTR* name) override { return CopyText(originPrimary_, name); }
    HRESULT STDMETHODCALLTYPE get_OriginForeignKey(BSTR* name) override { return CopyText(originForeign_, name); }
    HRESULT STDMETHODCALLTYPE get_DestinationPrimaryKey(BSTR* name) override { return CopyText(String(), name); }
    HRESULT STDMETHODCALLTYPE get_DestinationForeignKey(BSTR* name) override { return CopyText(String(), name); }
    HRESULT STDMETHODCALLTYPE get_RelationshipClassID(LONG* id) override { return Answer(id, id_); }
    HRESULT STDMETHODCALLTYPE get_OriginClass(IObjectClass** origin) override { return origin_.CopyTo(origin); }
    HRESULT STDMETHODCALLTYPE get_DestinationClass(IObjectClass** destination) override {
        return destination_.CopyTo(destination);
    }
    HRESULT STDMETHODCALLTYPE get_Cardinality(keloRelCardinality* cardinality) override {
        return Answer(cardinality, cardinality_);
    }
    HRESULT STDMETHODCALLTYPE get_ForwardPathLabel(BSTR* label) override { return CopyText(forward_, label); }
    HRESULT STDMETHODCALLTYPE get_BackwardPathLabel(BSTR* label) override { return CopyText(backward_, label); }
    HRESULT STDMETHODCALLTYPE get_IsComposite(VARIANT_BOOL* v) override { return AnswerFlag(v, false); }
    HRESULT STDMETHODCALLTYPE get_IsAttributed(VARIANT_BOOL* v) override { return AnswerFlag(v, false); }
    HRESULT STDMETHODCALLTYPE GetObjectsRelatedToObject(IObject* object, ISet** related) override {
        if (!related) return E_POINTER;
        *related = nullptr;
        if (!object) return E_POINTER;
        return GuardAlloc([&] { return Related(object, related); });
    }

    // IRelatedRowSource (reserved slots 3 to 31 as above)
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11) KELO_RESERVED_BODY(12) KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14)
    KELO_RESERVED_BODY(15) KELO_RESERVED_BODY(16) KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(18)
    KELO_RESERVED_BODY(19) KELO_RESERVED_BODY(20) KELO_RESERVED_BODY(21) KELO_RESERVED_BODY(22)
    KELO_RESERVED_BODY(23) KELO_RESERVED_BODY(24) KELO_RESERVED_BODY(25) KELO_RESERVED_BODY(26)
    KELO_RESERVED_BODY(27) KELO_RESERVED_BODY(28) KELO_RESERVED_BODY(29) KELO_RESERVED_BODY(30)
    KELO_RESERVED_BODY(31)
    HRESULT STDMETHODCALLTYPE get_SkipInResults(VARIANT_BOOL* skip) override { return AnswerFlag(skip, skip_); }

    // IMapRelationshipClass
    HRESULT STDMETHODCALLTYPE get_IsMapRelate(VARIANT_BOOL* v) override { return AnswerFlag(v, true); }

    // IDataset
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE get_BrowseName(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE put_BrowseName(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Workspace(IUnknown** workspace) override {
        if (!workspace) return E_POINTER;
        *workspace = nullptr;
        return S_OK;
    }

    // IRelationshipClassSetup
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE putref_OriginClass(IObjectClass* origin) override {
        return End(origin_, origin, keloRelRoleOrigin);
    }
    HRESULT STDMETHODCALLTYPE putref_DestinationClass(IObjectClass* destination) override {
        return End(destination_, destination, keloRelRoleDestination);
    }
    HRESULT STDMETHODCALLTYPE put_OriginPrimaryKey(BSTR name) override { return PutText(&originPrimary_, name); }
    HRESULT STDMETHODCALLTYPE put_OriginForeignKey(BSTR name) override { return PutText(&originForeign_, name); }
    HRESULT STDMETHODCALLTYPE put_ForwardPathLabel(BSTR label) override { return PutText(&forward_, label); }
    HRESULT STDMETHODCALLTYPE put_BackwardPathLabel(BSTR label) override { return PutText(&backward_, label); }
    HRESULT STDMETHODCALLTYPE put_Cardinality(keloRelCardinality cardinality) override {
        cardinality_ = cardinality;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_RelationshipClassID(LONG id) override {
        id_ = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SkipInResults(VARIANT_BOOL skip) override {
        skip_ = skip != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsMapRelate(VARIANT_BOOL v) override {
        mapRelate_ = v != VARIANT_FALSE;
        Relist();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddRelationship(IObject* origin, IObject* destination) override {
        if (!origin || !destination) return E_POINTER;
        return GuardAlloc([&] {
            pairs_.emplace_back(ComPtr<IObject>(origin), ComPtr<IObject>(destination));
            return S_OK;
        });
    }

    ~RelationshipClass() override {
        if (TableBase* t = TableOf(origin_.get())) t->Unlist(this);
        if (TableBase* t = TableOf(destination_.get())) t->Unlist(this);
    }

    HRESULT End(ComPtr<IObjectClass>& end, IObjectClass* value, keloRelRole) {
        if (TableBase* t = TableOf(end.get())) t->Unlist(this);
        end.Reset(value);
        Relist();
        return S_OK;
    }
    // Lists the relationship with the tables at its ends; a relate of a map
    // belongs to the map, not to the tables. A class at both ends lists it
    // under each role.
    void Relist() {
        if (TableBase* t = TableOf(origin_.get())) {
            t->Unlist(this);
            if (!mapRelate_) t->Enlist(this, keloRelRoleOrigin);
        }
        if (TableBase* t = TableOf(destination_.get())) {
            if (!KsysSameObject(origin_.get(), destination_.get())) t->Unlist(this);
            if (!mapRelate_) t->Enlist(this, keloRelRoleDestination);
        }
    }

    HRESULT Related(IObject* object, ISet** related) {
        ComPtr<ISet> set;
        HRESULT hr = TsCreateInstance(CLSID_SetObject, nullptr, CLSCTX_ALL, IID_ISet, set.out());
        if (FAILED(hr)) return hr;
        ComPtr<ITable> table = TableOfRow(object);
        bool atOrigin = KsysSameObject(table.get(), origin_.get());
        bool atDestination = KsysSameObject(table.get(), destination_.get());
        if (!atOrigin && !atDestination) return E_INVALIDARG;
        IObjectClass* other = atOrigin ? destination_.get() : origin_.get();
        std::set<LONG> added;
        // Rows whose key matches this object's key.
        String key;
        const String& ownKey = atOrigin ? originPrimary_ : originForeign_;
        const String& otherKey = atOrigin ? originForeign_ : originPrimary_;
        TableBase* t = TableOf(other);
        ComPtr<ITable> otherTable = QueryAs<ITable>(other);
        if (t && otherTable && KeyOf(object, ownKey, &key)) {
            for (const auto& data : t->Rows()) {
                ComPtr<IRow> row;
                String rowKey;
                if (FAILED(t->RowObject(data, &row)) || !KeyOf(row.get(), otherKey, &rowKey) || rowKey != key) continue;
                if (added.insert(data->oid).second) set->Add(row.get());
            }
        }
        // Rows paired with this object explicitly.
        LONG oid = OidOf(object);
        for (auto& [o, d] : pairs_) {
            IObject* self = atOrigin ? o.get() : d.get();
            IObject* partner = atOrigin ? d.get() : o.get();
            if (!KsysSameObject(TableOfRow(self).get(), table.get()) || OidOf(self) != oid) continue;
            if (added.insert(OidOf(partner)).second) set->Add(partner);
        }
        return set.CopyTo(related);
    }

    String name_, originPrimary_, originForeign_, forward_, backward_;
    LONG id_ = -1;
    keloRelCardinality cardinality_ = keloRelCardinalityOneToMany;
    bool skip_ = false;
    bool mapRelate_ = false;
    ComPtr<IObjectClass> origin_, destination_;
    std::vector<std::pair<ComPtr<IObject>, ComPtr<IObject>>> pairs_;
};

const Classes<RelationshipClass> registered;

}  // namespace

extern "C" KDATA_API HRESULT KdataNewRelationshipEnum(IRelationshipClass* const* classes, LONG count,
                                                     IEnumRelationshipClass** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (count < 0 || (count > 0 && !classes)) return E_INVALIDARG;
    return GuardAlloc([&] {
        std::vector<ComPtr<IRelationshipClass>> items;
        for (LONG i = 0; i < count; ++i)
            if (classes[i]) items.emplace_back(classes[i]);
        return RelationshipEnum::Create(IID_IEnumRelationshipClass, reinterpret_cast<void**>(out), std::move(items));
    });
}

}  // namespace ksys
