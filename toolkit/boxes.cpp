// The confirm box, the message box and the status line: one line of text in a framed pop-up.
//
// The confirm and message boxes keep their saved area themselves, off the window stack, so they
// can appear above any open window and leave the stack as they found it. The status line is an
// ordinary window on the stack, closed by the application with close_window.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/pc/console.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

struct State {
    ColorScheme status_scheme{};
    ColorScheme message_scheme{};
};
State state;

} // namespace

ColorScheme& status_scheme = state.status_scheme;
ColorScheme& message_scheme = state.message_scheme;

namespace {

constexpr int line_size = static_cast<int>(internal::line_size);
constexpr int last_col = 79;
constexpr int last_row = 24;
constexpr int16_t confirm_default_row = 10;
constexpr int16_t message_row = 8;
constexpr int16_t status_default_row = 10;
constexpr uint16_t answer_yes = 'Y';
constexpr uint16_t answer_no = 'N';

// How many cells a box's frame and shadow reach beyond its body row on each side.
struct Reach {
    int left;
    int top;
    int right;
    int bottom;
};

Reach reach_of(int16_t style, int16_t shadow) {
    int frame = style != border_none ? 1 : 0;
    int shade = shadow != 0 ? 1 : 0;
    return {.left = frame, .top = frame, .right = frame + shade, .bottom = frame + shade};
}

// A box on the screen: its body is row `row`, columns col..right; `save` holds what lay under
// the whole box (null when there was no memory for it: then nothing is given back).
struct Box {
    int16_t col;
    int16_t row;
    int16_t right;
    ScreenSave* save;
    int16_t cursor; // the visibility to put back
};

int16_t narrow(int value) { return static_cast<int16_t>(value); }

// Hides the cursor, places the box and draws it: saved area, shadow, frame, then the line
// " text " in the body colours. A text too long for the screen is cut; a box that would leave the
// screen is moved until its frame and shadow fit (col -1 centres, row -1 is `default_row`).
Box open_box(const char* text, int16_t col, int16_t row, int16_t default_row, int16_t style,
             int16_t shadow, const ColorScheme* scheme) {
    Box box{};
    box.cursor = screen::display_cursor(0);

    Reach reach = reach_of(style, shadow);
    // The line's two blanks and NUL must fit its buffer, the box the 80 columns.
    int longest = std::min(line_size - 3, last_col - 1 - reach.left - reach.right);
    int length = static_cast<int>(std::min(std::strlen(text), static_cast<size_t>(longest)));
    int w = length + 1;

    int c = col == -1 ? 40 - w / 2 : col;
    c = std::clamp(c, reach.left, last_col - reach.right - w);
    int r = row == -1 ? default_row : row;
    r = std::clamp(r, reach.top, last_row - reach.bottom);
    box.col = narrow(c);
    box.row = narrow(r);
    box.right = narrow(c + w);

    box.save = save_rect(narrow(c - reach.left), narrow(r - reach.top),
                         narrow(box.right + reach.right), narrow(r + reach.bottom));
    if (shadow != 0) {
        // Framed: under the frame's lower and right edges; bare: under the body's, one cell in.
        int inset = style != border_none ? 0 : 1;
        shadow_rect(narrow(c + inset), narrow(r + inset), narrow(box.right + reach.right),
                    narrow(r + reach.bottom));
    }
    if (style != border_none) {
        draw_frame(narrow(c - 1), narrow(r - 1), narrow(box.right + 1), narrow(r + 1), style,
                   scheme->frame_fg, scheme->frame_bg);
    }

    char line[line_size];
    std::snprintf(line, sizeof line, " %-*.*s", w, length, text);
    screen::set_background_color(scheme->body_bg);
    screen::set_text_color(scheme->body_fg);
    internal::put_text(c, r, line);
    return box;
}

void close_box(const Box& box) {
    restore_rect(box.save);
    screen::display_cursor(box.cursor);
}

uint16_t upper_case(uint16_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint16_t>(key - ('a' - 'A')) : key;
}

} // namespace

int16_t confirm_box(const char* text, int16_t col, int16_t row, int16_t style, int16_t shadow,
                    const ColorScheme* scheme) {
    static constexpr ColorScheme no_colours{};
    Box box = open_box(text, col, row, confirm_default_row, style, shadow,
                       scheme != nullptr ? scheme : &no_colours);
    uint16_t key = 0;
    do {
        key = upper_case(read_key());
    } while (key != answer_yes && key != answer_no); // Esc does not cancel: there is no way out
    close_box(box);
    return key == answer_yes ? 1 : 0;
}

void message_box(const char* text) {
    Box box = open_box(text, -1, message_row, message_row, border_double, 1, &message_scheme);
    read_key(); // any key dismisses it and is not passed on
    close_box(box);
}

void status_line_at(const char* text, int16_t row) {
    constexpr int longest = 76; // body, frame and shadow across the 80 columns
    int length = static_cast<int>(std::min(std::strlen(text), static_cast<size_t>(longest)));
    int left = std::clamp(40 - length / 2, 1, last_col - 2 - length);
    int r = std::clamp(static_cast<int>(row), 1, last_row - 2);
    open_window(border_single, 1, "", &status_scheme, narrow(left), narrow(r),
                narrow(left + length), narrow(r));

    // The body's last cell stays blank; the cursor is left just after the text.
    char line[line_size];
    std::snprintf(line, sizeof line, "%.*s", length, text);
    internal::put_text(left, r, line);
    platform::console_present(); // it does not wait for a key, and it is meant to be seen now
}

void status_line(const char* text) { status_line_at(text, status_default_row); }

namespace internal {

void reset_box_schemes() { state = {}; }

} // namespace internal
} // namespace toolkit
