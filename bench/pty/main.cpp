// Runs full-screen programs under a pseudo-terminal of 80 x 25 and measures every step an
// operator takes: our editor against dialog and whiptail showing the same six entries, the
// toolkit's pick list against their --menu with the same 10, 100 and 500 names, the editor's
// prompt and the toolkit demo. For each step: the bytes sent, the time from the key to the last
// byte, the time those bytes take on a 9600-baud line, and the instructions (callgrind). Prints
// one table of medians. A benchmark, never a test: nothing here asserts a time.
//
// The terminal is libvterm, so "the frame is there" means visible on an emulated screen, and
// keys are sent in the form the program asked for (DECCKM decides between ESC [ B and ESC O B).
// Every program runs with the same small fixed environment.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pty/options.h"
#include "bench/pty/report.h"
#include "bench/pty/run.h"
#include "bench/pty/scenarios.h"

using namespace pty_bench;

namespace {

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--callgrind-runs") {
            options.callgrind_runs = std::max(0, std::atoi(value().c_str()));
        } else if (arg == "--ours") {
            options.ours = value();
        } else if (arg == "--out") {
            options.out_dir = value();
        } else if (arg == "--locale") {
            options.locale = value();
        } else if (arg == "--only") {
            options.only = value();
        } else if (arg == "--quiet-ms") {
            options.quiet_ms = std::max(1, std::atoi(value().c_str()));
        } else {
            std::fprintf(stderr, "usage: pty_bench [--runs N] [--callgrind-runs N] [--ours PATH] "
                                 "[--out DIR] [--locale NAME] [--quiet-ms MS] "
                                 "[--only editor|network|list|demo]\n"
                                 "PATH is the editor; the toolkit demo is looked for beside it\n");
            std::exit(2);
        }
    }
    return options;
}

void remove_old_profiles(const std::string& out_dir) {
    for (const auto& entry : std::filesystem::directory_iterator(out_dir)) {
        if (entry.path().filename().string().rfind("callgrind.", 0) == 0) {
            std::filesystem::remove(entry.path());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    std::filesystem::create_directories(options.out_dir);
    options.out_dir = std::filesystem::absolute(options.out_dir).string();
    remove_old_profiles(options.out_dir);
    options.ours = std::filesystem::absolute(options.ours).string();

    char dir_template[] = "/tmp/tarnwick-bench.XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    std::string dir = dir_template;
    write_record(dir + "/TARNWICK.CFG");
    bool have_valgrind = on_path("valgrind") && on_path("callgrind_control");

    // The one-frame program writes the editor's first frame, recorded here once, in the same
    // rounds as the editor, so that both meet the machine as it is at the time.
    std::string frame_file = options.out_dir + "/recorded-first-frame.bytes";
    std::vector<Scenario> scenarios = {editor_scenario(options, frame_file),
                                       network_scenario(options)};
    if (!record_first_frame(scenarios[0].programs[0], options, dir, frame_file)) {
        std::fprintf(stderr, "the editor showed no first frame\n");
        return 2;
    }
    for (int count : list_sizes) {
        scenarios.push_back(list_scenario(options, dir, count));
    }
    scenarios.push_back(demo_scenario(options, dir));
    print_header(options, have_valgrind ? options.callgrind_runs : 0);
    std::vector<std::string> failures;
    for (const Scenario& scenario : scenarios) {
        if (!options.only.empty() && scenario.name != options.only) {
            continue;
        }
        std::vector<Measured> measured = measure(scenario, options, dir, have_valgrind);
        print_scenario(scenario, measured);
        for (size_t p = 0; p < measured.size(); ++p) {
            if (!measured[p].failure.empty()) {
                failures.push_back(scenario.name + ", " + scenario.programs[p].name + ": " +
                                   measured[p].failure);
            }
        }
    }
    print_notes();
    for (const std::string& failure : failures) {
        std::printf("%s\n", failure.c_str());
    }
    std::printf("bytes of the last run and callgrind profiles: %s\n", options.out_dir.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
