// The XML type map: (namespace, type name) -> class identifier.
#include <gtest/gtest.h>

#include <thread>

#include "xml_sample.h"

namespace {

constexpr CLSID A = MakeGuid("{0B6F3C1E-1D7A-4B52-9A0E-2F51B0C8D001}");
constexpr CLSID B = MakeGuid("{0B6F3C1E-1D7A-4B52-9A0E-2F51B0C8D002}");
constexpr CLSID C = MakeGuid("{0B6F3C1E-1D7A-4B52-9A0E-2F51B0C8D003}");

// Checks the result code and returns the identifier found. Callers that expect a failure ignore
// the return value.
CLSID Lookup(const char16_t* ns, const char16_t* name, HRESULT expected = S_OK) {
    CLSID found = GUID_NULL;
    EXPECT_EQ(expected, XmlLookupType(ns, name, &found));
    return found;
}

// A name is looked up in its own namespace first and then among the entries made with a null
// namespace. The test removes its entries at the end because the map is shared by the whole
// process.
TEST(XmlTypes, ExactNamespaceWinsOverEveryNamespace) {
    ASSERT_EQ(S_OK, XmlRegisterType(nullptr, u"TypesT", A));
    ASSERT_EQ(S_OK, XmlRegisterType(u"urn:types:one", u"TypesT", B));
    EXPECT_EQ(B, Lookup(u"urn:types:one", u"TypesT"));
    EXPECT_EQ(B, Lookup(u"URN:Types:ONE", u"TypesT"));  // namespaces regardless of case
    // No entry exists for this namespace, so the one for every namespace answers with A.
    EXPECT_EQ(A, Lookup(u"urn:types:two", u"TypesT"));
    EXPECT_EQ(A, Lookup(nullptr, u"TypesT"));
    EXPECT_EQ(A, Lookup(u"", u"TypesT"));
    Lookup(u"urn:types:one", u"typest", XML_E_UNKNOWNTYPE);  // type names exactly
    // Entering again replaces; an empty namespace is the null one.
    ASSERT_EQ(S_OK, XmlRegisterType(u"URN:TYPES:ONE", u"TypesT", C));
    EXPECT_EQ(C, Lookup(u"urn:types:one", u"TypesT"));
    ASSERT_EQ(S_OK, XmlRegisterType(u"", u"TypesT", B));
    // Shows that the empty namespace replaced A in the null entry, rather than adding a separate
    // one.
    EXPECT_EQ(B, Lookup(u"urn:types:two", u"TypesT"));

    EXPECT_EQ(S_OK, XmlUnregisterType(u"urn:TYPES:one", u"TypesT"));
    // With C removed, the lookup falls back to B from the null entry.
    EXPECT_EQ(B, Lookup(u"urn:types:one", u"TypesT"));
    // Removal does not fall back as lookup does: the null entry still exists, yet nothing is
    // removed and the answer is S_FALSE.
    EXPECT_EQ(S_FALSE, XmlUnregisterType(u"urn:types:one", u"TypesT"));
    EXPECT_EQ(S_OK, XmlUnregisterType(nullptr, u"TypesT"));
    Lookup(nullptr, u"TypesT", XML_E_UNKNOWNTYPE);
    EXPECT_EQ(S_FALSE, XmlUnregisterType(nullptr, u"TypesT"));
}

// The fallback works one way: an entry for one namespace does not answer for null or for another.
TEST(XmlTypes, OnlyANamespaceEntry) {
    ASSERT_EQ(S_OK, XmlRegisterType(u"urn:types:one", u"TypesU", A));
    Lookup(nullptr, u"TypesU", XML_E_UNKNOWNTYPE);
    Lookup(u"urn:types:two", u"TypesU", XML_E_UNKNOWNTYPE);
    EXPECT_EQ(S_OK, XmlUnregisterType(u"urn:types:one", u"TypesU"));
}

TEST(XmlTypes, ArgumentsAreChecked) {
    EXPECT_EQ(E_INVALIDARG, XmlRegisterType(nullptr, nullptr, A));
    EXPECT_EQ(E_INVALIDARG, XmlRegisterType(nullptr, u"", A));
    EXPECT_EQ(E_INVALIDARG, XmlUnregisterType(nullptr, nullptr));
    // Sample is a registered name, so the null result pointer is the only thing wrong with this
    // call.
    EXPECT_EQ(E_POINTER, XmlLookupType(nullptr, u"Sample", nullptr));
    CLSID c;
    EXPECT_EQ(E_INVALIDARG, XmlLookupType(nullptr, nullptr, &c));
}

// Each thread adds, finds and removes a name of its own, TypesThread0 to TypesThread3, so no
// thread can disturb another's results. All of them also look up Sample, which stays registered
// throughout.
TEST(XmlTypes, ThreadsShareTheMap) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::u16string name = u"TypesThread" + std::u16string(1, char16_t(u'0' + t));
            for (int i = 0; i < 500; ++i) {
                EXPECT_EQ(S_OK, XmlRegisterType(kTestNs, name.c_str(), i % 2 ? A : B));
                CLSID c;
                EXPECT_EQ(S_OK, XmlLookupType(kTestNs, name.c_str(), &c));
                EXPECT_EQ(S_OK, XmlLookupType(nullptr, u"Sample", &c));
                EXPECT_EQ(CLSID_XmlSample, c);
                EXPECT_EQ(S_OK, XmlUnregisterType(kTestNs, name.c_str()));
            }
        });
    }
    // Joining is required before the vector goes away, since destroying a joinable thread ends the
    // program.
    for (auto& t : threads) t.join();
}

}  // namespace
