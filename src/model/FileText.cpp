#include "model/FileText.h"

#include <cstddef>
#include <ios>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "platform/Paths.h"

namespace qel {

namespace {

bool ReadPath(const boost::filesystem::path& path, std::string& text) {
    text.clear();
    // Only regular files are read: a device or a pipe ("/dev/zero" named by a shader include,
    // say) would never end, or never deliver.
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(path, error)) return false;
    boost::filesystem::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    // Read in large pieces rather than byte by byte. A folder opens like a file here but
    // fails on the first read, which leaves the stream bad: such a path is no file to read.
    char piece[64 * 1024];
    for (;;) {
        in.read(piece, sizeof piece);
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        if (in.bad()) {
            text.clear();
            return false;
        }
        if (!in) return true;  // the end of the file
    }
}

// A path that ends in a separator names a folder or nothing, never a file. Readers join a
// folder and an empty file name this way (a shader part without one of its stages), and
// refusing such a path here spares opening the folder and the error its first read raises.
template <class Text>
bool NamesFolder(const Text& path) {
    if (path.empty()) return false;
    const auto last = path.back();
    return last == '/' || (last == '\\' && platform::NativeSeparator() == '\\');
}

}  // namespace

bool ReadFileText(const std::string& path, std::string& text) {
    if (NamesFolder(path)) {
        text.clear();
        return false;
    }
    return ReadPath(platform::FileSystemPath(path), text);
}

bool ReadFileText(const std::wstring& path, std::string& text) {
    if (NamesFolder(path)) {
        text.clear();
        return false;
    }
    return ReadPath(platform::FileSystemPath(path), text);
}

}  // namespace qel
