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

// The rows of one scenario's steps; for the editor, its memory and CPU time as well.
void print_scenario(const Scenario& scenario, const std::vector<Measured>& measured);

// The editor's first frame against a program that only writes the same frame.
void print_first_frame_against_one_frame(const std::vector<Measured>& editor,
                                         const std::vector<Measured>& one_frame);

// What the columns mean, under the table.
void print_notes();

} // namespace pty_bench
