// The SQL dialect of a data source (ISQLSyntax), as a data source of the
// object model answers it, and a stand-in data source whose dialect a test
// sets up (ISQLSyntaxSetup).
//
// The stand-in (CLSID_SQLSyntax) answers from what it was given:
//   - function names (codes 1 to 51) and special characters (codes 1 to 6):
//     S_OK and a copy of the text set for the code (a null text set gives
//     a null BSTR); a code never set is refused with E_INVALIDARG;
//   - supported predicates and clauses: the bits set, S_OK; until set, both
//     are refused with E_NOTIMPL (and the out is 0);
//   - the three case flags: S_OK and the flag (false until set);
//   - keywords: a new enumerator over the words added, in order, once a
//     word was added or the enumerator turned on; until then S_OK and null;
//   - invalid characters and invalid starting characters: S_OK and a copy
//     of the text (null until set).
// Slot 5 parses a column name: the column is the last dotted part, the
// table the one before it, the owner the one before that and the database
// whatever precedes (each a new BSTR, empty when absent; double quotes
// around a part are removed); each out may be null; a null name is empty.
// Slots 3, 4 and 6 answer E_NOTIMPL. A feature workspace answers
// ISQLSyntax too, with that slot 5 and E_NOTIMPL elsewhere.
#pragma once

#include "platform/system.h"

KCOM_DEFINE_GUID(CLSID_SQLSyntax, "{4B6D3E2C-9A4F-4F1E-8C61-2B7E5D09A3C4}");

// The words of a list, one after the other: Next hands out the next as a
// new BSTR and S_OK, past the last null and S_FALSE; Reset starts again.
KCOM_INTERFACE_IID(IEnumBSTR, "{18A4542A-1E6A-4F0F-8E31-6D1B9A0C7E52}");
struct IEnumBSTR : IUnknown {
    STDMETHOD(Next)(BSTR* word) = 0;  // 3
    STDMETHOD(Reset)() = 0;           // 4
};

KCOM_INTERFACE_IID(ISQLSyntax, "{18E2854E-EDC8-11D2-AAEF-00C04FA37849}");
struct ISQLSyntax : IUnknown {
    STDMETHOD(Reserved3)() = 0;  // qualified name
    STDMETHOD(Reserved4)() = 0;  // parse a table name
    STDMETHOD(ParseColumnName)(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) = 0;  // 5
    STDMETHOD(Reserved6)() = 0;
    STDMETHOD(GetFunctionName)(LONG code, BSTR* name) = 0;          // 7
    STDMETHOD(GetSpecialCharacter)(LONG code, BSTR* text) = 0;      // 8
    STDMETHOD(GetSupportedPredicates)(LONG* bits) = 0;              // 9
    STDMETHOD(GetSupportedClauses)(LONG* bits) = 0;                 // 10
    STDMETHOD(GetIdentifierCase)(VARIANT_BOOL* sensitive) = 0;      // 11
    STDMETHOD(GetDelimitedIdentifierCase)(VARIANT_BOOL* sensitive) = 0;  // 12
    STDMETHOD(GetStringComparisonCase)(VARIANT_BOOL* sensitive) = 0;     // 13
    STDMETHOD(GetKeywords)(IEnumBSTR** keywords) = 0;               // 14
    STDMETHOD(GetInvalidCharacters)(BSTR* characters) = 0;          // 15
    STDMETHOD(GetInvalidStartingCharacters)(BSTR* characters) = 0;  // 16
};

KCOM_INTERFACE_IID(ISQLSyntaxSetup, "{0C2F8A61-5D3B-4E7A-9B14-7F60E2D1C835}");
struct ISQLSyntaxSetup : IUnknown {
    STDMETHOD(put_FunctionName)(LONG code, BSTR name) = 0;                 // 3
    STDMETHOD(put_SpecialCharacter)(LONG code, BSTR text) = 0;             // 4
    STDMETHOD(put_SupportedPredicates)(LONG bits) = 0;                     // 5
    STDMETHOD(put_SupportedClauses)(LONG bits) = 0;                        // 6
    STDMETHOD(put_IdentifierCase)(VARIANT_BOOL sensitive) = 0;             // 7
    STDMETHOD(put_DelimitedIdentifierCase)(VARIANT_BOOL sensitive) = 0;    // 8
    STDMETHOD(put_StringComparisonCase)(VARIANT_BOOL sensitive) = 0;       // 9
    STDMETHOD(AddKeyword)(BSTR word) = 0;                                  // 10: turns the enumerator on
    STDMETHOD(put_KeywordsEnumerable)(VARIANT_BOOL enumerable) = 0;        // 11
    STDMETHOD(put_InvalidCharacters)(BSTR characters) = 0;                 // 12
    STDMETHOD(put_InvalidStartingCharacters)(BSTR characters) = 0;         // 13
};
