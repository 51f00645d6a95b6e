// How the tools and the window inspector write a text that may hold any
// byte: printable ASCII as it is, a backslash and a double quote with a
// backslash before them, every other byte as \xHH.
#pragma once

#include <cstddef>
#include <string>

// Appends the escaped form of `text` (up to `size` bytes, ending early at a
// zero byte) to `out`.
inline void appendEscapedText(std::string& out, const char* text, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}
