// The registry file and the process's cached copy of it. Several processes
// share one file: every change is a read-modify-write under an exclusive
// lock on a separate lock file, and the new content replaces the file by a
// rename, so a reader (or a crash) only ever sees a whole file, and readers
// never need the lock. A batch holds the lock across many changes, applies
// them to a copy of its own and replaces the file once, at its commit.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "internal.h"

namespace kreg {

namespace {

struct Store {
    bool resolved = false;
    LONG pathError = ERROR_SUCCESS;
    std::string path;
    // The tree describes the file as last read or written (known), which
    // existed or not; fd keeps that file open so its inode number cannot be
    // reused by a newer file that would then look unchanged.
    bool known = false;
    bool exists = false;
    int fd = -1;
    struct stat id {};
    LONG loadError = ERROR_SUCCESS;
    DWORD loadReason = KREG_FAILURE_NONE;
    Tree tree;
    // A batch of one thread changes tree in place; the file, which nobody
    // else may write while the batch holds the lock, stays the committed
    // registry, which the other threads read (parsed once, when asked).
    bool inBatch = false;
    bool committedKnown = false;
    Tree committed;

    void Forget() {
        if (fd >= 0) close(fd);
        fd = -1;
        known = exists = false;
        loadError = ERROR_SUCCESS;
        loadReason = KREG_FAILURE_NONE;
        tree.Clear();
    }
};

Store& TheStore() {
    static Store* store = new Store;  // never destroyed: handles may be used during exit
    return *store;
}

KregWriteHook writeHook = nullptr;

// What the last call of this thread that the file stopped ran into.
struct Failure {
    DWORD reason = KREG_FAILURE_NONE;
    std::string path;
};
thread_local Failure lastFailure;

LONG Note(LONG code, DWORD reason, const std::string& path) {
    lastFailure.reason = reason;
    lastFailure.path = path;
    return code;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

LONG ResolvePath(Store& s) {
    if (!s.resolved) {
        s.resolved = true;
        s.pathError = ERROR_SUCCESS;
        const char* file = getenv("KELO_REGISTRY_FILE");
        const char* xdg = getenv("XDG_CONFIG_HOME");
        const char* home = getenv("HOME");
        if (file && *file)
            s.path = file;
        else if (xdg && *xdg == '/')  // a relative XDG_CONFIG_HOME is to be ignored
            s.path = std::string(xdg) + "/kelo/registry.txt";
        else if (home && *home)
            s.path = std::string(home) + "/.config/kelo/registry.txt";
        else
            s.pathError = ERROR_CANTOPEN;
        // Pinned now, so a later change of directory does not move the registry.
        std::error_code ec;
        if (!s.pathError) s.path = std::filesystem::absolute(s.path, ec).string();
        if (ec) s.pathError = ERROR_CANTOPEN;
    }
    return s.pathError ? Note(s.pathError, KREG_FAILURE_NOLOCATION, s.path) : ERROR_SUCCESS;
}

// How long a change waits for another writer's lock before it gives up:
// KELO_REGISTRY_LOCK_TIMEOUT milliseconds, else ten seconds.
std::chrono::milliseconds LockTimeout() {
    const char* v = getenv("KELO_REGISTRY_LOCK_TIMEOUT");
    if (v && *v) {
        char* end = nullptr;
        unsigned long long ms = strtoull(v, &end, 10);
        if (*end == '\0' && ms <= 86400000ull) return std::chrono::milliseconds(ms);
    }
    return std::chrono::seconds(10);
}

// The exclusive lock of the writers, on a file beside the registry file.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileLock& operator=(FileLock&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~FileLock() { Release(); }
    void Release() {
        if (fd_ >= 0) close(fd_);  // closing drops the lock
        fd_ = -1;
    }

    // Waits at most LockTimeout() for the lock, trying again and again
    // rather than blocking: the process's registry mutex is let go while it
    // waits, so that the other threads of the process (one of them may hold
    // this very lock in a batch) go on. ERROR_ACCESS_DENIED when no lock
    // file can be made, ERROR_LOCK_VIOLATION when the time runs out.
    LONG AcquireExclusive(const std::string& path) {
        Release();
        std::string lockPath = path + ".lock";
        fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return Note(ERROR_ACCESS_DENIED, KREG_FAILURE_UNWRITABLE, path);
        auto deadline = std::chrono::steady_clock::now() + LockTimeout();
        auto pause = std::chrono::microseconds(200);
        for (;;) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return ERROR_SUCCESS;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                Release();
                return Note(ERROR_LOCK_VIOLATION, KREG_FAILURE_LOCKED, path);
            }
            Mutex().unlock();
            std::this_thread::sleep_for(pause);
            Mutex().lock();
            if (pause < std::chrono::milliseconds(20)) pause *= 2;
        }
    }

private:
    int fd_ = -1;
};

void SetMissing(Store& s) {
    s.Forget();
    s.known = true;
}

// Opens and reads the whole registry file: ERROR_SUCCESS with the open file
// (the caller owns fd; -1 and *exists false when there is no file),
// ERROR_BADDB (noted) when it cannot be read. Writers replace the file whole by a rename, so what
// one open gives is always a whole file: readers take no lock and never
// wait for a writer.
LONG ReadFile(const std::string& path, bool* exists, int* fd, struct stat* id, std::string* text) {
    *exists = false;
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (*fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ERROR_SUCCESS;
        return Note(ERROR_BADDB, KREG_FAILURE_UNREADABLE, path);
    }
    *exists = true;
    bool ok = fstat(*fd, id) == 0 && S_ISREG(id->st_mode);
    while (ok) {
        char buffer[65536];
        ssize_t n = read(*fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->append(buffer, size_t(n));
    }
    if (ok) return ERROR_SUCCESS;
    close(*fd);
    *fd = -1;
    return Note(ERROR_BADDB, KREG_FAILURE_UNREADABLE, path);
}

// Reads the file as it is now into the cache.
LONG ReadCurrent(Store& s) {
    int fd = -1;
    struct stat id;
    std::string text;
    bool exists = false;
    LONG r = ReadFile(s.path, &exists, &fd, &id, &text);
    if (!r && !exists) {
        SetMissing(s);
        return ERROR_SUCCESS;
    }
    s.Forget();  // unreadable: try again next call
    if (r) return r;
    s.known = s.exists = true;
    s.fd = fd;
    s.id = id;
    if (!Parse(text, &s.tree)) {
        s.loadError = ERROR_BADDB;
        s.loadReason = KREG_FAILURE_CORRUPT;
        return Note(s.loadError, s.loadReason, s.path);
    }
    return ERROR_SUCCESS;
}

// The file as it is, parsed into tree (the committed registry that other
// threads read while a batch is open).
LONG ParseFile(const std::string& path, Tree* tree) {
    tree->Clear();
    int fd = -1;
    struct stat id;
    std::string text;
    bool exists = false;
    LONG r = ReadFile(path, &exists, &fd, &id, &text);
    if (r || !exists) return r;
    close(fd);
    return Parse(text, tree) ? ERROR_SUCCESS : Note(ERROR_BADDB, KREG_FAILURE_CORRUPT, path);
}

// The error of a cached file, noted again for this call.
LONG CachedError(Store& s) {
    return s.loadError ? Note(s.loadError, s.loadReason, s.path) : ERROR_SUCCESS;
}

LONG Refresh(Store& s) {
    if (LONG r = ResolvePath(s)) return r;
    struct stat id;
    if (stat(s.path.c_str(), &id) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return Note(ERROR_BADDB, KREG_FAILURE_UNREADABLE, s.path);
        SetMissing(s);
        return ERROR_SUCCESS;
    }
    if (s.known && s.exists && SameFile(id, s.id)) return CachedError(s);
    return ReadCurrent(s);
}

// Under the exclusive lock: the file as it is now. A file that is still the
// one this process last read or wrote needs no second parse, since writers
// always replace it whole.
LONG RefreshLocked(Store& s) {
    struct stat now;
    bool unchanged = s.known && s.exists && stat(s.path.c_str(), &now) == 0 && SameFile(now, s.id);
    return unchanged ? CachedError(s) : ReadCurrent(s);
}

LONG WriteErrorCode(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO ? ERROR_CANTWRITE : ERROR_ACCESS_DENIED;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The file a change replaces: the registry file, or, when a symbolic link
// stands in its place, the file the link leads to (through up to 40
// links), so that the link stays a link.
std::string ReplacedFile(const std::string& path) {
    std::filesystem::path p = path;
    for (int i = 0; i < 40; ++i) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::error_code ec;
        std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

// Replaces the file with the cached tree: a temporary file beside it is
// written and flushed, then renamed over it, then the directory flushed.
// The new file keeps the mode of the one it replaces (0600 for a new one).
LONG WriteTree(Store& s) {
    std::string text = Serialize(s.tree);
    std::string target = ReplacedFile(s.path);
    std::string temp = target + ".tmp";
    struct stat old;
    mode_t mode = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0600;
    unlink(temp.c_str());  // left by a writer that died; we hold the lock
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Note(WriteErrorCode(errno), KREG_FAILURE_UNWRITABLE, s.path);
    if ((mode != 0600 && fchmod(fd, mode) != 0) || !WriteAll(fd, text) || fsync(fd) != 0) {
        close(fd);
        unlink(temp.c_str());
        return Note(ERROR_CANTWRITE, KREG_FAILURE_UNWRITABLE, s.path);
    }
    if (writeHook) writeHook(temp.c_str());
    struct stat id;
    if (fstat(fd, &id) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
        LONG r = WriteErrorCode(errno);
        close(fd);
        unlink(temp.c_str());
        return Note(r, KREG_FAILURE_UNWRITABLE, s.path);
    }
    // The change is in place now; a directory that cannot be flushed only
    // costs durability against a power loss, so it does not fail the call.
    std::string dir = std::filesystem::path(target).parent_path().string();
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    if (s.fd >= 0) close(s.fd);
    s.fd = fd;
    s.id = id;
    s.known = s.exists = true;
    s.loadError = ERROR_SUCCESS;
    s.loadReason = KREG_FAILURE_NONE;
    return ERROR_SUCCESS;
}

bool ReadOnlyRequested() {
    const char* v = getenv("KELO_REGISTRY_READONLY");
    return v && std::string_view(v) == "1";
}

// Takes the writers' lock for a change of s's file and brings the cache up
// to date under it. A change that cannot start still answers a corrupt
// file's error first, so that a corrupt registry gives the same answer to
// every call. ERROR_ACCESS_DENIED where nothing may be written.
LONG StartChange(Store& s, FileLock* lock) {
    if (LONG r = ResolvePath(s)) return r;
    auto refused = [&s](LONG code) {
        LONG r = s.inBatch ? ERROR_SUCCESS : Refresh(s);  // a batch's tree is not to be re-read
        return r ? r : code;
    };
    if (ReadOnlyRequested()) return refused(Note(ERROR_ACCESS_DENIED, KREG_FAILURE_UNWRITABLE, s.path));
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(s.path).parent_path(), ec);
    if (ec) return refused(Note(ERROR_ACCESS_DENIED, KREG_FAILURE_UNWRITABLE, s.path));
    const std::string path = s.path;
    if (LONG r = lock->AcquireExclusive(path)) return refused(r);
    // The lock was waited for without the mutex: a reset meanwhile moved the
    // registry elsewhere.
    if (!s.resolved || s.path != path) {
        lock->Release();
        return Note(ERROR_CANTOPEN, KREG_FAILURE_NOLOCATION, path);
    }
    return RefreshLocked(s);
}

// The batch of this thread: its changes go into the store's tree in place,
// under the writers' lock for as long as it lasts (a read-only batch, where
// nothing may be written, holds no lock and refuses every change). Nested
// batches keep a copy of the tree at their begin, for their abort.
struct Batch {
    struct Level {
        Tree tree;
        bool changed;
    };
    int depth = 0;
    bool writable = false;
    bool changed = false;
    std::string path;
    std::vector<Level> levels;
    FileLock lock;

    // Ends the batch; its changes not written are dropped: the store reads
    // the file again.
    void End(Store& s, bool written) {
        if (depth > 0 && writable) {
            s.inBatch = false;
            s.committedKnown = false;
            s.committed.Clear();
            if (changed && !written) s.Forget();
        }
        depth = 0;
        changed = false;
        levels.clear();
        lock.Release();
    }
    // A thread that ends with its batch open leaves the registry as it was.
    ~Batch() {
        if (depth == 0) return;
        std::lock_guard<std::mutex> guard(Mutex());
        End(TheStore(), false);
    }
};
thread_local Batch batch;

}  // namespace

std::mutex& Mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

LONG Load(Tree** tree) {
    Store& s = TheStore();
    if (batch.depth > 0) {
        *tree = &s.tree;
        return ERROR_SUCCESS;
    }
    if (s.inBatch) {  // another thread's batch: the committed registry
        if (!s.committedKnown) {
            if (LONG r = ParseFile(s.path, &s.committed)) return r;
            s.committedKnown = true;
        }
        *tree = &s.committed;
        return ERROR_SUCCESS;
    }
    LONG r = Refresh(s);
    *tree = &s.tree;
    return r;
}

LONG ChangeImpl(LONG (*thunk)(void*, Tree&, bool*), void* context) {
    Store& s = TheStore();
    if (batch.depth > 0) {
        if (!batch.writable) return Note(ERROR_ACCESS_DENIED, KREG_FAILURE_UNWRITABLE, batch.path);
        bool changed = false;
        LONG result = thunk(context, s.tree, &changed);
        batch.changed = batch.changed || changed;
        return result;
    }
    FileLock lock;
    if (LONG r = StartChange(s, &lock)) return r;
    bool changed = false;
    LONG result;
    try {
        result = thunk(context, s.tree, &changed);
    } catch (...) {
        s.Forget();  // the change may have been applied in part
        throw;
    }
    if (!changed) return result;
    if (LONG r = WriteTree(s)) {
        s.Forget();  // the tree holds a change the file does not
        return r;
    }
    return result;
}

LONG BeginBatch() {
    Store& s = TheStore();
    if (batch.depth > 0) {
        batch.levels.push_back({s.tree, batch.changed});
        ++batch.depth;
        return ERROR_SUCCESS;
    }
    lastFailure = Failure{};
    FileLock lock;
    LONG r = StartChange(s, &lock);
    bool writable = r == ERROR_SUCCESS;
    // Where nothing may be written the batch still reads: its changes are
    // refused one by one, as they are outside a batch.
    if (r == ERROR_ACCESS_DENIED) r = Refresh(s);
    if (r) return r;
    batch.path = s.path;
    batch.writable = writable;
    batch.changed = false;
    batch.lock = std::move(lock);
    batch.depth = 1;
    if (writable) {
        s.inBatch = true;
        s.committedKnown = false;
    }
    return ERROR_SUCCESS;
}

LONG CommitBatch() {
    if (batch.depth == 0) return ERROR_INVALID_FUNCTION;
    if (batch.depth > 1) {
        batch.levels.pop_back();
        --batch.depth;
        return ERROR_SUCCESS;
    }
    Store& s = TheStore();
    LONG r = ERROR_SUCCESS;
    if (batch.changed && batch.writable) {
        if (s.resolved && s.path == batch.path) r = WriteTree(s);
        else r = Note(ERROR_CANTOPEN, KREG_FAILURE_NOLOCATION, batch.path);
    }
    batch.End(s, r == ERROR_SUCCESS);
    return r;
}

LONG AbortBatch() {
    if (batch.depth == 0) return ERROR_INVALID_FUNCTION;
    Store& s = TheStore();
    if (batch.depth > 1) {
        s.tree = std::move(batch.levels.back().tree);
        batch.changed = batch.levels.back().changed;
        batch.levels.pop_back();
        --batch.depth;
        return ERROR_SUCCESS;
    }
    batch.End(s, false);
    return ERROR_SUCCESS;
}

int BatchDepth() {
    return batch.depth;
}

void ResetStore() {
    Store& s = TheStore();
    batch.End(s, false);
    s.Forget();
    s.resolved = false;
    s.path.clear();
}

DWORD LastFailure(std::string* path) {
    *path = lastFailure.path;
    return lastFailure.reason;
}

}  // namespace kreg

KREG_API KregWriteHook KregTestSetWriteHook(KregWriteHook hook) {
    std::lock_guard<std::mutex> guard(kreg::Mutex());
    KregWriteHook old = kreg::writeHook;
    kreg::writeHook = hook;
    return old;
}
