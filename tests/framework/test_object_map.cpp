// The class table and the class-object lookup over it.
#include <gtest/gtest.h>

#include <iterator>

#include "framework/module.h"
#include "framework/object_map.h"
#include "framework/unknown.h"
#include "grivex_strings.h"
#include "module_lock_test.h"
#include "platform/tessum.h"
#include "test_strings.h"

namespace grivex {
namespace {

using ObjectMapTest = ModuleLockTest;

TEST_F(ObjectMapTest, HoldsTheClassesInTableOrderAndEndsInAnEmptyEntry) {
    // The number includes the empty entry at the end. Adding or removing a class changes it, and
    // may shift the positions pinned below.
    static_assert(std::size(ObjectMap) == 110);
    struct Position {
        size_t index;
        const WCHAR* name;
        const char* clsid;
    };
    // Positions are fixed because other tests index the table directly, for example 8 and 99 in
    // this file.
    const Position pinned[] = {
        {0, u"CenterAndScale", "{47AE7B9A-6744-4E44-8580-83ECBEA95F51}"},
        {8, u"MapDescription", "{CFCF1C16-DBF2-4EA0-8638-8803EBDC1E9C}"},
        {23, u"MapServerInfo", "{927B6010-1AC9-470F-99B5-BF95C98B9339}"},
        {28, u"SQLSyntaxInfo", "{DBCEAA1E-C6F3-430E-99C4-6E57F5A88B3B}"},
        {96, u"AnnotationFeature", "{E3676993-C682-11D2-8A2A-006097AFF44E}"},
        {108, u"TimeValueTransformer", "{11027C06-1962-40AC-A855-23EF2B55F7AB}"},
    };
    for (const Position& p : pinned) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(String(p.name), String(ObjectMap[p.index].className));
        EXPECT_EQ(String::FromUtf8(p.clsid), Guid(*ObjectMap[p.index].clsid).ToString());
    }

    // Code that walks the table stops at this entry instead of using a count, so its fields must
    // be empty.
    const ObjectMapEntry& end = ObjectMap[GRIVEX_CLASS_COUNT];
    EXPECT_EQ(nullptr, end.clsid);
    EXPECT_EQ(nullptr, end.className);
    EXPECT_EQ(nullptr, end.classFactory);
    for (const CATID* category : end.categories) EXPECT_EQ(nullptr, category);
    EXPECT_EQ(nullptr, end.errorLookupClsid);
    EXPECT_EQ(0u, end.threadingModel);
    EXPECT_EQ(0u, end.isCategoryEntry);
}

// Every factory creates its own class, which knows its name and identifier.
TEST_F(ObjectMapTest, EveryEntryCreatesItsOwnClass) {
    for (size_t i = 0; i < GRIVEX_CLASS_COUNT; ++i) {
        const ObjectMapEntry& entry = ObjectMap[i];
        SCOPED_TRACE(String(GRIVEX_CLASSES[i].className).ToUtf8());
        EXPECT_EQ(String(GRIVEX_CLASSES[i].className), String(entry.className));
        // Both sides are pointers: the two tables must refer to the same identifier object, not to
        // equal copies.
        EXPECT_EQ(GRIVEX_CLASSES[i].clsid, entry.clsid);
        for (const CATID* category : entry.categories) EXPECT_EQ(nullptr, category);
        EXPECT_EQ(nullptr, entry.errorLookupClsid);
        EXPECT_EQ(DWORD(ThreadingApartment), entry.threadingModel);
        EXPECT_EQ(0u, entry.isCategoryEntry);
        ASSERT_NE(nullptr, entry.classFactory);

        IUnknown* object = nullptr;
        // The null first argument means that the object is not aggregated, so the pointer received
        // is its own IUnknown.
        ASSERT_EQ(S_OK, entry.classFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
        // This downcast is valid only because the library's objects return the IUnknown of their
        // IKELOInternalUnknown base. It would be wrong for an object of another maker.
        auto* internal = static_cast<IKELOInternalUnknown*>(object);
        EXPECT_EQ(String(entry.className), String(internal->GetClassName()));
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, internal->GetClassID(&clsid));
        EXPECT_EQ(*entry.clsid, clsid);
        // Zero shows that the test held the only reference, so neither creation nor the two
        // queries left one behind.
        EXPECT_EQ(0u, object->Release());
    }
}

TEST_F(ObjectMapTest, LookupHandsOutTheTablesFactory) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_TextElement, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // Compares addresses: the lookup gives out the factory stored in the table and does not build
    // one per call. TextElement stands at position 99.
    EXPECT_EQ(ObjectMap[99].classFactory, factory);
    // The lookup counted a reference for the caller, which has to be given back.
    factory->Release();
}

TEST_F(ObjectMapTest, LookupNeverMatchesACategoryEntry) {
    // A reference into the table the whole program uses, not a copy. The flag is therefore put
    // back right after the call, before the results are checked, so that later tests find the
    // class again.
    ObjectMapEntry& entry = ObjectMap[8];
    entry.isCategoryEntry = 1;
    void* out = nullptr;
    // The identifier does match entry 8, so only the category flag can make the lookup fail.
    HRESULT hr = DllGetClassObject(CLSID_MapDescription, IID_IClassFactory, &out);
    entry.isCategoryEntry = 0;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, hr);
    EXPECT_EQ(nullptr, out);
}

// Loading kept this program's own module handle and, with no localized
// resource module beside it, took its strings from the module itself.
TEST_F(ObjectMapTest, EntryPointKeepsTheModuleAndFallsBackToItForStrings) {
    // Finds the module that contains the code of DllGetClassObject, which gives an independent
    // value to compare the stored handle with.
    EXPECT_EQ(KcomModuleFromAddress(reinterpret_cast<const void*>(&DllGetClassObject)), ModuleInstance);
    EXPECT_EQ(ModuleInstance, ResourceInstance);
    {
        // String-table texts are looked up in that module.
        ScopedTestStrings strings(ModuleInstance);
        EXPECT_EQ(String(kTestFailedText), String::LoadStringW(IDS_TEST_FAILED, ResourceInstance));
    }

    // Copies taken before the calls, so that a change to either global can be seen afterwards.
    const HMODULE module = ModuleInstance, resources = ResourceInstance;
    // Two thread notifications and a reason that DllMain does not know. It must return TRUE for
    // each and not set the handles again.
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DWORD(77)}) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(TRUE, DllMain(module, reason, nullptr));
        EXPECT_EQ(module, ModuleInstance);
        EXPECT_EQ(resources, ResourceInstance);
    }
}

}  // namespace
}  // namespace grivex
