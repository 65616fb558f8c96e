#include "platform/terminal/keys/dos_keys.h"

namespace platform {
namespace {

constexpr KeyCodes key_f[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C}};
constexpr KeyCodes no_key = {0, 0, 0, 0};

// "ESC [ n ~" by n.
KeyCodes tilde_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return key_home;
    case 2:
        return key_insert;
    case 3:
        return key_delete;
    case 4:
    case 8:
        return key_end;
    case 5:
        return key_page_up;
    case 6:
        return key_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return key_f[n - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return key_f[n - 12];
    case 23:
    case 24:
        return key_f[n - 13];
    case 25: // the Linux console's and rxvt's Shift+F3 to Shift+F10
    case 26:
        return {key_f[n - 23].shift, 0, 0, 0};
    case 28:
    case 29:
        return {key_f[n - 24].shift, 0, 0, 0};
    case 31:
    case 32:
    case 33:
    case 34:
        return {key_f[n - 25].shift, 0, 0, 0};
    default:
        return no_key;
    }
}

// A final byte that names a key by itself (CSI and SS3 forms alike).
KeyCodes letter_key(uint8_t final) {
    switch (final) {
    case 'A':
        return key_up;
    case 'B':
        return key_down;
    case 'C':
        return key_right;
    case 'D':
        return key_left;
    case 'H':
        return key_home;
    case 'F':
        return key_end;
    case 'E':
    case 'G':
        return key_centre;
    case 'P':
        return key_f[0];
    case 'Q':
        return key_f[1];
    case 'R':
        return key_f[2];
    case 'S':
        return key_f[3];
    default:
        return no_key;
    }
}

// Splits "n;m" into its two numbers (an empty one is 1). False for anything else: private
// markers, intermediates, sub-parameters, more than two numbers, numbers out of range.
bool parse_params(std::string_view params, int& first, int& second) {
    int values[2] = {1, 1};
    int index = 0;
    int value = -1;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 9999) {
                return false;
            }
        } else if (c == ';') {
            if (index == 1) {
                return false;
            }
            if (value >= 0) {
                values[index] = value;
            }
            ++index;
            value = -1;
        } else {
            return false;
        }
    }
    if (value >= 0) {
        values[index] = value;
    }
    first = values[0];
    second = values[1];
    return second >= 1 && second <= 16;
}

} // namespace

void put_key(InputEvents& events, const KeyCodes& key, int modifier) {
    if (key.plain == 0) {
        return;
    }
    int bits = modifier - 1;
    uint8_t scan = key.plain;
    if ((bits & (2 | 8)) != 0) {
        scan = key.alt;
    } else if ((bits & 4) != 0) {
        scan = key.ctrl;
    } else if ((bits & 1) != 0) {
        scan = key.shift;
    }
    put_extended(events, scan != 0 ? scan : key.plain);
}

uint8_t alt_code(uint8_t c) {
    static constexpr char top_row[] = "qwertyuiop";
    static constexpr char middle_row[] = "asdfghjkl";
    static constexpr char bottom_row[] = "zxcvbnm";
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<uint8_t>(c - 'A' + 'a');
    }
    for (int i = 0; top_row[i] != '\0'; ++i) {
        if (static_cast<uint8_t>(top_row[i]) == c) {
            return static_cast<uint8_t>(0x10 + i);
        }
    }
    for (int i = 0; middle_row[i] != '\0'; ++i) {
        if (static_cast<uint8_t>(middle_row[i]) == c) {
            return static_cast<uint8_t>(0x1E + i);
        }
    }
    for (int i = 0; bottom_row[i] != '\0'; ++i) {
        if (static_cast<uint8_t>(bottom_row[i]) == c) {
            return static_cast<uint8_t>(0x2C + i);
        }
    }
    if (c >= '1' && c <= '9') {
        return static_cast<uint8_t>(0x78 + (c - '1'));
    }
    switch (c) {
    case '0':
        return 0x81;
    case '-':
        return 0x82;
    case '=':
        return 0x83;
    case 0x09: // Esc Tab is the Linux console's Shift+Tab
        return scan_back_tab;
    case 0x7F:
    case 0x08:
        return scan_alt_backspace;
    case 0x0D:
        return 0x1C;
    default:
        return 0;
    }
}

void put_csi_key(std::string_view params, uint8_t final, InputEvents& events) {
    int first = 1;
    int modifier = 1;
    if (!parse_params(params, first, modifier)) {
        return; // replies, mouse and focus reports, and what no keyboard sends: swallowed
    }
    if (final == '~') {
        put_key(events, tilde_key(first), modifier);
    } else if (final == 'Z') {
        if (params.empty()) {
            put_extended(events, scan_back_tab);
        }
    } else if (first == 1 && final != 'u') {
        put_key(events, letter_key(final), modifier);
    }
}

void put_ss3_key(std::string_view params, uint8_t final, InputEvents& events) {
    int modifier = 1;
    if (!params.empty()) {
        int first = 1;
        if (!parse_params(params, first, modifier) || params.size() > 2) {
            return;
        }
        modifier = first; // "ESC O 2 P": the modifier alone
        if (modifier < 1 || modifier > 16) {
            return;
        }
    }
    static constexpr char keypad_finals[] = "pqrstuvwxyjklmnoXM";
    static constexpr char keypad_codes[] = "0123456789*+,-./=\r";
    for (int i = 0; keypad_finals[i] != '\0'; ++i) {
        if (final == static_cast<uint8_t>(keypad_finals[i])) {
            put_code(events, static_cast<uint8_t>(keypad_codes[i]));
            return;
        }
    }
    put_key(events, letter_key(final), modifier);
}

void put_linux_console_key(uint8_t final, InputEvents& events) {
    if (final >= 'A' && final <= 'E') {
        put_key(events, key_f[final - 'A'], 1);
    }
}

} // namespace platform
