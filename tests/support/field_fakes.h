// A field list of another object model's for tests: its one field cannot
// be copied (it answers no IClone), or, when made with a failure, the list
// fails to hand the field out. Code that copies fields (the layer library's
// DropFieldsDomain) fails on it.
#pragma once

#include "fake_object.h"
#include "platform/data.h"

class ForeignFields final : public FakeObject<IFields> {
public:
    explicit ForeignFields(HRESULT fieldAnswer = S_OK) : answer_(fieldAnswer) {}
    HRESULT STDMETHODCALLTYPE get_FieldCount(LONG* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Field(LONG, IField** field) override {
        *field = nullptr;
        if (FAILED(answer_)) return answer_;
        *field = new Plain;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindField(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFieldByAliasName(BSTR, LONG*) override { return E_NOTIMPL; }

private:
    struct Plain final : FakeObject<IField> {
        HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_AliasName(BSTR*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Type(keloFieldType*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Domain(IDomain**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Length(LONG*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Precision(LONG*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Scale(LONG*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_IsNullable(VARIANT_BOOL*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Editable(VARIANT_BOOL*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Required(VARIANT_BOOL*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_DefaultValue(VARIANT*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_GeometryDef(IGeometryDef**) override { return E_NOTIMPL; }
    };
    HRESULT answer_;
};
