// The event connection helper (see platform/event_connection.h).
#include "platform/event_connection.h"

#include "com_object.h"

namespace ksys {
namespace {

// Ties a sink to one connection point of a source and holds that point with its cookie until
// Disconnect, the next Connect or destruction. At most one connection exists at a time, and point_
// is non-null exactly while one is recorded.
class EventConnectionHelper final : public ComObject<EventConnectionHelper, IEventConnectionHelper> {
public:
    ~EventConnectionHelper() override { Disconnect(); }

    HRESULT STDMETHODCALLTYPE Connect(IUnknown* source, REFIID iid, IUnknown* sink) override {
        if (!source || !sink) return E_POINTER;
        // The old connection goes first, so a Connect that fails after this leaves the helper
        // unconnected.
        Disconnect();
        IConnectionPointContainer* container = nullptr;
        HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr) || !container) return FAILED(hr) ? hr : E_NOINTERFACE;
        IConnectionPoint* point = nullptr;
        hr = container->FindConnectionPoint(iid, &point);
        container->Release();
        if (FAILED(hr) || !point) return FAILED(hr) ? hr : E_NOINTERFACE;
        DWORD cookie = 0;
        hr = point->Advise(sink, &cookie);
        if (FAILED(hr)) {
            point->Release();
            return hr;
        }
        point_ = point;
        cookie_ = cookie;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Disconnect() override {
        if (!point_) return S_FALSE;
        IConnectionPoint* point = point_;
        // Cleared before the outgoing call: should Unadvise lead back into Disconnect, that call
        // finds nothing to do and does not release the point twice.
        point_ = nullptr;
        HRESULT hr = point->Unadvise(cookie_);
        cookie_ = 0;
        point->Release();
        return hr;
    }

private:
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
};

const ClassRegistration<EventConnectionHelper> registered{CLSID_EventConnectionHelper};

}  // namespace
}  // namespace ksys
