#pragma once
// The headless console for tests: keys come from a script, and the screen the user would have seen
// is recorded at every key wait and at every present.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"

namespace platform::headless {

struct Frame {
    TextBuffer cells; // the visible page
    HardwareCursor cursor;
    int16_t mode;
    bool text_entry = false;      // a text field said it reads the keys (console_text_entry)
    ScreenPoint attention{};      // what console_attention last said
    bool attention_shown = false; // what console_show_attention last said
};

// Thrown by console_read when the script has no code left: the test fails there instead of
// blocking.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("headless console: the key script ran out") {}
};

void reset(); // empties the script and forgets every frame

void push_code(uint8_t code); // one raw console code, as the keyboard delivered it
void push_key(uint16_t key);  // a key code: extended keys (>= 256) as prefix 0 and scan code
void push_keys(std::initializer_list<uint16_t> keys);
void push_text(const char* text); // each byte as an ordinary key
void push_mouse(const MouseEvent& event);
void push_click(int16_t x, int16_t y);            // the left button pressed and let go on (x, y)
void push_wheel(int16_t x, int16_t y, bool down); // one step of the wheel over (x, y)

// console_start says there is no terminal, for `reason` (null: it starts, as by default).
void refuse_start(const char* reason);

// The terminal's size that console_size reports (80 x 25 unless set).
void set_size(int columns, int rows);

size_t codes_left(); // codes and mouse events

// One frame per wait for a key or mouse event (a read that does not follow a prefix code), oldest
// first.
const std::vector<Frame>& key_frames();
// One frame per console_present.
const std::vector<Frame>& presented_frames();
int console_end_calls();
bool mouse_allowed();       // what console_allow_mouse last said
const std::string& title(); // what console_title last said

} // namespace platform::headless
