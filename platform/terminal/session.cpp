// The terminal back end of the console: the session on /dev/tty (modes, alternate screen,
// signals, suspend and resize), presenting through the renderer, and keys through the decoder.
//
// The session starts at the first present or read, so a run that never draws never touches the
// terminal. Every way out puts the terminal back, each mode the session turned on turned off
// again: console_end, exit, every signal whose default action ends the program, crash signals
// (on their own stack), std::terminate, and around a suspend.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#include "platform/pc/adapter.h"
#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "platform/terminal/handlers.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/kitty_keys.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/session_state.h"
#include "platform/terminal/terminal_traits.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace terminal_session {

Session session;

namespace {

// Opens the session: null, or why there is no terminal to run on (nothing then kept open, and
// nothing sent to the terminal).
const char* open_session() {
    TerminalEnvironment environment = terminal_environment();
    if (terminal_unusable(environment)) {
        return environment.term == nullptr || environment.term[0] == '\0' ? "TERM is not set"
                                                                          : "TERM is dumb";
    }
    if (const char* reason = open_tty(); reason != nullptr) {
        return reason;
    }
    if (!open_wake_pipe()) {
        close_tty();
        return "no pipe could be made for the key wait";
    }
    learn_device(environment);
    // A word of the operator's that is not understood is said before the screen is taken (and
    // left out); the rest of the words apply.
    if (std::string problems = terminal_override_problems(environment.terminal_override);
        !problems.empty()) {
        std::fprintf(stderr, "%s\n", problems.c_str());
    }
    session.traits = detect_terminal(environment);
    session.traits.mouse = session.traits.mouse && session.mouse_allowed;
    session.colour_profile = session.traits.colours;
    session.attention_word = session.traits.show_attention;
    session.decoder = make_key_decoder(session.traits.utf8, escape_delay_from_environment());
    session.decoder.line_feed_is_enter = session.traits.keypad_enter_line_feed;
    install_handlers();
    return nullptr;
}

// The session in force, after a suspend or a console_end too; true when the terminal is still
// to be made ours (the next frame is then drawn in full and goes out with the entry).
bool ensure_session() {
    if (session.tty < 0) {
        if (const char* reason = open_session(); reason != nullptr) {
            no_terminal(reason);
        }
    }
    if (session.continued != 0) {
        // Whatever ran meanwhile may have changed the modes (after SIGSTOP they are still ours
        // as far as we know): set them afresh.
        session.continued = 0;
        restore_terminal_held();
    }
    if (session.terminal_ours == 1 && !in_foreground()) {
        // Put in the background while the terminal was ours: give it back, and the entry
        // waits to be brought to the front again.
        restore_terminal_held();
    }
    bool entering = session.terminal_ours == 0;
    if (entering || session.resized != 0) {
        session.resized = 0;
        read_size();
        session.shown.valid = false;
    }
    if (entering) {
        session.shown = unknown_terminal();
    }
    return entering;
}

void present() {
    bool entering = ensure_session();
    session.traits.colours =
        adapter_mode() == mode_mono_text ? ColourProfile::monochrome : session.colour_profile;
    session.traits.show_attention = session.attention_word || session.attention_asked;
    ScreenFrame frame = {
        .cells = visible_buffer(), .cursor = hardware_cursor, .attention = session.attention};
    session.output.clear();
    render(frame, session.traits, session.shown, session.output);
    bool written = true;
    if (entering) {
        written = enter_terminal(session.output);
    } else if (!session.output.empty()) {
        written = write_all(session.output.data(), session.output.size(), write_patience_ms);
    }
    if (!written) {
        session.shown.valid = false; // part of it may be missing: draw everything next time
        forget_region(session.shown);
    }
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

[[noreturn]] void terminal_gone() {
    restore_terminal_held();
    std::fprintf(stderr, "The terminal went away.\n");
    std::exit(exit_no_terminal);
}

// The terminal answered the keyboard query: from now on keys come disambiguated, Esc at once.
void switch_to_kitty_keys() {
    session.kitty_supported = true;
    session.decoder.kitty_keys = true;
    with_signals_held([] {
        if (session.terminal_ours == 1 && session.kitty_pushed == 0) {
            write_all(kitty_push, sizeof kitty_push - 1, write_patience_ms);
            session.kitty_pushed = 1;
        }
    });
}

// The signal the line discipline makes of control code `control` (as the session found the
// terminal's modes); 0 for none.
int signal_of_control(uint8_t control) {
    const termios& m = session.saved_modes;
    if ((m.c_lflag & ISIG) == 0) {
        return 0;
    }
    return control == m.c_cc[VINTR]   ? SIGINT
           : control == m.c_cc[VSUSP] ? SIGTSTP
           : control == m.c_cc[VQUIT] ? SIGQUIT
                                      : 0;
}

// A control key in the kitty protocol's form never reached the line discipline as its control
// code. One the line discipline would have made a signal is no key but that signal, raised to
// the same process group (once a read, as a pending signal is); the others are their codes.
void take_control_keys() {
    int sig = 0;
    size_t kept = 0;
    for (InputEvent event : session.decoded) {
        if (event.kind == InputKind::control_key) {
            if (int s = signal_of_control(event.code); s != 0) {
                sig = s;
                continue;
            }
            event.kind = InputKind::code;
        }
        session.decoded[kept++] = event;
    }
    session.decoded.resize(kept);
    if (sig != 0) {
        kill(0, sig);
    }
}

// Reads what the terminal sent and decodes it; acts on the keyboard protocol's answer and on
// keys that are signals.
void read_input() {
    uint8_t bytes[256];
    ssize_t n = read(session.input, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        terminal_gone();
    }
    if (n <= 0) {
        return;
    }
    decode_bytes(session.decoder, bytes, static_cast<size_t>(n), now_ms(), session.decoded);
    if (session.decoder.kitty_answered && !session.kitty_supported) {
        switch_to_kitty_keys();
    }
    take_control_keys();
}

void queue_decoded() {
    // Keys typed while the notice hides the screen were typed blind: they are dropped.
    if (session.shown.layout == Layout::notice) {
        return;
    }
    session.codes.insert(session.codes.end(), session.decoded.begin(), session.decoded.end());
}

// Waits for input or the decoder's deadline, then decodes what came.
void wait_for_codes() {
    int64_t deadline = decoder_deadline(session.decoder);
    int timeout = -1;
    if (deadline >= 0) {
        int64_t left = deadline - now_ms();
        timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd fds[2] = {{.fd = session.input, .events = POLLIN, .revents = 0},
                     {.fd = session.wake_pipe[0], .events = POLLIN, .revents = 0}};
    int ready = poll(fds, 2, timeout);
    if (ready < 0) {
        return; // a signal: the caller looks at what it changed
    }
    session.decoded.clear();
    if ((fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (read(session.wake_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    if ((fds[0].revents & POLLIN) != 0) {
        read_input();
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminal_gone();
    } else {
        decode_time(session.decoder, now_ms(), session.decoded);
    }
    queue_decoded();
}

} // namespace
} // namespace terminal_session

using terminal_session::open_session;
using terminal_session::present;
using terminal_session::restore_terminal_held;
using terminal_session::session;
using terminal_session::wait_for_codes;

ConsoleEvent console_read_event() {
    while (true) {
        while (session.codes.empty()) {
            if (session.break_unread != 0) {
                session.break_unread = 0;
                session.break_pressed = 0;
                return {.is_mouse = false, .code = break_code, .mouse = {}};
            }
            present();
            wait_for_codes();
        }
        InputEvent event = session.codes.front();
        session.codes.pop_front();
        if (event.kind == InputKind::mouse) {
            return {.is_mouse = true, .code = 0, .mouse = event.mouse};
        }
        // Pasted text is typed only into a text field; anywhere else it gives nothing.
        if (!event.pasted || session.text_entry) {
            return {.is_mouse = false, .code = event.code, .mouse = {}};
        }
    }
}

uint8_t console_read() {
    while (true) {
        ConsoleEvent event = console_read_event();
        if (!event.is_mouse) {
            return event.code;
        }
    }
}

const char* console_start() {
    if (session.tty < 0) {
        if (const char* reason = open_session(); reason != nullptr) {
            return reason;
        }
    }
    present();
    return nullptr;
}

void console_present() { present(); }

ConsoleSize console_size() {
    if (session.tty >= 0) {
        if (std::optional<ConsoleSize> size = terminal_session::terminal_size()) {
            return *size;
        }
    }
    return {.columns = screen_cols, .rows = screen_rows};
}

void console_end() { restore_terminal_held(); }

bool console_text_entry(bool on) {
    bool was = session.text_entry;
    session.text_entry = on;
    return was;
}

bool console_take_break(bool on) {
    bool was = session.break_taken != 0;
    session.break_taken = on ? 1 : 0;
    return was;
}

bool console_break_pressed() {
    bool was = session.break_pressed != 0;
    session.break_pressed = 0;
    session.break_unread = 0;
    return was;
}

void console_allow_mouse(bool allowed) { session.mouse_allowed = allowed; }

void console_attention(ScreenPoint point) { session.attention = point; }

bool console_show_attention(bool on) {
    bool was = session.attention_asked;
    session.attention_asked = on;
    return was;
}

void console_title(const char* text) {
    std::string title;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        // Only printable ASCII: nothing in it can end the title's sequence or start another.
        title += *c >= 0x20 && *c < 0x7F ? *c : '?';
    }
    terminal_session::with_signals_held([&title] {
        session.title = std::move(title);
        if (session.terminal_ours != 1) {
            return; // the entry shows it
        }
        std::string out;
        terminal_session::show_title(out);
        terminal_session::write_all(out.data(), out.size(), terminal_session::write_patience_ms);
    });
}

AdapterKind console_adapter_kind() { return adapter_kind_for(terminal_environment()); }

} // namespace platform