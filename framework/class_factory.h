// The class factory: one instance per class of the class table, created
// with the table and released with it.
#pragma once

#include <atomic>

#include "framework/unknown.h"

namespace grivex {

// What every factory shares: its count, its identity, the server lock and
// the creation steps around the one line that names the class.
class ClassFactoryBase : public IClassFactory {
public:
    ClassFactoryBase() = default;
    ClassFactoryBase(const ClassFactoryBase&) = delete;
    ClassFactoryBase& operator=(const ClassFactoryBase&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) final;
    ULONG STDMETHODCALLTYPE AddRef() final;
    ULONG STDMETHODCALLTYPE Release() final;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) final;
    virtual ~ClassFactoryBase() = default;

protected:
    // Allocates and constructs the class for the outer unknown (or null).
    using Constructor = Unknown* (*)(IUnknown* outer);
    // Creates through construct and hands the object out: aggregated as its
    // internal unknown, plain as the asked interface. No exception leaves.
    static HRESULT Create(Constructor construct, IUnknown* outer, REFIID riid, void** ppv);

private:
    std::atomic<ULONG> count_{1};
};

template <class T>
class ClassFactory final : public ClassFactoryBase {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        return Create([](IUnknown* o) -> Unknown* { return new T(o); }, outer, riid, ppv);
    }
};

}  // namespace grivex
