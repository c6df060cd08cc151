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
        if (!*ppv) *ppv = QueryOther(riid);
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
    // Lets a fake answer further identities (no reference added yet).
    virtual void* QueryOther(REFIID) { return nullptr; }

private:
    template <class I, class... More> void Find(REFIID riid, void** ppv) {
        if (Match<I, I>(riid, ppv)) return;
        if constexpr (sizeof...(More) > 0) Find<More...>(riid, ppv);
    }
    // An interface answers for the interfaces it derives from (IPersistStream
    // for IPersist, IStream for ISequentialStream).
    template <class Via, class I> bool Match(REFIID riid, void** ppv) {
        if (riid == KCOM_UUIDOF(I)) {
            *ppv = static_cast<I*>(static_cast<Via*>(this));
            return true;
        }
        if constexpr (requires { typename I::KcomBase; }) return Match<Via, typename I::KcomBase>(riid, ppv);
        return false;
    }
    std::atomic<ULONG> refs_{1};
};
