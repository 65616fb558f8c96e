/*
 * Writes coloured characters straight into the adapter's visible page, within a text window that
 * bounds positions, wrapping and scrolling. Colours, window and the held wrap live in the one
 * `state`, while the cursor lives in platform::hardware_cursor, in 0-based screen coordinates; the
 * public calls convert to and from 1-based window positions. Output turns each character into a
 * cell, then steps the cursor, and scrolls through new_line once the bottom row is used up.
 */
#include "screen/text_screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pc/adapter.h"
#include "platform/pc/text_buffer.h"
#include "screen/reset.h"

namespace screen {
namespace {

constexpr int16_t default_foreground = 7;

// top <= bottom and left <= right must hold: std::clamp in set_text_position and the sizes worked
// out in scroll depend on it. set_text_window sorts the edges to keep it so.
struct Window {
    int top; // 0-based screen rows and columns, inclusive
    int left;
    int bottom;
    int right;
};

constexpr Window whole_screen = {0, 0, platform::screen_rows - 1, platform::screen_cols - 1};

// wrap_pending means the cursor still stands on the window's last cell, so code that moves the
// cursor or changes the window must also clear it.
struct State {
    int16_t foreground = default_foreground; // 0-31; 16-31 blink
    int background = 0;                      // 0-7
    Window window = whole_screen;
    bool wrap_pending =
        false; // the window's last cell was written; the next character scrolls first
};
State state;

// Colour in the high byte, character in the low. Bit 4 of the foreground moves to bit 7, the blink
// bit: foreground 31 on background 1 gives 0x9F, and 'A' becomes 0x9F41.
uint16_t make_cell(unsigned char c) {
    unsigned attribute = static_cast<unsigned>(state.background & 7) << 4 |
                         static_cast<unsigned>(state.foreground & 15) |
                         ((state.foreground & 16) != 0 ? 0x80u : 0u);
    return static_cast<uint16_t>(attribute << 8 | c);
}

uint16_t& cell(int x, int y) { return platform::visible_buffer()[platform::cell_index(x, y)]; }

void move_cursor(int x, int y) {
    platform::hardware_cursor.x = static_cast<int16_t>(x);
    platform::hardware_cursor.y = static_cast<int16_t>(y);
}

// Moves the window's rows by `lines` (up when positive) a row segment at a time, the page looked
// up once: the lines that come in are blanks in the current colours.
void scroll(int lines) {
    const Window& w = state.window;
    int height = w.bottom - w.top + 1;
    // Scrolling by the height or more leaves no row to copy, so the whole window is just blanked.
    int n = std::min(std::abs(lines), height);
    if (n == 0) {
        return;
    }
    uint16_t blank = make_cell(' ');
    uint16_t* page = platform::visible_buffer().data();
    int left = w.left;
    auto row = [page, left](int y) { return page + platform::cell_index(left, y); };
    auto width = static_cast<size_t>(w.right - w.left + 1);
    if (lines > 0) {
        // Top row first, so each source row is read before it is overwritten; scrolling down has
        // to go from the bottom row for the same reason.
        for (int y = w.top; y + n <= w.bottom; ++y) {
            std::copy_n(row(y + n), width, row(y));
        }
        for (int y = w.bottom - n + 1; y <= w.bottom; ++y) {
            std::fill_n(row(y), width, blank);
        }
    } else {
        for (int y = w.bottom; y - n >= w.top; --y) {
            std::copy_n(row(y - n), width, row(y));
        }
        for (int y = w.top; y < w.top + n; ++y) {
            std::fill_n(row(y), width, blank);
        }
    }
}

void new_line() {
    int y = platform::hardware_cursor.y;
    // A cursor below the window also counts as at the bottom, and is brought back to the last row.
    if (y >= state.window.bottom) {
        scroll(1);
        y = state.window.bottom;
    } else {
        ++y;
    }
    move_cursor(state.window.left, y);
}

} // namespace

void reset() { state = {}; }

void set_text_position(int16_t row, int16_t column) {
    // With a window of rows 4 to 9, row 1 gives 4, and row 9 gives 12, clamped to 9.
    int y = std::clamp(state.window.top + row - 1, state.window.top, state.window.bottom);
    int x = std::clamp(state.window.left + column - 1, state.window.left, state.window.right);
    move_cursor(x, y);
    state.wrap_pending = false;
}

TextPosition get_text_position() {
    return {.row = static_cast<int16_t>(platform::hardware_cursor.y - state.window.top + 1),
            .column = static_cast<int16_t>(platform::hardware_cursor.x - state.window.left + 1)};
}

CursorState get_cursor_state() {
    return {.position = get_text_position(), .wrap_held = state.wrap_pending};
}

void set_cursor_state(CursorState cursor) {
    // Has to come first: it clears wrap_pending, and the test below needs the clamped position.
    set_text_position(cursor.position.row, cursor.position.column);
    state.wrap_pending = cursor.wrap_held && platform::hardware_cursor.x == state.window.right &&
                         platform::hardware_cursor.y == state.window.bottom;
}

void output_text(const char* text) {
    if (text == nullptr) {
        return;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        // The wrap held back at the window's last cell happens first, whatever comes next, so
        // that cell ends up like every other right-edge cell, only later.
        if (state.wrap_pending) {
            state.wrap_pending = false;
            // A "\n" arriving here moves twice, once for the held wrap and once for itself, as it
            // would after any full line.
            new_line();
        }
        if (*p == '\n') {
            new_line();
            continue;
        }
        int x = platform::hardware_cursor.x;
        int y = platform::hardware_cursor.y;
        cell(x, y) = make_cell(static_cast<unsigned char>(*p));
        if (x < state.window.right) {
            move_cursor(x + 1, y);
        } else if (y < state.window.bottom) {
            move_cursor(state.window.left, y + 1);
        } else {
            // The cursor stays on the cell just written.
            state.wrap_pending = true;
        }
    }
}

void set_text_color(int16_t colour) { state.foreground = static_cast<int16_t>(colour & 31); }

void set_background_color(int32_t colour) { state.background = static_cast<int>(colour & 7); }

void set_text_window(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    int t = std::clamp<int>(top, 1, platform::screen_rows) - 1;
    int b = std::clamp<int>(bottom, 1, platform::screen_rows) - 1;
    int l = std::clamp<int>(left, 1, platform::screen_cols) - 1;
    int r = std::clamp<int>(right, 1, platform::screen_cols) - 1;
    // Edges given in reverse are swapped: top 10 and bottom 5 give rows 4 to 9.
    state.window = {std::min(t, b), std::min(l, r), std::max(t, b), std::max(l, r)};
    move_cursor(state.window.left, state.window.top);
    state.wrap_pending = false;
}

// The cursor and a held wrap stay as they are; only the cells move.
void scroll_text_window(int16_t lines) { scroll(lines); }

int16_t display_cursor(int16_t show) {
    int16_t previous = platform::hardware_cursor.visible ? 1 : 0;
    platform::hardware_cursor.visible = show != 0;
    return previous;
}

void get_video_config(VideoConfig* config) {
    config->mode = platform::adapter_mode();
    config->rows = platform::screen_rows;
    config->columns = platform::screen_cols;
}

int16_t set_video_mode(int16_t mode) {
    if (!platform::adapter_set_mode(mode)) {
        return 0;
    }
    // Done after the switch, so the page cleared is the new mode's. Colours and cursor visibility
    // carry over.
    platform::visible_buffer() = platform::blank_buffer();
    state.window = whole_screen;
    state.wrap_pending = false;
    move_cursor(0, 0);
    return 1;
}

} // namespace screen
