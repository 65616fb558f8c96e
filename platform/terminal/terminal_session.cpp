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

namespace platform {
namespace {

// Alternate screen, cursor hidden, autowrap off, G0 ASCII.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b(B";
// Rendition reset, G0 ASCII, autowrap on, cursor shown, screen cleared (the Linux console has no
// alternate screen: this leaves it clean), normal screen back.
constexpr char leave_sequence[] = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

constexpr int exit_no_terminal = 3;
constexpr int write_patience_ms = 2000; // a terminal that takes no output this long is given up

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

// Writes all of `size` bytes unless the terminal refuses them or takes none for `patience_ms`.
// Async-signal-safe. False when the bytes did not all go out.
bool write_all(const char* data, size_t size, int patience_ms) {
    int waited = 0;
    while (size > 0) {
        ssize_t n = write(tty, data, size);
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
            pollfd p = {.fd = tty, .events = POLLOUT, .revents = 0};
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
    if (terminal_ours.exchange(0) != 1) {
        return;
    }
    int saved_errno = errno;
    write_all(leave_sequence, sizeof leave_sequence - 1, 200);
    tcsetattr(tty, TCSANOW, &saved_modes);
    errno = saved_errno;
}

void wake() {
    int saved_errno = errno;
    char c = 0;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &c, 1);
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
    continued = 1;
    wake();
    errno = saved_errno;
}

void on_continue_signal(int) {
    continued = 1;
    wake();
}

void on_resize_signal(int) {
    resized = 1;
    wake();
}

void on_terminate() {
    restore_terminal();
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    std::abort();
}

void install_handlers() {
    static std::array<char, 64 * 1024> alternate_stack;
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
    previous_terminate = std::set_terminate(on_terminate);
    std::atexit(restore_terminal);
}

[[noreturn]] void no_terminal(const char* reason) {
    std::printf("This program needs a terminal to run on: %s.\n", reason);
    std::fflush(stdout);
    std::exit(exit_no_terminal);
}

// The character set of the locale the environment names, read as setlocale would pick the
// variable (LC_ALL, then LC_CTYPE, then LANG) but without loading the locale: its codeset is
// the part after the '.', up to a '@'.
bool locale_is_utf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        const char* dot = std::strchr(value, '.');
        if (dot == nullptr) {
            return false;
        }
        std::string codeset(dot + 1, std::strcspn(dot + 1, "@"));
        return strcasecmp(codeset.c_str(), "UTF-8") == 0 ||
               strcasecmp(codeset.c_str(), "utf8") == 0;
    }
    return false;
}

ColourProfile colour_profile() {
    if (adapter_mode() == mode_mono_text) {
        return ColourProfile::monochrome;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strncmp(term, "linux", 5) == 0) {
        return ColourProfile::eight_bold;
    }
    const char* colorterm = std::getenv("COLORTERM");
    if (colorterm != nullptr &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return ColourProfile::true_colour;
    }
    return ColourProfile::sixteen;
}

void read_size() {
    winsize size{};
    if (ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        traits.columns = size.ws_col;
        traits.rows = size.ws_row;
    } else {
        traits.columns = screen_cols;
        traits.rows = screen_rows;
    }
}

// Raw mode (ISIG kept: Ctrl+C and Ctrl+Z stay the system's), the alternate screen, and a
// picture that must be drawn in full.
void enter_terminal() {
    if (tcsetattr(tty, TCSAFLUSH, &raw_modes) != 0) {
        no_terminal(std::strerror(errno));
    }
    terminal_ours = 1;
    write_all(enter_sequence, sizeof enter_sequence - 1, write_patience_ms);
    read_size();
    shown = unknown_terminal();
}

void open_session() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || term[0] == '\0') {
        no_terminal("TERM is not set");
    }
    if (std::strcmp(term, "dumb") == 0) {
        no_terminal("TERM is dumb");
    }
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0) {
        no_terminal("/dev/tty cannot be opened");
    }
    if (tcgetattr(tty, &saved_modes) != 0 || pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        no_terminal("/dev/tty is not a terminal");
    }
    raw_modes = saved_modes;
    raw_modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw_modes.c_cflag |= CS8;
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;

    traits.utf8 = locale_is_utf8();
    // Stand-in until terminal detection decides per family: xterm, its kin and tmux are
    // trusted with scroll regions, erase in the background colour, ECH, REP and the DEC set.
    bool xterm_kin = std::strncmp(term, "xterm", 5) == 0 || std::strncmp(term, "tmux", 4) == 0;
    traits.scroll_region = xterm_kin;
    traits.background_erase = xterm_kin;
    traits.erase_chars = xterm_kin;
    traits.repeat = xterm_kin;
    traits.dec_graphics_in_utf8 = xterm_kin;
    decoder = make_key_decoder(traits.utf8, escape_delay_from_environment());
    install_handlers();
}

// The session in force and the terminal ours, after a suspend or a console_end too.
void ensure_session() {
    if (tty < 0) {
        open_session();
    }
    if (continued != 0) {
        continued = 0;
        terminal_ours = 0; // whatever ran meanwhile may have changed the modes
    }
    if (terminal_ours == 0) {
        enter_terminal();
    }
    if (resized != 0) {
        resized = 0;
        read_size();
        shown.valid = false;
    }
}

void present() {
    ensure_session();
    static const ColourProfile colour_colours = colour_profile(); // TERM and COLORTERM stay
    traits.colours = adapter_mode() == mode_mono_text ? ColourProfile::monochrome : colour_colours;
    ScreenFrame frame = {.cells = visible_buffer(), .cursor = hardware_cursor};
    output.clear();
    render(frame, traits, shown, output);
    if (!output.empty() && !write_all(output.data(), output.size(), write_patience_ms)) {
        shown.valid = false; // part of it may be missing: draw everything next time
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
    int64_t deadline = decoder_deadline(decoder);
    int timeout = -1;
    if (deadline >= 0) {
        int64_t left = deadline - now_ms();
        timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    pollfd fds[2] = {{.fd = tty, .events = POLLIN, .revents = 0},
                     {.fd = wake_pipe[0], .events = POLLIN, .revents = 0}};
    int ready = poll(fds, 2, timeout);
    if (ready < 0) {
        return; // a signal: the caller looks at what it changed
    }
    decoded.clear();
    if ((fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    if ((fds[0].revents & POLLIN) != 0) {
        uint8_t bytes[256];
        ssize_t n = read(tty, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            terminal_gone();
        }
        if (n > 0) {
            decode_bytes(decoder, bytes, static_cast<size_t>(n), now_ms(), decoded);
        }
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminal_gone();
    } else {
        decode_time(decoder, now_ms(), decoded);
    }
    // Keys typed while the notice hides the screen were typed blind: they are dropped.
    if (shown.layout != Layout::notice) {
        codes.insert(codes.end(), decoded.begin(), decoded.end());
    }
}

} // namespace

uint8_t console_read() {
    while (codes.empty()) {
        present();
        wait_for_codes();
    }
    uint8_t code = codes.front();
    codes.pop_front();
    return code;
}

void console_present() { present(); }

void console_end() { restore_terminal(); }

} // namespace platform
