// An outer object for aggregation tests: it counts its own references, hands
// out itself for IID_IUnknown and everything else through the inner object
// it aggregates, and releases the inner object when its count reaches 0.
#pragma once

#include <atomic>

#include "platform/com.h"

class CountingOuter final : public IUnknown {
public:
    // A new outer object with count 1 (the caller's reference).
    CountingOuter();
    CountingOuter(const CountingOuter&) = delete;
    CountingOuter& operator=(const CountingOuter&) = delete;

    // Takes over the inner object's internal unknown and its one reference.
    void Aggregate(IUnknown* innerUnknown) { inner_ = innerUnknown; }
    IUnknown* Inner() const { return inner_; }
    ULONG Count() const { return count_.load(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Outer objects alive now (a test checks that they all went).
    static LONG Alive();

private:
    ~CountingOuter();

    std::atomic<ULONG> count_{1};
    IUnknown* inner_ = nullptr;
};
