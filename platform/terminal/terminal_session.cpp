// The terminal back end of the console: the session on /dev/tty (modes, alternate screen,
// signals, suspend and resize), presenting through the renderer, and keys through the decoder.
//
// The session starts at the first present or read, so a run that never draws never touches the
// terminal. Every way out puts the terminal back, each mode the session turned on turned off
// again: console_end, exit, every signal whose default action ends the program, crash signals
// (on their own stack), std::terminate, and around a suspend.

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/pc/adapter.h"
#include "platform/pc/console.h"
#include "platform/pc/text_buffer.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/kitty_keys.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_traits.h"

namespace platform {
namespace {

// Alternate screen, cursor hidden, autowrap off, G0 ASCII; then the modes the terminal's traits
// ask for.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b(B";
constexpr char keypad_on[] = "\x1b=";      // application keypad
constexpr char keypad_off[] = "\x1b>";     // numeric keypad
constexpr char paste_on[] = "\x1b[?2004h"; // bracketed paste
constexpr char paste_off[] = "\x1b[?2004l";
// Rendition reset and G0 ASCII first; last autowrap on, cursor shown, screen cleared (the Linux
// console has no alternate screen: this leaves it clean), normal screen back.
constexpr char leave_start[] = "\x1b[0m\x1b(B";
constexpr char leave_end[] = "\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

constexpr int exit_no_terminal = 3;
constexpr int write_patience_ms = 2000; // a terminal that takes no output this long is given up

// Everything the session keeps. The signal handlers read tty, saved_modes, the modes in traits,
// handled and wake_pipe, which are set before the handlers are installed and not changed after
// (present changes only the colours and the size in traits), and they
// change only terminal_ours and kitty_pushed (lock-free atomics), resized and continued
// (sig_atomic_t). Every change of the terminal's modes outside a handler happens with the
// handled signals blocked, so a handler never sees a half-entered or half-left terminal.
struct Session {
    int tty = -1;                      // /dev/tty, non-blocking; -1 before the session
    termios saved_modes{};             // as the terminal was found
    termios raw_modes{};               // ours
    std::atomic<int> terminal_ours{0}; // 1 while the terminal is in our modes: the restore is due
    std::atomic<int> kitty_pushed{0};  // 1 while our keyboard flags are pushed
    bool kitty_supported = false;      // the terminal answered the keyboard query
    bool kitty_asked = false;
    bool text_entry = false;     // a text field reads the keys: a paste is typed into it
    sigset_t handled{};          // every signal the session handles
    int wake_pipe[2] = {-1, -1}; // signal handlers wake the key wait through it
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;

    TerminalTraits traits{};
    TerminalState shown = unknown_terminal();
    KeyDecoder decoder{};
    InputEvents decoded; // what the last wait decoded
    // Decoded, not yet read. A pasted code is given only to a text field that reads it.
    std::deque<InputEvent> codes;
    std::string output;
    std::terminate_handler previous_terminate = nullptr;
};
Session session;

// A few sequences put together without allocating (for the signal handlers).
struct Bytes {
    std::array<char, 128> data{};
    size_t size = 0;
    void add(const char* text) {
        for (; *text != '\0' && size < data.size(); ++text) {
            data[size++] = *text;
        }
    }
};

// Writes all of `size` bytes unless the terminal refuses them or takes none for `patience_ms`.
// Async-signal-safe. False when the bytes did not all go out.
bool write_all(const char* data, size_t size, int patience_ms) {
    int waited = 0;
    while (size > 0) {
        ssize_t n = write(session.tty, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            waited = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN && waited < patience_ms) {
            pollfd p = {.fd = session.tty, .events = POLLOUT, .revents = 0};
            poll(&p, 1, 50);
            waited += 50;
            continue;
        }
        return false;
    }
    return true;
}

// Puts the terminal back as it was found, once, turning off each mode the session turned on.
// Async-signal-safe.
void restore_terminal() {
    if (session.terminal_ours.exchange(0) != 1) {
        return;
    }
    int saved_errno = errno;
    Bytes leave;
    leave.add(leave_start);
    if (session.kitty_pushed.exchange(0) == 1) {
        leave.add(kitty_pop);
    }
    if (session.traits.bracketed_paste) {
        leave.add(paste_off);
    }
    if (session.traits.keypad_application) {
        leave.add(keypad_off);
    }
    leave.add(leave_end);
    write_all(leave.data.data(), leave.size, 200);
    tcsetattr(session.tty, TCSANOW, &session.saved_modes);
    errno = saved_errno;
}

// Runs `change` with the session's signals held back, so none arrives half-way through it.
template <typename Change> void with_signals_held(Change change) {
    sigset_t old;
    sigprocmask(SIG_BLOCK, &session.handled, &old);
    change();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void restore_terminal_held() {
    with_signals_held([] { restore_terminal(); });
}

void wake() {
    int saved_errno = errno;
    char c = 0;
    [[maybe_unused]] ssize_t n = write(session.wake_pipe[1], &c, 1);
    errno = saved_errno;
}

void set_handler(int sig, void (*handler)(int), unsigned flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = session.handled; // no handler interrupts another
    action.sa_flags = static_cast<int>(flags);
    sigaction(sig, &action, nullptr);
}

// A signal whose default action ends the program: the terminal back, then that default action,
// so the program dies of the signal as it would have.
void on_ending_signal(int sig) {
    restore_terminal();
    set_handler(sig, SIG_DFL, 0);
    raise(sig); // pending until the handler returns, then it ends the program
}

// SEGV, BUS, FPE, ILL, ABRT: on the alternate stack, with the default action reinstated.
void on_crash_signal(int sig) {
    restore_terminal();
    raise(sig);
}

void on_stop_signal(int) {
    int saved_errno = errno;
    restore_terminal();
    set_handler(SIGTSTP, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // stops here until continued
    set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    session.continued = 1;
    wake();
    errno = saved_errno;
}

void on_continue_signal(int) {
    session.continued = 1;
    wake();
}

void on_resize_signal(int) {
    session.resized = 1;
    wake();
}

void on_terminate() {
    restore_terminal_held();
    if (session.previous_terminate != nullptr) {
        session.previous_terminate();
    }
    std::abort();
}

// The signals whose default action ends the program, other than the crash signals.
std::vector<int> ending_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGTRAP, SIGSYS};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        signals.push_back(sig);
    }
    return signals;
}

void install_handlers() {
    static std::array<char, size_t{64} * 1024> alternate_stack;
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    sigaltstack(&stack, nullptr);

    std::vector<int> ending = ending_signals();
    sigemptyset(&session.handled);
    for (int sig : ending) {
        sigaddset(&session.handled, sig);
    }
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) {
        sigaddset(&session.handled, sig);
    }
    // One call a signal: the handler goes in and the action it replaces comes back. A signal the
    // program was started with ignored (nohup) gets its ignoring back; held meanwhile, one that
    // came in between is dropped with it, as it would have been. SIGINT is the exception: it is
    // what Ctrl+C at the terminal gives, the key that ends the program without saving, so it is
    // taken even where the starting shell ignored it (a background job of a script).
    sigset_t old_mask;
    sigprocmask(SIG_BLOCK, &session.handled, &old_mask);
    for (int sig : ending) {
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        action.sa_mask = session.handled; // no handler interrupts another
        struct sigaction previous {};
        if (sigaction(sig, &action, &previous) == 0 && sig != SIGINT &&
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
            sigaction(sig, &previous, nullptr);
            sigdelset(&session.handled, sig);
        }
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        set_handler(sig, on_crash_signal, SA_ONSTACK | SA_RESETHAND | SA_NODEFER);
    }
    set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    set_handler(SIGCONT, on_continue_signal, SA_RESTART);
    set_handler(SIGWINCH, on_resize_signal, SA_RESTART);
    set_handler(SIGPIPE, SIG_IGN, 0);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    session.previous_terminate = std::set_terminate(on_terminate);
    std::atexit(restore_terminal_held);
}

[[noreturn]] void no_terminal(const char* reason) {
    std::fprintf(stderr, "This program needs a terminal to run on: %s.\n", reason);
    std::exit(exit_no_terminal);
}

void read_size() {
    winsize size{};
    if (ioctl(session.tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        session.traits.columns = size.ws_col;
        session.traits.rows = size.ws_row;
    } else {
        session.traits.columns = screen_cols;
        session.traits.rows = screen_rows;
    }
}

// Raw mode (ISIG kept: Ctrl+C and Ctrl+Z stay the system's), the alternate screen and the modes
// the traits ask for, with the first `frame` in the same write. The keyboard query goes out with
// the first entry and is not waited for: the answer comes with the keys. False when the bytes
// did not all go out.
bool enter_terminal(const std::string& frame) {
    int failed = 0;
    bool written = true;
    with_signals_held([&failed, &written, &frame] {
        if (tcsetattr(session.tty, TCSAFLUSH, &session.raw_modes) != 0) {
            failed = errno;
            return;
        }
        session.terminal_ours = 1;
        std::string enter = enter_sequence;
        if (session.traits.keypad_application) {
            enter += keypad_on;
        }
        if (session.traits.bracketed_paste) {
            enter += paste_on;
        }
        if (session.kitty_supported) {
            enter += kitty_push;
            session.kitty_pushed = 1;
        } else if (session.traits.kitty_keyboard_query && !session.kitty_asked) {
            enter += kitty_query;
            session.kitty_asked = true;
        }
        enter += frame;
        written = write_all(enter.data(), enter.size(), write_patience_ms);
    });
    if (failed != 0) {
        no_terminal(std::strerror(failed));
    }
    return written;
}

// What the session learns of the terminal device without asking it: whether it is a Linux
// virtual console, and whether its keyboard (and so the console) is in Unicode mode.
void learn_device(TerminalEnvironment& environment) {
    int mode = 0;
    if (ioctl(session.tty, KDGKBMODE, &mode) == 0) {
        environment.linux_virtual_console = true;
        environment.console_unicode_known = true;
        environment.console_unicode = mode == K_UNICODE;
    }
}

void open_session() {
    TerminalEnvironment environment = terminal_environment();
    if (terminal_unusable(environment)) {
        no_terminal(environment.term == nullptr || environment.term[0] == '\0' ? "TERM is not set"
                                                                               : "TERM is dumb");
    }
    session.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (session.tty < 0) {
        no_terminal("/dev/tty cannot be opened");
    }
    if (tcgetattr(session.tty, &session.saved_modes) != 0 ||
        pipe2(session.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        no_terminal("/dev/tty is not a terminal");
    }
    session.raw_modes = session.saved_modes;
    session.raw_modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    session.raw_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    session.raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    session.raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    session.raw_modes.c_cflag |= CS8;
    session.raw_modes.c_cc[VMIN] = 1;
    session.raw_modes.c_cc[VTIME] = 0;

    learn_device(environment);
    session.traits = detect_terminal(environment);
    session.decoder = make_key_decoder(session.traits.utf8, escape_delay_from_environment());
    install_handlers();
}

// The session in force, after a suspend or a console_end too; true when the terminal is still
// to be made ours (the next frame is then drawn in full and goes out with the entry).
bool ensure_session() {
    if (session.tty < 0) {
        open_session();
    }
    if (session.continued != 0) {
        // Whatever ran meanwhile may have changed the modes (after SIGSTOP they are still ours
        // as far as we know): set them afresh.
        session.continued = 0;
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
    static const ColourProfile colour_colours = session.traits.colours;
    session.traits.colours =
        adapter_mode() == mode_mono_text ? ColourProfile::monochrome : colour_colours;
    ScreenFrame frame = {.cells = visible_buffer(), .cursor = hardware_cursor};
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
    ssize_t n = read(session.tty, bytes, sizeof bytes);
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
    pollfd fds[2] = {{.fd = session.tty, .events = POLLIN, .revents = 0},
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

uint8_t console_read() {
    while (true) {
        while (session.codes.empty()) {
            present();
            wait_for_codes();
        }
        InputEvent event = session.codes.front();
        session.codes.pop_front();
        // Pasted text is typed only into a text field; anywhere else it gives nothing.
        if (!event.pasted || session.text_entry) {
            return event.code;
        }
    }
}

void console_present() { present(); }

void console_end() { restore_terminal_held(); }

bool console_text_entry(bool on) {
    bool was = session.text_entry;
    session.text_entry = on;
    return was;
}

AdapterKind console_adapter_kind() { return adapter_kind_for(terminal_environment()); }

} // namespace platform
