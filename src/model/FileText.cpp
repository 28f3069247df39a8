#include "model/FileText.h"

#include <boost/filesystem/path.hpp>

#include <qelfiles/FileRead.h>

#include "platform/Paths.h"

namespace qel {

namespace {

// Only regular files are read: a folder, or a path that ends in a separator (readers join a
// folder and an empty file name so, for a shader part without one of its stages), is
// refused by the file system's own answer without being opened, and a device or a pipe
// ("/dev/zero" named by a shader include, say) would never end, or never deliver. An I/O
// error or a file too large for memory is a failure like any other, never an exception.
bool ReadPath(const boost::filesystem::path& path, std::string& text, std::size_t limit) {
    return files::ReadWholeFile(path.string(), text, limit);
}

}  // namespace

bool ReadFileText(const std::string& path, std::string& text, std::size_t limit) {
    return ReadPath(platform::FileSystemPath(path), text, limit);
}

bool ReadFileText(const std::wstring& path, std::string& text, std::size_t limit) {
    return ReadPath(platform::FileSystemPath(path), text, limit);
}

}  // namespace qel
