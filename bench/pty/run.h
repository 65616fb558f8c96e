// Running the programs of a scenario: the steps timed and their bytes counted on the pty, then
// the instructions of each step under callgrind.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/pty/options.h"
#include "bench/pty/scenarios.h"

namespace pty_bench {

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every measurement of one program, by step label.
struct Measured {
    std::map<std::string, std::vector<double>> bytes;
    std::map<std::string, std::vector<double>> bytes_aside; // less the mouse's and title's
    std::map<std::string, std::vector<double>> ms;          // wall time
    std::map<std::string, std::vector<double>> own_ms;      // less the run-queue waits
    // A first frame's wall and own time to its last byte (the two above: to the whole picture).
    std::map<std::string, std::vector<double>> last_ms;
    std::map<std::string, std::vector<double>> last_own_ms;
    std::map<std::string, std::vector<double>> floor;          // where an encoding played back
    std::map<std::string, std::vector<double>> floor_unproven; // first frames: no REP, no lines
    std::map<std::string, std::vector<double>> page_faults;    // to the first frame
    std::map<std::string, std::vector<double>> instructions;
    std::map<std::string, std::vector<double>> lower_bound;
    std::vector<double> rss_anon_kb;
    std::vector<double> cpu_ms;
    std::string failure;

    double get(const std::map<std::string, std::vector<double>>& field,
               const std::string& label) const {
        auto it = field.find(label);
        return it == field.end() ? -1 : median(it->second);
    }
};

// Runs `program` up to its first frame and keeps the bytes of it in `path`; false where the frame
// did not come.
bool record_first_frame(const Program& program, const Options& options, const std::string& dir,
                        const std::string& path);

// One warm-up round, then the measured rounds, the programs in a rotated order; then the rounds
// under callgrind when `have_valgrind`. The bytes of the last round are kept in the out folder.
std::vector<Measured> measure(const Scenario& scenario, const Options& options,
                              const std::string& dir, bool have_valgrind);

} // namespace pty_bench
