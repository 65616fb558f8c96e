#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/pc/console.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

struct State {
    ColorScheme prompt_scheme{};
};
State state;

} // namespace

ColorScheme& prompt_scheme = state.prompt_scheme;

namespace {

constexpr uint8_t prefix_zero = 0;
constexpr uint8_t prefix_grey = 224;
constexpr int prompt_row = 10;

bool printable(uint16_t key) { return key >= 32 && key <= 126; }

} // namespace

uint16_t read_key() {
    uint8_t code = platform::console_read();
    if (code != prefix_zero && code != prefix_grey) {
        return code;
    }
    return static_cast<uint16_t>(platform::console_read() << 8);
}

int16_t prompt_line(const char* label, char* buffer, int16_t max_len) {
    int16_t cursor_was = screen::display_cursor(1);
    int limit = max_len > 0 ? max_len : 0;
    // The label is one drawn line: cut to what a line buffer holds, which also keeps the
    // window's columns within 16 bits for any max_len.
    char shown_label[internal::line_size];
    std::snprintf(shown_label, sizeof shown_label, "%s", label != nullptr ? label : "");
    int label_length = static_cast<int>(std::strlen(shown_label));
    int n = label_length + 1 + limit;
    int left = 40 - n / 2;
    int right = left + n;
    open_window(border_single, 1, "", &prompt_scheme, static_cast<int16_t>(left), prompt_row,
                static_cast<int16_t>(right), prompt_row);

    // The label and its blank in the body colours open_window left current.
    internal::put_text(left, prompt_row, shown_label);
    internal::put_text(left + label_length, prompt_row, " ");

    screen::set_text_color(prompt_scheme.highlight_fg);
    screen::set_background_color(prompt_scheme.highlight_bg);
    int field = left + label_length + 1;
    char blanks[internal::line_size];
    int shown = std::min(limit, static_cast<int>(sizeof blanks) - 1);
    std::memset(blanks, ' ', static_cast<size_t>(shown));
    blanks[shown] = '\0';
    internal::put_text(field, prompt_row, blanks);

    buffer[0] = '\0';
    int count = 0;
    uint16_t key = 0;
    do {
        internal::put_cursor(field + count, prompt_row);
        key = read_key();
        if (key == key_backspace && count > 0) {
            --count;
            internal::put_cursor(field + count, prompt_row);
            internal::put_text(field + count, prompt_row, " ");
            buffer[count] = '\0';
        } else if (printable(key) && count < limit) {
            char typed[2] = {static_cast<char>(key), '\0'};
            buffer[count] = typed[0];
            buffer[count + 1] = '\0';
            internal::put_cursor(field + count, prompt_row);
            internal::put_text(field + count, prompt_row, typed);
            ++count;
        }
    } while (key != key_enter && key != key_esc);

    screen::display_cursor(cursor_was);
    close_window();
    return key == key_enter && count > 0 ? 1 : 0;
}

void read_line(char* buffer, int16_t max_len) {
    // A negative limit would let the line run past the caller's buffer: it reads nothing then.
    size_t limit = max_len > 0 ? static_cast<size_t>(max_len) : 0;
    size_t count = 0;
    buffer[0] = '\0';
    int16_t cursor_was = screen::display_cursor(1);
    uint16_t key = 0;
    do {
        key = read_key();
        if (printable(key) && count < limit) {
            char typed[2] = {static_cast<char>(key), '\0'};
            buffer[count++] = typed[0];
            buffer[count] = '\0';
            screen::output_text(typed);
        } else if (key == key_backspace && count > 0) {
            buffer[--count] = '\0';
            screen::TextPosition at = screen::get_text_position();
            screen::set_text_position(at.row, static_cast<int16_t>(at.column - 1));
            screen::output_text(" ");
            screen::set_text_position(at.row, static_cast<int16_t>(at.column - 1));
        }
    } while (key != key_enter);
    screen::output_text("\n");
    screen::display_cursor(cursor_was);
}

namespace internal {

void reset_prompt_scheme() { state = {}; }

} // namespace internal
} // namespace toolkit
