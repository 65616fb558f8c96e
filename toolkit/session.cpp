// The terminal session as the toolkit offers it to a program, and the program's text in the
// screen's character set.

#include <cstdio>
#include <string_view>

#include "platform/pc/console.h"
#include "platform/pc/cp437.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

struct SessionState {
    char error[128]; // why the last start found no terminal
};
SessionState state{};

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

size_t utf8_to_cp437(const char* utf8, char* out, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string_view text = internal::text_or_empty(utf8);
    size_t written = 0;
    size_t at = 0;
    while (at < text.size() && written + 1 < size) {
        long character = platform::next_utf8(text, at);
        int code = character >= 0 && character < 0x80
                       ? static_cast<int>(character)
                       : platform::unicode_to_cp437(static_cast<char32_t>(character));
        out[written++] = static_cast<char>(code > 0 ? code : '?');
    }
    out[written] = '\0';
    return written;
}

namespace internal {

void reset_session() { state = {}; }

} // namespace internal
} // namespace toolkit
