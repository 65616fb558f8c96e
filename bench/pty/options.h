// What every part of the pty benchmark shares: the terminal's size, the options of a run and the
// clock.
#pragma once

#include <ctime>
#include <string>

namespace pty_bench {

constexpr int term_rows = 25;
constexpr int term_cols = 80;

struct Options {
    int runs = 15;
    int callgrind_runs = 3;
    int quiet_ms = 25; // output quiet this long ends a frame or a reply
    std::string ours = "build/tarnwick-config";
    std::string out_dir = "build/bench-results";
    std::string locale = "C.UTF-8";
    std::string only; // the one scenario to run (editor, list or demo); empty: all of them
};

inline double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

} // namespace pty_bench
