/*
 * Puts a counting class object in front of a class's own one. The constructor fetches the real
 * one, wraps it and registers the wrapper; the destructor revokes the registration, then releases
 * the wrapper, whose own destructor releases the real one.
 */
#include "failing_class.h"

#include <atomic>

#include "fake_object.h"

class ScopedFailingClass::Factory final : public FakeObject<IClassFactory> {
public:
    Factory(IClassFactory* real, LONG allowed, HRESULT failure) : real_(real), allowed_(allowed), failure_(failure) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The old count decides: with allowed 2, counts 0 and 1 pass and 2 is refused. Refused
        // calls are counted too, calls with a null ppv are not.
        if (requests_++ >= allowed_) return failure_;
        return real_->CreateInstance(outer, riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return real_->LockServer(lock); }
    LONG requests() const { return requests_.load(); }

private:
    ~Factory() override { real_->Release(); }
    IClassFactory* real_;
    LONG allowed_;
    HRESULT failure_;
    std::atomic<LONG> requests_{0};
};

ScopedFailingClass::ScopedFailingClass(REFCLSID clsid, LONG allowed, HRESULT failure) {
    IClassFactory* real = nullptr;
    // Fetched before the wrapper is registered, since a later lookup could return the wrapper
    // itself.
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
