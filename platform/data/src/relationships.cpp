// Relationship classes and their enumerator (see
// platform/data_relationships.h).
#include <set>

#include "internal.h"
#include "relationship_events.h"
#include "workspace_links.h"

namespace ksys {
namespace {

// Links the rows of two object classes, by a key field of the origin matched to a foreign key
// field of the destination and by explicit pairs. A relationship class is filled through its setup
// interface, which also keeps it listed with the tables at its ends, and then finds related
// objects on request. Each instance stands in Live() for its whole life; once a row is stored,
// that list is walked so that each instance can notify the destination's class extension or the
// related rows. The free functions create such classes, write subtype codes and defaults, and
// build enumerators.
class RelationshipClass;
// Every live relationship class, in the order made: what a stored row's
// events go through (the tables list them too, but only by role).
std::vector<RelationshipClass*>& Live() {
    // A local static is built on first use, whatever the order in which other static objects are
    // constructed. The pointers hold no reference: the constructor of RelationshipClass adds its
    // entry and the destructor takes it out.
    static std::vector<RelationshipClass*> live;
    return live;
}

// ---------------------------------------------------------------- enumerator
class RelationshipEnum final : public ComObject<RelationshipEnum, IEnumRelationshipClass> {
public:
    // The list is taken by value and holds references, so the enumeration is a snapshot that later
    // changes to the caller's list do not reach.
    explicit RelationshipEnum(std::vector<ComPtr<IRelationshipClass>> items) : items_(std::move(items)) {}

    HRESULT STDMETHODCALLTYPE Next(IRelationshipClass** relationship) override {
        if (!relationship) return E_POINTER;
        *relationship = nullptr;
        if (at_ >= items_.size()) return S_FALSE;
        // The position moves on before the copy. With two items, the third call finds at_ at 2 and
        // answers S_FALSE with a null pointer, until Reset.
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

// A relationship as CreateRelationship hands it out.
class Relationship final : public ComObject<Relationship, IRelationship> {
public:
    Relationship(IObject* origin, IObject* destination) : origin_(origin), destination_(destination) {}
    HRESULT STDMETHODCALLTYPE get_OriginObject(IObject** origin) override { return origin_.CopyTo(origin); }
    HRESULT STDMETHODCALLTYPE get_DestinationObject(IObject** destination) override {
        return destination_.CopyTo(destination);
    }

private:
    ComPtr<IObject> origin_, destination_;
};

// The value of a named field of a row as text (false: no such field, a
// null value or one that is no text).
bool KeyOf(IRow* row, const String& field, String* key) {
    ComPtr<IFields> fields;
    // Starts at -1, so a field that is not found means no key, whether FindField fails or merely
    // leaves the index negative.
    LONG at = -1;
    BString name(field.c_str());
    if (!row || FAILED(row->get_Fields(&fields)) || !fields || FAILED(fields->FindField(name, &at)) || at < 0)
        return false;
    Variant v;
    if (FAILED(row->get_Value(at, &v)) || v.vt == VT_NULL || v.vt == VT_EMPTY) return false;
    // Keys are compared as text, so fields of different types can match: the number 12 in one
    // table and the string 12 in the other give the same key.
    return KdataValueText(v, key);
}

ComPtr<ITable> TableOfRow(IRow* row) {
    ComPtr<ITable> table;
    if (row) row->get_Table(&table);
    return table;
}

LONG OidOf(IRow* row) {
    // An id of -1 stands for no object id, which is also the answer for a null row.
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
        // The map interface is refused until put_IsMapRelate has turned the flag on, so
        // QueryInterface itself tells callers whether this is a relate of a map. That is why
        // get_IsMapRelate can answer a fixed true.
        if (ppv && riid == IID_IMapRelationshipClass && !mapRelate_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Base::QueryInterface(riid, ppv);
    }

    // IRelationshipClass
    HRESULT STDMETHODCALLTYPE get_OriginPrimaryKey(BSTR* name) override { return CopyText(originPrimary_, name); }
    HRESULT STDMETHODCALLTYPE get_OriginForeignKey(BSTR* name) override { return CopyText(originForeign_, name); }
    // Both destination keys are answered as empty text, since two names describe the whole match:
    // originPrimary_ is a field of the origin class and originForeign_ a field of the destination
    // class.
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
    HRESULT STDMETHODCALLTYPE CreateRelationship(IObject* origin, IObject* destination,
                                                 IUnknown** relationship) override {
        if (relationship) *relationship = nullptr;
        if (!origin || !destination) return E_POINTER;
        // The order of the arguments matters: a swapped pair is refused, unless the same class
        // stands at both ends.
        if (!KsysSameObject(TableOfRow(origin).get(), origin_.get()) ||
            !KsysSameObject(TableOfRow(destination).get(), destination_.get()))
            return E_INVALIDARG;
        return GuardAlloc([&] {
            // The origin's key, as it is, into the destination's foreign key.
            ComPtr<IFields> fields;
            LONG from = -1, to = -1;
            BString primary(originPrimary_.c_str()), foreign(originForeign_.c_str());
            if (FAILED(origin->get_Fields(&fields)) || !fields || FAILED(fields->FindField(primary, &from)) || from < 0)
                return E_FAIL;
            // Emptied before it is used again, so the null check after the second get_Fields
            // cannot pass on the origin's fields.
            fields.Reset();
            if (FAILED(destination->get_Fields(&fields)) || !fields || FAILED(fields->FindField(foreign, &to)) || to < 0)
                return E_FAIL;
            Variant key;
            HRESULT hr = origin->get_Value(from, &key);
            // This only changes the destination object, and nothing here stores it. The caller has
            // to call Store before a search through the table's rows can find the link.
            if (SUCCEEDED(hr)) hr = destination->put_Value(to, key);
            // The relationship object is optional: with a null pointer the key is still written
            // and the result of that write is returned.
            if (FAILED(hr) || !relationship) return hr;
            return Relationship::Create(IID_IUnknown, reinterpret_cast<void**>(relationship), origin, destination);
        });
    }
    HRESULT STDMETHODCALLTYPE get_LinkFlag(VARIANT_BOOL* linked) override { return AnswerFlag(linked, link_); }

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
        // Success with a null workspace, so a caller has to test the pointer and not just the
        // result.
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
        // The flag decides whether the tables list this object, so their lists are brought up to
        // date at once.
        Relist();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddRelationship(IObject* origin, IObject* destination) override {
        if (!origin || !destination) return E_POINTER;
        return GuardAlloc([&] {
            // The pair holds references to both objects. Tables are not compared here: Related
            // does that on each query, and it also drops a partner that turns up twice.
            pairs_.emplace_back(ComPtr<IObject>(origin), ComPtr<IObject>(destination));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_LinkFlag(VARIANT_BOOL linked) override {
        link_ = linked != VARIANT_FALSE;
        return S_OK;
    }

    RelationshipClass() { Live().push_back(this); }
    ~RelationshipClass() override {
        std::vector<RelationshipClass*>& live = Live();
        // Removing by shifting keeps the remaining entries in the order they were made, which is
        // the order in which events are sent.
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
        // Done in the destructor body because origin_ and destination_ are released only after it,
        // so both ends can still be reached here.
        if (TableBase* t = TableOf(origin_.get())) t->Unlist(this);
        if (TableBase* t = TableOf(destination_.get())) t->Unlist(this);
    }

    HRESULT End(ComPtr<IObjectClass>& end, IObjectClass* value, keloRelRole) {
        // The old table must be unlisted before the pointer is replaced, as Relist only reaches
        // the new ends. Unlist takes no role, so with one class at both ends the other role's
        // entry may go too; Relist puts it back.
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
            // Unlisting first keeps repeated calls from piling up entries. For a relate of a map
            // it is the only step, which takes the object off the table.
            t->Unlist(this);
            if (!mapRelate_) t->Enlist(this, keloRelRoleOrigin);
        }
        if (TableBase* t = TableOf(destination_.get())) {
            // With one class at both ends this second Unlist is skipped, because it would take
            // away the origin entry made just above.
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
        // When the class stands at both ends both flags are true and the origin side wins: the
        // object is treated as an origin and its destinations are looked for.
        IObjectClass* other = atOrigin ? destination_.get() : origin_.get();
        // Object ids already in the result, shared by the two passes below, so a row that matches
        // by key and is also paired explicitly appears once.
        std::set<LONG> added;
        // Rows whose key matches this object's key.
        String key;
        // An origin looks for its originPrimary_ value in the originForeign_ field of the other
        // rows, and a destination does the reverse. A destination whose foreign key is 7 thus
        // finds the origins whose primary key is 7.
        const String& ownKey = atOrigin ? originPrimary_ : originForeign_;
        const String& otherKey = atOrigin ? originForeign_ : originPrimary_;
        TableBase* t = TableOf(other);
        ComPtr<ITable> otherTable = QueryAs<ITable>(other);
        // An object whose key is null or cannot be read skips this pass, so null keys do not match
        // one another. The explicit pairs below can still give results.
        if (t && otherTable && KeyOf(object, ownKey, &key)) {
            // There is no index behind this: each query makes a row object for every row of the
            // other table, so its cost grows with that table. A row that cannot be made or has no
            // key is passed over.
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
            // Compared by table and object id and not by pointer, so that another row object for
            // the same row finds its pairs as well.
            if (!KsysSameObject(TableOfRow(self).get(), table.get()) || OidOf(self) != oid) continue;
            if (added.insert(OidOf(partner)).second) set->Add(partner);
        }
        return set.CopyTo(related);
    }

public:
    // The events of a stored row of the origin table (see
    // platform/data_relationships.h).
    void AfterStore(TableBase* owner, IObject* object, bool created) {
        // Only stores in the origin table are announced. A store in the destination table, or a
        // relate of a map, ends here.
        if (mapRelate_ || TableOf(origin_.get()) != owner) return;
        TableBase* destination = TableOf(destination_.get());
        ComPtr<IUnknown> extension = destination ? destination->Extension() : ComPtr<IUnknown>();
        // A new row is reported to the destination's class extension alone; the related rows are
        // not searched or told.
        if (created) {
            if (ComPtr<IRelatedObjectClassEvents> events = extension.As<IRelatedObjectClassEvents>())
                events->RelatedObjectCreated(this, object);
            return;
        }
        // Starts as yes, so an extension without the confirming interface lets the events go out.
        // A failed confirmation counts as no.
        VARIANT_BOOL send = VARIANT_TRUE;
        if (ComPtr<IConfirmSendRelatedObjectEvents> confirm = extension.As<IConfirmSendRelatedObjectEvents>())
            if (FAILED(confirm->ConfirmSendRelatedObjectChanged(this, object, &send))) send = VARIANT_FALSE;
        if (send != VARIANT_TRUE) return;
        ComPtr<ISet> related;
        if (FAILED(GetObjectsRelatedToObject(object, &related)) || !related) return;
        // The set keeps a position that Next advances, so the walk has to begin from a known
        // start.
        related->Reset();
        for (;;) {
            ComPtr<IUnknown> member;
            if (related->Next(&member) != S_OK || !member) break;
            // Members without the event interface are skipped, and what the others answer is
            // dropped: the row has already been stored by now.
            if (ComPtr<IRelatedObjectEvents> events = member.As<IRelatedObjectEvents>())
                events->RelatedObjectChanged(this, object);
        }
    }

private:
    // Despite its name, originForeign_ is looked up among the fields of the destination class,
    // where it holds the origin's key value.
    String name_, originPrimary_, originForeign_, forward_, backward_;
    LONG id_ = -1;
    bool link_ = false;
    keloRelCardinality cardinality_ = keloRelCardinalityOneToMany;
    bool skip_ = false;
    bool mapRelate_ = false;
    ComPtr<IObjectClass> origin_, destination_;
    // Always origin first, destination second; Related picks its own side by that order.
    std::vector<std::pair<ComPtr<IObject>, ComPtr<IObject>>> pairs_;
};

const Classes<RelationshipClass> registered;

// The string of a text that may be null.
String Named(BSTR text) { return text ? TextOf(text) : String(); }

}  // namespace

void KdataRelationshipsAfterStore(TableBase* owner, IUnknown* row, bool created) {
    ComPtr<IObject> object = QueryAs<IObject>(row);
    if (!owner || !object) return;
    // Running out of memory just ends the events: the row is stored already, and this function has
    // no result to report it with.
    try {
        // A copy: an event may make or drop relationship classes.
        std::vector<ComPtr<IRelationshipClass>> classes;
        // The references keep each class alive while events run. A class made by an event is not
        // in the copy and hears nothing of this store.
        for (RelationshipClass* r : Live()) classes.emplace_back(static_cast<IRelationshipClass*>(r));
        // The downcast holds because every pointer in the copy was taken from Live(), which
        // contains nothing but RelationshipClass objects.
        for (const ComPtr<IRelationshipClass>& r : classes)
            static_cast<RelationshipClass*>(r.get())->AfterStore(owner, object.get(), created);
    } catch (const std::bad_alloc&) {
    }
}

HRESULT KdataCreateRelationshipClass(BSTR name, IObjectClass* origin, IObjectClass* destination,
                                     VARIANT_BOOL linkFlag, BSTR originPrimaryKey, BSTR destinationForeignKey,
                                     IRelationshipClass** created) {
    if (!created) return E_POINTER;
    *created = nullptr;
    if (!origin || !destination) return E_POINTER;
    ComPtr<IRelationshipClassSetup> setup;
    HRESULT hr = RelationshipClass::Create(IID_IRelationshipClassSetup, setup.out());
    if (FAILED(hr)) return hr;
    BString n(Named(name).c_str()), primary(Named(originPrimaryKey).c_str()),
        foreign(Named(destinationForeignKey).c_str());
    hr = setup->put_Name(n);
    // Each step runs only if the one before succeeded. On a failure setup releases the unfinished
    // class, whose destructor takes it off the tables again.
    if (SUCCEEDED(hr)) hr = setup->putref_OriginClass(origin);
    if (SUCCEEDED(hr)) hr = setup->putref_DestinationClass(destination);
    if (SUCCEEDED(hr)) hr = setup->put_OriginPrimaryKey(primary);
    // The destination's foreign key goes into the origin foreign key slot, because that is the
    // name under which this class keeps the destination's field.
    if (SUCCEEDED(hr)) hr = setup->put_OriginForeignKey(foreign);
    if (SUCCEEDED(hr)) hr = setup->put_LinkFlag(linkFlag);
    if (FAILED(hr)) return hr;
    // The new interface pointer carries its own reference, so the class outlives setup when this
    // function returns.
    return setup->QueryInterface(IID_IRelationshipClass, reinterpret_cast<void**>(created));
}

HRESULT KdataPutSubtypeCode(TableBase* owner, IUnknown* row, LONG code) {
    ComPtr<IRowBuffer> buffer = QueryAs<IRowBuffer>(row);
    if (!owner || !buffer) return E_UNEXPECTED;
    LONG at = owner->SubtypeFieldIndex();
    if (at < 0) return S_FALSE;
    return buffer->put_Value(at, Variant(LONG(code)));
}

HRESULT KdataInitDefaultValues(TableBase* owner, IUnknown* row) {
    ComPtr<IRow> r = QueryAs<IRow>(row);
    if (!owner || !r) return E_UNEXPECTED;
    ComPtr<ITable> table;
    r->get_Table(&table);
    ComPtr<ITableSubtypes> subtypes = QueryAs<ITableSubtypes>(table.get());
    LONG code = -1;
    bool hasCode = false;
    // The code is read from the row as it stands, so a subtype has to be put before the defaults
    // are asked for. S_FALSE is a success code that means no subtype, hence the test for S_OK.
    if (ComPtr<IRelationshipClassLink> link = QueryAs<IRelationshipClassLink>(row))
        hasCode = link->get_SubtypeCode(&code) == S_OK;
    ComPtr<IFields> fields = owner->FieldList();
    LONG count = owner->FieldCount();
    for (LONG i = 0; i < count; ++i) {
        if (i == owner->OIDFieldIndex() || i == owner->ShapeFieldIndex()) continue;
        Variant current;
        // Only empty fields are filled, so values put earlier survive and a second call does not
        // overwrite them.
        if (FAILED(r->get_Value(i, &current)) || (current.vt != VT_NULL && current.vt != VT_EMPTY)) continue;
        ComPtr<IField> field;
        BString fieldName;
        if (!fields || FAILED(fields->get_Field(i, &field)) || !field || FAILED(field->get_Name(&fieldName))) continue;
        // The subtype's default first, then the field's own.
        Variant value;
        // Anything but S_OK from the subtype falls through to the field. If subtype 2 has default
        // 5 and the field's own default is 1, a row of subtype 2 gets 5; where the subtype has
        // none, it gets 1.
        if (!(subtypes && hasCode && subtypes->get_DefaultValue(code, fieldName, &value) == S_OK))
            if (FAILED(field->get_DefaultValue(&value))) continue;
        if (value.vt == VT_NULL || value.vt == VT_EMPTY) continue;
        HRESULT hr = r->put_Value(i, value);
        // The first refused write ends the work; fields before it keep the defaults they were
        // given.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

extern "C" KDATA_API HRESULT KdataNewRelationshipEnum(IRelationshipClass* const* classes, LONG count,
                                                     IEnumRelationshipClass** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (count < 0 || (count > 0 && !classes)) return E_INVALIDARG;
    return GuardAlloc([&] {
        std::vector<ComPtr<IRelationshipClass>> items;
        // Null entries are left out, so the enumerator may hold fewer items than count and does
        // not hand out null with S_OK. A count of zero gives an empty enumerator, even with a null
        // array.
        for (LONG i = 0; i < count; ++i)
            if (classes[i]) items.emplace_back(classes[i]);
        return RelationshipEnum::Create(IID_IEnumRelationshipClass, reinterpret_cast<void**>(out), std::move(items));
    });
}

}  // namespace ksys
