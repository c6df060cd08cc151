// A table that is only its field list (and its answer to get_HasOID), over
// a field list whose FindField answers what the test says: for the code
// that reads fields through a table and must not trust what it is told.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fake_object.h"
#include "platform/data.h"
#include "platform/tessum.h"

// A field that knows just its name and reports type double. The getters that return E_NOTIMPL
// leave their out parameter unwritten, so a caller has to check the result first.
class FakeField final : public FakeObject<IField> {
public:
    explicit FakeField(std::u16string name) : name_(std::move(name)) {}
    // Each call allocates a new string, which the caller must free with SysFreeString.
    STDMETHOD(get_Name)(BSTR* name) override {
        *name = SysAllocString(name_.c_str());
        return S_OK;
    }
    STDMETHOD(get_AliasName)(BSTR* alias) override { return get_Name(alias); }
    STDMETHOD(get_Type)(keloFieldType* type) override {
        *type = keloFieldTypeDouble;
        return S_OK;
    }
    STDMETHOD(get_Domain)(IDomain**) override { return E_NOTIMPL; }
    STDMETHOD(get_Length)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(get_Precision)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(get_Scale)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(get_IsNullable)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(get_Editable)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(get_Required)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(get_DefaultValue)(VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(get_GeometryDef)(IGeometryDef**) override { return E_NOTIMPL; }

private:
    std::u16string name_;
};

// Holds names, not field objects. The names settle the count and get_Field, while FindField asks
// the test's function alone, so the two can disagree.
class FakeFields final : public FakeObject<IFields> {
public:
    // findField answers FindField for a name.
    FakeFields(std::vector<std::u16string> names, std::function<LONG(const std::u16string&)> findField)
        : names_(std::move(names)), findField_(std::move(findField)) {}
    STDMETHOD(get_FieldCount)(LONG* count) override {
        *count = LONG(names_.size());
        return S_OK;
    }
    // A new field is made on each call, so asking for index 0 twice gives two objects. Its count
    // starts at 1, and that reference goes to the caller.
    STDMETHOD(get_Field)(LONG index, IField** field) override {
        // With two names, 0 and 1 are served; -1 and 2 fail and leave *field as it was.
        if (index < 0 || size_t(index) >= names_.size()) return E_INVALIDARG;
        *field = new FakeField(names_[size_t(index)]);
        return S_OK;
    }
    // The answer is passed on unchecked with S_OK: with two names the function may say 7, which
    // get_Field then refuses. A null name arrives as an empty string. An empty function would
    // throw std::bad_function_call here.
    STDMETHOD(FindField)(BSTR name, LONG* index) override {
        *index = findField_(std::u16string(name ? name : u"", SysStringLen(name)));
        return S_OK;
    }
    STDMETHOD(FindFieldByAliasName)(BSTR name, LONG* index) override { return FindField(name, index); }

private:
    std::vector<std::u16string> names_;
    std::function<LONG(const std::u16string&)> findField_;
};

class FakeTable final : public FakeObject<ITable> {
public:
    // The list must not be null. The table adds its own reference, so a new list goes from 1 to 2
    // and its creator still has to release the first.
    explicit FakeTable(IFields* fields) : fields_(fields) { fields_->AddRef(); }
    ~FakeTable() override { fields_->Release(); }
    STDMETHOD(FindField)(BSTR name, LONG* index) override { return fields_->FindField(name, index); }
    STDMETHOD(get_Fields)(IFields** fields) override {
        *fields = fields_;
        // The caller gets a reference of its own, released separately from the table's.
        fields_->AddRef();
        return S_OK;
    }
    STDMETHOD(Reserved5)() override { return E_NOTIMPL; }
    STDMETHOD(AddField)(IField*) override { return E_NOTIMPL; }
    STDMETHOD(DeleteField)(IField*) override { return E_NOTIMPL; }
    STDMETHOD(Reserved8)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() override { return E_NOTIMPL; }
    // Says yes although get_OIDFieldName fails, so a caller is told of object ids but gets no
    // column name for them.
    STDMETHOD(get_HasOID)(VARIANT_BOOL* has) override {
        *has = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHOD(get_OIDFieldName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(get_CLSID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(Reserved13)() override { return E_NOTIMPL; }
    STDMETHOD(get_Extension)(IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(get_ExtensionProperties)(IPropertySet**) override { return E_NOTIMPL; }
    STDMETHOD(CreateRow)(IRow**) override { return E_NOTIMPL; }
    STDMETHOD(GetRow)(LONG, IRow**) override { return E_NOTIMPL; }
    STDMETHOD(Select)(IQueryFilter*, LONG, LONG, IUnknown*, ISelectionSet**) override { return E_NOTIMPL; }
    STDMETHOD(CreateRowBuffer)(IRowBuffer**) override { return E_NOTIMPL; }
    STDMETHOD(Reserved20)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved21)() override { return E_NOTIMPL; }
    STDMETHOD(RowCount)(IUnknown*, LONG*) override { return E_NOTIMPL; }

private:
    IFields* fields_;
};
