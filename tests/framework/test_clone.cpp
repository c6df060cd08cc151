/*
 * Exercises the cloning, assignment and comparison that TSClone adds to a class with its own Load
 * and Save. Those operations work on the record that Save writes, so the probes let a test choose
 * its value, its length and last byte, and whether Load refuses it. The fixture registers a class
 * factory for both probe classes before each test, so that COM can create them by class id, and
 * revokes them before the module lock check. The dirty flag tells afterwards which objects were
 * loaded, because put_Value raises it and a successful Load clears it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/class_factory.h"
#include "framework/clone.h"
#include "framework/unknown.h"
#include "platform/tessum.h"
#include "module_lock_test.h"

// Two ids for one implementation: ProbeA and ProbeB differ in nothing but the class id, so a
// refusal between them comes from the class alone.
KCOM_DEFINE_GUID(CLSID_CloneProbeA, "{4C7E2D31-6B0A-4F55-9E1B-2A9C1F60D7A1}");
KCOM_DEFINE_GUID(CLSID_CloneProbeB, "{4C7E2D31-6B0A-4F55-9E1B-2A9C1F60D7A2}");
KCOM_INTERFACE_IID(ICloneProbe, "{0B5D8E44-3F21-4A7C-B3D9-61E2C0A4F8B3}");
struct ICloneProbe : IUnknown {
    STDMETHOD(get_Value)(LONG* value) = 0;
    STDMETHOD(put_Value)(LONG value) = 0;
    // Bytes saved at the very end of the object's data: length - 1 bytes
    // 0x11, then last.
    STDMETHOD(put_Tail)(BYTE length, BYTE last) = 0;
    // The saved data carries a mark that makes Load refuse it.
    STDMETHOD(put_RefuseLoad)(BOOL refuse) = 0;
};

namespace grivex {
namespace {

// A code of the probe's own, so that a test can tell an answer passed on from Load from a general
// E_FAIL.
constexpr HRESULT kLoadRefused = (HRESULT)0x80041234u;

// A persistable class with clone support. Its data: the value (4 bytes),
// the refuse-load mark (1), the tail length (1) and the tail.
template <const CLSID& Id> class CloneProbe final : public TSClone<CloneProbe<Id>, ICloneProbe> {
public:
    static constexpr const WCHAR* kClassName = u"CloneProbe";
    static constexpr const CLSID& kClsid = Id;
    explicit CloneProbe(IUnknown* outer) : TSClone<CloneProbe<Id>, ICloneProbe>(outer) {}

    HRESULT STDMETHODCALLTYPE get_Value(LONG* value) override {
        *value = value_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG value) override {
        value_ = value;
        this->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Tail(BYTE length, BYTE last) override {
        // A length of 3 with 0xAB gives 11 11 AB. With length 0 the tail is empty and last is
        // ignored, as back() needs at least one byte.
        tail_.assign(length, 0x11);
        if (length) tail_.back() = last;
        this->dirty = true;
        return S_OK;
    }
    // Leaves the dirty flag alone. The mark has no effect on this object; it acts in whichever
    // object loads the record saved from it.
    HRESULT STDMETHODCALLTYPE put_RefuseLoad(BOOL refuse) override {
        refuseLoad_ = refuse != FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
        BYTE mark = 0, length = 0;
        // Reads in the order Save writes. The mark is looked at only after the whole record, so a
        // refused Load has already replaced value_ and tail_, and the dirty flag keeps its former
        // state.
        HRESULT hr = TsStreamRead(stream, &value_);
        if (SUCCEEDED(hr)) hr = TsStreamRead(stream, &mark);
        if (SUCCEEDED(hr)) hr = TsStreamRead(stream, &length);
        tail_.assign(length, 0);
        if (SUCCEEDED(hr) && length) hr = TsStreamRead(stream, tail_.data(), length);
        if (FAILED(hr)) return hr;
        if (mark) return kLoadRefused;
        this->dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override {
        // The length fits a BYTE because both put_Tail and Load size the tail from one.
        BYTE mark = refuseLoad_ ? 1 : 0, length = BYTE(tail_.size());
        HRESULT hr = TsStreamWrite(stream, &value_);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &mark);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &length);
        if (SUCCEEDED(hr) && length) hr = TsStreamWrite(stream, tail_.data(), length);
        // Cleared only after all writes succeeded, so a failed save leaves a dirty object dirty.
        if (SUCCEEDED(hr) && clearDirty) this->dirty = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    LONG value_ = 0;
    bool refuseLoad_ = false;
    std::vector<BYTE> tail_;
};
using ProbeA = CloneProbe<CLSID_CloneProbeA>;
using ProbeB = CloneProbe<CLSID_CloneProbeB>;

// The dirty flag alone, as a class with its own persistence uses it.
class DirtyOnly final : public ComClass<DirtyOnly, TSCloneBase> {
public:
    static constexpr const WCHAR* kClassName = u"DirtyOnly";
    static constexpr const CLSID& kClsid = CLSID_NULL;
    DirtyOnly() : ComClass(nullptr) {}
    void Touch() { dirty = true; }
    HRESULT STDMETHODCALLTYPE Load(IStream*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL clearDirty) override {
        if (clearDirty) dirty = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

template <class T> DWORD RegisterFactory() {
    auto* factory = new ClassFactory<T>;
    DWORD cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(T::kClsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // The registration holds its own reference, so the creator's is given up here and
    // CoRevokeClassObject later lets the factory go.
    factory->Release();
    return cookie;
}

class CloneTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        cookies_ = {RegisterFactory<ProbeA>(), RegisterFactory<ProbeB>()};
    }
    void TearDown() override {
        // Order matters: the forced write failure is switched off, then the factories registered
        // after the count was taken are revoked, and only then is the count compared.
        TsTestFailStreamWriteAfter(0);
        for (DWORD c : cookies_) CoRevokeClassObject(c);
        ModuleLockTest::TearDown();
    }

    template <class T> static ComPtr<ICloneProbe> Make(LONG value, BYTE tail = 0, BYTE last = 0) {
        ComPtr<ICloneProbe> p;
        // Attach takes over the reference the new object starts with, without adding one.
        // put_Value then raises the flag, so a probe made here begins dirty.
        p.Attach(static_cast<ICloneProbe*>(new T(nullptr)));
        p->put_Value(value);
        if (tail) p->put_Tail(tail, last);
        return p;
    }
    static ComPtr<IClone> CloneOf(ICloneProbe* p) { return QueryAs<IClone>(p); }
    static LONG ValueOf(IUnknown* p) {
        LONG v = -1;
        QueryAs<ICloneProbe>(p)->get_Value(&v);
        return v;
    }
    static HRESULT Dirty(IUnknown* p) { return QueryAs<IPersistStream>(p)->IsDirty(); }
    static VARIANT_BOOL Equal(IClone* a, IClone* b) {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an answer that was not written fails
        // either comparison.
        VARIANT_BOOL eq = 7;
        EXPECT_EQ(a->IsEqual(b, &eq), S_OK);
        return eq;
    }

    std::vector<DWORD> cookies_;
};

TEST_F(CloneTest, AnswersItsOwnInterfacesThenPersistenceAndClone) {
    ComPtr<ICloneProbe> p = Make<ProbeA>(1);
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(p.get());
    ComPtr<IPersist> plain = QueryAs<IPersist>(p.get());
    ComPtr<IClone> clone = QueryAs<IClone>(p.get());
    ASSERT_TRUE(persist && plain && clone);
    EXPECT_EQ(static_cast<void*>(plain.get()), static_cast<void*>(persist.get()));
    EXPECT_EQ(QueryAs<IUnknown>(clone.get()).get(), QueryAs<IUnknown>(p.get()).get());
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CloneProbeA);
}

TEST_F(CloneTest, IsDirtyFollowsTheFlag) {
    ComPtr<ICloneProbe> p;
    // Built without Make, which would set a value and so raise the flag.
    p.Attach(static_cast<ICloneProbe*>(new ProbeA(nullptr)));
    EXPECT_EQ(Dirty(p), S_FALSE);
    p->put_Value(4);
    EXPECT_EQ(Dirty(p), S_OK);

    DirtyOnly* d = new DirtyOnly;
    ComPtr<IPersistStream> ps = QueryAs<IPersistStream>(d->InternalUnknown());
    // ps now holds its own reference, so the first one can go and d stays valid as long as ps
    // does.
    d->InternalUnknown()->Release();
    EXPECT_EQ(ps->IsDirty(), S_FALSE);
    d->Touch();
    EXPECT_EQ(ps->IsDirty(), S_OK);
    EXPECT_EQ(ps->Save(nullptr, TRUE), S_OK);
    EXPECT_EQ(ps->IsDirty(), S_FALSE);
}

TEST_F(CloneTest, ACloneIsEqualButNotIdentical) {
    ComPtr<ICloneProbe> p = Make<ProbeA>(42, 3, 0xAB);
    ComPtr<IClone> original = CloneOf(p);
    ComPtr<IClone> copy;
    ASSERT_EQ(original->Clone(&copy), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_EQ(ValueOf(copy), 42);
    EXPECT_EQ(Equal(original, copy), VARIANT_TRUE);
    EXPECT_EQ(Equal(copy, original), VARIANT_TRUE);
    VARIANT_BOOL same = VARIANT_TRUE;
    EXPECT_EQ(original->IsIdentical(copy, &same), S_FALSE);
    EXPECT_EQ(same, VARIANT_FALSE);
    CLSID clsid = CLSID_NULL;
    QueryAs<IPersistStream>(copy.get())->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_CloneProbeA);
    // Cloning saves without clearing: the original stays dirty; the copy
    // is as its Load leaves it.
    EXPECT_EQ(Dirty(original), S_OK);
    EXPECT_EQ(Dirty(copy), S_FALSE);
}

TEST_F(CloneTest, AnObjectIsEqualAndIdenticalToItself) {
    ComPtr<IClone> c = CloneOf(Make<ProbeA>(5));
    EXPECT_EQ(Equal(c, c), VARIANT_TRUE);
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(c->IsIdentical(c, &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);
    // Through another interface of the same object too.
    ComPtr<IClone> again = QueryAs<IClone>(QueryAs<IPersistStream>(c.get()).get());
    EXPECT_EQ(c->IsIdentical(again, &same), S_OK);
}

TEST_F(CloneTest, ObjectsOfDifferentClassesAreNeverEqual) {
    ComPtr<IClone> a = CloneOf(Make<ProbeA>(5));
    ComPtr<IClone> b = CloneOf(Make<ProbeB>(5));
    // The same value and an empty tail on both sides, so the class is the only difference.
    EXPECT_EQ(Equal(a, b), VARIANT_FALSE);
    EXPECT_EQ(Equal(a, CloneOf(Make<ProbeA>(6))), VARIANT_FALSE);
    EXPECT_EQ(Equal(a, CloneOf(Make<ProbeA>(5))), VARIANT_TRUE);
}

TEST_F(CloneTest, RecordsAreComparedToTheirLastByte) {
    // Records of 31 to 34 bytes: each possible rest after the whole words.
    for (BYTE tail = 1; tail <= 4; ++tail) {
        // Divided by four, the lengths leave 3, 0, 1 and 2. The second comparison differs in the
        // last byte alone; the third changes the length, as with tail 1, where 01 becomes 11 01.
        SCOPED_TRACE(int(tail));
        ComPtr<IClone> p = CloneOf(Make<ProbeA>(9, tail, 1));
        EXPECT_EQ(Equal(p, CloneOf(Make<ProbeA>(9, tail, 1))), VARIANT_TRUE);
        EXPECT_EQ(Equal(p, CloneOf(Make<ProbeA>(9, tail, 2))), VARIANT_FALSE);
        EXPECT_EQ(Equal(p, CloneOf(Make<ProbeA>(9, BYTE(tail + 1), 1))), VARIANT_FALSE);
    }
}

TEST_F(CloneTest, NullArguments) {
    ComPtr<IClone> c = CloneOf(Make<ProbeA>(5));
    EXPECT_EQ(c->Clone(nullptr), E_INVALIDARG);
    EXPECT_EQ(c->Assign(nullptr), E_INVALIDARG);
    VARIANT_BOOL b = VARIANT_TRUE;
    // A null partner is a valid question with the answer false, though IsIdentical gives S_FALSE
    // for it and IsEqual S_OK; a null result pointer is an error for both.
    EXPECT_EQ(c->IsEqual(nullptr, &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(c->IsEqual(c, nullptr), E_POINTER);
    b = VARIANT_TRUE;
    EXPECT_EQ(c->IsIdentical(nullptr, &b), S_FALSE);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(c->IsIdentical(c, nullptr), E_POINTER);
}

TEST_F(CloneTest, AssignCopiesThePersistedStateAndKeepsTheIdentity) {
    ComPtr<ICloneProbe> target = Make<ProbeA>(1);
    ComPtr<ICloneProbe> source = Make<ProbeA>(77, 2, 0x5A);
    ComPtr<IClone> t = CloneOf(target);
    // The temporary pointer releases its reference at once, but target keeps the object alive, so
    // the bare address stays good for comparing.
    IUnknown* identity = QueryAs<IUnknown>(target.get()).get();
    ASSERT_EQ(t->Assign(CloneOf(source)), S_OK);
    EXPECT_EQ(ValueOf(target), 77);
    EXPECT_EQ(Equal(t, CloneOf(source)), VARIANT_TRUE);
    EXPECT_EQ(QueryAs<IUnknown>(target.get()).get(), identity);
    // The flag is as the class's Load leaves it; the source's is untouched.
    EXPECT_EQ(Dirty(target), S_FALSE);
    EXPECT_EQ(Dirty(source), S_OK);
}

TEST_F(CloneTest, AssignFromAnotherClassIsRefusedAndChangesNothing) {
    ComPtr<ICloneProbe> target = Make<ProbeA>(1);
    ComPtr<ICloneProbe> other = Make<ProbeB>(2);
    EXPECT_EQ(CloneOf(target)->Assign(CloneOf(other)), E_FAIL);
    EXPECT_EQ(ValueOf(target), 1);
    // Load would have cleared the flag, so a target still dirty shows that nothing was loaded into
    // it.
    EXPECT_EQ(Dirty(target), S_OK);
}

TEST_F(CloneTest, AFailedLoadIsAnsweredWithItsCode) {
    ComPtr<ICloneProbe> refusing = Make<ProbeA>(3);
    refusing->put_RefuseLoad(TRUE);
    ComPtr<IClone> copy;
    // The mark travels in the saved record, so it is the new copy's Load that refuses; the
    // half-made copy is not handed out.
    EXPECT_EQ(CloneOf(refusing)->Clone(&copy), kLoadRefused);
    EXPECT_FALSE(copy);

    ComPtr<ICloneProbe> target = Make<ProbeA>(1);
    EXPECT_EQ(CloneOf(target)->Assign(CloneOf(refusing)), kLoadRefused);
}

TEST_F(CloneTest, AFailedSaveIsAnsweredWithItsCode) {
    ComPtr<IClone> c = CloneOf(Make<ProbeA>(8, 1, 1));
    ComPtr<ICloneProbe> target = Make<ProbeA>(1);
    // The record goes into the copy's stream with one write.
    for (LONG n : {1}) {
        SCOPED_TRACE(n);
        ComPtr<IClone> copy;
        TsTestFailStreamWriteAfter(n);
        EXPECT_EQ(c->Clone(&copy), STG_E_MEDIUMFULL);
        EXPECT_FALSE(copy);

        TsTestFailStreamWriteAfter(n);
        EXPECT_EQ(CloneOf(target)->Assign(c), STG_E_MEDIUMFULL);
        // The save fails before anything is loaded, so the target keeps its value.
        EXPECT_EQ(ValueOf(target), 1);

        // A record that could not be written is not taken as equal.
        VARIANT_BOOL eq = VARIANT_TRUE;
        TsTestFailStreamWriteAfter(n);
        // Comparing an object with itself still writes its record; a shortcut for equal pointers
        // would answer S_OK here.
        EXPECT_EQ(c->IsEqual(c, &eq), STG_E_MEDIUMFULL);
        EXPECT_EQ(eq, VARIANT_FALSE);
        TsTestFailStreamWriteAfter(0);
    }
}

}  // namespace
}  // namespace grivex
