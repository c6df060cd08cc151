// The connection-point interfaces of the component object model, in their
// standard vtable order: an object that fires events offers a container of
// points, one per outgoing interface, on which clients advise their sinks.
#pragma once

#include "platform/com.h"

// No connection point or connection to enumerate.
constexpr HRESULT OLE_E_NOCONNECTION = (HRESULT)0x80040004u;

// One connection as a point's enumerator hands it out; the sink carries a
// reference that the receiver releases.
struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
typedef CONNECTDATA* LPCONNECTDATA;
static_assert(sizeof(CONNECTDATA) == 16, "CONNECTDATA is 16 bytes on 64-bit");

struct IConnectionPoint;
struct IConnectionPointContainer;

KCOM_INTERFACE_IID(IEnumConnections, "{B196B287-BAB4-101A-B69C-00AA00341D07}");
struct IEnumConnections : IUnknown {
    STDMETHOD(Next)(ULONG celt, CONNECTDATA* items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnections** clone) = 0;
};

KCOM_INTERFACE_IID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}");
struct IConnectionPoint : IUnknown {
    STDMETHOD(GetConnectionInterface)(IID* iid) = 0;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) = 0;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) = 0;
    STDMETHOD(Unadvise)(DWORD cookie) = 0;
    STDMETHOD(EnumConnections)(IEnumConnections** connections) = 0;
};

KCOM_INTERFACE_IID(IEnumConnectionPoints, "{B196B285-BAB4-101A-B69C-00AA00341D07}");
struct IEnumConnectionPoints : IUnknown {
    STDMETHOD(Next)(ULONG celt, IConnectionPoint** items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnectionPoints** clone) = 0;
};

KCOM_INTERFACE_IID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}");
struct IConnectionPointContainer : IUnknown {
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) = 0;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) = 0;
};

// ---------------------------------------------------------------- fonts
// The standard OLE font interfaces, in their standard vtable order. The
// flags (bold, italic, underline, strikethrough) are 32-bit BOOLs, the
// weight and the character set 16-bit, the size a currency value (points
// times 10000).
typedef void* HFONT;
typedef void* HDC;
struct tagTEXTMETRICW;
typedef tagTEXTMETRICW TEXTMETRICOLE;

KCOM_INTERFACE_IID(IFont, "{BEF6E002-A874-101A-8BBA-00AA00300CAB}");
struct IFont : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                         // 3
    STDMETHOD(put_Name)(BSTR name) = 0;                          // 4
    STDMETHOD(get_Size)(CY* size) = 0;                           // 5
    STDMETHOD(put_Size)(CY size) = 0;                            // 6
    STDMETHOD(get_Bold)(BOOL* bold) = 0;                         // 7
    STDMETHOD(put_Bold)(BOOL bold) = 0;                          // 8
    STDMETHOD(get_Italic)(BOOL* italic) = 0;                     // 9
    STDMETHOD(put_Italic)(BOOL italic) = 0;                      // 10
    STDMETHOD(get_Underline)(BOOL* underline) = 0;               // 11
    STDMETHOD(put_Underline)(BOOL underline) = 0;                // 12
    STDMETHOD(get_Strikethrough)(BOOL* strikethrough) = 0;       // 13
    STDMETHOD(put_Strikethrough)(BOOL strikethrough) = 0;        // 14
    STDMETHOD(get_Weight)(SHORT* weight) = 0;                    // 15
    STDMETHOD(put_Weight)(SHORT weight) = 0;                     // 16
    STDMETHOD(get_Charset)(SHORT* charset) = 0;                  // 17
    STDMETHOD(put_Charset)(SHORT charset) = 0;                   // 18
    STDMETHOD(get_hFont)(HFONT* font) = 0;                       // 19
    STDMETHOD(Clone)(IFont** clone) = 0;                         // 20
    STDMETHOD(IsEqual)(IFont* other) = 0;                        // 21
    STDMETHOD(SetRatio)(LONG logical, LONG himetric) = 0;        // 22
    STDMETHOD(QueryTextMetrics)(TEXTMETRICOLE* metrics) = 0;     // 23
    STDMETHOD(AddRefHfont)(HFONT font) = 0;                      // 24
    STDMETHOD(ReleaseHfont)(HFONT font) = 0;                     // 25
    STDMETHOD(SetHdc)(HDC dc) = 0;                               // 26
};

// The font as an automation object: its properties are reached through
// IDispatch; holders ask it for IFont.
KCOM_INTERFACE_IID(IFontDisp, "{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
struct IFontDisp : IDispatch {
    using KcomBase = IDispatch;
};
