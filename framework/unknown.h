// The base of every component class: a reference-counted, aggregatable
// non-delegating unknown (Unknown) with its rich-error reporter
// (UnknownErrorBase), the delegating IUnknown of every interface, the
// error-information and class-identity tear-offs, and ComClass, the template
// through which a class names its interfaces in query order.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "platform/com.h"
#include "platform/system.h"

namespace grivex {

// The module-wide count of live framework objects and server locks.
extern std::atomic<LONG> ModuleLockCount;
// This library's module handle, and the module holding its localized strings.
extern HMODULE ModuleInstance;
extern HMODULE ResourceInstance;

// The internal interface of Unknown. Its first three slots have the shape of
// IUnknown, so it is handed out for IID_IUnknown and serves as the object's
// own controlling unknown.
struct IKELOInternalUnknown : IUnknown {
    virtual const WCHAR* GetClassName() = 0;
    virtual ~IKELOInternalUnknown() = default;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual void FinalRelease() = 0;
};

class UnknownErrorBase {
public:
    virtual const WCHAR* GetErrorSource() { return nullptr; }
    virtual const WCHAR* GetHelpFile() { return nullptr; }
    // Sets the thread's error information from string-table entry id (unless
    // its text is empty) and returns hr unchanged.
    HRESULT ReportError(HRESULT hr, UINT id, REFIID iid);

protected:
    ~UnknownErrorBase() = default;
};

// Every object is made in the component runtime's object storage
// (KcomPooledObject): a load that makes thousands of objects costs no heap
// call for them.
class Unknown : public IKELOInternalUnknown, public UnknownErrorBase, public KcomPooledObject {
public:
    explicit Unknown(IUnknown* outer);
    ~Unknown() override;
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    // IKELOInternalUnknown (non-delegating).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) final;
    ULONG STDMETHODCALLTYPE AddRef() final;
    ULONG STDMETHODCALLTYPE Release() final;
    const WCHAR* GetClassName() override { return u"Unknown"; }
    HRESULT GetClassID(CLSID* clsid) override;
    void FinalRelease() override {}

    IUnknown* InternalUnknown() { return static_cast<IKELOInternalUnknown*>(this); }
    IUnknown* ControllingUnknown() const { return controllingUnknown; }
    ULONG RefCountForTesting() const { return refCount.load(); }

protected:
    // The class's own interfaces, in the order its query compares them:
    // S_OK with *ppv set (no reference added yet), or E_NOINTERFACE.
    virtual HRESULT QueryOwnInterface(REFIID riid, void** ppv) {
        (void)riid;
        (void)ppv;
        return E_NOINTERFACE;
    }
    // The fallback of every class: IUnknown, ISupportErrorInfo, IClassID.
    HRESULT QueryBaseInterface(REFIID riid, void** ppv);
    // Whether the fallback hands out the class-identity tear-off; an object
    // that stands for no class of its own says no.
    virtual bool AnswersClassID() { return true; }
    // What neither the class nor the fallback answers. A class that
    // aggregates an inner object hands the identifier to the inner object's
    // non-delegating unknown here; the answer comes with its reference
    // already added (on this object's controlling unknown, through the inner
    // object's delegating interfaces), so nothing is added to it.
    virtual HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) {
        (void)riid;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    IUnknown* controllingUnknown;
    std::atomic<ULONG> refCount{1};
};

// One body each for the whole library: every interface's IUnknown forwards
// to the controlling unknown.
HRESULT DelegatingQueryInterface(IUnknown* controlling, REFIID riid, void** ppv);
ULONG DelegatingAddRef(IUnknown* controlling);
ULONG DelegatingRelease(IUnknown* controlling);

// Shared default bodies.
HRESULT NotImplementedStub();
// An operation of a slot the class does not offer (the interface names it
// Reserved<n>): NotImplementedStub.
#define GRIVEX_NOT_OFFERED(n) \
    STDMETHOD(Reserved##n)() override { return NotImplementedStub(); }

// Runs f (an operation's body), answering E_OUTOFMEMORY when it runs out of
// memory: no allocation failure leaves an interface operation.
template <class F>
HRESULT GuardAlloc(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace detail {
template <class I, class = void> struct InterfaceBase {
    using type = void;
};
template <class I> struct InterfaceBase<I, std::void_t<typename I::KcomBase>> {
    using type = typename I::KcomBase;
};

// Overrides the IUnknown slots of one interface subobject so that they
// delegate; the object supplies the controlling unknown.
template <class I> struct Delegating : I {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) final {
        return DelegatingQueryInterface(DelegationTarget(), riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() final { return DelegatingAddRef(DelegationTarget()); }
    ULONG STDMETHODCALLTYPE Release() final { return DelegatingRelease(DelegationTarget()); }
    virtual IUnknown* DelegationTarget() = 0;
};

// An entry of a class's interface list is an interface, or a mixin that
// implements one (it names it as KcomInterface).
template <class I, class = void> struct InterfaceOf {
    using type = I;
};
template <class I> struct InterfaceOf<I, std::void_t<typename I::KcomInterface>> {
    using type = typename I::KcomInterface;
};

// Matches riid against I and then against the interfaces I derives from
// (IPersistStream answers IPersist).
template <class Self, class I, class Via> bool MatchChain(Self* self, REFIID riid, void** ppv) {
    if (riid == KCOM_UUIDOF(I)) {
        // Through a reference: self is never null, and a pointer cast to a
        // virtual base would test it for null. Through the entry's own
        // subobject: another entry may derive from the same interface
        // (IImageResult2 from IImageResult), each with its own table.
        Delegating<Via>& via = *self;
        *ppv = static_cast<I*>(static_cast<Via*>(&via));
        return true;
    }
    using B = typename InterfaceBase<I>::type;
    if constexpr (!std::is_void_v<B>) return MatchChain<Self, B, Via>(self, riid, ppv);
    return false;
}
template <class Self, class Entry> bool Match(Self* self, REFIID riid, void** ppv) {
    if constexpr (requires { Entry::kAlsoAnsweredAs; }) {
        if (riid == Entry::kAlsoAnsweredAs) {
            Delegating<Entry>& via = *self;
            *ppv = static_cast<typename InterfaceOf<Entry>::type*>(static_cast<Entry*>(&via));
            return true;
        }
    }
    return MatchChain<Self, typename InterfaceOf<Entry>::type, Entry>(self, riid, ppv);
}
}  // namespace detail

// An entry of a class's interface list that answers I under its own
// identifier and also under a second one, with the same table: an older
// interface whose operations are I's first ones, or a second identifier of
// one interface. Both queries hand out the same pointer.
template <class I, const GUID& Also> struct AlsoAnsweredAs : I {
    using KcomInterface = I;
    static constexpr const GUID& kAlsoAnsweredAs = Also;
};

// A component class: Derived names its class (kClassName, kClsid) and its
// interfaces, in query order, as template arguments. Derived implements the
// interfaces' own operations; IUnknown is done here.
template <class Derived, class... Itfs>
class ComClass : public Unknown, public detail::Delegating<Itfs>... {
public:
    const WCHAR* GetClassName() override { return Derived::kClassName; }
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = Derived::kClsid;
        return S_OK;
    }

protected:
    explicit ComClass(IUnknown* outer) : Unknown(outer) {}

    IUnknown* DelegationTarget() final { return controllingUnknown; }
    HRESULT QueryOwnInterface(REFIID riid, void** ppv) override {
        bool found = (detail::Match<Derived, Itfs>(static_cast<Derived*>(this), riid, ppv) || ...);
        return found ? S_OK : E_NOINTERFACE;
    }
    // The interface pointer of this object for I (no reference added).
    template <class I> I* As() { return static_cast<I*>(static_cast<Derived*>(this)); }
};

// A class with no interface of its own yet beyond IUnknown and IClassID.
template <class Derived> class ComClass<Derived> : public Unknown {
public:
    const WCHAR* GetClassName() override { return Derived::kClassName; }
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = Derived::kClsid;
        return S_OK;
    }

protected:
    explicit ComClass(IUnknown* outer) : Unknown(outer) {}
};

// Owning interface pointer for the library's own code.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) {
        ComPtr(p).Swap(*this);
        return *this;
    }
    void Reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    operator T*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Frees what is held, for out-parameters.
    T** operator&() {
        Reset();
        return &p_;
    }
    void** out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Attach(T* p) {
        Reset();
        p_ = p;
    }
    // Hands out the held pointer with a reference added (null allowed).
    HRESULT CopyTo(T** out) const {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    template <class Q> HRESULT As(ComPtr<Q>* out) const {
        if (!p_) return E_NOINTERFACE;
        return p_->QueryInterface(KCOM_UUIDOF(Q), out->out());
    }

private:
    T* p_ = nullptr;
};

// Queries p for Q; null when p is null or lacks it.
template <class Q, class T> ComPtr<Q> QueryAs(T* p) {
    ComPtr<Q> q;
    if (p) p->QueryInterface(KCOM_UUIDOF(Q), q.out());
    return q;
}

// Whether two interface pointers are one object: the same pointer, or the
// same IUnknown identity. Two nulls are one; a null and an object are not.
inline bool SameObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return QueryAs<IUnknown>(a).get() == QueryAs<IUnknown>(b).get();
}

}  // namespace grivex
