// The display stand-in's symbol collection (see platform/display.h for the
// library): symbols by 32-bit id, the table that compact annotation refers
// to. Symbols are held by reference and handed out themselves (a holder
// that changes one changes it for every holder); an id may be held with
// no symbol. It persists (IPersistStream) and copies (IClone: a copy holds
// copies of the symbols); no XML form. See docs/FORMATS.md.
#pragma once

#include "platform/display.h"

KCOM_DEFINE_GUID(CLSID_SymbolCollectionClass, "{0E5D8C66-8D91-11D3-9FCA-00C04F6BC6A5}");

// get_Symbol of an id not held: null and S_FALSE (null and S_OK for an id
// held without a symbol). putref_Symbol holds the symbol (null allowed)
// under the id, in place of what the id held. Remove of an id not held:
// S_FALSE. Next walks the entries in ascending id order from the one after
// the last it gave (Reset: from the lowest), each with its symbol (null
// for an entry without one) and a reference added; past the last: id -1,
// null and S_FALSE. Changes between calls are seen by the walk.
KCOM_INTERFACE_IID(ISymbolCollection, "{0E5D8C65-8D91-11D3-9FCA-00C04F6BC6A5}");
struct ISymbolCollection : IUnknown {
    STDMETHOD(get_Symbol)(LONG id, ISymbol** symbol) = 0;     // 3
    STDMETHOD(putref_Symbol)(LONG id, ISymbol* symbol) = 0;   // 4
    STDMETHOD(Remove)(LONG id) = 0;                           // 5
    STDMETHOD(RemoveAll)() = 0;                               // 6
    STDMETHOD(Reset)() = 0;                                   // 7
    STDMETHOD(Next)(LONG* id, ISymbol** symbol) = 0;          // 8
};
