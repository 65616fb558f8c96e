#include "platform/terminal/tty.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/pc/text_buffer.h"
#include "platform/terminal/handlers.h"
#include "platform/terminal/keys/kitty_keys.h"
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
// Rendition reset and G0 ASCII first; last autowrap on, cursor shown, screen cleared (the Linux
// console has no alternate screen: this leaves it clean), normal screen back.
constexpr char leave_start[] = "\x1b[0m\x1b(B";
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

namespace {

sigset_t sigttou_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTTOU);
    return set;
}

// Takes the terminal's modes as they are now as the ones to give back, and works out ours.
bool take_modes() {
    if (tcgetattr(session.tty, &session.saved_modes) != 0) {
        return false;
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
    return true;
}

// Waits, stopped, for the shell to bring this job to the front. The kernel stops the whole
// process group of a background job that sets the terminal's modes (SIGTTOU) and the shell's fg
// continues it, so setting them to what they are is the wait; SIGTTOU is at its default action
// and not held for it, whatever the program was started with. Nothing else is held: an ending
// signal that comes meanwhile ends the program when it is continued. False where the kernel
// refuses instead of stopping (the job's process group is orphaned: no shell can bring it to
// the front) or the terminal is gone.
bool wait_for_foreground() {
    if (in_foreground()) {
        return true;
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    struct sigaction previous {};
    sigaction(SIGTTOU, &stop, &previous);
    sigset_t ttou = sigttou_set();
    sigset_t old_mask;
    pthread_sigmask(SIG_UNBLOCK, &ttou, &old_mask);
    bool may_enter = true;
    while (!in_foreground()) {
        termios modes{};
        if (tcgetattr(session.tty, &modes) != 0) {
            may_enter = false;
            break;
        }
        if (tcsetattr(session.tty, TCSANOW, &modes) == 0) {
            if (!in_foreground()) {
                break; // the kernel lets this process have the terminal as it is
            }
        } else if (errno != EINTR) {
            may_enter = false;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGTTOU, &previous, nullptr);
    return may_enter;
}

} // namespace

bool in_foreground() { return tcgetpgrp(session.tty) == getpgrp(); }

void restore_terminal() {
    if (session.terminal_ours.exchange(0) != 1) {
        return;
    }
    int saved_errno = errno;
    sigset_t ttou = sigttou_set();
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &ttou, &old_mask);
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
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = saved_errno;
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

bool enter_terminal(const std::string& frame) {
    int failed = 0;
    bool written = true;
    bool entered = false;
    while (!entered) {
        if (!wait_for_foreground()) {
            no_terminal("it belongs to another job, and nothing can bring this one to the front");
        }
        // SIGTTOU held too: sent back to the background just now, the process is not stopped
        // with the ending signals held; it sees that and waits again.
        sigset_t held = session.handled;
        sigaddset(&held, SIGTTOU);
        HeldSignals hold(held);
        if (!in_foreground()) {
            continue;
        }
        entered = true;
        if (!take_modes() || tcsetattr(session.tty, TCSAFLUSH, &session.raw_modes) != 0) {
            failed = errno;
            break;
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
    }
    if (failed != 0) {
        no_terminal(std::strerror(failed));
    }
    return written;
}

void learn_device(TerminalEnvironment& environment) {
    int mode = 0;
    if (ioctl(session.tty, KDGKBMODE, &mode) == 0) {
        environment.linux_virtual_console = true;
        environment.console_unicode_known = true;
        environment.console_unicode = mode == K_UNICODE;
    }
}

void open_tty() {
    session.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (session.tty < 0) {
        no_terminal("/dev/tty cannot be opened");
    }
    if (!take_modes()) {
        no_terminal("/dev/tty is not a terminal");
    }
}

} // namespace platform::terminal_session
