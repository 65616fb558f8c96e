#pragma once
// Where a pop-up menu goes: worked out from the menu and the caller's col and row alone, before
// anything is drawn. Not part of the toolkit's interface.

#include <cstdint>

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

} // namespace toolkit::internal
