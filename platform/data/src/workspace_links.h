// What a feature workspace answers besides its own interfaces: its SQL
// dialect's column-name parsing (ISQLSyntax slot 5; the other slots
// E_NOTIMPL) and the making of relationship classes
// (IRelationshipClassContainer). Mixed into the workspace's base list.
#pragma once

#include "platform/data_sql.h"
#include "relationship_events.h"

namespace ksys {

// ISQLSyntax slot 5 (see platform/data_sql.h); bodies in sql_syntax.cpp.
HRESULT KdataParseColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column);

// The class holds no state and never uses D in its body; D only makes each instantiation a
// distinct base type. Apart from the parser slot, the methods written out here end in None, so
// supporting one of them means replacing its call to None.
template <class D> class WorkspaceSyntax : public ISQLSyntax {
public:
    using KcomBase = void;
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE ParseColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table,
                                              BSTR* column) override {
        // Neither this nor D is passed on, so the parser sees only the name and the four out
        // pointers, which skip None's null check.
        return KdataParseColumnName(name, database, owner, table, column);
    }
    KELO_RESERVED_BODY(6)
    HRESULT STDMETHODCALLTYPE GetFunctionName(LONG, BSTR* name) override { return None(name); }
    HRESULT STDMETHODCALLTYPE GetSpecialCharacter(LONG, BSTR* text) override { return None(text); }
    HRESULT STDMETHODCALLTYPE GetSupportedPredicates(LONG* bits) override { return None(bits); }
    HRESULT STDMETHODCALLTYPE GetSupportedClauses(LONG* bits) override { return None(bits); }
    HRESULT STDMETHODCALLTYPE GetIdentifierCase(VARIANT_BOOL* v) override { return None(v); }
    HRESULT STDMETHODCALLTYPE GetDelimitedIdentifierCase(VARIANT_BOOL* v) override { return None(v); }
    HRESULT STDMETHODCALLTYPE GetStringComparisonCase(VARIANT_BOOL* v) override { return None(v); }
    HRESULT STDMETHODCALLTYPE GetKeywords(IEnumBSTR** keywords) override { return None(keywords); }
    HRESULT STDMETHODCALLTYPE GetInvalidCharacters(BSTR* characters) override { return None(characters); }
    HRESULT STDMETHODCALLTYPE GetInvalidStartingCharacters(BSTR* characters) override { return None(characters); }

private:
    // T is deduced from the out pointer: GetKeywords passes an IEnumBSTR**, so T is IEnumBSTR* and
    // T{} is null; for a LONG* it is 0. The previous value is overwritten without being freed or
    // released.
    template <class T> static HRESULT None(T* out) {
        if (!out) return E_POINTER;
        *out = T{};
        return E_NOTIMPL;
    }
};

// Stateless like WorkspaceSyntax, with D again unused in the body.
template <class D> class WorkspaceRelationships : public IRelationshipClassContainer {
public:
    using KcomBase = void;
    HRESULT STDMETHODCALLTYPE CreateRelationshipClass(BSTR name, IObjectClass* origin, IObjectClass* destination,
                                                      VARIANT_BOOL linkFlag, BSTR originPrimaryKey,
                                                      BSTR destinationForeignKey,
                                                      IRelationshipClass** created) override {
        // The function is not told which workspace was asked; it has only these arguments to go
        // by, and its HRESULT is returned unchanged.
        return KdataCreateRelationshipClass(name, origin, destination, linkFlag, originPrimaryKey,
                                            destinationForeignKey, created);
    }
};

}  // namespace ksys

// Specialised outside ksys because KcomIID is a global template. D stays open, so every
// WorkspaceSyntax<D> maps to the interface's own IID.
template <class D> struct KcomIID<ksys::WorkspaceSyntax<D>> {
    static constexpr const GUID& value = IID_ISQLSyntax;
};
template <class D> struct KcomIID<ksys::WorkspaceRelationships<D>> {
    static constexpr const GUID& value = IID_IRelationshipClassContainer;
};
