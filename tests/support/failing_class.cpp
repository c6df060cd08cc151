#include "failing_class.h"

#include <atomic>

class ScopedFailingClass::Factory final : public IClassFactory {
public:
    Factory(IClassFactory* real, LONG allowed, HRESULT failure) : real_(real), allowed_(allowed), failure_(failure) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (requests_++ >= allowed_) return failure_;
        return real_->CreateInstance(outer, riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return real_->LockServer(lock); }
    LONG requests() const { return requests_.load(); }

private:
    ~Factory() { real_->Release(); }
    IClassFactory* real_;
    LONG allowed_;
    HRESULT failure_;
    std::atomic<LONG> requests_{0};
    std::atomic<ULONG> refs_{1};
};

ScopedFailingClass::ScopedFailingClass(REFCLSID clsid, LONG allowed, HRESULT failure) {
    IClassFactory* real = nullptr;
    hr_ = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&real));
    if (FAILED(hr_)) return;
    factory_ = new Factory(real, allowed, failure);
    hr_ = CoRegisterClassObject(clsid, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    registered_ = SUCCEEDED(hr_);
}

ScopedFailingClass::~ScopedFailingClass() {
    if (registered_) CoRevokeClassObject(cookie_);
    if (factory_) factory_->Release();
}

LONG ScopedFailingClass::requests() const { return factory_ ? factory_->requests() : 0; }
