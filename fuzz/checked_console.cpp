#include "fuzz/checked_console.h"

#include "fuzz/fuzz_check.h"
#include "platform/headless/headless.h"
#include "platform/pc/adapter.h"
#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "toolkit/toolkit.h"

namespace fuzz {
namespace {

struct State {
    std::vector<uint8_t> script;
    size_t next = 0;
    bool after_prefix = false;
    int waits = 0;
    int ends = 0;
    int standing = 0;
    platform::ScreenPoint attention{};
    bool notice_first = false; // a notice over the first menu may come before the first wait
};
State state;

// The editor waits with exactly one window open above those standing for the whole run: a menu
// or a prompt, each closed before the next one opens; only a notice at the start stands over the
// main menu until it is answered. The page the adapter does not show is never drawn on.
void check_wait() {
    int depth = toolkit::window_stack.depth;
    if (state.notice_first && depth == 2 + state.standing) {
        return;
    }
    state.notice_first = false;
    require(depth == 1 + state.standing, "one window is open at every key wait");
    const platform::TextBuffer& hidden = platform::adapter_mode() == platform::mode_mono_text
                                             ? platform::colour_buffer
                                             : platform::mono_buffer;
    require(hidden == platform::blank_buffer(), "the page not shown is never written");
    const platform::HardwareCursor& cursor = platform::hardware_cursor;
    require(cursor.x >= 0 && cursor.x < platform::screen_cols && cursor.y >= 0 &&
                cursor.y < platform::screen_rows,
            "the cursor stays on the screen");
    // The terminal's cursor is left on the cursor where it shows, else on the point of
    // attention: at every wait one of them marks a cell of the screen.
    const platform::ScreenPoint& at = state.attention;
    require(cursor.visible || (at.x >= 0 && at.x < platform::screen_cols && at.y >= 0 &&
                               at.y < platform::screen_rows),
            "a hidden cursor's wait has a point of attention on the screen");
}

} // namespace

void checked_console_start(std::vector<uint8_t> codes, int standing, bool notice_first) {
    state = State{.script = std::move(codes), .standing = standing, .notice_first = notice_first};
}

int checked_console_waits() { return state.waits; }
int checked_console_ends() { return state.ends; }

} // namespace fuzz

namespace platform {

ConsoleEvent console_read_event() {
    fuzz::State& state = fuzz::state;
    if (!state.after_prefix) {
        ++state.waits;
        fuzz::check_wait();
    }
    if (state.next >= state.script.size()) {
        throw headless::ScriptExhausted();
    }
    uint8_t code = state.script[state.next++];
    state.after_prefix = !state.after_prefix && (code == 0 || code == 224);
    return {.is_mouse = false, .code = code, .mouse = {}};
}

const char* console_start() { return nullptr; }

void console_allow_mouse(bool) {}

void console_attention(ScreenPoint point) { fuzz::state.attention = point; }

bool console_show_attention(bool) { return false; }

void console_title(const char*) {}

void console_present() {}

ConsoleSize console_size() { return {.columns = screen_cols, .rows = screen_rows}; }

void console_end() { ++fuzz::state.ends; }

bool console_text_entry(bool) { return false; }

bool console_take_break(bool) { return false; }

bool console_break_pressed() { return false; }

// Each run installs the adapter its input names.
AdapterKind console_adapter_kind() { return AdapterKind::colour; }

} // namespace platform
