#pragma once
// What the terminal session keeps, shared by its parts: the device (tty.cpp), the signal
// handlers (handlers.cpp) and the console entry points with the input loop (session.cpp).

#include <atomic>
#include <deque>
#include <exception>
#include <signal.h>
#include <string>
#include <termios.h>

#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/terminal_traits.h"

namespace platform::terminal_session {

constexpr int exit_no_terminal = 3;
constexpr int write_patience_ms = 2000; // a terminal that takes no output this long is given up

// Everything the session keeps. The signal handlers read tty, saved_modes, the modes in traits,
// handled and wake_pipe, which are set before the handlers are installed and not changed after
// (present changes only the colours and the size in traits; each entry takes saved_modes afresh,
// with the handled signals held, while the restore is not due), and they change only
// terminal_ours, kitty_pushed and title_pushed (lock-free atomics), resized and continued
// (sig_atomic_t). Every change of the terminal's modes outside a handler happens with the
// handled signals blocked, so a handler never sees a half-entered or half-left terminal.
struct Session {
    int tty = -1; // the terminal written to and set: /dev/tty, non-blocking; -1 before the session
    int input = -1; // the terminal read: the same descriptor, but for `borrowed`
    // Without /dev/tty (no controlling terminal): tty is the standard output and input the
    // standard input, borrowed from whoever started the program, and non-blocking only while the
    // terminal is ours, their flags as found kept here.
    bool borrowed = false;
    int input_flags = 0;
    int output_flags = 0;
    termios saved_modes{};             // as the terminal was found
    termios raw_modes{};               // ours
    std::atomic<int> terminal_ours{0}; // 1 while the terminal is in our modes: the restore is due
    std::atomic<int> kitty_pushed{0};  // 1 while our keyboard flags are pushed
    bool kitty_supported = false;      // the terminal answered the keyboard query
    bool kitty_asked = false;
    bool text_entry = false;          // a text field reads the keys: a paste is typed into it
    bool mouse_allowed = true;        // console_allow_mouse; traits.mouse is cleared without it
    std::atomic<int> title_pushed{0}; // 1 while the terminal keeps the title we replaced
    std::string title;                // our title, its controls left out; empty: none
    ScreenPoint attention{};          // console_attention: where the hidden cursor is left
    bool attention_asked = false;     // console_show_attention: the cursor shown there
    sigset_t handled{};               // every signal the session handles
    int wake_pipe[2] = {-1, -1};      // signal handlers wake the key wait through it
    volatile sig_atomic_t resized = 0;
    // Ctrl+C taken by the program: the handler of SIGINT notes it instead of ending the program,
    // as the flag the program reads and as a break_code for the next read.
    volatile sig_atomic_t break_taken = 0;
    volatile sig_atomic_t break_pressed = 0;
    volatile sig_atomic_t break_unread = 0;
    volatile sig_atomic_t continued = 0;

    TerminalTraits traits{};
    // The colours the terminal was found to show; a monochrome adapter mode shows it none.
    ColourProfile colour_profile = ColourProfile::monochrome;
    // The terminal's words show the cursor on the point of attention (+cursor); the program
    // can ask for it too.
    bool attention_word = false;
    TerminalState shown = unknown_terminal();
    KeyDecoder decoder{};
    InputEvents decoded; // what the last wait decoded
    // Decoded, not yet read. A pasted code is given only to a text field that reads it.
    std::deque<InputEvent> codes;
    std::string output;
    std::terminate_handler previous_terminate = nullptr;
};
extern Session session;

} // namespace platform::terminal_session
