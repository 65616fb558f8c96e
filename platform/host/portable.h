#pragma once
// Where the host uses a call that only Linux has (openat2, unnamed files, rename flags, inode
// flags, /proc, poll on a terminal), the code around it also has the road a system without the
// call takes. A build with TARNWICK_PORTABLE_FALLBACKS takes every such road on Linux too, so that
// each is tested here (docs/PORTING.md lists them, call by call).

namespace platform {

// Whether this build takes the portable road at each Linux-only call.
constexpr bool fallbacks_forced() {
#ifdef TARNWICK_PORTABLE_FALLBACKS
    return true;
#else
    return false;
#endif
}

// Whether /proc may be read for what it tells of open files and processes.
constexpr bool proc_available() { return !fallbacks_forced(); }

// What waiting on descriptors found for each.
struct Ready {
    bool readable = false;
    bool gone = false; // hung up or in error: nothing more will come
};

// Waits up to `timeout_ms` (-1: without end) until one of the `count` descriptors can be read
// or is gone, filling `ready`. The count of such descriptors, 0 on the time-out, -1 with errno
// (EINTR for a signal). poll where it works on a terminal; select elsewhere (macOS's poll does
// not take a terminal) and where the fallbacks are forced.
int wait_readable(const int* fds, int count, int timeout_ms, Ready* ready);

// Waits up to `timeout_ms` until `fd` can be written to; poll or select as above.
void wait_writable(int fd, int timeout_ms);

} // namespace platform
