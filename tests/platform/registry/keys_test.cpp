/*
 * Drives the key half of a registry API (create, open, enumerate, delete and close) under two
 * predefined roots and compares the exact error code of each step. Tests share a fixture whose
 * helpers wrap the raw calls, and whose `file_` is the text file behind the registry. Most tests
 * build a small tree, act on it through one handle and look at the result through another handle
 * or path, so a change has to be visible beyond the handle that made it. Handles from Create and
 * Open are closed by the test; predefined roots need no close.
 */
#include <atomic>
#include <thread>

#include "registry_fixture.h"

namespace {

using Names = std::vector<std::u16string>;

TEST_F(RegistryTest, CreateMakesIntermediateKeysAndTellsWhatItDid) {
    // Zero is neither REG_CREATED_NEW_KEY (1) nor REG_OPENED_EXISTING_KEY (2), so a call that
    // forgot to write the disposition could not pass.
    DWORD disposition = 0;
    HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The two upper levels were never created by name, only on the way to the leaf, yet each must
    // open by itself. The third path checks the leaf in another spelling.
    for (const char16_t* path : {u"CLSID", u"CLSID\\{A}", u"clsid\\{a}\\INPROCSERVER32"}) {
        HKEY open = nullptr;
        EXPECT_EQ(Open(HKEY_CLASSES_ROOT, path, &open), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
    }
    disposition = 0;
    key = Create(HKEY_CLASSES_ROOT, u"Clsid\\{a}\\InProcServer32", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // A key that is only opened does not rewrite the file.
    std::string before = ReadBytes(file_);
    // The bytes alone would not show a rewrite with identical content; the modification time does.
    auto stamp = std::filesystem::last_write_time(file_);
    key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{A}");
    RegCloseKey(key);
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(std::filesystem::last_write_time(file_), stamp);
}

TEST_F(RegistryTest, KeysIgnoreCaseAndKeepTheNameFirstWritten) {
    HKEY kelo = Create(HKEY_CURRENT_USER, u"Software\\Kelo");
    ASSERT_EQ(SetSz(kelo, u"Name", u"x"), ERROR_SUCCESS);
    HKEY again = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"SOFTWARE\\kELO", &again), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(again, u"name"), u"x");
    // Made as U+00C4 here and reached as U+00E4 in the next path. Were the two not folded
    // together, a second key would appear beside the first and the listing of `again` below would
    // hold two names.
    RegCloseKey(Create(again, u"\u00C4rger"));  // non-ASCII letters fold too
    RegCloseKey(Create(HKEY_CURRENT_USER, u"SOFTWARE\\KELO\\\u00E4RGER\\\u03A3igma"));
    HKEY sigma = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"software\\kelo\\\u00E4rger\\\u03C3IGMA", &sigma), ERROR_SUCCESS);
    RegCloseKey(sigma);
    HKEY software = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software", &software), ERROR_SUCCESS);
    // Comparing whole lists checks two things at once: the first spelling is kept, and the later
    // SOFTWARE and software did not add keys of their own.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), Names{u"Software"});
    EXPECT_EQ(SubKeys(software), Names{u"Kelo"});
    EXPECT_EQ(SubKeys(again), Names{u"\u00C4rger"});
    for (HKEY k : {kelo, again, software}) RegCloseKey(k);
}

TEST_F(RegistryTest, RootsAreSeparate) {
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Shared\\OnlyClasses"));
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Shared"));
    HKEY key = nullptr;
    // `Shared` exists under both roots, so the failure can only come from the last part of the
    // path, which was made under the other root.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Shared\\OnlyClasses", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"Shared\\OnlyClasses", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, OpenOfAMissingKeyFails) {
    // Starts as a non-null value so that the null check below proves that a failed open clears the
    // caller's handle instead of leaving it alone.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Nothing", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Software does not exist either, so this code also shows that a null result pointer is
    // reported ahead of the missing key.
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Exists(file_)) << "reading never creates the file";
}

TEST_F(RegistryTest, OpenOfNothingGivesTheKeyItself) {
    HKEY root = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"", &root), ERROR_SUCCESS);
    // A root opened with an empty or null path comes back as the same predefined value, not as a
    // new handle, which is why the test does not close it.
    EXPECT_EQ(root, HKEY_CURRENT_USER);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, nullptr, &root), ERROR_SUCCESS);
    EXPECT_EQ(root, HKEY_CLASSES_ROOT);
    HKEY kelo = Create(HKEY_CURRENT_USER, u"Software\\Kelo");
    HKEY same = nullptr;
    ASSERT_EQ(Open(kelo, nullptr, &same), ERROR_SUCCESS);
    // An ordinary key gives a second, independent handle instead. Both name one key, so a value
    // set through `same` is read through `kelo`, and each handle needs its own close.
    EXPECT_NE(same, kelo);
    ASSERT_EQ(SetDword(same, u"v", 1), ERROR_SUCCESS);
    EXPECT_TRUE(Query(kelo, u"v"));
    EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(kelo), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EnumerationFollowsUpperCaseOrder) {
    HKEY parent = Create(HKEY_CLASSES_ROOT, u"Parent");
    // Created out of order, so that creation order cannot pass for sorted order. The a_b and Alpha
    // pair tells the two foldings apart: upper-cased, 'L' (0x4C) comes before '_' (0x5F), but
    // lower-cased, '_' would come before 'l' (0x6C) and a_b would be first.
    for (const char16_t* name : {u"gamma", u"beta", u"a_b", u"Alpha"}) RegCloseKey(Create(parent, name));
    // Compared upper-cased, as Windows compares: 'L' sorts before '_'.
    EXPECT_EQ(SubKeys(parent), (Names{u"Alpha", u"a_b", u"beta", u"gamma"}));
    char16_t name[16];
    DWORD chars = 16;
    // Four sub-keys have the indexes 0 to 3, so 4 is the first one past the end. The largest DWORD
    // follows because an index handled as a signed number would turn into -1 there.
    EXPECT_EQ(RegEnumKeyExW(parent, 4, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyExW(parent, 0xFFFFFFFF, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    HKEY leaf = nullptr;
    ASSERT_EQ(Open(parent, u"Alpha", &leaf), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKeyExW(leaf, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(leaf);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, EnumerationCountsCharactersWithoutTheNul) {
    HKEY parent = Create(HKEY_CLASSES_ROOT, u"Parent");
    RegCloseKey(Create(parent, u"Alpha"));
    char16_t name[8];
    // The filler shows later whether a failing call touched the buffer.
    std::fill(std::begin(name), std::end(name), u'#');
    DWORD chars = 5;  // "Alpha" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u);
    EXPECT_EQ(name[0], u'#');

    // On input the count is the room including the NUL, on output the length without it: 6 goes in
    // and 5 comes out. The failed call above left its 5 unchanged, so it does not tell the caller
    // how much room is needed.
    chars = 6;
    char16_t cls[4] = {u'#'};
    DWORD clsChars = 4;
    // Both the class buffer and the time start non-zero, so the checks below prove that the call
    // really writes an empty class and a zero time.
    FILETIME written{1, 1};
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &chars, nullptr, cls, &clsChars, &written), ERROR_SUCCESS);
    EXPECT_EQ(chars, 5u);
    EXPECT_EQ(std::u16string(name), u"Alpha");
    EXPECT_EQ(cls[0], u'\0');
    EXPECT_EQ(clsChars, 0u);
    EXPECT_EQ(written.dwLowDateTime | written.dwHighDateTime, 0u);

    DWORD reserved = 0;
    // Enough room again, so that size cannot be the reason for the failures. Each of the next four
    // calls has exactly one bad argument: no name buffer, no count, a reserved pointer that is not
    // null, and a class buffer without its count.
    chars = 8;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &chars, &reserved, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &chars, nullptr, cls, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeleteRemovesOnlyLeafKeys) {
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32"));
    HKEY clsid = nullptr;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID", &clsid), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(clsid, u"{A}"), ERROR_ACCESS_DENIED) << "a key with sub-keys stays";
    EXPECT_EQ(RegDeleteKeyW(clsid, u"{B}"), ERROR_FILE_NOT_FOUND);
    // A missing key in the middle of the path gives the same answer as a missing last one.
    EXPECT_EQ(RegDeleteKeyW(clsid, u"{B}\\Deeper"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(clsid, nullptr), ERROR_INVALID_PARAMETER);
    // Removing the leaf is what makes the next delete of {A} possible; the same call was refused
    // above while InprocServer32 was still below it.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"clsid\\{a}\\inprocserver32"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(clsid, u"{A}"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(clsid), Names{});
    HKEY gone = nullptr;
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{A}", &gone), ERROR_FILE_NOT_FOUND);
    // An empty path is the handle's own key; a root is never deleted.
    EXPECT_EQ(RegDeleteKeyW(clsid, u""), ERROR_SUCCESS);
    EXPECT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID", &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED);
    // The key is gone but the handle is still open, and closing it must succeed.
    EXPECT_EQ(RegCloseKey(clsid), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandlesOfADeletedKeyAnswerKeyDeleted) {
    HKEY doomed = Create(HKEY_CURRENT_USER, u"Software\\Doomed");
    ASSERT_EQ(SetDword(doomed, u"v", 1), ERROR_SUCCESS);
    // Two handles are opened separately and the delete goes through a third path, so neither
    // handle takes part in the deletion that it must notice.
    HKEY twin = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"software\\doomed", &twin), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Doomed"), ERROR_SUCCESS);
    // Even once a key of the same name exists again: the handles named the old one.
    HKEY reborn = Create(HKEY_CURRENT_USER, u"Software\\Doomed");
    for (HKEY h : {doomed, twin}) {
        // The close comes last because it is the one call that still succeeds on such a handle,
        // and it ends the handle.
        ExpectEveryCallAnswers(h, ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteKeyW(h, u""), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    }
    // The new key starts empty: the value `v` of the deleted key must not come back with the name.
    EXPECT_EQ(QueryError(reborn, u"v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(reborn);
}

TEST_F(RegistryTest, BadHandlesAreRefused) {
    HKEY closed = Create(HKEY_CURRENT_USER, u"Software");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    int local = 0;
    // Four ways to be no handle: closed already, null, the address of an unrelated variable, and a
    // number that no call here returned. Nothing is opened between the close above and this loop,
    // since a new handle might take over the closed one's value.
    for (HKEY bad : {closed, HKEY(nullptr), reinterpret_cast<HKEY>(&local), reinterpret_cast<HKEY>(0x80000002)}) {
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        ExpectEveryCallAnswers(bad, ERROR_INVALID_HANDLE);
    }
    // The predefined keys are never closed.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), Names{u"Software"});
}

TEST_F(RegistryTest, BadPathsAreRefused) {
    // The limit of 255 characters holds for one name, not for the path: the accepted path has 9 +
    // 255 = 264 characters in all.
    const std::u16string longest(255, u'k');
    const std::u16string tooLong(256, u'k');
    struct {
        std::u16string path;
        LONG expected;
    } cases[] = {{u"\\Software", ERROR_BAD_PATHNAME},
                 {u"Software\\\\Kelo", ERROR_BAD_PATHNAME},
                 {u"Software\\", ERROR_BAD_PATHNAME},
                 {u"\\", ERROR_BAD_PATHNAME},
                 {u"Software\\" + tooLong, ERROR_INVALID_PARAMETER},
                 {u"Software\\" + longest, ERROR_SUCCESS}};
    for (const auto& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            c.expected);
        if (c.expected == ERROR_SUCCESS) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
            continue;
        }
        EXPECT_EQ(key, nullptr);
        // Open and delete must judge the path by the same rules as create and answer with the same
        // code, not with ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(Open(HKEY_CURRENT_USER, c.path.c_str(), &key), c.expected);
        EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, c.path.c_str()), c.expected);
    }
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), Names{u"Software"});
    HKEY key = nullptr;
    // Unlike open, which takes a null path as the key itself, create insists on a path.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, HandlesOnlyDoWhatTheyWereOpenedFor) {
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\Kelo\\Existing"));
    HKEY reader = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Kelo", &reader, KEY_READ), ERROR_SUCCESS);
    HKEY sub = nullptr;
    EXPECT_EQ(SetDword(reader, u"v", 1), ERROR_ACCESS_DENIED);
    // There is no value `v` yet, so this answer shows that the handle's rights are checked before
    // the value is looked for.
    EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    // Both creates ask for full access through the same read-only handle. Only the one that would
    // add a key is refused, so the parent's rights matter only when something must be made.
    EXPECT_EQ(RegCreateKeyExW(reader, u"Existing", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_SUCCESS)
        << "creating a key that exists only opens it";
    RegCloseKey(sub);
    EXPECT_EQ(SubKeys(reader), Names{u"Existing"});

    HKEY writer = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Kelo", &writer, KEY_SET_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(writer, u"v", 1), ERROR_SUCCESS);
    DWORD size = 0, chars = 16;
    char16_t name[16];
    // The right to set values does not bring the right to read: even the size of the value this
    // handle has just written is withheld, while `reader` gets it.
    EXPECT_EQ(RegQueryValueExW(writer, u"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegEnumKeyExW(writer, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(reader, u"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);

    // The generic rights stand for their key rights.
    HKEY generic = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Kelo", &generic, 0x80000000 | 0x40000000), ERROR_SUCCESS);
    // One handle has to pass both a write and a read here, which neither `reader` nor `writer`
    // could do.
    EXPECT_EQ(SetDword(generic, u"w", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(generic, u"w", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    for (HKEY k : {reader, writer, generic}) RegCloseKey(k);
}

TEST_F(RegistryTest, ThreadsOfOneProcessLoseNothing) {
    // That makes 200 keys. Each stores t * 1000 + i, which is unique because i stays below 1000:
    // thread 3 and key 7 give 3007, so a value that landed in the wrong key would show.
    constexpr int kThreads = 8, kKeys = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs; the
        // shared counter is captured by reference and is atomic.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kKeys; ++i) {
                std::string path = "Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
                std::u16string wide(path.begin(), path.end());
                HKEY key = nullptr;
                // The order of the chain matters: after a failed create the other two calls are
                // skipped, so the null handle is never used, and a key counts as one failure at
                // most.
                if (RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS ||
                    SetDword(key, nullptr, DWORD(t * 1000 + i)) != ERROR_SUCCESS || RegCloseKey(key) != ERROR_SUCCESS)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    // Makes the checks below read the registry afresh, so they test what reached the file and not
    // what the threads left in memory.
    KregReset();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeys; ++i) {
            std::string path = "Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
            std::u16string wide(path.begin(), path.end());
            HKEY key = nullptr;
            ASSERT_EQ(Open(HKEY_CURRENT_USER, wide.c_str(), &key), ERROR_SUCCESS) << path;
            DWORD v = DWORD(t * 1000 + i);
            EXPECT_EQ(Query(key, nullptr),
                      std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v + 1)));
            RegCloseKey(key);
        }
    }
}

}  // namespace
