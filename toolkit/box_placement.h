#pragma once
// Where a one-line box goes (the confirm and message boxes): worked out from the text's length
// and the caller's col and row alone. Not part of the toolkit's interface.

#include <cstdint>

#include "toolkit/geometry.h"

namespace toolkit::internal {

struct BoxPlacement {
    Reach reach; // how far the frame and shadow reach beyond the body row on each side
    int length;  // characters of the text shown: cut to what a line and the screen hold
    int col;     // first body column
    int row;     // the body row
    int right;   // last body column: col + length + 1
};

// col -1 centres the box, row -1 is `default_row`; a box that would leave the screen is moved
// until its frame and shadow fit.
BoxPlacement place_box(int text_length, int16_t col, int16_t row, int16_t default_row,
                       int16_t style, int16_t shadow);

} // namespace toolkit::internal
