// The registry file and the process's cached copy of it. Several processes
// share one file: every change is a read-modify-write under an exclusive
// lock on a separate lock file, and the new content replaces the file by a
// rename, so a reader (or a crash) only ever sees a whole file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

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
    Tree tree;

    void Forget() {
        if (fd >= 0) close(fd);
        fd = -1;
        known = exists = false;
        loadError = ERROR_SUCCESS;
        tree.Clear();
    }
};

Store& TheStore() {
    static Store* store = new Store;  // never destroyed: handles may be used during exit
    return *store;
}

KregWriteHook writeHook = nullptr;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

LONG ResolvePath(Store& s) {
    if (s.resolved) return s.pathError;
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
    return s.pathError;
}

class FileLock {
public:
    ~FileLock() {
        if (fd_ >= 0) close(fd_);  // closing drops the lock
    }
    bool Acquire(const std::string& path, bool exclusive) {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0 && !exclusive) fd_ = open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return false;
        int r;
        do r = flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
        while (r != 0 && errno == EINTR);
        return r == 0;
    }

private:
    int fd_ = -1;
};

void SetMissing(Store& s) {
    s.Forget();
    s.known = true;
}

// Reads the file as it is now into the cache.
LONG ReadCurrent(Store& s) {
    int fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            SetMissing(s);
            return ERROR_SUCCESS;
        }
        s.Forget();  // unreadable: try again next call
        return ERROR_BADDB;
    }
    struct stat id;
    std::string text;
    bool ok = fstat(fd, &id) == 0 && S_ISREG(id.st_mode);
    while (ok) {
        char buffer[65536];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, size_t(n));
    }
    if (!ok) {
        close(fd);
        s.Forget();
        return ERROR_BADDB;
    }
    s.Forget();
    s.known = s.exists = true;
    s.fd = fd;
    s.id = id;
    s.loadError = Parse(text, &s.tree) ? ERROR_SUCCESS : ERROR_BADDB;
    return s.loadError;
}

LONG Refresh(Store& s) {
    if (LONG r = ResolvePath(s)) return r;
    struct stat id;
    if (stat(s.path.c_str(), &id) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return ERROR_BADDB;
        SetMissing(s);
        return ERROR_SUCCESS;
    }
    if (s.known && s.exists && SameFile(id, s.id)) return s.loadError;
    // Writers replace the file whole, so the lock is only a courtesy here:
    // where no lock file can be made the file is read all the same.
    FileLock lock;
    lock.Acquire(s.path, false);
    return ReadCurrent(s);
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

// KELO_REGISTRY_NOSYNC=1 skips the flushes: a change stays atomic (the
// rename), it only loses durability against a power loss. Test runs, which
// register the library hundreds of times, set it.
bool SyncRequested() {
    const char* v = getenv("KELO_REGISTRY_NOSYNC");
    return !(v && std::string_view(v) == "1");
}

// Replaces the file with the cached tree: a temporary file beside it is
// written and flushed, then renamed over it, then the directory flushed.
LONG WriteTree(Store& s) {
    std::string text = Serialize(s.tree);
    std::string temp = s.path + ".tmp";
    unlink(temp.c_str());  // left by a writer that died; we hold the lock
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return WriteErrorCode(errno);
    if (!WriteAll(fd, text) || (SyncRequested() && fsync(fd) != 0)) {
        close(fd);
        unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    if (writeHook) writeHook(temp.c_str());
    struct stat id;
    if (fstat(fd, &id) != 0 || rename(temp.c_str(), s.path.c_str()) != 0) {
        LONG r = WriteErrorCode(errno);
        close(fd);
        unlink(temp.c_str());
        return r;
    }
    // The change is in place now; a directory that cannot be flushed only
    // costs durability against a power loss, so it does not fail the call.
    std::string dir = std::filesystem::path(s.path).parent_path().string();
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        if (SyncRequested()) fsync(dirFd);
        close(dirFd);
    }
    if (s.fd >= 0) close(s.fd);
    s.fd = fd;
    s.id = id;
    s.known = s.exists = true;
    s.loadError = ERROR_SUCCESS;
    return ERROR_SUCCESS;
}

bool ReadOnlyRequested() {
    const char* v = getenv("KELO_REGISTRY_READONLY");
    return v && std::string_view(v) == "1";
}

}  // namespace

std::mutex& Mutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

LONG Load(Tree** tree) {
    Store& s = TheStore();
    LONG r = Refresh(s);
    *tree = &s.tree;
    return r;
}

LONG ChangeImpl(LONG (*thunk)(void*, Tree&, bool*), void* context) {
    Store& s = TheStore();
    if (LONG r = ResolvePath(s)) return r;
    // A change that cannot even start still answers a corrupt file's error
    // first, so a corrupt registry gives the same answer to every call.
    auto denied = [&s] {
        LONG r = Refresh(s);
        return r ? r : ERROR_ACCESS_DENIED;
    };
    if (ReadOnlyRequested()) return denied();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(s.path).parent_path(), ec);
    FileLock lock;
    if (ec || !lock.Acquire(s.path, true)) return denied();
    // Under the lock, a file that is still the one this process last read or
    // wrote needs no second parse: writers always replace it whole.
    struct stat now;
    bool unchanged = s.known && s.exists && stat(s.path.c_str(), &now) == 0 && SameFile(now, s.id);
    if (unchanged && s.loadError) return s.loadError;
    if (!unchanged)
        if (LONG r = ReadCurrent(s)) return r;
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

void ResetStore() {
    Store& s = TheStore();
    s.Forget();
    s.resolved = false;
    s.path.clear();
}

}  // namespace kreg

KREG_API KregWriteHook KregTestSetWriteHook(KregWriteHook hook) {
    std::lock_guard<std::mutex> guard(kreg::Mutex());
    KregWriteHook old = kreg::writeHook;
    kreg::writeHook = hook;
    return old;
}
