#pragma once
// The PC's two text pages and its hardware cursor, rebuilt in memory.
//
// A cell:   15  14 13 12  11 10 9 8  7 6 5 4 3 2 1 0
//          +-----+--------+----------+----------------+
//          |blink|  back  |   fore   | character (437)|
//          +-----+--------+----------+----------------+
// Cell (x, y), 0-based column first, is element y * 80 + x.

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;
constexpr int screen_cells = screen_cols * screen_rows;
constexpr uint16_t blank_cell = 0x0720; // space, light grey on black

// Where cell (x, y), 0-based column first, lies in a TextBuffer.
constexpr size_t cell_index(int x, int y) { return static_cast<size_t>(y * screen_cols + x); }

using TextBuffer = std::array<uint16_t, screen_cells>;

constexpr TextBuffer blank_buffer() {
    TextBuffer cells{};
    cells.fill(blank_cell);
    return cells;
}

// The hardware cursor: 0-based cell, column first; the text screen services move it.
struct HardwareCursor {
    int16_t x;
    int16_t y;
    bool visible;
};

// The two pages and the cursor.
extern TextBuffer mono_buffer;   // what segment B000h held: shown in mode 7
extern TextBuffer colour_buffer; // what segment B800h held: shown in every other mode
extern HardwareCursor hardware_cursor;

// Puts both pages and the cursor back as the machine starts: blank pages, the cursor top left
// and shown.
void reset_text_pages();

// The page the adapter shows in its current mode.
TextBuffer& visible_buffer();

} // namespace platform
