#include "bench/pty/report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace pty_bench {

namespace {

constexpr double baud_9600_bytes_per_ms = 0.96;

std::string number(double v) {
    if (v < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return text;
}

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

double step_value(const Measured* m,
                  const std::map<std::string, std::vector<double>> Measured::*field,
                  const std::string& label) {
    return m == nullptr ? -1 : m->get(m->*field, label);
}

void print_row(const Row& row) {
    auto value = [&row](const Measured* m, int what) {
        if (m == nullptr) {
            return -1.0;
        }
        const auto& field = what == 0 ? m->bytes : what == 1 ? m->ms : m->instructions;
        return m->get(field, row.label);
    };
    auto baud = [](double bytes) { return bytes < 0 ? -1 : bytes / baud_9600_bytes_per_ms; };
    const Measured* columns[] = {row.ours, row.dialog, row.whiptail};
    // The floor is exact where ours reaches it; elsewhere it is a bound, the floor at or above it.
    double floor = step_value(row.ours, &Measured::lower_bound, row.label);
    double ours = value(row.ours, 0);
    std::string shown = floor < 0 ? "-" : (ours >= 0 && ours <= floor ? "=" : ">=") + number(floor);
    std::printf("%-40s %8s", row.label.c_str(), shown.c_str());
    for (const Measured* m : columns) {
        std::printf(" %6s", number(value(m, 0)).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %6s", number(value(m, 1)).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %5s", number(baud(value(m, 0))).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %7s", thousands(value(m, 2)).c_str());
    }
    std::printf("  %s\n", row.target.c_str());
}

std::string verdict(double ours, double limit, const std::string& what) {
    if (ours < 0 || limit <= 0) {
        return what + ": not measured";
    }
    return what + ": " + (ours <= limit ? "met" : "MISSED");
}

const Measured* find(const Scenario& scenario, const std::vector<Measured>& measured,
                     const char* name) {
    for (size_t p = 0; p < scenario.programs.size(); ++p) {
        if (scenario.programs[p].name == name) {
            return &measured[p];
        }
    }
    return nullptr;
}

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
        row.target += "; " + verdict(ms, 15, "time <= 15 ms");
    } else if (row.label == network_esc_label) {
        row.target =
            ms < 0 ? "not measured"
                   : std::string("time >= 50 ms (the wait kept): ") + (ms >= 50 ? "met" : "MISSED");
    }
}

// The targets for ours, by step.
void add_targets(std::vector<Row>& rows) {
    static const std::map<std::string, double> byte_limits = {
        {"editor, first frame", 440},
        {"editor, Down in the menu", 76},
        {"editor, Enter: the prompt opens", 300},
        {"editor, Esc: the prompt closes", 520}};
    for (Row& row : rows) {
        double ours = step_value(row.ours, &Measured::bytes, row.label);
        double dialog = step_value(row.dialog, &Measured::bytes, row.label);
        double whiptail = step_value(row.whiptail, &Measured::bytes, row.label);
        double bound = step_value(row.ours, &Measured::lower_bound, row.label);
        auto limit = byte_limits.find(row.label);
        auto times_bound = [&](double factor) {
            return verdict(ours, factor * bound, "<= " + number(factor) + "x the bound");
        };
        if (row.label.find("first frame") != std::string::npos &&
            row.label != "editor, first frame") {
            row.target = times_bound(row.label.find("demo") != std::string::npos ? 1.25 : 1.05);
        } else if (limit != byte_limits.end()) {
            row.target = verdict(ours, limit->second, "<= " + number(limit->second) + " bytes");
        } else if (row.label.find("Down that scrolls") != std::string::npos) {
            double fewer = std::min(dialog < 0 ? 1e9 : dialog, whiptail < 0 ? 1e9 : whiptail);
            double instr = step_value(row.ours, &Measured::instructions, row.label);
            double dialog_instr = step_value(row.dialog, &Measured::instructions, row.label);
            row.target = times_bound(1.2) + "; " + verdict(ours, fewer - 1, "below both peers") +
                         "; " + verdict(instr, 0.1 * dialog_instr, "<= 0.1x dialog's instructions");
            if (row.label.rfind("list of 100,", 0) == 0) {
                row.target += "; " + verdict(ours, 85, "<= 85 bytes");
            }
        }
        // A mouse step costs no more bytes than the key it stands for, measured the same way.
        static const std::map<std::string, std::string> stands_for = {
            {"editor, a click on the fourth item: the bar moves", "editor, Down in the menu"},
            {"editor, let go on it: the prompt opens", "editor, Enter: the prompt opens"}};
        std::string key_label;
        if (auto k = stands_for.find(row.label); k != stands_for.end()) {
            key_label = k->second;
        } else if (size_t at = row.label.find("a wheel step that scrolls");
                   at != std::string::npos) {
            key_label = row.label.substr(0, at) + "Down that scrolls";
        }
        if (!key_label.empty()) {
            double key = step_value(row.ours, &Measured::bytes, key_label);
            row.target = verdict(ours, key, "<= the key's " + number(key) + " bytes");
        }
        add_esc_target(row);
        if (row.label == "editor, first frame") {
            double ms = step_value(row.ours, &Measured::ms, row.label);
            double faster = std::min(step_value(row.dialog, &Measured::ms, row.label),
                                     step_value(row.whiptail, &Measured::ms, row.label));
            double instr = step_value(row.ours, &Measured::instructions, row.label);
            double dialog_instr = step_value(row.dialog, &Measured::instructions, row.label);
            row.target += "; " + verdict(ms, 0.35 * faster, "time <= 0.35x the faster peer") +
                          "; " + verdict(instr, 0.2 * dialog_instr, "instructions <= 0.2x dialog");
        }
    }
}

void print_memory(const Scenario& scenario, const std::vector<Measured>& measured) {
    std::printf("\neditor run, whole: ");
    for (size_t p = 0; p < scenario.programs.size(); ++p) {
        std::printf("%s RssAnon peak %s kB, CPU %s ms; ", scenario.programs[p].name.c_str(),
                    number(median(measured[p].rss_anon_kb)).c_str(),
                    number(median(measured[p].cpu_ms)).c_str());
    }
    const Measured* dialog = find(scenario, measured, "dialog");
    double limit = dialog == nullptr ? -1 : 0.5 * median(dialog->rss_anon_kb);
    std::printf(
        "%s\n",
        verdict(median(measured[0].rss_anon_kb), limit, "target RssAnon <= 0.5x dialog").c_str());
}

} // namespace

void print_header(const Options& options, int callgrind_runs) {
    std::printf("Tarnwick Config against dialog and whiptail: %d x %d pty, TERM=xterm-256color, "
                "LC_ALL=%s, a fixed environment; medians of %d runs each (alternating, after one "
                "warm-up), instructions of %d runs under callgrind\n\n",
                term_cols, term_rows, options.locale.c_str(), options.runs, callgrind_runs);
    std::printf("%-40s %30s  %20s  %16s  %23s  %s\n", "", "bytes", "ms, key to last byte",
                "ms at 9600 baud", "instructions", "");
    std::printf("%-40s %8s %6s %7s %7s  %6s %6s %6s  %5s %5s %5s  %7s %7s %7s  %s\n", "step",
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

void print_first_frame_against_one_frame(const std::vector<Measured>& editor,
                                         const std::vector<Measured>& one_frame) {
    const char* label = "editor, first frame";
    double ours = editor.empty() ? -1 : step_value(&editor[0], &Measured::ms, label);
    double least = one_frame.empty() ? -1 : step_value(&one_frame[0], &Measured::ms, label);
    std::printf("editor, first frame against a program that only writes the same bytes "
                "(start to last byte): ours %s ms, the frame alone %s ms, %sx; %s\n\n",
                number(ours).c_str(), number(least).c_str(),
                least > 0 && ours >= 0 ? number(ours / least).c_str() : "-",
                verdict(ours, 1.3 * least, "target <= 1.3x").c_str());
}

void print_notes() {
    std::printf("\nfloor: the fewest bytes any encoding of the step can take (cursor moves, SGR, "
                "the DEC set, erase, REP and scroll regions). \">=N\": a lower bound, the true "
                "floor at or above it (it is not computed exactly), so the ratios to it overstate "
                "the excess; \"=N\": exact, ours reaches the bound, and no encoding goes below it."
                "\nms at 9600 baud: the bytes at 960 a second. The peers have no prompt and no "
                "demo; their lists show %d entries at once. \"editor over SSH\": the editor with "
                "SSH_CONNECTION set, as when the keys come over a network; the other rows run as "
                "on a local terminal.\n",
                peer_list_height);
}

} // namespace pty_bench
