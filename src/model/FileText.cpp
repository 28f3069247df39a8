#include "model/FileText.h"

#include <ios>
#include <iterator>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/path.hpp>

#include "platform/Paths.h"

namespace qel {

namespace {

bool ReadPath(const boost::filesystem::path& path, std::string& text) {
    text.clear();
    boost::filesystem::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    // A folder opens like a file here but fails on the first read, which the stream buffer
    // reports by raising; such a path is no file to read.
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        text.clear();
        return false;
    }
    return true;
}

}  // namespace

bool ReadFileText(const std::string& path, std::string& text) {
    return ReadPath(platform::FileSystemPath(path), text);
}

bool ReadFileText(const std::wstring& path, std::string& text) {
    return ReadPath(platform::FileSystemPath(path), text);
}

}  // namespace qel
