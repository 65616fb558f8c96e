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

// Shows the visible text page and the cursor now, for output meant to be seen without a key wait.
void console_present();

// Ends the terminal session (if one started) so that what follows on standard output lands on the
// normal screen. Harmless when called again or when nothing was ever presented.
void console_end();

// Says whether a text field is reading the keys (`on`), and returns what was said before. Text
// pasted into the terminal is typed into a text field, as its printable characters only; at
// any other time a paste gives nothing.
bool console_text_entry(bool on);

// The adapter this console stands for when nothing installed one: a terminal without colour is a
// monochrome adapter, any other a colour one.
AdapterKind console_adapter_kind();

} // namespace platform
