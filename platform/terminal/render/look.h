#pragma once
// How one emulated cell looks on a terminal of given traits: the glyph, the DEC letter that draws
// it in one byte, and the rendition, after the rule that keeps a colourless picture readable.

#include <cstdint>

#include "platform/terminal/render/terminal_state.h"
#include "platform/terminal/terminal_traits.h"

namespace platform::rendering {

// How one cell looks on the terminal. Two cells with equal looks cannot be told apart, so a
// cell whose look did not change is not sent.
struct Look {
    uint16_t glyph; // UTF-8: the CP437 code (0 as 32); otherwise the byte, 0x100 for DEC
    char dec;       // UTF-8: the DEC letter that draws the same glyph in one byte, or 0
    Pen pen;        // for a blank: the foreground and bold are -1 and false, they do not show
    bool blank;     // a space: its foreground does not show (an underline would)
    // A blank's own foreground and bold: set along with an SGR that goes out anyway, so the
    // text after the blank is likely to need none. Not part of the look.
    int8_t carried_fg;
    bool carried_bold;
    // A glyph this terminal shows as something else while the DEC line set is selected, so
    // sent only with G0 back to ASCII (see TerminalTraits::line_set_letters and
    // line_set_takes_low_byte).
    bool line_set_letter;
    bool operator==(const Look& other) const {
        return glyph == other.glyph && pen == other.pen && blank == other.blank;
    }
};

Look look_of(uint16_t cell, const TerminalTraits& traits);

// Whether the glyph (outside UTF-8) is a letter of the DEC line-drawing set.
inline bool dec_of(const Look& look) { return (look.glyph & 0x100) != 0; }

// A glyph that means something else in the DEC line-drawing set.
inline bool is_dec_letter(const Look& look) { return look.line_set_letter; }

} // namespace platform::rendering
