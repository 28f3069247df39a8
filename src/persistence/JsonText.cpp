#include "persistence/JsonText.h"

namespace qel {

std::string StripControlChars(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char byte : text) {
        switch (byte) {
            case '\b':
            case '\t':
            case '\n':
            case '\f':
            case '\r':
                break;
            default:
                result.push_back(byte);
        }
    }
    return result;
}

}  // namespace qel
