#pragma once
// The terminal device: /dev/tty opened, its modes (as found, and ours: raw), the bytes that make
// the terminal ours and give it back, and writing to it.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/pc/console.h"
#include "platform/terminal/session_state.h"
#include "platform/terminal/terminal_traits.h"

namespace platform::terminal_session {

// Ends the program with the reason the terminal cannot be used.
[[noreturn]] void no_terminal(const char* reason);

// Opens /dev/tty (non-blocking), else takes the standard input and output when they are one
// terminal, and works out our raw modes from the modes it was found in. Returns null, or the
// reason there is no terminal (nothing then kept open).
const char* open_tty();

// Closes what open_tty opened (a borrowed terminal stays open for its owner).
void close_tty();

// What the session learns of the terminal device without asking it: whether it is a Linux
// virtual console, and whether its keyboard (and so the console) is in Unicode mode.
void learn_device(TerminalEnvironment& environment);

// The terminal's size into the session's traits (80 x 25 where the terminal does not say).
void read_size();
// The terminal's size as it says it now; nothing where it does not say.
std::optional<ConsoleSize> terminal_size();

// Writes all of `size` bytes to the device unless the terminal refuses them or takes none for
// `patience_ms`. Async-signal-safe. False when the bytes did not all go out.
[[nodiscard]] bool write_all(const Device& device, const char* data, size_t size, int patience_ms);

// Whether this process's group is the terminal's foreground process group: the job the shell
// has given the terminal.
bool in_foreground();

// Raw mode (ISIG kept: Ctrl+C and Ctrl+Z stay the system's), the alternate screen and the modes
// the device is to have, with the first `frame` in the same write. The keyboard query goes out with
// the first entry and is not waited for: the answer comes with the keys. False when the bytes
// did not all go out.
//
// A job in the background first waits, stopped, until the shell brings it to the front (as any
// background job that sets the terminal's modes is stopped), taking every signal meanwhile; the
// modes it gives back at the end are the ones it finds then. Ends the program where nothing can
// bring it to the front.
//
// `install_handlers` puts in the handlers of the signals the entry holds back: after the write,
// with them still held (the first frame does not wait for them), or before a job waits to be
// brought to the front.
bool enter_terminal(const std::string& frame, void (*install_handlers)(Device&));

// The modes the device has brought to what `traits` ask for (the keypad and the mouse), the
// bytes that do it appended to `out`, and the device's modes changed with them. Called with the
// signals held.
void change_modes(const TerminalTraits& traits, Device& device, std::string& out);

// The bytes that make the terminal's title the frame's `title`, appended to `out`: the first
// time the title the terminal had is pushed; an empty `title` pops it back. Nothing where the
// terminal has no title. Called with the signals held.
void show_title(HandlerShared& shared, const Frame& frame, std::string& out);

// Puts the terminal back as it was found, once, turning off each mode the session turned on.
// From the background too: SIGTTOU is held meanwhile, so the kernel lets the bytes and the modes
// through instead of stopping the process again. Async-signal-safe: the signal handlers call it.
void restore_terminal(HandlerShared& shared, const Device& device);

} // namespace platform::terminal_session
