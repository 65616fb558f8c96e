#pragma once
// What the terminal session keeps, in four parts by who may touch them: the device (tty.cpp), what
// the signal handlers share with the rest (handlers.cpp), the frame shown, and the input read
// (session.cpp). The handlers are given only the shared part and the device, read-only.

#include <atomic>
#include <deque>
#include <optional>
#include <signal.h>
#include <string>
#include <termios.h>

#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/terminal_traits.h"

namespace platform::terminal_session {

constexpr int exit_no_terminal = 3;
constexpr int write_patience_ms = 2000; // a terminal that takes no output this long is given up

// The modes the session turns on at every entry and off again on every way out.
struct EnteredModes {
    bool keypad_application = false;
    bool bracketed_paste = false;
    bool mouse = false;
    bool scroll_region = false; // the renderer may set a scroll region: the whole screen back
    // The renderer may turn on left and right margins for a rectangle scroll: off again, in case
    // the program ended in the middle of a frame that held them.
    bool margins = false;
};

// The terminal device. Set before the handlers are installed and not changed while the
// terminal is ours but for saved_modes, which each entry takes afresh with the handled signals
// held, so a handler reads it whole (and `handled`, which the first entry narrows as it
// installs the handlers, with those signals held).
struct Device {
    int tty = -1; // the terminal written to and set: /dev/tty, non-blocking; -1 before the session
    int input = -1; // the terminal read: the same descriptor, but for `borrowed`
    // Without /dev/tty (no controlling terminal): tty is the standard output and input the
    // standard input, borrowed from whoever started the program, and non-blocking only while the
    // terminal is ours, their flags as found kept here.
    bool borrowed = false;
    int input_flags = 0;
    int output_flags = 0;
    termios saved_modes{}; // as the terminal was found
    termios raw_modes{};   // ours
    EnteredModes modes{};
    sigset_t handled{};          // every signal the session handles
    int wake_pipe[2] = {-1, -1}; // signal handlers wake the key wait through it
};

// What the signal handlers change, and so only lock-free atomics and sig_atomic_t. Every change of
// the terminal's modes outside a handler happens with the handled signals blocked, so a handler
// never sees a half-entered or half-left terminal.
struct HandlerShared {
    std::atomic<int> terminal_ours{0}; // 1 while the terminal is in our modes: the restore is due
    std::atomic<int> kitty_pushed{0};  // 1 while our keyboard flags are pushed
    std::atomic<int> title_pushed{0};  // 1 while the terminal keeps the title we replaced
    volatile sig_atomic_t resized = 0;
    // Ctrl+C taken by the program: the handler of SIGINT notes it instead of ending the program,
    // as the flag the program reads and as a break_code for the next read.
    volatile sig_atomic_t break_taken = 0;
    volatile sig_atomic_t break_pressed = 0;
    volatile sig_atomic_t break_unread = 0;
    volatile sig_atomic_t continued = 0;
};

// What is shown: the traits it is drawn for, the terminal's state as drawn, the bytes under way.
struct Frame {
    // What the traits come from: the environment, and the terminal's answers once they came.
    TerminalEnvironment environment{};
    TerminalTraits traits{};
    // The colours the terminal was found to show; a monochrome adapter mode shows it none.
    ColourProfile colour_profile = ColourProfile::monochrome;
    // The terminal's words show the cursor on the point of attention (+cursor); the program
    // can ask for it too.
    bool attention_word = false;
    TerminalState shown = unknown_terminal();
    std::string output;
    // What goes out ahead of the next frame: a question asked once an answer made it safe.
    std::string questions;
    bool mouse_allowed = true;    // console_allow_mouse; traits.mouse is cleared without it
    std::string title;            // our title, its controls left out; empty: none
    ScreenPoint attention{};      // console_attention: where the hidden cursor is left
    bool attention_asked = false; // console_show_attention: the cursor shown there
};

// What is read: the decoder, what it decoded, and what the program has still to read.
struct Input {
    KeyDecoder decoder{};
    InputEvents decoded; // what the last wait decoded
    // Decoded, not yet read. A pasted code is given only to a text field that reads it.
    std::deque<InputEvent> codes;
    bool text_entry = false;      // a text field reads the keys: a paste is typed into it
    bool kitty_supported = false; // the terminal answered the keyboard query
    bool kitty_asked = false;
    bool questions_asked = false;    // the questions of the first frame went out
    bool margins_asked = false;      // the question about left and right margins was queued
    TerminalAnswers answers_taken{}; // the answers the traits were last worked out from
    // Where the Esc delay waits on a question that costs system calls (whether the keys come
    // from a mosh server): the environment to ask, the first time an Esc waits alone.
    std::optional<TerminalEnvironment> escape_delay_unsettled;
};

struct Session {
    Device device;
    HandlerShared shared;
    Frame frame;
    Input input;
};
extern Session session;

} // namespace platform::terminal_session
