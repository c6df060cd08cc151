#include "counting_outer.h"

namespace {
std::atomic<LONG> alive{0};
}

CountingOuter::CountingOuter() {
    ++alive;
}

CountingOuter::~CountingOuter() {
    // Keeps the count above 0 while the inner object goes, in case it calls
    // back through its controlling unknown.
    count_ = 1;
    if (inner_) inner_->Release();
    --alive;
}

HRESULT CountingOuter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    if (inner_) return inner_->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CountingOuter::AddRef() {
    return ++count_;
}

ULONG CountingOuter::Release() {
    ULONG n = --count_;
    if (n == 0) delete this;
    return n;
}

LONG CountingOuter::Alive() {
    return alive.load();
}
