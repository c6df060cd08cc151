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
