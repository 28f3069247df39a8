/*
 * Looks the folder up through Boost's non-throwing overload, so failure gives an empty string, and
 * appends "/" only where missing.
 */
#include "platform/SystemTempFolder.h"

#include <boost/filesystem.hpp>

namespace qel {
namespace platform {

std::string SystemTempFolder() {
    boost::system::error_code ec;
    std::string folder = boost::filesystem::temp_directory_path(ec).string();
    if (ec || folder.empty()) return std::string();
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace platform
}  // namespace qel
