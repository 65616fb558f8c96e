#pragma once
// The console of the editor fuzz target: scripted codes like the headless console's, and a
// check of the toolkit's state at every key wait, which is where the editor hands control back.
// It stands in for a console back end at link time, as the headless one does for the tests.

#include <cstdint>
#include <vector>

namespace fuzz {

// Starts a script; every later console_read takes its next code, and throws
// platform::headless::ScriptExhausted when none is left. `standing`: the windows that stay open
// under the editor's for the whole run (the line saying that the file does not exist yet);
// `notice_first`: a notice may stand over the main menu at the first waits.
void checked_console_start(std::vector<uint8_t> codes, int standing = 0, bool notice_first = false);

// Key waits so far (reads that do not follow a prefix code), and console_end calls.
int checked_console_waits();
int checked_console_ends();

} // namespace fuzz
