#pragma once
// The screen's geometry as the toolkit's operations share it: its edges, where a centred run of
// cells starts, how a box is kept on the screen, the longest texts a line holds, and the narrowing
// to the 16-bit coordinates of the toolkit's interface. Not part of the toolkit's interface.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/pc/text_buffer.h"
#include "toolkit/toolkit.h"

namespace toolkit::internal {

constexpr int last_column = platform::screen_cols - 1;
constexpr int last_row = platform::screen_rows - 1;

// A drawn line of text holds at most 79 characters and its NUL.
constexpr size_t line_size = 80;
// A whole row of cells and its NUL: frames and blank bodies may span all 80 columns.
constexpr size_t row_size = platform::screen_cols + 1;

// The widest window bodies a line of text fills: one line without a frame, two columns fewer
// with one.
constexpr int widest_bare_body = static_cast<int>(line_size) - 1;
constexpr int widest_framed_body = widest_bare_body - 2;
// How far a window's frame and shadow reach beyond its body on each side: a frame one cell all
// round, a shadow one cell more on the right and below.
struct Reach {
    int left, top, right, bottom;
};
constexpr Reach reach_of(bool framed, bool shadowed) {
    int frame = framed ? 1 : 0;
    int shade = shadowed ? 1 : 0;
    return {.left = frame, .top = frame, .right = frame + shade, .bottom = frame + shade};
}
// A framed window with a shadow: the frame on the left and above, frame and shadow on the right
// and below.
constexpr int frame_reach = reach_of(true, true).left;
constexpr int shadowed_frame_reach = reach_of(true, true).right;
// The widest body that still has a frame on either side and a shadow right of it on the screen.
constexpr int widest_shadowed_framed_body =
    platform::screen_cols - frame_reach - shadowed_frame_reach;

// The longest item or title a menu shows: its body line is a blank, the text and a blank.
constexpr int longest_framed_menu_text = widest_framed_body - 2;
constexpr int longest_bare_menu_text = widest_bare_body - 2;

// Prompts, status lines and boxes centre on this column; menus on the one left of it
// (toolkit::menu_middle_column, which programs use too).
constexpr int middle_column = platform::screen_cols / 2;
static_assert(menu_middle_column == middle_column - 1);
// A menu of fewer than 22 items places itself around this row.
constexpr int menu_middle_row = 12;

// The first column of the run first .. first + span, centred on `middle` (rounding to the left).
constexpr int centred_first(int span, int middle = middle_column) { return middle - span / 2; }

// Moves the run first .. first + span so that `before` cells in front of it and `after` cells
// behind it stay within 0 .. last; a run too long for that keeps its front on the screen.
constexpr int keep_on_screen(int first, int span, int before, int after, int last) {
    return std::max(std::min(first, last - after - span), before);
}

// The first column of a framed and shadowed body that spans first .. first + span, centred and
// moved so that its frame and shadow stay on the screen.
constexpr int centred_framed_first(int span) {
    return keep_on_screen(centred_first(span), span, frame_reach, shadowed_frame_reach,
                          last_column);
}

// A coordinate worked out in int, narrowed to the 16-bit type the toolkit's routines take; the
// callers have already brought it near the screen, so nothing is lost.
constexpr int16_t to_int16(int value) { return static_cast<int16_t>(value); }

} // namespace toolkit::internal
