#pragma once
// The session's signal handlers: every way out by a signal (or std::terminate, or exit) puts the
// terminal back first; a stop puts it back and the continue makes it ours again; a resize is
// noted. They wake the key wait through a pipe.

#include <signal.h>

#include "platform/host/signals.h"
#include "platform/terminal/session_state.h"

namespace platform::terminal_session {

// Runs `change` with the session's signals held back, so none arrives half-way through it.
template <typename Change> void with_signals_held(Change change) {
    HeldSignals held(session.handled);
    change();
}

// restore_terminal with the session's signals held.
void restore_terminal_held();

// The pipe through which the handlers wake the key wait; false when it cannot be made.
bool open_wake_pipe();

// Installs the handlers; the session's signals are in `session.handled` from then on.
void install_handlers();

} // namespace platform::terminal_session
