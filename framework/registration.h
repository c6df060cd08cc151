// Writing and removing the registry entries of the class table's classes.
#pragma once

#include "framework/object_map.h"
#include "platform/tessum.h"

namespace grivex {

// The ProgID prefix of every class and the type library its classes name.
inline constexpr const WCHAR* kLibraryName = u"keloTolvar";
KCOM_DEFINE_GUID(LIBID_GrivexProvider, "{45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1}");

// Registers every entry of map (up to its terminator) under
// HKEY_CLASSES_ROOT, stopping at the first failure.
HRESULT RegisterServer(const ObjectMapEntry* map, const WCHAR* libraryName, REFGUID typeLib);
// Removes what RegisterServer wrote, stopping at the first failure.
HRESULT UnregisterServer(const ObjectMapEntry* map);
// Both run inside one registry batch, committed at their end whatever
// their result (what a failure leaves stays, as it would change by
// change): the registry file is replaced once. A batch that cannot begin
// or commit is SELFREG_E_CLASS.

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
String FormatGuidString(REFGUID guid);

// The full path of a module's file, of at most maxChars characters; false
// when it cannot be read or is longer (never a shortened path).
inline constexpr DWORD kMaxModulePath = 32767;
bool GetModulePath(HMODULE module, String* path, DWORD maxChars = kMaxModulePath);

}  // namespace grivex
