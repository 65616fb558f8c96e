// The terminal session as the toolkit offers it to a program (the terminal, Ctrl+C, the mouse,
// the terminal's size), and the program's text in the screen's character set.

#include <cstdio>
#include <string_view>

#include "platform/pc/console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/text_buffer.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

struct SessionState {
    char error[128];         // why the last start found no terminal
    bool mouse_left = false; // take_mouse(0): the terminal keeps the mouse
};
SessionState state{};

// Each character of `utf8` in code page 437, given to `put` one code at a time, until `put`
// returns false.
template <typename Put> void each_cp437(std::string_view utf8, Put put) {
    size_t at = 0;
    while (at < utf8.size()) {
        long character = platform::next_utf8(utf8, at);
        int code = character >= 0 && character < 0x80
                       ? static_cast<int>(character)
                       : platform::unicode_to_cp437(static_cast<char32_t>(character));
        if (!put(static_cast<char>(code > 0 ? code : '?'))) {
            return;
        }
    }
}

} // namespace

int16_t start_screen() {
    const char* reason = platform::console_start();
    std::snprintf(state.error, sizeof state.error, "%s", reason != nullptr ? reason : "");
    return reason != nullptr ? no_terminal_status : 0;
}

const char* screen_error() { return state.error; }

void refresh_screen() { platform::console_present(); }

void end_screen() { platform::console_end(); }

int16_t take_break(int16_t take) { return platform::console_take_break(take != 0) ? 1 : 0; }

int16_t break_pressed() { return platform::console_break_pressed() ? 1 : 0; }

int16_t take_mouse(int16_t take) {
    int16_t was = state.mouse_left ? 0 : 1;
    state.mouse_left = take == 0;
    platform::console_allow_mouse(!state.mouse_left);
    return was;
}

int16_t screen_fits() {
    if (start_screen() != 0) {
        return 0;
    }
    platform::ConsoleSize size = platform::console_size();
    return size.columns >= platform::screen_cols && size.rows >= platform::screen_rows ? 1 : 0;
}

size_t utf8_to_cp437(const char* utf8, char* out, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t written = 0;
    each_cp437(internal::text_or_empty(utf8), [&](char code) {
        if (written + 1 >= size) {
            return false;
        }
        out[written++] = code;
        return true;
    });
    out[written] = '\0';
    return written;
}

Text::Text(std::string_view utf8) {
    each_cp437(utf8, [this](char code) {
        text_ += code;
        return true;
    });
}

Text::Text(std::u8string_view utf8)
    : Text(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size())) {}

namespace internal {

void reset_session() { state = {}; }

} // namespace internal
} // namespace toolkit
