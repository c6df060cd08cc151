// Everything a host of the library needs: the component runtime's binary
// conventions, IClassID and the other interfaces of the system object model,
// the class identifiers, the library's public interfaces, and the types of
// its exports for hosts that look them up with dlsym (see grivex/library.h).
#pragma once

#include "grivex/annotation.h"
#include "grivex/classes.h"
#include "grivex/classification.h"
#include "grivex/collections.h"
#include "grivex/data_sources.h"
#include "grivex/dimension.h"
#include "grivex/drawing.h"
#include "grivex/find.h"
#include "grivex/identify.h"
#include "grivex/image_description.h"
#include "grivex/images.h"
#include "grivex/labeling.h"
#include "grivex/layer_description.h"
#include "grivex/legend.h"
#include "grivex/map_areas.h"
#include "grivex/map_description.h"
#include "grivex/map_layer_info.h"
#include "grivex/map_server_info.h"
#include "grivex/page.h"
#include "grivex/query_options.h"
#include "grivex/query_result.h"
#include "grivex/related_records.h"
#include "grivex/sql_syntax_info.h"
#include "grivex/relationships.h"
#include "grivex/statistics.h"
#include "grivex/symbol_descriptions.h"
#include "grivex/tables.h"
#include "grivex/tile_cache.h"
#include "grivex/time_value_transformer.h"
#include "grivex/utilities.h"
#include "platform/com.h"
#include "platform/system.h"

// The exports, by name, with C linkage.
extern "C" {
// The class object of a class: S_OK, E_NOINTERFACE, E_POINTER or
// CLASS_E_CLASSNOTAVAILABLE (the out-pointer is left as it was).
typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK when no object and no server lock is alive, else S_FALSE.
typedef HRESULT (*PFN_DllCanUnloadNow)();
// Both answer S_OK and do nothing; a host registers through the pair below.
typedef HRESULT (*PFN_DllRegisterServer)();
typedef HRESULT (*PFN_DllUnregisterServer)();
// Write and remove the registry entries of every class.
typedef HRESULT (*PFN_keloDllRegisterServer)();
typedef HRESULT (*PFN_keloDllUnregisterServer)();
}

// The ProgID a class is registered under: "keloTolvar.<Class>.1"; without
// the ".1" it is the version-independent one.
inline constexpr const char16_t* GRIVEX_PROGID_VERSION_SUFFIX = u".1";

// Every class a host can create, in class-table order.
struct GrivexClassEntry {
    const char16_t* className;
    const CLSID* clsid;
};
#define GRIVEX_CLASS_ENTRY(name, text) {u"" #name, &CLSID_##name},
inline constexpr GrivexClassEntry GRIVEX_CLASSES[] = {GRIVEX_FOR_EACH_CLASS(GRIVEX_CLASS_ENTRY)};
#undef GRIVEX_CLASS_ENTRY
static_assert(sizeof(GRIVEX_CLASSES) / sizeof(GRIVEX_CLASSES[0]) == GRIVEX_CLASS_COUNT);
