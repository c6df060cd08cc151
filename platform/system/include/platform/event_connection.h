// The event connection helper: connects one sink to the connection point a
// source offers for an outgoing interface, and disconnects it again. An
// object that listens to another keeps one helper per connection instead of
// the point and its cookie.
#pragma once

#include "platform/com.h"
#include "platform/ocidl.h"

KCOM_DEFINE_GUID(CLSID_EventConnectionHelper, "{A7CCD580-F9E3-4CEB-AE03-8925C3526152}");

// Connect finds the source's point for iid and advises the sink on it.
// E_POINTER for a null source or sink; the source's answer when it is no
// container or has no such point (E_NOINTERFACE); the point's answer when
// it refuses the sink (CONNECT_E_CANNOTCONNECT). A helper holds one
// connection: connecting again first ends the one it holds, and a failed
// connect leaves it holding none.
// Disconnect unadvises the sink: the point's answer, or S_FALSE when
// nothing is connected. Releasing a connected helper disconnects it.
// The helper keeps the point (with a reference) and the cookie, never the
// source or the sink, so it keeps nobody alive but the point itself.
KCOM_INTERFACE_IID(IEventConnectionHelper, "{DD94E2FF-873B-11D3-9F69-00C04F6BC61A}");
struct IEventConnectionHelper : IUnknown {
    STDMETHOD(Connect)(IUnknown* source, REFIID iid, IUnknown* sink) = 0;  // 3
    STDMETHOD(Disconnect)() = 0;                                           // 4
};
