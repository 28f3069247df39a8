// Clean-up of JSON text before it is parsed, shared by every reader of appearance JSON,
// library files, the material index and the library configuration file.
#pragma once

#include <string>

namespace qel {

// The largest appearance object the reader takes, in the size of the document's binary form
// (16 MiB + 16 KiB).
constexpr int kMaxAppearanceObjectSize = 16 * 1024 * 1024 + 16 * 1024;

// The text without the raw bytes 0x08, 0x09, 0x0A, 0x0C and 0x0D, wherever they stand
// (inside JSON strings too); every other byte, 0x0B included, is kept in order. Escapes
// such as "\t" are a backslash and a letter and so survive.
std::string StripControlChars(const std::string& text);
// The same, stripping the text where it lies.
std::string StripControlChars(std::string&& text);

}  // namespace qel
