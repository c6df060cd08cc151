// Namespaces, string tables and resource modules, instance creation,
// categories, unit conversion, registry integers, the critical section.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/comcat.h"
#include "temp_registry.h"
#include "tessum_test_util.h"
#include "test_persist_object.h"

namespace {

// ---------------------------------------------------------------- namespaces
TEST(XmlNamespaces, DistinctAndMapped) {
    // The set drops repeated texts, so its size equals the array's length just when no two of
    // these constants share a text. A copied and unedited constant would show up as a smaller set.
    const WCHAR* all[] = {c_xml_ns_kelo_90, c_xml_ns_kelo_92, c_xml_ns_kelo_93, c_xml_ns_kelo_10, c_xml_ns_kelo_101,
                          c_xml_ns_kelo,    c_xml_ns_xsd,     c_xml_ns_xsi,     c_xml_type_xsd_anyType};
    std::set<std::u16string> texts;
    for (const WCHAR* t : all) texts.insert(t);
    EXPECT_EQ(texts.size(), std::size(all));
    EXPECT_TRUE(c_bstr_xml_ns_kelo == c_xml_ns_kelo);
    EXPECT_EQ(std::u16string(c_xml_ns_kelo_101), u"urn:kelo:tolvar:schemas:10.1");
    EXPECT_EQ(std::u16string(c_xml_ns_xsi), u"http://www.w3.org/2001/XMLSchema-instance");

    // Versions 0 and 1 share the 9.0 namespace, and from 2 to 5 each has its own. Past 5 the
    // mapping does not fail: both 6 and 100 give the namespace without a version.
    struct Case {
        int version;
        const WCHAR* ns;
    } cases[] = {
        {0, c_xml_ns_kelo_90}, {1, c_xml_ns_kelo_90},  {2, c_xml_ns_kelo_92}, {3, c_xml_ns_kelo_93},
        {4, c_xml_ns_kelo_10}, {5, c_xml_ns_kelo_101}, {6, c_xml_ns_kelo},    {100, c_xml_ns_kelo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlNamespaceUtil::MapVersionToNamespace(keloOndrelVersion(c.version)).str(), c.ns) << c.version;

    EXPECT_EQ(XmlNamespaceUtil::MapNamespaceToVersion(c_xml_ns_kelo_90), keloOndrelVersion90);
    // The lookup ignores case: this upper-case text still finds version 9.3.
    EXPECT_EQ(XmlNamespaceUtil::MapNamespaceToVersion(u"URN:KELO:TOLVAR:SCHEMAS:9.3"), keloOndrelVersion93);
    EXPECT_EQ(XmlNamespaceUtil::MapNamespaceToVersion(c_xml_ns_kelo_10), keloOndrelVersion10);
    // The unversioned namespace, an unknown one and a null pointer give the same answer, the
    // current version. A caller therefore cannot tell an unrecognised namespace from the current
    // one by the result.
    EXPECT_EQ(XmlNamespaceUtil::MapNamespaceToVersion(c_xml_ns_kelo), keloOndrelVersionCurrent);
    EXPECT_EQ(XmlNamespaceUtil::MapNamespaceToVersion(u"urn:other"), keloOndrelVersionCurrent);
    EXPECT_EQ(XmlNamespaceUtil::MapNamespaceToVersion(nullptr), keloOndrelVersionCurrent);
}

TEST(XmlNamespaces, DocumentNamespaceOfTheData) {
    // Null data is allowed and gives an empty namespace. Below, the namespace handed to the writer
    // on creation is the one read back from it.
    EXPECT_TRUE(XmlNamespaceUtil::GetDocumentNamespace(nullptr).IsEmpty());
    Ref<IXMLSerializeData> writer;
    ASSERT_EQ(XmlCreateWriter(c_xml_ns_kelo_93, &writer), S_OK);
    EXPECT_EQ(XmlNamespaceUtil::GetDocumentNamespace(writer.get()).str(), c_xml_ns_kelo_93);
}

// ---------------------------------------------------------------- resources
const TsStringTableEntry kTable[] = {
    {100, u""},
    {101, u"The operation failed."},
    {7, u"Seven"},
    {0, nullptr},
    {8, u"after the end"},
};

// The function's own address lies in the module this test is linked into, so looking that address
// up gives the handle without knowing the module's file name.
HMODULE ThisModule() { return KcomModuleFromAddress(reinterpret_cast<const void*>(&ThisModule)); }

TEST(StringTable, RegisteredTableFirst) {
    HMODULE self = ThisModule();
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(String::LoadStringW(101, self).IsEmpty());  // nothing entered yet, no symbol either
    // The same id is looked up before registration, after it and after removal. Only the middle
    // lookup finds text, so the result follows the registration and is not kept once the table is
    // gone.
    TsRegisterStringTable(self, kTable);
    EXPECT_EQ(String::LoadStringW(101, self).str(), u"The operation failed.");
    EXPECT_EQ(String::LoadStringW(7, self).str(), u"Seven");
    // Id 100 is in the table with an empty text, while 999 is not in it at all. Both load as an
    // empty string, so an empty result does not prove that the id is missing.
    EXPECT_TRUE(String::LoadStringW(100, self).IsEmpty());
    EXPECT_TRUE(String::LoadStringW(8, self).IsEmpty());  // the table ends at its terminator
    EXPECT_TRUE(String::LoadStringW(999, self).IsEmpty());
    EXPECT_TRUE(String::LoadStringW(101, nullptr).IsEmpty());
    TsUnregisterStringTable(self);
    EXPECT_TRUE(String::LoadStringW(101, self).IsEmpty());
}

TEST(Locale, UserLanguageFromTheEnvironment) {
    // Only a positive decimal number that fits is taken as the language. Unset, empty,
    // non-numeric, zero and overflowing values fall back to 1033. The number also names the
    // directory searched for resources, so text such as "../1" must not get through.
    struct Case {
        const char* value;
        LCID lcid;
    } cases[] = {
        {nullptr, 1033}, {"", 1033}, {"1036", 1036}, {"abc", 1033}, {"../1", 1033}, {"0", 1033},
        {"99999999999", 1033},
    };
    for (const Case& c : cases) {
        ScopedEnv env("KELO_LANGUAGE", c.value);
        EXPECT_EQ(KELOLocale::GetUserLanguage(), c.lcid) << (c.value ? c.value : "(unset)");
    }
}

TEST(Locale, LanguageIdIsThePrimaryLanguage) {
    // The primary language is the low ten bits of the language id. 1037 is 0x40D and gives 0x0D,
    // or 13; 5121 is 0x1401 and gives 1, the same as 1025, which is 0x401. Unset means 1033, or
    // 0x409, and gives 9.
    const struct {
        const char* value;
        LANGID primary;
    } cases[] = {{"1037", 13}, {"1025", 1}, {"5121", 1}, {"1033", 9}, {nullptr, 9}};
    for (const auto& c : cases) {
        ScopedEnv env("KELO_LANGUAGE", c.value);
        EXPECT_EQ(c.primary, KELOLocale::GetLangID()) << (c.value ? c.value : "(unset)");
    }
}

// A module with no resource library beside it has none; one with
// <dir>/<lcid>/<name>.res.so gets that library loaded.
TEST(Locale, LoadLocalizedResFindsTheLibraryBesideTheModule) {
    EXPECT_EQ(KELOLocale::LoadLocalizedRes(nullptr), nullptr);
    EXPECT_EQ(KELOLocale::LoadLocalizedRes(ThisModule()), nullptr);

    // Any small loadable library does as a stand-in for a module and its
    // resources: copies of it are made under a directory of our own.
    const char* stub = nullptr;
    // If both paths exist the last one wins, which makes no difference here. If neither does, the
    // rest of the test is skipped and not failed.
    for (const char* p : {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/x86_64-linux-gnu/libdl.so.2"})
        if (std::filesystem::exists(p)) stub = p;
    if (!stub) GTEST_SKIP() << "no stand-in library";
    namespace fs = std::filesystem;
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/tessum-res-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    fs::copy_file(stub, dir / "libsample.so");
    fs::create_directory(dir / "1036");
    // The resource library keeps the module's base name, with .res put before the extension, and
    // sits in a directory named after the language number.
    fs::copy_file(stub, dir / "1036" / "libsample.res.so");

    HMODULE module = LoadLibraryW(String::FromUtf8((dir / "libsample.so").string()).c_str());
    ASSERT_NE(module, nullptr);
    {
        ScopedEnv env("KELO_LANGUAGE", "1036");
        HMODULE res = KELOLocale::LoadLocalizedRes(module);
        ASSERT_NE(res, nullptr);
        // A loader that fell back to the module itself would also return a non-null handle, so the
        // two handles are compared and the path of the loaded file is checked below.
        EXPECT_NE(res, module);
        WCHAR name[4096];
        DWORD n = GetModuleFileNameW(res, name, 4096);
        EXPECT_TRUE(String(name, n).ToUtf8().ends_with("/1036/libsample.res.so")) << String(name, n).ToUtf8();
        FreeLibrary(res);
    }
    {
        // No 1031 directory was made. The 1036 library is still there, so a null result shows that
        // another language's resources are not used in its place.
        ScopedEnv env("KELO_LANGUAGE", "1031");
        EXPECT_EQ(KELOLocale::LoadLocalizedRes(module), nullptr);
    }
    // The module stays loaded through both language blocks, because the search starts from its
    // location. The files are removed only after the handles are released.
    FreeLibrary(module);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- instances
class Instances : public ::testing::Test {
protected:
    // The registration is a member, so it is already constructed when this runs, and a failure
    // stops the test before its body. The count of live objects is taken as a baseline, so the
    // checks don't depend on it starting at zero.
    void SetUp() override {
        ASSERT_EQ(registration_.result(), S_OK);
        alive_ = TestPersistObjectsAlive();
    }
    // This runs after the test body has returned and its local references are released. A count
    // above the baseline means an object leaked, including one created and then refused on a
    // failure path.
    void TearDown() override { EXPECT_EQ(TestPersistObjectsAlive(), alive_); }
    TestPersistObjectRegistration registration_;
    LONG alive_ = 0;
};

TEST_F(Instances, CreateInstance) {
    Ref<ITestPersistObject> o;
    ASSERT_EQ(TsCreateInstance(CLSID_TestPersistObject, nullptr, CLSCTX_ALL, IID_ITestPersistObject, o.out()), S_OK);
    EXPECT_TRUE(o);
    EXPECT_EQ(TestPersistObjectsAlive(), alive_ + 1);

    // Pointing p at itself gives it a non-null value that needs no allocation. The null checks
    // after the failed calls then prove that the callee cleared the out-parameter; it is set again
    // before later calls for the same reason.
    void* p = &p;
    EXPECT_EQ(TsCreateInstance(CLSID_TestPersistObject, nullptr, CLSCTX_ALL, IID_IClone, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    p = &p;
    const GUID unknown = MakeGuid("{5C0B3E7A-0000-4000-8000-00000000F00D}");
    EXPECT_EQ(TsCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    // Any non-null outer object will do, since the class refuses aggregation whatever the outer
    // is. A stream is simply at hand.
    Ref<IObjectStream> outer = NewStream();
    p = &p;
    EXPECT_EQ(TsCreateInstance(CLSID_TestPersistObject, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(TsCreateInstance(CLSID_TestPersistObject, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Instances, CategoryWalkSkipsWhatCannotBeCreated) {
    TempRegistry registry;
    const CATID category = MakeGuid("{7E1D5B9C-1111-4222-8333-444455556666}");
    // This class id is put in the category but has no class registered behind it, so creating it
    // fails. The walk has to step over it whether it comes before or after the real class.
    const CLSID missing = MakeGuid("{7E1D5B9C-1111-4222-8333-000000000001}");
    Ref<ICatRegister> reg;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                               reg.out()),
              S_OK);
    CATID ids[] = {category};
    ASSERT_EQ(reg->RegisterClassImplCategories(missing, 1, ids), S_OK);
    ASSERT_EQ(reg->RegisterClassImplCategories(CLSID_TestPersistObject, 1, ids), S_OK);

    CategoryMgr walk(category);
    Ref<ITestPersistObject> o;
    ASSERT_TRUE(walk.CreateNext(IID_ITestPersistObject, o.out()));
    EXPECT_TRUE(o);
    void* p = &p;
    // One member of the category can be created and it has been handed out, so the walk is at its
    // end. It reports false and clears the pointer.
    EXPECT_FALSE(walk.CreateNext(IID_ITestPersistObject, &p));
    EXPECT_EQ(p, nullptr);

    CategoryMgr empty(MakeGuid("{7E1D5B9C-1111-4222-8333-999999999999}"));
    EXPECT_FALSE(empty.CreateNext(IID_IUnknown, &p));
}

// ---------------------------------------------------------------- units
TEST(ConvertUnits, Factors) {
    // The last five cases return the value unchanged: equal units, an unknown unit on either side,
    // and numbers that are not usable units. There is no error result, so a caller can't tell an
    // unconverted value from a converted one.
    struct Case {
        double value;
        keloUnits from, to;
        double want;
    } cases[] = {
        {1, keloInches, keloCentimeters, 2.54},
        {72, keloPoints, keloInches, 1},
        {1, keloFeet, keloInches, 12},
        {1, keloYards, keloFeet, 3},
        {1, keloMiles, keloFeet, 5280},
        {1, keloNauticalMiles, keloMeters, 1852},
        {1, keloKilometers, keloMeters, 1000},
        {1, keloDecimeters, keloMillimeters, 100},
        {1, keloDecimalDegrees, keloMeters, 111319.49079327357},
        {111319.49079327357, keloMeters, keloDecimalDegrees, 1},
        {2.5, keloMeters, keloMeters, 2.5},
        {2.5, keloUnknownUnits, keloMeters, 2.5},
        {2.5, keloMeters, keloUnknownUnits, 2.5},
        {2.5, keloUnits(13), keloMeters, 2.5},
        {2.5, keloMeters, keloUnits(-1), 2.5},
    };
    // The tolerance is relative to the wanted value: 5280 may be off by about 5e-9. A case that
    // wanted 0 would get a tolerance of zero and have to match exactly.
    for (const Case& c : cases)
        EXPECT_NEAR(ConvertUnits(c.value, c.from, c.to), c.want, std::abs(c.want) * 1e-12) << c.from << "->" << c.to;
}

// ---------------------------------------------------------------- registry
TEST(RegistryIntegers, ReadWriteAndDefaults) {
    TempRegistry registry;
    const WCHAR* key = u"Software\\Kelo\\Tessum Test";
    // Nothing has been written yet, so the caller's default comes back. The defaults used here
    // differ from the stored values, so a failed read cannot pass for a good one.
    EXPECT_EQ(TsRegGetInteger(key, u"Missing", -1), -1);
    ASSERT_TRUE(TsRegSetInteger(key, u"Height", 1080));
    EXPECT_EQ(TsRegGetInteger(key, u"Height", -1), 1080);
    ASSERT_TRUE(TsRegSetInteger(key, u"Negative", -5));
    // A negative number has to survive storage as an unsigned 32-bit value: -5 is held as
    // 0xFFFFFFFB and must be read back as signed.
    EXPECT_EQ(TsRegGetInteger(key, u"Negative", 0), -5);

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_WRITE, &k), ERROR_SUCCESS);
    const WCHAR text[] = u"12";
    // sizeof counts the terminating NUL as well, giving 6 bytes for three UTF-16 units. Registry
    // strings are stored with their terminator.
    ASSERT_EQ(RegSetValueExW(k, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(TsRegGetInteger(key, u"Text", 77), 77);  // not a REG_DWORD
}

// ---------------------------------------------------------------- lock
TEST(CriticalSection, RecursiveAndExclusive) {
    CriticalSection cs;
    cs.Enter();
    // A second Enter on the same thread must not block. Each Enter needs its own Leave: with one
    // missing, this thread would still own the lock and the workers below would wait for ever.
    cs.Enter();
    cs.Leave();
    cs.Leave();
    long counter = 0;
    // The counter is a plain long shared by reference, so its increments are not atomic. Two
    // threads of 10000 rounds reach exactly 20000 only if the lock keeps them apart; lost updates
    // would leave it lower.
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            cs.Enter();
            ++counter;
            cs.Leave();
        }
    };
    std::thread a(work), b(work);
    // Both threads must be joined before the counter is read, and before the lock and counter they
    // refer to go out of scope.
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
}

}  // namespace
