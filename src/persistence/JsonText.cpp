#include "persistence/JsonText.h"

#include <cstddef>
#include <cstring>

namespace qel {

namespace {

// 0x08, 0x09, 0x0A, 0x0C and 0x0D.
bool IsStripped(char byte) {
    const unsigned char c = static_cast<unsigned char>(byte);
    return c <= 0x0D && ((0x3700u >> c) & 1u) != 0;
}

}  // namespace

std::string StripControlChars(const std::string& text) {
    // Library files hold none of the bytes, and most other texts hold them late: everything
    // before the first one is found by the C library's fast byte search and copied in one go.
    std::size_t first = text.size();
    for (const char stripped : {'\b', '\t', '\n', '\f', '\r'}) {
        const void* found = std::memchr(text.data(), stripped, first);
        if (found) first = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
    std::string result;
    result.reserve(text.size());
    result.append(text, 0, first);
    for (std::size_t i = first; i < text.size(); ++i)
        if (!IsStripped(text[i])) result.push_back(text[i]);
    return result;
}

}  // namespace qel
