/*
 * Plays a scripted input queue to the program and records what its screen showed. The push
 * functions append events to one shared State, and console_read_event takes them from the front,
 * storing a snapshot in waits first unless the read completes a prefixed key. console_present
 * stores its snapshots separately, in presents. The console setters only change fields of State,
 * which later snapshots or the query functions report. A test calls reset before filling the
 * script, since events and frames otherwise carry over from earlier use.
 */
#include <deque>
#include <string>

#include "platform/headless/headless.h"
#include "platform/pc/adapter.h"
#include "platform/pc/console.h"

namespace platform {
namespace {

struct State {
    std::deque<ConsoleEvent> script;
    std::vector<headless::Frame> waits;
    std::vector<headless::Frame> presents;
    bool after_prefix = false;
    int end_calls = 0;
    bool text_entry = false;
    const char* start_refused = nullptr; // why console_start says there is no terminal
    bool break_taken = false;
    bool mouse_allowed = true;
    std::string title;
    ScreenPoint attention{};
    bool attention_shown = false;
    ConsoleSize size{.columns = screen_cols, .rows = screen_rows};
};
State state;

headless::Frame snapshot() {
    return {.cells = visible_buffer(),
            .cursor = hardware_cursor,
            .mode = adapter_mode(),
            .text_entry = state.text_entry,
            .attention = state.attention,
            .attention_shown = state.attention_shown};
}

} // namespace

ConsoleEvent console_read_event() {
    if (!state.after_prefix) {
        // Taken before the script is checked, so a read that then throws ScriptExhausted still
        // leaves the frame it was waiting on.
        state.waits.push_back(snapshot());
    }
    if (state.script.empty()) {
        throw headless::ScriptExhausted();
    }
    ConsoleEvent event = state.script.front();
    state.script.pop_front();
    // A code that follows a prefix is never a prefix itself. For 0, 224, 13 the 224 completes the
    // pair, so the read of 13 records a frame again.
    state.after_prefix =
        !event.is_mouse && !state.after_prefix && (event.code == 0 || event.code == 224);
    return event;
}

const char* console_start() {
    if (state.start_refused == nullptr) {
        // A successful start counts as a present, so presented_frames gains an entry; a refused
        // one adds none.
        console_present();
    }
    return state.start_refused;
}

void console_present() { state.presents.push_back(snapshot()); }

ConsoleSize console_size() { return state.size; }

void console_end() { ++state.end_calls; }

bool console_text_entry(bool on) {
    // The old value is returned so that a caller can put it back after a nested use.
    bool was = state.text_entry;
    state.text_entry = on;
    return was;
}

bool console_take_break(bool on) {
    bool was = state.break_taken;
    state.break_taken = on;
    return was;
}

// The script holds no Ctrl+C: a test that needs one pushes break_code.
bool console_break_pressed() { return false; }

void console_allow_mouse(bool allowed) { state.mouse_allowed = allowed; }

void console_attention(ScreenPoint point) { state.attention = point; }

bool console_show_attention(bool on) {
    bool was = state.attention_shown;
    state.attention_shown = on;
    return was;
}

void console_title(const char* text) { state.title = text != nullptr ? text : ""; }

// The tests install the adapter they need (platform::reset); one they leave alone is colour.
AdapterKind console_adapter_kind() { return AdapterKind::colour; }

namespace headless {

void reset() { state = {}; }

void push_code(uint8_t code) {
    state.script.push_back({.is_mouse = false, .code = code, .mouse = {}});
}

// Only the pointer is kept, so the text must outlive its use by console_start.
void refuse_start(const char* reason) { state.start_refused = reason; }

void set_size(int columns, int rows) { state.size = {.columns = columns, .rows = rows}; }

void push_key(uint16_t key) {
    if (key >= 256) {
        push_code(0);
        // The low byte is dropped: 0x4800 is queued as 0, then 0x48.
        push_code(static_cast<uint8_t>(key >> 8));
    } else {
        push_code(static_cast<uint8_t>(key));
    }
}

void push_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) {
        push_key(key);
    }
}

void push_text(const char* text) {
    for (; *text != '\0'; ++text) {
        // A byte of 224 would be read as a prefix, and the read after it would record no frame.
        push_code(static_cast<uint8_t>(*text));
    }
}

void push_mouse(const MouseEvent& event) {
    state.script.push_back({.is_mouse = true, .code = 0, .mouse = event});
}

void push_click(int16_t x, int16_t y) {
    push_mouse({.x = x, .y = y, .button = MouseButton::left, .pressed = true, .modifiers = 0});
    push_mouse({.x = x, .y = y, .button = MouseButton::left, .pressed = false, .modifiers = 0});
}

void push_wheel(int16_t x, int16_t y, bool down) {
    push_mouse({.x = x,
                .y = y,
                .button = down ? MouseButton::wheel_down : MouseButton::wheel_up,
                .pressed = true,
                .modifiers = 0});
}

// An extended key counts as two until its prefix is read, and a click as two events.
size_t codes_left() { return state.script.size(); }
// The reference is to the live vector: later reads add to it and may move its frames, and reset
// empties it.
const std::vector<Frame>& key_frames() { return state.waits; }
const std::vector<Frame>& presented_frames() { return state.presents; }
int console_end_calls() { return state.end_calls; }
bool mouse_allowed() { return state.mouse_allowed; }
const std::string& title() { return state.title; }

} // namespace headless
} // namespace platform
