#include "platform/terminal/handlers.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/terminal/tty.h"

namespace platform::terminal_session {

void restore_terminal_held(HandlerShared& shared, const Device& device) {
    with_signals_held(device, [&] { restore_terminal(shared, device); });
}

bool open_wake_pipe(Device& device) { return pipe2(device.wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0; }

namespace {

// What the handlers see, set once by install_handlers.
HandlerShared* shared_seen = nullptr;
const Device* device_seen = nullptr;
std::terminate_handler previous_terminate = nullptr;

void wake() {
    int saved_errno = errno;
    char c = 0;
    [[maybe_unused]] ssize_t n = write(device_seen->wake_pipe[1], &c, 1);
    errno = saved_errno;
}

void set_handler(int sig, void (*handler)(int), unsigned flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = device_seen->handled; // no handler interrupts another
    action.sa_flags = static_cast<int>(flags);
    sigaction(sig, &action, nullptr);
}

// A signal whose default action ends the program: the terminal back, then that default action,
// so the program dies of the signal as it would have. Ctrl+C the program takes is only noted.
void on_ending_signal(int sig) {
    if (sig == SIGINT && shared_seen->break_taken != 0) {
        shared_seen->break_pressed = 1;
        shared_seen->break_unread = 1;
        wake();
        return;
    }
    restore_terminal(*shared_seen, *device_seen);
    set_handler(sig, SIG_DFL, 0);
    raise(sig); // pending until the handler returns, then it ends the program
}

// SEGV, BUS, FPE, ILL, ABRT: on the alternate stack, with the default action reinstated.
void on_crash_signal(int sig) {
    restore_terminal(*shared_seen, *device_seen);
    raise(sig);
}

void on_stop_signal(int) {
    int saved_errno = errno;
    restore_terminal(*shared_seen, *device_seen);
    set_handler(SIGTSTP, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // stops here until continued
    set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    shared_seen->continued = 1;
    wake();
    errno = saved_errno;
}

void on_continue_signal(int) {
    shared_seen->continued = 1;
    wake();
}

void on_resize_signal(int) {
    shared_seen->resized = 1;
    wake();
}

void on_terminate() {
    restore_terminal_held(*shared_seen, *device_seen);
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    std::abort();
}

void restore_at_exit() { restore_terminal_held(*shared_seen, *device_seen); }

} // namespace

void install_handlers(HandlerShared& shared, Device& device) {
    shared_seen = &shared;
    device_seen = &device;
    static std::array<char, size_t{64} * 1024> alternate_stack;
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    sigaltstack(&stack, nullptr);

    device.handled = ending_signal_set();
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) {
        sigaddset(&device.handled, sig);
    }
    for (int sig : crash_signals) {
        set_handler(sig, on_crash_signal, SA_ONSTACK | SA_RESETHAND | SA_NODEFER);
    }
    set_handler(SIGPIPE, SIG_IGN, 0);
    previous_terminate = std::set_terminate(on_terminate);
    std::atexit(restore_at_exit);
}

void install_held_handlers(Device& device) {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // One call a signal: the handler goes in and the action it replaces comes back. A signal the
    // program was started with ignored (nohup) gets its ignoring back; held meanwhile, one that
    // came in between is dropped with it, as it would have been. SIGINT is the exception: it is
    // what Ctrl+C at the terminal gives, the key that ends the program without saving, so it is
    // taken even where the starting shell ignored it (a background job of a script).
    sigset_t old_mask;
    sigprocmask(SIG_BLOCK, &device.handled, &old_mask);
    for (int sig : ending_signals()) {
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        action.sa_mask = device.handled; // no handler interrupts another
        struct sigaction previous {};
        if (sigaction(sig, &action, &previous) == 0 && sig != SIGINT &&
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
            sigaction(sig, &previous, nullptr);
            sigdelset(&device.handled, sig);
        }
    }
    set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
    set_handler(SIGCONT, on_continue_signal, SA_RESTART);
    set_handler(SIGWINCH, on_resize_signal, SA_RESTART);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

} // namespace platform::terminal_session
