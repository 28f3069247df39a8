#include "kernou/StringTrans.h"

#include "kernou/ThreadState.h"

namespace qel {

namespace {

const char32_t kReplacement = 0xFFFD;

// A byte that is no part of valid UTF-8 travels in the wide text as the lone low surrogate
// U+DC80..U+DCFF (byte 0x80..0xFF), which valid UTF-8 never decodes to, and becomes that
// byte again on the way back. File names on this platform are byte strings that need not
// be UTF-8 (a Latin-1 name holds 0xE9 alone), and each must reach the file system as it was.
const char32_t kEscapedByteBase = 0xDC00;
const char32_t kEscapedFirst = 0xDC80;
const char32_t kEscapedLast = 0xDCFF;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp >= kEscapedFirst && cp <= kEscapedLast) {
        out += static_cast<char>(cp - kEscapedByteBase);
        return;
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendWide(std::wstring& out, char32_t cp) {
    if (sizeof(wchar_t) >= 4 || cp < 0x10000) {
        out += static_cast<wchar_t>(cp);
    } else {
        // U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace

std::wstring GStdStringTrans::StringToWString(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; minimum = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; minimum = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; minimum = 0x10000; }

        std::size_t j = i + 1;
        bool valid = extra > 0;
        for (int k = 0; valid && k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) { valid = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Only this byte is carried over; the next one starts a sequence of its own.
            out += static_cast<wchar_t>(kEscapedByteBase + c);
            ++i;
            continue;
        }
        AppendWide(out, cp);
        i = j;
    }
    return out;
}

std::string GStdStringTrans::WstringToString(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        // Only two-byte wchar_t holds pairs; a high half without a low half falls through
        // unchanged to AppendUtf8.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

const wchar_t* GStdStringTrans::Utf8ToUnicode(const char* text) {
    // Reached through storage without a destructor, so that a call made while the thread
    // or the process ends finds a live buffer.
    std::wstring& buffer = TThreadState<std::wstring>::Get();
    buffer = text ? StringToWString(text) : std::wstring();
    return buffer.c_str();
}

}  // namespace qel
