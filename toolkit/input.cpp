#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/placement.h"
#include "toolkit/toolkit.h"

namespace toolkit {

ColorScheme prompt_scheme{};

namespace {

using internal::to_int16;

constexpr uint8_t prefix_zero = 0;
constexpr uint8_t prefix_grey = 224;
constexpr int16_t prompt_row = 10;

bool printable(uint16_t key) { return key >= 32 && key <= 126; }

// Whether cell (x, y), 0-based and column first, lies on the window opened last, its frame and
// shadow included; with no window open (or the last one not saved), anywhere does.
bool on_top_window(int x, int y) {
    int depth = window_stack.depth;
    if (depth <= 0 || depth > static_cast<int>(window_stack.windows.size())) {
        return true;
    }
    const ScreenSave* top = window_stack.windows[static_cast<size_t>(depth - 1)];
    return top == nullptr ||
           (x >= top->left && x <= top->right && y >= top->top && y <= top->bottom);
}

} // namespace

uint16_t read_key() {
    uint8_t code = platform::console_read();
    if (code != prefix_zero && code != prefix_grey) {
        return code;
    }
    return static_cast<uint16_t>(platform::console_read() << 8);
}

uint16_t read_key_or_click() {
    for (;;) {
        internal::Input input = internal::read_input();
        if (!input.is_mouse) {
            return input.key;
        }
        if (internal::left_press(input) && on_top_window(input.mouse.x, input.mouse.y)) {
            return 0;
        }
    }
}

namespace internal {

Input read_input() {
    platform::ConsoleEvent event = platform::console_read_event();
    if (event.is_mouse) {
        return {.key = 0, .is_mouse = true, .mouse = event.mouse};
    }
    if (event.code != prefix_zero && event.code != prefix_grey) {
        return {.key = event.code, .is_mouse = false, .mouse = {}};
    }
    // The scan code comes with its prefix, never a mouse event between them.
    return {.key = static_cast<uint16_t>(platform::console_read() << 8),
            .is_mouse = false,
            .mouse = {}};
}

} // namespace internal

namespace {

// The prompt's keys, typed into the field that starts at column `field` of the prompt laid out as
// `p`, until Enter or Esc (a click off the window is Esc), which it returns; `buffer` holds the
// `count` characters typed.
uint16_t read_field(const internal::PromptLayout& p, int field, char* buffer, int& count) {
    internal::TextEntry entry; // a paste types into the field
    uint16_t key = 0;
    do {
        internal::put_cursor(field + count, prompt_row);
        // A click moves nothing (the line is typed at its end), and off the window it does not
        // leave either: Esc is the key that leaves.
        key = internal::read_input().key;
        if (key == key_backspace && count > 0) {
            --count;
            internal::put_cursor(field + count, prompt_row);
            internal::put_text(field + count, prompt_row, " ");
            buffer[count] = '\0';
        } else if (printable(key) && count < p.field_length) {
            char typed[2] = {static_cast<char>(key), '\0'};
            buffer[count] = typed[0];
            buffer[count + 1] = '\0';
            internal::put_cursor(field + count, prompt_row);
            internal::put_text(field + count, prompt_row, typed);
            ++count;
        }
    } while (key != key_enter && key != key_esc);
    return key;
}

} // namespace

int16_t prompt_line(const char* label, char* buffer, int16_t max_len) {
    internal::KeepCursor cursor(1);
    const char* label_text = internal::text_or_empty(label);
    internal::PromptLayout p =
        internal::lay_out_prompt(static_cast<int>(std::strlen(label_text)), max_len);
    char shown_label[internal::line_size];
    std::snprintf(shown_label, sizeof shown_label, "%.*s", p.label_length, label_text);
    open_window(border_single, 1, "", &prompt_scheme, to_int16(p.left), prompt_row,
                to_int16(p.right), prompt_row);

    // The label and its blank in the body colours open_window left current.
    internal::put_text(p.left, prompt_row, shown_label);
    internal::put_text(p.left + p.label_length, prompt_row, " ");

    screen::set_text_color(prompt_scheme.highlight_fg);
    screen::set_background_color(prompt_scheme.highlight_bg);
    int field = p.left + p.label_length + 1;
    char blanks[internal::line_size];
    std::memset(blanks, ' ', static_cast<size_t>(p.field_length));
    blanks[p.field_length] = '\0';
    internal::put_text(field, prompt_row, blanks);

    buffer[0] = '\0';
    int count = 0;
    uint16_t key = read_field(p, field, buffer, count);
    close_window();
    return key == key_enter && count > 0 ? 1 : 0;
}

void read_line(char* buffer, int16_t max_len) {
    // A negative limit would let the line run past the caller's buffer: it reads nothing then.
    int limit = std::max<int>(max_len, 0);
    buffer[0] = '\0';
    // The cursor shows while the line is read; it is left where the line's "\n" takes it.
    internal::KeepCursor cursor(1, false);
    // A wrap held after the screen's last cell is taken now, so the line starts where its first
    // character goes (a blank in the current colours, as the scroll brought in).
    if (screen::get_cursor_state().wrap_held) {
        screen::output_text(" ");
        screen::TextPosition now = screen::get_text_position();
        screen::set_text_position(now.row, to_int16(now.column - 1));
    }
    // The line stays on its row: characters past the last column are refused like those past
    // max_len, so Backspace always finds the cell it blanks.
    const screen::TextPosition start = screen::get_text_position();
    limit = std::min(limit, platform::screen_cols + 1 - start.column); // cells left on the row
    auto column_of = [&](int i) { return to_int16(start.column + i); };
    int count = 0;
    uint16_t key = 0;
    internal::TextEntry entry; // a paste types into the line
    do {
        key = read_key();
        if (printable(key) && count < limit) {
            char typed[2] = {static_cast<char>(key), '\0'};
            buffer[count++] = typed[0];
            buffer[count] = '\0';
            screen::output_text(typed);
            if (start.column + count - 1 == platform::screen_cols) {
                // The row's last cell: the cursor rests on it instead of wrapping.
                screen::set_text_position(start.row, column_of(count - 1));
            }
        } else if (key == key_backspace && count > 0) {
            buffer[--count] = '\0';
            screen::set_text_position(start.row, column_of(count));
            screen::output_text(" ");
            screen::set_text_position(start.row, column_of(count));
        }
    } while (key != key_enter);
    screen::output_text("\n");
}

namespace internal {

void reset_prompt_scheme() { prompt_scheme = {}; }

} // namespace internal
} // namespace toolkit
