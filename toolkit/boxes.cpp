// The confirm box, the message box and the status line: one line of text in a framed pop-up.
//
// The confirm and message boxes keep their saved area themselves, off the window stack, so they
// can appear above any open window and leave the stack as they found it. The status line is an
// ordinary window on the stack, closed by the application with close_window.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/console.h"
#include "toolkit/internal.h"
#include "toolkit/placement.h"
#include "toolkit/toolkit.h"

namespace toolkit {

ColorScheme status_scheme{};
ColorScheme message_scheme{};

namespace {

using internal::last_column;
using internal::last_row;
using internal::text_or_empty;
using internal::to_int16;

constexpr int16_t confirm_default_row = 10;
constexpr int16_t message_row = 8;
constexpr int16_t status_default_row = 10;
constexpr uint16_t answer_yes = 'Y';
constexpr uint16_t answer_no = 'N';

// A box drawn on the screen, with what lay under it (null when there was no memory for it: then
// nothing is given back) and the cursor to put back.
struct Box {
    internal::BoxPlacement place;
    const char* text; // what the body row shows, cut to place.length
    ScreenSave* save;
    int16_t cursor_shown;
    screen::CursorState cursor;
    internal::Attention attention; // to put back
};

// Hides the cursor, places the box and draws it: saved area, shadow, frame, then the line
// " text " in the body colours.
Box open_box(const char* text, int16_t col, int16_t row, int16_t default_row, int16_t style,
             int16_t shadow, const ColorScheme& scheme) {
    Box box{};
    box.cursor = screen::get_cursor_state();
    box.cursor_shown = screen::display_cursor(0);
    const char* shown = text_or_empty(text);
    internal::BoxPlacement b = internal::place_box(static_cast<int>(std::strlen(shown)), col, row,
                                                   default_row, style, shadow);
    box.place = b;
    box.text = shown;
    box.save = internal::save_and_frame(style, shadow, scheme, b.col, b.row, b.right, b.row);

    char line[internal::line_size];
    std::snprintf(line, sizeof line, " %-*.*s", b.length + 1, b.length, shown);
    screen::set_background_color(scheme.body_bg);
    screen::set_text_color(scheme.body_fg);
    internal::put_text(b.col, b.row, line);
    box.attention = internal::attention();
    set_attention({.x = to_int16(b.col + 1), .y = to_int16(b.row)}); // the text's first cell
    return box;
}

void close_box(const Box& box) {
    restore_rect(box.save);
    internal::restore_attention(box.attention);
    screen::display_cursor(box.cursor_shown);
    screen::set_cursor_state(box.cursor);
}

uint16_t upper_case(uint16_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint16_t>(key - ('a' - 'A')) : key;
}

// The answer a press of the left button on the box gives: Y or N where it lands on a word Y, Yes,
// N or No of the text (in any case), else 0.
uint16_t answer_clicked(const Box& box, const internal::Input& input) {
    const internal::BoxPlacement& b = box.place;
    if (!internal::left_press(input) || input.mouse.y != b.row) {
        return 0;
    }
    int at = input.mouse.x - (b.col + 1); // the text starts after a blank
    if (at < 0 || at >= b.length) {
        return 0;
    }
    auto letter = [&box](int i) {
        return std::isalpha(static_cast<unsigned char>(box.text[i])) != 0;
    };
    if (!letter(at)) {
        return 0;
    }
    int from = at;
    while (from > 0 && letter(from - 1)) {
        --from;
    }
    int to = at;
    while (to + 1 < b.length && letter(to + 1)) {
        ++to;
    }
    std::string word;
    for (int i = from; i <= to; ++i) {
        word += static_cast<char>(upper_case(static_cast<unsigned char>(box.text[i])));
    }
    if (word == "Y" || word == "YES") {
        return answer_yes;
    }
    return word == "N" || word == "NO" ? answer_no : 0;
}

} // namespace

int16_t confirm_box(const char* text, int16_t col, int16_t row, int16_t style, int16_t shadow,
                    const ColorScheme* scheme) {
    Box box = open_box(text, col, row, confirm_default_row, style, shadow,
                       internal::scheme_or_none(scheme));
    uint16_t key = 0;
    do {
        internal::Input input = internal::read_input();
        key = input.is_mouse ? answer_clicked(box, input) : upper_case(input.key);
    } while (key != answer_yes && key != answer_no); // Esc does not cancel: there is no way out
    close_box(box);
    return key == answer_yes ? 1 : 0;
}

void message_box(const char* text) {
    Box box = open_box(text, -1, message_row, message_row, border_double, 1, message_scheme);
    // Any key, or a press on the box, dismisses it and is not passed on; a press off it does
    // nothing.
    const internal::BoxPlacement& b = box.place;
    for (;;) {
        internal::Input input = internal::read_input();
        if (!input.is_mouse ||
            (internal::left_press(input) && internal::on_window(input.mouse.x, input.mouse.y, b.col,
                                                                b.row, b.right, b.row, b.reach))) {
            break;
        }
    }
    close_box(box);
}

void status_line_at(const char* text, int16_t row) {
    // Body, frame and shadow across the 80 columns; rows 1 to 22 leave room for frame and shadow.
    constexpr int longest = internal::widest_shadowed_framed_body - 1;
    const char* shown = text_or_empty(text);
    int length = std::min(static_cast<int>(std::strlen(shown)), longest);
    int left = internal::centred_framed_first(length);
    int r = internal::keep_on_screen(row, 0, internal::frame_reach, internal::shadowed_frame_reach,
                                     last_row);
    open_window(border_single, 1, "", &status_scheme, to_int16(left), to_int16(r),
                to_int16(left + length), to_int16(r));

    // The body's last cell stays blank; the cursor is left just after the text.
    char line[internal::line_size];
    std::snprintf(line, sizeof line, "%.*s", length, shown);
    internal::put_text(left, r, line);
    internal::put_cursor(left + length, r);
    set_attention({.x = to_int16(left), .y = to_int16(r)}); // until the window closes
    platform::console_present(); // it does not wait for a key, and it is meant to be seen now
}

void status_line(const char* text) { status_line_at(text, status_default_row); }

namespace internal {

void reset_box_schemes() {
    status_scheme = {};
    message_scheme = {};
}

} // namespace internal
} // namespace toolkit
