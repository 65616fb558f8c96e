#pragma once
// The console: the keyboard in the DOS convention, and the presentation of the visible text page.
// Two back ends are linked in alternatively: the terminal (the program) and the headless one
// (tests).

#include <cstdint>

#include "platform/pc/adapter.h"

namespace platform {

// Waits for and returns the next code: an ordinary key as its character code; an extended key as
// a prefix (0 or 224) on one call and its scan code on the next. No echo. The screen is presented
// before the wait.
uint8_t console_read();

// Starts the console's session now, if none runs, and presents the screen. Returns null, or why
// there is no terminal to run on: the program goes on, and nothing was sent to the terminal.
// Without it the session starts at the first present or read, which end the program (status 3)
// where there is no terminal.
const char* console_start();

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
