#include "model/FileText.h"

#include <cstddef>
#include <ios>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "platform/Paths.h"

namespace qel {

namespace {

// Reads the file in large pieces. Only regular files are read: a folder, or a path that
// ends in a separator (readers join a folder and an empty file name so, for a shader part
// without one of its stages), is refused by the file system's own answer without being
// opened, and a device or a pipe ("/dev/zero" named by a shader include, say) would never
// end, or never deliver.
bool ReadPath(const boost::filesystem::path& path, std::string& text) {
    text.clear();
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(path, error)) return false;
    boost::filesystem::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    char piece[64 * 1024];
    for (;;) {
        in.read(piece, sizeof piece);
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        if (in.bad()) {  // a read that failed: no file to rely on
            text.clear();
            return false;
        }
        if (!in) return true;  // the end of the file
    }
}

}  // namespace

bool ReadFileText(const std::string& path, std::string& text) {
    return ReadPath(platform::FileSystemPath(path), text);
}

bool ReadFileText(const std::wstring& path, std::string& text) {
    return ReadPath(platform::FileSystemPath(path), text);
}

}  // namespace qel
