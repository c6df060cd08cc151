// Registration pieces that the library's own table never reaches (category
// entries, implemented categories, error-lookup services) and the module
// path, on tables and modules of the tests' own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "framework/registration.h"
#include "module_lock_test.h"
#include "platform/comcat.h"
#include "temp_registry.h"

namespace grivex {
namespace {

KCOM_DEFINE_GUID(CATID_TestCategory, "{5A0DBECF-4051-4263-BD74-8E9FA0B1C234}");
KCOM_DEFINE_GUID(CATID_OtherCategory, "{6B1ECFD0-5162-4374-CE85-9FA0B1C2D345}");
KCOM_DEFINE_GUID(CLSID_TestClass, "{7C2FD0E1-6273-4485-DF96-A0B1C2D3E456}");
KCOM_DEFINE_GUID(CLSID_TestErrorLookup, "{8D30E1F2-7384-4596-E0A7-B1C2D3E4F567}");

std::u16string Text(const GUID& guid) { return FormatGuidString(guid).str(); }

class RegistrationPiecesTest : public ModuleLockTest {
protected:
    TempRegistry registry_;
};

TEST_F(RegistrationPiecesTest, IdentifierTextIsUpperCaseWithBraces) {
    EXPECT_EQ(u"{45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1}", Text(LIBID_GrivexProvider));
    EXPECT_EQ(u"{0000000A-000B-000C-0D0E-0F1011121314}",
              Text(GUID{0xA, 0xB, 0xC, {0xD, 0xE, 0xF, 0x10, 0x11, 0x12, 0x13, 0x14}}));
}

TEST_F(RegistrationPiecesTest, ModulePathIsWholeOrRefused) {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    String expected = String::FromUtf8(std::string(buffer, size_t(n)));

    String path;
    ASSERT_TRUE(GetModulePath(ModuleInstance, &path));
    EXPECT_EQ(expected, path);
    ASSERT_TRUE(GetModulePath(ModuleInstance, &path, DWORD(expected.Length())));
    EXPECT_EQ(expected, path);
    // One character short is a failure, not a shortened path.
    path = u"unchanged";
    EXPECT_FALSE(GetModulePath(ModuleInstance, &path, DWORD(expected.Length() - 1)));
    EXPECT_EQ(String(u"unchanged"), path);
    EXPECT_FALSE(GetModulePath(reinterpret_cast<HMODULE>(0x10), &path));
}

TEST_F(RegistrationPiecesTest, AnEmptyTableRegistersNothing) {
    const ObjectMapEntry empty[1] = {};
    EXPECT_EQ(S_OK, RegisterServer(empty, kLibraryName, LIBID_GrivexProvider));
    EXPECT_EQ(S_OK, UnregisterServer(empty));
    EXPECT_EQ("", registry_.FileText());
}

TEST_F(RegistrationPiecesTest, CategoryEntriesImplementedCategoriesAndErrorLookup) {
    const ObjectMapEntry table[] = {
        {&CATID_TestCategory, u"Test components", nullptr, {&CATID_TestCategory}, nullptr, ThreadingApartment, 1},
        {&CLSID_TestClass, u"TestClass", nullptr, {&CATID_OtherCategory, nullptr, &CATID_TestCategory},
         &CLSID_TestErrorLookup, ThreadingBoth, 0},
        {},
    };
    ASSERT_EQ(S_OK, RegisterServer(table, u"testLib", LIBID_GrivexProvider));

    RegValue description = ReadClassesValue(u"Component Categories\\" + Text(CATID_TestCategory), u"409");
    EXPECT_EQ(ERROR_SUCCESS, description.status);
    EXPECT_EQ(u"Test components", description.text);
    const std::u16string classKey = u"CLSID\\" + Text(CLSID_TestClass);
    EXPECT_EQ(u"testLib.TestClass", ReadClassesValue(classKey).text);
    EXPECT_EQ(u"Both", ReadClassesValue(classKey + u"\\InprocServer32", u"ThreadingModel").text);
    EXPECT_EQ(u"testLib.TestClass.1", ReadClassesValue(classKey + u"\\ProgID").text);
    std::vector<std::u16string> implemented = ClassesSubKeys(classKey + u"\\Implemented Categories");
    std::sort(implemented.begin(), implemented.end());
    std::vector<std::u16string> expected = {Text(CATID_Programmable), Text(CATID_TestCategory),
                                            Text(CATID_OtherCategory)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, implemented);
    // The lookup service has no ProgID of its own.
    EXPECT_EQ(u"Error Lookup Service",
              ReadClassesValue(classKey + u"\\ExtendedErrors\\" + Text(CLSID_TestErrorLookup)).text);

    ASSERT_EQ(S_OK, UnregisterServer(table));
    EXPECT_FALSE(ClassesKeyExists(u"Component Categories\\" + Text(CATID_TestCategory)));
    EXPECT_FALSE(ClassesKeyExists(classKey));
    EXPECT_FALSE(ClassesKeyExists(u"testLib.TestClass"));
    EXPECT_FALSE(ClassesKeyExists(u"testLib.TestClass.1"));
}

TEST_F(RegistrationPiecesTest, AnUnknownThreadingModelIsAClassFailure) {
    const ObjectMapEntry table[] = {
        {&CLSID_TestClass, u"TestClass", nullptr, {}, nullptr, 3, 0},
        {},
    };
    EXPECT_EQ(SELFREG_E_CLASS, RegisterServer(table, u"testLib", LIBID_GrivexProvider));
    EXPECT_FALSE(ClassesKeyExists(u"CLSID\\" + Text(CLSID_TestClass)));
}

}  // namespace
}  // namespace grivex
