#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

struct Opened {
    ScreenSave* save;
    screen::TextPosition cursor;
};

struct State {
    WindowStack stack{};
    // Where the cursor stood when each window opened, in step with the window stack: closing a
    // window puts the cursor back there, so the screen and the cursor are as the window found
    // them.
    std::array<screen::TextPosition, window_stack_size> cursor_at_open{};
    // Windows opened beyond the table's 50 entries, so every close still removes the latest open.
    std::vector<Opened> overflow;
};
State state;

} // namespace

WindowStack& window_stack = state.stack;

namespace {

// Further than this outside the screen, every coordinate clips alike: keeping the body's
// coordinates within it lets the frame and shadow be worked out in 16 bits without wrapping.
constexpr int beyond_screen = 4;
int16_t near_screen(int v, int size) {
    return static_cast<int16_t>(std::clamp(v, -beyond_screen, size - 1 + beyond_screen));
}

struct BoxCharacters {
    char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxCharacters single_lines = {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr BoxCharacters double_lines = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// first, n times middle, last; cut to what a line buffer holds.
void build_line(char* line, char first, char middle, char last, int width) {
    int length = std::min(width, static_cast<int>(internal::line_size) - 1);
    for (int i = 0; i < length; ++i) {
        line[i] = i == 0 ? first : i == width - 1 ? last : middle;
    }
    line[length < 0 ? 0 : length] = '\0';
}

void push(ScreenSave* save, screen::TextPosition cursor) {
    if (window_stack.depth < window_stack_size) {
        auto i = static_cast<size_t>(window_stack.depth);
        window_stack.windows[i] = save;
        state.cursor_at_open[i] = cursor;
    } else {
        state.overflow.push_back({save, cursor});
    }
    ++window_stack.depth;
}

// The topmost window; depth must be above 0.
Opened pop() {
    --window_stack.depth;
    if (window_stack.depth >= window_stack_size) {
        if (state.overflow.empty()) {
            return {nullptr, screen::get_text_position()};
        }
        Opened top = state.overflow.back();
        state.overflow.pop_back();
        return top;
    }
    auto i = static_cast<size_t>(window_stack.depth);
    Opened top = {window_stack.windows[i], state.cursor_at_open[i]};
    window_stack.windows[i] = nullptr;
    return top;
}

} // namespace

namespace internal {

void put_text(int x, int y, const char* text) {
    if (y < 0 || y >= platform::screen_rows) {
        return;
    }
    int length = static_cast<int>(std::strlen(text));
    int skip = x < 0 ? -x : 0;
    if (skip >= length || x + skip >= platform::screen_cols) {
        return;
    }
    int fits = std::min(length - skip, platform::screen_cols - (x + skip));
    char part[platform::screen_cols + 1];
    std::memcpy(part, text + skip, static_cast<size_t>(fits));
    part[fits] = '\0';
    // output_text would take a line break to the next row, outside what the window saved.
    std::replace(part, part + fits, '\n', ' ');
    screen::set_text_position(static_cast<int16_t>(y + 1), static_cast<int16_t>(x + skip + 1));
    screen::output_text(part);
}

void put_cursor(int x, int y) {
    screen::set_text_position(
        static_cast<int16_t>(std::clamp(y, 0, platform::screen_rows - 1) + 1),
        static_cast<int16_t>(std::clamp(x, 0, platform::screen_cols - 1) + 1));
}

} // namespace internal

void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style, int16_t fg,
                int16_t bg) {
    const BoxCharacters& box = style == border_single ? single_lines : double_lines;
    int width = right - left + 1;
    char top_line[internal::line_size];
    char middle_line[internal::line_size];
    char bottom_line[internal::line_size];
    build_line(top_line, box.top_left, box.horizontal, box.top_right, width);
    build_line(middle_line, box.vertical, ' ', box.vertical, width);
    build_line(bottom_line, box.bottom_left, box.horizontal, box.bottom_right, width);

    screen::set_background_color(bg);
    screen::set_text_color(fg);
    internal::put_text(left, top, top_line);
    for (int y = std::max(top + 1, 0); y <= std::min(bottom - 1, platform::screen_rows - 1); ++y) {
        internal::put_text(left, y, middle_line);
    }
    internal::put_text(left, bottom, bottom_line);
}

void open_window(int16_t style, int16_t shadow, const char* title, const ColorScheme* scheme,
                 int16_t body_left, int16_t body_top, int16_t body_right, int16_t body_bottom) {
    auto at = [](int v) { return static_cast<int16_t>(v); };
    int16_t left = near_screen(body_left, platform::screen_cols);
    int16_t top = near_screen(body_top, platform::screen_rows);
    // A body with its right before its left (or bottom above top) is an empty one, so that the
    // frame and shadow still lie inside the area saved for them.
    int16_t right = std::max(near_screen(body_right, platform::screen_cols), at(left - 1));
    int16_t bottom = std::max(near_screen(body_bottom, platform::screen_rows), at(top - 1));
    static constexpr ColorScheme no_colours{};
    const ColorScheme& colours = scheme != nullptr ? *scheme : no_colours;
    screen::TextPosition cursor = screen::get_text_position();
    ScreenSave* save = nullptr;
    if (style != border_none) {
        save = shadow != 0 ? save_rect(at(left - 1), at(top - 1), at(right + 2), at(bottom + 2))
                           : save_rect(at(left - 1), at(top - 1), at(right + 1), at(bottom + 1));
        if (shadow != 0) {
            shadow_rect(left, top, at(right + 2), at(bottom + 2));
        }
        draw_frame(at(left - 1), at(top - 1), at(right + 1), at(bottom + 1), style,
                   colours.frame_fg, colours.frame_bg);
    } else if (shadow != 0) {
        save = save_rect(left, top, at(right + 1), at(bottom + 1));
        shadow_rect(at(left + 1), at(top + 1), at(right + 1), at(bottom + 1));
    } else {
        save = save_rect(left, top, right, bottom);
    }

    char line[internal::line_size];
    if (style != border_none && title != nullptr && title[0] != '\0') {
        screen::set_background_color(colours.frame_bg);
        screen::set_text_color(colours.frame_fg);
        std::snprintf(line, sizeof line, " %s ", title);
        // Cut to the body's width, so the title stays between the corners, inside what was saved.
        line[std::clamp(right - left + 1, 0, static_cast<int>(sizeof line) - 1)] = '\0';
        internal::put_text(left, top - 1, line);
    }

    screen::set_background_color(colours.body_bg);
    screen::set_text_color(colours.body_fg);
    int width = std::clamp(right - left + 1, 0, static_cast<int>(sizeof line) - 1);
    std::memset(line, ' ', static_cast<size_t>(width));
    line[width] = '\0';
    for (int y = std::max<int>(top, 0); y <= std::min<int>(bottom, platform::screen_rows - 1);
         ++y) {
        internal::put_text(left, y, line);
    }
    push(save, cursor);
}

void close_window() {
    if (window_stack.depth <= 0) {
        return;
    }
    Opened top = pop();
    restore_rect(top.save); // a failed save gives nothing back
    screen::set_text_position(top.cursor.row, top.cursor.column);
}

namespace internal {

void reset_windows() {
    while (window_stack.depth > 0) {
        close_window();
    }
    state = {};
}

} // namespace internal
} // namespace toolkit
