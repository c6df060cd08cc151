// Fakes for the faults of joined data and relationship classes that the
// data-access stand-in never shows: a joined row whose lookup gives no row,
// a joined table whose lookup source gives no table and that finds no row,
// and a relationship class whose other end may be missing and whose related
// objects need not be rows.
#pragma once

#include <vector>

#include "com_ref.h"
#include "fake_object.h"
#include "platform/data.h"
#include "platform/objects.h"
#include "platform/tessum.h"

#define FAKE_NOTIMPL(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }

// A joined table that answers IRelateLookupSource without a source, and
// whose row lookup finds nothing (it counts the lookups).
class FakeJoinedTable final : public FakeObject<ITable, IRelateLookupSource> {
public:
    int rowLookups = 0;

    HRESULT STDMETHODCALLTYPE get_Source(ITable** table) override {
        if (!table) return E_POINTER;
        *table = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRow(LONG, IRow** row) override {
        ++rowLookups;
        if (row) *row = nullptr;
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE FindField(BSTR, LONG* index) override {
        if (index) *index = -1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Fields(IFields**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddField(IField*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteField(IField*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_HasOID(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OIDFieldName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CLSID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Extension(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExtensionProperties(IPropertySet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRow(IRow**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RowCount(IUnknown*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Select(IQueryFilter*, LONG, LONG, IUnknown*, ISelectionSet**) override {
        return E_NOTIMPL;
    }
    FAKE_NOTIMPL(5) FAKE_NOTIMPL(8) FAKE_NOTIMPL(9) FAKE_NOTIMPL(13)
    HRESULT STDMETHODCALLTYPE CreateRowBuffer(IRowBuffer**) override { return E_NOTIMPL; }
    FAKE_NOTIMPL(20) FAKE_NOTIMPL(21)
};

// A joined row whose relate lookup gives no row, of a table the test gives
// (held by reference), with the object id the test gives.
class FakeJoinedRow final : public FakeObject<IRow, IRelateLookup> {
public:
    FakeJoinedRow(ITable* table, LONG oid) : table_(table), oid_(oid) {
        if (table_) table_->AddRef();
    }

    HRESULT STDMETHODCALLTYPE get_SourceRow(IRow** row) override {
        if (!row) return E_POINTER;
        *row = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OID(LONG* oid) override {
        if (!oid) return E_POINTER;
        *oid = oid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Table(ITable** table) override {
        if (!table) return E_POINTER;
        *table = table_;
        if (table_) table_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Value(LONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Value(LONG, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Fields(IFields**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_HasOID(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Store() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete() override { return E_NOTIMPL; }

private:
    ~FakeJoinedRow() override {
        if (table_) table_->Release();
    }
    ITable* table_;
    LONG oid_;
};

// A relationship class from any object to the objects the test lists (held
// by reference; they need not be rows), towards a destination class that
// may be none. Its labels are "forward" and "backward"; its origin is none.
class FakeRelationshipClass final : public FakeObject<IRelationshipClass> {
public:
    explicit FakeRelationshipClass(IObjectClass* destination) : destination_(destination) {
        if (destination_) destination_->AddRef();
    }
    void Relate(IUnknown* member) {
        member->AddRef();
        members_.push_back(member);
    }

    HRESULT STDMETHODCALLTYPE get_DestinationClass(IObjectClass** destination) override {
        if (!destination) return E_POINTER;
        *destination = destination_;
        if (!destination_) return E_FAIL;
        destination_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OriginClass(IObjectClass** origin) override {
        if (origin) *origin = nullptr;
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE get_ForwardPathLabel(BSTR* label) override { return Label(u"forward", label); }
    HRESULT STDMETHODCALLTYPE get_BackwardPathLabel(BSTR* label) override { return Label(u"backward", label); }
    HRESULT STDMETHODCALLTYPE GetObjectsRelatedToObject(IObject*, ISet** related) override {
        if (!related) return E_POINTER;
        *related = nullptr;
        ISet* set = nullptr;
        HRESULT hr = TsCreateInstance(CLSID_SetObject, nullptr, CLSCTX_ALL, IID_ISet, reinterpret_cast<void**>(&set));
        if (FAILED(hr)) return hr;
        for (IUnknown* m : members_) set->Add(m);
        *related = set;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OriginPrimaryKey(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OriginForeignKey(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationPrimaryKey(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DestinationForeignKey(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RelationshipClassID(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cardinality(keloRelCardinality*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsComposite(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsAttributed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    FAKE_NOTIMPL(13) FAKE_NOTIMPL(16) FAKE_NOTIMPL(17) FAKE_NOTIMPL(18) FAKE_NOTIMPL(19)
    HRESULT STDMETHODCALLTYPE CreateRelationship(IObject*, IObject*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LinkFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    ~FakeRelationshipClass() override {
        for (IUnknown* m : members_) m->Release();
        if (destination_) destination_->Release();
    }
    static HRESULT Label(const WCHAR* text, BSTR* label) {
        if (!label) return E_POINTER;
        *label = SysAllocString(text);
        return *label ? S_OK : E_OUTOFMEMORY;
    }
    IObjectClass* destination_;
    std::vector<IUnknown*> members_;
};

#undef FAKE_NOTIMPL
