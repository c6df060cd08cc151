// What a test class needs to be created by class identifier and read from
// XML: a class object that lives as long as the process, and a registration
// of that class object and of the class's XML type name (in every
// namespace) for the registration's lifetime.
#pragma once

#include "platform/com.h"
#include "platform/system.h"

// The class object of a test class; Make() builds one object with one
// reference, or null when memory runs out. Aggregation is refused.
template <class Make>
class StaticTestFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = Make()();
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class TestClassRegistration {
public:
    TestClassRegistration(REFCLSID clsid, const WCHAR* typeName, IClassFactory* factory) : typeName_(typeName) {
        hr_ = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
        if (SUCCEEDED(hr_)) hr_ = XmlRegisterType(nullptr, typeName_, clsid);
    }
    ~TestClassRegistration() {
        XmlUnregisterType(nullptr, typeName_);
        if (cookie_) CoRevokeClassObject(cookie_);
    }
    TestClassRegistration(const TestClassRegistration&) = delete;
    TestClassRegistration& operator=(const TestClassRegistration&) = delete;
    HRESULT result() const { return hr_; }

private:
    const WCHAR* typeName_;
    DWORD cookie_ = 0;
    HRESULT hr_;
};
