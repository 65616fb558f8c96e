#pragma once
// Code page 437, the PC's character set, against Unicode.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The Unicode form of a CP437 code: 0 as a space, 1-31 and 127 as their PC symbols (never a
// control character), 255 as a no-break space.
char32_t cp437_to_unicode(uint8_t code);

// The UTF-8 bytes of cp437_to_unicode(code) into `out` (room for 4); returns how many (1-3).
int cp437_to_utf8(uint8_t code, char* out);

// The CP437 code (128-255) of a Unicode character; -1 when the character has none there. ASCII
// is not looked up here, and the PC symbols of 1-31 and 127 are never given back: a typed symbol
// must not turn into a control key.
int unicode_to_cp437(char32_t character);

// The character of the UTF-8 text at `at`, which moves past it; -1 for a malformed one, an
// overlong form or a surrogate (`at` then moves past its first byte only).
long next_utf8(std::string_view text, size_t& at);

} // namespace platform
