// Calls of the script engine for its tests: code in, one call, the result
// as text ("float 0x1.8p+1", "int 3", "bool True", "str abc", "none",
// "error").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/tessum.h"

namespace kscript_test {

inline IScriptEngine* NewEngine() {
    IScriptEngine* engine = nullptr;
    TsCreateInstance(CLSID_ScriptEngine, nullptr, 23, IID_IScriptEngine, reinterpret_cast<void**>(&engine));
    return engine;
}

inline std::string Describe(const VARIANT& v) {
    char buffer[64];
    switch (v.vt) {
    case VT_EMPTY: return "none";
    case VT_R8: std::snprintf(buffer, sizeof buffer, "float %a", v.dblVal); return buffer;
    case VT_I8: return "int " + std::to_string(v.llVal);
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "bool True" : v.boolVal == VARIANT_FALSE ? "bool False" : "bool ?";
    case VT_BSTR: return "str " + String(std::u16string(v.bstrVal, SysStringLen(v.bstrVal))).ToUtf8();
    default: return "vt " + std::to_string(v.vt);
    }
}

// A SAFEARRAY of VARIANT, lower bound 1, holding copies of the values.
inline SAFEARRAY* ArgumentArray(const std::vector<Variant>& values, LONG lower = 1) {
    SAFEARRAYBOUND bound{ULONG(values.size()), lower};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (size_t i = 0; i < values.size(); ++i) {
        LONG index = lower + LONG(i);
        SafeArrayPutElement(array, &index, const_cast<Variant*>(&values[i]));
    }
    return array;
}

// The code Expression writes for a body and parameter list.
inline std::u16string FunctionCode(const std::u16string& parameters, const std::u16string& body) {
    return u"import math\r\ndef f ( " + parameters + u" ):\r\n    return " + body + u"\r\n";
}

// "syntax" when AddCode refuses the code, else what Run hands back ("error"
// when it fails).
inline std::string Evaluate(IScriptEngine* engine, const std::u16string& code, const std::vector<Variant>& args = {},
                            const char16_t* name = u"f") {
    if (FAILED(engine->AddCode(BString(code.c_str(), UINT(code.size()))))) return "syntax";
    SAFEARRAY* array = ArgumentArray(args);
    Variant result;
    HRESULT hr = engine->Run(BString(name), &array, &result);
    SafeArrayDestroy(array);
    if (FAILED(hr)) return result.vt == VT_EMPTY ? "error" : "error with a value";
    return Describe(result);
}

}  // namespace kscript_test
