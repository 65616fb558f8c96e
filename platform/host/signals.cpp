/*
 * Collects the signals that end the program, once, as a vector and, derived from it, a set; a hold
 * blocks a given set for the calling thread and puts the saved mask back when destroyed.
 */
#include "platform/host/signals.h"

#include <pthread.h>

namespace platform {
namespace {

std::vector<int> list_ending_signals() {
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

} // namespace

const std::vector<int>& ending_signals() {
    static const std::vector<int> signals = list_ending_signals();
    return signals;
}

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals()) {
        sigaddset(&set, sig);
    }
    return set;
}

HeldSignals::HeldSignals(const sigset_t& signals) {
    pthread_sigmask(SIG_BLOCK, &signals, &previous_mask_);
}

// Restoring the saved mask, rather than unblocking the set, keeps signals held that an outer hold
// had already blocked.
HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr); }

} // namespace platform
