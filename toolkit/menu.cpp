#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/placement.h"
#include "toolkit/toolkit.h"

namespace toolkit {

ColorScheme menu_scheme{};

namespace {

using internal::MenuPlacement;
using internal::text_or_empty;
using internal::to_int16;

const char* item_text(const MenuDef& menu, int i) {
    return text_or_empty(menu.items[static_cast<size_t>(i)]);
}

// A blank, the text, blanks to `width`: width + 1 characters.
void write_item(const char* text, int width, int x, int y) {
    char line[internal::line_size];
    std::snprintf(line, sizeof line, " %-*.*s", width, width, text);
    internal::put_text(x, y, line);
}

// Moves the body's contents one line up (lines 1) or down (-1) inside a text window that is
// narrowed to the body only for the scroll.
void scroll_body(const MenuPlacement& g, int lines) {
    screen::set_text_window(to_int16(g.row + 1), to_int16(g.col + 1), to_int16(g.bottom + 1),
                            to_int16(g.right + 1));
    screen::scroll_text_window(to_int16(lines));
    screen::set_text_window(1, 1, platform::screen_rows, platform::screen_cols);
}

// Writes the body lines of items from..to (inclusive) on their rows, `first` on the first row.
void write_items(const MenuDef& menu, const MenuPlacement& g, int first, int from, int to) {
    for (int i = from; i <= to; ++i) {
        write_item(item_text(menu, i), g.width, g.col, g.row + i - first);
    }
}

// Brings item `current` into view the way single steps of Up or Down would: when it lies below
// the body, the body scrolls up until it stands on the last row; above, down until it stands on
// the first. The lines that came free are written; a move of a body's height or more writes
// every line instead of scrolling. `first` is the item on the first body row.
void bring_into_view(const MenuDef& menu, const MenuPlacement& g, int& first, int current) {
    int visible = g.bottom - g.row + 1;
    int lines = 0; // how far the contents move up (negative: down)
    if (current - first > visible - 1) {
        lines = current - first - (visible - 1);
    } else if (current < first) {
        lines = current - first;
    } else {
        return;
    }
    first += lines;
    int moved = std::abs(lines);
    if (moved < visible) {
        scroll_body(g, lines);
    }
    int last_shown = first + visible - 1;
    if (moved >= visible) {
        write_items(menu, g, first, first, last_shown);
    } else if (lines > 0) {
        write_items(menu, g, first, last_shown - moved + 1, last_shown);
    } else {
        write_items(menu, g, first, first, first + moved - 1);
    }
}

// Where a key moves the bar from item `current`: Up and Down a line, PgUp and PgDn a body's
// height, Home and End to the first and last item, none past either end.
int moved_bar(uint16_t key, int current, int count, int visible) {
    int target = current;
    switch (key) {
    case key_up:
        target = current - 1;
        break;
    case key_down:
        target = current + 1;
        break;
    case key_page_up:
        target = current - visible;
        break;
    case key_page_down:
        target = current + visible;
        break;
    case key_home:
        target = 0;
        break;
    case key_end:
        target = count - 1;
        break;
    default:
        break;
    }
    return std::clamp(target, 0, std::max(count - 1, 0));
}

// The window and the item lines that fit its body, in the body colours, scrolled until item
// `current` is in view on the last body row; returns the item on the first body row.
int draw_menu(const MenuDef& menu, const MenuPlacement& g, const ColorScheme& scheme, int current) {
    char title[internal::line_size];
    std::snprintf(title, sizeof title, "%.*s", g.maxlen, text_or_empty(menu.title));
    open_window(menu.border, menu.shadow, title, &scheme, to_int16(g.col), to_int16(g.row),
                to_int16(g.right), to_int16(g.bottom));
    screen::set_background_color(scheme.body_bg);
    screen::set_text_color(scheme.body_fg);
    int visible = g.bottom - g.row + 1;
    write_items(menu, g, 0, 0, std::min(g.count, visible) - 1);
    int first = 0;
    bring_into_view(menu, g, first, current);
    return first;
}

// A menu as it stands at its first key: where it went, the highlighted item and the item on its
// first body row.
struct ShownMenu {
    MenuPlacement g;
    int current;
    int first;
};

// Places the menu, opens its window and draws it with item `initial` (brought into range) in
// view.
ShownMenu show_menu(const MenuDef& menu, int16_t col, int16_t row, int16_t initial) {
    ShownMenu shown{};
    shown.g = internal::place_menu(menu, col, row);
    shown.current = std::clamp<int>(initial, 0, std::max(shown.g.count - 1, 0));
    shown.first = draw_menu(menu, shown.g, internal::scheme_or_none(menu.scheme), shown.current);
    return shown;
}

// Shows the bar on `row` from column `left` to `right` in colours bg and fg while `read` waits,
// the point of attention on column `text` of it, then puts the row's colours back; returns what
// `read` read.
template <typename Read>
auto with_bar(int row, int left, int right, int text, int16_t bg, int16_t fg, Read read) {
    int from = std::max(left, 0);
    int to = std::min(right, internal::last_column);
    bool on_screen = row >= 0 && row <= internal::last_row && from <= to;
    // One row at most: a fixed buffer, so the bar cannot fail for want of memory.
    std::array<uint16_t, platform::screen_cols> saved{};
    auto colours =
        static_cast<uint16_t>((static_cast<unsigned>(bg) << 12) | (static_cast<unsigned>(fg) << 8));
    if (on_screen) {
        for (int x = from; x <= to; ++x) {
            uint16_t& cell = screen_cell(to_int16(x), to_int16(row));
            saved[static_cast<size_t>(x - from)] = cell;
            cell = static_cast<uint16_t>((cell & 0x00FF) | colours);
        }
    }
    internal::AttentionOn attention(std::max(text, 0), row);
    auto got = read();
    if (on_screen) {
        for (int x = from; x <= to; ++x) {
            screen_cell(to_int16(x), to_int16(row)) = saved[static_cast<size_t>(x - from)];
        }
    }
    return got;
}

// What a mouse event does in the menu: a press on an item moves the bar there (and `pressed`
// remembers it), letting go on that item is Enter, the wheel is Up and Down. A press anywhere
// else does nothing: a click that only brings the terminal's window to the front must not leave
// the menu as Esc would (Esc stores what leaving means, such as an unset format). Returns the key
// it stands for, 0 for none.
uint16_t mouse_in_menu(ShownMenu& shown, const platform::MouseEvent& m, int& pressed) {
    const MenuPlacement& g = shown.g;
    bool on_body = m.x >= g.col && m.x <= g.right && m.y >= g.row && m.y <= g.bottom;
    int item = on_body ? shown.first + (m.y - g.row) : -1;
    if (item >= g.count) {
        item = -1; // the blank row of a menu without items
    }
    switch (m.button) {
    case platform::MouseButton::wheel_up:
        return key_up;
    case platform::MouseButton::wheel_down:
        return key_down;
    case platform::MouseButton::left:
        if (!m.pressed) {
            bool chosen = item >= 0 && item == pressed;
            pressed = -1;
            return chosen ? key_enter : 0;
        }
        pressed = item;
        if (item >= 0) {
            shown.current = item;
        }
        return 0;
    default:
        return 0;
    }
}

// Moves the bar with the keys of moved_bar, or the mouse, until Enter or Esc; returns the last
// key and leaves the highlighted item in `shown.current`.
uint16_t choose(const MenuDef& menu, ShownMenu& shown) {
    const MenuPlacement& g = shown.g;
    const ColorScheme& scheme = internal::scheme_or_none(menu.scheme);
    uint16_t key = 0;
    int pressed = -1; // the item the left button went down on
    do {
        internal::Input input =
            with_bar(g.row + shown.current - shown.first, g.col, g.right, g.col + 1,
                     scheme.highlight_bg, scheme.highlight_fg, internal::read_input);
        key = input.is_mouse ? mouse_in_menu(shown, input.mouse, pressed) : input.key;
        shown.current = moved_bar(key, shown.current, g.count, g.bottom - g.row + 1);
        bring_into_view(menu, g, shown.first, shown.current);
    } while (key != key_enter && key != key_esc);
    return key;
}

} // namespace

void open_menu(const MenuDef* menu, int16_t col, int16_t row, int16_t initial) {
    internal::KeepCursor cursor;
    show_menu(*menu, col, row, initial);
}

int16_t popup_menu(const MenuDef* menu, int16_t col, int16_t row, int16_t close_after,
                   int16_t initial) {
    internal::KeepCursor cursor(0);
    ShownMenu shown = show_menu(*menu, col, row, initial);
    // A menu without items has nothing to choose: it ends at once as if left with Esc, its
    // window open or closed as asked, so the caller's close_window pairs with it either way.
    uint16_t key = shown.g.count > 0 ? choose(*menu, shown) : key_esc;

    if (close_after != 0) {
        close_window();
    }
    return key == key_esc ? -1 : to_int16(shown.current);
}

int16_t popup_menu_at(const MenuDef* menu, int16_t col, int16_t row) {
    return popup_menu(menu, col, row, 1, 0);
}

uint16_t highlight_bar(int16_t row, int16_t left, int16_t right, int16_t bg, int16_t fg) {
    return with_bar(row, left, right, left, bg, fg, read_key);
}

namespace internal {

void reset_menu_scheme() { menu_scheme = {}; }

} // namespace internal
} // namespace toolkit
