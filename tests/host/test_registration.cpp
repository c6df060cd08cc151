// Registration through the exports: the keys and values written for every
// class, their removal, and the result codes when the registry refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library_test.h"
#include "platform/tessum.h"
#include "temp_registry.h"

namespace {

std::u16string U16(const char* text) { return String::FromUtf8(text).str(); }
std::u16string Text(const GUID& guid) { return Guid(guid).ToString().str(); }
std::u16string ProgId(const GrivexClassEntry& entry) { return std::u16string(u"keloTolvar.") + entry.className; }
std::u16string ClassKey(const GrivexClassEntry& entry) { return u"CLSID\\" + Text(*entry.clsid); }

std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

bool FullyRegistered(const GrivexClassEntry& entry) {
    return ReadClassesValue(ClassKey(entry)).text == ProgId(entry) && ClassesKeyExists(ProgId(entry)) &&
           ClassesKeyExists(ProgId(entry) + u".1");
}
bool NothingLeft(const GrivexClassEntry& entry) {
    return !ClassesKeyExists(ClassKey(entry)) && !ClassesKeyExists(ProgId(entry)) &&
           !ClassesKeyExists(ProgId(entry) + u".1");
}

const GrivexClassEntry& ClassNamed(const char16_t* name) {
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES)
        if (std::u16string(entry.className) == name) return entry;
    ADD_FAILURE() << "no such class";
    return GRIVEX_CLASSES[0];
}

class RegistrationTest : public LibraryTest {
protected:
    TempRegistry registry_;
};

TEST_F(RegistrationTest, WritesEveryKeyAndValueOfAClass) {
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());

    const std::u16string clsid = u"{CFCF1C16-DBF2-4EA0-8638-8803EBDC1E9C}";
    const std::u16string key = u"CLSID\\" + clsid;
    struct Row {
        std::u16string key;
        const char16_t* name;
        std::u16string data;
    };
    const Row rows[] = {
        {key, nullptr, u"keloTolvar.MapDescription"},
        {key + u"\\InprocServer32", nullptr, U16(GRIVEX_LIBRARY_PATH)},
        {key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {u"keloTolvar.MapDescription", nullptr, u"keloTolvar.MapDescription"},
        {u"keloTolvar.MapDescription\\CLSID", nullptr, clsid},
        {u"keloTolvar.MapDescription\\CurVer", nullptr, u"keloTolvar.MapDescription.1"},
        {u"keloTolvar.MapDescription.1", nullptr, u"keloTolvar.MapDescription"},
        {u"keloTolvar.MapDescription.1\\CLSID", nullptr, clsid},
        {key + u"\\VersionIndependentProgID", nullptr, u"keloTolvar.MapDescription"},
        {key + u"\\ProgID", nullptr, u"keloTolvar.MapDescription.1"},
        {key + u"\\TypeLib", nullptr, u"{45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(String(row.key + u" " + (row.name ? row.name : u"(default)")).ToUtf8());
        RegValue value = ReadClassesValue(row.key, row.name);
        ASSERT_EQ(ERROR_SUCCESS, value.status);
        EXPECT_EQ(REG_SZ, value.type);
        EXPECT_EQ(row.data, value.text);
        EXPECT_EQ((row.data.size() + 1) * 2, value.bytes);  // with the terminating NUL
    }
    EXPECT_EQ(20u, ReadClassesValue(key + u"\\InprocServer32", u"ThreadingModel").bytes);

    using Names = std::vector<std::u16string>;
    EXPECT_EQ(Sorted({u"Implemented Categories", u"InprocServer32", u"ProgID", u"TypeLib",
                      u"VersionIndependentProgID"}),
              Sorted(ClassesSubKeys(key)));
    EXPECT_EQ(Names{u"{40FC6ED5-2438-11CF-A3DB-080036F12502}"}, ClassesSubKeys(key + u"\\Implemented Categories"));
    EXPECT_EQ(Names{}, ClassesSubKeys(key + u"\\InprocServer32"));
    EXPECT_EQ(Sorted({u"CLSID", u"CurVer"}), Sorted(ClassesSubKeys(u"keloTolvar.MapDescription")));
    EXPECT_EQ(Names{u"CLSID"}, ClassesSubKeys(u"keloTolvar.MapDescription.1"));
}

TEST_F(RegistrationTest, RegistersEveryClassOfTheTable) {
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    EXPECT_EQ(size_t(GRIVEX_CLASS_COUNT), ClassesSubKeys(u"CLSID").size());
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES) {
        SCOPED_TRACE(String(entry.className).ToUtf8());
        EXPECT_TRUE(FullyRegistered(entry));
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, CLSIDFromProgID((ProgId(entry) + u".1").c_str(), &clsid));
        EXPECT_EQ(*entry.clsid, clsid);
    }
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneRegistration) {
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    std::string once = registry_.FileText();
    ASSERT_FALSE(once.empty());
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    EXPECT_EQ(once, registry_.FileText());
}

TEST_F(RegistrationTest, RemovesTheKeysOfAnEarlierLibraryName) {
    const GrivexClassEntry& entry = ClassNamed(u"MapDescription");
    const std::u16string key = ClassKey(entry);
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(key, nullptr, u"oldTolvar.MapDescription"));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(key + u"\\ProgID", nullptr, u"oldTolvar.MapDescription.1"));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(key + u"\\Stale", nullptr, u"left by the old library"));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(u"oldTolvar.MapDescription\\CLSID", nullptr, Text(*entry.clsid)));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(u"oldTolvar.MapDescription.1\\CLSID", nullptr, Text(*entry.clsid)));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(u"oldTolvar.OtherClass\\CLSID", nullptr, u"{not ours}"));

    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    EXPECT_FALSE(ClassesKeyExists(u"oldTolvar.MapDescription"));
    EXPECT_FALSE(ClassesKeyExists(u"oldTolvar.MapDescription.1"));
    EXPECT_FALSE(ClassesKeyExists(key + u"\\Stale"));
    EXPECT_TRUE(ClassesKeyExists(u"oldTolvar.OtherClass"));  // not a key of this class
    EXPECT_TRUE(FullyRegistered(entry));
    EXPECT_EQ(u"keloTolvar.MapDescription.1", ReadClassesValue(key + u"\\ProgID").text);
}

TEST_F(RegistrationTest, UnregisteringRemovesEveryClass) {
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    ASSERT_EQ(S_OK, Lib().keloDllUnregisterServer());
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES) {
        SCOPED_TRACE(String(entry.className).ToUtf8());
        EXPECT_TRUE(NothingLeft(entry));
    }
    EXPECT_EQ(0u, ClassesSubKeys(u"CLSID").size());
}

TEST_F(RegistrationTest, UnregisteringANeverRegisteredLibrarySucceeds) {
    EXPECT_EQ(S_OK, Lib().keloDllUnregisterServer());
    EXPECT_EQ("", registry_.FileText());
    // Registered and removed once, a second removal finds nothing and succeeds.
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    ASSERT_EQ(S_OK, Lib().keloDllUnregisterServer());
    std::string after = registry_.FileText();
    EXPECT_EQ(S_OK, Lib().keloDllUnregisterServer());
    EXPECT_EQ(after, registry_.FileText());
}

TEST_F(RegistrationTest, AProgIdKeyDeletedByHandStopsUnregistration) {
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    const size_t broken = 5;
    const GrivexClassEntry& entry = GRIVEX_CLASSES[broken];
    ASSERT_EQ(ERROR_SUCCESS, DeleteClassesTree(ProgId(entry)));

    EXPECT_EQ(SELFREG_E_CLASS, Lib().keloDllUnregisterServer());
    for (size_t i = 0; i < broken; ++i) EXPECT_TRUE(NothingLeft(GRIVEX_CLASSES[i])) << i;
    // The class key went first, then the missing key stopped it.
    EXPECT_FALSE(ClassesKeyExists(ClassKey(entry)));
    EXPECT_TRUE(ClassesKeyExists(ProgId(entry) + u".1"));
    for (size_t i = broken + 1; i < std::size(GRIVEX_CLASSES); ++i) EXPECT_TRUE(FullyRegistered(GRIVEX_CLASSES[i])) << i;
}

TEST_F(RegistrationTest, AReadOnlyRegistryRefusesRegistration) {
    registry_.SetReadOnly(true);
    EXPECT_EQ(SELFREG_E_CLASS, Lib().keloDllRegisterServer());
    registry_.SetReadOnly(false);
    EXPECT_EQ("", registry_.FileText());
    EXPECT_TRUE(NothingLeft(GRIVEX_CLASSES[0]));

    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    std::string registered = registry_.FileText();
    registry_.SetReadOnly(true);
    EXPECT_EQ(SELFREG_E_CLASS, Lib().keloDllUnregisterServer());
    registry_.SetReadOnly(false);
    EXPECT_EQ(registered, registry_.FileText());
}

TEST_F(RegistrationTest, DoNothingExportsLeaveTheRegistryAlone) {
    EXPECT_EQ(S_OK, Lib().DllRegisterServer());
    EXPECT_EQ("", registry_.FileText());
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    std::string registered = registry_.FileText();
    EXPECT_EQ(S_OK, Lib().DllUnregisterServer());
    EXPECT_EQ(registered, registry_.FileText());
}

TEST_F(RegistrationTest, ObjectsReportTheRegisteredProgIdUntilItIsRemoved) {
    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    std::vector<IClassID*> identities;
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES) {
        IClassFactory* factory = Factory(*entry.clsid);
        ASSERT_NE(nullptr, factory);
        IClassID* identity = nullptr;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IClassID, reinterpret_cast<void**>(&identity)));
        factory->Release();
        BSTR progId = nullptr;
        EXPECT_EQ(S_OK, identity->get_ProgID(&progId));
        EXPECT_EQ(ProgId(entry) + u".1", std::u16string(progId ? progId : u""));
        SysFreeString(progId);
        identities.push_back(identity);
    }
    EXPECT_EQ(E_POINTER, identities[0]->get_ProgID(nullptr));

    ASSERT_EQ(S_OK, Lib().keloDllUnregisterServer());
    for (IClassID* identity : identities) {
        BSTR progId = nullptr;
        EXPECT_EQ(REGDB_E_CLASSNOTREG, identity->get_ProgID(&progId));
        EXPECT_EQ(nullptr, progId);
        identity->Release();
    }
}

// The example host's demo, as a user runs it, on a registry of its own.
TEST_F(RegistrationTest, TheExampleHostDemoListsEveryClass) {
    std::string host = std::string(GRIVEX_BINARY_DIR) + "/bin/grivex_host";
    std::string command = "KELO_REGISTRY_FILE='" + registry_.Path() + "' '" + host + "' demo --unregister 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, out);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(0, WEXITSTATUS(status)) << text;
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES) {
        std::string row = String(entry.className).ToUtf8();
        EXPECT_NE(std::string::npos, text.find(String(ProgId(entry) + u".1").ToUtf8() + "\n")) << row;
        EXPECT_NE(std::string::npos, text.find(String(Text(*entry.clsid)).ToUtf8())) << row;
    }
    EXPECT_NE(std::string::npos, text.find("109 of 109 classes created and released")) << text;
    EXPECT_TRUE(NothingLeft(GRIVEX_CLASSES[0]));
}

}  // namespace
