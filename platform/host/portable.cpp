/*
 * Waits for descriptors to become readable or writable, through poll or, where the fallbacks are
 * forced, select. The readable wait also turns to select for more descriptors than its fixed array
 * holds. Both roads turn their results into the same Ready entries, while the writable wait
 * reports nothing.
 */
#include "platform/host/portable.h"

#include <poll.h>
#include <sys/select.h>

namespace platform {
namespace {

// A negative time-out becomes null, which select takes as no limit. Otherwise the result points
// into `storage`, which must outlive the select call.
timeval* as_timeval(int timeout_ms, timeval& storage) {
    if (timeout_ms < 0) {
        return nullptr;
    }
    // 2500 ms becomes 2 s and 500000 us.
    storage.tv_sec = timeout_ms / 1000;
    storage.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000;
    return &storage;
}

// select takes descriptors below FD_SETSIZE only; a larger one is reported gone.
int select_readable(const int* fds, int count, int timeout_ms, Ready* ready) {
    fd_set readable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    int highest = -1;
    for (int i = 0; i < count; ++i) {
        ready[i] = {};
        // Checked before FD_SET, which would write outside the set for such a number; the call
        // then returns without waiting.
        if (fds[i] < 0 || fds[i] >= FD_SETSIZE) {
            ready[i].gone = true;
            return 1;
        }
        FD_SET(fds[i], &readable);
        FD_SET(fds[i], &failed);
        highest = fds[i] > highest ? fds[i] : highest;
    }
    timeval storage{};
    // select looks at descriptors below its first argument, hence one more than the highest.
    int found = select(highest + 1, &readable, nullptr, &failed, as_timeval(timeout_ms, storage));
    if (found <= 0) {
        return found;
    }
    // A terminal that hung up selects as readable; the read that follows finds its end.
    for (int i = 0; i < count; ++i) {
        ready[i].readable = FD_ISSET(fds[i], &readable);
        ready[i].gone = FD_ISSET(fds[i], &failed);
    }
    return found;
}

} // namespace

int wait_readable(const int* fds, int count, int timeout_ms, Ready* ready) {
    constexpr int most_polled = 4;
    // The bound on `count` also keeps the loop below inside `polled`.
    if (fallbacks_forced() || count > most_polled) {
        return select_readable(fds, count, timeout_ms, ready);
    }
    pollfd polled[most_polled];
    for (int i = 0; i < count; ++i) {
        polled[i] = {.fd = fds[i], .events = POLLIN, .revents = 0};
    }
    int found = poll(polled, static_cast<nfds_t>(count), timeout_ms);
    for (int i = 0; i < count; ++i) {
        ready[i].readable = found > 0 && (polled[i].revents & POLLIN) != 0;
        // poll reports these three unasked. A descriptor can be both readable and gone, as when a
        // pipe's writer closed with bytes still unread.
        ready[i].gone = found > 0 && (polled[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return found;
}

void wait_writable(int fd, int timeout_ms) {
    if (fallbacks_forced()) {
        if (fd < 0 || fd >= FD_SETSIZE) {
            return;
        }
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(fd, &writable);
        timeval storage{};
        select(fd + 1, nullptr, &writable, nullptr, as_timeval(timeout_ms, storage));
        return;
    }
    pollfd p = {.fd = fd, .events = POLLOUT, .revents = 0};
    // Readiness, time-out and a signal all return alike, so the caller learns only from its next
    // write.
    poll(&p, 1, timeout_ms);
}

} // namespace platform
