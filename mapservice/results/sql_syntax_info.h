// SQL syntax information: a snapshot of a data source's SQL dialect.
#pragma once

#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/sql_syntax_info.h"
#include "platform/arrays.h"
#include "platform/data.h"
#include "platform/objects.h"

namespace grivex {

// The dialect copied out of the data source's SQL syntax object into
// property sets, string arrays, flags and texts. No operation sets the dirty
// flag (Load clears it), so the object answers IsDirty with S_FALSE; it has
// no version interfaces.
class SQLSyntaxInfo : public ComClass<SQLSyntaxInfo, ISQLSyntaxInfo, ISQLSyntaxInfoImpl,
                                      PersistStreamImpl<SQLSyntaxInfo>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"SQLSyntaxInfo";
    static constexpr const CLSID& kClsid = CLSID_SQLSyntaxInfo;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit SQLSyntaxInfo(IUnknown* outer) : ComClass(outer) {}

    // ISQLSyntaxInfo
    STDMETHOD(get_FunctionNames)(IPropertySet** names) override { return GetRef(functionNames_, names); }
    STDMETHOD(get_SpecialCharacters)(IPropertySet** characters) override {
        return GetRef(specialCharacters_, characters);
    }
    STDMETHOD(get_SupportedPredicates)(IStringArray** predicates) override { return GetRef(predicates_, predicates); }
    STDMETHOD(get_SupportedClauses)(IStringArray** clauses) override { return GetRef(clauses_, clauses); }
    STDMETHOD(get_IdentifierCase)(VARIANT_BOOL* sensitive) override { return GetValue(identifierCase_, sensitive); }
    STDMETHOD(get_DelimitedIdentifierCase)(VARIANT_BOOL* sensitive) override {
        return GetValue(delimitedIdentifierCase_, sensitive);
    }
    STDMETHOD(get_StringComparisonCase)(VARIANT_BOOL* sensitive) override {
        return GetValue(stringComparisonCase_, sensitive);
    }
    STDMETHOD(get_Keywords)(IStringArray** keywords) override { return GetRef(keywords_, keywords); }
    STDMETHOD(get_InvalidCharacters)(BSTR* characters) override { return GetText(invalidCharacters_, characters); }
    STDMETHOD(get_InvalidStartingCharacters)(BSTR* characters) override {
        return GetText(invalidStartingCharacters_, characters);
    }

    // ISQLSyntaxInfoImpl
    STDMETHOD(Init)(ISQLSyntax* source) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: a stream read replaces the whole snapshot (and lets
    // go of the source).
    void ResetForLoad() {
        source_.Reset();
        Empty();
    }
    HRESULT PersistRows(StreamIO& io);

private:
    void Empty();

    ComPtr<ISQLSyntax> source_;
    ComPtr<IPropertySet> functionNames_;
    ComPtr<IPropertySet> specialCharacters_;
    ComPtr<IStringArray> predicates_;
    ComPtr<IStringArray> clauses_;
    VARIANT_BOOL identifierCase_ = VARIANT_FALSE;
    VARIANT_BOOL delimitedIdentifierCase_ = VARIANT_FALSE;
    VARIANT_BOOL stringComparisonCase_ = VARIANT_FALSE;
    ComPtr<IStringArray> keywords_;
    String invalidCharacters_;
    String invalidStartingCharacters_;
};

}  // namespace grivex
