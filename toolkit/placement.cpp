/*
 * Works out where menus, one-line boxes and prompts go by arithmetic on text lengths, item counts
 * and the requested position; nothing is drawn and no state is kept. Each placing function first
 * cuts the text to what fits, then derives the position from the cut width, as the right edge
 * follows from both.
 */
#include "toolkit/placement.h"

#include <algorithm>
#include <cstring>

#include "toolkit/internal.h"

namespace toolkit::internal {
namespace {

constexpr int lowest_body_row = last_row - 2;          // then the lower frame line and the shadow
constexpr int rightmost_body_column = last_column - 1; // then the right frame line
constexpr int rows_from_top = 22;                      // this many items or more open from row 1

int column_of(int16_t col, int width) {
    if (col == -1) {
        return centred_first(width, menu_middle_column);
    }
    if (col < 0) {
        return 0;
    }
    // The last body column is col + width, so the start is pulled left until that sum is at most
    // 78: col 70 with width 21 becomes 57.
    return std::min<int>(col, rightmost_body_column - width);
}

int row_of(int16_t row, int count) {
    if (row == -1) {
        return count >= rows_from_top ? 1 : menu_middle_row - count / 2;
    }
    return std::clamp<int>(row, 0, lowest_body_row);
}

} // namespace

MenuPlacement place_menu(const MenuDef& menu, int16_t col, int16_t row) {
    MenuPlacement g{};
    g.count = std::clamp<int>(menu.count, 0, menu_max_items);
    int longest_allowed =
        menu.border != border_none ? longest_framed_menu_text : longest_bare_menu_text;
    g.maxlen = static_cast<int>(std::strlen(text_or_empty(menu.title)));
    for (int i = 0; i < g.count; ++i) {
        const char* item = text_or_empty(menu.items[static_cast<size_t>(i)]);
        g.maxlen = std::max(g.maxlen, static_cast<int>(std::strlen(item)));
    }
    g.maxlen = std::min(g.maxlen, longest_allowed);
    g.width = g.maxlen + 1;
    g.col = column_of(col, g.width);
    g.row = row_of(row, g.count);
    if (menu.border != border_none) {
        g.col = std::max(g.col, 1);
        g.row = std::max(g.row, 1);
    }
    g.right = g.col + g.width;
    // A menu too tall for the rows below its start keeps that start and loses height: 10 items
    // from row 20 end at row 22, which leaves three body rows.
    g.bottom = std::min(g.row + std::max(g.count, 1) - 1, lowest_body_row);
    return g;
}

BoxPlacement place_box(int text_length, int16_t col, int16_t row, int16_t default_row,
                       int16_t style, int16_t shadow) {
    BoxPlacement b{};
    b.reach = reach_of(style != border_none, shadow != 0);
    // The line " text " and its NUL must fit a line buffer, the box the 80 columns.
    int longest =
        std::min(static_cast<int>(line_size) - 3, last_column - 1 - b.reach.left - b.reach.right);
    b.length = std::min(std::max(text_length, 0), longest);
    // The distance from first to last body column, one less than the cells covered: 10 characters
    // and their two blanks take 12 cells, so w is 11.
    int w = b.length + 1;
    b.col = keep_on_screen(col == -1 ? centred_first(w) : col, w, b.reach.left, b.reach.right,
                           last_column);
    b.row = keep_on_screen(row == -1 ? default_row : row, 0, b.reach.top, b.reach.bottom, last_row);
    b.right = b.col + w;
    return b;
}

PromptLayout lay_out_prompt(int label_length, int max_len) {
    // The body holds the label, a blank, the field and a blank.
    constexpr int room = widest_shadowed_framed_body - 2;
    PromptLayout p{};
    int wanted = std::max(max_len, 0);
    // The field gives way first, but not below half of room. If room were 70, a 60-character label
    // with a 50-cell field would leave the field max(10, 35) = 35 cells and the label the other
    // 35.
    p.field_length = std::min(wanted, std::max(room - label_length, room / 2));
    p.label_length = std::min(label_length, room - p.field_length);
    int n = p.label_length + 1 + p.field_length;
    p.left = centred_framed_first(n);
    p.right = p.left + n;
    return p;
}

} // namespace toolkit::internal
