#include "platform/terminal/tty.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/portable.h"
#include "platform/host/signals.h"
#include "platform/pc/text_buffer.h"
#include "platform/terminal/keys/kitty_keys.h"
#include "platform/terminal/questions.h"
#include "platform/terminal/session_state.h"

namespace platform::terminal_session {
namespace {

// Alternate screen, cursor hidden, autowrap off, G0 ASCII; then the modes the terminal's traits
// ask for.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b(B";
constexpr char keypad_on[] = "\x1b=";      // application keypad
constexpr char keypad_off[] = "\x1b>";     // numeric keypad
constexpr char paste_on[] = "\x1b[?2004h"; // bracketed paste
constexpr char paste_off[] = "\x1b[?2004l";
// Button presses and releases and the wheel, in the SGR form: no coordinate limit, and a release
// that says which button.
constexpr char mouse_on[] = "\x1b[?1000h\x1b[?1006h";
constexpr char mouse_off[] = "\x1b[?1006l\x1b[?1000l";
// The window and icon titles onto the terminal's stack, and back from it.
constexpr char title_push[] = "\x1b[22;0t";
constexpr char title_pop[] = "\x1b[23;0t";
// Rendition reset and G0 ASCII first, then the whole screen as the scroll region where the
// renderer may have set one (it keeps a region set between scrolls); last autowrap on, cursor
// shown, screen cleared (the Linux console has no alternate screen: this leaves it clean), normal
// screen back.
constexpr char leave_start[] = "\x1b[0m\x1b(B";
constexpr char region_reset[] = "\x1b[r";
constexpr char margins_off[] = "\x1b[?69l";
constexpr char leave_end[] = "\x1b[?7h\x1b[?25h\x1b[H\x1b[2J\x1b[?1049l";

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

} // namespace

bool write_all(const Device& device, const char* data, size_t size, int patience_ms) {
    int waited = 0;
    while (size > 0) {
        ssize_t n = write(device.tty, data, size);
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
            wait_writable(device.tty, 50);
            waited += 50;
            continue;
        }
        return false;
    }
    return true;
}

namespace {

// A borrowed terminal's descriptors non-blocking (`on`) or as they were found. The output goes
// first and comes back last: the two may share one open file, as a shell's usually do.
void set_borrowed_blocking(const Device& device, bool on) {
    if (!device.borrowed) {
        return;
    }
    if (on) {
        fcntl(device.tty, F_SETFL, device.output_flags | O_NONBLOCK);
        fcntl(device.input, F_SETFL, device.input_flags | O_NONBLOCK);
    } else {
        fcntl(device.input, F_SETFL, device.input_flags);
        fcntl(device.tty, F_SETFL, device.output_flags);
    }
}

sigset_t sigttou_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    return set;
}

// Takes the terminal's modes as they are now as the ones to give back, and works out ours.
bool take_modes() {
    if (tcgetattr(session.device.tty, &session.device.saved_modes) != 0) {
        return false;
    }
    session.device.raw_modes = session.device.saved_modes;
    session.device.raw_modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    session.device.raw_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    session.device.raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    session.device.raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    session.device.raw_modes.c_cflag |= CS8;
    session.device.raw_modes.c_cc[VMIN] = 1;
    session.device.raw_modes.c_cc[VTIME] = 0;
    return true;
}

// What waiting for the front came to.
enum class Front : uint8_t {
    ours,         // this job is the terminal's foreground job
    let_in,       // it is not, but the kernel lets it set the terminal's modes all the same
    out_of_reach, // nothing can bring it to the front, or the terminal is gone
};

// Waits, stopped, for the shell to bring this job to the front. The kernel stops the whole
// process group of a background job that sets the terminal's modes (SIGTTOU) and the shell's fg
// continues it, so setting them to what they are is the wait; SIGTTOU is at its default action
// and not held for it, whatever the program was started with. Nothing else is held: an ending
// signal that comes meanwhile ends the program when it is continued. Where the kernel refuses
// instead of stopping, the job's process group is orphaned: no shell can bring it to the front.
Front wait_for_foreground(void (*install_handlers)(Device&)) {
    if (in_foreground()) {
        return Front::ours;
    }
    // A job stopped before its first entry ends on the shell's signals as one that had the
    // terminal does.
    install_handlers(session.device);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    struct sigaction previous {};
    sigaction(SIGTTOU, &stop, &previous);
    sigset_t ttou = sigttou_set();
    sigset_t old_mask;
    pthread_sigmask(SIG_UNBLOCK, &ttou, &old_mask);
    Front front = Front::ours;
    while (!in_foreground()) {
        termios modes{};
        if (tcgetattr(session.device.tty, &modes) != 0) {
            front = Front::out_of_reach;
            break;
        }
        if (tcsetattr(session.device.tty, TCSANOW, &modes) == 0) {
            if (!in_foreground()) {
                front = Front::let_in;
            }
            break;
        }
        if (errno != EINTR) {
            front = Front::out_of_reach;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGTTOU, &previous, nullptr);
    return front;
}

} // namespace

bool in_foreground() {
    // Job control is the controlling terminal's: a borrowed one is in no one's foreground.
    return session.device.borrowed || tcgetpgrp(session.device.tty) == getpgrp();
}

void restore_terminal(HandlerShared& shared, const Device& device) {
    if (shared.terminal_ours.exchange(0) != 1) {
        return;
    }
    int saved_errno = errno;
    sigset_t ttou = sigttou_set();
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &ttou, &old_mask);
    Bytes leave;
    leave.add(leave_start);
    if (device.modes.margins) {
        leave.add(margins_off);
    }
    if (device.modes.scroll_region) {
        leave.add(region_reset);
    }
    if (shared.kitty_pushed.exchange(0) == 1) {
        leave.add(kitty_pop);
    }
    if (device.modes.bracketed_paste) {
        leave.add(paste_off);
    }
    if (device.modes.mouse) {
        leave.add(mouse_off);
    }
    if (shared.title_pushed.exchange(0) == 1) {
        leave.add(title_pop);
    }
    if (device.modes.keypad_application) {
        leave.add(keypad_off);
    }
    leave.add(leave_end);
    // As much of it as the terminal takes: on the way out there is no one left to tell.
    (void)write_all(device, leave.data.data(), leave.size, 200);
    tcsetattr(device.tty, TCSANOW, &device.saved_modes);
    set_borrowed_blocking(device, false);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = saved_errno;
}

void change_modes(const TerminalTraits& traits, Device& device, std::string& out) {
    EnteredModes& modes = device.modes;
    if (modes.keypad_application != traits.keypad_application) {
        out += traits.keypad_application ? keypad_on : keypad_off;
        modes.keypad_application = traits.keypad_application;
    }
    if (modes.mouse != traits.mouse) {
        out += traits.mouse ? mouse_on : mouse_off;
        modes.mouse = traits.mouse;
    }
}

void show_title(HandlerShared& shared, const Frame& frame, std::string& out) {
    if (!frame.traits.title) {
        return;
    }
    if (frame.title.empty()) {
        if (shared.title_pushed.exchange(0) == 1) {
            out += title_pop;
        }
        return;
    }
    if (shared.title_pushed.exchange(1) == 0) {
        out += title_push;
    }
    out += "\x1b]0;";
    out += frame.title;
    out += "\x1b\\";
}

[[noreturn]] void no_terminal(const char* reason) {
    std::fprintf(stderr, "This program needs a terminal to run on: %s.\n", reason);
    std::exit(exit_no_terminal);
}

std::optional<ConsoleSize> terminal_size() {
    winsize size{};
    if (ioctl(session.device.tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        return ConsoleSize{.columns = size.ws_col, .rows = size.ws_row};
    }
    return std::nullopt;
}

void read_size() {
    ConsoleSize size =
        terminal_size().value_or(ConsoleSize{.columns = screen_cols, .rows = screen_rows});
    session.frame.traits.columns = size.columns;
    session.frame.traits.rows = size.rows;
}

bool enter_terminal(const std::string& frame, void (*install_handlers)(Device&)) {
    int failed = 0;
    bool written = true;
    bool entered = false;
    while (!entered) {
        Front front = wait_for_foreground(install_handlers);
        if (front == Front::out_of_reach) {
            no_terminal("it belongs to another job, and nothing can bring this one to the front");
        }
        // SIGTTOU held too: sent back to the background just now, the process is not stopped
        // with the ending signals held; it sees that and waits again.
        sigset_t held = session.device.handled;
        sigaddset(&held, SIGTTOU);
        HeldSignals hold(held);
        if (front == Front::ours && !in_foreground()) {
            continue;
        }
        entered = true;
        if (!take_modes() ||
            tcsetattr(session.device.tty, TCSAFLUSH, &session.device.raw_modes) != 0) {
            failed = errno;
            break;
        }
        session.shared.terminal_ours = 1;
        set_borrowed_blocking(session.device, true);
        std::string enter = enter_sequence;
        const EnteredModes& modes = session.device.modes;
        if (modes.keypad_application) {
            enter += keypad_on;
        }
        if (modes.bracketed_paste) {
            enter += paste_on;
        }
        if (modes.mouse) {
            enter += mouse_on;
        }
        show_title(session.shared, session.frame, enter);
        if (session.input.kitty_supported) {
            enter += kitty_push;
            session.shared.kitty_pushed = 1;
        } else if (session.frame.traits.kitty_keyboard_query && !session.input.kitty_asked) {
            enter += kitty_query;
            session.input.kitty_asked = true;
        }
        if (!session.input.questions_asked) {
            append_questions(session.frame.traits, enter);
            session.input.questions_asked = true;
        }
        enter += frame;
        written = write_all(session.device, enter.data(), enter.size(), write_patience_ms);
        install_handlers(session.device);
    }
    if (failed != 0) {
        no_terminal(std::strerror(failed));
    }
    return written;
}

void learn_device(TerminalEnvironment& environment) {
    int mode = 0;
    if (ioctl(session.device.tty, KDGKBMODE, &mode) == 0) {
        environment.linux_virtual_console = true;
        environment.console_unicode_known = true;
        environment.console_unicode = mode == K_UNICODE;
    }
}

namespace {

// Whether the standard input and output are one terminal.
bool standard_streams_are_one_terminal() {
    struct stat in {};
    struct stat out {};
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 &&
           fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           in.st_rdev == out.st_rdev;
}

} // namespace

void close_tty() {
    if (!session.device.borrowed && session.device.tty >= 0) {
        close(session.device.tty);
    }
    session.device.tty = -1;
    session.device.input = -1;
    session.device.borrowed = false;
}

const char* open_tty() {
    session.device.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    session.device.input = session.device.tty;
    if (session.device.tty < 0) {
        // A session without a controlling terminal (su -c starts one) may still have the
        // terminal on its standard input and output. They are used as they are: the device
        // cannot be opened again by name, as it still belongs to the user who logged in.
        if (!standard_streams_are_one_terminal()) {
            session.device.input = -1;
            return "/dev/tty cannot be opened and the standard input and output are not a "
                   "terminal";
        }
        session.device.borrowed = true;
        session.device.input = STDIN_FILENO;
        session.device.tty = STDOUT_FILENO;
        session.device.input_flags = fcntl(STDIN_FILENO, F_GETFL);
        session.device.output_flags = fcntl(STDOUT_FILENO, F_GETFL);
    }
    if (!take_modes()) {
        close_tty();
        return "/dev/tty is not a terminal";
    }
    return nullptr;
}

} // namespace platform::terminal_session
