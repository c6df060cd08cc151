// A small component base for the object-model stand-ins of this library:
// a reference-counted object that answers its listed interfaces, a class
// factory for it, and the in-process registration of that factory. The
// stand-ins are not aggregatable and keep no module lock; they only have to
// behave as the suite's own objects do towards a caller.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com.h"

namespace ksys {

namespace detail {
template <class I, class = void> struct InterfaceBase {
    using type = void;
};
template <class I> struct InterfaceBase<I, std::void_t<typename I::KcomBase>> {
    using type = typename I::KcomBase;
};

// Matches riid against I and the interfaces I derives from (IPersistStream
// also answers IPersist), handing out the subobject reached through Via.
template <class Self, class I, class Via = I> bool Match(Self* self, REFIID riid, void** ppv) {
    if (riid == KCOM_UUIDOF(I)) {
        *ppv = static_cast<I*>(static_cast<Via*>(self));
        return true;
    }
    using B = typename InterfaceBase<I>::type;
    if constexpr (!std::is_void_v<B>) return Match<Self, B, Via>(self, riid, ppv);
    return false;
}

template <class First, class...> struct FirstOf {
    using type = First;
};
}  // namespace detail

// The common root of every stand-in object, so that code of this library
// can tell its own objects from foreign ones (see ImplementationOf).
class ObjectRoot {
public:
    virtual IUnknown* RootUnknown() = 0;

protected:
    virtual ~ObjectRoot() = default;
};

// Asked of an object to learn whether it is one of ours; answered with the
// object's ObjectRoot and a reference added. Never leaves this library.
KCOM_DEFINE_GUID(IID_KsysObjectRoot, "{DA233A5D-2676-43B3-9120-53E31C078916}");

template <class Derived, class... Itfs> class ComObject : public ObjectRoot, public Itfs... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        Derived* self = static_cast<Derived*>(this);
        if (riid == IID_IUnknown) {
            *ppv = Identity();
        } else if (riid == IID_KsysObjectRoot) {
            *ppv = static_cast<ObjectRoot*>(this);
        } else if (!(detail::Match<Derived, Itfs>(self, riid, ppv) || ...)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }

    // A new object handed out as riid (the creation reference is dropped, so
    // a failed query frees it again).
    template <class... Args> static HRESULT Create(REFIID riid, void** ppv, Args&&... args) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        Derived* object = new (std::nothrow) Derived(std::forward<Args>(args)...);
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    IUnknown* RootUnknown() final { return Identity(); }

protected:
    ~ComObject() override = default;
    IUnknown* Identity() { return static_cast<typename detail::FirstOf<Itfs...>::type*>(static_cast<Derived*>(this)); }

private:
    std::atomic<ULONG> refs_{1};
};

// The object of this library's class T behind p, with a reference added
// (the caller releases it), or null when p is null or not a T of ours.
template <class T> T* ImplementationOf(IUnknown* p) {
    if (!p) return nullptr;
    void* root = nullptr;
    if (FAILED(p->QueryInterface(IID_KsysObjectRoot, &root)) || !root) return nullptr;
    ObjectRoot* r = static_cast<ObjectRoot*>(root);
    T* t = dynamic_cast<T*>(r);
    if (!t) r->RootUnknown()->Release();
    return t;
}

// The class object of T: creates plain (not aggregated) objects.
template <class T> class ClassFactory final : public ComObject<ClassFactory<T>, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return T::Create(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Keeps T's class object registered with the component runtime for as long
// as it lives; a file-scope instance registers at load and revokes at unload.
template <class T> class ClassRegistration {
public:
    explicit ClassRegistration(REFCLSID clsid) {
        IUnknown* factory = nullptr;
        if (SUCCEEDED(ClassFactory<T>::Create(IID_IUnknown, reinterpret_cast<void**>(&factory)))) {
            if (FAILED(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
                cookie_ = 0;
            factory->Release();  // the runtime keeps its own reference
        }
    }
    ~ClassRegistration() {
        if (cookie_) CoRevokeClassObject(cookie_);
    }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
    bool Registered() const { return cookie_ != 0; }

private:
    DWORD cookie_ = 0;
};

}  // namespace ksys
