// Texts from files (track names, patch names) as the window shows them:
// UTF-8 when the bytes are valid UTF-8, otherwise each byte as Latin-1.
#pragma once

#include <cstddef>

// Writes the shown form of `length` bytes of `text` into `out` (`size`
// bytes, at least 1), zero-terminated. A text that does not fit is cut at a
// character boundary. With `cutToFit` (the text filled its field and may
// have been cut there) a last UTF-8 character cut short is left out rather
// than making the whole text Latin-1. Returns the number of bytes written
// before the zero.
std::size_t displayText(const char* text, std::size_t length, char* out, std::size_t size,
                        bool cutToFit = false);
