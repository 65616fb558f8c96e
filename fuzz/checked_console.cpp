#include "fuzz/checked_console.h"

#include "fuzz/fuzz_check.h"
#include "platform/headless/headless.h"
#include "platform/pc/adapter.h"
#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "toolkit/toolkit.h"

namespace fuzz {
namespace {

std::vector<uint8_t> script;
size_t next;
bool after_prefix;
int waits;
int ends;

// The editor waits with exactly one window open: a menu or a prompt, each closed before the next
// one opens. The page the adapter does not show is never drawn on.
void check_wait() {
    require(toolkit::window_stack.depth == 1, "one window is open at every key wait");
    const platform::TextBuffer& hidden = platform::adapter_mode() == platform::mode_mono_text
                                             ? platform::colour_buffer
                                             : platform::mono_buffer;
    require(hidden == platform::blank_buffer(), "the page not shown is never written");
    const platform::HardwareCursor& cursor = platform::hardware_cursor;
    require(cursor.x >= 0 && cursor.x < platform::screen_cols && cursor.y >= 0 &&
                cursor.y < platform::screen_rows,
            "the cursor stays on the screen");
}

} // namespace

void checked_console_start(std::vector<uint8_t> codes) {
    script = std::move(codes);
    next = 0;
    after_prefix = false;
    waits = 0;
    ends = 0;
}

int checked_console_waits() { return waits; }
int checked_console_ends() { return ends; }

} // namespace fuzz

namespace platform {

uint8_t console_read() {
    using namespace fuzz;
    if (!after_prefix) {
        ++waits;
        check_wait();
    }
    if (next >= script.size()) {
        throw headless::ScriptExhausted();
    }
    uint8_t code = script[next++];
    after_prefix = !after_prefix && (code == 0 || code == 224);
    return code;
}

void console_present() {}

void console_end() { ++fuzz::ends; }

bool console_text_entry(bool) { return false; }

} // namespace platform
