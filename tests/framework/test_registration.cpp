// Registration and unregistration over tables of the tests' own: the first
// classes of the class table, and entries the library's table never holds
// (category entries, implemented categories, error-lookup services); and
// the module path registration writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>

#include "framework/registration.h"
#include "module_lock_test.h"
#include "platform/comcat.h"
#include "temp_registry.h"

namespace grivex {
namespace {

// Identifiers of the tests' own, kept apart from those in the class table. The expected key names
// below are built from them with Text.
KCOM_DEFINE_GUID(CATID_TestCategory, "{5A0DBECF-4051-4263-BD74-8E9FA0B1C234}");
KCOM_DEFINE_GUID(CATID_OtherCategory, "{6B1ECFD0-5162-4374-CE85-9FA0B1C2D345}");
KCOM_DEFINE_GUID(CLSID_TestClass, "{7C2FD0E1-6273-4485-DF96-A0B1C2D3E456}");
KCOM_DEFINE_GUID(CLSID_TestErrorLookup, "{8D30E1F2-7384-4596-E0A7-B1C2D3E4F567}");

// Expected key names go through the library's own formatter, so a wrong format would go unnoticed
// in them. The first test below therefore compares its output with literal text.
std::u16string Text(const GUID& guid) {
    return FormatGuidString(guid).str();
}

// The full path of this program, the module registration names here.
std::u16string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating NUL, so the text is cut by the returned length. A failure gives
    // an empty string, which the path test refuses before it compares anything.
    return n > 0 ? String::FromUtf8(std::string(buffer, size_t(n))).str() : std::u16string();
}

class RegistrationPiecesTest : public ModuleLockTest {
protected:
    // gtest builds a new fixture object for every test, so each one gets its own TempRegistry, and
    // the registry is gone with the fixture.
    TempRegistry registry_;
};

TEST_F(RegistrationPiecesTest, IdentifierTextIsUpperCaseWithBraces) {
    EXPECT_EQ(u"{45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1}", Text(LIBID_GrivexProvider));
    // Small numbers show the zero padding: 0xA becomes eight digits in the first group and 0xB
    // four in the second. The first two bytes of the array form a group of their own.
    EXPECT_EQ(u"{0000000A-000B-000C-0D0E-0F1011121314}",
              Text(GUID{0xA, 0xB, 0xC, {0xD, 0xE, 0xF, 0x10, 0x11, 0x12, 0x13, 0x14}}));
}

TEST_F(RegistrationPiecesTest, ModulePathIsWholeOrRefused) {
    String expected = ProgramPath();
    ASSERT_FALSE(expected.IsEmpty());

    String path;
    ASSERT_TRUE(GetModulePath(ModuleInstance, &path));
    EXPECT_EQ(expected, path);
    // The limit counts characters without the terminating NUL, so a limit equal to the length is
    // just enough.
    ASSERT_TRUE(GetModulePath(ModuleInstance, &path, DWORD(expected.Length())));
    EXPECT_EQ(expected, path);
    // One character short is a failure, not a shortened path.
    path = u"unchanged";
    EXPECT_FALSE(GetModulePath(ModuleInstance, &path, DWORD(expected.Length() - 1)));
    EXPECT_EQ(String(u"unchanged"), path);
    // 0x10 is not the handle of a loaded module, so this covers the failure that has nothing to do
    // with length.
    EXPECT_FALSE(GetModulePath(reinterpret_cast<HMODULE>(0x10), &path));
}

TEST_F(RegistrationPiecesTest, AnEmptyTableRegistersNothing) {
    // A single zeroed entry is the end mark, so both functions stop before doing any work.
    const ObjectMapEntry empty[1] = {};
    EXPECT_EQ(S_OK, RegisterServer(empty, kLibraryName, LIBID_GrivexProvider));
    EXPECT_EQ(S_OK, UnregisterServer(empty));
    // Not even an empty parent key may be created for a table without classes.
    EXPECT_EQ("", registry_.FileText());
}

TEST_F(RegistrationPiecesTest, CategoryEntriesImplementedCategoriesAndErrorLookup) {
    // The first row is a category, marked by the final 1, with its display text in the name field.
    // The second is a class whose category list has a null in the middle; the entry after it must
    // still be registered. Neither has a factory, since registration does not create objects. The
    // empty last row ends the table.
    const ObjectMapEntry table[] = {
        {&CATID_TestCategory, u"Test components", nullptr, {&CATID_TestCategory}, nullptr, ThreadingApartment, 1},
        {&CLSID_TestClass,
         u"TestClass",
         nullptr,
         {&CATID_OtherCategory, nullptr, &CATID_TestCategory},
         &CLSID_TestErrorLookup,
         ThreadingBoth,
         0},
        {},
    };
    ASSERT_EQ(S_OK, RegisterServer(table, u"testLib", LIBID_GrivexProvider));

    // A category entry is written below "Component Categories", with its name as a description,
    // and does not become a class under CLSID.
    RegValue description = ReadClassesValue(u"Component Categories\\" + Text(CATID_TestCategory), u"409");
    EXPECT_EQ(ERROR_SUCCESS, description.status);
    EXPECT_EQ(u"Test components", description.text);
    const std::u16string classKey = u"CLSID\\" + Text(CLSID_TestClass);
    EXPECT_EQ(u"testLib.TestClass", ReadClassesValue(classKey).text);
    EXPECT_EQ(u"Both", ReadClassesValue(classKey + u"\\InprocServer32", u"ThreadingModel").text);
    EXPECT_EQ(u"testLib.TestClass.1", ReadClassesValue(classKey + u"\\ProgID").text);
    // Sorted on both sides, because the order in which subkeys are listed is not part of what is
    // tested.
    std::vector<std::u16string> implemented = ClassesSubKeys(classKey + u"\\Implemented Categories");
    std::sort(implemented.begin(), implemented.end());
    // CATID_Programmable is not in the table row; registration adds it to the class on its own.
    std::vector<std::u16string> expected = {Text(CATID_Programmable), Text(CATID_TestCategory),
                                            Text(CATID_OtherCategory)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, implemented);
    // The lookup service has no ProgID of its own.
    EXPECT_EQ(u"Error Lookup Service",
              ReadClassesValue(classKey + u"\\ExtendedErrors\\" + Text(CLSID_TestErrorLookup)).text);

    // Removal has to cover both kinds of entry: the category's key, and the class key together
    // with its two ProgID keys.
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
    // The error is reported for the class as a whole, and the check below makes sure that no
    // half-written class key stays behind.
    EXPECT_EQ(SELFREG_E_CLASS, RegisterServer(table, u"testLib", LIBID_GrivexProvider));
    EXPECT_FALSE(ClassesKeyExists(u"CLSID\\" + Text(CLSID_TestClass)));
}

// Registration and unregistration as the exports run them, over the first
// classes of the class table (the whole table is registered through the
// exports by the host tests).
class ClassRegistrationTest : public RegistrationPiecesTest {
protected:
    // Kept even, because the two-process test splits the classes into equal halves.
    static constexpr size_t kClasses = 6;
    ClassRegistrationTest() {
        // Copies the entries, so a test may damage a row without changing the library's own table.
        // The loop leaves the last row empty as the end mark.
        for (size_t i = 0; i < kClasses; ++i) table_[i] = ObjectMap[i];
    }
    HRESULT Register() { return RegisterServer(table_, kLibraryName, LIBID_GrivexProvider); }
    HRESULT Unregister() { return UnregisterServer(table_); }

    // The library name is spelled out instead of taken from kLibraryName, so a change to that
    // constant makes the tests fail.
    static std::u16string ProgId(size_t i) { return std::u16string(u"keloTolvar.") + ObjectMap[i].className; }
    static std::u16string ClassKey(size_t i) { return u"CLSID\\" + Text(*ObjectMap[i].clsid); }
    // A class owns three top-level keys: the class key, the ProgID without a version and the
    // ProgID ending in ".1". The default value of the class key must name the second.
    static bool FullyRegistered(size_t i) {
        return ReadClassesValue(ClassKey(i)).text == ProgId(i) && ClassesKeyExists(ProgId(i)) &&
               ClassesKeyExists(ProgId(i) + u".1");
    }
    // Not the opposite of FullyRegistered: a class that is only partly registered fails both, so
    // tests choose the one they need.
    static bool NothingLeft(size_t i) {
        return !ClassesKeyExists(ClassKey(i)) && !ClassesKeyExists(ProgId(i)) && !ClassesKeyExists(ProgId(i) + u".1");
    }

    // One row more than there are classes. The zero initialisation is what ends the table for
    // RegisterServer and UnregisterServer.
    ObjectMapEntry table_[kClasses + 1] = {};
};

// Takes the list by value and returns it ordered, so that both sides of a comparison can be
// wrapped in place.
std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ClassRegistrationTest, WritesEveryKeyAndValueOfAClass) {
    ASSERT_EQ(S_OK, Register());

    // Position 0: CenterAndScale.
    const std::u16string clsid = u"{47AE7B9A-6744-4E44-8580-83ECBEA95F51}";
    const std::u16string key = u"CLSID\\" + clsid;
    struct Row {
        std::u16string key;
        // A null name stands for the default value of the key.
        const char16_t* name;
        std::u16string data;
    };
    const Row rows[] = {
        {key, nullptr, u"keloTolvar.CenterAndScale"},
        {key + u"\\InprocServer32", nullptr, ProgramPath()},
        {key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {u"keloTolvar.CenterAndScale", nullptr, u"keloTolvar.CenterAndScale"},
        {u"keloTolvar.CenterAndScale\\CLSID", nullptr, clsid},
        {u"keloTolvar.CenterAndScale\\CurVer", nullptr, u"keloTolvar.CenterAndScale.1"},
        {u"keloTolvar.CenterAndScale.1", nullptr, u"keloTolvar.CenterAndScale"},
        {u"keloTolvar.CenterAndScale.1\\CLSID", nullptr, clsid},
        {key + u"\\VersionIndependentProgID", nullptr, u"keloTolvar.CenterAndScale"},
        {key + u"\\ProgID", nullptr, u"keloTolvar.CenterAndScale.1"},
        {key + u"\\TypeLib", nullptr, u"{45AC68FF-DEFF-4884-B3A9-7D882EDCAEF1}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(String(row.key + u" " + (row.name ? row.name : u"(default)")).ToUtf8());
        RegValue value = ReadClassesValue(row.key, row.name);
        ASSERT_EQ(ERROR_SUCCESS, value.status);
        EXPECT_EQ(REG_SZ, value.type);
        EXPECT_EQ(row.data, value.text);
        // Two bytes for each UTF-16 unit, plus two for the NUL. "Apartment" has nine letters, so
        // (9 + 1) * 2 = 20, the number checked again below the loop.
        EXPECT_EQ((row.data.size() + 1) * 2, value.bytes);  // with the terminating NUL
    }
    EXPECT_EQ(20u, ReadClassesValue(key + u"\\InprocServer32", u"ThreadingModel").bytes);

    using Names = std::vector<std::u16string>;
    // The rows above prove that the expected values exist; these lists prove that nothing else was
    // created beside them.
    EXPECT_EQ(
        Sorted({u"Implemented Categories", u"InprocServer32", u"ProgID", u"TypeLib", u"VersionIndependentProgID"}),
        Sorted(ClassesSubKeys(key)));
    EXPECT_EQ(Names{Text(CATID_Programmable)}, ClassesSubKeys(key + u"\\Implemented Categories"));
    // The threading model is a named value of this key and not a subkey, so the list is empty.
    EXPECT_EQ(Names{}, ClassesSubKeys(key + u"\\InprocServer32"));
    EXPECT_EQ(Sorted({u"CLSID", u"CurVer"}), Sorted(ClassesSubKeys(u"keloTolvar.CenterAndScale")));
    EXPECT_EQ(Names{u"CLSID"}, ClassesSubKeys(u"keloTolvar.CenterAndScale.1"));

    EXPECT_EQ(kClasses, ClassesSubKeys(u"CLSID").size());
    for (size_t i = 0; i < kClasses; ++i) EXPECT_TRUE(FullyRegistered(i)) << i;
}

TEST_F(ClassRegistrationTest, RegisteringTwiceLeavesOneRegistration) {
    ASSERT_EQ(S_OK, Register());
    std::string once = registry_.FileText();
    ASSERT_FALSE(once.empty());
    ASSERT_EQ(S_OK, Register());
    // Compares the whole file text, so duplicated entries or a changed order would show up too.
    EXPECT_EQ(once, registry_.FileText());
}

TEST_F(ClassRegistrationTest, RemovesTheKeysOfAnEarlierLibraryName) {
    // Sets the scene of a class already registered under another library name: its class key
    // points to the old ProgIDs, and the old ProgID keys point back to the class.
    const std::u16string key = ClassKey(1);  // CenterAndSize
    const std::u16string clsid = Text(*ObjectMap[1].clsid);
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(key, nullptr, u"oldTolvar.CenterAndSize"));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(key + u"\\ProgID", nullptr, u"oldTolvar.CenterAndSize.1"));
    // A subkey that registration does not itself write. It disappears only if the class key is
    // removed as a whole before it is written again.
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(key + u"\\Stale", nullptr, u"left by the old library"));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(u"oldTolvar.CenterAndSize\\CLSID", nullptr, clsid));
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(u"oldTolvar.CenterAndSize.1\\CLSID", nullptr, clsid));
    // Shares the old prefix but is not named by this class's key, so it tells removal by reference
    // from removal by prefix.
    ASSERT_EQ(ERROR_SUCCESS, WriteClassesValue(u"oldTolvar.OtherClass\\CLSID", nullptr, u"{not ours}"));

    ASSERT_EQ(S_OK, Register());
    EXPECT_FALSE(ClassesKeyExists(u"oldTolvar.CenterAndSize"));
    EXPECT_FALSE(ClassesKeyExists(u"oldTolvar.CenterAndSize.1"));
    EXPECT_FALSE(ClassesKeyExists(key + u"\\Stale"));
    EXPECT_TRUE(ClassesKeyExists(u"oldTolvar.OtherClass"));  // not a key of this class
    EXPECT_TRUE(FullyRegistered(1));
    EXPECT_EQ(u"keloTolvar.CenterAndSize.1", ReadClassesValue(key + u"\\ProgID").text);
}

TEST_F(ClassRegistrationTest, UnregisteringANeverRegisteredLibrarySucceeds) {
    EXPECT_EQ(S_OK, Unregister());
    EXPECT_EQ("", registry_.FileText());
    // Registered and removed once, a second removal finds nothing and succeeds.
    ASSERT_EQ(S_OK, Register());
    ASSERT_EQ(S_OK, Unregister());
    for (size_t i = 0; i < kClasses; ++i) EXPECT_TRUE(NothingLeft(i)) << i;
    // The text after a removal is compared with itself later and not with "", so the test makes no
    // claim about parent keys that may remain in the file.
    std::string after = registry_.FileText();
    EXPECT_EQ(S_OK, Unregister());
    EXPECT_EQ(after, registry_.FileText());
}

TEST_F(ClassRegistrationTest, AProgIdKeyDeletedByHandStopsUnregistration) {
    ASSERT_EQ(S_OK, Register());
    const size_t broken = 3;
    // Removes just the ProgID key without a version; the class key and the ".1" key are still
    // there when unregistration begins.
    ASSERT_EQ(ERROR_SUCCESS, DeleteClassesTree(ProgId(broken)));

    EXPECT_EQ(SELFREG_E_CLASS, Unregister());
    // Entries are handled in table order and without a rollback, so classes 0 to 2 stay removed
    // although the call failed.
    for (size_t i = 0; i < broken; ++i) EXPECT_TRUE(NothingLeft(i)) << i;
    // The class key went first, then the missing key stopped it.
    EXPECT_FALSE(ClassesKeyExists(ClassKey(broken)));
    EXPECT_TRUE(ClassesKeyExists(ProgId(broken) + u".1"));
    // The run stops at the first error, so classes 4 and 5 are not reached and remain in full.
    for (size_t i = broken + 1; i < kClasses; ++i) EXPECT_TRUE(FullyRegistered(i)) << i;
}

TEST_F(ClassRegistrationTest, AReadOnlyRegistryRefusesBoth) {
    registry_.SetReadOnly(true);
    EXPECT_EQ(SELFREG_E_CLASS, Register());
    // Writable again before the checks, so that the next step can register.
    registry_.SetReadOnly(false);
    EXPECT_EQ("", registry_.FileText());

    // Something must be registered first, because unregistering from an empty registry succeeds
    // and would not show the refusal.
    ASSERT_EQ(S_OK, Register());
    std::string registered = registry_.FileText();
    registry_.SetReadOnly(true);
    EXPECT_EQ(SELFREG_E_CLASS, Unregister());
    registry_.SetReadOnly(false);
    EXPECT_EQ(registered, registry_.FileText());
}

TEST_F(ClassRegistrationTest, ObjectsReportTheRegisteredProgIdUntilItIsRemoved) {
    ASSERT_EQ(S_OK, Register());
    IClassID* identity = nullptr;
    ASSERT_EQ(S_OK,
              ObjectMap[2].classFactory->CreateInstance(nullptr, IID_IClassID, reinterpret_cast<void**>(&identity)));
    BSTR progId = nullptr;
    ASSERT_EQ(S_OK, identity->get_ProgID(&progId));
    EXPECT_EQ(u"keloTolvar.FeatureExtent.1", std::u16string(progId));
    // The string belongs to the caller, who frees it with SysFreeString.
    SysFreeString(progId);

    ASSERT_EQ(S_OK, Unregister());
    // The same object is asked again and now fails, so it looks the ProgID up at the time of the
    // call and does not keep the earlier answer. On failure the output is still null.
    progId = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, identity->get_ProgID(&progId));
    EXPECT_EQ(nullptr, progId);
    identity->Release();
}

// Global, because the hook is a plain function and has no object in which to keep a count.
std::atomic<int> replacements{0};
void CountReplacement(const char*) { ++replacements; }

// Counts the replacements of the registry file for a test's lifetime.
class CountedReplacements {
public:
    // Keeps the previous hook for the destructor and starts from zero, so counts from an earlier
    // test do not carry over.
    CountedReplacements() : old_(KregTestSetWriteHook(&CountReplacement)) { replacements = 0; }
    // Restores the previous hook even when a fatal check leaves the test early.
    ~CountedReplacements() { KregTestSetWriteHook(old_); }
    int count() const { return replacements; }

private:
    KregWriteHook old_;
};

TEST_F(ClassRegistrationTest, EachRunReplacesTheRegistryFileOnce) {
    CountedReplacements counted;
    ASSERT_EQ(S_OK, Register());
    // Many keys are written but the file is replaced once, so the changes of a run are gathered
    // and committed together.
    EXPECT_EQ(1, counted.count());
    ASSERT_EQ(S_OK, Register());
    // A repeated registration still replaces the file, even though its content comes out the same.
    EXPECT_EQ(2, counted.count());
    ASSERT_EQ(S_OK, Unregister());
    EXPECT_EQ(3, counted.count());
}

TEST_F(ClassRegistrationTest, AFailurePartWayKeepsWhatWasRegisteredBeforeIt) {
    CountedReplacements counted;
    // Only the fixture's copy is changed. Row 2 follows two good rows and precedes three others,
    // which shows what happens on both sides of a failure.
    table_[2] = {&CLSID_TestClass, u"TestClass", nullptr, {}, nullptr, 3, 0};  // no such threading model
    EXPECT_EQ(SELFREG_E_CLASS, Register());
    EXPECT_EQ(1, counted.count());  // committed all the same
    EXPECT_TRUE(FullyRegistered(0));
    EXPECT_TRUE(FullyRegistered(1));
    EXPECT_FALSE(ClassesKeyExists(u"CLSID\\" + Text(CLSID_TestClass)));
    // Rows 3 to 5 come after the failing one and are not attempted.
    for (size_t i = 3; i < kClasses; ++i) EXPECT_TRUE(NothingLeft(i)) << i;
}

TEST_F(ClassRegistrationTest, ACorruptRegistryFailsBothWithoutTouchingIt) {
    ASSERT_EQ(S_OK, Register());
    {
        // The inner block closes the stream, so the added line has reached the file before it is
        // read again.
        std::ofstream out(registry_.Path(), std::ios::binary | std::ios::app);
        out << "not a registry line\n";
    }
    const std::string corrupt = registry_.FileText();
    // Unregistration is tried first, while the classes are in the file. The comparison at the end
    // shows that neither call rewrote the damaged text.
    EXPECT_EQ(SELFREG_E_CLASS, Unregister());
    EXPECT_EQ(SELFREG_E_CLASS, Register());
    EXPECT_EQ(corrupt, registry_.FileText());
}

// Two processes registering at the same time: each registration runs
// whole, one after the other.
TEST_F(ClassRegistrationTest, TwoProcessesRegisteringAtOnceBothEndWhole) {
    pid_t pids[2];
    for (int half = 0; half < 2; ++half) {
        pids[half] = fork();
        if (pids[half] == 0) {
            ObjectMapEntry part[kClasses / 2 + 1] = {};
            // The halves do not overlap: the first child takes classes 0 to 2 and the second 3 to
            // 5. The extra empty row ends each part.
            for (size_t i = 0; i < kClasses / 2; ++i) part[i] = ObjectMap[half * (kClasses / 2) + i];
            bool ok = true;
            // Five rounds make it likelier that the two children overlap. If one could write back
            // a file it had read before the other's change, that change would be lost.
            for (int round = 0; round < 5 && ok; ++round)
                ok = RegisterServer(part, kLibraryName, LIBID_GrivexProvider) == S_OK;
            // _exit ends the child at once, without running the fixture's destructor or the
            // remaining gtest code, which belong to the parent.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        // Both children have to be finished before the registry is examined, and the exit status
        // carries the result of their rounds.
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The changes were made by other processes, so this comes before the parent reads the
    // registry. All six classes must then be present, whichever child finished last.
    KregReset();
    for (size_t i = 0; i < kClasses; ++i) EXPECT_TRUE(FullyRegistered(i)) << i;
}

}  // namespace
}  // namespace grivex
