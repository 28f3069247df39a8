#include "persistence/JsonText.h"

#include <cstddef>
#include <cstring>

namespace qel {

namespace {

// The bytes taken out: backspace, tab, line feed, form feed and carriage return.
constexpr char kStripped[] = {'\b', '\t', '\n', '\f', '\r'};

// The same bytes as bits of one word, for the test of every byte after the first found.
constexpr unsigned StrippedMask() {
    unsigned mask = 0;
    for (const char c : kStripped) mask |= 1u << c;
    return mask;
}
constexpr unsigned kStrippedMask = StrippedMask();

bool IsStripped(char byte) {
    const unsigned char c = static_cast<unsigned char>(byte);
    return c < 32 && ((kStrippedMask >> c) & 1u) != 0;
}

// Library files hold none of the bytes, and most other texts hold them late: everything
// before the first one is found by the C library's fast byte search.
std::size_t FirstStripped(const std::string& text) {
    std::size_t first = text.size();
    for (const char stripped : kStripped) {
        const void* found = std::memchr(text.data(), stripped, first);
        if (found) first = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
    return first;
}

}  // namespace

std::string StripControlChars(const std::string& text) {
    return StripControlChars(std::string(text));
}

std::string StripControlChars(std::string&& text) {
    std::size_t kept = FirstStripped(text);
    for (std::size_t i = kept; i < text.size(); ++i)
        if (!IsStripped(text[i])) text[kept++] = text[i];
    text.resize(kept);
    return std::move(text);
}

}  // namespace qel
