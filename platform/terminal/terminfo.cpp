// Reading a terminal's entry from the system's terminal database through its library. The only
// file that includes the library's header, whose macros name many common words.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/terminal/entry_key_names.h"
#include "platform/terminal/terminal_traits.h"

#include <term.h>

namespace platform {
namespace {

// A name the database may be asked for: printable ASCII, no path separator, not too long (the
// library would otherwise look it up as a path).
bool plain_terminal_name(const char* term) {
    if (term == nullptr || term[0] == '\0' || term[0] == '.') {
        return false;
    }
    size_t n = 0;
    for (; term[n] != '\0'; ++n) {
        auto c = static_cast<unsigned char>(term[n]);
        if (n >= 128 || c <= 0x20 || c >= 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

// The value of string capability `name`, or null where the entry lacks it (the library gives
// -1 for a name that is no string capability).
const char* string_of(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || reinterpret_cast<uintptr_t>(value) == UINTPTR_MAX || value[0] == '\0') {
        return nullptr;
    }
    return value;
}

bool has_string(const char* name) { return string_of(name) != nullptr; }

bool has_flag(const char* name) { return tigetflag(name) > 0; }

// Reads the entry for `term` (true) and calls `read` while it is the library's current one.
template <typename Read> bool with_entry(const char* term, Read read) {
    if (!plain_terminal_name(term)) {
        return false;
    }
    int status = 0;
    TERMINAL* before = cur_term;
    if (setupterm(term, -1, &status) != 0 || status != 1) {
        return false;
    }
    read();
    del_curterm(cur_term);
    set_curterm(before);
    return true;
}

} // namespace

EntryKeys read_entry_keys(const char* term) {
    EntryKeys keys{};
    with_entry(term, [&keys] {
        size_t n = 0;
        for (const KeyName& k : entry_key_names) {
            const char* value = string_of(k.name);
            size_t size = value != nullptr ? std::strlen(value) : 0;
            if (size >= 3 && size <= keys[n].bytes.size() && value[0] == '\x1b' &&
                (value[1] == '[' || value[1] == 'O')) {
                std::memcpy(keys[n].bytes.data(), value, size);
                keys[n].size = static_cast<uint8_t>(size);
                keys[n].scan = k.scan;
                ++n;
            }
        }
    });
    return keys;
}

TerminalCapabilities read_terminal_capabilities(const char* term) {
    TerminalCapabilities caps;
    caps.found = with_entry(term, [&caps] {
        int colours = tigetnum("colors");
        caps.colours = colours > 0 ? colours : 0;
        caps.direct_colour = has_flag("RGB") || has_flag("Tc");
        caps.background_colour_erase = has_flag("bce");
        caps.erase_characters = has_string("ech");
        caps.repeat_character = has_string("rep");
        caps.scroll_regions = has_string("csr") && has_string("indn") && has_string("rin");
        const char* keypad = string_of("smkx");
        caps.keypad_application =
            keypad != nullptr && std::strstr(keypad, "\x1b=") != nullptr && has_string("kent");
        caps.mouse = has_string("kmous") || has_string("XM");
        caps.title = has_string("tsl") && has_string("fsl");
        const char* acsc = string_of("acsc");
        caps.line_set = has_string("smacs") && acsc != nullptr;
        if (caps.line_set) {
            // Pairs: the character sent in the line set, then what it shows.
            for (size_t i = 0; acsc[i] != '\0'; i += 2) {
                caps.line_set_letters.add(static_cast<unsigned char>(acsc[i]));
                if (acsc[i + 1] == '\0') {
                    break;
                }
            }
        }
    });
    return caps;
}

} // namespace platform
