// SPDX-License-Identifier: MIT
#pragma once
// The ten text screen services. Positions are 1-based, row first, relative to the text window;
// callers set positions only while the window is the whole screen. Output goes into the page of
// the adapter's current mode, each cell with the attribute background * 16 + foreground.

#include <cstdint>

namespace screen {

// What get_video_config reports; callers read only `mode`.
struct VideoConfig {
    int16_t mode;
    int16_t rows;
    int16_t columns;
};

struct TextPosition {
    int16_t row;    // 1-based
    int16_t column; // 1-based
};

// Moves the cursor; a value outside the window is clamped to its edge.
void set_text_position(int16_t row, int16_t column);
TextPosition get_text_position();

// The cursor's whole state: its position, and whether the wrap after the window's last cell is
// held (see output_text). An operation that must leave the cursor as it found it keeps this and
// gives it back, so the next character still wraps where it would have.
struct CursorState {
    TextPosition position;
    bool wrap_held;
};
CursorState get_cursor_state();
// Moves the cursor as set_text_position does; the wrap is held again only when the position is
// the window's last cell.
void set_cursor_state(CursorState state);

// Writes `text` from the cursor in the current colours, the cursor moving a column per character.
// "\n" goes to the first column of the next window line. Reaching the window's right edge wraps to
// the next line; below the last line the window scrolls up. Writing the window's very last cell
// does not scroll: the wrap waits for the next character ("\n" included), which scrolls first.
// A null `text` writes nothing.
void output_text(const char* text);

// 0-15; 16-31 are 0-15 blinking.
void set_text_color(int16_t colour);
// 0-7: background of later output and of lines scrolled in.
void set_background_color(int32_t colour);

// 1-based screen rows and columns, inclusive; clamped to the screen. The cursor goes to the
// window's top left.
void set_text_window(int16_t top, int16_t left, int16_t bottom, int16_t right);
// 1: contents move up a line, a blank line in the current colours comes in at the bottom;
// -1: down, the blank line at the top. Larger magnitudes move that many lines.
void scroll_text_window(int16_t lines);

// Nonzero shows the cursor, 0 hides it; returns the previous state (1 shown, 0 hidden).
int16_t display_cursor(int16_t show);

void get_video_config(VideoConfig* config);
// 3, 2, 7 text modes; 18, 16, 4, 8 graphics. Nonzero when set (the new page is cleared, the cursor
// goes home, the window becomes the whole screen); 0 when the adapter lacks it, nothing changed.
int16_t set_video_mode(int16_t mode);

} // namespace screen
