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
#include <signal.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#include "platform/host/portable.h"
#include "platform/pc/adapter.h"
#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "platform/terminal/handlers.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/kitty_keys.h"
#include "platform/terminal/questions.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/session_state.h"
#include "platform/terminal/terminal_traits.h"
#include "platform/terminal/tty.h"

namespace platform {
namespace terminal_session {

Session session;

namespace {

void give_back() { restore_terminal_held(session.shared, session.device); }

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
    if (!open_wake_pipe(session.device)) {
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
    session.frame.environment = environment;
    TerminalTraits& traits = session.frame.traits;
    traits = detect_terminal(environment);
    traits.mouse = traits.mouse && session.frame.mouse_allowed;
    session.frame.colour_profile = traits.colours;
    session.frame.attention_word = traits.show_attention;
    session.device.modes = {.keypad_application = traits.keypad_application,
                            .bracketed_paste = traits.bracketed_paste,
                            .mouse = traits.mouse,
                            .scroll_region = traits.scroll_regions,
                            .margins = traits.rectangle_scroll};
    // The process tree is read only once an Esc waits alone, where nothing else settles the
    // delay: the first frame does not wait for it.
    bool settled = environment.escape_delay_ms >= 0 || environment.over_ssh;
    session.input.decoder = make_key_decoder(traits.utf8, settled ? escape_delay_for(environment)
                                                                  : local_escape_delay_ms);
    session.input.escape_delay_unsettled =
        settled ? std::nullopt : std::optional<TerminalEnvironment>(environment);
    session.input.decoder.line_feed_is_enter = traits.keypad_enter_line_feed;
    session.input.decoder.entry_keys = keys_of(environment);
    install_handlers(session.shared, session.device);
    return nullptr;
}

// The session in force, after a suspend or a console_end too; true when the terminal is still
// to be made ours (the next frame is then drawn in full and goes out with the entry).
bool ensure_session() {
    if (session.device.tty < 0) {
        if (const char* reason = open_session(); reason != nullptr) {
            no_terminal(reason);
        }
    }
    if (session.shared.continued != 0) {
        // Whatever ran meanwhile may have changed the modes (after SIGSTOP they are still ours
        // as far as we know): set them afresh.
        session.shared.continued = 0;
        give_back();
    }
    if (session.shared.terminal_ours == 1 && !in_foreground()) {
        // Put in the background while the terminal was ours: give it back, and the entry
        // waits to be brought to the front again.
        give_back();
    }
    bool entering = session.shared.terminal_ours == 0;
    if (entering || session.shared.resized != 0) {
        session.shared.resized = 0;
        read_size();
        session.frame.shown.valid = false;
    }
    if (entering) {
        session.frame.shown = unknown_terminal();
    }
    return entering;
}

void present() {
    bool entering = ensure_session();
    session.frame.traits.colours =
        adapter_mode() == mode_mono_text ? ColourProfile::monochrome : session.frame.colour_profile;
    session.frame.traits.show_attention =
        session.frame.attention_word || session.frame.attention_asked;
    ScreenFrame frame = {
        .cells = visible_buffer(), .cursor = hardware_cursor, .attention = session.frame.attention};
    session.frame.output.clear();
    session.frame.output.swap(session.frame.questions);
    render(frame, session.frame.traits, session.frame.shown, session.frame.output);
    bool written = true;
    if (entering) {
        written = enter_terminal(session.frame.output, install_held_handlers);
    } else if (!session.frame.output.empty()) {
        written = write_all(session.device, session.frame.output.data(),
                            session.frame.output.size(), write_patience_ms);
    }
    if (!written) {
        session.frame.shown.valid = false; // part of it may be missing: draw everything next time
        forget_region(session.frame.shown);
    }
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

[[noreturn]] void terminal_gone() {
    give_back();
    std::fprintf(stderr, "The terminal went away.\n");
    std::exit(exit_no_terminal);
}

// The terminal answered the keyboard query: from now on keys come disambiguated, Esc at once.
void switch_to_kitty_keys() {
    session.input.kitty_supported = true;
    session.input.decoder.kitty_keys = true;
    with_signals_held(session.device, [] {
        // Pushed only when the push went out: a pop on the way out must not take the flags of
        // whoever had the terminal before.
        if (session.shared.terminal_ours == 1 && session.shared.kitty_pushed == 0 &&
            write_all(session.device, kitty_push, sizeof kitty_push - 1, write_patience_ms)) {
            session.shared.kitty_pushed = 1;
        }
    });
}

// A question that may go out only once an answer has made it safe: ahead of the next frame, the
// cursor saved and restored around it, and the cell under the cursor drawn again by that frame,
// should the terminal show the question there as a character after all.
void ask_with_next_frame(std::string_view question) {
    session.frame.questions += cursor_save;
    session.frame.questions += question;
    session.frame.questions += cursor_restore;
    forget_cell_at_cursor(session.frame.shown);
}

// The terminal answered the questions of the first frame (or more of them): the traits worked
// out afresh with the answers, the modes they take away turned off, the title shown where the
// terminal has turned out to keep a stack of them. The picture stays: only how later frames are
// sent changes, unless the answer changes what the picture looks like.
void take_answers() {
    session.input.answers_taken = session.input.decoder.answers;
    session.frame.environment.answers = session.input.answers_taken;
    TerminalTraits traits = detect_terminal(session.frame.environment);
    traits.mouse = traits.mouse && session.frame.mouse_allowed;
    const TerminalTraits& before = session.frame.traits;
    traits.columns = before.columns;
    traits.rows = before.rows;
    session.frame.colour_profile = traits.colours;
    traits.colours = before.colours; // the next present sets them for the adapter's mode
    session.input.decoder.line_feed_is_enter = traits.keypad_enter_line_feed;
    if (traits.ask_margins && !session.input.margins_asked) {
        session.input.margins_asked = true;
        ask_with_next_frame(margins_question);
    }
    with_signals_held(session.device, [&traits] {
        bool titled = session.frame.traits.title;
        session.frame.traits = traits;
        // Turned off on the way out from now on: a frame may turn them on.
        session.device.modes.margins = session.device.modes.margins || traits.rectangle_scroll;
        if (session.shared.terminal_ours != 1) {
            session.device.modes.keypad_application = traits.keypad_application;
            session.device.modes.mouse = traits.mouse;
            return; // the next entry sets them, and the title
        }
        Device changed = session.device;
        std::string out;
        change_modes(traits, changed, out);
        if (traits.title && !titled) {
            show_title(session.shared, session.frame, out);
        }
        // The modes count as changed only once the terminal took the bytes: on the way out,
        // what it may still have is turned off.
        if (write_all(session.device, out.data(), out.size(), write_patience_ms)) {
            session.device.modes = changed.modes;
        }
    });
}

// The signal the line discipline makes of control code `control` (as the session found the
// terminal's modes); 0 for none.
int signal_of_control(uint8_t control) {
    const termios& m = session.device.saved_modes;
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
    for (InputEvent event : session.input.decoded) {
        if (event.kind == InputKind::control_key) {
            if (int s = signal_of_control(event.code); s != 0) {
                sig = s;
                continue;
            }
            event.kind = InputKind::code;
        }
        session.input.decoded[kept++] = event;
    }
    session.input.decoded.resize(kept);
    if (sig != 0) {
        kill(0, sig);
    }
}

// Reads what the terminal sent and decodes it; acts on the keyboard protocol's answer and on
// keys that are signals.
void read_input() {
    uint8_t bytes[256];
    ssize_t n = read(session.device.input, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        terminal_gone();
    }
    if (n <= 0) {
        return;
    }
    decode_bytes(session.input.decoder, bytes, static_cast<size_t>(n), now_ms(),
                 session.input.decoded);
    if (session.input.decoder.kitty_answered && !session.input.kitty_supported) {
        switch_to_kitty_keys();
    }
    if (!(session.input.decoder.answers == session.input.answers_taken)) {
        take_answers();
    }
    take_control_keys();
}

void queue_decoded() {
    // Keys typed while the notice hides the screen were typed blind: they are dropped.
    if (session.frame.shown.layout == Layout::notice) {
        return;
    }
    session.input.codes.insert(session.input.codes.end(), session.input.decoded.begin(),
                               session.input.decoded.end());
}

// Waits for input or the decoder's deadline, then decodes what came.
void wait_for_codes() {
    if (session.input.escape_delay_unsettled &&
        session.input.decoder.state == DecoderState::escape) {
        session.input.decoder.escape_delay_ms =
            escape_delay_for(*session.input.escape_delay_unsettled);
        session.input.escape_delay_unsettled.reset();
    }
    int64_t deadline = decoder_deadline(session.input.decoder);
    int timeout = -1;
    if (deadline >= 0) {
        int64_t left = deadline - now_ms();
        timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    const int fds[2] = {session.device.input, session.device.wake_pipe[0]};
    Ready ready[2];
    if (wait_readable(fds, 2, timeout, ready) < 0) {
        return; // a signal: the caller looks at what it changed
    }
    session.input.decoded.clear();
    if (ready[1].readable) {
        char drain[64];
        while (read(session.device.wake_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (ready[0].readable) {
        read_input();
    } else if (ready[0].gone) {
        terminal_gone();
    } else {
        decode_time(session.input.decoder, now_ms(), session.input.decoded);
    }
    queue_decoded();
}

} // namespace
} // namespace terminal_session

using terminal_session::give_back;
using terminal_session::open_session;
using terminal_session::present;
using terminal_session::session;
using terminal_session::wait_for_codes;

ConsoleEvent console_read_event() {
    while (true) {
        while (session.input.codes.empty()) {
            if (session.shared.break_unread != 0) {
                session.shared.break_unread = 0;
                session.shared.break_pressed = 0;
                return {.is_mouse = false, .code = break_code, .mouse = {}};
            }
            present();
            wait_for_codes();
        }
        InputEvent event = session.input.codes.front();
        session.input.codes.pop_front();
        if (event.kind == InputKind::mouse) {
            return {.is_mouse = true, .code = 0, .mouse = event.mouse};
        }
        // Pasted text is typed only into a text field; anywhere else it gives nothing.
        if (!event.pasted || session.input.text_entry) {
            return {.is_mouse = false, .code = event.code, .mouse = {}};
        }
    }
}

const char* console_start() {
    if (session.device.tty < 0) {
        if (const char* reason = open_session(); reason != nullptr) {
            return reason;
        }
    }
    present();
    return nullptr;
}

void console_present() { present(); }

ConsoleSize console_size() {
    if (session.device.tty >= 0) {
        if (std::optional<ConsoleSize> size = terminal_session::terminal_size()) {
            return *size;
        }
    }
    return {.columns = screen_cols, .rows = screen_rows};
}

void console_end() { give_back(); }

bool console_text_entry(bool on) {
    bool was = session.input.text_entry;
    session.input.text_entry = on;
    return was;
}

bool console_take_break(bool on) {
    bool was = session.shared.break_taken != 0;
    session.shared.break_taken = on ? 1 : 0;
    return was;
}

bool console_break_pressed() {
    bool was = session.shared.break_pressed != 0;
    session.shared.break_pressed = 0;
    session.shared.break_unread = 0;
    return was;
}

void console_allow_mouse(bool allowed) { session.frame.mouse_allowed = allowed; }

void console_attention(ScreenPoint point) { session.frame.attention = point; }

bool console_show_attention(bool on) {
    bool was = session.frame.attention_asked;
    session.frame.attention_asked = on;
    return was;
}

void console_title(const char* text) {
    std::string title;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        // Only printable ASCII: nothing in it can end the title's sequence or start another.
        title += *c >= 0x20 && *c < 0x7F ? *c : '?';
    }
    terminal_session::with_signals_held(session.device, [&title] {
        session.frame.title = std::move(title);
        if (session.shared.terminal_ours != 1) {
            return; // the entry shows it
        }
        std::string out;
        terminal_session::show_title(session.shared, session.frame, out);
        // The title is a courtesy: a terminal that does not take it shows the old one.
        (void)terminal_session::write_all(session.device, out.data(), out.size(),
                                          terminal_session::write_patience_ms);
    });
}

AdapterKind console_adapter_kind() { return adapter_kind_for(terminal_environment()); }

} // namespace platform