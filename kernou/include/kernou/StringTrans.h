// Conversion between narrow UTF-8 text and wide text.
#pragma once

#include <string>

#include "kernou/KernouExport.h"

namespace qel {

class KERNOU_API GStdStringTrans {
public:
    // UTF-8 to wide; each byte that is no part of a valid sequence becomes the lone
    // surrogate U+DC80..U+DCFF that carries it, so that WstringToString gives back exactly
    // the bytes of any narrow text (file names that are not UTF-8 included).
    static std::wstring StringToWString(const std::string& text);
    // Wide to UTF-8; a lone surrogate U+DC80..U+DCFF becomes the byte it carries, any other
    // lone surrogate or a code point outside Unicode becomes U+FFFD.
    static std::string WstringToString(const std::wstring& text);
    // A NUL-terminated UTF-8 text as wide text, kept in a buffer of the calling thread
    // that stays valid until that thread's next call; the caller frees nothing.
    static const wchar_t* Utf8ToUnicode(const char* text);
};

}  // namespace qel
