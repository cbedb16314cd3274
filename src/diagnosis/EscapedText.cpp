/*
 * Escapes text for terminal output in one pass, byte by byte: short escapes for three control
 * characters, two hex digits for the other control bytes, the rest copied.
 */
#include "diagnosis/EscapedText.h"

#include <cstdio>

namespace cli {

std::string EscapeControlCharacters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the < 0x20
        // test below; the unsigned value keeps them out.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            escaped += "\\n";
            continue;
        case '\t':
            escaped += "\\t";
            continue;
        case '\r':
            escaped += "\\r";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace cli
