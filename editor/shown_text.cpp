/*
 * Outside text is walked one character at a time: a printable one is copied with all its bytes,
 * while any other gives up its first byte to hex_byte.
 */
#include "editor/shown_text.h"

#include <cstdio>

#include "platform/host/locale.h"
#include "platform/pc/cp437.h"

namespace editor {

bool locale_is_utf8() { return platform::locale_is_utf8(platform::locale_environment()); }

std::string shown_path(std::string_view path, bool utf8) {
    std::string text;
    size_t at = 0;
    while (at < path.size()) {
        size_t start = at;
        long character =
            utf8 ? platform::next_utf8(path, at) : static_cast<unsigned char>(path[at++]);
        bool shown = character >= 0x20 && character != 0x7F &&
                     (character < 0x80 || (utf8 && character >= 0xA0));
        if (shown) {
            text.append(path.substr(start, at - start));
        } else {
            text += hex_byte(static_cast<unsigned char>(path[start]));
            // next_utf8 may have passed several bytes; stepping back gives the rest their own
            // turn.
            at = start + 1;
        }
    }
    return text;
}

std::string hex_byte(unsigned char byte, const char* prefix) {
    // Room for a five-character prefix, two digits and the NUL.
    char text[8];
    std::snprintf(text, sizeof text, "%s%02x", prefix, byte);
    return text;
}

} // namespace editor
