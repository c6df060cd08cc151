// Registration of the whole class table through the exports, as a host runs
// it. (The keys and values of one class, repeated registration, earlier
// library names and the failure codes are pinned by the framework's tests,
// over the same code and a part of the table.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test.h"
#include "platform/tessum.h"
#include "temp_registry.h"

namespace {

std::u16string Text(const GUID& guid) {
    return Guid(guid).ToString().str();
}
std::u16string ProgId(const GrivexClassEntry& entry) {
    return std::u16string(u"keloTolvar.") + entry.className;
}
std::u16string ClassKey(const GrivexClassEntry& entry) {
    return u"CLSID\\" + Text(*entry.clsid);
}

class RegistrationTest : public LibraryTest {
protected:
    TempRegistry registry_;
};

TEST_F(RegistrationTest, RegistersAndUnregistersEveryClass) {
    EXPECT_EQ(S_OK, Lib().DllRegisterServer());
    EXPECT_EQ("", registry_.FileText());  // does nothing

    ASSERT_EQ(S_OK, Lib().keloDllRegisterServer());
    EXPECT_EQ(size_t(GRIVEX_CLASS_COUNT), ClassesSubKeys(u"CLSID").size());
    std::vector<IClassID*> identities;
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES) {
        SCOPED_TRACE(String(entry.className).ToUtf8());
        EXPECT_EQ(ProgId(entry), ReadClassesValue(ClassKey(entry)).text);
        // The server is the library the host loaded.
        EXPECT_EQ(String::FromUtf8(GRIVEX_LIBRARY_PATH).str(),
                  ReadClassesValue(ClassKey(entry) + u"\\InprocServer32").text);
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, CLSIDFromProgID((ProgId(entry) + u".1").c_str(), &clsid));
        EXPECT_EQ(*entry.clsid, clsid);

        // Its objects report the registered ProgID.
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

    std::string registered = registry_.FileText();
    EXPECT_EQ(S_OK, Lib().DllUnregisterServer());
    EXPECT_EQ(registered, registry_.FileText());  // does nothing

    ASSERT_EQ(S_OK, Lib().keloDllUnregisterServer());
    EXPECT_EQ(0u, ClassesSubKeys(u"CLSID").size());
    for (size_t i = 0; i < identities.size(); ++i) {
        const GrivexClassEntry& entry = GRIVEX_CLASSES[i];
        SCOPED_TRACE(String(entry.className).ToUtf8());
        EXPECT_FALSE(ClassesKeyExists(ProgId(entry)));
        EXPECT_FALSE(ClassesKeyExists(ProgId(entry) + u".1"));
        // Without its registration the ProgID lookup's failure comes back.
        BSTR progId = nullptr;
        EXPECT_EQ(REGDB_E_CLASSNOTREG, identities[i]->get_ProgID(&progId));
        EXPECT_EQ(nullptr, progId);
        identities[i]->Release();
    }
}

TEST_F(RegistrationTest, AReadOnlyRegistryFailsAtTheFirstClass) {
    registry_.SetReadOnly(true);
    EXPECT_EQ(SELFREG_E_CLASS, Lib().keloDllRegisterServer());
    registry_.SetReadOnly(false);
    EXPECT_EQ("", registry_.FileText());
}

}  // namespace
