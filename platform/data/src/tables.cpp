// Tables, object classes and feature classes (see platform/data_tables.h).
#include <algorithm>

#include "class_projection.h"
#include "internal.h"

namespace ksys {
namespace {

// Settings kept for one subtype code. Both lists are keyed by field name, compared without case,
// and searched from the front; a name appears at most once in each because putref_Domain and
// put_DefaultValue overwrite an entry they find.
struct Subtype {
    LONG code = 0;
    String name;
    // An entry with a null domain still counts as a match, so get_Domain stops at it and does not
    // go on to the field's own domain.
    std::vector<std::pair<String, ComPtr<IDomain>>> domains;
    std::vector<std::pair<String, Variant>> defaults;
};

// What a class extension is given: its class.
class ClassHelper final : public ComObject<ClassHelper, IClassHelper> {
public:
    explicit ClassHelper(IClass* objectClass) : class_(objectClass) {}
    HRESULT STDMETHODCALLTYPE get_Class(IClass** objectClass) override { return class_.CopyTo(objectClass); }

private:
    // A counted reference. An extension that keeps its helper therefore keeps the class alive,
    // while the class holds the extension; KdataCloseClass breaks that circle by letting the
    // extension go.
    ComPtr<IClass> class_;
};

// Common body of Table and FeatureClass; kFeature decides whether rows are made as features. An
// object starts empty with its own row store and is filled through ITableSetup, or Define points
// it at a ClassDefinition, whose rows and fields it then shares with the other objects opened from
// it. The store keeps RowData, and RowObject wraps that data when a caller asks for a row. Code
// that needs a workspace class tests def_.
template <class Derived, class ClassItf, bool kFeature>
class TableObject : public ComObject<Derived, ITable, ClassItf, ITableSubtypes, ITableSubtypesEdit, IDataset,
                                     ITableSetup, IRelateLookupSource, IRelationshipClassSource,
                                     IClassSpatialReference, IClassPropertiesEdit, IFeatureClassSetup,
                                     IReleaseCheckExempt, ClassInvalidAreaOf<Derived>,
                                     ClassGeometryProjectionOf<Derived>, ClassProjectionSetup, IFeatureSplitSet>,
                    public TableBase {
public:
    // The result is not tested. If creation fails fields_ stays null, which FieldCount reports as
    // 0 and FindField as index -1.
    TableObject() { TsCreateInstance(CLSID_Fields, nullptr, CLSCTX_ALL, IID_IFields, fields_.out()); }

    // The lookup source and the relationship-class source only once set up;
    // the workspace's interfaces only on a class of a workspace.
    bool Answers(REFIID riid) const {
        // The answer follows the current state: the interface is refused until
        // putref_RelateLookupSource is given a table, and refused again once that is set to null.
        if (riid == IID_IRelateLookupSource) return bool(lookupSource_);
        if (riid == IID_IRelationshipClassSource) return answersSource_;
        if (riid == IID_IClassSpatialReference || riid == IID_IClassPropertiesEdit || riid == IID_IFeatureClassSetup)
            return bool(def_);
        if (riid == IID_IReleaseCheckExempt) return def_ && def_->exempt;
        if (riid == IID_IClassStoredProperties) return bool(def_);
        if (riid == IID_IFeatureSplitSet) return kFeature;
        return this->AnswersProjection(riid);
    }
    // IClassStoredProperties is not in the base list. It is served by the IClass methods instead,
    // while Answers still sees the original identifier and limits it to a class with a definition.
    static const GUID& CanonicalIid(REFIID riid) { return riid == IID_IClassStoredProperties ? IID_IClass : riid; }

    // ------------------------------------------------------------ TableBase
    ComPtr<IFields> FieldList() override { return fields_; }
    LONG FieldCount() override {
        LONG n = 0;
        if (fields_) fields_->get_FieldCount(&n);
        return n;
    }
    LONG OIDFieldIndex() override { return FirstOfType(keloFieldTypeOID); }
    // A plain table gives -1 even if its field list contains a geometry field.
    LONG ShapeFieldIndex() override { return kFeature ? FirstOfType(keloFieldTypeGeometry) : -1; }
    LONG SubtypeFieldIndex() override {
        if (subtypeField_.IsEmpty()) return -1;
        // The name is looked up on each call, so the index stays right after AddField or
        // DeleteField shifts the fields. It remains -1 when there is no field list.
        LONG at = -1;
        BString name(subtypeField_.c_str());
        if (fields_) fields_->FindField(name, &at);
        return at;
    }
    HRESULT StoreRow(const std::shared_ptr<RowData>& row) override {
        return GuardAlloc([&] {
            // Keyed by object id, so storing under an id already present replaces that entry. The
            // flag is set after the insertion, so an insertion that throws does not mark the row
            // as stored.
            store_->rows[row->oid] = row;
            row->stored = true;
            return S_OK;
        });
    }
    void DeleteRow(LONG oid) override {
        auto it = store_->rows.find(oid);
        if (it == store_->rows.end()) return;
        // Row objects may still share this data after the erase, and the flag is how they can tell
        // that the row has left the store. It has to be cleared first, because the erase ends the
        // iterator and may free the data.
        it->second->stored = false;
        store_->rows.erase(it);
    }
    std::vector<std::shared_ptr<RowData>> Rows() override {
        // A snapshot: the caller can store or delete rows while walking it without disturbing the
        // walk, and the data it lists stays alive even if deleted meanwhile.
        std::vector<std::shared_ptr<RowData>> all;
        for (auto& [oid, row] : store_->rows) all.push_back(row);
        return all;
    }
    HRESULT RowObject(const std::shared_ptr<RowData>& data, IRow** row) override {
        return NewRowObject(this, this, data, kFeature, row, def_ ? def_->feature : GUID_NULL);
    }
    keloFieldType FieldType(LONG index) override {
        ComPtr<IField> field;
        // This type is also the answer for a negative index or a field that cannot be read, so a
        // caller cannot tell those cases from a real small integer field.
        keloFieldType type = keloFieldTypeSmallInteger;
        if (fields_ && index >= 0 && SUCCEEDED(fields_->get_Field(index, &field)) && field) field->get_Type(&type);
        return type;
    }
    std::shared_ptr<RowData> RowToBind(LONG oid) override {
        // The staged row goes first. A row from CreateRow is not in the store until StoreRow, so
        // staging lets it be found by id before then; it also hides a stored row with the same id.
        // There is one slot, and staging null empties it.
        if (staged_ && staged_->oid == oid) return staged_;
        auto it = store_->rows.find(oid);
        return it == store_->rows.end() ? nullptr : it->second;
    }
    void Stage(std::shared_ptr<RowData> data) override { staged_ = std::move(data); }
    ComPtr<IUnknown> Extension() override { return extension_; }
    bool Typed() override { return bool(def_); }
    WorkspaceState* Workspace() override { return def_ ? def_->workspace.get() : nullptr; }
    bool CustomFeatures() override {
        // GUID_NULL and CLSID_Feature both count as the ordinary feature; another identifier makes
        // the class's features custom.
        return def_ && def_->feature != GUID_NULL && def_->feature != CLSID_Feature;
    }
    String Name() override { return name_; }
    void Enlist(IRelationshipClass* relationship, keloRelRole role) override {
        // The pointer is not counted, so a relationship class has to call Unlist before it goes
        // away, or get_RelationshipClasses would hand out a dead pointer. One relationship can be
        // listed twice with different roles, and keloRelRoleAny then returns it twice.
        relationships_.emplace_back(relationship, role);
    }
    void Unlist(IRelationshipClass* relationship) override {
        // Takes out all entries of the relationship, whatever their role, so one call undoes
        // several Enlist calls.
        relationships_.erase(std::remove_if(relationships_.begin(), relationships_.end(),
                                            [&](const auto& r) { return r.first == relationship; }),
                             relationships_.end());
    }

    // ------------------------------------------------------------ IClass
    HRESULT STDMETHODCALLTYPE FindField(BSTR name, LONG* index) override {
        if (!index) return E_POINTER;
        *index = -1;
        return fields_ ? fields_->FindField(name, index) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Fields(IFields** fields) override { return fields_.CopyTo(fields); }
    KELO_RESERVED_BODY(5)
    HRESULT STDMETHODCALLTYPE AddField(IField* field) override {
        // The list is edited in place. For a workspace class it is the definition's own list, so
        // the new field also shows in other objects opened from that definition.
        ComPtr<IFieldsEdit> edit = fields_.template As<IFieldsEdit>();
        return edit ? edit->AddField(field) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteField(IField* field) override {
        ComPtr<IFieldsEdit> edit = fields_.template As<IFieldsEdit>();
        return edit ? edit->DeleteField(field) : E_NOTIMPL;
    }
    KELO_RESERVED_BODY(8)
    KELO_RESERVED_BODY(9)
    HRESULT STDMETHODCALLTYPE get_HasOID(VARIANT_BOOL* has) override { return AnswerFlag(has, OIDFieldIndex() >= 0); }
    HRESULT STDMETHODCALLTYPE get_OIDFieldName(BSTR* name) override {
        if (!name) return E_POINTER;
        // With no object id field the index is -1, FieldName gives an empty string, and the call
        // copies that instead of failing.
        return CopyText(FieldName(OIDFieldIndex()), name);
    }
    HRESULT STDMETHODCALLTYPE get_CLSID(GUID* clsid) override { return Answer(clsid, Derived::kClsid); }
    KELO_RESERVED_BODY(13)
    HRESULT STDMETHODCALLTYPE get_Extension(IUnknown** extension) override { return extension_.CopyTo(extension); }
    // A class of a workspace: a set read from what the workspace stores.
    HRESULT STDMETHODCALLTYPE get_ExtensionProperties(IPropertySet** properties) override {
        // Without a definition the caller gets the very set given to putref_ExtensionProperties.
        // With one, each call loads a new set from the stored bytes, so edits to it are lost
        // unless passed to StoreExtensionProperties. No stored set gives null and S_OK.
        if (!def_) return extensionProperties_.CopyTo(properties);
        if (!properties) return E_POINTER;
        *properties = nullptr;
        return def_->hasProperties ? KdataLoadProperties(def_->properties, properties) : S_OK;
    }

    // ------------------------------------------------------------ ITable
    HRESULT STDMETHODCALLTYPE CreateRow(IRow** row) override {
        if (!row) return E_POINTER;
        *row = nullptr;
        // The switch set by put_FailFeatureCreation. It is tested before an id is taken, so a
        // forced failure leaves nextOid as it was; CreateFeature fails the same way because it
        // calls CreateRow.
        if (def_ && def_->workspace && def_->workspace->failFeatureCreation) return E_OUTOFMEMORY;
        return GuardAlloc([&] {
            auto data = std::make_shared<RowData>();
            // The id is used up at creation, not at storing. With nextOid at 5, a row that is
            // created and dropped takes 5 and the next one gets 6. The row is not in the store
            // until StoreRow puts it there.
            data->oid = store_->nextOid++;
            data->values.resize(size_t(FieldCount()));
            for (Variant& v : data->values) v.vt = VT_NULL;
            return RowObject(data, row);
        });
    }
    HRESULT STDMETHODCALLTYPE GetRow(LONG oid, IRow** row) override {
        if (!row) return E_POINTER;
        *row = nullptr;
        // Looks in the store alone: a row that is created or staged but not stored gives E_FAIL
        // here, unlike in RowToBind.
        auto it = store_->rows.find(oid);
        if (it == store_->rows.end()) return E_FAIL;
        return RowObject(it->second, row);
    }
    HRESULT STDMETHODCALLTYPE Select(IQueryFilter* filter, LONG, LONG option, IUnknown*, ISelectionSet** set) override {
        return KdataSelect(this, this, filter, option, set);
    }
    HRESULT STDMETHODCALLTYPE CreateRowBuffer(IRowBuffer** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = nullptr;
        return GuardAlloc([&] {
            auto data = std::make_shared<RowData>();
            data->values.resize(size_t(FieldCount()));
            for (Variant& v : data->values) v.vt = VT_NULL;
            ComPtr<IRow> row;
            // The false makes a plain row even on a feature class. No id is drawn from nextOid,
            // and the forced creation failure does not apply to buffers.
            HRESULT hr = NewRowObject(this, this, data, false, &row);
            if (SUCCEEDED(hr)) *buffer = row.Detach();
            return hr;
        });
    }
    KELO_RESERVED_BODY(20)
    KELO_RESERVED_BODY(21)
    HRESULT STDMETHODCALLTYPE RowCount(IUnknown*, LONG* count) override {
        return Answer(count, LONG(store_->rows.size()));
    }

    // ------------------------------------------------------------ IObjectClass
    HRESULT STDMETHODCALLTYPE get_ObjectClassID(LONG* id) override { return Answer(id, objectClassId_); }
    HRESULT STDMETHODCALLTYPE get_RelationshipClasses(keloRelRole role, IEnumRelationshipClass** classes) override {
        if (!classes) return E_POINTER;
        *classes = nullptr;
        return GuardAlloc([&] {
            std::vector<IRelationshipClass*> picked;
            // A specific role has to equal the one given to Enlist. When nothing matches, the
            // enumeration is still requested, with a count of zero.
            for (auto& [relationship, r] : relationships_)
                if (role == keloRelRoleAny || role == r) picked.push_back(relationship);
            return KdataNewRelationshipEnum(picked.data(), LONG(picked.size()), classes);
        });
    }
    HRESULT STDMETHODCALLTYPE get_AliasName(BSTR* alias) override {
        return CopyText(alias_.IsEmpty() ? name_ : alias_, alias);
    }

    // ------------------------------------------------------------ ITableSubtypes
    HRESULT STDMETHODCALLTYPE get_HasSubtype(VARIANT_BOOL* has) override {
        // The field name decides, not the list: AddSubtype alone leaves this false, and a field
        // name with no subtypes makes it true.
        return AnswerFlag(has, !subtypeField_.IsEmpty());
    }
    HRESULT STDMETHODCALLTYPE get_DefaultSubtypeCode(LONG* code) override { return Answer(code, defaultSubtype_); }
    HRESULT STDMETHODCALLTYPE get_SubtypeFieldName(BSTR* name) override { return CopyText(subtypeField_, name); }
    HRESULT STDMETHODCALLTYPE get_SubtypeFieldIndex(LONG* index) override { return Answer(index, SubtypeFieldIndex()); }
    HRESULT STDMETHODCALLTYPE get_SubtypeName(LONG code, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        Subtype* s = Find(code);
        return s ? CopyText(s->name, name) : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_Domain(LONG code, BSTR fieldName, IDomain** domain) override {
        if (!domain) return E_POINTER;
        *domain = nullptr;
        Subtype* s = Find(code);
        LONG at = -1;
        if (fields_) fields_->FindField(fieldName, &at);
        // Both the subtype and the field have to exist, even if the subtype has a domain under
        // that name. The subtype's entry is tried first, then the field's own domain.
        if (!s || at < 0) return S_FALSE;
        for (auto& [name, d] : s->domains)
            if (name.CompareNoCase(TextOf(fieldName).c_str()) == 0) return d.CopyTo(domain);
        ComPtr<IField> field;
        if (FAILED(fields_->get_Field(at, &field)) || !field) return S_FALSE;
        return field->get_Domain(domain);
    }
    HRESULT STDMETHODCALLTYPE get_DefaultValue(LONG code, BSTR fieldName, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Makes the result VT_EMPTY without freeing what the caller had in it. That empty value
        // goes back with S_FALSE when the subtype or its default is missing; the field list is not
        // consulted, so there is no fallback as in get_Domain.
        VariantInit(value);
        Subtype* s = Find(code);
        if (!s) return S_FALSE;
        for (auto& [name, v] : s->defaults)
            if (name.CompareNoCase(TextOf(fieldName).c_str()) == 0) return VariantCopy(value, &v);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_SubtypeCount(LONG* count) override { return Answer(count, LONG(subtypes_.size())); }
    HRESULT STDMETHODCALLTYPE get_SubtypeCode(LONG index, LONG* code) override {
        if (!code) return E_POINTER;
        // Indexes run from 0 to the count less one, in the order of adding: after codes 10 and 3
        // are added, index 0 gives 10 and index 1 gives 3.
        if (index < 0 || size_t(index) >= subtypes_.size()) return E_INVALIDARG;
        *code = subtypes_[size_t(index)].code;
        return S_OK;
    }

    // ------------------------------------------------------------ ITableSubtypesEdit
    HRESULT STDMETHODCALLTYPE put_SubtypeFieldName(BSTR name) override { return PutText(&subtypeField_, name); }
    HRESULT STDMETHODCALLTYPE put_DefaultSubtypeCode(LONG code) override {
        defaultSubtype_ = code;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddSubtype(LONG code, BSTR name) override {
        return GuardAlloc([&] {
            // A known code is renamed in place and keeps its position, domains and defaults. This
            // also keeps codes unique, which Find relies on when it returns the first match.
            if (Subtype* s = Find(code)) {
                s->name = TextOf(name);
                return S_OK;
            }
            Subtype s;
            s.code = code;
            s.name = TextOf(name);
            subtypes_.push_back(std::move(s));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE putref_Domain(LONG code, BSTR fieldName, IDomain* domain) override {
        Subtype* s = Find(code);
        if (!s) return E_FAIL;
        return GuardAlloc([&] {
            // A field that already has an entry gets its domain replaced; otherwise one is added.
            // The field name is not checked against the field list.
            for (auto& [name, d] : s->domains) {
                if (name.CompareNoCase(TextOf(fieldName).c_str()) == 0) {
                    d.Reset(domain);
                    return S_OK;
                }
            }
            s->domains.emplace_back(TextOf(fieldName), ComPtr<IDomain>(domain));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_DefaultValue(LONG code, BSTR fieldName, VARIANT value) override {
        Subtype* s = Find(code);
        if (!s) return E_FAIL;
        return GuardAlloc([&] {
            // The value is copied before the list is touched, so a failed copy leaves the earlier
            // default in place. The entry owns its copy, and the caller remains free to clear its
            // own.
            Variant copy;
            HRESULT hr = VariantCopy(&copy, &value);
            if (FAILED(hr)) return hr;
            for (auto& [name, v] : s->defaults) {
                if (name.CompareNoCase(TextOf(fieldName).c_str()) == 0) {
                    v = copy;
                    return S_OK;
                }
            }
            s->defaults.emplace_back(TextOf(fieldName), copy);
            return S_OK;
        });
    }

    // ------------------------------------------------------------ IDataset
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE get_BrowseName(BSTR* name) override {
        return CopyText(browseName_.IsEmpty() ? name_ : browseName_, name);
    }
    HRESULT STDMETHODCALLTYPE put_BrowseName(BSTR name) override { return PutText(&browseName_, name); }
    KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7)
    HRESULT STDMETHODCALLTYPE get_Workspace(IUnknown** workspace) override { return workspace_.CopyTo(workspace); }

    // ------------------------------------------------------------ ITableSetup
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE put_AliasName(BSTR alias) override { return PutText(&alias_, alias); }
    HRESULT STDMETHODCALLTYPE putref_Fields(IFields* fields) override {
        if (!fields) return E_POINTER;
        // Changes this object's list only. A class taken over by Define leaves its definition with
        // the former list, and objects opened later start from that one.
        fields_.Reset(fields);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ObjectClassID(LONG id) override {
        objectClassId_ = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_RelateLookupSource(ITable* source) override {
        lookupSource_.Reset(source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearRows() override {
        // The flags are cleared while the rows can still be reached, so row objects that outlive
        // the call know they are no longer stored. nextOid is left alone, so ids of cleared rows
        // are not given out again.
        for (auto& [oid, row] : store_->rows) row->stored = false;
        store_->rows.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_Extension(IUnknown* extension) override {
        extension_.Reset(extension);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_ExtensionProperties(IPropertySet* properties) override {
        // Read back only while the object has no definition; with one, get_ExtensionProperties
        // goes to the stored bytes.
        extensionProperties_.Reset(properties);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_Workspace(IUnknown* workspace) override {
        workspace_.Reset(workspace);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FeatureType(keloFeatureType type) override {
        featureType_ = type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AnswersRelationshipClassSource(VARIANT_BOOL answers) override {
        answersSource_ = answers != VARIANT_FALSE;
        return S_OK;
    }

    // ------------------------------------------------------------ IRelateLookupSource
    HRESULT STDMETHODCALLTYPE get_Source(ITable** table) override { return lookupSource_.CopyTo(table); }

    // IRelationshipClassSource (slot 6 is get_RelationshipClasses above)
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)

    // ------------------------------------------------------------ IClassSpatialReference
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        return def_ ? def_->reference.CopyTo(reference) : S_OK;
    }

    // ------------------------------------------------------------ IClassPropertiesEdit
    KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11)
    HRESULT STDMETHODCALLTYPE StoreExtensionProperties(IPropertySet* properties) override {
        if (!def_) return E_UNEXPECTED;
        if (def_->workspace && def_->workspace->failPropertyStore) return E_FAIL;
        return GuardAlloc([&] {
            // Saved to a local buffer first, so a failure leaves the stored set unchanged. A null
            // set clears the bytes and the flag. The flag is separate because an empty buffer
            // alone would not say whether a set was stored.
            std::vector<BYTE> bytes;
            HRESULT hr = properties ? KdataSaveProperties(properties, &bytes) : S_OK;
            if (FAILED(hr)) return hr;
            def_->properties = std::move(bytes);
            def_->hasProperties = properties != nullptr;
            return S_OK;
        });
    }

    // ------------------------------------------------------------ IFeatureClassSetup
    HRESULT STDMETHODCALLTYPE put_ReleaseCheckExempt(VARIANT_BOOL exempt) override {
        if (!def_) return E_UNEXPECTED;
        // Kept in the definition, so the setting reaches other objects opened from it and lasts
        // when this one is released.
        def_->exempt = exempt != VARIANT_FALSE;
        return S_OK;
    }

    // ------------------------------------------------------------ IFeatureSplitSet
    // Only logged (slots 3 and 4 are the reserved ones above).
    HRESULT STDMETHODCALLTYPE SplitMoveSet(ISet* set, IUnknown* vector) override {
        if (!set) return E_POINTER;
        return SplitCall("SplitMoveSet", KdataSetText(set) + " " + KdataVectorText(vector));
    }
    HRESULT STDMETHODCALLTYPE SplitRotateSet(ISet* set, IPoint* origin, double angle) override {
        if (!set) return E_POINTER;
        return SplitCall("SplitRotateSet", KdataSetText(set) + " " + KdataPointText(origin) + " " + KdataNumber(angle));
    }

    // ------------------------------------------------------------ workspace classes
    // Takes over a stored class: its rows, fields, name and workspace.
    void Define(std::shared_ptr<ClassDefinition> def, IUnknown* workspace) {
        // def must not be null. The store made with this object is replaced, so rows added before
        // this call are no longer reached. Two objects opened from one definition see the same
        // rows, but each has its own alias, subtypes and staged row.
        def_ = std::move(def);
        store_ = def_->store;
        fields_ = def_->fields;
        name_ = def_->name;
        workspace_.Reset(workspace);
    }
    std::shared_ptr<ClassDefinition> Definition() const { return def_; }
    // Creates the extension by its class identifier and gives it Init with a
    // set read from the stored bytes; a failing Init leaves no extension.
    HRESULT OpenExtension(IClass* self) {
        // A class without an extension identifier opens normally, with no extension.
        if (!def_ || def_->extension == GUID_NULL) return S_OK;
        ComPtr<IUnknown> extension;
        HRESULT hr = TsCreateInstance(def_->extension, nullptr, CLSCTX_ALL, IID_IUnknown, extension.out());
        if (FAILED(hr)) return hr;
        ComPtr<IClassExtension> init = extension.As<IClassExtension>();
        if (!init) return E_NOINTERFACE;
        ComPtr<IPropertySet> properties;
        // With no stored set, Init receives a null property set, not an empty one.
        if (def_->hasProperties) {
            hr = KdataLoadProperties(def_->properties, &properties);
            if (FAILED(hr)) return hr;
        }
        ComPtr<IClassHelper> helper;
        hr = ClassHelper::Create(IID_IClassHelper, helper.out(), self);
        if (FAILED(hr)) return hr;
        // Set before Init runs, so an extension that asks its class for get_Extension through the
        // helper already finds itself. If Init fails the pointer is cleared again, and
        // CloseExtension then has nothing to shut down.
        extension_ = extension;
        hr = init->Init(helper.get(), properties.get());
        if (FAILED(hr)) extension_.Reset();
        return hr;
    }
    // Shutdown, then the extension is let go.
    void CloseExtension() {
        // Moved out first, so the class shows no extension while Shutdown runs. A second call,
        // such as the destructor's after KdataCloseClass, finds nothing and Shutdown is not
        // repeated.
        ComPtr<IUnknown> extension = std::move(extension_);
        ComPtr<IClassExtension> shut = extension.As<IClassExtension>();
        if (shut) shut->Shutdown();
    }

protected:
    ~TableObject() override {
        // Without a definition, an extension set by putref_Extension was never given Init here, so
        // it is released without Shutdown.
        if (def_) CloseExtension();
    }

    HRESULT SplitCall(const char* call, const std::string& arguments) {
        // The class name goes in front of the arguments, so a SplitRotateSet on a class named
        // Roads is passed on as Roads, then the set, the origin and the angle.
        return KdataEditCall(this, call, name_.ToUtf8() + " " + arguments);
    }

    LONG FirstOfType(keloFieldType wanted) {
        // The lowest matching index wins, and a field that cannot be read is skipped. A null field
        // list gives a count of 0, so the loop never dereferences it.
        LONG n = FieldCount();
        for (LONG i = 0; i < n; ++i) {
            ComPtr<IField> field;
            keloFieldType type = keloFieldTypeSmallInteger;
            if (SUCCEEDED(fields_->get_Field(i, &field)) && field && SUCCEEDED(field->get_Type(&type)) &&
                type == wanted)
                return i;
        }
        return -1;
    }
    String FieldName(LONG index) {
        ComPtr<IField> field;
        BString name;
        // The index test has to come first: a null field list yields -1 from FirstOfType, and this
        // is what stops the call through it.
        if (index < 0 || FAILED(fields_->get_Field(index, &field)) || !field || FAILED(field->get_Name(&name)))
            return String();
        return TextOf(name);
    }
    Subtype* Find(LONG code) {
        // The result points into subtypes_, so it must not be kept across AddSubtype, whose
        // push_back can move the elements.
        for (Subtype& s : subtypes_)
            if (s.code == code) return &s;
        return nullptr;
    }

    ComPtr<IFields> fields_;
    String name_, alias_, browseName_, subtypeField_;
    LONG objectClassId_ = -1;
    LONG defaultSubtype_ = 0;
    keloFeatureType featureType_ = keloFTSimple;
    bool answersSource_ = false;
    // Never null: an own store from the start, exchanged for the definition's by Define.
    std::shared_ptr<RowStore> store_ = std::make_shared<RowStore>();
    std::shared_ptr<ClassDefinition> def_;  // a class of a workspace
    std::shared_ptr<RowData> staged_;
    std::vector<Subtype> subtypes_;
    std::vector<std::pair<IRelationshipClass*, keloRelRole>> relationships_;  // not held: they hold us
    ComPtr<ITable> lookupSource_;
    ComPtr<IUnknown> extension_, workspace_;
    ComPtr<IPropertySet> extensionProperties_;
};

class Table final : public TableObject<Table, IObjectClass, false> {
public:
    static constexpr const CLSID& kClsid = CLSID_Table;
    static constexpr const WCHAR* kTypeName = nullptr;
};

class FeatureClass final : public TableObject<FeatureClass, IFeatureClass, true> {
public:
    static constexpr const CLSID& kClsid = CLSID_FeatureClass;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_ShapeType(keloGeometryType* type) override {
        if (!type) return E_POINTER;
        *type = keloGeometryNull;
        LONG at = ShapeFieldIndex();
        ComPtr<IField> field;
        ComPtr<IGeometryDef> def;
        // A class with no geometry field, or a field without a geometry definition, keeps
        // keloGeometryNull and still succeeds.
        if (at >= 0 && SUCCEEDED(fields_->get_Field(at, &field)) && field && SUCCEEDED(field->get_GeometryDef(&def)) &&
            def)
            def->get_GeometryType(type);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FeatureType(keloFeatureType* type) override { return Answer(type, featureType_); }
    HRESULT STDMETHODCALLTYPE get_ShapeFieldName(BSTR* name) override { return CopyText(FieldName(ShapeFieldIndex()), name); }
    KELO_RESERVED_BODY(23)
    KELO_RESERVED_BODY(24)
    HRESULT STDMETHODCALLTYPE CreateFeature(IFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = nullptr;
        ComPtr<IRow> row;
        HRESULT hr = CreateRow(&row);
        // QueryInterface adds the caller's reference and the local pointer drops its own on
        // return, so the feature is left with one owner. It is not stored yet; that takes a Store
        // on the feature.
        return FAILED(hr) ? hr : row->QueryInterface(IID_IFeature, reinterpret_cast<void**>(feature));
    }
    HRESULT STDMETHODCALLTYPE GetFeature(LONG oid, IFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = nullptr;
        ComPtr<IRow> row;
        HRESULT hr = GetRow(oid, &row);
        return FAILED(hr) ? hr : row->QueryInterface(IID_IFeature, reinterpret_cast<void**>(feature));
    }
};

const Classes<Table, FeatureClass> registered;

}  // namespace

HRESULT KdataOpenClass(const std::shared_ptr<ClassDefinition>& def, IUnknown* workspace, IFeatureClass** opened) {
    if (!opened) return E_POINTER;
    *opened = nullptr;
    ComPtr<IFeatureClass> made;
    HRESULT hr = FeatureClass::Create(IID_IFeatureClass, made.out());
    if (FAILED(hr)) return hr;
    // This hands back a counted reference, which the Release through RootUnknown below balances;
    // made keeps the object alive after that.
    FeatureClass* impl = ImplementationOf<FeatureClass>(made.get());
    if (!impl) return E_UNEXPECTED;
    // Has to precede OpenExtension, which reads the extension identifier and stored properties
    // from the definition. If opening fails, made releases the half-built object and the caller is
    // left with null.
    impl->Define(def, workspace);
    hr = impl->OpenExtension(made.get());
    impl->RootUnknown()->Release();
    if (FAILED(hr)) return hr;
    *opened = made.Detach();
    return S_OK;
}

HRESULT KdataCloseClass(IUnknown* featureClass) {
    FeatureClass* impl = ImplementationOf<FeatureClass>(featureClass);
    if (!impl) return E_INVALIDARG;
    // A feature class without a definition is refused. Closing ends the extension only: the object
    // keeps its rows and fields and can still be used.
    HRESULT hr = impl->Definition() ? S_OK : E_INVALIDARG;
    if (SUCCEEDED(hr)) impl->CloseExtension();
    // Reached on success and refusal alike; a return placed above it would leak the reference from
    // ImplementationOf.
    impl->RootUnknown()->Release();
    return hr;
}

std::shared_ptr<ClassDefinition> KdataDefinitionOf(IUnknown* featureClass) {
    // Null comes back both for an object that is not a FeatureClass and for one that was never
    // given a definition, so callers can use this as a test for workspace classes.
    FeatureClass* impl = ImplementationOf<FeatureClass>(featureClass);
    if (!impl) return nullptr;
    std::shared_ptr<ClassDefinition> def = impl->Definition();
    impl->RootUnknown()->Release();
    return def;
}
}  // namespace ksys
