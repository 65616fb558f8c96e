#include "platform/terminal/keys/kitty_keys.h"

#include "platform/terminal/keys/dos_keys.h"

namespace platform {
namespace {

constexpr uint8_t esc = 0x1B;

// The numbers of "a:b;c:d;..." up to `count` fields, the first number of each (sub-parameters
// after ':' skipped). False for private markers and other bytes.
bool parse_fields(std::string_view params, int* fields, int count) {
    int index = 0;
    int value = -1;
    bool in_sub = false;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            if (!in_sub) {
                value = (value < 0 ? 0 : value) * 10 + (c - '0');
                if (value > 1114111) {
                    return false;
                }
            }
        } else if (c == ':') {
            in_sub = true;
        } else if (c == ';') {
            if (index < count && value >= 0) {
                fields[index] = value;
            }
            ++index;
            value = -1;
            in_sub = false;
        } else {
            return false;
        }
    }
    if (index < count && value >= 0) {
        fields[index] = value;
    }
    return true;
}

// A printable key with Ctrl: its control code, for the session to judge (the line discipline
// would have made some of them signals).
void put_control(uint8_t c, InputEvents& events) {
    uint8_t control = 0;
    if (c >= 'a' && c <= 'z') {
        control = static_cast<uint8_t>(c - 'a' + 1);
    } else if (c >= '[' && c <= '_') {
        control = static_cast<uint8_t>(c - '[' + 27);
    } else if (c == ' ' || c == '@' || c == '2') {
        put_extended(events, scan_ctrl_at);
        return;
    }
    if (control != 0) {
        events.push_back(
            {.kind = InputKind::control_key, .code = control, .pasted = false, .mouse = {}});
    }
}

// Enter, Tab, Backspace and Esc; false for other keys.
bool put_editing_key(int key, bool shift, bool alt, bool ctrl, InputEvents& events) {
    switch (key) {
    case 27:
        put_code(events, esc);
        return true;
    case 13:
        put_code(events, ctrl ? 10 : 13);
        return true;
    case 9:
        if (shift) {
            put_extended(events, scan_back_tab);
        } else {
            put_code(events, 9);
        }
        return true;
    case 127:
    case 8:
        if (alt) {
            put_extended(events, scan_alt_backspace);
        } else {
            put_code(events, ctrl ? 0x7F : 0x08);
        }
        return true;
    default:
        return false;
    }
}

// A key under modifier parameter `modifier` (1 + Shift 1, Alt 2, Ctrl 4, Super 8). Keys from the
// keypad come with codes of their own (57399 onwards).
void put_modified_key(int key, int modifier, InputEvents& events) {
    int bits = modifier - 1;
    bool shift = (bits & 1) != 0;
    bool alt = (bits & (2 | 8)) != 0;
    bool ctrl = (bits & 4) != 0;
    static constexpr char keypad_text[] = "0123456789./*-+\r=";
    if (key >= 57399 && key < 57399 + 17) {
        key = static_cast<unsigned char>(keypad_text[key - 57399]);
    }
    static const KeyCodes keypad_keys[] = {key_left,    key_right,     key_up,    key_down,
                                           key_page_up, key_page_down, key_home,  key_end,
                                           key_insert,  key_delete,    key_centre};
    if (key >= 57417 && key <= 57427) {
        put_key(events, keypad_keys[key - 57417], modifier);
        return;
    }
    if (put_editing_key(key, shift, alt, ctrl, events) || key < 0x20 || key > 0x7E) {
        return; // done, or a key of no DOS meaning
    }
    auto c = static_cast<uint8_t>(key);
    if (alt) {
        if (uint8_t a = alt_code(c); a != 0) {
            put_extended(events, a);
        }
    } else if (ctrl) {
        put_control(c, events);
    } else {
        put_code(events, shift && c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c);
    }
}

} // namespace

void put_kitty_key(std::string_view params, InputEvents& events) {
    int fields[2] = {1, 1};
    if (parse_fields(params, fields, 2) && fields[1] >= 1 && fields[1] <= 256) {
        // Shift, Alt, Ctrl and Super count; Caps Lock and Num Lock do not.
        put_modified_key(fields[0], 1 + ((fields[1] - 1) & 0x0F), events);
    }
}

} // namespace platform
