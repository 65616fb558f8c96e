#pragma once
// Where a menu, a one-line box and a prompt go: worked out from what they show and the caller's
// col and row alone, before anything is drawn, so each rule can be checked without a screen.
// Not part of the toolkit's interface.

#include <cstdint>

#include "toolkit/geometry.h"
#include "toolkit/toolkit.h"

namespace toolkit::internal {

struct MenuPlacement {
    int count;  // items shown: the menu's count, cut to the item table; 0 for none
    int maxlen; // the longest text among the title and the items, cut to what a body line holds
    int width;  // maxlen + 1: a body line is a blank and the text filled out to this width
    int col;    // first body column
    int row;    // first body row
    int right;  // last body column: col + width
    int bottom; // last body row; a menu without items keeps one blank row
};

// col -1 centres the menu; row -1 lets it place itself (from row 1 for 22 items or more, else
// around row 12). The body is kept at columns up to 78 and rows up to 22, and, with a border,
// clear of column and row 0, so that frame and shadow have room.
MenuPlacement place_menu(const MenuDef& menu, int16_t col, int16_t row);

// The confirm and message boxes.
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

// The prompt's label and field as they fit across the screen, in a framed, shadowed window
// centred on its row.
struct PromptLayout {
    int label_length; // label characters shown
    int field_length; // field cells
    int left;         // first body column
    int right;        // last body column
};

// The body holds the label, a blank, the field and a blank. A label and field too long for one
// row are cut: the field first, down to half the row, then the label. A negative max_len is an
// empty field.
PromptLayout lay_out_prompt(int label_length, int max_len);

} // namespace toolkit::internal
