// Public interfaces of the library (see include/grivex/grivex.h): the two
// service utilities, the HTML whitelist sanitiser and the field expression.
#pragma once
#include "platform/com.h"

struct IRow;
struct ITable;

// Checks and cleans fragments of HTML against a fixed whitelist of tags and
// attributes. Both operations answer E_POINTER for a null out-pointer.
KCOM_INTERFACE_IID(IXssPrevention, "{53B0659E-2A1B-4DF1-877E-DC4E49D41AA7}");
struct IXssPrevention : IUnknown {
    // VARIANT_TRUE when nothing in html falls outside the whitelist; S_OK.
    STDMETHOD(IsSafe)(BSTR html, VARIANT_BOOL* safe) = 0;
    // The cleaned text (the caller frees it); repair VARIANT_TRUE also closes
    // broken brackets, removes empty inline elements and escapes bare "&"
    // and quotes in text. E_FAIL or E_OUTOFMEMORY, with *result null, when
    // the text cannot be processed.
    STDMETHOD(Sanitize)(BSTR html, VARIANT_BOOL repair, BSTR* result) = 0;
};

// A numeric expression over the fields of a row: field names in brackets,
// double-quoted texts, + - * / %, comparisons and the functions Abs, Tan,
// Atn, Cos, Exp, Fix, Int, Log, Sin and Sqr.
KCOM_INTERFACE_IID(IExpression, "{3C957F4D-2120-11D4-A383-00C04F6BC619}");
struct IExpression : IUnknown {
    STDMETHOD(get_Expression)(BSTR* expression) = 0;
    STDMETHOD(put_Expression)(BSTR expression) = 0;
    // S_OK with the value; S_FALSE (0.0) when the expression does not
    // validate, needs a row that is not given, or gives no number.
    STDMETHOD(Evaluate)(IRow* row, double* result) = 0;
    // Compiles the expression against the table's fields.
    STDMETHOD(Validate)(ITable* table, VARIANT_BOOL* valid) = 0;
};
