// Batches: many changes, one replacement of the file at the commit; nothing
// of them outside the batch before; nothing at all after an abort or a
// crash. And the lock's bound: no writer waits for ever.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "registry_fixture.h"

namespace {

// Runs registry changes inside batches and checks at each stage who can see them: the batch's own
// thread, other threads, other processes and the file itself. A write hook counts how often the
// file is replaced, while byte comparisons show that it was left alone and KregReset forces the
// next read to come from it. A batch belongs to the thread that began it and holds the write lock
// until its commit or abort. The counter is atomic because changes are also made from a second
// thread.
std::atomic<int> replacements{0};
void CountReplacement(const char*) { ++replacements; }

class BatchTest : public RegistryTest {
protected:
    // The base fixture comes first; then the count starts at zero, so that only the test's own
    // replacements are counted.
    void SetUp() override {
        RegistryTest::SetUp();
        replacements = 0;
        KregTestSetWriteHook(&CountReplacement);
    }
    void TearDown() override {
        // A test stopped by a failed assertion may leave several nested batches open. Each abort
        // closes one level, and the loop ends when the call reports that none is left.
        while (KregAbortBatch() == ERROR_SUCCESS) {
        }
        // Environment variables outlive the fixture, so a test that stopped early would otherwise
        // pass its short timeout on to the next.
        unsetenv("KELO_REGISTRY_LOCK_TIMEOUT");
        RegistryTest::TearDown();
    }

    // Sets the values v0..v(n-1) under HKEY_CURRENT_USER\Batch, one change each.
    static bool WriteValues(int n, DWORD base = 0) {
        // Value i gets base + i, so a second call with another base overwrites the same names with
        // numbers that can be told apart. Outside a batch each change replaces the file by itself.
        // It stops at the first failure and returns false.
        HKEY key = Create(HKEY_CURRENT_USER, u"Batch");
        bool ok = key != nullptr;
        for (int i = 0; ok && i < n; ++i) {
            std::string name = "v" + std::to_string(i);
            ok = SetDword(key, std::u16string(name.begin(), name.end()).c_str(), base + DWORD(i)) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
        return ok;
    }
    // Gives nullopt both when the key is missing and when only the value is. The key is opened
    // anew on each call, so no handle is carried across an abort or a reset.
    static std::optional<std::vector<BYTE>> Value(const char16_t* name) {
        HKEY key = nullptr;
        if (Open(HKEY_CURRENT_USER, u"Batch", &key) != ERROR_SUCCESS) return std::nullopt;
        auto data = Query(key, name);
        RegCloseKey(key);
        return data;
    }
};

TEST_F(BatchTest, ManyChangesReplaceTheFileOnceAtTheCommit) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"before", 1), ERROR_SUCCESS);
    const std::string before = ReadBytes(file_);
    // The change above was made outside a batch and has already counted as one replacement.
    replacements = 0;

    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    ASSERT_TRUE(WriteValues(200));
    ASSERT_EQ(RegDeleteValueW(HKEY_CURRENT_USER, u"before"), ERROR_SUCCESS);
    // The thread's own reads see the batch; the file does not change.
    EXPECT_EQ(Value(u"v199"), (std::vector<BYTE>{199, 0, 0, 0}));
    EXPECT_EQ(QueryError(HKEY_CURRENT_USER, u"before"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(replacements, 0);

    ASSERT_EQ(KregCommitBatch(), ERROR_SUCCESS);
    EXPECT_EQ(replacements, 1);
    KregReset();  // what the file holds, not the cache
    EXPECT_EQ(Value(u"v0"), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(Value(u"v199"), (std::vector<BYTE>{199, 0, 0, 0}));
    EXPECT_EQ(QueryError(HKEY_CURRENT_USER, u"before"), ERROR_FILE_NOT_FOUND);
    // A batch that changes nothing writes nothing.
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    EXPECT_EQ(Value(u"v5"), (std::vector<BYTE>{5, 0, 0, 0}));
    ASSERT_EQ(KregCommitBatch(), ERROR_SUCCESS);
    EXPECT_EQ(replacements, 1);
}

TEST_F(BatchTest, AnAbortLeavesTheFileByteForByte) {
    ASSERT_TRUE(WriteValues(3));
    const std::string before = ReadBytes(file_);
    replacements = 0;
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    // v1 becomes 1001 here, and then the whole key is deleted; the abort has to undo both to bring
    // back 1.
    ASSERT_TRUE(WriteValues(50, 1000));
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Batch"), ERROR_SUCCESS);
    ASSERT_EQ(KregAbortBatch(), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(Value(u"v1"), (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_EQ(Value(u"v10"), std::nullopt);
    // With no batch open both calls fail with this code, which is also what ends the loop in
    // TearDown.
    EXPECT_EQ(KregAbortBatch(), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(KregCommitBatch(), ERROR_INVALID_FUNCTION);
}

TEST_F(BatchTest, NestedBatchesKeepOrDropTheirOwnChanges) {
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"outer", 1), ERROR_SUCCESS);
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"kept", 2), ERROR_SUCCESS);
    ASSERT_EQ(KregCommitBatch(), ERROR_SUCCESS);
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"dropped", 3), ERROR_SUCCESS);
    // Overwrites a value of the enclosing batch: the abort of the inner one must bring back 1, not
    // remove the value.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"outer", 9), ERROR_SUCCESS);
    ASSERT_EQ(KregAbortBatch(), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"outer"), (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_EQ(QueryError(HKEY_CURRENT_USER, u"dropped"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(file_));  // nothing reached the file yet
    ASSERT_EQ(KregCommitBatch(), ERROR_SUCCESS);
    // Only the outermost commit writes; the inner one merely handed its change to the enclosing
    // batch.
    EXPECT_EQ(replacements, 1);
    KregReset();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"outer"), (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"kept"), (std::vector<BYTE>{2, 0, 0, 0}));
    EXPECT_EQ(QueryError(HKEY_CURRENT_USER, u"dropped"), ERROR_FILE_NOT_FOUND);
}

// Another process sees nothing of an open batch and cannot write until it
// ends; a process killed in the middle of one leaves the file as it was.
TEST_F(BatchTest, OtherProcessesSeeNothingBeforeTheCommitAndACrashLosesItWhole) {
    ASSERT_TRUE(WriteValues(2));
    const std::string before = ReadBytes(file_);
    // The child writes to ready once its batch is open and filled, and the parent answers on go:
    // 'c' to commit, another byte to die. This fixes the order of events without sleeping.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    if (pid == 0) {
        char c;
        if (KregBeginBatch() != ERROR_SUCCESS || !WriteValues(100, 500) || write(ready[1], "r", 1) != 1 ||
            read(go[0], &c, 1) != 1)
            _exit(1);
        if (c == 'c') _exit(KregCommitBatch() == ERROR_SUCCESS ? 0 : 1);
        // SIGKILL cannot be caught, so no cleanup code of the child gets to run.
        raise(SIGKILL);
    }
    char c;
    // Without this wait the checks below could run before the child holds the lock.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(Value(u"v1"), (std::vector<BYTE>{1, 0, 0, 0}));  // reads do not wait for the batch
    EXPECT_EQ(Value(u"v50"), std::nullopt);
    // Set after the fork, so the child does not inherit it; it bounds the wait so that the change
    // returns an error while the child still holds its batch.
    setenv("KELO_REGISTRY_LOCK_TIMEOUT", "100", 1);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"mine", 1), ERROR_LOCK_VIOLATION);
    char path[512];
    EXPECT_EQ(KregGetLastFailure(path, sizeof path), KREG_FAILURE_LOCKED);
    EXPECT_EQ(std::string(path), file_);
    // Beginning a batch needs the lock too, not only writing.
    EXPECT_EQ(KregBeginBatch(), ERROR_LOCK_VIOLATION);
    unsetenv("KELO_REGISTRY_LOCK_TIMEOUT");
    ASSERT_EQ(write(go[1], "k", 1), 1);
    // Wait reports a death by signal as 128 plus its number, in the manner of a shell.
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_FALSE(Exists(file_ + ".tmp"));
    // The lock went with the process.
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"mine", 1), ERROR_SUCCESS);

    // The same again, committed this time.
    pid = fork();
    if (pid == 0) {
        char d;
        if (KregBeginBatch() != ERROR_SUCCESS || !WriteValues(100, 500) || write(ready[1], "r", 1) != 1 ||
            read(go[0], &d, 1) != 1)
            _exit(1);
        // _exit leaves the child at once, so it does not return into the test framework and run
        // the remaining tests a second time.
        _exit(KregCommitBatch() == ERROR_SUCCESS ? 0 : 1);
    }
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(Value(u"v50"), std::nullopt);
    ASSERT_EQ(write(go[1], "c", 1), 1);
    EXPECT_EQ(Wait(pid), 0);
    // 500 + 50 is 550, or 2 * 256 + 38, hence the bytes 38, 2, 0, 0. There is no KregReset before
    // it: the parent has to notice by itself that another process replaced the file.
    EXPECT_EQ(Value(u"v50"), (std::vector<BYTE>{550 - 512, 2, 0, 0}));
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// Other threads of the process read the committed registry, and their
// changes wait for the batch to end.
TEST_F(BatchTest, OtherThreadsSeeTheCommittedRegistryAndWaitToWrite) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 2), ERROR_SUCCESS);
    std::optional<std::vector<BYTE>> seen;
    // Joined at once, so the read is over while the batch is still open; it must find 1 and not
    // the batch's 2.
    std::thread([&] { seen = Query(HKEY_CURRENT_USER, u"v"); }).join();
    EXPECT_EQ(seen, (std::vector<BYTE>{1, 0, 0, 0}));

    std::atomic<bool> written{false};
    std::thread writer([&] {
        EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"other", 7), ERROR_SUCCESS);
        written = true;
    });
    // Gives the writer time to reach its change and block there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(written);
    // The batch's thread goes on meanwhile.
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 3), ERROR_SUCCESS);
    // Has to come before the join: the writer is waiting for this thread's batch, so joining first
    // would leave each waiting for the other.
    ASSERT_EQ(KregCommitBatch(), ERROR_SUCCESS);
    writer.join();
    EXPECT_TRUE(written);
    KregReset();
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"v"), (std::vector<BYTE>{3, 0, 0, 0}));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"other"), (std::vector<BYTE>{7, 0, 0, 0}));
}

TEST_F(BatchTest, WhereNothingMayBeWrittenTheBatchOpensAndRefusesEachChange) {
    ASSERT_TRUE(WriteValues(1));
    const std::string before = ReadBytes(file_);
    setenv("KELO_REGISTRY_READONLY", "1", 1);
    // Opening succeeds even though nothing can be written, so code that only reads inside a batch
    // still works; the refusal comes with each change.
    ASSERT_EQ(KregBeginBatch(), ERROR_SUCCESS);
    EXPECT_EQ(Value(u"v0"), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(KregGetLastFailure(nullptr, 0), KREG_FAILURE_UNWRITABLE);
    // Every change was refused, so there is nothing to write and the commit succeeds.
    EXPECT_EQ(KregCommitBatch(), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(file_), before);
}

TEST_F(BatchTest, ACorruptOrUnreadableFileOpensNoBatch) {
    // Two ways for the file to be unusable: contents that do not parse, and a directory in its
    // place, which exists but cannot be read as a file. Both give ERROR_BADDB, and only the
    // failure reason tells them apart.
    struct {
        const char* label;
        std::function<void(const std::string&)> make;
        DWORD reason;
    } cases[] = {
        {"corrupt", [](const std::string& f) { WriteBytes(f, "not a registry\n"); }, KREG_FAILURE_CORRUPT},
        {"directory", [](const std::string& f) { std::filesystem::create_directory(f); }, KREG_FAILURE_UNREADABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string file = dir_ + "/" + c.label + ".txt";
        c.make(file);
        UseFile(file);
        EXPECT_EQ(KregBeginBatch(), ERROR_BADDB);
        // Filled beforehand, so that the path compared below must have been written by the call.
        char path[512] = "unchanged";
        EXPECT_EQ(KregGetLastFailure(path, sizeof path), c.reason);
        EXPECT_EQ(std::string(path), file);
        EXPECT_EQ(KregCommitBatch(), ERROR_INVALID_FUNCTION);  // none is open
        // A short buffer gets the start of the path.
        char four[4];
        KregGetLastFailure(four, sizeof four);
        // Four bytes hold three characters and the terminating zero.
        EXPECT_EQ(std::string(four), file.substr(0, 3));
    }
}

}  // namespace
