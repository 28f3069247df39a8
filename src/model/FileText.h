// Reading a whole file into a string, shared by every reader of text files in the library
// (templates, editing-form descriptions, appearance JSON, library files).
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace qel {

// Reads the whole file at the narrow path, byte for byte, into text. False, with text
// emptied, when the file cannot be opened or read (a folder, for one) or holds more bytes
// than the limit.
bool ReadFileText(const std::string& path, std::string& text,
                  std::size_t limit = std::numeric_limits<std::size_t>::max());

// The same for a wide path.
bool ReadFileText(const std::wstring& path, std::string& text,
                  std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace qel
