#include "qelfiles/FileReplace.h"

#include "qelfiles/FileRead.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace files {

namespace {

// Symbolic links followed one after another before a path counts as a loop, as the
// system's own limit for path resolution.
const int kMaxLinkDepth = 40;

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Flushes a folder's entries to the disk, so that a rename in it survives a crash. A file
// system that cannot flush folders has nothing more to offer; that is no failure.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The output over a file opened in place.
class CDescriptorOutput : public CFileOutput {
public:
    explicit CDescriptorOutput(int fd) : m_fd(fd) {}
    bool Write(const char* data, std::size_t size) override { return WriteAll(m_fd, data, size); }

private:
    int m_fd;
};

// Writes the content into the existing file itself; used for targets that must keep their
// nature (a device, a pipe) and where no new file can be made beside the target.
bool WriteInPlace(const std::string& path, bool truncate, const ContentWriter& writer) {
    // Non-blocking open: a pipe without a reader is refused at once instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    CDescriptorOutput output(fd);
    bool written = writer(output);
    if (written && truncate && ::fsync(fd) != 0) written = false;
    if (::close(fd) != 0) written = false;
    return written;
}

// The path a chain of symbolic links ends in; the path itself when it is no link (or does
// not exist). False for a loop of links.
bool FollowLinks(const std::string& path, std::string& resolved) {
    resolved = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat status;
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = ::readlink(resolved.c_str(), link.data(), link.size() - 1);
        if (length < 0) return false;
        const std::string target(link.data(), static_cast<std::size_t>(length));
        const std::string folder = FolderOf(resolved);
        resolved = target.front() == '/' || folder.empty() ? target : folder + "/" + target;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

bool FillRandom(void* bytes, std::size_t size) {
    unsigned char* next = static_cast<unsigned char*>(bytes);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::getrandom(next + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;  // no random source
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::string UniqueHiddenName(const std::string& suffix) {
    unsigned char random[8];
    if (!FillRandom(random, sizeof random)) return std::string();
    char name[24];
    std::snprintf(name, sizeof name, ".qel-%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                  random[3], random[4], random[5], random[6], random[7]);
    return name + suffix;
}

std::string FolderOf(const std::string& path) {
    const std::string::size_type separator = path.find_last_of('/');
    if (separator == std::string::npos) return std::string();
    if (separator == 0) return "/";
    return path.substr(0, separator);
}

// ---- CPendingFile ----

CPendingFile::~CPendingFile() {
    Discard();
}

void CPendingFile::Discard() {
    // The cause of a failure stays in errno for the caller's message.
    const int cause = errno;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    errno = cause;
}

bool CPendingFile::Create(const std::string& folder, unsigned int mode) {
    Discard();
    m_folder = folder;
    m_failed = false;
    // A short name of its own, whatever the target's length; random so that two writers
    // never meet, and made anew should one exist all the same.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = UniqueHiddenName(".part");
        if (name.empty()) return false;
        const std::string path = folder.empty() ? std::string(name) : (folder == "/" ? "/" : folder + "/") + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd >= 0) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CPendingFile::Write(const char* data, std::size_t size) {
    if (m_fd < 0 || m_failed) return false;
    if (!WriteAll(m_fd, data, size)) m_failed = true;
    return !m_failed;
}

bool CPendingFile::SetMode(unsigned int mode, long owner, long group) {
    if (m_fd < 0) return false;
    // The owner first: changing it may clear the set-user and set-group bits.
    if (owner >= 0 || group >= 0) {
        if (::fchown(m_fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0) {
            // Only a privileged process may give a file away; the group alone may still be ours.
            (void)::fchown(m_fd, static_cast<uid_t>(-1), static_cast<gid_t>(group));
        }
    }
    return ::fchmod(m_fd, static_cast<mode_t>(mode)) == 0;
}

bool CPendingFile::Commit(const std::string& target) {
    if (m_fd < 0 || m_failed) {
        Discard();
        return false;
    }
    bool done = ::fsync(m_fd) == 0;
    if (::close(m_fd) != 0) done = false;
    m_fd = -1;
    if (done && ::rename(m_path.c_str(), target.c_str()) != 0) done = false;
    if (!done) {
        Discard();
        return false;
    }
    m_path.clear();
    SyncFolder(FolderOf(target));
    return true;
}

// ---- replacing ----

bool ReplaceFile(const std::string& path, const ContentWriter& writer) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    std::string target;
    if (!FollowLinks(path, target)) return false;

    struct stat status;
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !S_ISREG(status.st_mode)) return WriteInPlace(target, false, writer);
    // A file the process may not write is refused, as opening it for writing would be; a
    // rename in a writable folder would otherwise replace it all the same.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

    CPendingFile pending;
    if (!pending.Create(FolderOf(target))) {
        // The folder takes no new file from us (its rights refuse one): the content goes
        // into the target itself, as long as there is one to write. Any other cause (a
        // full disk, no inode left, a quota) would fail the same way part-way through the
        // target, so the target is left alone.
        const bool refused = errno == EACCES || errno == EPERM;
        return exists && refused && WriteInPlace(target, true, writer);
    }
    if (exists && !pending.SetMode(status.st_mode & 07777, static_cast<long>(status.st_uid),
                                   static_cast<long>(status.st_gid)))
        return false;
    if (!writer(pending)) return false;
    return pending.Commit(target);
}

bool ClaimName(const std::string& path, bool& created) {
    created = false;
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) return true;
        if (!S_ISLNK(status.st_mode) || ::unlink(path.c_str()) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // The name is free now; whoever takes it first owns it, and a link planted in between
    // makes this fail rather than be followed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    created = true;
    return true;
}

bool ReplaceFile(const std::string& path, const char* data, std::size_t size) {
    return ReplaceFile(path, [data, size](CFileOutput& output) { return output.Write(data, size); });
}

bool CopyFileContent(const std::string& source, const std::string& target) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;  // no regular file to copy
        return false;
    }
    const bool copied = ReplaceFile(target, [fd](CFileOutput& output) {
        return ReadDescriptorInPieces(fd, [&output](const char* data, std::size_t size) {
            return output.Write(data, size);
        });
    });
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return copied;
}

void FlushFolder(const std::string& folder) {
    SyncFolder(folder);
}

bool CreateEmptyLike(const std::string& path, const std::string& model, unsigned int& mode) {
    mode = 0;
    if (path.find('\0') != std::string::npos || model.find('\0') != std::string::npos) return false;
    struct stat status;
    if (::lstat(model.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    mode = status.st_mode & 07777;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The owner first: changing it may clear the set-user and set-group bits. Only a
    // privileged process may give a file away; the group alone may still be ours to set.
    if (::fchown(fd, status.st_uid, status.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    const bool made = ::fchmod(fd, static_cast<mode_t>(mode | S_IWUSR)) == 0;
    ::close(fd);
    if (!made) ::unlink(path.c_str());
    return made;
}

}  // namespace files
}  // namespace qel
