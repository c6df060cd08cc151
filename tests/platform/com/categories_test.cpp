// The component categories manager over the registry.
#include <algorithm>
#include <set>
#include <vector>

#include "com_test_util.h"
#include "platform/comcat.h"

namespace {

// Checks writing and querying component categories through two interfaces of one manager object.
// Tests write lists of implemented and required categories through reg, then read them back
// through info or look at the registry keys directly. Enumerated results are drained into sets, so
// most comparisons are about membership, while EnumeratorSteps looks at order and cursor position.
// SetUp must obtain both interfaces before a test body can run.
KCOM_DEFINE_GUID(CATID_A, "{6B636F6D-6361-7400-0000-00000000000A}");
KCOM_DEFINE_GUID(CATID_B, "{6B636F6D-6361-7400-0000-00000000000B}");
KCOM_DEFINE_GUID(CATID_Req, "{6B636F6D-6361-7400-0000-0000000000EE}");
KCOM_DEFINE_GUID(CLSID_One, "{6B636F6D-636C-7300-0000-000000000001}");
KCOM_DEFINE_GUID(CLSID_Two, "{6B636F6D-636C-7300-0000-000000000002}");
KCOM_DEFINE_GUID(CLSID_Three, "{6B636F6D-636C-7300-0000-000000000003}");
KCOM_DEFINE_GUID(CLSID_Four, "{6B636F6D-636C-7300-0000-000000000004}");

// Orders ids by their raw bytes, which is enough for a set. This is not the order of their text
// form, so iterating a GuidSet says nothing about the order of enumeration.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};
typedef std::set<GUID, GuidLess> GuidSet;

// Reads one id at a time until Next stops returning S_OK, and leaves the enumerator at its end.
// The result keeps neither order nor repeats.
GuidSet Drain(IEnumGUID* e) {
    GuidSet all;
    GUID g;
    ULONG n = 0;
    while (e->Next(1, &g, &n) == S_OK) {
        EXPECT_EQ(n, 1u);
        all.insert(g);
    }
    // After a successful round n is 1, so this also checks that the final, empty Next writes the
    // count back to 0.
    EXPECT_EQ(n, 0u);
    return all;
}

class ComCategories : public ScratchRegistry {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister, reg.out()),
                  S_OK);
        ASSERT_EQ(reg->QueryInterface(IID_ICatInformation, info.out()), S_OK);
    }
    // Takes the vector by value because the interface wants a non-const array, which data() on a
    // const vector would not give.
    HRESULT Implement(const CLSID& clsid, std::vector<CATID> catids) {
        return reg->RegisterClassImplCategories(clsid, ULONG(catids.size()), catids.data());
    }
    // A count of ULONG(-1) with a null array switches that filter off, which is different from a
    // count of 0. If the call fails, the expectation is recorded and an empty set returned, so a
    // null enumerator is not drained.
    GuidSet ClassesOf(ULONG cImpl, const CATID* impl, ULONG cReq, const CATID* req) {
        Ref<IEnumGUID> e;
        EXPECT_EQ(info->EnumClassesOfCategories(cImpl, impl, cReq, req, &e), S_OK);
        return e ? Drain(e.get()) : GuidSet{};
    }
    static std::u16string ImplKey(const CLSID& clsid) {
        return u"CLSID\\" + GuidString(clsid) + u"\\Implemented Categories";
    }
    Ref<ICatRegister> reg;
    Ref<ICatInformation> info;
};

TEST_F(ComCategories, CategoryDescriptionsByLocale) {
    CATEGORYINFO infos[1] = {};
    infos[0].catid = CATID_A;
    // The locale names the registry value in hexadecimal without a prefix: 1033 is 0x409, so the
    // description is read back as "409".
    infos[0].lcid = 1033;
    std::u16string desc = u"Layer drawing description factories";
    // The copy writes no terminator; the zeroed structure supplies it.
    std::copy(desc.begin(), desc.end(), infos[0].szDescription);
    ASSERT_EQ(reg->RegisterCategories(1, infos), S_OK);
    std::u16string path = u"Component Categories\\" + GuidString(CATID_A);
    RegValue value = ReadClassesValue(path, u"409");
    EXPECT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.type, REG_SZ);
    // The stored size counts the terminator, at two bytes a character: 35 characters give (35 + 1)
    // * 2 = 72 bytes.
    EXPECT_EQ(value.bytes, (desc.size() + 1) * 2);
    EXPECT_EQ(value.text, desc);

    // A description filling the whole field has no terminator of its own.
    std::fill(std::begin(infos[0].szDescription), std::end(infos[0].szDescription), u'x');
    infos[0].catid = CATID_B;
    ASSERT_EQ(reg->RegisterCategories(1, infos), S_OK);
    // The stored text must stop at the field's 128 characters; a search for a terminator would run
    // past the array.
    EXPECT_EQ(ReadClassesValue(u"Component Categories\\" + GuidString(CATID_B), u"409").text,
              std::u16string(128, u'x'));

    CATID both[2] = {CATID_A, CATID_B};
    EXPECT_EQ(reg->UnRegisterCategories(2, both), S_OK);
    EXPECT_FALSE(ClassesKeyExists(path));
    EXPECT_TRUE(ClassesKeyExists(u"Component Categories"));
    EXPECT_EQ(reg->UnRegisterCategories(2, both), S_OK);  // gone already
}

TEST_F(ComCategories, ClassesOfACategory) {
    ASSERT_EQ(Implement(CLSID_One, {CATID_A}), S_OK);
    ASSERT_EQ(Implement(CLSID_Two, {CATID_A, CATID_B}), S_OK);
    ASSERT_EQ(Implement(CLSID_Three, {CATID_B}), S_OK);
    EXPECT_TRUE(ClassesKeyExists(ImplKey(CLSID_Two) + u"\\" + GuidString(CATID_B)));
    // A sub-key of CLSID whose name does not parse as an identifier. It claims CATID_A, yet must
    // not appear in the result below or make the enumeration fail.
    SetClassesDefault(u"CLSID\\NotAnIdentifier\\Implemented Categories\\" + GuidString(CATID_A), u"");

    EXPECT_EQ(ClassesOf(1, &CATID_A, 0, nullptr), GuidSet({CLSID_One, CLSID_Two}));
    EXPECT_EQ(ClassesOf(1, &CATID_B, 0, nullptr), GuidSet({CLSID_Two, CLSID_Three}));
    CATID both[2] = {CATID_A, CATID_B};  // a class must implement all of them
    EXPECT_EQ(ClassesOf(2, both, 0, nullptr), GuidSet({CLSID_Two}));
    EXPECT_EQ(info->IsClassOfCategories(CLSID_Two, 2, both, 0, nullptr), S_OK);
    // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED would take this "no"
    // for a "yes".
    EXPECT_EQ(info->IsClassOfCategories(CLSID_One, 2, both, 0, nullptr), S_FALSE);
    EXPECT_EQ(ClassesOf(1, &CATID_Req, 0, nullptr), GuidSet{});

    EXPECT_EQ(info->IsClassOfCategories(CLSID_Three, 1, &CATID_B, 0, nullptr), S_OK);
    EXPECT_EQ(info->IsClassOfCategories(CLSID_Three, 1, &CATID_A, 0, nullptr), S_FALSE);
    // An empty list of implemented categories is refused instead of counting as trivially met.
    EXPECT_EQ(info->IsClassOfCategories(CLSID_Three, 0, nullptr, 0, nullptr), E_INVALIDARG);

    Ref<IEnumGUID> impl;
    ASSERT_EQ(info->EnumImplCategoriesOfClass(CLSID_Two, &impl), S_OK);
    EXPECT_EQ(Drain(impl.get()), GuidSet({CATID_A, CATID_B}));
    // CLSID_Four was never registered. A class without a list still gives S_OK and an empty
    // enumerator.
    ASSERT_EQ(info->EnumImplCategoriesOfClass(CLSID_Four, &impl), S_OK);
    EXPECT_EQ(Drain(impl.get()), GuidSet{});
}

TEST_F(ComCategories, RequiredCategoriesNarrowTheClasses) {
    ASSERT_EQ(Implement(CLSID_One, {CATID_A}), S_OK);
    ASSERT_EQ(Implement(CLSID_Two, {CATID_A}), S_OK);
    ASSERT_EQ(reg->RegisterClassReqCategories(CLSID_Two, 1, const_cast<CATID*>(&CATID_Req)), S_OK);
    // A class that requires a category is left out unless the caller offers it.
    EXPECT_EQ(ClassesOf(1, &CATID_A, 0, nullptr), GuidSet({CLSID_One}));
    EXPECT_EQ(ClassesOf(1, &CATID_A, 1, &CATID_Req), GuidSet({CLSID_One, CLSID_Two}));
    // ULONG(-1) for the required count ignores requirements altogether, so CLSID_Two is listed
    // although CATID_Req was not offered.
    EXPECT_EQ(ClassesOf(1, &CATID_A, ULONG(-1), nullptr), GuidSet({CLSID_One, CLSID_Two}));
    // With the implemented filter off, requirements still count: CLSID_Two needs CATID_Req and
    // stays out.
    EXPECT_EQ(ClassesOf(ULONG(-1), nullptr, 0, nullptr), GuidSet({CLSID_One}));
    EXPECT_EQ(reg->UnRegisterClassReqCategories(CLSID_Two, 1, const_cast<CATID*>(&CATID_Req)), S_OK);
    // Removing the last required category also removes the list key, and CLSID_Two is then found
    // without any offer.
    EXPECT_FALSE(ClassesKeyExists(u"CLSID\\" + GuidString(CLSID_Two) + u"\\Required Categories"));
    EXPECT_EQ(ClassesOf(1, &CATID_A, 0, nullptr), GuidSet({CLSID_One, CLSID_Two}));
}

TEST_F(ComCategories, UnregisteringRemovesEmptyLists) {
    ASSERT_EQ(Implement(CLSID_Two, {CATID_A, CATID_B}), S_OK);
    // Gives the class key a value of its own, so it holds something besides the category list that
    // is about to go.
    SetClassesDefault(u"CLSID\\" + GuidString(CLSID_Two), u"keloTolvar.Two");
    CATID a = CATID_A, b = CATID_B;
    ASSERT_EQ(reg->UnRegisterClassImplCategories(CLSID_Two, 1, &a), S_OK);
    EXPECT_TRUE(ClassesKeyExists(ImplKey(CLSID_Two)));  // still lists B
    EXPECT_EQ(ClassesOf(1, &CATID_A, 0, nullptr), GuidSet{});
    ASSERT_EQ(reg->UnRegisterClassImplCategories(CLSID_Two, 1, &b), S_OK);
    EXPECT_FALSE(ClassesKeyExists(ImplKey(CLSID_Two)));
    EXPECT_TRUE(ClassesKeyExists(u"CLSID\\" + GuidString(CLSID_Two)));  // the class key stays
    // A class that lists nothing has nothing to remove.
    EXPECT_EQ(reg->UnRegisterClassImplCategories(CLSID_Two, 1, &b), S_OK);
    EXPECT_EQ(reg->UnRegisterClassImplCategories(CLSID_Three, 1, &a), S_OK);
}

TEST_F(ComCategories, EnumeratorSteps) {
    ASSERT_EQ(Implement(CLSID_One, {CATID_A}), S_OK);
    ASSERT_EQ(Implement(CLSID_Two, {CATID_A}), S_OK);
    Ref<IEnumGUID> e;
    ASSERT_EQ(info->EnumClassesOfCategories(1, &CATID_A, 0, nullptr, &e), S_OK);
    GUID got[3] = {};
    ULONG n = 0;
    // Asking for three when two are left fills two, reports n = 2 and returns S_FALSE. The cursor
    // is now at the end, hence the Reset below.
    EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(e->Next(2, got, nullptr), E_INVALIDARG);  // more than one needs the count
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(1), S_OK);
    Ref<IEnumGUID> clone;
    // The clone starts at the current position, after CLSID_One, so its first id is CLSID_Two.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0], CLSID_Two);  // sub-keys come in name order
    // Skipping past the end returns S_FALSE and leaves the cursor there, so the next read yields
    // nothing.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(e->Next(1, got, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
}

TEST_F(ComCategories, OtherOperationsAreNotOffered) {
    Ref<IUnknown> categories;
    EXPECT_EQ(info->EnumCategories(1033, &categories), E_NOTIMPL);
    // Starts as a non-null value so that the check below shows the failing call cleared it.
    LPWSTR desc = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(info->GetCategoryDesc(CATID_A, 1033, &desc), E_NOTIMPL);
    EXPECT_EQ(desc, nullptr);
    Ref<IEnumGUID> req;
    EXPECT_EQ(info->EnumReqCategoriesOfClass(CLSID_One, &req), E_NOTIMPL);
    Ref<IUnknown> inner;
    EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, reg.get(), CLSCTX_ALL, IID_IUnknown, inner.out()),
              CLASS_E_NOAGGREGATION);
}

TEST_F(ComCategories, RegistryFailuresBecomeResults) {
    // Set after SetUp, so the manager already exists and just the writes in this test meet the
    // refusal.
    registry_.SetReadOnly(true);
    CATID a = CATID_A;
    EXPECT_EQ(reg->RegisterClassImplCategories(CLSID_One, 1, &a), E_ACCESSDENIED);
    // The argument check wins over the registry's refusal, which would have given E_ACCESSDENIED.
    EXPECT_EQ(reg->RegisterClassImplCategories(CLSID_One, 1, nullptr), E_INVALIDARG);
    // With nothing to write, the read-only registry is no obstacle.
    EXPECT_EQ(reg->RegisterClassImplCategories(CLSID_One, 0, nullptr), S_OK);
}

}  // namespace
