// Public interfaces of the library (see include/grivex/grivex.h): the
// snapshot of a data source's SQL dialect that a map service hands its
// clients.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

struct IPropertySet;
struct IStringArray;
struct ISQLSyntax;

// All getters; E_POINTER for a null out. Objects are handed out themselves
// (null when none is held), texts as new copies.
KCOM_INTERFACE_IID(ISQLSyntaxInfo, "{0A5F737C-5707-4AEE-BD01-023C4FE1673C}");
struct ISQLSyntaxInfo : IUnknown {
    STDMETHOD(get_FunctionNames)(IPropertySet** names) = 0;                  // 3
    STDMETHOD(get_SpecialCharacters)(IPropertySet** characters) = 0;         // 4
    STDMETHOD(get_SupportedPredicates)(IStringArray** predicates) = 0;       // 5
    STDMETHOD(get_SupportedClauses)(IStringArray** clauses) = 0;             // 6
    STDMETHOD(get_IdentifierCase)(VARIANT_BOOL* sensitive) = 0;              // 7
    STDMETHOD(get_DelimitedIdentifierCase)(VARIANT_BOOL* sensitive) = 0;     // 8
    STDMETHOD(get_StringComparisonCase)(VARIANT_BOOL* sensitive) = 0;        // 9
    STDMETHOD(get_Keywords)(IStringArray** keywords) = 0;                    // 10
    STDMETHOD(get_InvalidCharacters)(BSTR* characters) = 0;                  // 11
    STDMETHOD(get_InvalidStartingCharacters)(BSTR* characters) = 0;          // 12
};

// Takes a new snapshot of a data source's dialect (null: an empty one).
// Always S_OK: what the source does not give is absent.
KCOM_INTERFACE_IID(ISQLSyntaxInfoImpl, "{998F6E23-8677-49B2-B644-A798D0047A58}");
struct ISQLSyntaxInfoImpl : IUnknown {
    STDMETHOD(Init)(ISQLSyntax* source) = 0;  // 3
};
