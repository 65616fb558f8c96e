#include "bench/pty/run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

#include "bench/pty/floor.h"
#include "bench/pty/lower_bound.h"
#include "bench/pty/pty_session.h"

namespace pty_bench {

namespace {

// What one step cost in one run.
struct StepSample {
    double bytes = 0;
    double bytes_aside = 0; // less the mouse's modes and the title's sequences
    double ms = 0;
    double own_ms = 0;
    // A first frame's to its last byte, which may come after the picture was whole (a title, a
    // question the terminal's answers allowed); ms and own_ms are to the whole picture.
    double last_ms = -1;
    double last_own_ms = -1;
    std::optional<Floor> floor;
    std::optional<Floor> floor_unproven; // a first frame's, without REP and the DEC line set
    double lower_bound = -1;
    double page_faults = -1;
};

struct Run {
    std::map<std::string, StepSample> steps;
    std::optional<double> rss_anon_kb;
    std::optional<double> cpu_ms;
    std::string failure;
};

void save_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

double send_key(Session& session, const Action& action) {
    switch (action.key) {
    case Key::down:
        return session.send(VTERM_KEY_DOWN);
    case Key::up:
        return session.send(VTERM_KEY_UP);
    case Key::enter:
        return session.send(VTERM_KEY_ENTER);
    case Key::escape:
        return session.send(VTERM_KEY_ESCAPE);
    case Key::backspace:
        return session.send(VTERM_KEY_BACKSPACE);
    case Key::character:
        return session.send_char('X');
    case Key::press:
    case Key::release:
        return session.send_mouse(action.col, action.row, 1, action.key == Key::press);
    case Key::wheel_down:
        return session.send_mouse(action.col, action.row, 5, true);
    case Key::none:
        break;
    }
    return now_ms();
}

// The file name of a step's bytes: its label in lower case, other characters as '-'.
std::string file_name(const std::string& program, const std::string& label) {
    std::string name = program + ".";
    for (char c : label) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : '-';
    }
    return name + ".bytes";
}

// Whether the parameters of a CSI ? Pm h or l name mouse modes alone.
bool mouse_modes_only(const std::string& params) {
    static const char* const mouse_modes[] = {"9",    "1000", "1001", "1002", "1003",
                                              "1005", "1006", "1015", "1016"};
    if (params.size() < 2 || params[0] != '?') {
        return false;
    }
    std::stringstream modes(params.substr(1));
    bool mouse = true;
    for (std::string mode; std::getline(modes, mode, ';');) {
        mouse = mouse && std::find(std::begin(mouse_modes), std::end(mouse_modes), mode) !=
                             std::end(mouse_modes);
    }
    return mouse;
}

// The length of the sequence at `at` (ESC and what follows: an OSC to its BEL or ST, a CSI to
// its final byte, else the two bytes) and whether it is the mouse's or the title's; 0 where it
// is cut short.
size_t sequence_at(const std::string& bytes, size_t at, bool& aside) {
    aside = false;
    if (at + 1 >= bytes.size()) {
        return 0;
    }
    if (bytes[at + 1] == ']') {
        size_t end = bytes.find_first_of("\x07\x1b", at + 2);
        if (end == std::string::npos) {
            return 0;
        }
        aside = at + 2 < bytes.size() && std::strchr("012", bytes[at + 2]) != nullptr;
        return end - at + (bytes[end] == '\x07' ? 1 : 2);
    }
    if (bytes[at + 1] != '[') {
        return 2;
    }
    size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '?') {
        ++end;
    }
    if (end >= bytes.size()) {
        return 0;
    }
    std::string params = bytes.substr(at + 2, end - at - 2);
    char final = bytes[end];
    bool mouse = (final == 'h' || final == 'l') && mouse_modes_only(params);
    bool title = final == 't' && (params.rfind("22;", 0) == 0 || params.rfind("23;", 0) == 0);
    aside = mouse || title;
    return end - at + 1;
}

// The bytes of `bytes` that turn the mouse's reports on or off (CSI ? Pm h or l of the mouse
// modes alone) and that set, save or give back the window's title (OSC 0, 1 or 2; CSI 22 t and
// CSI 23 t).
long mouse_and_title_bytes(const std::string& bytes) {
    long total = 0;
    for (size_t at = bytes.find('\x1b'); at != std::string::npos;) {
        bool aside = false;
        size_t length = sequence_at(bytes, at, aside);
        if (length == 0) {
            break;
        }
        total += aside ? static_cast<long>(length) : 0;
        at = bytes.find('\x1b', at + length);
    }
    return total;
}

// A first frame's wall and own time to the whole picture (those to its last byte where it cannot
// be told).
std::pair<double, double> picture_time(const Session& session, double sent, double child_waited,
                                       double self_waited, double wall, double own) {
    Session::Shown shown = session.first_frame_shown();
    if (shown.at_ms < 0) {
        return {wall, own};
    }
    double picture = shown.at_ms - sent;
    return {picture, std::max(0.0, picture - (shown.child_wait_ms - child_waited) -
                                       (shown.self_wait_ms - self_waited))};
}

// The floor of a step in `family`, its encoding kept (as `name`.LABEL) where it played back.
Floor kept_floor(const std::string& history, const Screen& before, const Screen& after,
                 Family family, const Options& options, const char* name, const char* label) {
    Floor floor = floor_of(history, before, after, family);
    if (floor.exact) {
        save_bytes(options.out_dir + "/" + file_name(name, label), floor.encoding);
    }
    return floor;
}

// Sends one key of `action` (the `i`th of its repeats) and waits for the answer; keeps the cost
// of the measured one. False when no answer came.
bool run_key(const Program& program, const Action& action, int i, Session& session,
             const Options& options, bool keep_bytes, Run& run) {
    long before = session.bytes();
    bool measured = action.label != nullptr && i == action.repeat - 1;
    Screen shown = measured ? session.snapshot() : Screen{};
    bool start = action.key == Key::none;
    double child_waited = start ? 0 : session.child_wait_ms();
    double self_waited =
        start ? session.start_wait_ms() : run_queue_wait_ms("/proc/thread-self/schedstat");
    double sent = start ? session.start_ms() : send_key(session, action);
    bool got =
        action.key == Key::none ? session.wait_frame(5000) : session.wait_reply(before, 3000);
    if (!got) {
        run.failure = "no answer to a step before " +
                      std::string(action.label != nullptr ? action.label : "the end");
        return false;
    }
    if (!measured) {
        return true;
    }
    std::string sent_bytes = session.output().substr(static_cast<size_t>(before));
    double wall = session.last_byte_ms() - sent;
    // The wall time less the time the program and this process stood on the run queue: what
    // the work took, whatever else the machine was doing.
    double waited =
        (session.child_wait_ms() - child_waited) + (session.last_byte_wait_ms() - self_waited);
    Screen after = session.snapshot();
    StepSample& sample = run.steps[action.label];
    double own = std::max(0.0, wall - waited);
    auto [picture, picture_own] =
        start ? picture_time(session, sent, child_waited, self_waited, wall, own)
              : std::pair{wall, own};
    sample = {.bytes = static_cast<double>(sent_bytes.size()),
              .bytes_aside = static_cast<double>(sent_bytes.size()) -
                             static_cast<double>(mouse_and_title_bytes(sent_bytes)),
              .ms = picture,
              .own_ms = picture_own,
              .last_ms = start ? wall : -1,
              .last_own_ms = start ? own : -1,
              .floor = std::nullopt,
              .floor_unproven = std::nullopt,
              .lower_bound = static_cast<double>(lower_bound(shown, after)),
              .page_faults = start ? static_cast<double>(session.child_page_faults()) : -1};
    if (keep_bytes) {
        save_bytes(options.out_dir + "/" + file_name(program.name, action.label), sent_bytes);
        if (program.name == "ours") {
            std::string history = session.output().substr(0, static_cast<size_t>(before));
            sample.floor = kept_floor(history, shown, after, {}, options, "floor", action.label);
            if (start) {
                // What a first frame can use before the terminal has answered anything.
                sample.floor_unproven =
                    kept_floor(history, shown, after, {.repeat = false, .line_set = false}, options,
                               "floor-unproven", action.label);
            }
        }
    }
    return true;
}

// Runs `program` through its actions once, timing the labelled steps.
Run run_once(const Program& program, const Options& options, const std::string& dir,
             bool keep_bytes) {
    Run run;
    Session session(program.argv, options, dir, program.wait_text, program.environment);
    long rss = 0;
    for (const Action& action : program.actions) {
        for (int i = 0; i < action.repeat; ++i) {
            if (!run_key(program, action, i, session, options, keep_bytes, run)) {
                return run;
            }
            rss = std::max(rss, session.ended() ? 0 : session.rss_anon_kb());
        }
    }
    if (session.ended() || session.wait_reply(session.bytes(), 500)) {
        run.rss_anon_kb = static_cast<double>(rss);
        run.cpu_ms = session.finish(3000);
        if (program.ours && session.exit_status() != 0) {
            run.failure = "ended with status " + std::to_string(session.exit_status());
        }
    }
    return run;
}

std::optional<double> callgrind_total(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
            return std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        }
    }
    return std::nullopt;
}

// Asks callgrind in `pid` to write its counts since the last dump, and waits for the file.
std::optional<double> callgrind_dump(pid_t pid, const std::string& prefix, int number) {
    std::string command = "callgrind_control -d " + std::to_string(pid) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::string path = prefix + "." + std::to_string(pid) + "." + std::to_string(number);
    for (int i = 0; i < 300 && access(path.c_str(), R_OK) != 0; ++i) {
        usleep(10000);
    }
    usleep(20000); // the dump is written whole before the next key arrives
    return callgrind_total(path);
}

// Under callgrind: the instructions of each labelled step (from the start for the first frame).
std::map<std::string, double> run_instructions(const Program& program, const Options& options,
                                               const std::string& dir) {
    std::map<std::string, double> counts;
    std::string prefix = options.out_dir + "/callgrind." + program.name;
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--dump-instr=no",
                                     "--callgrind-out-file=" + prefix + ".%p"};
    argv.insert(argv.end(), program.argv.begin(), program.argv.end());
    Options slow = options;
    slow.quiet_ms = 400; // translation pauses the program for a while
    Session session(argv, slow, dir, program.wait_text, program.environment);
    int dumps = 0;
    for (const Action& action : program.actions) {
        for (int i = 0; i < action.repeat; ++i) {
            bool measured = action.label != nullptr && i == action.repeat - 1;
            if (measured && action.key != Key::none) {
                callgrind_dump(session.pid(), prefix, ++dumps); // what came before, left out
            }
            long before = session.bytes();
            send_key(session, action);
            bool got = action.key == Key::none ? session.wait_frame(60000)
                                               : session.wait_reply(before, 20000);
            if (!got) {
                return counts;
            }
            if (measured) {
                if (std::optional<double> n = callgrind_dump(session.pid(), prefix, ++dumps)) {
                    counts[action.label] = *n;
                }
            }
        }
    }
    return counts;
}

void keep(const Run& run, Measured& m) {
    for (const auto& [label, step] : run.steps) {
        m.bytes[label].push_back(step.bytes);
        m.bytes_aside[label].push_back(step.bytes_aside);
        m.ms[label].push_back(step.ms);
        m.own_ms[label].push_back(step.own_ms);
        if (step.last_ms >= 0) {
            m.last_ms[label].push_back(step.last_ms);
            m.last_own_ms[label].push_back(step.last_own_ms);
        }
        m.lower_bound[label].push_back(step.lower_bound);
        if (step.floor && step.floor->exact) {
            m.floor[label].push_back(static_cast<double>(step.floor->bytes));
        }
        if (step.floor_unproven && step.floor_unproven->exact) {
            m.floor_unproven[label].push_back(static_cast<double>(step.floor_unproven->bytes));
        }
        if (step.page_faults >= 0) {
            m.page_faults[label].push_back(step.page_faults);
        }
    }
    if (run.rss_anon_kb) {
        m.rss_anon_kb.push_back(*run.rss_anon_kb);
    }
    if (run.cpu_ms) {
        m.cpu_ms.push_back(*run.cpu_ms);
    }
}

} // namespace

bool record_first_frame(const Program& program, const Options& options, const std::string& dir,
                        const std::string& path) {
    Session session(program.argv, options, dir, program.wait_text, program.environment);
    if (!session.wait_frame(5000)) {
        return false;
    }
    save_bytes(path, session.output());
    return true;
}

std::vector<Measured> measure(const Scenario& scenario, const Options& options,
                              const std::string& dir, bool have_valgrind) {
    size_t count = scenario.programs.size();
    std::vector<Measured> measured(count);
    for (int round = -1; round < options.runs; ++round) {
        for (size_t k = 0; k < count; ++k) {
            size_t p = (k + static_cast<size_t>(round + 1)) % count;
            Run run = run_once(scenario.programs[p], options, dir, round == options.runs - 1);
            if (!run.failure.empty()) {
                measured[p].failure = run.failure;
            }
            if (round >= 0) {
                keep(run, measured[p]);
            }
        }
    }
    for (int round = 0; have_valgrind && round < options.callgrind_runs; ++round) {
        for (size_t p = 0; p < count; ++p) {
            for (const auto& [label, n] : run_instructions(scenario.programs[p], options, dir)) {
                measured[p].instructions[label].push_back(n);
            }
        }
    }
    return measured;
}

} // namespace pty_bench
