#include "trackview/display_text.h"

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), 0 when
// it is not one. Overlong forms, surrogates and values above U+10FFFF are
// not valid.
std::size_t utf8Sequence(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t value;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (n > left) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return n;
}

// Whether the `left` bytes at `p` are the start of a longer UTF-8 sequence:
// a text cut to fit its field may end in the middle of a character.
bool cutSequence(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    const std::size_t n = (c & 0xE0) == 0xC0   ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
    if (n == 0 || left >= n) return false;
    for (std::size_t i = 1; i < left; ++i)
        if ((p[i] & 0xC0) != 0x80) return false;
    return true;
}

// The length of the text's valid UTF-8 (without a cut last character), or
// -1 when it is not UTF-8.
long utf8Length(const unsigned char* text, std::size_t length, bool cutToFit) {
    for (std::size_t i = 0; i < length;) {
        const std::size_t n = utf8Sequence(text + i, length - i);
        if (n == 0)
            return cutToFit && cutSequence(text + i, length - i) ? static_cast<long>(i) : -1;
        i += n;
    }
    return static_cast<long>(length);
}

} // namespace

std::size_t displayText(const char* text, std::size_t length, char* out, std::size_t size,
                        bool cutToFit) {
    if (size == 0) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t written = 0;
    const long utf8 = utf8Length(bytes, length, cutToFit);
    if (utf8 >= 0) {
        length = static_cast<std::size_t>(utf8);
        for (std::size_t i = 0; i < length;) {
            const std::size_t n = utf8Sequence(bytes + i, length - i);
            if (written + n > size - 1) break;
            for (std::size_t k = 0; k < n; ++k)
                out[written++] = text[i + k];
            i += n;
        }
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = bytes[i];
            const std::size_t n = c < 0x80 ? 1 : 2;
            if (written + n > size - 1) break;
            if (n == 1) {
                out[written++] = static_cast<char>(c);
            } else {
                out[written++] = static_cast<char>(0xC0 | (c >> 6));
                out[written++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    out[written] = '\0';
    return written;
}
