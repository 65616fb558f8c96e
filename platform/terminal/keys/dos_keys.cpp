#include "platform/terminal/keys/dos_keys.h"

#include <cstddef>
#include <string_view>

namespace platform {
namespace {

constexpr KeyCodes key_f[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C}};
constexpr KeyCodes no_key = {0, 0, 0, 0};

constexpr KeyCodes shifted(const KeyCodes& key) { return {key.shift, 0, 0, 0}; }

// "ESC [ n ~": the key of each n.
struct TildeRow {
    int n;
    KeyCodes key;
};

constexpr TildeRow tilde_keys[] = {
    {1, key_home},
    {7, key_home},
    {2, key_insert},
    {3, key_delete},
    {4, key_end},
    {8, key_end},
    {5, key_page_up},
    {6, key_page_down},
    {11, key_f[0]},
    {12, key_f[1]},
    {13, key_f[2]},
    {14, key_f[3]},
    {15, key_f[4]},
    {17, key_f[5]},
    {18, key_f[6]},
    {19, key_f[7]},
    {20, key_f[8]},
    {21, key_f[9]},
    {23, key_f[10]},
    {24, key_f[11]},
    // The Linux console's and rxvt's Shift+F3 to Shift+F10.
    {25, shifted(key_f[2])},
    {26, shifted(key_f[3])},
    {28, shifted(key_f[4])},
    {29, shifted(key_f[5])},
    {31, shifted(key_f[6])},
    {32, shifted(key_f[7])},
    {33, shifted(key_f[8])},
    {34, shifted(key_f[9])},
};

// A final byte that names a key by itself (CSI and SS3 forms alike).
struct LetterRow {
    uint8_t final;
    KeyCodes key;
};

constexpr LetterRow letter_keys[] = {
    {'A', key_up},   {'B', key_down}, {'C', key_right},  {'D', key_left},
    {'H', key_home}, {'F', key_end},  {'E', key_centre}, {'G', key_centre},
    {'P', key_f[0]}, {'Q', key_f[1]}, {'R', key_f[2]},   {'S', key_f[3]},
};

// The Alt codes: each character of `keys` has `first` plus its place in the run (the PC numbers
// the keys of a keyboard row one after another).
struct AltRun {
    std::string_view keys;
    uint8_t first;
};

constexpr AltRun alt_runs[] = {
    {"qwertyuiop", 0x10},
    {"asdfghjkl", 0x1E},
    {"zxcvbnm", 0x2C},
    {"123456789", 0x78},
    {"0-=", 0x81},
    {"\t", scan_back_tab}, // Esc Tab is the Linux console's Shift+Tab
    {"\x7f", scan_alt_backspace},
    {"\b", scan_alt_backspace},
    {"\r", 0x1C},
};

// The application keypad's SS3 finals and the character of the main key each stands for.
constexpr std::string_view keypad_finals = "pqrstuvwxyjklmnoXM";
constexpr std::string_view keypad_codes = "0123456789*+,-./=\r";

template <typename Row, typename Key, size_t n>
constexpr bool unique_keys(const Row (&rows)[n], Key Row::*key) {
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (rows[i].*key == rows[j].*key) {
                return false;
            }
        }
    }
    return true;
}
static_assert(unique_keys(tilde_keys, &TildeRow::n), "a tilde number with two keys");
static_assert(unique_keys(letter_keys, &LetterRow::final), "a final byte with two keys");
static_assert(keypad_finals.size() == keypad_codes.size(), "a keypad final without its code");

KeyCodes tilde_key(int n) {
    for (const TildeRow& row : tilde_keys) {
        if (row.n == n) {
            return row.key;
        }
    }
    return no_key;
}

KeyCodes letter_key(uint8_t final) {
    for (const LetterRow& row : letter_keys) {
        if (row.final == final) {
            return row.key;
        }
    }
    return no_key;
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

uint8_t entry_key(const EntryKeys& keys, std::string_view sequence) {
    for (const EntryKey& key : keys) {
        if (key.size > 0 && sequence == std::string_view(key.bytes.data(), key.size)) {
            return key.scan;
        }
    }
    return 0;
}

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
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<uint8_t>(c - 'A' + 'a');
    }
    for (const AltRun& run : alt_runs) {
        if (size_t at = run.keys.find(static_cast<char>(c)); at != std::string_view::npos) {
            return static_cast<uint8_t>(run.first + at);
        }
    }
    return 0;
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
    if (size_t at = keypad_finals.find(static_cast<char>(final)); at != std::string_view::npos) {
        put_code(events, static_cast<uint8_t>(keypad_codes[at]));
        return;
    }
    put_key(events, letter_key(final), modifier);
}

void put_linux_console_key(uint8_t final, InputEvents& events) {
    if (final >= 'A' && final <= 'E') {
        put_key(events, key_f[final - 'A'], 1);
    }
}

} // namespace platform
