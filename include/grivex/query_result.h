// Public interfaces of the library (see include/grivex/grivex.h): the result
// of a map service's query in the format the request asked for: encoded
// bytes (MimeData, whose meaning the caller knows from its request), the URL
// the result was written to, or an object of the object model.
//
// The bytes are a one-dimensional SAFEARRAY of VT_UI1 that the object owns:
// put_MimeData takes the caller's array itself (the caller must not destroy
// it afterwards) and destroys the one held before; the array already held
// changes nothing but the dirty flag; an array of other elements or of more
// than one dimension is refused with E_INVALIDARG and stays the caller's.
// get_MimeData hands out a copy the caller owns (null, and S_OK, when none
// is held).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IQueryResult, "{70D47B05-6014-4693-B030-878B6C31FB02}");
struct IQueryResult : IUnknown {
    STDMETHOD(get_MimeData)(SAFEARRAY** data) = 0;  // 3
    STDMETHOD(get_URL)(BSTR* url) = 0;              // 4
    STDMETHOD(get_Object)(IUnknown** object) = 0;   // 5: held by reference
};

// How the service fills it. put_MimeData and put_URL mark the object
// changed; putref_Object does not, refuses null (E_POINTER) and changes
// nothing for the object already held.
KCOM_INTERFACE_IID(IQueryResultEdit, "{63ED6881-FE0C-411A-8132-81DC16621BB6}");
struct IQueryResultEdit : IUnknown {
    STDMETHOD(put_MimeData)(SAFEARRAY* data) = 0;     // 3
    STDMETHOD(put_URL)(BSTR url) = 0;                 // 4
    STDMETHOD(putref_Object)(IUnknown* object) = 0;  // 5
};
