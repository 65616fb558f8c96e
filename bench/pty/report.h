// The table of medians: one row a step, ours against dialog and whiptail, with the target asked
// of ours and whether it was met.
#pragma once

#include <vector>

#include "bench/pty/options.h"
#include "bench/pty/run.h"
#include "bench/pty/scenarios.h"

namespace pty_bench {

// The line that says how the programs were run, and the column heads.
void print_header(const Options& options, int callgrind_runs);

// The rows of one scenario's steps; for the editor, its memory and CPU time as well, and its
// first frame against the program that writes only that frame.
void print_scenario(const Scenario& scenario, const std::vector<Measured>& measured);

// What the columns mean, under the table.
void print_notes();

} // namespace pty_bench
