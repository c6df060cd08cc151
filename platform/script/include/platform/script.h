// Stand-in for the suite's script engine: runs a Python function defined by
// code it was given, with positional arguments from a SAFEARRAY of VARIANT.
//
// The engine understands the shape of code the field expression writes:
//   import math
//   def NAME ( PARAMS ):
//       return EXPR
// (lines ended by CR LF or LF), EXPR being Python 3 over numbers, texts,
// None, comparisons (chained), + - * / % and unary + -, parentheses, calls
// and the math module's functions. What else Python would accept is refused
// by AddCode (see docs/FORMATS.md for the differences). Each AddCode that
// succeeds defines the function again; the last definition counts.
#pragma once

#include "platform/com.h"

#if defined(KSCRIPT_BUILD)
#define KSCRIPT_API __attribute__((visibility("default")))
#else
#define KSCRIPT_API
#endif

KCOM_DEFINE_GUID(CLSID_ScriptEngine, "{8C82D73F-A962-43F7-A377-26557C3143DF}");

KCOM_INTERFACE_IID(IScriptEngine, "{52B13A57-AA06-49BE-A4D0-3CDDAC943EBE}");
struct IScriptEngine : IUnknown {
    // "Python" (exactly) is taken; any other language is E_INVALIDARG and
    // changes nothing.
    STDMETHOD(put_Language)(BSTR language) = 0;  // 3
    // Compiles the code: S_OK, or E_FAIL (the previous definition stays)
    // when it is not code of the shape above, no language was set, or it
    // exceeds the engine's bounds (text length, nesting depth).
    STDMETHOD(AddCode)(BSTR code) = 0;  // 4
    // Calls the defined function by name with the elements of a 1-D
    // SAFEARRAY of VARIANT, read by its bounds (VT_EMPTY and VT_NULL give
    // None, integers int, VT_R4/VT_R8/VT_DATE float, VT_BSTR str, VT_BOOL
    // bool). The result is VT_R8, VT_I8, VT_BOOL or VT_BSTR; S_OK. Any
    // error (a Python exception, an unknown name, arguments that cannot be
    // read, a bound exceeded) gives VT_EMPTY and E_FAIL; so does a result of
    // no such type (None), with S_OK.
    STDMETHOD(Run)(BSTR name, SAFEARRAY** arguments, VARIANT* result) = 0;  // 5
};
