#pragma once
// The session's signal handlers: every way out by a signal (or std::terminate, or exit) puts the
// terminal back first; a stop puts it back and the continue makes it ours again; a resize is
// noted. They wake the key wait through a pipe. A handler touches only what the session shares
// with the handlers, and reads the device.

#include "platform/host/signals.h"
#include "platform/terminal/session_state.h"

namespace platform::terminal_session {

// Runs `change` with the device's signals held back, so none arrives half-way through it.
template <typename Change> void with_signals_held(const Device& device, Change change) {
    HeldSignals held(device.handled);
    change();
}

// restore_terminal with the device's signals held.
void restore_terminal_held(HandlerShared& shared, const Device& device);

// The pipe through which the handlers wake the key wait, into `device`; false when it cannot be
// made.
bool open_wake_pipe(Device& device);

// Installs what must be in place before the terminal is first made ours: the handlers of the
// crash signals (a fault cannot be held back), the restore on std::terminate and exit, and in
// `device.handled` the signals the other handlers take, which every entry holds back. The
// handlers see `shared` and `device` from then on.
void install_handlers(HandlerShared& shared, Device& device);

// Installs the handlers of the ending, stop, continue and resize signals, once; to be called with
// `device.handled` held, so that a signal that came before waits for its handler (the first
// entry calls it after its write: the first frame does not wait for some fifty system calls).
// A signal the program was started with ignored is taken out of `device.handled`.
void install_held_handlers(Device& device);

} // namespace platform::terminal_session
