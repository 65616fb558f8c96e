// The terminal back end of the console: the session on /dev/tty (modes, alternate screen,
// signals, suspend and resize), presenting through the renderer, and keys through the decoder.
//
// The session starts at the first present or read, so a run that never draws never touches the
// terminal. Every way out puts the terminal back: console_end, exit, the signals that end a
// program, crash signals (on their own stack), std::terminate, and around a suspend.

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
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_traits.h"

namespace platform {
namespace {

// Alternate screen, cursor hidden, autowrap off, G0 ASCII.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b(B";
// Rendition reset, G0 ASCII, autowrap on, cursor shown, screen cleared (the Linux console has no
// alternate screen: this leaves it clean), normal screen back.
constexpr char leave_sequence[] = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

constexpr int exit_no_terminal = 3;
constexpr int write_patience_ms = 2000; // a terminal that takes no output this long is given up

// Everything the session keeps. The signal handlers read tty, saved_modes and wake_pipe, which
// are set before the handlers are installed and not changed after, and they change only
// terminal_ours (a lock-free atomic), resized and continued (sig_atomic_t).
struct Session {
    int tty = -1;                      // /dev/tty, non-blocking; -1 before the session
    termios saved_modes{};             // as the terminal was found
    termios raw_modes{};               // ours
    std::atomic<int> terminal_ours{0}; // 1 while the terminal is in our modes: the restore is due
    int wake_pipe[2] = {-1, -1};       // signal handlers wake the key wait through it
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;

    TerminalTraits traits{};
    TerminalState shown = unknown_terminal();
    KeyDecoder decoder{};
    std::vector<uint8_t> decoded;
    std::deque<uint8_t> codes; // decoded, not yet read
    std::string output;
    std::terminate_handler previous_terminate = nullptr;
};
Session session;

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

// Puts the terminal back as it was found, once. Async-signal-safe.
void restore_terminal() {
    if (session.terminal_ours.exchange(0) != 1) {
        return;
    }
    int saved_errno = errno;
    write_all(leave_sequence, sizeof leave_sequence - 1, 200);
    tcsetattr(session.tty, TCSANOW, &session.saved_modes);
    errno = saved_errno;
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
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(flags);
    sigaction(sig, &action, nullptr);
}

// INT, TERM, HUP, QUIT: the terminal back, then the default action (the program dies of it).
void on_ending_signal(int sig) {
    restore_terminal();
    set_handler(sig, SIG_DFL, 0);
    raise(sig);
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
    restore_terminal();
    if (session.previous_terminate != nullptr) {
        session.previous_terminate();
    }
    std::abort();
}

void install_handlers() {
    static std::array<char, size_t{64} * 1024> alternate_stack;
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    sigaltstack(&stack, nullptr);

    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        set_handler(sig, on_ending_signal, 0);
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        set_handler(sig, on_crash_signal, SA_ONSTACK | SA_RESETHAND | SA_NODEFER);
    }
    set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    set_handler(SIGCONT, on_continue_signal, SA_RESTART);
    set_handler(SIGWINCH, on_resize_signal, SA_RESTART);
    set_handler(SIGPIPE, SIG_IGN, 0);
    session.previous_terminate = std::set_terminate(on_terminate);
    std::atexit(restore_terminal);
}

[[noreturn]] void no_terminal(const char* reason) {
    std::printf("This program needs a terminal to run on: %s.\n", reason);
    std::fflush(stdout);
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

// Raw mode (ISIG kept: Ctrl+C and Ctrl+Z stay the system's), the alternate screen, and a
// picture that must be drawn in full.
void enter_terminal() {
    if (tcsetattr(session.tty, TCSAFLUSH, &session.raw_modes) != 0) {
        no_terminal(std::strerror(errno));
    }
    session.terminal_ours = 1;
    write_all(enter_sequence, sizeof enter_sequence - 1, write_patience_ms);
    read_size();
    session.shown = unknown_terminal();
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

    session.traits = detect_terminal(environment);
    session.decoder = make_key_decoder(session.traits.utf8, escape_delay_from_environment());
    install_handlers();
}

// The session in force and the terminal ours, after a suspend or a console_end too.
void ensure_session() {
    if (session.tty < 0) {
        open_session();
    }
    if (session.continued != 0) {
        session.continued = 0;
        session.terminal_ours = 0; // whatever ran meanwhile may have changed the modes
    }
    if (session.terminal_ours == 0) {
        enter_terminal();
    }
    if (session.resized != 0) {
        session.resized = 0;
        read_size();
        session.shown.valid = false;
    }
}

void present() {
    ensure_session();
    static const ColourProfile colour_colours = session.traits.colours;
    session.traits.colours =
        adapter_mode() == mode_mono_text ? ColourProfile::monochrome : colour_colours;
    ScreenFrame frame = {.cells = visible_buffer(), .cursor = hardware_cursor};
    session.output.clear();
    render(frame, session.traits, session.shown, session.output);
    if (!session.output.empty() &&
        !write_all(session.output.data(), session.output.size(), write_patience_ms)) {
        session.shown.valid = false; // part of it may be missing: draw everything next time
    }
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

[[noreturn]] void terminal_gone() {
    restore_terminal();
    std::printf("The terminal went away.\n");
    std::fflush(stdout);
    std::exit(exit_no_terminal);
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
        uint8_t bytes[256];
        ssize_t n = read(session.tty, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            terminal_gone();
        }
        if (n > 0) {
            decode_bytes(session.decoder, bytes, static_cast<size_t>(n), now_ms(), session.decoded);
        }
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminal_gone();
    } else {
        decode_time(session.decoder, now_ms(), session.decoded);
    }
    // Keys typed while the notice hides the screen were typed blind: they are dropped.
    if (session.shown.layout != Layout::notice) {
        session.codes.insert(session.codes.end(), session.decoded.begin(), session.decoded.end());
    }
}

} // namespace

uint8_t console_read() {
    while (session.codes.empty()) {
        present();
        wait_for_codes();
    }
    uint8_t code = session.codes.front();
    session.codes.pop_front();
    return code;
}

void console_present() { present(); }

void console_end() { restore_terminal(); }

} // namespace platform
