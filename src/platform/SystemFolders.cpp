#include "platform/SystemFolders.h"

#include <cstdlib>
#include <cstring>

#include <boost/filesystem.hpp>

#include <kernou/StringTrans.h>
#include <qelfiles/FileReplace.h>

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

bool CreateGuid(GuidValue& guid) {
    // Each GUID takes its bytes from the system's random source. A generator kept in the
    // process would be copied with it into a forked child, and both would go on with the
    // same identifiers.
    unsigned char bytes[16];
    if (!files::FillRandom(bytes, sizeof bytes)) return false;  // no random source
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    guid.data1 = (unsigned int)bytes[0] << 24 | (unsigned int)bytes[1] << 16 | (unsigned int)bytes[2] << 8 | bytes[3];
    guid.data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
    guid.data3 = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return true;
}

std::string SystemTempFolder() {
    boost::system::error_code ec;
    std::string folder = fs::temp_directory_path(ec).string();
    if (ec || folder.empty()) return std::string();
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string TempFolder() {
    const std::string folder = SystemTempFolder();
    return folder.empty() ? std::string("/tmp/") : folder;
}

}  // namespace platform
}  // namespace qel
