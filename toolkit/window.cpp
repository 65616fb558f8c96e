#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

WindowStack window_stack{};

namespace {

using internal::to_int16;

// What the window stack needs beyond its public record.
struct State {
    // Windows opened beyond the table's 50 entries, so every close still removes the latest open.
    std::vector<ScreenSave*> overflow;
    // Opens refused at the depth limit: each draws nothing, and its close gives nothing back.
    long long refused_opens = 0;
};
State state;

// Further than this outside the screen, every coordinate clips alike: keeping the body's
// coordinates within it lets the frame and shadow be worked out in 16 bits without wrapping.
constexpr int beyond_screen = 4;
int16_t near_screen(int v, int size) {
    return to_int16(std::clamp(v, -beyond_screen, size - 1 + beyond_screen));
}

struct BoxCharacters {
    char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxCharacters single_lines = {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr BoxCharacters double_lines = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// first, n times middle, last; cut to a whole row of the screen.
void build_line(char (&line)[internal::row_size], char first, char middle, char last, int width) {
    int length = std::clamp(width, 0, static_cast<int>(internal::row_size) - 1);
    for (int i = 0; i < length; ++i) {
        line[i] = i == 0 ? first : i == width - 1 ? last : middle;
    }
    line[length] = '\0';
}

void push(ScreenSave* save) {
    if (window_stack.depth < window_stack_size) {
        window_stack.windows[static_cast<size_t>(window_stack.depth)] = save;
    } else {
        state.overflow.push_back(save);
    }
    ++window_stack.depth;
}

// The topmost window's saved area; depth must be above 0.
ScreenSave* pop() {
    --window_stack.depth;
    if (window_stack.depth >= window_stack_size) {
        if (state.overflow.empty()) {
            return nullptr;
        }
        ScreenSave* top = state.overflow.back();
        state.overflow.pop_back();
        return top;
    }
    auto i = static_cast<size_t>(window_stack.depth);
    ScreenSave* top = window_stack.windows[i];
    window_stack.windows[i] = nullptr;
    return top;
}

} // namespace

namespace internal {

void put_text(int x, int y, const char* text) {
    if (y < 0 || y > last_row) {
        return;
    }
    int length = static_cast<int>(std::strlen(text));
    int skip = x < 0 ? -x : 0;
    if (skip >= length || x + skip >= platform::screen_cols) {
        return;
    }
    int fits = std::min(length - skip, platform::screen_cols - (x + skip));
    char part[row_size];
    std::memcpy(part, text + skip, static_cast<size_t>(fits));
    part[fits] = '\0';
    // output_text would take a line break to the next row, outside what the window saved.
    std::replace(part, part + fits, '\n', ' ');
    screen::set_text_position(to_int16(y + 1), to_int16(x + skip + 1));
    screen::output_text(part);
}

void put_cursor(int x, int y) {
    screen::set_text_position(to_int16(std::clamp(y, 0, last_row) + 1),
                              to_int16(std::clamp(x, 0, last_column) + 1));
}

ScreenSave* save_and_frame(int16_t style, int16_t shadow, const ColorScheme& colours, int left,
                           int top, int right, int bottom) {
    bool framed = style != border_none;
    Reach r = reach_of(framed, shadow != 0);
    ScreenSave* save = save_rect(to_int16(left - r.left), to_int16(top - r.top),
                                 to_int16(right + r.right), to_int16(bottom + r.bottom));
    if (shadow != 0) {
        // Framed: under the frame's lower and right edges; bare: under the body's, one cell in.
        shadow_rect(to_int16(left - r.left + 1), to_int16(top - r.top + 1),
                    to_int16(right + r.right), to_int16(bottom + r.bottom));
    }
    if (framed) {
        draw_frame(to_int16(left - 1), to_int16(top - 1), to_int16(right + 1), to_int16(bottom + 1),
                   style, colours.frame_fg, colours.frame_bg);
    }
    return save;
}

} // namespace internal

void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style, int16_t fg,
                int16_t bg) {
    const BoxCharacters& box = style == border_single ? single_lines : double_lines;
    int width = right - left + 1;
    char top_line[internal::row_size];
    char middle_line[internal::row_size];
    char bottom_line[internal::row_size];
    build_line(top_line, box.top_left, box.horizontal, box.top_right, width);
    build_line(middle_line, box.vertical, ' ', box.vertical, width);
    build_line(bottom_line, box.bottom_left, box.horizontal, box.bottom_right, width);

    screen::set_background_color(bg);
    screen::set_text_color(fg);
    internal::put_text(left, top, top_line);
    for (int y = std::max(top + 1, 0); y <= std::min(bottom - 1, internal::last_row); ++y) {
        internal::put_text(left, y, middle_line);
    }
    internal::put_text(left, bottom, bottom_line);
}

void open_window(int16_t style, int16_t shadow, const char* title, const ColorScheme* scheme,
                 int16_t body_left, int16_t body_top, int16_t body_right, int16_t body_bottom) {
    if (window_stack.depth >= window_depth_limit) {
        // Paired with a close that gives nothing back, so the stack stays in step.
        ++state.refused_opens;
        return;
    }
    int16_t left = near_screen(body_left, platform::screen_cols);
    int16_t top = near_screen(body_top, platform::screen_rows);
    // A body with its right before its left (or bottom above top) is an empty one, so that the
    // frame and shadow still lie inside the area saved for them.
    int16_t right = std::max(near_screen(body_right, platform::screen_cols), to_int16(left - 1));
    int16_t bottom = std::max(near_screen(body_bottom, platform::screen_rows), to_int16(top - 1));
    const ColorScheme& colours = internal::scheme_or_none(scheme);
    // Drawing moves the cursor; the window leaves it where it stood, its held wrap included.
    internal::KeepCursor cursor;
    ScreenSave* save = internal::save_and_frame(style, shadow, colours, left, top, right, bottom);

    if (style != border_none && title != nullptr && title[0] != '\0') {
        char line[internal::line_size];
        screen::set_background_color(colours.frame_bg);
        screen::set_text_color(colours.frame_fg);
        std::snprintf(line, sizeof line, " %s ", title);
        // Cut to the body's width, so the title stays between the corners, inside what was saved.
        line[std::clamp(right - left + 1, 0, static_cast<int>(sizeof line) - 1)] = '\0';
        internal::put_text(left, top - 1, line);
    }

    screen::set_background_color(colours.body_bg);
    screen::set_text_color(colours.body_fg);
    char blanks[internal::row_size];
    int width = std::clamp(right - left + 1, 0, static_cast<int>(sizeof blanks) - 1);
    std::memset(blanks, ' ', static_cast<size_t>(width));
    blanks[width] = '\0';
    for (int y = std::max<int>(top, 0); y <= std::min<int>(bottom, internal::last_row); ++y) {
        internal::put_text(left, y, blanks);
    }
    push(save);
}

void close_window() {
    if (state.refused_opens > 0) {
        --state.refused_opens;
        return;
    }
    if (window_stack.depth <= 0) {
        return;
    }
    restore_rect(pop()); // a failed save gives nothing back
    internal::window_closed(window_stack.depth);
}

WindowScope::WindowScope() : depth_(window_stack.depth) {}

void WindowScope::close() {
    while (window_stack.depth > depth_) {
        close_window();
    }
}

namespace internal {

void reset_windows() {
    while (window_stack.depth > 0) {
        close_window();
    }
    window_stack = {};
    state = {};
}

} // namespace internal
} // namespace toolkit
