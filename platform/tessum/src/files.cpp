// Files and file-system paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"

// Wraps one POSIX descriptor behind a Windows-style file interface, and splits path texts at
// slashes and dots without touching the disk. Open turns access and disposition into open(2)
// flags; Read, Write and GetLength then work on the descriptor in fd_, where a negative value
// means closed. Close resets it, so it can be called repeatedly, and the destructor relies on
// that.
File::File(const String& path) : path_(path) {}

File::~File() { Close(); }

bool File::Open(DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags) {
    (void)share;
    (void)security;
    (void)flags;
    // Any earlier file is given up first, so a failed Open leaves the object closed, even when
    // only the arguments were bad.
    Close();
    int mode = 0;
    switch (access & (kRead | kWrite)) {
    case kRead: mode = O_RDONLY; break;
    case kWrite: mode = O_WRONLY; break;
    case kRead | kWrite: mode = O_RDWR; break;
    default: return false;
    }
    switch (disposition) {
    case kOpenExisting: break;
    case kCreateAlways: mode |= O_CREAT | O_TRUNC; break;
    case kCreateNew: mode |= O_CREAT | O_EXCL; break;
    default: return false;
    }
    if (path_.IsEmpty()) return false;
    std::string name = path_.ToUtf8();
    int fd;
    do {
        fd = ::open(name.c_str(), mode | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // A directory opens on this system, but is no file to read or write.
    struct stat st;
    // Checking the open descriptor rather than the name ensures that the file tested is the one
    // kept.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

LONGLONG File::GetLength() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return LONGLONG(st.st_size);
}

// Loops because read(2) may return fewer bytes than asked. Reaching the end early still succeeds:
// asking 100 bytes of a 30-byte file gives true and a count of 30. After an error the count stays
// 0, though the buffer and file position may have changed.
bool File::Read(void* buffer, ULONG bytes, ULONG* read) {
    if (read) *read = 0;
    if (fd_ < 0 || (!buffer && bytes)) return false;
    ULONG done = 0;
    while (done < bytes) {
        ssize_t n = ::read(fd_, static_cast<BYTE*>(buffer) + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += ULONG(n);
    }
    if (read) *read = done;
    return true;
}

bool File::Write(const void* buffer, ULONG bytes, ULONG* written) {
    if (written) *written = 0;
    if (fd_ < 0 || (!buffer && bytes)) return false;
    ULONG done = 0;
    while (done < bytes) {
        ssize_t n = ::write(fd_, static_cast<const BYTE*>(buffer) + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero progress counts as failure too, otherwise the loop could spin forever.
        if (n <= 0) return false;
        done += ULONG(n);
    }
    if (written) *written = done;
    return true;
}

// ---------------------------------------------------------------- paths
namespace {
bool IsSeparator(WCHAR c) { return c == u'/'; }
}  // namespace

FileSystemPath::FileSystemPath(const String& path) : path_(path) {}

// "/a/b//" gives "/a/b", or "/a/b/" with the separator.
String FileSystemPath::GetPath(bool withSeparator) const {
    std::u16string p = path_.str();
    // The root keeps its one separator.
    while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
    if (withSeparator && (p.empty() || !IsSeparator(p.back()))) p.push_back(u'/');
    return String(std::move(p));
}

// A path ending in a slash has an empty file name, as trailing separators are not trimmed here.
String FileSystemPath::GetFileName() const {
    const std::u16string& p = path_.str();
    size_t slash = p.find_last_of(u'/');
    return String(slash == std::u16string::npos ? p : p.substr(slash + 1));
}

String FileSystemPath::GetBaseName() const {
    std::u16string name = GetFileName().str();
    size_t dot = name.find_last_of(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::u16string::npos || dot == 0) return String(std::move(name));
    return String(name.substr(0, dot));
}

// The dot is kept, so base name plus extension rebuilds the file name: "a.tar.gz" splits into
// "a.tar" and ".gz".
String FileSystemPath::GetExtension() const {
    std::u16string name = GetFileName().str();
    size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string::npos || dot == 0) return String();
    return String(name.substr(dot));
}
