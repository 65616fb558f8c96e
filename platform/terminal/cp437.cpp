/*
 * Translates code page 437 bytes into what a terminal can show, and typed Unicode characters back
 * into such bytes. On the way out a byte becomes either UTF-8, by way of its Unicode character, or
 * a single fallback byte with a flag that says whether it belongs to the DEC line-drawing set.
 * Both ways out use a table for codes 0-31 and another for 127-255, while 32-126 stand for
 * themselves. The way back searches the upper Unicode table. The tables are constant, so calls
 * share no changing state and need no order.
 */
#include "platform/terminal/cp437.h"

#include <array>
#include <cstddef>

namespace platform {
namespace {

// Codes 0-31, then 127-255; 32-126 are ASCII.
constexpr std::array<char32_t, 32> low_symbols = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Code c is at index c - 127, so the full block, 219, is element 92.
constexpr std::array<char32_t, 129> high_symbols = {
    0x2302,                                                         // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // 248
};

// Stand-ins without Unicode: ASCII, or a DEC line-drawing letter (upper case marks those:
// see fallback_table below). Codes 0-31, then 127-255.
constexpr char low_fallback[] = " oo*`**~#o#**dd*><|!PS_|^v><L-^v";
// The pieces join into one string indexed by code - 127; a character added or dropped shifts every
// code after it.
constexpr char high_fallback[] = "^"                                // 127
                                 "CueaaaaceeeiiiAAEaAooouuyOUc}YPf" // 128-159
                                 "aiounNao?--?"
                                 "?!<>"                              // 160-175
                                 "AAAXUUUKKUXKJJJKMVWTQNTTMLVWTQNV"  // 176-207
                                 "VWWMMLLNNJL#####"                  // 208-223
                                 "aBG{SsutFOOd8fen=GZY()/~F~~vn2# "; // 224-255

// Holds only for upper-case input, so is_dec_marker must have accepted the character first: 'X'
// gives 'x', the DEC vertical line.
constexpr char dec_letter(char stand_in) { return static_cast<char>(stand_in - 'A' + 'a'); }

// The upper-case letters of the high table that stand for DEC line-drawing letters: lines,
// corners and tees, the shade (A: a), and the degree, plus-minus and comparison signs.
constexpr bool is_dec_marker(char c, int code) {
    // The code has to be checked as well as the letter, since capitals elsewhere are plain ASCII:
    // 'G' at 226 stays G, but at 241 it becomes the DEC 'g'.
    if (code >= 176 && code <= 218) {
        return c >= 'A' && c <= 'X';
    }
    return (code == 241 && c == 'G') || (code == 242 && c == 'Z') || (code == 243 && c == 'Y') ||
           (code == 248 && c == 'F');
}

} // namespace

char32_t cp437_to_unicode(uint8_t code) {
    if (code < 32) {
        return low_symbols[code];
    }
    if (code < 127) {
        return code;
    }
    return high_symbols[static_cast<size_t>(code - 127)];
}

// Needs room for three bytes in `out`, adds no terminating null and returns the length. Three are
// enough because every table entry lies below 0x10000: code 219 is U+2588 and gives E2 96 88.
int cp437_to_utf8(uint8_t code, char* out) {
    char32_t c = cp437_to_unicode(code);
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

FallbackGlyph cp437_fallback(uint8_t code) {
    if (code < 32) {
        char c = low_fallback[code];
        // The diamond (4) and the bullet (7) exist in the DEC set; the rest are ASCII.
        if (code == 4 || code == 7) {
            return {.byte = c, .dec_graphics = true};
        }
        return {.byte = c, .dec_graphics = false};
    }
    if (code < 127) {
        return {.byte = static_cast<char>(code), .dec_graphics = false};
    }
    char c = high_fallback[code - 127];
    if (is_dec_marker(c, code)) {
        return {.byte = dec_letter(c), .dec_graphics = true};
    }
    // Their table bytes, '}' and '{', are already the DEC codes and must not go through
    // dec_letter.
    if (code == 156 || code == 227) { // pound sign and pi are in the DEC set
        return {.byte = c, .dec_graphics = true};
    }
    // The table has '~' here too, but only the flag makes it a dot; 247 keeps its '~' as ASCII.
    if (code == 249 || code == 250) { // the centred dots
        return {.byte = '~', .dec_graphics = true};
    }
    return {.byte = c, .dec_graphics = false};
}

// Gives -1 for ASCII too, so a caller must handle those characters itself before asking.
int unicode_to_cp437(char32_t character) {
    if (character < 0x80) {
        return -1;
    }
    // Starting at 128 leaves out code 127 and the low symbols, so U+2665 gives -1 although code 3
    // shows it; U+00E9 is found at 130.
    for (int code = 128; code < 256; ++code) {
        if (high_symbols[static_cast<size_t>(code - 127)] == character) {
            return code;
        }
    }
    return -1;
}

} // namespace platform
