/*
 * Locates the documents and temporary folders and makes random GUIDs, reporting failure by an
 * empty string, a false result or the /tmp fallback. The functions can be called in any order; the
 * only state kept between calls is one random engine per thread, so CreateGuid needs no lock.
 */
#include "platform/SystemFolders.h"

#include <cstring>
#include <exception>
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

bool CreateGuid(GuidValue& guid) {
    unsigned char bytes[16];
    try {
        // Seeded with 256 bits from the system's random source, so that two processes do not
        // share a GUID sequence.
        static thread_local std::mt19937_64 engine = [] {
            // Runs at a thread's first call; if the device throws, the engine stays uninitialised
            // and the next call tries again.
            std::random_device device;
            std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
            return std::mt19937_64(seed);
        }();
        for (int i = 0; i < 16; i += 8) {
            const unsigned long long r = engine();
            for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
        }
    } catch (const std::exception&) {
        return false;  // no random device
    }
    // The masks keep the random low bits: 0xAB in byte 6 becomes 0x4B, 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    // Widened to unsigned before the shift, since a byte of 0x80 or more would reach an int's sign
    // bit.
    guid.data1 = (unsigned int)bytes[0] << 24 | (unsigned int)bytes[1] << 16 | (unsigned int)bytes[2] << 8 | bytes[3];
    guid.data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
    guid.data3 = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return true;
}

std::string TempFolder() {
    boost::system::error_code ec;
    std::string folder = fs::temp_directory_path(ec).string();
    if (ec || folder.empty()) folder = "/tmp";
    // The fallback above guarantees a non-empty string, which back() requires.
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace platform
}  // namespace qel
