#pragma once
// The renderer: from the picture a terminal shows and the emulated screen to be shown, the bytes
// that make the terminal show it. Pure: no I/O and no state of its own, so tests can compare the
// bytes, or feed them to a terminal emulator.

#include <cstdint>
#include <string>

#include "platform/pc/text_buffer.h"

namespace platform {

enum class ColourProfile : uint8_t {
    sixteen,     // foregrounds as SGR 30-37 and 90-97, backgrounds 40-47
    eight_bold,  // bright foregrounds as bold with 30-37 (the Linux console)
    true_colour, // the exact VGA palette through SGR 38;2 and 48;2
    monochrome,  // the mode 7 attribute rules: bright, underline, reverse, invisible; no colour
};

struct TerminalTraits {
    int columns; // the terminal's size in cells
    int rows;
    bool utf8; // glyphs as UTF-8; otherwise 7-bit ASCII and the DEC line-drawing set
    ColourProfile colours;
    // What the terminal can be trusted with beyond cursor moves and SGR; each left off is done
    // the plain way (rows repainted, blanks written as spaces, glyphs one by one).
    bool scroll_region = false;    // DECSTBM with SU/SD moves whole rows; DECSTBM homes the cursor
    bool background_erase = false; // EL, ECH and scrolled-in lines take the SGR background
    bool erase_chars = false;      // ECH (CSI n X)
    bool repeat = false;           // REP (CSI n b) repeats the glyph just written
    // In UTF-8, G0 as the DEC line-drawing set (ESC ( 0) shows the very glyphs of the single
    // lines, the medium shade and the signs it holds.
    bool dec_graphics_in_utf8 = false;
    bool operator==(const TerminalTraits&) const = default;
};

// What is to be shown: the visible page and the hardware cursor (0-based, column first).
struct ScreenFrame {
    TextBuffer cells;
    HardwareCursor cursor;
};

// A terminal rendition: the SGR state the renderer last left the terminal in.
struct Pen {
    int8_t fg; // PC colour 0-15 (0-7 with `bold` in the eight-colour profile); -1: default
    int8_t bg; // PC colour 0-7; -1: the terminal's default
    bool bold;
    bool underline;
    bool reverse;
    bool blink;
    bool operator==(const Pen&) const = default;
};

enum class Layout : uint8_t {
    screen, // the emulated screen at the top left (in a small terminal, the part that fits)
    notice, // a one-line notice that the terminal is too small
};

// What the terminal shows, as far as the renderer knows; render keeps it up to date.
struct TerminalState {
    bool valid;            // false: unknown; the next render clears the terminal, then draws
    TerminalTraits traits; // what the picture was drawn for: a change redraws in full
    Layout layout;
    TextBuffer cells; // the emulated cells on show (where the layout is `screen`)
    Pen pen;
    bool dec_graphics; // G0 is the DEC line-drawing set
    // The text sent since the last control byte holds a character beyond ASCII. Some
    // terminals (libvterm) decode the rest of such a run of text as UTF-8, past G0: a
    // line-drawing letter after one needs the run broken first.
    bool after_utf8;
    int cursor_x; // the terminal's cursor, 0-based; -1: not known
    int cursor_y;
    bool cursor_visible;
};

// A terminal about which nothing is known but that its cursor is hidden and G0 is ASCII: what
// the session's opening sequence leaves.
TerminalState unknown_terminal();

// Appends to `out` the bytes that take the terminal from `shown` to `next` on a terminal of
// `traits`, and updates `shown`. Only cells whose look changes are sent (a blank shows no
// foreground); nothing at all when nothing changed. The only C0 bytes produced are ESC and the
// cursor moves CR, LF (never where it would scroll) and BS.
void render(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown,
            std::string& out);

// The notice a terminal of columns x rows gets when drawn cells would be cut off.
std::string small_terminal_notice(int columns, int rows);

// The VGA palette, 0xRRGGBB by PC colour.
uint32_t vga_rgb(int pc_colour);

// The ANSI colour index (0-7) of PC colour 0-7: red and blue swap places.
int ansi_index(int pc_colour);

} // namespace platform
