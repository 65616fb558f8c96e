#pragma once
// What the keys a terminal sends mean on the PC: the DOS scan codes of the cursor, editing and
// function keys alone and with Shift, Ctrl and Alt, the Alt codes of the letter keys, and the
// legacy CSI and SS3 forms of those keys. The codes of the keys are the KeyCodes below; which
// sequence gives which key is a table of rows in dos_keys.cpp (by the number of ESC [ n ~, by the
// final byte, by the Alt run): a new key is a row there.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/terminal/keys/input_event.h"

namespace platform {

// The DOS scan codes of a key alone and with Shift, Ctrl and Alt; 0 where the PC has none (the
// key alone is given then).
struct KeyCodes {
    uint8_t plain;
    uint8_t shift;
    uint8_t ctrl;
    uint8_t alt;
};

inline constexpr KeyCodes key_up = {0x48, 0, 0x8D, 0x98};
inline constexpr KeyCodes key_down = {0x50, 0, 0x91, 0xA0};
inline constexpr KeyCodes key_right = {0x4D, 0, 0x74, 0x9D};
inline constexpr KeyCodes key_left = {0x4B, 0, 0x73, 0x9B};
inline constexpr KeyCodes key_home = {0x47, 0, 0x77, 0x97};
inline constexpr KeyCodes key_end = {0x4F, 0, 0x75, 0x9F};
inline constexpr KeyCodes key_page_up = {0x49, 0, 0x84, 0x99};
inline constexpr KeyCodes key_page_down = {0x51, 0, 0x76, 0xA1};
inline constexpr KeyCodes key_insert = {0x52, 0, 0x92, 0xA2};
inline constexpr KeyCodes key_delete = {0x53, 0, 0x93, 0xA3};
inline constexpr KeyCodes key_centre = {0x4C, 0, 0x8F, 0}; // keypad 5
inline constexpr uint8_t scan_back_tab = 0x0F;             // Shift+Tab
inline constexpr uint8_t scan_ctrl_at = 0x03;              // Ctrl+@
inline constexpr uint8_t scan_alt_backspace = 0x0E;

// A key as the terminal's own entry in the terminal database spells it (or the family table,
// where the terminal sends what its entry does not say): the whole sequence it sends, from its
// ESC, and the key's scan code. Where the sequence means another key in the built-in reading
// (st's Delete is ESC [ P, F1 elsewhere), this word stands.
struct EntryKey {
    std::array<char, 15> bytes{};
    uint8_t size = 0;
    uint8_t scan = 0;
    bool operator==(const EntryKey&) const = default;
};
using EntryKeys = std::array<EntryKey, 24>;

// The scan code of the key whose entry spells `sequence`; 0 for none.
uint8_t entry_key(const EntryKeys& keys, std::string_view sequence);

// The code of `key` under xterm modifier parameter `modifier` (1 + Shift 1, Alt 2, Ctrl 4,
// Meta 8): Alt before Ctrl before Shift, and the key alone where the PC has no such code. A key
// with no code at all (plain 0) gives nothing.
void put_key(InputEvents& events, const KeyCodes& key, int modifier);

// The DOS Alt code of the key after an ESC (or pressed with Alt); 0 for none.
uint8_t alt_code(uint8_t c);

// ESC [ `params` `final`: a cursor, editing or function key, with or without a modifier. What
// no keyboard sends (replies, reports, private markers, numbers out of range) gives nothing.
void put_csi_key(std::string_view params, uint8_t final, InputEvents& events);

// ESC O `params` `final` (params: digits only): the cursor keys, F1-F4 and the application
// keypad, whose Enter, digits and signs give what the main keys give.
void put_ss3_key(std::string_view params, uint8_t final, InputEvents& events);

// ESC [ [ `final`: the Linux console's F1-F5 ('A' to 'E'); anything else gives nothing.
void put_linux_console_key(uint8_t final, InputEvents& events);

} // namespace platform
