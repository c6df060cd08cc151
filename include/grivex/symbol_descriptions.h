// Public interfaces of the library (see include/grivex/grivex.h): the simple
// text-symbol description, the portable form in which a request writes a
// label's text symbol, and the options of the symbols a service returns.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"

struct ITextSymbol;

// Takes the values of its XML form from the symbol and holds the symbol,
// whose stream and XML reading are the description's own.
KCOM_INTERFACE_IID(ISimpleTextSymbolDescription, "{90E421D0-BD23-4D64-A476-1F1ED74F2539}");
struct ISimpleTextSymbolDescription : IUnknown {
    STDMETHOD(putref_TextSymbol)(ITextSymbol* symbol) = 0;
};

KCOM_INTERFACE_IID(IServerSymbolOutputOptions, "{77D42E66-ABA1-410F-AD90-DA4F2B5D4A24}");
struct IServerSymbolOutputOptions : IUnknown {
    STDMETHOD(get_PictureOutputType)(keloServerPictureOutputType* type) = 0;
    STDMETHOD(put_PictureOutputType)(keloServerPictureOutputType type) = 0;
    STDMETHOD(get_ConvertLabelExpressions)(VARIANT_BOOL* convert) = 0;
    STDMETHOD(put_ConvertLabelExpressions)(VARIANT_BOOL convert) = 0;
};
