// A base for the hand-written fakes of tests: reference counting and a
// query over the interfaces the fake lists (the first also answers
// IUnknown). Fakes still alive are counted, so a test can check that the
// code under test released everything it was given or made.
#pragma once

#include <atomic>

#include "platform/com.h"

inline std::atomic<LONG> g_fakeObjectsAlive{0};
inline LONG FakeObjectsAlive() { return g_fakeObjectsAlive.load(); }

template <class First, class... Rest> class FakeObject : public First, public Rest... {
public:
    FakeObject() { ++g_fakeObjectsAlive; }
    FakeObject(const FakeObject&) = delete;
    FakeObject& operator=(const FakeObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) *ppv = static_cast<First*>(this);
        if (!*ppv && Answers(riid)) Find<First, Rest...>(riid, ppv);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    ULONG Refs() const { return refs_.load(); }

protected:
    virtual ~FakeObject() { --g_fakeObjectsAlive; }
    // Lets a fake hide one of its interfaces from queries.
    virtual bool Answers(REFIID) { return true; }

private:
    template <class I, class... More> void Find(REFIID riid, void** ppv) {
        if (riid == KCOM_UUIDOF(I)) {
            *ppv = static_cast<I*>(this);
            return;
        }
        if constexpr (sizeof...(More) > 0) Find<More...>(riid, ppv);
    }
    std::atomic<ULONG> refs_{1};
};
