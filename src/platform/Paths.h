// Paths: joining folder and file names where the library's stored layout uses the platform's
// own separator (the resource folder, the GLSL function files, texture copies), and the one
// conversion between the library's texts and file-system paths.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace qel {
namespace platform {

// The platform's folder separator: "\" on Windows, "/" elsewhere.
char NativeSeparator();

// folder + separator + name, with the platform's separator; nothing is normalised.
std::string JoinNative(const std::string& folder, const std::string& name);

// A wide or UTF-8 path as the file system takes it. Outside Windows file names are bytes,
// read as UTF-8 without the process's locale; bytes that are not UTF-8 keep their value
// through the wide text, so every name found on disk reaches the file system unchanged.
boost::filesystem::path FileSystemPath(const std::wstring& path);
boost::filesystem::path FileSystemPath(const std::string& path);

// A file-system path as the library's wide text.
std::wstring WidePath(const boost::filesystem::path& path);

}  // namespace platform
}  // namespace qel
