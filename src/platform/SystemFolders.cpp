#include "platform/SystemFolders.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <boost/filesystem.hpp>

#include <kernou/StringTrans.h>

namespace qel {
namespace platform {

namespace fs = boost::filesystem;

std::wstring DocumentsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::wstring();
    fs::path documents = fs::path(home) / "Documents";
    boost::system::error_code ec;
    if (!fs::is_directory(documents, ec)) {
        fs::create_directories(documents, ec);
        if (ec) return std::wstring();
    }
    return GStdStringTrans::StringToWString(documents.string());
}

std::string NewGuid() {
    // A version-4 GUID from the system's random device.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const unsigned long long r = engine();
        for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[39];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string(text);
}

std::string TempFolder() {
    boost::system::error_code ec;
    std::string folder = fs::temp_directory_path(ec).string();
    if (ec || folder.empty()) folder = "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace platform
}  // namespace qel
