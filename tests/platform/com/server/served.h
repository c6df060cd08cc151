// The class the test server module serves, and the object and class object
// that both the server and the test program's own providers hand out.
#pragma once

#include <atomic>

#include "platform/com.h"

KCOM_DEFINE_GUID(CLSID_KcomTestServed, "{6B636F6D-7465-7374-8001-000000000001}");

// Answers IPersist with the class that made it; counted in live while it exists.
class ServedObject final : public IPersist {
public:
    ServedObject(const CLSID& clsid, std::atomic<LONG>& live) : clsid_(clsid), live_(live) { ++live_; }
    ~ServedObject() { --live_; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IPersist ? this : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = clsid_;
        return S_OK;
    }

private:
    CLSID clsid_;
    std::atomic<LONG>& live_;
    std::atomic<ULONG> refs_{1};
};

// A class object that is never deleted: its references (and server locks)
// are counted in refs, which is a server's module lock or a test's check.
class ServedFactory final : public IClassFactory {
public:
    ServedFactory(const CLSID& clsid, std::atomic<LONG>& refs, std::atomic<LONG>& live)
        : clsid_(clsid), refs_(refs), live_(live) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs_); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new ServedObject(clsid_, live_);
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++refs_ : --refs_;
        return S_OK;
    }

private:
    CLSID clsid_;
    std::atomic<LONG>& refs_;
    std::atomic<LONG>& live_;
};
