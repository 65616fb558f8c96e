#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

WindowStack window_stack;

namespace {

// Windows opened beyond the table's 50 entries, so every close still removes the latest open.
std::vector<ScreenSave*> overflow;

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

void push(ScreenSave* save) {
    if (window_stack.depth < window_stack_size) {
        window_stack.windows[static_cast<size_t>(window_stack.depth)] = save;
    } else {
        overflow.push_back(save);
    }
    ++window_stack.depth;
}

ScreenSave* pop() {
    --window_stack.depth;
    if (window_stack.depth >= window_stack_size) {
        ScreenSave* save = overflow.back();
        overflow.pop_back();
        return save;
    }
    ScreenSave*& entry = window_stack.windows[static_cast<size_t>(window_stack.depth)];
    ScreenSave* save = entry;
    entry = nullptr;
    return save;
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
    screen::set_text_position(static_cast<int16_t>(y + 1), static_cast<int16_t>(x + skip + 1));
    screen::output_text(part);
}

void put_cursor(int x, int y) {
    screen::set_text_position(static_cast<int16_t>(std::clamp(y, 0, platform::screen_rows - 1) + 1),
                              static_cast<int16_t>(std::clamp(x, 0, platform::screen_cols - 1) + 1));
}

} // namespace internal

void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style,
                int16_t fg, int16_t bg) {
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
                 int16_t left, int16_t top, int16_t right, int16_t bottom) {
    auto at = [](int v) { return static_cast<int16_t>(v); };
    ScreenSave* save = nullptr;
    if (style != border_none) {
        save = shadow != 0 ? save_rect(at(left - 1), at(top - 1), at(right + 2), at(bottom + 2))
                           : save_rect(at(left - 1), at(top - 1), at(right + 1), at(bottom + 1));
        if (shadow != 0) {
            shadow_rect(left, top, at(right + 2), at(bottom + 2));
        }
        draw_frame(at(left - 1), at(top - 1), at(right + 1), at(bottom + 1), style,
                   scheme->frame_fg, scheme->frame_bg);
    } else if (shadow != 0) {
        save = save_rect(left, top, at(right + 1), at(bottom + 1));
        shadow_rect(at(left + 1), at(top + 1), at(right + 1), at(bottom + 1));
    } else {
        save = save_rect(left, top, right, bottom);
    }

    char line[internal::line_size];
    if (style != border_none && title[0] != '\0') {
        screen::set_background_color(scheme->frame_bg);
        screen::set_text_color(scheme->frame_fg);
        std::snprintf(line, sizeof line, " %s ", title);
        internal::put_text(left, top - 1, line);
    }

    screen::set_background_color(scheme->body_bg);
    screen::set_text_color(scheme->body_fg);
    int width = std::clamp(right - left + 1, 0, static_cast<int>(sizeof line) - 1);
    std::memset(line, ' ', static_cast<size_t>(width));
    line[width] = '\0';
    for (int y = std::max<int>(top, 0); y <= std::min<int>(bottom, platform::screen_rows - 1); ++y) {
        internal::put_text(left, y, line);
    }
    push(save);
}

void close_window() {
    if (window_stack.depth <= 0) {
        return;
    }
    restore_rect(pop());
}

} // namespace toolkit
