#pragma once
// The bottom of the renderer: what is to be shown, what the terminal shows as far as the
// renderer knows, and the PC's palette. Every part of the renderer builds on these.

#include <array>
#include <cstdint>

#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "platform/terminal/terminal_traits.h"

namespace platform {

// What is to be shown: the visible page, the hardware cursor (0-based, column first) and the
// point of attention, where the terminal's cursor is left while the hardware cursor is hidden.
struct ScreenFrame {
    TextBuffer cells;
    HardwareCursor cursor;
    ScreenPoint attention{};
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

// The terminal's default rendition.
constexpr Pen default_pen = {
    .fg = -1, .bg = -1, .bold = false, .underline = false, .reverse = false, .blink = false};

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
    // The scroll region set on the terminal, rows 0-based: kept between scrolls of the same
    // block. `region_top` -1: the whole screen; `region_bottom` < `region_top` otherwise: not
    // known (a write of one failed), to be reset before it matters.
    int region_top;
    int region_bottom;
};

// Whether the terminal's scroll region may be other than the whole screen.
inline bool region_set(const TerminalState& shown) { return shown.region_top >= 0; }

// After bytes that may not all have reached the terminal: its scroll region is not known.
inline void forget_region(TerminalState& shown) {
    shown.region_top = 0;
    shown.region_bottom = -1;
}

// After bytes a terminal might show as one character where its cursor stands, the cursor put
// back where it was: the cell there is drawn again by the next render (all of them where the
// cursor's place is not known).
inline void forget_cell_at_cursor(TerminalState& shown) {
    if (shown.layout != Layout::screen) {
        shown.valid = false;
    } else if (shown.cursor_x >= 0 && shown.cursor_x < screen_cols && shown.cursor_y >= 0 &&
               shown.cursor_y < screen_rows) {
        // Any other cell than the one drawn there: the blink bit turned over.
        shown.cells[static_cast<size_t>(shown.cursor_y * screen_cols + shown.cursor_x)] ^= 0x8000;
    } else {
        shown.cells_unknown = true;
    }
}

// A terminal about which nothing is known but that its cursor is hidden and G0 is ASCII: what
// the session's opening sequence leaves.
TerminalState unknown_terminal();

// The VGA palette, 0xRRGGBB by PC colour.
constexpr std::array<uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The ANSI colour index (0-7) of PC colour 0-7: red and blue swap places.
constexpr int ansi_index(int pc_colour) {
    return (pc_colour & 2) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2);
}

// Row y of a page of cells.
inline const uint16_t* row_of(const TextBuffer& cells, int y) {
    return &cells[static_cast<size_t>(y * screen_cols)];
}

} // namespace platform
