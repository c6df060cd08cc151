/*
 * Checks how the registry is kept in its text file: the exact format, where the file lives, how
 * changes are locked and swapped in, and what happens when the file is damaged, locked or not
 * writable. Tests either write through the API and inspect the bytes, or plant bytes and read
 * through the API, with KregReset in between where the state in memory must be dropped or the path
 * chosen anew. Several fork children that write, stop or are killed midway, with pipes to fix the
 * order of events. The file, its `.lock` and its `.tmp` neighbour are the state that all processes
 * share.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "registry_fixture.h"

namespace {

using Names = std::vector<std::u16string>;

// Turns each byte into one UTF-16 unit, which is right only for ASCII. The callers pass plain
// names and decimal numbers.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A small registry holding each kind of line of the file.
void WriteSample() {
    HKEY clsid = RegistryTest::Create(HKEY_CLASSES_ROOT, u"CLSID\\{X}");
    EXPECT_EQ(RegistryTest::SetSz(clsid, nullptr, u"keloTolvar.Map"), ERROR_SUCCESS);
    HKEY server = RegistryTest::Create(clsid, u"InprocServer32");
    EXPECT_EQ(RegistryTest::SetSz(server, nullptr, u"/lib/x.so"), ERROR_SUCCESS);
    EXPECT_EQ(RegistryTest::SetSz(server, u"ThreadingModel", u"Apartment"), ERROR_SUCCESS);
    // This value sits on the root itself, which is why the sample text has a key line with an
    // empty path for HKEY_CURRENT_USER and none for HKEY_CLASSES_ROOT.
    EXPECT_EQ(RegistryTest::SetDword(HKEY_CURRENT_USER, u"Height", 297), ERROR_SUCCESS);
    HKEY kelo = RegistryTest::Create(HKEY_CURRENT_USER, u"Software\\Kelo");
    const BYTE binary[] = {0x00, 0xFF};
    // The name holds a tab, which separates the fields of a line, and a percent sign, which starts
    // an escape, so both have to be written escaped.
    EXPECT_EQ(RegSetValueExW(kelo, u"tab\there%", 0, REG_BINARY, binary, 2), ERROR_SUCCESS);
    // Three bytes cannot be whole UTF-16 units, so this string value cannot be stored as text. It
    // takes the hex form, 410062, and still keeps its type REG_SZ.
    const BYTE odd[] = {'A', 0, 'b'};
    EXPECT_EQ(RegSetValueExW(kelo, u"odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
    for (HKEY k : {clsid, server, kelo}) RegCloseKey(k);
}

// What WriteSample must produce. Parents stand before their children, and values follow the key
// they belong to. The number in a value line is its type; after it come the name, empty for the
// default value, and the data: `s:` for text with its NUL written as %0000, `x:` for bytes in hex.
// Height is 297 = 0x129, stored low byte first as 29010000.
constexpr char kSampleText[] =
    "kelo-registry 1\n"
    "key\tHKEY_CLASSES_ROOT\tCLSID\n"
    "key\tHKEY_CLASSES_ROOT\tCLSID\\{X}\n"
    "value\t1\t\ts:keloTolvar.Map%0000\n"
    "key\tHKEY_CLASSES_ROOT\tCLSID\\{X}\\InprocServer32\n"
    "value\t1\t\ts:/lib/x.so%0000\n"
    "value\t1\tThreadingModel\ts:Apartment%0000\n"
    "key\tHKEY_CURRENT_USER\t\n"
    "value\t4\tHeight\tx:29010000\n"
    "key\tHKEY_CURRENT_USER\tSoftware\n"
    "key\tHKEY_CURRENT_USER\tSoftware\\Kelo\n"
    "value\t1\todd\tx:410062\n"
    "value\t3\ttab%0009here%0025\tx:00ff\n";

TEST_F(RegistryTest, FileHoldsTheDocumentedText) {
    WriteSample();
    // Compared byte for byte, so a change of order, escaping or hex case fails here even if the
    // reader would still accept the result.
    EXPECT_EQ(ReadBytes(file_), kSampleText);
}

TEST_F(RegistryTest, FileIsReadBackWhole) {
    // The way back: the text is planted by hand, so the reader is tested without relying on the
    // writer.
    WriteBytes(file_, kSampleText);
    KregReset();
    HKEY server = nullptr;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", &server), ERROR_SUCCESS);
    EXPECT_EQ(Query(server, u"ThreadingModel"), SzBytes(u"Apartment"));
    EXPECT_EQ(Query(server, nullptr), SzBytes(u"/lib/x.so"));
    HKEY kelo = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Kelo", &kelo), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(Query(kelo, u"tab\there%", &type), (std::vector<BYTE>{0x00, 0xFF}));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(Query(kelo, u"odd", &type), (std::vector<BYTE>{'A', 0, 'b'}));
    EXPECT_EQ(type, REG_SZ);
    // Writing it again gives the same bytes.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Height", 297), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(file_), kSampleText);
    RegCloseKey(server);
    RegCloseKey(kelo);
}

TEST_F(RegistryTest, AwkwardNamesSurviveTheFile) {
    // Each name is awkward in its own way: half a surrogate pair, which UTF-8 cannot encode; a
    // whole pair; text that looks like an escape and must not turn into 'A'; line breaks; a
    // backslash, which separates keys but is allowed in a value name; non-ASCII letters; and
    // control characters.
    const std::u16string names[] = {u"\xD800lone",  u"pair\U0001F600", u"%0041",   u"line\nfeed\r",
                                    u"back\\slash", u"\u00FC\u6F22",   u"\x7F\x01"};
    HKEY key = Create(HKEY_CURRENT_USER, u"\u00DCber%\x01key");
    // The index is stored as the value, so two names that were swapped or merged on the way
    // through the file would be noticed.
    for (size_t i = 0; i < std::size(names); ++i) ASSERT_EQ(SetDword(key, names[i].c_str(), DWORD(i)), ERROR_SUCCESS);
    RegCloseKey(key);
    KregReset();
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"\u00DCber%\x01key", &key), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), Names{u"\u00DCber%\x01key"});
    for (size_t i = 0; i < std::size(names); ++i) {
        DWORD v = DWORD(i);
        EXPECT_EQ(Query(key, names[i].c_str()),
                  std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v + 1)))
            << i;
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistryAndDirectoriesAreMadeOnWrite) {
    UseFile(dir_ + "/a/b/registry.txt");
    HKEY key = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), Names{});
    // The two reads above answered as for an empty registry and must not have made any directory.
    EXPECT_FALSE(Exists(dir_ + "/a"));
    RegCloseKey(Create(HKEY_CURRENT_USER, u"Software"));
    EXPECT_TRUE(Exists(dir_ + "/a/b/registry.txt"));
    // The lock file stays after the write, while the temporary file must be gone because it has
    // become the registry file.
    EXPECT_TRUE(Exists(dir_ + "/a/b/registry.txt.lock"));
    EXPECT_FALSE(Exists(dir_ + "/a/b/registry.txt.tmp"));
}

TEST_F(RegistryTest, FileComesFromTheEnvironment) {
    struct {
        const char* xdg;  // relative to the test directory; null: unset
        const char* expected;
    } cases[] = {{"/xdg", "/xdg/kelo/registry.txt"},
                 {nullptr, "/home/.config/kelo/registry.txt"},
                 {"", "/home/.config/kelo/registry.txt"}};
    // An empty XDG_CONFIG_HOME has to count as unset, so the last two cases expect the same place
    // under HOME.
    for (const auto& c : cases) {
        unsetenv("KELO_REGISTRY_FILE");
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", *c.xdg ? (dir_ + c.xdg).c_str() : "", 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The path is chosen once and then kept, so new environment values count only after a
        // reset.
        KregReset();
        ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
        EXPECT_TRUE(Exists(dir_ + c.expected)) << c.expected;
        // Cleared after each case, because the second and third expect the same file and a
        // leftover would let the third pass by itself.
        std::filesystem::remove_all(dir_ + "/xdg");
        std::filesystem::remove_all(dir_ + "/home");
    }
    // A relative XDG_CONFIG_HOME is ignored.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    KregReset();
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(dir_ + "/home/.config/kelo/registry.txt"));
    // With nowhere to put it there is no registry.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    KregReset();
    // With all three variables unset there is no path at all, and reads have to fail as well as
    // writes. This differs from a missing file, which reads as an empty registry.
    ExpectEveryCallAnswers(HKEY_CURRENT_USER, ERROR_CANTOPEN);
    // KELO_REGISTRY_FILE comes first.
    setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
    UseFile(file_);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(file_));
    EXPECT_FALSE(Exists(dir_ + "/xdg"));
}

TEST_F(RegistryTest, ResetSwitchesToAnotherFile) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"first", 1), ERROR_SUCCESS);
    // Only the variable is changed here, without a reset, to show that a running process does not
    // switch files on its own.
    setenv("KELO_REGISTRY_FILE", (dir_ + "/second.txt").c_str(), 1);
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, u"first")) << "the file stays until KregReset";
    KregReset();
    EXPECT_EQ(QueryError(HKEY_CURRENT_USER, u"first"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ChangesOfOtherProcessesAreSeen) {
    // Both handles are opened before the fork, so parent and child hold copies of them and each
    // must notice what the other does to the keys.
    HKEY kelo = Create(HKEY_CURRENT_USER, u"Software\\Kelo");
    HKEY doomed = Create(kelo, u"Doomed");
    ASSERT_EQ(SetDword(kelo, u"v", 1), ERROR_SUCCESS);
    EXPECT_TRUE(Query(kelo, u"v"));  // cached now

    // One pipe for each direction makes the processes take turns: the child changes and reports,
    // the parent checks, changes and answers, then the child checks. No step depends on timing.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child changes the registry, then checks that it sees what the
        // parent changed meanwhile.
        bool ok = SetDword(kelo, u"v", 2) == ERROR_SUCCESS && RegDeleteKeyW(kelo, u"Doomed") == ERROR_SUCCESS &&
                  SetSz(HKEY_CLASSES_ROOT, u"FromChild", u"yes") == ERROR_SUCCESS;
        char c = ok ? 'k' : 'f';
        ok = write(toParent[1], &c, 1) == 1 && read(toChild[0], &c, 1) == 1;
        ok = ok && QuerySz(kelo, u"FromParent") == u"hello";
        // Leaves without returning into the test framework, which would otherwise go on running in
        // the child too. The exit code carries the child's result to Wait.
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'k');
    // The parent had read this value as 1 before the fork, so a 2 proves that its cached copy was
    // given up.
    EXPECT_EQ(Query(kelo, u"v"), (std::vector<BYTE>{2, 0, 0, 0}));
    EXPECT_EQ(QuerySz(HKEY_CLASSES_ROOT, u"FromChild"), u"yes");
    EXPECT_EQ(SubKeys(kelo), Names{});
    DWORD size = 0;
    // The key was deleted by the other process, yet this handle has to answer as if the deletion
    // had been made here. That Doomed never had a value `v` must not matter.
    EXPECT_EQ(RegQueryValueExW(doomed, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    ASSERT_EQ(SetSz(kelo, u"FromParent", u"hello"), ERROR_SUCCESS);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    EXPECT_EQ(Wait(pid), 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
    RegCloseKey(doomed);
    RegCloseKey(kelo);
}

TEST_F(RegistryTest, ConcurrentWriterProcessesLoseNothing) {
    // Each of the 240 keys takes two changes, a create and a set. As each change replaces the
    // whole file, a writer that started from an outdated copy would wipe out the keys others had
    // added since.
    constexpr int kWriters = 4, kKeys = 60;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            // What is checked is that no change is lost, not how long a
            // writer waits: on a loaded machine the writers' 480 flushed
            // replacements can keep one waiting past the usual ten seconds.
            setenv("KELO_REGISTRY_LOCK_TIMEOUT", "300000", 1);
            for (int i = 0; i < kKeys; ++i) {
                std::u16string path = Wide("Writers\\W" + std::to_string(w) + "\\K" + std::to_string(i));
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS ||
                    SetDword(key, u"n", DWORD(i)) != ERROR_SUCCESS || RegCloseKey(key) != ERROR_SUCCESS)
                    _exit(1);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    // All writers must have ended before the keys are counted; a status other than 0 means that
    // some call failed in that child.
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kKeys; ++i) {
            std::u16string path = Wide("Writers\\W" + std::to_string(w) + "\\K" + std::to_string(i));
            HKEY key = nullptr;
            ASSERT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS);
            // The key number stays below 60, so it fits the lowest byte and the other three are 0.
            EXPECT_EQ(Query(key, u"n"), (std::vector<BYTE>{BYTE(i), 0, 0, 0}));
            RegCloseKey(key);
        }
    }
}

TEST_F(RegistryTest, ChangesWaitForTheFileLock) {
    // Besides setting a first value, this write brings the lock file into being; the open below
    // does not create it.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    int fd = open((file_ + ".lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file, not to the process, so this lock also holds up a writer
    // thread of the same process that opens the lock file for itself.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 2), ERROR_SUCCESS);
        done = true;
    });
    // Gives the writer time to get through if it ignored the lock. A slow machine cannot make the
    // check below fail, since the writer must not finish however long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    flock(fd, LOCK_UN);
    // The value is read only after the join, when the released writer is certain to have finished.
    writer.join();
    close(fd);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"v"), (std::vector<BYTE>{2, 0, 0, 0}));
}

TEST_F(RegistryTest, AWriterKilledBeforeItsRenameLeavesTheOldFile) {
    WriteSample();
    const std::string before = ReadBytes(file_);
    int status = InChild([] {
        // The hook runs when the new content is in the temporary file but has not yet replaced the
        // real one. SIGKILL cannot be caught, so the child gets no chance to tidy up.
        KregTestSetWriteHook([](const char*) { raise(SIGKILL); });
        SetDword(HKEY_CURRENT_USER, u"Height", 1);
        return 0;
    });
    // A child ended by a signal is reported as 128 plus the signal number. If the hook had not
    // run, the child would have returned 0 and failed this check.
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(ReadBytes(file_), before);
    ASSERT_TRUE(Exists(file_ + ".tmp"));
    EXPECT_NE(ReadBytes(file_ + ".tmp"), before) << "the child had written its change";
    KregReset();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Height"), (std::vector<BYTE>{0x29, 1, 0, 0}));
    // The next change goes through, and no stray file stays behind.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Height", 2), ERROR_SUCCESS);
    // The leftover from the dead child is overwritten and then renamed into place by this change.
    // The child's lock does not stand in the way, because the system drops it when the process
    // ends.
    EXPECT_FALSE(Exists(file_ + ".tmp"));
    KregReset();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Height"), (std::vector<BYTE>{2, 0, 0, 0}));
}

TEST_F(RegistryTest, AWriterKilledAnywhereLeavesAWholeFile) {
    for (int round = 0; round < 4; ++round) {
        std::u16string path = Wide("Killed\\R" + std::to_string(round));
        // The child reports through this pipe once v0 is stored, so at least one value is sure to
        // exist before the kill.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
            // Far more changes than the few milliseconds before the kill allow, so the signal
            // should hit a child that is still writing.
            for (int i = 0; i < 100000; ++i) {
                if (SetDword(key, Wide("v" + std::to_string(i)).c_str(), DWORD(i)) != ERROR_SUCCESS) _exit(1);
                if (i == 0 && write(ready[1], "r", 1) != 1) _exit(1);
            }
            _exit(0);
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        // Waits 5, 15, 25 and 35 ms in the four rounds, so that the kill falls at different points
        // of a change.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 10 * round));
        kill(pid, SIGKILL);
        EXPECT_EQ(Wait(pid), 128 + SIGKILL);
        close(ready[0]);
        close(ready[1]);
        // Every value the child managed to write is there, in order.
        HKEY key = nullptr;
        ASSERT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS);
        // Counts v0, v1 and so on up to the first one missing. The three names after that must be
        // missing too: a later value without an earlier one would mean that a change was lost.
        int count = 0;
        while (Query(key, Wide("v" + std::to_string(count)).c_str())) ++count;
        EXPECT_GE(count, 1);
        for (int i = count; i < count + 3; ++i)
            EXPECT_EQ(QueryError(key, Wide("v" + std::to_string(i)).c_str()), ERROR_FILE_NOT_FOUND);
        RegCloseKey(key);
    }
}

// A writer stopped in the middle of its change holds the lock; readers of
// other processes never wait for it.
TEST_F(RegistryTest, AReaderCompletesWhileAWriterIsStopped) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The hook is a plain function pointer, so its lambda cannot capture the pipe; a static
        // variable carries the descriptor instead.
        static int signalled;
        signalled = ready[1];
        KregTestSetWriteHook([](const char*) {
            if (write(signalled, "s", 1) == 1) raise(SIGSTOP);
        });
        SetDword(HKEY_CURRENT_USER, u"v", 2);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    int status = 0;
    // The byte in the pipe arrives just before the child stops itself. Waiting with WUNTRACED
    // makes sure it has really stopped, and so still holds the lock, before the reader is timed.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Without this the value could be answered from memory and the file would not be read at all.
    KregReset();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"v"), (std::vector<BYTE>{1, 0, 0, 0}));
    // Two seconds lie well below the usual ten that a writer waits for the lock, so a reader that
    // waited for it would be found out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // SIGKILL also ends a stopped process, so the child never goes on to its rename.
    kill(pid, SIGKILL);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    close(ready[0]);
    close(ready[1]);
}

// A registry file that is a symbolic link stays one: the file it leads to
// is replaced, with the mode it had.
TEST_F(RegistryTest, ALinkIsFollowedAndTheFileKeepsItsMode) {
    std::filesystem::create_directory(dir_ + "/real");
    const std::string target = dir_ + "/real/registry.txt";
    WriteSample();
    std::filesystem::rename(file_, target);
    // Chosen to differ from the 0600 a new file gets, so the check below can tell a kept mode from
    // the default.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The link's target is relative and so counts from the directory of the link, not from the
    // working directory of the test.
    std::filesystem::create_symlink("real/registry.txt", file_);
    KregReset();
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Height", 2), ERROR_SUCCESS);
    // Renaming the new file onto the path as given would have put a plain file in place of the
    // link.
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask removes the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(Exists(target + ".tmp"));
    KregReset();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Height"), (std::vector<BYTE>{2, 0, 0, 0}));
    // Reads the target directly: 2 is stored low byte first as 02000000, so the change went into
    // the file behind the link.
    EXPECT_NE(ReadBytes(target).find("x:02000000"), std::string::npos);
    // A file of its own gets 0600.
    UseFile(dir_ + "/new.txt");
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(stat((dir_ + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(RegistryTest, AStrayTemporaryFileIsNoPartOfTheRegistry) {
    WriteSample();
    WriteBytes(file_ + ".tmp", "garbage from a writer that died");
    KregReset();
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"CLSID\\{X}", &key), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(key, nullptr), u"keloTolvar.Map");
    // The write has to get past the garbage: it may neither stop on the existing temporary file
    // nor take over its content.
    ASSERT_EQ(SetSz(key, u"more", u"x"), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(file_ + ".tmp"));
    RegCloseKey(key);
}

// One damaged file. The label becomes part of the test's name, so it has to be unique and may hold
// only letters, digits and underscores.
struct CorruptCase {
    const char* label;
    std::string text;
};

// RegistryTest is a complete fixture already, so the parameter is added through the interface
// class and not through TestWithParam, which would bring in a second test base.
class CorruptFileTest : public RegistryTest, public ::testing::WithParamInterface<CorruptCase> {};

// Every call answers ERROR_BADDB, read-only or not, and the file is left
// byte for byte as it was.
TEST_P(CorruptFileTest, EveryCallAnswersBadDbAndTheFileStays) {
    const std::string& text = GetParam().text;
    WriteBytes(file_, text);
    // In writable mode a change could be tempted to replace the broken file with a fresh one, so
    // both modes are tried, and the bytes are compared after each.
    for (const char* readOnly : {"0", "1"}) {
        setenv("KELO_REGISTRY_READONLY", readOnly, 1);
        KregReset();
        ExpectEveryCallAnswers(HKEY_CURRENT_USER, ERROR_BADDB);
        ExpectEveryCallAnswers(HKEY_CLASSES_ROOT, ERROR_BADDB);
        EXPECT_EQ(ReadBytes(file_), text);
        EXPECT_FALSE(Exists(file_ + ".tmp"));
    }
}

// A valid first line, so that the cases built on it fail because of what follows and not because
// of the header.
const std::string kHead = "kelo-registry 1\n";
// Each entry breaks one rule of the format. DuplicateKey and DuplicateValue differ only in case,
// which makes them the same name. TypeTooLarge is 2^32, one more than a DWORD holds. OddHex has
// three digits, so its last byte is half missing. EscapedBackslashInKey would smuggle a separator
// into a single name. EncodedSurrogate spells U+D800 directly in UTF-8, which is invalid there.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptFileTest,
    ::testing::Values(
        CorruptCase{"Garbage", "this is not a registry\n"}, CorruptCase{"Empty", ""},
        CorruptCase{"NewerVersion", "kelo-registry 2\n"}, CorruptCase{"HeaderCutOff", "kelo-registry 1"},
        CorruptCase{"CrLf", "kelo-registry 1\r\nkey\tHKEY_CURRENT_USER\tSoftware\r\n"},
        CorruptCase{"LastLineCutOff", kHead + "key\tHKEY_CURRENT_USER\tSoftware"},
        CorruptCase{"RawCarriageReturn", kHead + "key\tHKEY_CURRENT_USER\tSoftware\r\n"},
        CorruptCase{"UnknownRecord", kHead + "comment\tx\n"},
        CorruptCase{"UnknownRoot", kHead + "key\tHKEY_LOCAL_MACHINE\tSoftware\n"},
        CorruptCase{"KeyFieldMissing", kHead + "key\tHKEY_CURRENT_USER\n"},
        CorruptCase{"KeyFieldExtra", kHead + "key\tHKEY_CURRENT_USER\tA\tB\n"},
        CorruptCase{"DuplicateKey", kHead + "key\tHKEY_CURRENT_USER\tA\nkey\tHKEY_CURRENT_USER\ta\n"},
        CorruptCase{"DuplicateRoot", kHead + "key\tHKEY_CURRENT_USER\t\nkey\tHKEY_CURRENT_USER\t\n"},
        CorruptCase{"ParentMissing", kHead + "key\tHKEY_CURRENT_USER\tA\\B\n"},
        CorruptCase{"EmptyKeyName", kHead + "key\tHKEY_CURRENT_USER\tA\nkey\tHKEY_CURRENT_USER\tA\\\\B\n"},
        CorruptCase{"EscapedBackslashInKey", kHead + "key\tHKEY_CURRENT_USER\tA%005cB\n"},
        CorruptCase{"ValueBeforeKey", kHead + "value\t4\tv\tx:01000000\n"},
        CorruptCase{"ValueFieldMissing", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t4\tv\n"},
        CorruptCase{"TypeNotANumber", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\tfour\tv\tx:00\n"},
        CorruptCase{"TypeTooLarge", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t4294967296\tv\tx:00\n"},
        CorruptCase{"OddHex", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t3\tv\tx:012\n"},
        CorruptCase{"BadHex", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t3\tv\tx:0g\n"},
        CorruptCase{"UnknownDataForm", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t3\tv\tz:00\n"},
        CorruptCase{"ShortEscape", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t1\tv%00\tx:\n"},
        CorruptCase{"BadEscape", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t1\tv\ts:%zzzz\n"},
        CorruptCase{"BadUtf8", kHead + "key\tHKEY_CURRENT_USER\t\xC3(\n"},
        CorruptCase{"EncodedSurrogate", kHead + "key\tHKEY_CURRENT_USER\t\xED\xA0\x80\n"},
        CorruptCase{"DuplicateValue", kHead + "key\tHKEY_CURRENT_USER\tA\nvalue\t3\tv\tx:\nvalue\t3\tV\tx:\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryTest, UnreadableFileAnswersBadDb) {
    // A directory cannot be read as a file even by root, whereas root would simply pass over
    // removed permissions.
    std::filesystem::create_directory(file_);  // a directory where the file should be
    HKEY key = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software", &key), ERROR_BADDB);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_BADDB);
    EXPECT_TRUE(std::filesystem::is_directory(file_));
}

TEST_F(RegistryTest, AFileChangedInPlaceIsReadAgain) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    // Fills the cache with good content, so that the error below can come only from noticing that
    // the file has changed.
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, u"v"));
    // Another program breaks the file, then puts a good one back: each is
    // seen without KregReset.
    WriteBytes(file_, "broken\n");
    EXPECT_EQ(QueryError(HKEY_CURRENT_USER, u"v"), ERROR_BADDB);
    // The write must fail too: saving the good copy still in memory would destroy what the other
    // program had written.
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 2), ERROR_BADDB);
    EXPECT_EQ(ReadBytes(file_), "broken\n");
    WriteBytes(file_, kHead + "key\tHKEY_CURRENT_USER\t\nvalue\t4\tv\tx:03000000\n");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"v"), (std::vector<BYTE>{3, 0, 0, 0}));
}

TEST_F(RegistryTest, ReadOnlyModeRefusesEveryChange) {
    WriteSample();
    const std::string before = ReadBytes(file_);
    setenv("KELO_REGISTRY_READONLY", "1", 1);  // read at each change: no KregReset needed
    HKEY kelo = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Kelo", &kelo), ERROR_SUCCESS);
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExW(kelo, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(kelo, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(kelo, u"odd"), ERROR_ACCESS_DENIED);
    // Kelo has no sub-keys and could be deleted otherwise, so the refusal comes from the mode. The
    // value deleted just before exists for the same reason.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kelo"), ERROR_ACCESS_DENIED);
    // Reading, and opening what exists, still work.
    EXPECT_EQ(Query(kelo, u"odd"), (std::vector<BYTE>{'A', 0, 'b'}));
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kelo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_FALSE(Exists(file_ + ".tmp"));
    setenv("KELO_REGISTRY_READONLY", "0", 1);
    // The handle that was refused above now works: the mode belongs to the moment of the change
    // and not to the handle.
    EXPECT_EQ(SetDword(kelo, u"v", 1), ERROR_SUCCESS);
    RegCloseKey(kelo);
}

TEST_F(RegistryTest, AnUnwritableLocationRefusesChanges) {
    WriteBytes(dir_ + "/plain", "a file, not a directory");
    // The parent is a plain file, so no directory can be made there, not even by root. Reading
    // treats the path as a missing file, hence an empty registry; only changes are refused.
    UseFile(dir_ + "/plain/registry.txt");
    HKEY key = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(dir_ + "/plain"), "a file, not a directory");
    // Root has run the checks above by now; only the permission part below is skipped.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    UseFile(file_);
    WriteSample();
    const std::string before = ReadBytes(file_);
    // Without write permission on the directory no temporary file can be made or renamed there,
    // although the registry file itself is still writable. Reading goes on as before.
    chmod(dir_.c_str(), 0555);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Height"), (std::vector<BYTE>{0x29, 1, 0, 0}));
    // Given back before the last check, so that the directory's contents can be removed again
    // afterwards.
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(ReadBytes(file_), before);
}

}  // namespace
