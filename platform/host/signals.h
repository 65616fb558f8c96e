#pragma once
// The signals that end the program, and holding signals back across a step that must not be cut
// off half-way.

#include <signal.h>

#include <array>
#include <vector>

namespace platform {

// The signals whose default action ends the program, other than the crash signals: HUP, INT,
// QUIT, TERM, ALRM, USR1, USR2, XCPU, XFSZ, VTALRM, PROF, IO, TRAP, SYS, PWR and STKFLT where
// the system has them, and every real-time signal.
const std::vector<int>& ending_signals();

// The same signals as a set.
sigset_t ending_signal_set();

// The signals of a fault in the program itself. They cannot wait: they are never held.
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Holds `signals` back for as long as it lives: one that arrives meanwhile is delivered when the
// hold ends, which puts back the mask as it was.
class HeldSignals {
public:
    explicit HeldSignals(const sigset_t& signals);
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_mask_{};
};

} // namespace platform
