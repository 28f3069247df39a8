#include "platform/Paths.h"

namespace qel {
namespace platform {

char NativeSeparator() {
#if defined(_WIN32)
    return '\\';
#else
    return '/';
#endif
}

std::string JoinNative(const std::string& folder, const std::string& name) {
    std::string path = folder;
    path += NativeSeparator();
    path += name;
    return path;
}

}  // namespace platform
}  // namespace qel
