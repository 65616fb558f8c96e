#pragma once
// The console: the keyboard in the DOS convention, and the presentation of the visible text page.
// Two back ends are linked in alternatively: the terminal (the program) and the headless one
// (tests).

#include <cstdint>

#include "platform/pc/adapter_kind.h"

namespace platform {

// Starts the console's session now, if none runs, and presents the screen. Returns null, or why
// there is no terminal to run on: the program goes on, and nothing was sent to the terminal.
// Without it the session starts at the first present or read, which end the program (status 3)
// where there is no terminal.
const char* console_start();

// A mouse button, or a step of the wheel (which has no release).
enum class MouseButton : uint8_t { left, middle, right, wheel_up, wheel_down };

// Shift, Alt and Ctrl held with a mouse event.
constexpr uint8_t mouse_shift = 1;
constexpr uint8_t mouse_alt = 2;
constexpr uint8_t mouse_ctrl = 4;

// What the mouse did, on cell (x, y) of the screen, 0-based, column first. A cell beyond the
// screen's 80 x 25 is reported as it is: it lies outside every window.
struct MouseEvent {
    int16_t x = 0;
    int16_t y = 0;
    MouseButton button = MouseButton::left;
    bool pressed = true; // false: the button was let go
    uint8_t modifiers = 0;
    bool operator==(const MouseEvent&) const = default;
};

// A console code, as console_read gives it, or a mouse event.
struct ConsoleEvent {
    bool is_mouse = false;
    uint8_t code = 0;
    MouseEvent mouse{};
};

// Waits for and returns the next code or mouse event, in the order they came. No echo. The
// screen is presented before the wait.
ConsoleEvent console_read_event();

// Waits for and returns the next code: an ordinary key as its character code; an extended key as
// a prefix (0 or 224) on one call and its scan code on the next. It passes over mouse events, so
// a reader of keys never sees one; every console has it from console_read_event.
inline uint8_t console_read() {
    while (true) {
        ConsoleEvent event = console_read_event();
        if (!event.is_mouse) {
            return event.code;
        }
    }
}

// Whether the console may take the mouse from the terminal (on unless told otherwise); called
// before the first present or read. Off, the terminal keeps the mouse for its own selection.
void console_allow_mouse(bool allowed);

// The text the terminal's window title shows while the console is up, where the terminal has
// a title to set; the title it had comes back on every way out. Null or empty: the title is
// left alone. The text's control characters are never sent.
void console_title(const char* text);

// A cell of the screen, 0-based, column first; x < 0: none.
struct ScreenPoint {
    int16_t x = -1;
    int16_t y = -1;
    bool operator==(const ScreenPoint&) const = default;
};

// Where the operator's attention is while the screen's cursor is hidden: the terminal's cursor
// is left on that cell at every present, shown or not, since screen readers and braille
// displays follow it. None (x < 0): the terminal's cursor stays where the last change was drawn.
// A shown cursor stands at its own position whatever the point.
void console_attention(ScreenPoint point);

// Whether the terminal's cursor is also shown on the point of attention while the screen's
// cursor is hidden (for magnifiers and operators who follow it by eye); the terminal's words
// (+cursor) can say so too. Returns what was said before.
bool console_show_attention(bool on);

// The terminal's size in cells.
struct ConsoleSize {
    int columns;
    int rows;
};

// The size of the terminal the session runs on, asked now (a resize not yet redrawn is seen);
// 80 x 25 where the terminal does not say, or no session has started.
ConsoleSize console_size();

// Shows the visible text page and the cursor now, for output meant to be seen without a key wait.
void console_present();

// Ends the terminal session (if one started) so that what follows on standard output lands on the
// normal screen. Harmless when called again or when nothing was ever presented.
void console_end();

// Says whether a text field is reading the keys (`on`), and returns what was said before. Text
// pasted into the terminal is typed into a text field, as its printable characters only; at
// any other time a paste gives nothing.
bool console_text_entry(bool on);

// The code a read gives for the break key, Ctrl+C, when the program takes it.
constexpr uint8_t break_code = 3;

// Whether the program takes the break key itself (`on`) instead of being ended by it; returns
// what was said before. Taken, each Ctrl+C (SIGINT, from the session's start on) is reported
// once: to console_break_pressed, or as break_code to the next read, whichever asks first.
bool console_take_break(bool on);

// Whether Ctrl+C was pressed and not yet reported.
bool console_break_pressed();

// The adapter this console stands for when nothing installed one: a terminal without colour is a
// monochrome adapter, any other a colour one.
AdapterKind console_adapter_kind();

} // namespace platform
