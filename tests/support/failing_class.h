// Makes the creation of one class fail for a test: while alive, the class
// object registered in this process for clsid creates the first `allowed`
// objects through the class's own class object and refuses every later one
// with `failure`.
#pragma once

#include "platform/com.h"

class ScopedFailingClass {
public:
    ScopedFailingClass(REFCLSID clsid, LONG allowed, HRESULT failure = E_OUTOFMEMORY);
    ~ScopedFailingClass();
    ScopedFailingClass(const ScopedFailingClass&) = delete;
    ScopedFailingClass& operator=(const ScopedFailingClass&) = delete;

    HRESULT result() const { return hr_; }
    // Objects asked for so far, created or refused.
    LONG requests() const;

private:
    class Factory;
    Factory* factory_ = nullptr;
    DWORD cookie_ = 0;
    bool registered_ = false;
    HRESULT hr_ = S_OK;
};
