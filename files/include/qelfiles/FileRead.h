// Reading whole files without exceptions: every failure, running out of memory included,
// is a false result.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace qel {
namespace files {

// Reads the whole regular file at the path into the bytes. False, with the bytes emptied,
// when the path is no regular file (a folder, a device or a pipe would never end or never
// deliver), the file cannot be opened or read, it holds more than the limit, or memory
// runs out.
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace files
}  // namespace qel
