// Expression: a numeric expression over the fields of a table row. The
// caller's notation (fields in brackets, texts in double quotes, Abs, Tan,
// Atn, Cos, Exp, Fix, Int, Log, Sin, Sqr) becomes the text of one Python
// function whose parameters are the fields used; the suite's script engine
// compiles it once and runs it per row. An expression that uses no field is
// run once and its value kept.
#pragma once

#include <vector>

#include "framework/unknown.h"
#include "grivex/classes.h"
#include "grivex/utilities.h"
#include "platform/data.h"
#include "platform/script.h"

namespace grivex {

class Expression : public ComClass<Expression, IExpression> {
public:
    static constexpr const WCHAR* kClassName = u"Expression";
    static constexpr const CLSID& kClsid = CLSID_Expression;

    explicit Expression(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Expression)(BSTR* expression) override;
    STDMETHOD(put_Expression)(BSTR expression) override;
    STDMETHOD(Evaluate)(IRow* row, double* result) override;
    STDMETHOD(Validate)(ITable* table, VARIANT_BOOL* valid) override;

    // The code last handed to the engine (for tests and diagnostics).
    const String& GeneratedCode() const { return code_; }

private:
    // The fields referenced in brackets replaced by parameter names; false
    // for a name no field has, a reference without a table, or unbalanced
    // double quotes.
    bool SubstituteFields(IFields* fields, LONG fieldCount, String* text, String* parameters);
    // Whether the translated text is made only of the notation's tokens.
    bool WithinNotation(const String& text, const String& parameters) const;
    void CreateScriptEngine();
    HRESULT Refuse() {
        compiled_ = VARIANT_FALSE;
        return E_FAIL;
    }

    String expression_;
    String prefix_{u"kelo__"};
    String code_;
    LONG fieldCount_ = 0;
    std::vector<LONG> fieldIndexes_;  // in parameter order; empty until the first validation
    VARIANT_BOOL compiled_ = VARIANT_FALSE;
    VARIANT_BOOL constant_ = VARIANT_FALSE;
    double cachedResult_ = 0.0;
    ComPtr<IScriptEngine> engine_;
};

// The function names of the notation and the Python text each becomes, in
// the order they are applied: every occurrence, ignoring case, even inside
// longer words.
String TranslateFunctions(const String& text);

}  // namespace grivex
