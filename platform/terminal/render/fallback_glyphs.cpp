#include "platform/terminal/render/fallback_glyphs.h"

namespace platform {
namespace {

// Stand-ins without Unicode: ASCII, or a DEC line-drawing letter (upper case marks those:
// see fallback_table below). Codes 0-31, then 127-255.
constexpr char low_fallback[] = " oo*`**~#o#**dd*><|!PS_|^v><L-^v";
constexpr char high_fallback[] = "^"                                // 127
                                 "CueaaaaceeeiiiAAEaAooouuyOUc}YPf" // 128-159
                                 "aiounNao?--?"
                                 "?!<>"                              // 160-175
                                 "AAAXUUUKKUXKJJJKMVWTQNTTMLVWTQNV"  // 176-207
                                 "VWWMMLLNNJL#####"                  // 208-223
                                 "aBG{SsutFOOd8fen=GZY()/~F~~vn2# "; // 224-255

constexpr char dec_letter(char stand_in) { return static_cast<char>(stand_in - 'A' + 'a'); }

// The upper-case letters of the high table that stand for DEC line-drawing letters: lines,
// corners and tees, the shade (A: a), and the degree, plus-minus and comparison signs.
constexpr bool is_dec_marker(char c, int code) {
    if (code >= 176 && code <= 218) {
        return c >= 'A' && c <= 'X';
    }
    return (code == 241 && c == 'G') || (code == 242 && c == 'Z') || (code == 243 && c == 'Y') ||
           (code == 248 && c == 'F');
}

} // namespace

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
    if (code == 156 || code == 227) { // pound sign and pi are in the DEC set
        return {.byte = c, .dec_graphics = true};
    }
    if (code == 249 || code == 250) { // the centred dots
        return {.byte = '~', .dec_graphics = true};
    }
    return {.byte = c, .dec_graphics = false};
}

} // namespace platform
