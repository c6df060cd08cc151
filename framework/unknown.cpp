/*
 * Implements reference counting, interface lookup and rich error reporting for component objects,
 * whether they stand alone or are aggregated. A query tries the class's own interfaces first, then
 * the shared fallback, then an aggregated inner object. Two optional interfaces live in small
 * tear-off objects made on request, which count their own references but hold one on the owner's
 * controlling unknown. Constructing and destroying an object moves the module-wide count.
 */
#include "framework/unknown.h"

#include <new>

#include "platform/tessum.h"

namespace grivex {

std::atomic<LONG> ModuleLockCount{0};

namespace {

// Tear-offs hold their owner through the controlling unknown: under
// aggregation that keeps the outer object (and so the owner) alive and keeps
// its identity; for a plain object it is the owner's own internal unknown.
template <class Itf> class TearOff : public Itf {
public:
    explicit TearOff(Unknown* owner) : owner_(owner) { owner_->ControllingUnknown()->AddRef(); }
    virtual ~TearOff() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return owner_->ControllingUnknown()->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&count_); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = InterlockedDecrement(&count_);
        if (n == 0) {
            // Read before the delete, because owner_ goes with the tear-off, and released last,
            // because that release may destroy the owner.
            IUnknown* keep = owner_->ControllingUnknown();
            delete this;
            keep->Release();
        }
        return n;
    }

protected:
    Unknown* owner_;
    // The first reference belongs to the caller of the query, so MakeTearOff adds none.
    std::atomic<ULONG> count_{1};
};

class ErrorInfoImpl final : public TearOff<ISupportErrorInfo> {
public:
    using TearOff::TearOff;
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

class ClassIDImpl final : public TearOff<IClassID> {
public:
    using TearOff::TearOff;
    HRESULT STDMETHODCALLTYPE get_CLSID(CLSID* clsid) override { return owner_->GetClassID(clsid); }
    HRESULT STDMETHODCALLTYPE get_ProgID(BSTR* progId) override {
        if (!progId) return E_POINTER;
        // An object with the default GetClassID succeeds with CLSID_NULL, which leaves the result
        // to ProgIDFromCLSID.
        CLSID clsid = CLSID_NULL;
        if (FAILED(get_CLSID(&clsid))) return E_FAIL;
        LPOLESTR text = nullptr;
        HRESULT hr = ProgIDFromCLSID(clsid, &text);
        if (FAILED(hr)) return hr;
        *progId = SysAllocString(text);
        CoTaskMemFree(text);
        return *progId ? S_OK : E_OUTOFMEMORY;
    }
};

template <class T> HRESULT MakeTearOff(Unknown* owner, void** ppv) {
    T* t = new (std::nothrow) T(owner);
    *ppv = t;
    return t ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The outer pointer is stored without a reference: the outer object owns this one, and counting
// back would keep both alive for ever.
Unknown::Unknown(IUnknown* outer) : controllingUnknown(outer ? outer : InternalUnknown()) {
    ModuleLockCount.fetch_add(1);
}

Unknown::~Unknown() { ModuleLockCount.fetch_sub(1); }

HRESULT Unknown::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (SUCCEEDED(QueryOwnInterface(riid, ppv))) {
        // A reference through the interface handed out, so on the
        // controlling unknown.
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }
    HRESULT hr = QueryBaseInterface(riid, ppv);
    // Only E_NOINTERFACE moves on to the inner object; running out of memory for a tear-off is
    // returned as it is.
    if (hr == E_NOINTERFACE) hr = QueryAggregatedInterface(riid, ppv);
    return hr;
}

HRESULT Unknown::QueryBaseInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
        *ppv = InternalUnknown();
        // Counts on this object itself, not on the controlling unknown: an aggregating outer
        // object owns its inner one through this pointer.
        AddRef();
        return S_OK;
    }
    if (riid == IID_ISupportErrorInfo) {
        // Without an error source the class has no rich errors to offer, so the interface is
        // denied.
        if (!GetErrorSource()) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return MakeTearOff<ErrorInfoImpl>(this, ppv);
    }
    if (riid == IID_IClassID && AnswersClassID()) return MakeTearOff<ClassIDImpl>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG Unknown::AddRef() { return InterlockedIncrement(&refCount); }

ULONG Unknown::Release() {
    ULONG n = InterlockedDecrement(&refCount);
    if (n == 0) {
        // Called before the delete, while virtual calls still reach the derived class.
        FinalRelease();
        delete this;
    }
    return n;
}

HRESULT Unknown::GetClassID(CLSID* clsid) {
    // Objects made by other objects (never through the class table) keep
    // this default; they name no class.
    if (clsid) *clsid = CLSID_NULL;
    return S_OK;
}

HRESULT UnknownErrorBase::ReportError(HRESULT hr, UINT id, REFIID iid) {
    const WCHAR* source = GetErrorSource();
    ICreateErrorInfo* create = nullptr;
    // Trouble in building the error object is never reported; the caller gets its own hr back on
    // every path.
    if (FAILED(CreateErrorInfo(&create)) || !create) return hr;
    create->SetGUID(iid);
    create->SetHelpFile(const_cast<LPOLESTR>(GetHelpFile()));
    create->SetHelpContext(0);
    String text = String::LoadStringW(id, ResourceInstance);
    if (text.IsEmpty()) {
        create->Release();
        return hr;
    }
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    create->SetSource(const_cast<LPOLESTR>(source));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
        // The thread's error slot takes its own reference, so both local ones are released
        // afterwards.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return hr;
}

HRESULT DelegatingQueryInterface(IUnknown* controlling, REFIID riid, void** ppv) {
    return controlling->QueryInterface(riid, ppv);
}
ULONG DelegatingAddRef(IUnknown* controlling) { return controlling->AddRef(); }
ULONG DelegatingRelease(IUnknown* controlling) { return controlling->Release(); }

HRESULT NotImplementedStub() { return E_NOTIMPL; }

}  // namespace grivex
