#include "qelfiles/FileRead.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace files {

namespace {

const std::size_t kReadPiece = 64 * 1024;

bool ReadOpenFile(int fd, std::string& bytes, std::size_t limit) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // A file that is larger than the limit already is refused before any of it is read. The
    // reading stays bounded all the same: a file may grow after its size was asked, and some
    // (the kernel's own) give no size.
    if (static_cast<unsigned long long>(status.st_size) > limit) return false;
    if (status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    return ReadDescriptorInPieces(fd, [&bytes, limit](const char* data, std::size_t size) {
        if (size > limit - bytes.size()) return false;
        bytes.append(data, size);
        return true;
    });
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
    bytes.clear();
    if (path.find('\0') != std::string::npos) return false;
    // Asked before opening: opening a device can have effects of its own.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool read = false;
    try {
        read = ReadOpenFile(fd, bytes, limit);
    } catch (const std::bad_alloc&) {
        read = false;
    } catch (const std::length_error&) {
        read = false;
    }
    ::close(fd);
    if (!read) std::string().swap(bytes);
    return read;
}

bool ReadDescriptorInPieces(int fd, const PieceReader& reader) {
    char piece[kReadPiece];
    for (;;) {
        const ssize_t read = ::read(fd, piece, sizeof piece);
        if (read < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (read == 0) return true;
        if (!reader(piece, static_cast<std::size_t>(read))) return false;
    }
}

bool ReadOwnFileInPieces(const std::string& path, const PieceReader& reader) {
    if (path.find('\0') != std::string::npos) return false;
    // A pipe or device opened without blocking is refused before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    const bool own = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
    const bool complete = own && ReadDescriptorInPieces(fd, reader);
    ::close(fd);
    return complete;
}

bool ReadFileInPieces(const std::string& path, const PieceReader& reader) {
    if (path.find('\0') != std::string::npos) return false;
    // A pipe or device opened without blocking is refused before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    const bool complete = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ReadDescriptorInPieces(fd, reader);
    ::close(fd);
    return complete;
}

bool FileIsMissing(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat status;
    return ::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace files
}  // namespace qel
