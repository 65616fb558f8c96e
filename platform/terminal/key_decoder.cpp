#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pc/cp437.h"

namespace platform {
namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t extended = 0;

// The DOS scan codes of a key alone and with Shift, Ctrl and Alt; 0 where the PC has none (the
// key alone is given then).
struct KeyCodes {
    uint8_t plain;
    uint8_t shift;
    uint8_t ctrl;
    uint8_t alt;
};

constexpr KeyCodes key_up = {0x48, 0, 0x8D, 0x98};
constexpr KeyCodes key_down = {0x50, 0, 0x91, 0xA0};
constexpr KeyCodes key_right = {0x4D, 0, 0x74, 0x9D};
constexpr KeyCodes key_left = {0x4B, 0, 0x73, 0x9B};
constexpr KeyCodes key_home = {0x47, 0, 0x77, 0x97};
constexpr KeyCodes key_end = {0x4F, 0, 0x75, 0x9F};
constexpr KeyCodes key_page_up = {0x49, 0, 0x84, 0x99};
constexpr KeyCodes key_page_down = {0x51, 0, 0x76, 0xA1};
constexpr KeyCodes key_insert = {0x52, 0, 0x92, 0xA2};
constexpr KeyCodes key_delete = {0x53, 0, 0x93, 0xA3};
constexpr KeyCodes key_centre = {0x4C, 0, 0x8F, 0}; // keypad 5
constexpr KeyCodes key_back_tab = {0x0F, 0, 0, 0};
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

// The DOS Alt code of the key after an ESC; 0 for none.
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
        return 0x0F;
    case 0x7F:
    case 0x08:
        return 0x0E;
    case 0x0D:
        return 0x1C;
    default:
        return 0;
    }
}

void put_extended(std::vector<uint8_t>& codes, uint8_t scan) {
    codes.push_back(extended);
    codes.push_back(scan);
}

// The code of `key` under xterm modifier parameter `modifier` (1 + Shift 1, Alt 2, Ctrl 4,
// Meta 8): Alt before Ctrl before Shift, and the key alone where the PC has no such code.
void put_key(std::vector<uint8_t>& codes, const KeyCodes& key, int modifier) {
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
    put_extended(codes, scan != 0 ? scan : key.plain);
}

// Splits "n;m" into its two numbers (an empty one is 1). False for anything else: private
// markers, intermediates, sub-parameters, more than two numbers, numbers out of range.
bool parse_params(const KeyDecoder& d, int& first, int& second) {
    int values[2] = {1, 1};
    int index = 0;
    int value = -1;
    for (int i = 0; i < d.sequence_length; ++i) {
        char c = d.sequence[static_cast<size_t>(i)];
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

// A printable key with Ctrl in the kitty protocol's form: its control code, unless the line
// discipline makes that code a signal, which is then left for the session.
void put_kitty_control(KeyDecoder& d, uint8_t c, std::vector<uint8_t>& codes) {
    uint8_t control = 0;
    if (c >= 'a' && c <= 'z') {
        control = static_cast<uint8_t>(c - 'a' + 1);
    } else if (c >= '[' && c <= '_') {
        control = static_cast<uint8_t>(c - '[' + 27);
    } else if (c == ' ' || c == '@' || c == '2') {
        put_extended(codes, 0x03); // Ctrl+@
        return;
    }
    if (control == 0) {
        return;
    }
    bool signals = std::find(d.signal_controls.begin(), d.signal_controls.end(), control) !=
                   d.signal_controls.end();
    if (signals) {
        d.signal_key = control;
    } else {
        codes.push_back(control);
    }
}

// Enter, Tab, Backspace and Esc in the kitty protocol's form; false for other keys.
bool put_kitty_editing_key(int key, bool shift, bool alt, bool ctrl, std::vector<uint8_t>& codes) {
    switch (key) {
    case 27:
        codes.push_back(esc);
        return true;
    case 13:
        codes.push_back(ctrl ? 10 : 13);
        return true;
    case 9:
        if (shift) {
            put_extended(codes, key_back_tab.plain);
        } else {
            codes.push_back(9);
        }
        return true;
    case 127:
    case 8:
        if (alt) {
            put_extended(codes, 0x0E);
        } else {
            codes.push_back(ctrl ? 0x7F : 0x08);
        }
        return true;
    default:
        return false;
    }
}

// ESC [ code ; modifier u, the kitty protocol's form of a key, as the legacy key would have been
// sent. Keys from the keypad come with codes of their own (57399 onwards).
void finish_kitty_key(KeyDecoder& d, int key, int modifier, std::vector<uint8_t>& codes) {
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
        put_key(codes, keypad_keys[key - 57417], modifier);
        return;
    }
    if (put_kitty_editing_key(key, shift, alt, ctrl, codes) || key < 0x20 || key > 0x7E) {
        return; // done, or a key of no DOS meaning
    }
    auto c = static_cast<uint8_t>(key);
    if (alt) {
        if (uint8_t a = alt_code(c); a != 0) {
            put_extended(codes, a);
        }
    } else if (ctrl) {
        put_kitty_control(d, c, codes);
    } else {
        codes.push_back(shift && c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c);
    }
}

// The numbers of "a:b;c:d;..." up to `count` fields, the first number of each (sub-parameters
// after ':' skipped). False for private markers and other bytes.
bool parse_fields(const KeyDecoder& d, int* fields, int count) {
    int index = 0;
    int value = -1;
    bool in_sub = false;
    for (int i = 0; i < d.sequence_length; ++i) {
        char c = d.sequence[static_cast<size_t>(i)];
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

bool sequence_is(const KeyDecoder& d, const char* text) {
    int n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n >= d.sequence_length || d.sequence[static_cast<size_t>(n)] != text[n]) {
            return false;
        }
    }
    return n == d.sequence_length;
}

void finish_csi(KeyDecoder& d, uint8_t final, std::vector<uint8_t>& codes, int64_t now) {
    if (d.overlong) {
        return;
    }
    if (final == '~' && sequence_is(d, "200")) {
        d.state = DecoderState::paste;
        d.started_ms = now;
        d.paste_matched = 0;
        return;
    }
    if (final == 'u' && d.sequence_length > 0 && d.sequence[0] == '?') {
        d.kitty_answered = true; // the terminal speaks the kitty protocol
        return;
    }
    if (final == 'u' && d.kitty_keys) {
        int fields[2] = {1, 1};
        if (parse_fields(d, fields, 2) && fields[1] >= 1 && fields[1] <= 256) {
            // Shift, Alt, Ctrl and Super count; Caps Lock and Num Lock do not.
            finish_kitty_key(d, fields[0], 1 + ((fields[1] - 1) & 0x0F), codes);
        }
        return;
    }
    int first = 1;
    int modifier = 1;
    if (!parse_params(d, first, modifier)) {
        return; // replies, mouse and focus reports, and what no keyboard sends: swallowed
    }
    if (final == '~') {
        put_key(codes, tilde_key(first), modifier);
    } else if (final == 'Z') {
        if (d.sequence_length == 0) {
            put_extended(codes, key_back_tab.plain);
        }
    } else if (first == 1 && final != 'u') {
        put_key(codes, letter_key(final), modifier);
    }
}

void finish_ss3(KeyDecoder& d, uint8_t final, std::vector<uint8_t>& codes) {
    int modifier = 1;
    if (d.sequence_length > 0) {
        int first = 1;
        if (d.overlong || !parse_params(d, first, modifier) || d.sequence_length > 2) {
            return;
        }
        modifier = first; // "ESC O 2 P": the modifier alone
        if (modifier < 1 || modifier > 16) {
            return;
        }
    }
    // The application keypad: Enter and the digits and signs give what the main keys give.
    static constexpr char keypad_finals[] = "pqrstuvwxyjklmnoXM";
    static constexpr char keypad_codes[] = "0123456789*+,-./=\r";
    for (int i = 0; keypad_finals[i] != '\0'; ++i) {
        if (final == static_cast<uint8_t>(keypad_finals[i])) {
            codes.push_back(static_cast<uint8_t>(keypad_codes[i]));
            return;
        }
    }
    put_key(codes, letter_key(final), modifier);
}

// A sequence's second counts from the byte that made it one, so a long ESCDELAY cannot eat it.
void begin_sequence(KeyDecoder& d, DecoderState state, int64_t now) {
    d.state = state;
    d.started_ms = now;
    d.sequence_length = 0;
    d.overlong = false;
}

void store(KeyDecoder& d, uint8_t c) {
    if (d.sequence_length < static_cast<int>(d.sequence.size())) {
        d.sequence[static_cast<size_t>(d.sequence_length++)] = static_cast<char>(c);
    } else {
        d.overlong = true;
    }
}

void take_utf8(KeyDecoder& d, uint8_t c, std::vector<uint8_t>& codes) {
    if (d.utf8_left > 0) {
        if ((c & 0xC0) == 0x80) {
            d.utf8_value = d.utf8_value << 6 | (c & 0x3Fu);
            if (--d.utf8_left == 0) {
                static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
                char32_t v = d.utf8_value;
                bool sound =
                    v >= least[d.utf8_length] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
                int code = sound ? unicode_to_cp437(v) : -1;
                if (code >= 0) {
                    codes.push_back(static_cast<uint8_t>(code));
                }
            }
            return;
        }
        d.utf8_left = 0; // a broken character is dropped; the byte starts afresh
    }
    if ((c & 0xE0) == 0xC0) {
        d.utf8_value = c & 0x1Fu;
        d.utf8_left = 1;
    } else if ((c & 0xF0) == 0xE0) {
        d.utf8_value = c & 0x0Fu;
        d.utf8_left = 2;
    } else if ((c & 0xF8) == 0xF0) {
        d.utf8_value = c & 0x07u;
        d.utf8_left = 3;
    } else {
        return; // a stray continuation byte or no UTF-8 at all
    }
    d.utf8_length = d.utf8_left + 1;
}

// A byte of pasted text. Only the end marker ends the paste; any other escape sequence in it is
// dropped with the controls.
void take_pasted(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    static constexpr char end_marker[] = "\x1b[201~";
    d.started_ms = now; // a paste ends when its bytes stop for a while, marker or not
    if (c == static_cast<uint8_t>(end_marker[d.paste_matched])) {
        if (end_marker[++d.paste_matched] == '\0') {
            d.state = DecoderState::ground;
            d.paste_matched = 0;
            d.utf8_left = 0;
        }
        return;
    }
    if (d.paste_matched > 0) {
        d.paste_matched = c == 0x1B ? 1 : 0; // what came after an ESC is dropped
        return;
    }
    if (c < 0x20 || c == 0x7F) {
        d.utf8_left = 0;
        return; // line breaks, tabs and other controls press nothing
    }
    if (!d.accept_paste) {
        return;
    }
    if (c < 0x80) {
        d.utf8_left = 0;
        codes.push_back(c);
        return;
    }
    if (d.utf8) {
        size_t before = codes.size();
        take_utf8(d, c, codes);
        // 224 reads as the prefix of an extended key: a pasted letter must not become a key.
        if (codes.size() > before && codes.back() == 224) {
            codes.pop_back();
        }
    }
}

void ground(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    if (c >= 0x80) {
        if (d.utf8) {
            take_utf8(d, c, codes);
        }
        return;
    }
    d.utf8_left = 0; // an ASCII byte cuts a character under way short
    switch (c) {
    case esc:
        d.state = DecoderState::escape;
        d.started_ms = now;
        return;
    case 0x7F:
    case 0x08:
        codes.push_back(0x08);
        return;
    case 0x00: // Ctrl+@
        put_extended(codes, 0x03);
        return;
    default:
        codes.push_back(c);
    }
}

void step(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes);

// The byte after an ESC.
void after_escape(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    if (c == '[') {
        begin_sequence(d, DecoderState::csi, now);
    } else if (c == 'O') {
        begin_sequence(d, DecoderState::ss3, now);
    } else if (c == ']' || c == '_' || c == '^') {
        begin_sequence(d, DecoderState::text, now); // a terminal's reply, swallowed whole
    } else if (c == esc) {
        codes.push_back(esc);
        d.started_ms = now; // the second ESC may start a key of its own
    } else if (uint8_t alt = alt_code(c); alt != 0) {
        put_extended(codes, alt);
        d.state = DecoderState::ground;
    } else {
        codes.push_back(esc);
        d.state = DecoderState::ground;
        ground(d, c, now, codes);
    }
}

void in_csi(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    if (d.sequence_length == 0 && !d.overlong && c == '[') {
        d.state = DecoderState::linux_fkey;
    } else if (d.sequence_length == 0 && !d.overlong && c == 'M') {
        d.state = DecoderState::mouse;
        d.skip = 3;
    } else if (c >= 0x20 && c <= 0x3F) {
        store(d, c);
    } else if (c >= 0x40 && c <= 0x7E) {
        d.state = DecoderState::ground;
        finish_csi(d, c, codes, now);
    } else {
        d.state = DecoderState::ground; // a broken sequence: dropped, the byte stands alone
        ground(d, c, now, codes);
    }
}

void in_ss3(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    if (c >= '0' && c <= '9') {
        store(d, c);
    } else if (c >= 0x40 && c <= 0x7E) {
        finish_ss3(d, c, codes);
        d.state = DecoderState::ground;
    } else {
        d.state = DecoderState::ground;
        ground(d, c, now, codes);
    }
}

void in_linux_fkey(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    if (c >= 'A' && c <= 'E') {
        put_key(codes, key_f[c - 'A'], 1);
        d.state = DecoderState::ground;
    } else if (c >= 0x40 && c <= 0x7E) {
        d.state = DecoderState::ground;
    } else {
        d.state = DecoderState::ground;
        ground(d, c, now, codes);
    }
}

void in_text(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    if (d.state == DecoderState::text) {
        if (c == 0x07) { // BEL, like ESC \ below, ends it
            d.state = DecoderState::ground;
        } else if (c == esc) {
            d.state = DecoderState::text_escape;
        }
    } else if (c == '\\') {
        d.state = DecoderState::ground;
    } else { // the string ended unterminated: this ESC begins something new
        d.state = DecoderState::escape;
        d.started_ms = now;
        step(d, c, now, codes);
    }
}

void step(KeyDecoder& d, uint8_t c, int64_t now, std::vector<uint8_t>& codes) {
    switch (d.state) {
    case DecoderState::ground:
        ground(d, c, now, codes);
        return;
    case DecoderState::escape:
        after_escape(d, c, now, codes);
        return;
    case DecoderState::csi:
        in_csi(d, c, now, codes);
        return;
    case DecoderState::ss3:
        in_ss3(d, c, now, codes);
        return;
    case DecoderState::linux_fkey:
        in_linux_fkey(d, c, now, codes);
        return;
    case DecoderState::mouse:
        if (--d.skip == 0) {
            d.state = DecoderState::ground;
        }
        return;
    case DecoderState::paste:
        take_pasted(d, c, now, codes);
        return;
    case DecoderState::text:
    case DecoderState::text_escape:
        in_text(d, c, now, codes);
        return;
    }
}

} // namespace

KeyDecoder make_key_decoder(bool utf8, int escape_delay_ms) {
    KeyDecoder d{};
    d.escape_delay_ms = escape_delay_ms < 0 ? default_escape_delay_ms : escape_delay_ms;
    d.utf8 = utf8;
    d.state = DecoderState::ground;
    return d;
}

int escape_delay_from_environment() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') {
        return default_escape_delay_ms;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 10000) {
        return default_escape_delay_ms;
    }
    return static_cast<int>(value);
}

void decode_time(KeyDecoder& d, int64_t now_ms, std::vector<uint8_t>& codes) {
    int64_t deadline = decoder_deadline(d);
    if (deadline < 0 || now_ms < deadline) {
        return;
    }
    if (d.state == DecoderState::escape) {
        codes.push_back(esc);
    }
    // An unfinished sequence is dropped whole; a paste whose end marker never came ends.
    d.state = DecoderState::ground;
    d.paste_matched = 0;
}

int64_t decoder_deadline(const KeyDecoder& d) {
    switch (d.state) {
    case DecoderState::ground:
        return -1;
    case DecoderState::escape:
        return d.started_ms + d.escape_delay_ms;
    default:
        return d.started_ms + sequence_timeout_ms;
    }
}

void decode_bytes(KeyDecoder& d, const uint8_t* bytes, size_t count, int64_t now_ms,
                  std::vector<uint8_t>& codes) {
    decode_time(d, now_ms, codes);
    for (size_t i = 0; i < count; ++i) {
        step(d, bytes[i], now_ms, codes);
    }
}

} // namespace platform
