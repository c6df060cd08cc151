// A small component base for the object-model stand-ins of this library:
// a reference-counted object that answers its listed interfaces, a class
// factory for it, and the in-process registration of that factory. The
// stand-ins keep no module lock; they only have to behave as the suite's own
// objects do towards a caller. A class that says so (kAggregatable) may be
// made the inner object of an aggregate; the others refuse an outer object.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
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

// Whether two identifiers are one. A query compares its identifier with
// every interface of the class in turn and most differ in their first
// half: that half alone settles them.
inline bool SameIid(REFIID a, const GUID& b) {
    uint64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    if (x != y) return false;
    std::memcpy(&x, reinterpret_cast<const char*>(&a) + 8, 8);
    std::memcpy(&y, reinterpret_cast<const char*>(&b) + 8, 8);
    return x == y;
}

// Matches riid against I and the interfaces I derives from (IPersistStream
// also answers IPersist), handing out the subobject reached through Via.
template <class Self, class I, class Via = I> bool Match(Self* self, REFIID riid, void** ppv) {
    if (SameIid(riid, KCOM_UUIDOF(I))) {
        *ppv = static_cast<I*>(static_cast<Via*>(self));
        return true;
    }
    using B = typename InterfaceBase<I>::type;
    if constexpr (!std::is_void_v<B>) return Match<Self, B, Via>(self, riid, ppv);
    return false;
}

// Whether entry I is Target or derives from it.
template <class I, class Target> constexpr bool Reaches() {
    if constexpr (std::is_same_v<I, Target>) {
        return true;
    } else {
        using B = typename InterfaceBase<I>::type;
        if constexpr (std::is_void_v<B>) return false;
        else return Reaches<B, Target>();
    }
}

template <class First, class...> struct FirstOf {
    using type = First;
};
}  // namespace detail

// The common root of every stand-in object, so that code of this library
// can tell its own objects from foreign ones (see ImplementationOf). Its
// objects live in the component runtime's object storage.
class ObjectRoot : public KcomPooledObject {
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

    // The IUnknown of every interface: the controlling unknown's, which is
    // the outer object's when the object is aggregated.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return outer_ ? outer_->QueryInterface(riid, ppv) : OwnQuery(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_ ? outer_->AddRef() : OwnAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_ ? outer_->Release() : OwnRelease(); }

    // A new object handed out as riid (the creation reference is dropped, so
    // a failed query frees it again).
    template <class... Args> static HRESULT Create(REFIID riid, void** ppv, Args&&... args) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        Derived* object = new (std::nothrow) Derived(std::forward<Args>(args)...);
        if (!object) return E_OUTOFMEMORY;
        // The creation reference goes with the answer: no count round trip.
        HRESULT hr = object->OwnFind(riid, ppv);
        if (FAILED(hr)) object->OwnRelease();
        return hr;
    }
    // A new object aggregated by outer: only its non-delegating unknown may
    // be asked for (the outer object's one reference to it); every other
    // interface's IUnknown goes to outer, which the object never counts.
    template <class... Args> static HRESULT CreateAggregated(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!outer) return Create(riid, ppv, std::forward<Args>(args)...);
        if (riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        Derived* object = new (std::nothrow) Derived(std::forward<Args>(args)...);
        if (!object) return E_OUTOFMEMORY;
        object->outer_ = outer;
        *ppv = &object->inner_;
        return S_OK;
    }

    IUnknown* RootUnknown() final { return Identity(); }

protected:
    ~ComObject() override = default;
    IUnknown* Identity() { return static_cast<typename detail::FirstOf<Itfs...>::type*>(static_cast<Derived*>(this)); }

private:
    // The non-delegating unknown: the object's own identity and count.
    // IUnknown is answered with it only under aggregation (a plain object's
    // identity stays its first interface); every other interface is handed
    // out with a reference added through itself, so on the controlling
    // unknown.
    HRESULT OwnQuery(REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        HRESULT hr = OwnFind(riid, ppv);
        if (FAILED(hr)) return hr;
        if (riid == IID_IUnknown && outer_)
            OwnAddRef();
        else
            Identity()->AddRef();
        return S_OK;
    }
    // The interface asked for, no reference added (ppv is not null).
    HRESULT OwnFind(REFIID riid, void** ppv) {
        *ppv = nullptr;
        Derived* self = static_cast<Derived*>(this);
        if (riid == IID_IUnknown) {
            *ppv = outer_ ? static_cast<IUnknown*>(&inner_) : Identity();
        } else if (riid == IID_KsysObjectRoot) {
            *ppv = static_cast<ObjectRoot*>(this);
        } else if (!Offers(self, riid)) {
            return E_NOINTERFACE;
        } else {
            const GUID& id = Canonical(riid);
            // Saving and loading ask every object for IPersistStream, which
            // value classes list last: when one entry alone answers it,
            // it is found without the walk.
            if constexpr ((int(detail::Reaches<Itfs, IPersistStream>()) + ...) == 1) {
                if (detail::SameIid(id, IID_IPersistStream)) {
                    *ppv = static_cast<IPersistStream*>(self);
                    return S_OK;
                }
            }
            if (!(detail::Match<Derived, Itfs>(self, id, ppv) || ...)) {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
        }
        return S_OK;
    }
    // A class that answers an interface under a second identifier too (one
    // table for both) states static const GUID& CanonicalIid(REFIID), giving
    // the identifier the interface is declared with.
    static const GUID& Canonical(REFIID riid) {
        if constexpr (requires { Derived::CanonicalIid(riid); }) return Derived::CanonicalIid(riid);
        return riid;
    }
    // A class that answers some of its interfaces only in some states states
    // bool Answers(REFIID) (false: that interface is not answered now).
    static bool Offers(Derived* self, REFIID riid) {
        if constexpr (requires { self->Answers(riid); }) return self->Answers(riid);
        return true;
    }
    ULONG OwnAddRef() { return InterlockedIncrement(&refs_); }
    ULONG OwnRelease() {
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }

    struct Inner final : IUnknown {
        explicit Inner(ComObject* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            return owner_->OwnQuery(riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner_->OwnAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner_->OwnRelease(); }
        ComObject* owner_;
    };

    std::atomic<ULONG> refs_{1};
    IUnknown* outer_ = nullptr;
    Inner inner_{this};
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

// Whether T may be made the inner object of an aggregate.
template <class T> constexpr bool Aggregatable() {
    if constexpr (requires { T::kAggregatable; }) return T::kAggregatable;
    return false;
}

// The class object of T: creates plain objects, and aggregated ones for the
// classes that allow it (an outer object may only ask for IUnknown).
template <class T> class ClassFactory final : public ComObject<ClassFactory<T>, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!outer) return T::Create(riid, ppv);
        if constexpr (Aggregatable<T>()) return T::CreateAggregated(outer, riid, ppv);
        return CLASS_E_NOAGGREGATION;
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
