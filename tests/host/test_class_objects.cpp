// The library as a host sees it: class objects, creation of every class,
// aggregation, tear-offs and the unload test, all through the exports.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "counting_outer.h"
#include "library_test.h"
#include "platform/tessum.h"
#include "temp_registry.h"

// gtest names each parameter by its class.
void PrintTo(const GrivexClassEntry& entry, std::ostream* out) {
    *out << String(entry.className).ToUtf8();
}

namespace {

// Any address a test can tell from a real pointer.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A5A5A);
// The lookups below rely on this value differing from each clsid in the class table; a class added
// under it would break them.
KCOM_DEFINE_GUID(CLSID_NotInTheTable, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

// gtest takes only letters, digits and underscores in a parameter suffix and refuses duplicates,
// so the class names in the table must stay unique plain identifiers for the suite to start.
std::string Name(const GrivexClassEntry& entry) {
    return String(entry.className).ToUtf8();
}

using ClassObjectTest = LibraryTest;

TEST_F(ClassObjectTest, HandsOutTheSameFactoryEveryTime) {
    IClassFactory* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(S_OK, Lib().DllGetClassObject(CLSID_MapDescription, IID_IClassFactory, reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, Lib().DllGetClassObject(CLSID_MapDescription, IID_IUnknown, reinterpret_cast<void**>(&second)));
    // The two results have different static types, so the first is cast to IUnknown before the
    // addresses are compared.
    EXPECT_EQ(static_cast<IUnknown*>(first), second);
    // The table holds one reference and each lookup added one.
    EXPECT_EQ(2u, second->Release());
    // After the first release two references are left, the table's and this one; giving this one
    // back leaves the table's single reference.
    EXPECT_EQ(1u, first->Release());
}

TEST_F(ClassObjectTest, FactoryAnswersOnlyItsTwoInterfaces) {
    void* out = kUntouched;
    // The class is found here and only the interface is lacking, and in that case the out pointer
    // is set to null. A lookup that fails on the class itself writes nothing, as
    // UnknownClassLeavesTheOutPointerAlone checks.
    EXPECT_EQ(E_NOINTERFACE, Lib().DllGetClassObject(CLSID_MapDescription, IID_IClassID, &out));
    EXPECT_EQ(nullptr, out);

    IClassFactory* factory = Factory(CLSID_MapDescription);
    ASSERT_NE(nullptr, factory);
    // The call before left null in out, so the marker is put back; without it the next null check
    // would pass even if QueryInterface wrote nothing.
    out = kUntouched;
    EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IPersistStream, &out));
    EXPECT_EQ(nullptr, out);
    // IUnknown is an interface the factory does answer, so the error can only come from the null
    // out pointer.
    EXPECT_EQ(E_POINTER, factory->QueryInterface(IID_IUnknown, nullptr));
    factory->Release();
}

TEST_F(ClassObjectTest, UnknownClassLeavesTheOutPointerAlone) {
    void* out = kUntouched;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, Lib().DllGetClassObject(CLSID_NotInTheTable, IID_IClassFactory, &out));
    // The marker has to survive: a caller can tell an unknown class from a missing interface by
    // the code, but must not expect null in both cases.
    EXPECT_EQ(kUntouched, out);
    // An interface identifier is no class identifier.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, Lib().DllGetClassObject(IID_IClassFactory, IID_IClassFactory, &out));
    EXPECT_EQ(kUntouched, out);
}

TEST_F(ClassObjectTest, NullOutPointer) {
    EXPECT_EQ(E_POINTER, Lib().DllGetClassObject(CLSID_MapDescription, IID_IClassFactory, nullptr));
    // The null check comes before the class lookup: with both arguments bad the answer is
    // E_POINTER, not CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(E_POINTER, Lib().DllGetClassObject(CLSID_NotInTheTable, IID_IClassFactory, nullptr));

    IClassFactory* factory = Factory(CLSID_MapDescription);
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    CountingOuter* outer = new CountingOuter;
    EXPECT_EQ(E_POINTER, factory->CreateInstance(outer, IID_IUnknown, nullptr));
    // The outer object starts with its creator's one reference, so reaching zero here shows that
    // the failed creation left no reference on it.
    EXPECT_EQ(0u, outer->Release());
    factory->Release();
}

TEST_F(ClassObjectTest, DllRegisterServerAndDllUnregisterServerDoNothing) {
    EXPECT_EQ(S_OK, Lib().DllRegisterServer());
    EXPECT_EQ(S_OK, Lib().DllUnregisterServer());
}

// Every class, through its own factory.
class EveryClassTest : public LibraryTest, public ::testing::WithParamInterface<GrivexClassEntry> {};

TEST_P(EveryClassTest, CreatedPlainly) {
    const GrivexClassEntry& entry = GetParam();
    IClassFactory* factory = Factory(*entry.clsid);
    ASSERT_NE(nullptr, factory);

    IUnknown* object = nullptr;
    // Fatal on failure, because everything after it goes through the pointer.
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    // Going to 2 and back to 1 shows that creation handed over exactly one reference, to the
    // caller.
    EXPECT_EQ(2u, object->AddRef());
    EXPECT_EQ(1u, object->Release());

    // The object is the class it was made as, and answers IUnknown with one
    // identity.
    IClassID* identity = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&identity)));
    // Starting from the null identifier makes a get_CLSID that answers S_OK without writing fail
    // the comparison below.
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, identity->get_CLSID(&clsid));
    EXPECT_EQ(*entry.clsid, clsid);
    IUnknown* again = nullptr;
    // Two interface pointers of one object may differ in address, so identity is compared through
    // IUnknown, asked for from the other interface.
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(object, again);
    again->Release();
    identity->Release();

    // The references taken through identity and again are already gone, so this one is the last
    // and must report zero; a leak in QueryInterface would show here.
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());

    // Asked for an interface it lacks, nothing stays alive.
    void* out = kUntouched;
    // IClassFactory belongs to the factories and not to the objects they make. The object made for
    // this call has to be freed again when its query fails, which the unload check after it
    // confirms.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());
    factory->Release();
}

TEST_P(EveryClassTest, CreatedAggregated) {
    const GrivexClassEntry& entry = GetParam();
    IClassFactory* factory = Factory(*entry.clsid);
    ASSERT_NE(nullptr, factory);
    CountingOuter* outer = new CountingOuter;

    // Only the internal unknown may go to an outer object.
    void* out = kUntouched;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IClassID, &out));
    // This refusal comes before the out pointer is touched, unlike the E_NOINTERFACE of a plain
    // creation, which stores null.
    EXPECT_EQ(kUntouched, out);
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());

    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    factory->Release();
    // The test never releases inner after this: the outer object now has to let it go when it
    // ends, and the last unload check fails if it does not.
    outer->Aggregate(inner);
    // Only the creator's reference is counted. If the inner object kept a counted reference to its
    // outer one, the two would hold each other and neither would ever be freed.
    EXPECT_EQ(1u, outer->Count());

    // The internal unknown counts for itself and answers IUnknown with itself.
    EXPECT_EQ(2u, inner->AddRef());
    EXPECT_EQ(1u, inner->Release());
    IUnknown* self = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)));
    EXPECT_EQ(inner, self);
    self->Release();

    // Its interfaces answer as the outer object.
    IClassID* identity = nullptr;
    ASSERT_EQ(S_OK, outer->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&identity)));
    // The reference for the interface is charged to the outer object: 1 from its creator and 1 for
    // identity.
    EXPECT_EQ(2u, outer->Count());
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, identity->get_CLSID(&clsid));
    EXPECT_EQ(*entry.clsid, clsid);
    IUnknown* identityUnknown = nullptr;
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityUnknown)));
    EXPECT_EQ(static_cast<IUnknown*>(outer), identityUnknown);
    // The third reference is identityUnknown, which is the outer object itself, so releasing it
    // and identity brings the count back to 1.
    EXPECT_EQ(3u, outer->Count());
    identityUnknown->Release();
    identity->Release();
    EXPECT_EQ(1u, outer->Count());

    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    EXPECT_EQ(0u, outer->Release());
    // The outer object's end is checked apart from the library's count, since CountingOuter
    // belongs to the test and DllCanUnloadNow speaks for the library's objects.
    EXPECT_EQ(0, CountingOuter::Alive());
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());
}

// The parameters come straight from the class table, so a class added there gets both tests with
// no change here. The lambda makes the class name part of the test name, which allows filtering by
// class.
INSTANTIATE_TEST_SUITE_P(ClassTable, EveryClassTest, ::testing::ValuesIn(GRIVEX_CLASSES),
                         [](const ::testing::TestParamInfo<GrivexClassEntry>& info) { return Name(info.param); });

using TearOffTest = LibraryTest;

TEST_F(TearOffTest, EachQueryMakesANewTearOffThatKeepsItsObject) {
    IClassFactory* factory = Factory(CLSID_XssPrevention);
    ASSERT_NE(nullptr, factory);
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    factory->Release();

    IClassID* first = nullptr;
    IClassID* second = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&first)));
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&second)));
    // The queries give two different objects, so a caller may not compare IClassID pointers to
    // learn whether they belong to the same object.
    EXPECT_NE(first, second);
    // Each tear-off counts for itself.
    EXPECT_EQ(2u, first->AddRef());
    EXPECT_EQ(1u, first->Release());

    EXPECT_EQ(2u, object->Release());  // the two tear-offs hold the rest
    EXPECT_EQ(0u, first->Release());
    // The object has no direct reference left, yet it lives on through the second tear-off alone,
    // and the get_CLSID call below still reaches it.
    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, second->get_CLSID(&clsid));
    EXPECT_EQ(CLSID_XssPrevention, clsid);
    // Zero is the tear-off's own count; with it goes the last hold on the object.
    EXPECT_EQ(0u, second->Release());
}

TEST_F(TearOffTest, UnderAggregationATearOffKeepsTheOuterObjectAlive) {
    IClassFactory* factory = Factory(CLSID_MapExtent);
    ASSERT_NE(nullptr, factory);
    CountingOuter* outer = new CountingOuter;
    IUnknown* inner = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    factory->Release();
    outer->Aggregate(inner);

    IClassID* identity = nullptr;
    ASSERT_EQ(S_OK, outer->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&identity)));
    // The creator lets go; the tear-off alone holds the outer object, and
    // through it the inner one.
    EXPECT_EQ(1u, outer->Release());
    EXPECT_EQ(1, CountingOuter::Alive());
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, identity->get_CLSID(&clsid));
    EXPECT_EQ(CLSID_MapExtent, clsid);
    // Queries through the tear-off answer as the outer object.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(static_cast<IUnknown*>(outer), unknown);
    unknown->Release();

    // The zero is the tear-off's own count. Its end gives back the last reference to the outer
    // object, which is why none is alive afterwards.
    EXPECT_EQ(0u, identity->Release());
    EXPECT_EQ(0, CountingOuter::Alive());
}

TEST_F(TearOffTest, ClassesWithoutAnErrorSourceAnswerNoSupportErrorInfo) {
    IClassFactory* factory = Factory(CLSID_MapDescription);
    ASSERT_NE(nullptr, factory);
    void* out = kUntouched;
    // The interface is asked for at creation, so one call makes the object, tries the query and
    // must clean up again.
    ASSERT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_ISupportErrorInfo, &out));
    EXPECT_EQ(nullptr, out);
    factory->Release();
}

using UnloadTest = LibraryTest;

TEST_F(UnloadTest, FollowsLiveObjectsAndServerLocks) {
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());
    IClassFactory* factory = Factory(CLSID_TextElement);
    ASSERT_NE(nullptr, factory);
    // A held factory is no reason to stay loaded.
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());

    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    // Locks are counted: two locks and one unlock still leave one, so the library has to stay, and
    // only the second unlock lets it go.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());

    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&a)));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&b)));
    // The objects must not depend on this reference to their factory: they keep the library loaded
    // after it is given back.
    factory->Release();
    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    a->Release();
    EXPECT_EQ(S_FALSE, Lib().DllCanUnloadNow());
    b->Release();
    EXPECT_EQ(S_OK, Lib().DllCanUnloadNow());
}

// The dynamic symbols a shared library defines, read from its file.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
    // Opening at the end makes tellg answer the file's size. For a file that cannot be opened it
    // answers -1, which becomes 0, and the size check below then returns an empty set.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> file(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(file.data(), std::streamsize(file.size()));
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    // The layouts used are those of 64-bit ELF, so another class of file gives an empty set, as
    // does a section table that would reach past the end of the file.
    if (header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shoff + size_t(header->e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return names;
    auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (size_t i = 0; i < header->e_shnum; ++i) {
        // For a symbol table of this type sh_link is the index of the section with its strings, so
        // it has to be checked against the section count before it is used.
        if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        for (size_t s = 0; s < sections[i].sh_size / sizeof(Elf64_Sym); ++s) {
            int binding = ELF64_ST_BIND(symbols[s].st_info);
            // An undefined entry is an import, and a local one cannot be bound from outside. What
            // is left, defined global and weak symbols, is what other modules can link to; the
            // empty entry at index 0 is undefined and drops out as well.
            if (symbols[s].st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            // st_name is an offset into the string section, where each name ends in a zero byte.
            names.insert(file.data() + strings.sh_offset + symbols[s].st_name);
        }
    }
    return names;
}

TEST(LibraryExports, ExactlyTheSixEntryPoints) {
    std::set<std::string> expected = {"DllGetClassObject",   "DllCanUnloadNow",       "DllRegisterServer",
                                      "DllUnregisterServer", "keloDllRegisterServer", "keloDllUnregisterServer"};
    // Comparing whole sets catches an extra symbol as well as a missing one. Weak symbols count,
    // so an inline or template function left visible in the library fails this test too.
    EXPECT_EQ(expected, DefinedDynamicSymbols(GRIVEX_LIBRARY_PATH));
}

// Loading enters the library's classes with the component runtime and the
// XML reader; unloading takes them out again.
TEST(LibraryLoad, ClassesAreKnownWhileLoaded) {
    TempRegistry registry;  // nothing registered: only the library itself can answer
    // RTLD_NOLOAD loads nothing and answers a handle only if the library is already in the
    // process, so null proves a clean start.
    ASSERT_EQ(nullptr, dlopen(GRIVEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) << "loaded by an earlier test";
    CLSID clsid = CLSID_NULL;
    EXPECT_NE(S_OK, XmlLookupType(nullptr, u"MapDescription", &clsid));
    {
        grivex::Library library;
        std::string error;
        ASSERT_TRUE(library.Load(GRIVEX_LIBRARY_PATH, &error)) << error;
        EXPECT_EQ(S_OK, XmlLookupType(nullptr, u"MapDescription", &clsid));
        EXPECT_EQ(CLSID_MapDescription, clsid);
        EXPECT_EQ(S_OK, XmlLookupType(c_xml_ns_kelo, u"TimeValueTransformer", &clsid));
        EXPECT_EQ(CLSID_TimeValueTransformer, clsid);
        IUnknown* object = nullptr;
        // Creation goes through the component runtime and not through the library's exports; with
        // an empty registry it can find the class only through what loading entered.
        ASSERT_EQ(S_OK, TsCreateInstance(CLSID_MapDescription, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&object)));
        EXPECT_EQ(S_FALSE, library.DllCanUnloadNow());
        // The object's code lies in the library, so it has to be released before the end of the
        // block takes the library away.
        object->Release();
        EXPECT_EQ(S_OK, library.DllCanUnloadNow());
    }
    // The library object went out of scope above; null shows that the module has really left the
    // process and no stray handle keeps it.
    EXPECT_EQ(nullptr, dlopen(GRIVEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD));
    EXPECT_NE(S_OK, XmlLookupType(nullptr, u"MapDescription", &clsid));
}

// The storage of the objects belongs to the component runtime: what it
// keeps once the last object is freed is no live object, so the library
// unloads, and loaded again it makes its objects in the same storage.
TEST(LibraryLoad, KeptObjectStorageCountsAsNoObject) {
    TempRegistry registry;
    ASSERT_EQ(nullptr, dlopen(GRIVEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) << "loaded by an earlier test";
    ULONGLONG held[2] = {};  // blocks in use or kept, after each load's objects are gone
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        grivex::Library library;
        std::string error;
        ASSERT_TRUE(library.Load(GRIVEX_LIBRARY_PATH, &error)) << error;
        KcomObjectPoolTotals before{};
        KcomObjectPoolState(&before);
        std::vector<IUnknown*> objects;
        // All 500 objects are alive together, so the storage must hold that many blocks at once;
        // made and released one by one they could share a single block.
        for (int i = 0; i < 500; ++i) {
            IUnknown* object = nullptr;
            ASSERT_EQ(S_OK, TsCreateInstance(CLSID_MapDescription, nullptr, CLSCTX_ALL, IID_IUnknown,
                                             reinterpret_cast<void**>(&object)));
            objects.push_back(object);
        }
        EXPECT_EQ(S_FALSE, library.DllCanUnloadNow());
        for (IUnknown* object : objects) object->Release();
        EXPECT_EQ(S_OK, library.DllCanUnloadNow());
        KcomObjectPoolTotals after{};
        KcomObjectPoolState(&after);
        // The count is compared with the one from before and not with zero, so blocks already in
        // use elsewhere in the process do not disturb the test.
        EXPECT_EQ(before.live, after.live) << "blocks kept after the last object count as none";
        held[load] = after.live + after.kept;
    }
    EXPECT_EQ(nullptr, dlopen(GRIVEX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD));
    // Loaded again, the library made its objects in the blocks kept from
    // the first time: the storage did not grow.
    EXPECT_EQ(held[0], held[1]);
}

}  // namespace
