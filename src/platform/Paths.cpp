/*
 * Converts between the library's strings and boost paths, with the platform picked at compile
 * time: Windows paths are built from wide text and others from bytes, so a string already in the
 * native form skips the kernou conversion.
 */
#include "platform/Paths.h"

#include <kernou/StringTrans.h>

namespace qel {
namespace platform {

char NativeSeparator() {
#if defined(_WIN32)
    return '\\';
#else
    return '/';
#endif
}

// An empty folder still gives a leading separator, and a folder that already ends in one gets a
// second.
std::string JoinNative(const std::string& folder, const std::string& name) {
    std::string path = folder;
    path += NativeSeparator();
    path += name;
    return path;
}

boost::filesystem::path FileSystemPath(const std::wstring& path) {
#if defined(_WIN32)
    return boost::filesystem::path(path);
#else
    return boost::filesystem::path(GStdStringTrans::WstringToString(path));
#endif
}

boost::filesystem::path FileSystemPath(const std::string& path) {
#if defined(_WIN32)
    return boost::filesystem::path(GStdStringTrans::StringToWString(path));
#else
    return boost::filesystem::path(path);
#endif
}

std::wstring WidePath(const boost::filesystem::path& path) {
#if defined(_WIN32)
    return path.wstring();
#else
    return GStdStringTrans::StringToWString(path.string());
#endif
}

}  // namespace platform
}  // namespace qel
