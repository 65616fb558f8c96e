#pragma once
// The scroll search: where rows of the picture on show come back shifted in the next frame (a
// list scrolling in its box, windows moving), the block of rows whose scroll saves most, and the
// scroll itself.

#include <cstdint>
#include <string>

#include "platform/terminal/render/terminal_state.h"

namespace platform::rendering {

// The rows [top, bottom] the terminal is to scroll by `lines` (positive: up), in the columns
// [left, right] (a rectangle where these are not the screen's edges); none where `lines` is 0.
struct Scroll {
    int top = 0;
    int bottom = -1;
    int lines = 0;
    int gain = 0; // cells no longer to be sent, less what the scroll costs
    int left = 0;
    int right = screen_cols - 1;
    bool operator==(const Scroll&) const = default;
};

// Whether the scroll moves only some columns of its rows.
inline bool is_rectangle(const Scroll& scroll) {
    return scroll.left > 0 || scroll.right < screen_cols - 1;
}

// The cell a scroll brings in with the pen as it stands, where the terminal erases in its
// background; 0 where it cannot be known.
uint16_t scrolled_in_cell(const TerminalState& shown);

// The scroll of a block of the first `view_rows` rows that saves most in taking the terminal
// from `shown` to `next`, the lines scrolled in showing `scrolled_in`; no scroll where none
// saves anything (or fewer than three rows changed). `rectangles`: a block of only the columns
// that change may scroll too (the terminal takes left and right margins), and `of_whole_rows`,
// where given, gets the best scroll of whole rows found on the way.
Scroll find_scroll(const ScreenFrame& next, const TerminalState& shown, int view_rows,
                   uint16_t scrolled_in, bool rectangles, Scroll* of_whole_rows = nullptr);

// Before a scroll, sets the background the lines scrolled in take to the one most of their
// blanks in the next frame have, so that those need not be sent again.
void set_scroll_background(const ScreenFrame& next, const Scroll& scroll, TerminalState& shown,
                           std::string& out);

// Scrolls the rows of `scroll` on the terminal and in what `shown` knows of it. The region stays
// set for the next scroll of the same block; a full redraw and the way out reset it.
void apply_scroll(const Scroll& scroll, uint16_t scrolled_in, TerminalState& shown,
                  std::string& out);

} // namespace platform::rendering
