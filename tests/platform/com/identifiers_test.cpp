// Identifier text and the ProgID lookups in the registry.
#include "com_test_util.h"

namespace {

// Contains the letters A to F as well as digits, so the upper and lower case checks have something
// to act on.
constexpr GUID kSample = MakeGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

TEST(ComGuidText, UpperCaseWithBracesAndTerminator) {
    OLECHAR text[39];
    // Fills the buffer with non-zero units, so the string can only end where the call itself
    // writes a terminator.
    std::memset(text, 0xFF, sizeof text);
    // The result counts the terminator: 32 digits, 4 hyphens and 2 braces make 38 characters, plus
    // the NUL gives 39.
    ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // Room for the 38 characters but not for the NUL is refused with 0; the text is not cut short.
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
    EXPECT_EQ(StringFromGUID2(kSample, nullptr, 39), 0);
}

TEST(ComGuidText, ParsesWhatItWritesInEitherCase) {
    OLECHAR text[39];
    StringFromGUID2(kSample, text, 39);
    GUID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, kSample);
    EXPECT_EQ(IIDFromString(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", &back), S_OK);
    EXPECT_EQ(back, kSample);
    // Null text succeeds and yields the null identifier, whereas the empty string in the next test
    // is an error.
    EXPECT_EQ(CLSIDFromString(nullptr, &back), S_OK);
    EXPECT_EQ(back, GUID_NULL);
}

TEST(ComGuidText, RefusesOtherText) {
    const char16_t* bad[] = {
        u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",     // braces are required
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",    // short
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 }",  // long
        u"{0A1B2C3D-4E5F-6071-8293_A4B5C6D7E8F9}",   // separator
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}",   // digit
        u"{+A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",   // sign
        u"",
        u"keloTolvar.MapDescription",
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(Narrow(text));
        // Set afresh for each text, so that GUID_NULL below proves a failed parse clears the
        // output and leaves no earlier value in it.
        GUID g = kSample;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING);
        EXPECT_EQ(g, GUID_NULL);
        EXPECT_EQ(IIDFromString(text, &g), CO_E_CLASSSTRING);
    }
    EXPECT_EQ(CLSIDFromString(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", nullptr), E_INVALIDARG);
}

using ComProgIds = ScratchRegistry;

TEST_F(ComProgIds, ProgIdOfAClassComesFromItsKey) {
    // An invalid non-null start value, to show that a failed lookup sets the output to null.
    LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(kSample, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
    // The class key alone is not enough.
    SetClassesDefault(u"CLSID\\" + GuidString(kSample), u"keloTolvar.Sample");
    EXPECT_EQ(ProgIDFromCLSID(kSample, &progId), REGDB_E_CLASSNOTREG);

    SetClassesDefault(u"CLSID\\" + GuidString(kSample) + u"\\ProgID", u"keloTolvar.Sample.1");
    ASSERT_EQ(ProgIDFromCLSID(kSample, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"keloTolvar.Sample.1");
    // The returned string belongs to the caller and comes from task memory, so it is freed with
    // CoTaskMemFree.
    CoTaskMemFree(progId);
    EXPECT_EQ(ProgIDFromCLSID(kSample, nullptr), E_INVALIDARG);

    // Makes the very next allocation fail. The class is fully registered by now, so running out of
    // memory is the only reason left for an error.
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(ProgIDFromCLSID(kSample, &progId), E_OUTOFMEMORY);
    // The 0 shows that the failure was used up and cannot hit an allocation in a later test.
    EXPECT_EQ(KcomTestFailAllocationAfter(0), 0);
}

// The opposite direction: the default value of the CLSID key below the ProgID is read and parsed
// as identifier text.
TEST_F(ComProgIds, ClassOfAProgIdComesFromItsClsidKey) {
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromProgID(u"keloTolvar.Sample", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
    SetClassesDefault(u"keloTolvar.Sample\\CLSID", GuidString(kSample));
    ASSERT_EQ(CLSIDFromProgID(u"KELOTOLVAR.sample", &clsid), S_OK);  // keys ignore case
    EXPECT_EQ(clsid, kSample);
    // Here the key exists but its value does not parse, which gives the same code as a missing
    // ProgID.
    SetClassesDefault(u"keloTolvar.Broken\\CLSID", u"not an identifier");
    EXPECT_EQ(CLSIDFromProgID(u"keloTolvar.Broken", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
}

}  // namespace
