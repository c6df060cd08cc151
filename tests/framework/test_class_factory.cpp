// The class factory on classes made for these tests: what creation hands
// out, and that a constructor that throws leaves nothing behind.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "counting_outer.h"
#include "framework/class_factory.h"
#include "framework/module.h"
#include "module_lock_test.h"

namespace grivex {
namespace {

KCOM_DEFINE_GUID(CLSID_Probe, "{6B1C2A3D-0E4F-4A5B-9C6D-7E8F90A1B2C3}");

// Raised by constructors and lowered by Probe's destructor; the fixture expects 0 after each test.
std::atomic<int> probesAlive{0};
// Kept across tests, so a check reads it with exchange(0) and leaves 0 for the tests that expect
// no final release.
std::atomic<int> finalReleases{0};

class Probe : public ComClass<Probe> {
public:
    static constexpr const WCHAR* kClassName = u"Probe";
    static constexpr const CLSID& kClsid = CLSID_Probe;
    explicit Probe(IUnknown* outer) : ComClass(outer) { ++probesAlive; }
    ~Probe() override { --probesAlive; }
    void FinalRelease() override { ++finalReleases; }
};

// Constructors that fail after the base and a member were built, and an
// allocation that fails before any constructor runs.
template <class E>
class Throws : public ComClass<Throws<E>> {
public:
    static constexpr const WCHAR* kClassName = u"Throws";
    static constexpr const CLSID& kClsid = CLSID_Probe;
    // held_ has its 1000 ints before the body throws, so unwinding has to free the vector, the
    // base and the object's memory, while the destructor of Throws itself does not run.
    explicit Throws(IUnknown* outer) : ComClass<Throws<E>>(outer), held_(1000, 7) { throw E(); }

private:
    std::vector<int> held_;
};
struct OtherFailure : std::runtime_error {
    OtherFailure() : std::runtime_error("constructor failed") {}
};
// Not derived from std::exception, so a handler for that type does not stop it.
struct NotAnException {};

class NoMemory : public ComClass<NoMemory> {
public:
    static constexpr const WCHAR* kClassName = u"NoMemory";
    static constexpr const CLSID& kClsid = CLSID_Probe;
    // Must not be reached, as operator new throws first. There is no matching decrement, so a run
    // of it would show in the fixture's check.
    explicit NoMemory(IUnknown* outer) : ComClass(outer) { ++probesAlive; }
    static void* operator new(size_t) { throw std::bad_alloc(); }
    static void operator delete(void* p) { ::operator delete(p); }
};

class ClassFactoryTest : public ModuleLockTest {
protected:
    void TearDown() override {
        EXPECT_EQ(0, probesAlive.load());
        ModuleLockTest::TearDown();
    }
};

// Any address a test can tell from a real pointer.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A5A5A);

TEST_F(ClassFactoryTest, FactoryCountsItsReferencesAndAnswersItsInterfaces) {
    IClassFactory* factory = new ClassFactory<Probe>;
    // A new factory holds one reference, its creator's, so AddRef answers 2. The successful
    // QueryInterface makes it 3 until unknown is released; the failed one adds nothing and sets
    // out to null.
    EXPECT_EQ(2u, factory->AddRef());
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(static_cast<IUnknown*>(factory), unknown);
    EXPECT_EQ(2u, unknown->Release());
    void* out = kUntouched;
    EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IPersistStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1u, factory->Release());
    EXPECT_EQ(0u, factory->Release());
}

TEST_F(ClassFactoryTest, LockServerMovesTheModuleLockByOne) {
    ClassFactory<Probe>* factory = new ClassFactory<Probe>;
    LONG before = ModuleLockCount.load();
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(before + 1, ModuleLockCount.load());
    EXPECT_EQ(S_FALSE, DllCanUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(before, ModuleLockCount.load());
    // Nothing checks that locks pair up; a count below 1 lets the library go.
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(before - 1, ModuleLockCount.load());
    // The expected answer follows from before, since the count may include locks other than this
    // test's.
    EXPECT_EQ(before - 1 >= 1 ? S_FALSE : S_OK, DllCanUnloadNow());
    // Makes up for the extra unlock, or the fixture would find the count one too low.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(before, ModuleLockCount.load());
    factory->Release();
}

TEST_F(ClassFactoryTest, PlainCreationHandsOverTheOnlyReference) {
    ClassFactory<Probe>* factory = new ClassFactory<Probe>;
    LONG before = ModuleLockCount.load();
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClassID, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(before + 1, ModuleLockCount.load());
    EXPECT_EQ(0u, object->Release());  // the tear-off, which held the object's last reference
    EXPECT_EQ(1, finalReleases.exchange(0));
    EXPECT_EQ(before, ModuleLockCount.load());

    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    // Goes down through IKELOInternalUnknown, the base whose IUnknown the factory hands out. That
    // holds only for a pointer obtained as IID_IUnknown; the tear-off above is a separate object.
    auto* probe = static_cast<Probe*>(static_cast<IKELOInternalUnknown*>(object));
    EXPECT_EQ(1u, probe->RefCountForTesting());
    EXPECT_EQ(object, probe->ControllingUnknown());
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(1, finalReleases.exchange(0));
    factory->Release();
}

TEST_F(ClassFactoryTest, PlainCreationForAMissingInterfaceDestroysTheObject) {
    ClassFactory<Probe>* factory = new ClassFactory<Probe>;
    void* out = kUntouched;
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IPersistStream, &out));
    EXPECT_EQ(nullptr, out);
    // Destroyed at once: it was never handed out, so no final release ran.
    EXPECT_EQ(0, finalReleases.exchange(0));
    factory->Release();
}

TEST_F(ClassFactoryTest, AggregatedCreationHandsOutTheInternalUnknown) {
    ClassFactory<Probe>* factory = new ClassFactory<Probe>;
    CountingOuter* outer = new CountingOuter;
    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    auto* probe = static_cast<Probe*>(static_cast<IKELOInternalUnknown*>(inner));
    EXPECT_EQ(probe->InternalUnknown(), inner);
    EXPECT_EQ(1u, probe->RefCountForTesting());
    EXPECT_EQ(static_cast<IUnknown*>(outer), probe->ControllingUnknown());
    EXPECT_EQ(1u, outer->Count());  // the factory added nothing to the outer object
    // Passes the inner reference to the outer object, whose last Release below therefore ends the
    // probe as well and gives one final release.
    outer->Aggregate(inner);
    EXPECT_EQ(0u, outer->Release());
    EXPECT_EQ(1, finalReleases.exchange(0));

    outer = new CountingOuter;
    void* out = kUntouched;
    // An aggregated object may be asked only for IUnknown at creation. This refusal leaves out as
    // it was, unlike the missing interface without an outer object, which sets it to null.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IClassID, &out));
    EXPECT_EQ(kUntouched, out);
    EXPECT_EQ(E_POINTER, factory->CreateInstance(outer, IID_IUnknown, nullptr));
    EXPECT_EQ(0u, outer->Release());
    factory->Release();
}

// Holds a function that makes the factory instead of the factory itself, so each run creates and
// releases its own and the table owns nothing.
struct FailureCase {
    const char* name;
    IClassFactory* (*make)();
    HRESULT expected;
};

const FailureCase kFailures[] = {
    {"BadAllocInConstructor", [] { return static_cast<IClassFactory*>(new ClassFactory<Throws<std::bad_alloc>>); },
     E_OUTOFMEMORY},
    {"NoMemoryForTheObject", [] { return static_cast<IClassFactory*>(new ClassFactory<NoMemory>); }, E_OUTOFMEMORY},
    {"OtherExceptionInConstructor", [] { return static_cast<IClassFactory*>(new ClassFactory<Throws<OtherFailure>>); },
     E_FAIL},
    {"NonStandardThrowInConstructor",
     [] { return static_cast<IClassFactory*>(new ClassFactory<Throws<NotAnException>>); }, E_FAIL},
};

class CreationFailureTest : public ClassFactoryTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CreationFailureTest, BecomesAResultCodeWithNothingLeft) {
    IClassFactory* factory = GetParam().make();
    LONG before = ModuleLockCount.load();
    // Both rounds must look the same to the caller, with and without aggregation. The outer object
    // is made before the first round, and the unchanged lock count shows that it takes no module
    // lock.
    for (IUnknown* outer : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(new CountingOuter)}) {
        void* out = kUntouched;
        EXPECT_EQ(GetParam().expected, factory->CreateInstance(outer, IID_IUnknown, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(before, ModuleLockCount.load());
        if (outer) {
            // An answer of 0 means that the failed creation kept no reference to the outer object.
            EXPECT_EQ(0u, outer->Release());
        }
    }
    EXPECT_EQ(0, finalReleases.load());
    factory->Release();
}

// The names of the cases become part of the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Constructors, CreationFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace grivex
