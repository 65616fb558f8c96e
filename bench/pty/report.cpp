/*
 * Turns measured runs into a printed table, with verdicts on ours at the end of a row. The
 * labelled actions of a scenario become rows that point into the measured results, the target
 * functions fill in the text of those rows, and only then are they printed; the editor scenario
 * gets a paragraph on memory and its first frame as well. Program 0 is taken to be ours, and
 * measured[p] must belong to scenario.programs[p]. A negative number stands for a missing
 * measurement: it prints as a dash and turns a verdict into "not measured".
 */
#include "bench/pty/report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace pty_bench {

namespace {

// 9600 baud at ten bits a byte is 960 bytes a second, so a step of 480 bytes takes 480 / 0.96 =
// 500 ms.
constexpr double baud_9600_bytes_per_ms = 0.96;

std::string number(double v) {
    if (v < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return text;
}

// Rounds to whole thousands, so 1234567 gives "1235k" and a count of 400 gives "0k", which is not
// the same as the dash of a missing one.
std::string thousands(double v) {
    if (v < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0fk", v / 1000);
    return text;
}

// A row of the table: one step, and which program of the scenario plays which column.
struct Row {
    std::string label;
    const Measured* ours = nullptr;
    const Measured* dialog = nullptr;
    const Measured* whiptail = nullptr;
    std::string target; // what is asked of ours, with "met" or "MISSED"
};

// The field is a pointer to member, so one function serves bytes, times and instructions alike. A
// program that is absent gives -1, which the callers can pass on to verdict or number without a
// check of their own.
double step_value(const Measured* m,
                  const std::map<std::string, std::vector<double>> Measured::*field,
                  const std::string& label) {
    return m == nullptr ? -1 : m->get(m->*field, label);
}

void print_row(const Row& row) {
    auto value = [&row](const Measured* m,
                        const std::map<std::string, std::vector<double>> Measured::*field) {
        return m == nullptr ? -1.0 : m->get(m->*field, row.label);
    };
    auto baud = [](double bytes) { return bytes < 0 ? -1 : bytes / baud_9600_bytes_per_ms; };
    // This order is repeated in all the column groups below and has to agree with the heads in
    // print_header.
    const Measured* columns[] = {row.ours, row.dialog, row.whiptail};
    // The floor where an encoding of it played back to the same cells; else the lower bound. A
    // first frame's after it: without REP and the DEC line set, as before any answer.
    double floor = value(row.ours, &Measured::floor);
    // A floor of 167 shows as "167"; without one, a lower bound of 150 shows as ">=150", so the
    // reader can tell a proven encoding from a mere bound.
    std::string shown =
        floor >= 0 ? number(floor) : ">=" + number(value(row.ours, &Measured::lower_bound));
    // Recorded for first frames alone, and only where that encoding played back. With a floor of
    // 167 and 180 here the cell reads "167/180"; other rows keep the single number.
    if (double unproven = value(row.ours, &Measured::floor_unproven); unproven >= 0) {
        shown += "/" + number(unproven);
    }
    std::printf("%-40s %9s", row.label.c_str(), shown.c_str());
    for (const Measured* m : columns) {
        std::printf(" %6s", number(value(m, &Measured::bytes)).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::string own = number(value(m, &Measured::own_ms));
        std::string wall = number(value(m, &Measured::ms));
        std::printf(" %11s", (own + "/" + wall).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %5s", number(baud(value(m, &Measured::bytes))).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %7s", thousands(value(m, &Measured::instructions)).c_str());
    }
    std::printf("  %s\n", row.target.c_str());
}

// Meeting the limit exactly counts as met. Limits are often computed from another program's
// measurement, and a missing one (-1) stays negative when scaled by a factor, so testing for limit
// <= 0 catches a missing peer as well as a missing value of ours.
std::string verdict(double ours, double limit, const std::string& what) {
    if (ours < 0 || limit <= 0) {
        return what + ": not measured";
    }
    return what + ": " + (ours <= limit ? "met" : "MISSED");
}

// Relies on the two vectors having the same order: the index found among the programs is used for
// the results. The first program of that name wins, and null is returned when there is none.
const Measured* find(const Scenario& scenario, const std::vector<Measured>& measured,
                     const char* name) {
    for (size_t p = 0; p < scenario.programs.size(); ++p) {
        if (scenario.programs[p].name == name) {
            return &measured[p];
        }
    }
    return nullptr;
}

// Needs at least one program, as the steps are read from program 0. Actions without a label only
// move the program along and get no row; a peer's figures are later looked up by our label, so its
// own actions must use the same text to fill the cells.
std::vector<Row> rows_of(const Scenario& scenario, const std::vector<Measured>& measured) {
    std::vector<Row> rows;
    for (const Action& action : scenario.programs[0].actions) {
        if (action.label != nullptr) {
            rows.push_back({.label = action.label,
                            .ours = &measured[0],
                            .dialog = find(scenario, measured, "dialog"),
                            .whiptail = find(scenario, measured, "whiptail"),
                            .target = ""});
        }
    }
    return rows;
}

// Esc closes the prompt at once on a local terminal; over a network the wait stays as long as
// it was, since a sequence's bytes may come apart there.
void add_esc_target(Row& row) {
    double ms = step_value(row.ours, &Measured::ms, row.label);
    if (row.label == local_esc_label) {
        row.target += "; " + verdict(ms, 15, "wall time <= 15 ms");
    } else if (row.label == network_esc_label) {
        // Here the limit is a minimum, which verdict cannot express as it tests for at most: 50 ms
        // is met and 49.9 ms is missed.
        row.target = ms < 0 ? "not measured"
                            : std::string("wall time >= 50 ms (the wait kept): ") +
                                  (ms >= 50 ? "met" : "MISSED");
    }
}

// The bytes of each step before the trims of start-up and bytes: no step may send more.
const std::map<std::string, double>& bytes_before() {
    static const std::map<std::string, double> before = {
        {"editor, first frame", 511},
        {"editor, Down in the menu", 80},
        {"editor, a typed character", 9},
        {"editor, Backspace", 3},
        {"editor, a click on the fourth item: the bar moves", 78},
        {"editor, let go on it: the prompt opens", 167},
        {"editor over SSH, Esc: the prompt closes", 477},
        {"list of 10, first frame", 535},
        {"list of 10, Down (it fits: no scroll)", 55},
        {"list of 100, first frame", 1008},
        {"list of 100, Down that scrolls", 83},
        {"list of 100, a wheel step that scrolls", 76},
        {"list of 500, first frame", 1023},
        {"list of 500, Down that scrolls", 81},
        {"list of 500, a wheel step that scrolls", 83},
        {"toolkit demo, first frame", 1157},
        {"toolkit demo, the pick list opens", 1515}};
    return before;
}

// The byte limit of the row's step: its own target, or what it sent before.
void add_byte_target(const Row& row, std::vector<std::string>& targets) {
    static const std::map<std::string, double> byte_limits = {
        {"editor, Enter: the prompt opens", 165}, {"editor, Esc: the prompt closes", 465}};
    double ours = step_value(row.ours, &Measured::bytes, row.label);
    // A fixed limit takes precedence, and the earlier count is consulted only when there is none.
    // A step found in neither map gets no byte verdict here.
    if (auto limit = byte_limits.find(row.label); limit != byte_limits.end()) {
        targets.push_back(verdict(ours, limit->second, "<= " + number(limit->second) + " bytes"));
    } else if (auto before = bytes_before().find(row.label); before != bytes_before().end()) {
        targets.push_back(
            verdict(ours, before->second, "<= the " + number(before->second) + " bytes before"));
    }
    // Added beside whatever was chosen above, not in place of it, so the row can show one target
    // met and another missed.
    if (row.label == demo_pick_label) {
        targets.push_back(verdict(ours, 120, "<= 120 bytes where a rectangle scrolls"));
    }
}

// A list's scrolling Down against the peers.
void add_list_targets(const Row& row, std::vector<std::string>& targets) {
    // Calling rfind with position 0 tests for a prefix. Both parts are needed: the list's first
    // frame and its wheel steps fail the second test, as does the short list whose Down does not
    // scroll.
    if (row.label.rfind("list of", 0) != 0 ||
        row.label.find("Down that scrolls") == std::string::npos) {
        return;
    }
    double ours = step_value(row.ours, &Measured::bytes, row.label);
    double dialog = step_value(row.dialog, &Measured::bytes, row.label);
    double whiptail = step_value(row.whiptail, &Measured::bytes, row.label);
    // A missing peer's -1 would win the minimum, so it is replaced by a huge number and the other
    // peer decides.
    double fewer = std::min(dialog < 0 ? 1e9 : dialog, whiptail < 0 ? 1e9 : whiptail);
    double instr = step_value(row.ours, &Measured::instructions, row.label);
    double dialog_instr = step_value(row.dialog, &Measured::instructions, row.label);
    // The verdict accepts equality, so one byte is taken off to ask for strictly fewer: with peers
    // at 90 and 84 bytes the limit is 83.
    targets.push_back(verdict(ours, fewer - 1, "below both peers"));
    targets.push_back(verdict(instr, 0.1 * dialog_instr, "<= 0.1x dialog's instructions"));
    // The comma ends the number, so a label such as "list of 1000, ..." would not match.
    if (row.label.rfind("list of 100,", 0) == 0) {
        targets.push_back(verdict(ours, 85, "<= 85 bytes"));
    }
}

// A mouse step costs no more bytes than the key it stands for, measured the same way (or the
// floor, where the key goes below the floor of the mouse's step).
void add_mouse_target(const Row& row, std::vector<std::string>& targets) {
    static const std::map<std::string, std::string> stands_for = {
        {"editor, a click on the fourth item: the bar moves", "editor, Down in the menu"},
        {"editor, let go on it: the prompt opens", "editor, Enter: the prompt opens"}};
    std::string key_label;
    if (auto k = stands_for.find(row.label); k != stands_for.end()) {
        key_label = k->second;
    } else if (size_t at = row.label.find("a wheel step that scrolls"); at != std::string::npos) {
        // Keeps the list's own prefix, so "list of 100, a wheel step that scrolls" is compared
        // with "list of 100, Down that scrolls" and not with a list of another length.
        key_label = row.label.substr(0, at) + "Down that scrolls";
    }
    if (key_label.empty()) {
        return;
    }
    double ours = step_value(row.ours, &Measured::bytes, row.label);
    double key = step_value(row.ours, &Measured::bytes, key_label);
    double floor = step_value(row.ours, &Measured::floor, row.label);
    // With the key at 80 bytes and the floor at 78 the limit is 80; with the key at 3 and the
    // floor at 9 it is 9, and the text adds "or the floor". A missing floor is -1 and leaves the
    // key to decide.
    targets.push_back(
        verdict(ours, std::max(key, floor),
                "<= the key's " + number(key) + " bytes" + (floor > key ? " or the floor" : "")));
}

// The editor's first frame: its bytes without the mouse's and title's, its time and
// instructions against the peers.
void add_first_frame_targets(const Row& row, std::vector<std::string>& targets) {
    if (row.label != "editor, first frame") {
        return;
    }
    double aside = step_value(row.ours, &Measured::bytes_aside, row.label);
    // Put in front so that it is read before the verdict on the total bytes, which add_byte_target
    // has already pushed. A frame of 500 bytes with 100 for mouse and title counts as 400 and
    // meets it.
    targets.insert(
        targets.begin(),
        verdict(aside, 410, "<= 410 bytes, mouse and title aside (" + number(aside) + ")"));
    double ms = step_value(row.ours, &Measured::own_ms, row.label);
    // Both peers must have a time here: one missing value makes the minimum -1, the limit negative
    // and the verdict "not measured". With peers at 10 and 6 ms the limit is 0.35 * 6 = 2.1 ms.
    double faster = std::min(step_value(row.dialog, &Measured::own_ms, row.label),
                             step_value(row.whiptail, &Measured::own_ms, row.label));
    double instr = step_value(row.ours, &Measured::instructions, row.label);
    double dialog_instr = step_value(row.dialog, &Measured::instructions, row.label);
    targets.push_back(verdict(ms, 0.35 * faster, "own time <= 0.35x the faster peer"));
    targets.push_back(verdict(instr, 0.2 * dialog_instr, "instructions <= 0.2x dialog"));
}

// The targets for ours, by step.
void add_targets(std::vector<Row>& rows) {
    for (Row& row : rows) {
        std::vector<std::string> targets;
        add_byte_target(row, targets);
        add_list_targets(row, targets);
        add_mouse_target(row, targets);
        add_first_frame_targets(row, targets);
        for (const std::string& t : targets) {
            row.target += (row.target.empty() ? "" : "; ") + t;
        }
        add_esc_target(row);
    }
}

void print_memory(const Scenario& scenario, const std::vector<Measured>& measured) {
    std::printf("\neditor run, whole: ");
    for (size_t p = 0; p < scenario.programs.size(); ++p) {
        const Measured& m = measured[p];
        std::printf("%s RssAnon peak %s kB, CPU %s ms, page faults to the first frame %s; ",
                    scenario.programs[p].name.c_str(), number(median(m.rss_anon_kb)).c_str(),
                    number(median(m.cpu_ms)).c_str(),
                    number(m.get(m.page_faults, "editor, first frame")).c_str());
    }
    std::printf("%s\n",
                verdict(median(measured[0].rss_anon_kb), 160, "target RssAnon <= 160 kB").c_str());
    // Null when the scenario lacks the program that writes just the frame; its times then become
    // -1, the ratios dashes and the verdict "not measured".
    const Measured* alone = find(scenario, measured, one_frame_name);
    const char* label = "editor, first frame";
    // Testing b > 0 avoids a division by zero as well as a missing divisor: 2.6 against 2 ms gives
    // "1.30".
    auto ratio = [](double a, double b) { return b > 0 && a >= 0 ? number(a / b) : "-"; };
    double ours = step_value(&measured[0], &Measured::own_ms, label);
    double least = step_value(alone, &Measured::own_ms, label);
    double ours_wall = step_value(&measured[0], &Measured::ms, label);
    double least_wall = step_value(alone, &Measured::ms, label);
    // For a first frame own_ms stops when the picture is whole, while this runs on to the last
    // byte, so the two are printed apart.
    double ours_last = step_value(&measured[0], &Measured::last_own_ms, label);
    double least_last = step_value(alone, &Measured::last_own_ms, label);
    std::printf("editor, first frame against a program that only writes the same bytes, in the "
                "same rounds (start to the whole picture, own time): ours %s ms, the frame alone "
                "%s ms, %sx (wall %s and %s ms, %sx); %s. To the last byte, after the title and "
                "the question the terminal's answers allow: ours %s ms, %sx\n",
                number(ours).c_str(), number(least).c_str(), ratio(ours, least).c_str(),
                number(ours_wall).c_str(), number(least_wall).c_str(),
                ratio(ours_wall, least_wall).c_str(),
                verdict(ours, 1.3 * least, "target <= 1.3x in own time").c_str(),
                number(ours_last).c_str(), ratio(ours_last, least_last).c_str());
}

} // namespace

void print_header(const Options& options, int callgrind_runs) {
    std::printf("Tarnwick Config against dialog and whiptail: %d x %d pty, TERM=xterm-256color, "
                "LC_ALL=%s, a fixed environment; medians of %d runs each (alternating, after one "
                "warm-up), instructions of %d runs under callgrind\n\n",
                term_cols, term_rows, options.locale.c_str(), options.runs, callgrind_runs);
    // The widths of the group heads are those of the columns beneath with the spaces between them:
    // 9 + 6 + 6 + 6 + 3 = 30 for bytes and 3 * 11 + 2 = 35 for times. A column resized in
    // print_row has to be resized in both head lines too.
    std::printf("%-40s %30s  %35s  %17s  %23s  %s\n", "", "bytes", "ms, key to last byte: own/wall",
                "ms at 9600 baud", "instructions", "");
    std::printf("%-40s %9s %6s %6s %6s  %11s %11s %11s  %5s %5s %5s  %7s %7s %7s  %s\n", "step",
                "floor", "ours", "dialog", "whipt.", "ours", "dialog", "whipt.", "ours", "dial.",
                "whip.", "ours", "dialog", "whipt.", "target for ours");
}

void print_scenario(const Scenario& scenario, const std::vector<Measured>& measured) {
    std::vector<Row> rows = rows_of(scenario, measured);
    add_targets(rows);
    for (const Row& row : rows) {
        print_row(row);
    }
    if (scenario.name == "editor") {
        print_memory(scenario, measured);
        std::printf("\n");
    }
}

// The text is a printf format whose one argument is the height of the peers' lists, so a literal
// percent sign added to it must be doubled.
void print_notes() {
    std::printf(
        "\nfloor: the fewest bytes of an encoding made of the standard sequences (at most one "
        "scroll of whole rows or of a rectangle (its margins set and reset around it), or a "
        "clear, first; then the rows that change from the top down, "
        "each from the left, with cursor moves, SGR, UTF-8 or the DEC line set, REP, ECH and EL; "
        "then the cursor), found by an exhaustive search of that family and played back through "
        "libvterm to the same cells; \">=N\": no such encoding played back, a lower bound "
        "instead; \"N/M\" for a first frame: M without REP and the DEC line set, which a "
        "program may use only once the terminal has answered that it draws them.\nown/wall: own is "
        "the wall time less the time the program and the benchmark "
        "waited on the run queue (schedstat). ms at 9600 baud: the bytes at 960 a second. The "
        "peers have no prompt and no demo; their lists show %d entries at once. \"editor over "
        "SSH\": the editor with SSH_CONNECTION set, as when the keys come over a network; the "
        "other rows run as on a local terminal. libvterm names its kind (0;100) and answers the "
        "question about left and right margins (2: they can be set), so the pick list over the "
        "demo's menu scrolls as a rectangle by that proof alone.\n",
        peer_list_height);
}

} // namespace pty_bench
