#pragma once
// Outside text made safe to show: a path or a name from a file, the command line or the
// environment, with every byte that could act on the terminal written as \xHH instead.

#include <string>
#include <string_view>

namespace editor {

// Whether the locale's character set is UTF-8.
bool locale_is_utf8();

// A path (or other outside text) for a message: printable characters of the locale as they
// are, any other byte as \xHH, so no byte of it reaches the terminal as a control. `utf8`:
// locale_is_utf8().
std::string shown_path(std::string_view path, bool utf8);

// `byte` as two lower-case hex digits after `prefix`: "\x1b" for a value, "0x1b" for a message.
std::string hex_byte(unsigned char byte, const char* prefix = "\\x");

} // namespace editor
