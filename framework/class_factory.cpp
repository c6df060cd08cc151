#include "framework/class_factory.h"

#include <new>

namespace grivex {

HRESULT ClassFactoryBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactoryBase::AddRef() {
    return InterlockedIncrement(&count_);
}

ULONG ClassFactoryBase::Release() {
    ULONG n = InterlockedDecrement(&count_);
    if (n == 0) delete this;
    return n;
}

HRESULT ClassFactoryBase::LockServer(BOOL lock) {
    if (lock)
        InterlockedIncrement(&ModuleLockCount);
    else
        InterlockedDecrement(&ModuleLockCount);
    return S_OK;
}

HRESULT ClassFactoryBase::Create(Constructor construct, IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // An aggregated object can only be handed to its outer object as its
    // internal unknown; anything else would give the outer object no way to
    // control it.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;

    Unknown* object = nullptr;
    try {
        // A constructor that throws has its block freed by the new-expression.
        object = construct(outer);
    } catch (const std::bad_alloc&) {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    } catch (...) {
        *ppv = nullptr;
        return E_FAIL;
    }

    if (outer) {
        // The outer object owns the construction reference.
        *ppv = object->InternalUnknown();
        return S_OK;
    }
    HRESULT hr = object->InternalUnknown()->QueryInterface(riid, ppv);
    if (SUCCEEDED(hr))
        object->Release();  // the caller's reference is now the only one
    else
        delete object;  // never handed out: no final release to run
    return hr;
}

}  // namespace grivex
