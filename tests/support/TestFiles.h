// Shared helpers for tests: a fresh temporary folder removed afterwards, and small files in it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>

#include <kernou/LogManager.h>

namespace qel {
namespace test {

// A new, empty folder under the system temporary folder; removed with everything in it
// when the object goes.
class CTempFolder {
public:
    CTempFolder();
    // The same under another folder than the system temporary folder.
    explicit CTempFolder(const boost::filesystem::path& parent);
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const boost::filesystem::path& Path() const { return m_path; }
    // The folder joined with a relative path, as a narrow text with "/" separators.
    std::string operator/(const std::string& relative) const;
    std::string String() const { return m_path.string(); }

private:
    boost::filesystem::path m_path;
};

// A UTF-8 text as the wide text the library's wide interfaces take.
std::wstring Wide(const std::string& text);

// Writes the bytes to the file, creating its parent folders; the test fails on error.
void WriteFile(const std::string& path, const std::string& content);
// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A folder on another file system than the given path ("/dev/shm" is one on most
// machines); empty when there is none.
std::string OtherFileSystemThan(const std::string& path);

// Makes a folder that every user may write into and only a file's owner may remove from, as
// the system's temporary folder (mode 1777); the folder above it is opened to all to pass.
void MakeSharedFolder(const boost::filesystem::path& folder);

// The number of entries directly in the folder.
long EntryCount(const boost::filesystem::path& folder);
// The names of the entries directly in the folder, sorted.
std::vector<std::string> EntryNames(const boost::filesystem::path& folder);

// Puts a link to the process's own memory file at the path (whatever stood there goes):
// a regular file to the library's checks, whose every read at offset 0 fails with EIO.
void MakeUnreadable(const boost::filesystem::path& path);

// Makes the first entry of zip archive bytes declare another uncompressed size, in its
// local header and in its record of the central directory (found through the end record;
// the archive has no comment); the test fails when the bytes are no such archive.
void DeclareFirstEntrySize(std::string& archive, std::uint32_t size);

// Bytes that do not compress: the low bytes of a Mersenne twister started from the seed,
// the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned int seed);

// The width and height of the image in the file; false when it holds no image.
bool ReadImageSize(const std::string& path, unsigned int& width, unsigned int& height);

// Writes a width x height image of one colour (RGBA bytes) through the rendering core,
// in the format the extension names (png, jpg, bmp, tga); the test fails on error.
void WriteImage(const std::string& path, unsigned int width, unsigned int height,
                unsigned char red = 200, unsigned char green = 100, unsigned char blue = 50,
                unsigned char alpha = 255);

// Collects the process log's messages (UTF-8 text and level) while it lives, in place of
// the standard error stream.
class CLogCapture {
public:
    using Message = std::pair<std::string, CLogManager::EnLogLevel>;

    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    const std::vector<Message>& Messages() const { return m_messages; }

private:
    std::vector<Message> m_messages;
};

}  // namespace test
}  // namespace qel
