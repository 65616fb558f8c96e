#pragma once
// The renderer: from the picture a terminal shows and the emulated screen to be shown, the bytes
// that make the terminal show it. Pure: no I/O and no state of its own, so tests can compare the
// bytes, or feed them to a terminal emulator.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/text_buffer.h"
#include "platform/terminal/terminal_traits.h"

namespace platform {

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
    TextBuffer cells;   // the emulated cells on show (where the layout is `screen`)
    bool cells_unknown; // the cells on show are not `cells`: every cell is drawn next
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

// The notice a terminal of columns x rows gets when drawn cells would be cut off, in one line,
// and broken into lines that fit `columns` (at least 20 keeps every word whole).
std::string small_terminal_notice(int columns, int rows);
std::vector<std::string> small_terminal_notice_lines(int columns, int rows);

// The VGA palette, 0xRRGGBB by PC colour.
uint32_t vga_rgb(int pc_colour);

// The ANSI colour index (0-7) of PC colour 0-7: red and blue swap places.
int ansi_index(int pc_colour);

} // namespace platform
