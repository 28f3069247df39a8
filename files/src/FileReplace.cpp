#include "qelfiles/FileReplace.h"

#include "qelfiles/FileRead.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace files {

namespace {

// Symbolic links followed one after another before a path counts as a loop, as the
// system's own limit for path resolution.
const int kMaxLinkDepth = 40;

// The names of pending files: ".qel-" + 16 hexadecimal digits + ".part".
const char kHiddenPrefix[] = ".qel-";
const char kPendingSuffix[] = ".part";
const std::size_t kHiddenDigits = 16;

// A new file is open to its owner alone until its content is complete.
const mode_t kPrivateMode = S_IRUSR | S_IWUSR;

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
// nature (a device, a pipe) and where no new file can be made beside the target. A regular
// file takes the permission bits given first, where the process may set them (-1: none).
bool WriteInPlace(const std::string& path, bool truncate, const ContentWriter& writer, long mode = -1) {
    // Non-blocking open: a pipe without a reader is refused at once instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat status;
    if (mode >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) (void)::fchmod(fd, static_cast<mode_t>(mode));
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

// The process's file-creation mask, read without changing it: setting it and back, the only
// other way, would change it for an instant for every thread. The kernel shows it in the
// process's status; an older kernel leaves no choice.
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(S_IWGRP | S_IWOTH);
    ::umask(mask);
    return mask;
}

// Gives the open file the owner and group (-1: unchanged) where the process may: only a
// privileged process may give a file away, and the group alone may still be ours to set.
void GiveOwner(int fd, uid_t owner, gid_t group) {
    if (::fchown(fd, owner, group) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), group);
}

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Takes the writer's lock on a new pending file; false when another process removed the
// file in the moment between its creation and the lock (it took the lock first and found no
// writer). A file system without locks takes none: such a file is never taken for stale.
bool LockNewPendingFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return true;
    struct stat status;
    return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

}  // namespace

bool IsPendingFileName(const std::string& name) {
    const std::size_t prefix = sizeof kHiddenPrefix - 1;
    const std::size_t suffix = sizeof kPendingSuffix - 1;
    if (name.size() != prefix + kHiddenDigits + suffix || name.compare(0, prefix, kHiddenPrefix) != 0 ||
        name.compare(prefix + kHiddenDigits, suffix, kPendingSuffix) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + kHiddenDigits; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'a' || name[i] > 'f')) return false;
    return true;
}

// Removes the pending files in the folder whose writers are gone. A writer holds a lock on
// its pending file from its creation to its rename or removal, so a pending file whose lock
// can be taken has no writer any more; while the lock is ours, no writer can take the file
// up again. Only what the process may open is looked at: the pending files of other users
// (open to their owner alone) stay.
void RemoveStalePendingFiles(const std::string& folder) {
    DIR* const entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!entries) return;
    const int folderFd = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsPendingFileName(entry->d_name)) continue;
        // Looked at before it is opened: opening a device or a pipe can have effects of its own.
        struct stat named;
        if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, now;
        if (::fstat(fd, &opened) == 0 && SameFile(opened, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened))
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
}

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
    unsigned char random[kHiddenDigits / 2];
    if (!FillRandom(random, sizeof random)) return std::string();
    std::string name = kHiddenPrefix;
    for (const unsigned char byte : random) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        name += digits;
    }
    return name + suffix;
}

std::string FolderOf(const std::string& path) {
    const std::string::size_type separator = path.find_last_of('/');
    if (separator == std::string::npos) return std::string();
    if (separator == 0) return "/";
    return path.substr(0, separator);
}

// ---- CPendingFile ----

// The batch of the calling thread; a plain pointer, readable at any moment of the thread.
thread_local CPendingBatch* t_batch = nullptr;

CPendingBatch::CPendingBatch() {
    if (t_batch) return;
    t_batch = this;
    m_active = true;
}

CPendingBatch::~CPendingBatch() {
    if (m_active) t_batch = nullptr;
}

void CPendingFile::CleanFolderOf(const std::string& folder) {
    if (t_batch) {
        std::vector<std::string>& cleaned = t_batch->m_cleanedFolders;
        if (std::find(cleaned.begin(), cleaned.end(), folder) != cleaned.end()) return;
        cleaned.push_back(folder);
    }
    RemoveStalePendingFiles(folder);
}

CPendingFile::~CPendingFile() {
    Discard();
}

void CPendingFile::Discard() {
    // The cause of a failure stays in errno for the caller's message.
    const int cause = errno;
    // Removed while the lock is still held, so that nobody else takes it for stale meanwhile.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    errno = cause;
}

bool CPendingFile::Create(const std::string& folder, unsigned int mode) {
    Discard();
    m_failed = false;
    m_mode = mode & 07777 & ~static_cast<unsigned int>(CurrentUmask());
    CleanFolderOf(folder);
    // A short name of its own, whatever the target's length; random so that two writers
    // never meet, and made anew should one exist all the same.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = UniqueHiddenName(kPendingSuffix);
        if (name.empty()) return false;
        const std::string path = folder.empty() ? std::string(name) : (folder == "/" ? "/" : folder + "/") + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
        if (fd < 0) {
            if (errno != EEXIST) return false;
            continue;
        }
        if (!LockNewPendingFile(fd)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = path;
        return true;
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
    if (owner >= 0 || group >= 0) GiveOwner(m_fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
    m_mode = mode & 07777;
    return true;
}

bool CPendingFile::Commit(const std::string& target) {
    if (m_fd < 0 || m_failed) {
        Discard();
        return false;
    }
    // The bits come only now that the content is complete (and after the owner, whose change
    // may clear the set-user and set-group bits). A file system that keeps bits of its own
    // (a FAT stick) gives the file those, as it gives every file.
    bool done = ::fchmod(m_fd, static_cast<mode_t>(m_mode)) == 0 || errno == EPERM || errno == EOPNOTSUPP;
    // The lock is held until the file has its final name.
    done = done && ::fsync(m_fd) == 0 && ::rename(m_path.c_str(), target.c_str()) == 0;
    if (!done) {
        Discard();
        return false;
    }
    m_path.clear();
    ::close(m_fd);
    m_fd = -1;
    SyncFolder(FolderOf(target));
    return true;
}

// ---- replacing ----

namespace {

// Replaces the file's content as ReplaceFile does; the new content takes the permission
// bits given in place of the target's (-1: the target's, or the default bits for a new file).
bool ReplaceContent(const std::string& path, const ContentWriter& writer, long mode) {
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
        return exists && refused && WriteInPlace(target, true, writer, mode);
    }
    const long bits = mode >= 0 ? mode : exists ? static_cast<long>(status.st_mode & 07777) : -1;
    if (bits >= 0 && !pending.SetMode(static_cast<unsigned int>(bits), exists ? static_cast<long>(status.st_uid) : -1,
                                      exists ? static_cast<long>(status.st_gid) : -1))
        return false;
    if (!writer(pending)) return false;
    return pending.Commit(target);
}

}  // namespace

bool ReplaceFile(const std::string& path, const ContentWriter& writer) {
    return ReplaceContent(path, writer, -1);
}

bool ReplaceFile(const std::string& path, const char* data, std::size_t size) {
    return ReplaceFile(path, [data, size](CFileOutput& output) { return output.Write(data, size); });
}

bool PublishFile(const std::string& path, const char* data, std::size_t size) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    CPendingFile pending;
    return pending.Create(FolderOf(path)) && pending.Write(data, size) && pending.Commit(path);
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
    // The copy is as private as its source: a texture only its owner may read stays so.
    const long bits = static_cast<long>(status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    const bool copied = ReplaceContent(target, [fd](CFileOutput& output) {
        return ReadDescriptorInPieces(fd, [&output](const char* data, std::size_t size) {
            return output.Write(data, size);
        });
    }, bits);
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
    // The owner first: changing it may clear the set-user and set-group bits.
    GiveOwner(fd, status.st_uid, status.st_gid);
    const bool made = ::fchmod(fd, static_cast<mode_t>(mode | S_IWUSR)) == 0;
    ::close(fd);
    if (!made) ::unlink(path.c_str());
    return made;
}

}  // namespace files
}  // namespace qel
