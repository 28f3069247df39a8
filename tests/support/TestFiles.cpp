/*
 * Gives tests temporary folders, files with chosen content or faults, and a record of log
 * messages. The folder and log classes set up their state in the constructor and undo it in the
 * destructor, so a test's scope bounds both. The other helpers are free functions that keep
 * nothing between calls. Those that check with ASSERT macros return void, as the macros require,
 * and a failed check leaves only the helper: the calling test runs on unless it looks for the
 * failure itself.
 */
#include "support/TestFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <kernou/Color.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>

namespace qel {
namespace test {

namespace fs = boost::filesystem;

CTempFolder::CTempFolder() : CTempFolder(fs::temp_directory_path()) {}

CTempFolder::CTempFolder(const fs::path& parent) {
    m_path = parent / fs::unique_path("vernith-test-%%%%-%%%%-%%%%");
    fs::create_directories(m_path);
}

CTempFolder::~CTempFolder() {
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // a destructor must not do.
    boost::system::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string CTempFolder::operator/(const std::string& relative) const {
    return (m_path / relative).string();
}

std::string OtherFileSystemThan(const std::string& path) {
    const char* const candidate = "/dev/shm";
    struct stat here, there;
    // Equal device numbers mean one file system; a failed stat of either path also ends in the
    // empty result.
    if (::stat(path.c_str(), &here) != 0 || ::stat(candidate, &there) != 0 || here.st_dev == there.st_dev)
        return std::string();
    return candidate;
}

void MakeSharedFolder(const fs::path& folder) {
    fs::create_directories(folder);
    // chmod sets the mode exactly, whereas the mode of a newly made folder is cut by the umask.
    ASSERT_EQ(::chmod(folder.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
}

long EntryCount(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

std::vector<std::string> EntryNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void MakeUnreadable(const fs::path& path) {
    // The link cannot be created over an existing entry, so that goes first; removing a path that
    // does not exist is no error.
    fs::remove(path);
    fs::create_symlink("/proc/self/mem", path);
}

namespace {

void PutLittleEndian32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Starts at the highest byte, so 04 03 02 01 gives 0x01020304. Without the unsigned cast, a
    // byte from 0x80 up could extend its sign over the bytes already gathered.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

}  // namespace

// The end record without a comment is 22 bytes long, so in a 122-byte archive it starts at 100 and
// the central directory's offset is read at 116. The length check comes first because the unsigned
// subtraction would wrap on shorter input. Only the two size fields change; the stored data stays
// as it was.
void DeclareFirstEntrySize(std::string& archive, std::uint32_t size) {
    ASSERT_GE(archive.size(), 22u);
    const std::size_t end = archive.size() - 22;
    ASSERT_EQ(archive.compare(end, 4, "PK\x05\x06"), 0);
    const std::size_t central = LittleEndian32(archive, end + 16);
    ASSERT_EQ(archive.compare(central, 4, "PK\x01\x02"), 0);
    ASSERT_EQ(archive.compare(0, 4, "PK\x03\x04"), 0);
    PutLittleEndian32(archive, 22, size);
    PutLittleEndian32(archive, central + 24, size);
}

std::string RandomBytes(std::size_t size, unsigned int seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(engine() & 0xFF);
    return bytes;
}

std::wstring Wide(const std::string& text) {
    return GStdStringTrans::StringToWString(text);
}

void WriteFile(const std::string& path, const std::string& content) {
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent, and there is then no folder to create.
    if (!parent.empty()) fs::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteImage(const std::string& path, unsigned int width, unsigned int height, unsigned char red,
                unsigned char green, unsigned char blue, unsigned char alpha) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    CRefPtr<CImage> image(new CImage());
    ASSERT_TRUE(image->SetData(nullptr, width, height, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    ASSERT_TRUE(image->Fill(CColor(red, green, blue, alpha)));
    ASSERT_TRUE(image->SaveToFile(GStdStringTrans::StringToWString(path))) << "cannot write " << path;
}

bool ReadImageSize(const std::string& path, unsigned int& width, unsigned int& height) {
    const CRefPtr<CImage> image(CImage::CreateImageByFile(GStdStringTrans::StringToWString(path)));
    if (!image) return false;
    width = image->Width();
    height = image->Height();
    return true;
}

CLogCapture::CLogCapture() {
    // The sink holds this object's address, so the destructor must take it out before the messages
    // go. It sets null rather than an earlier sink, so captures should not overlap.
    CSingleton<CLogManager>::GetInstance()->SetSink(
        [this](const std::string& message, CLogManager::EnLogLevel level) { m_messages.emplace_back(message, level); });
}

CLogCapture::~CLogCapture() {
    CSingleton<CLogManager>::GetInstance()->SetSink(nullptr);
}

}  // namespace test
}  // namespace qel
