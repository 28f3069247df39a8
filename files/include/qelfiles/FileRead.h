// Reading whole files without exceptions: every failure, running out of memory included,
// is a false result.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>

namespace qel {
namespace files {

// Reads the whole regular file at the path into the bytes. False, with the bytes emptied,
// when the path is no regular file (a folder, a device or a pipe would never end or never
// deliver), the file cannot be opened or read, it holds more than the limit (a file whose
// size is over it is refused at once, unread), or memory runs out.
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::size_t limit = std::numeric_limits<std::size_t>::max());

// Takes the pieces of a file's content, in order; false stops the reading.
using PieceReader = std::function<bool(const char* data, std::size_t size)>;

// Reads the open file from its current place to its end in 64 KiB pieces, giving each to
// the reader: the one reading loop of this layer. False when a read fails or the reader
// returns false.
bool ReadDescriptorInPieces(int fd, const PieceReader& reader);

// Gives the content of a regular file of the process's own user (its owner is the effective
// user) to the reader, piece by piece, without following a link at the path; the checks are
// made on the file that was opened, so nothing can be swapped in between. False when the
// path names a link, another user's file or no regular file, when a read fails, or when the
// reader returns false.
bool ReadOwnFileInPieces(const std::string& path, const PieceReader& reader);

// Gives the content of the regular file at the path (a link there is followed) to the reader,
// piece by piece. False when the path names no regular file, it does not open, a read fails
// or the reader returns false.
bool ReadFileInPieces(const std::string& path, const PieceReader& reader);

// Whether nothing stands at the path: no entry of that name (a link to nothing included), or
// no folder on the way to it. False for anything that is there, readable or not, and for a
// path that cannot be looked at (no right to search a folder on the way).
bool FileIsMissing(const std::string& path);

}  // namespace files
}  // namespace qel
