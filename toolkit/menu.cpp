#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/pc/heap.h"
#include "platform/pc/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

struct State {
    ColorScheme menu_scheme{};
};
State state;

} // namespace

ColorScheme& menu_scheme = state.menu_scheme;

namespace {

constexpr int lowest_body_row = 22; // row 23 keeps the lower frame line, row 24 the shadow
constexpr int rightmost_body_column = 78;
constexpr int rows_from_top = 22; // this many items or more open from row 1
// Longest text a body line can hold: the body (width + 1 columns) stays within 77 columns with a
// frame and 79 without.
constexpr int longest_framed_text = 75;
constexpr int longest_bare_text = 77;

struct Geometry {
    int col;    // first body column
    int row;    // first body row
    int right;  // last body column
    int bottom; // last body row
    int width;  // longest text + 1
};

struct FreeCells {
    void operator()(uint16_t* cells) const { platform::heap_free(cells); }
};

// A blank, the text, blanks to `width`: width + 1 characters.
void write_item(const char* text, int width, int x, int y) {
    char line[internal::line_size];
    std::snprintf(line, sizeof line, " %-*.*s", width, width, text);
    internal::put_text(x, y, line);
}

// Moves the body's contents one line up (lines 1) or down (-1) inside a text window that is
// narrowed to the body only for the scroll.
void scroll_body(const Geometry& g, int lines) {
    auto at = [](int v) { return static_cast<int16_t>(v); };
    screen::set_text_window(at(g.row + 1), at(g.col + 1), at(g.bottom + 1), at(g.right + 1));
    screen::scroll_text_window(at(lines));
    screen::set_text_window(1, 1, platform::screen_rows, platform::screen_cols);
}

} // namespace

int16_t popup_menu(const MenuDef* menu, int16_t col, int16_t row, int16_t close_after,
                   int16_t initial) {
    int count = std::min<int>(menu->count, menu_max_items);
    if (count <= 0) {
        return -1;
    }
    static constexpr ColorScheme no_colours{};
    const ColorScheme& scheme = menu->scheme != nullptr ? *menu->scheme : no_colours;
    int current = initial < 0 ? 0 : initial;
    if (current >= count) {
        current = count - 1;
    }

    int16_t cursor_was = screen::display_cursor(0);

    // A missing text shows as an empty one.
    auto text = [](const char* t) { return t != nullptr ? t : ""; };
    auto item = [&](int i) { return text(menu->items[static_cast<size_t>(i)]); };
    int longest_allowed = menu->border != border_none ? longest_framed_text : longest_bare_text;
    int maxlen = static_cast<int>(std::strlen(text(menu->title)));
    for (int i = 0; i < count; ++i) {
        maxlen = std::max(maxlen, static_cast<int>(std::strlen(item(i))));
    }
    maxlen = std::min(maxlen, longest_allowed);

    Geometry g{};
    g.width = maxlen + 1;
    g.col = col;
    if (col == -1) {
        g.col = 39 - g.width / 2;
    } else if (col < 0) {
        g.col = 0;
    } else if (col + g.width > rightmost_body_column) {
        g.col = rightmost_body_column - g.width;
    }
    g.row = row;
    if (row == -1) {
        g.row = count >= rows_from_top ? 1 : 12 - count / 2;
    } else {
        g.row = std::clamp<int>(row, 0, lowest_body_row);
    }
    if (menu->border != border_none) {
        g.col = std::max(g.col, 1);
        g.row = std::max(g.row, 1);
    }
    g.right = g.col + g.width;
    g.bottom = std::min(g.row + count - 1, lowest_body_row);

    char title[internal::line_size];
    std::snprintf(title, sizeof title, "%.*s", maxlen, text(menu->title));
    auto at = [](int v) { return static_cast<int16_t>(v); };
    open_window(menu->border, menu->shadow, title, &scheme, at(g.col), at(g.row), at(g.right),
                at(g.bottom));

    screen::set_background_color(scheme.body_bg);
    screen::set_text_color(scheme.body_fg);
    int visible = g.bottom - g.row + 1;
    for (int j = 0; j < count && j < visible; ++j) {
        write_item(item(j), g.width, g.col, g.row + j);
    }

    int first = 0;
    while (current - first > g.bottom - g.row) {
        scroll_body(g, 1);
        ++first;
        write_item(item(first + g.bottom - g.row), g.width, g.col, g.bottom);
    }

    uint16_t key = 0;
    do {
        key = highlight_bar(at(g.row + current - first), at(g.col), at(g.right),
                            scheme.highlight_bg, scheme.highlight_fg);
        if (key == highlight_no_memory) {
            key = key_esc; // no memory for the bar: the menu ends as if left
            break;
        }
        if (key == key_up && current > 0) {
            --current;
        } else if (key == key_down && current < count - 1) {
            ++current;
        }
        if (current - first > g.bottom - g.row) {
            scroll_body(g, 1);
            ++first;
            write_item(item(current), g.width, g.col, g.row + current - first);
        }
        if (current - first < 0) {
            scroll_body(g, -1);
            --first;
            write_item(item(current), g.width, g.col, g.row + current - first);
        }
    } while (key != key_enter && key != key_esc);

    if (close_after != 0) {
        close_window();
    }
    screen::display_cursor(cursor_was);
    return key == key_esc ? -1 : static_cast<int16_t>(current);
}

int16_t popup_menu_at(const MenuDef* menu, int16_t col, int16_t row) {
    return popup_menu(menu, col, row, 1, 0);
}

uint16_t highlight_bar(int16_t row, int16_t left, int16_t right, int16_t bg, int16_t fg) {
    int from = std::max<int>(left, 0);
    int to = std::min<int>(right, platform::screen_cols - 1);
    bool on_screen = row >= 0 && row < platform::screen_rows && from <= to;
    size_t cells = on_screen ? static_cast<size_t>(to - from + 1) : 1;
    std::unique_ptr<uint16_t, FreeCells> saved(
        static_cast<uint16_t*>(platform::heap_allocate(cells * sizeof(uint16_t))));
    if (!saved) {
        return highlight_no_memory;
    }
    auto colours =
        static_cast<uint16_t>((static_cast<unsigned>(bg) << 12) | (static_cast<unsigned>(fg) << 8));
    if (on_screen) {
        for (int x = from; x <= to; ++x) {
            uint16_t& cell = screen_cell(static_cast<int16_t>(x), row);
            saved.get()[x - from] = cell;
            cell = static_cast<uint16_t>((cell & 0x00FF) | colours);
        }
    }
    uint16_t key = read_key();
    if (on_screen) {
        for (int x = from; x <= to; ++x) {
            screen_cell(static_cast<int16_t>(x), row) = saved.get()[x - from];
        }
    }
    return key;
}

namespace internal {

void reset_menu_scheme() { state = {}; }

} // namespace internal
} // namespace toolkit
