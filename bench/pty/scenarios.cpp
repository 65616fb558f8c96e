#include "bench/pty/scenarios.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pty_bench {

namespace {

constexpr char title[] = "Tarnwick Config 1.1";
constexpr char demo_title[] = "Tarnwick window toolkit demo";
constexpr char list_title[] = "Pick a name";
constexpr int scroll_downs = 30; // more than any of them shows: the last Down scrolls
constexpr char click_label[] = "editor, a click on the fourth item: the bar moves";
constexpr char release_label[] = "editor, let go on it: the prompt opens";

// The four text settings, the same in our record and in the peers' entries.
constexpr char log_file_value[] = "C:\\BBS\\LOG.TXT";
constexpr char ascii_value[] = "C:\\OUT\\A.TXT";
constexpr char ansi_value[] = "C:\\OUT\\B.ANS";
constexpr char bbs_name_value[] = "Test";

std::vector<std::string> entries() {
    return {std::string("Log File: ") + log_file_value,
            std::string("ASCII: ") + ascii_value,
            std::string("ANSI: ") + ansi_value,
            std::string("BBS name: ") + bbs_name_value,
            "Logfile format: Wildcat",
            "Exit and save"};
}

std::vector<std::string> peer_menu(const std::string& tool, const std::string& menu_title,
                                   const std::vector<std::string>& items, int height) {
    std::vector<std::string> argv = {tool,
                                     tool == "dialog" ? "--no-tags" : "--notags",
                                     "--title",
                                     menu_title,
                                     "--menu",
                                     "",
                                     "0",
                                     "0",
                                     std::to_string(height)};
    int tag = 1;
    for (const std::string& item : items) {
        argv.push_back(std::to_string(tag++));
        argv.push_back(item);
    }
    return argv;
}

// `count` names of 4 to 12 letters, the same every run, sorted (as the pick list sorts them).
std::vector<std::string> random_names(int count) {
    std::vector<std::string> names;
    uint32_t seed = 20261223;
    auto next = [&seed]() {
        seed = seed * 1103515245U + 12345U;
        return seed >> 16;
    };
    while (static_cast<int>(names.size()) < count) {
        std::string name;
        for (uint32_t n = 4 + next() % 9; n > 0; --n) {
            name += static_cast<char>('a' + next() % 26);
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> peers() {
    std::vector<std::string> tools;
    for (const char* tool : {"dialog", "whiptail"}) {
        if (on_path(tool)) {
            tools.emplace_back(tool);
        }
    }
    return tools;
}

// A program built beside the editor.
std::string beside_ours(const Options& options, const char* name) {
    return (std::filesystem::path(options.ours).parent_path() / name).string();
}

std::string list_label(int count, bool first) {
    std::string what = "list of " + std::to_string(count) + ", ";
    if (first) {
        return what + "first frame";
    }
    return what + (count <= peer_list_height ? "Down (it fits: no scroll)" : "Down that scrolls");
}

std::string wheel_label(int count) {
    return "list of " + std::to_string(count) + ", a wheel step that scrolls";
}

} // namespace

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// The record the DOS-era tools read: version 1, "TW", four 45-byte texts, the format,
// little-endian.
void write_record(const std::string& path) {
    std::array<char, 186> record{};
    record[0] = 1;
    record[2] = 'T';
    record[3] = 'W';
    const char* texts[] = {log_file_value, ascii_value, ansi_value, bbs_name_value};
    for (size_t i = 0; i < 4; ++i) {
        std::memcpy(record.data() + 4 + 45 * i, texts[i], std::strlen(texts[i]));
    }
    record[184] = 1; // Wildcat
    std::ofstream(path, std::ios::binary).write(record.data(), record.size());
}

// A program that only writes the frame in `frame_file`, waits for a key and ends: the least any
// program's first frame can take.
Program one_frame_program(const Options& options, const std::string& frame_file) {
    return {
        .name = one_frame_name,
        .argv = {beside_ours(options, "one-frame-bench"), frame_file},
        .wait_text = title,
        .actions = {{.key = Key::none, .label = "editor, first frame"}, {.key = Key::character}},
        .ours = false};
}

Scenario editor_scenario(const Options& options, const std::string& frame_file) {
    Scenario scenario{.name = "editor", .programs = {}};
    scenario.programs.push_back(
        {.name = "ours",
         .argv = {options.ours},
         .wait_text = title,
         .actions = {{.key = Key::none, .label = "editor, first frame"},
                     {.key = Key::down, .label = "editor, Down in the menu"},
                     {.key = Key::up},
                     {.key = Key::enter, .label = "editor, Enter: the prompt opens"},
                     {.key = Key::character, .label = "editor, a typed character"},
                     {.key = Key::backspace, .label = "editor, Backspace"},
                     {.key = Key::escape, .label = local_esc_label},
                     // The fourth item, "BBS name:", is on row 12 of the menu's body (columns
                     // 27 to 51): the press moves the bar there, the release chooses it.
                     {.key = Key::press, .label = click_label, .col = 30, .row = 12},
                     {.key = Key::release, .label = release_label, .col = 30, .row = 12},
                     {.key = Key::escape},
                     {.key = Key::down, .repeat = 2}, // from the fourth to "Exit and save"
                     {.key = Key::enter}},
         .ours = true});
    scenario.programs.push_back(one_frame_program(options, frame_file));
    for (const std::string& tool : peers()) {
        scenario.programs.push_back(
            {.name = tool,
             .argv = peer_menu(tool, title, entries(), 6),
             .wait_text = title,
             .actions = {{.key = Key::none, .label = "editor, first frame"},
                         {.key = Key::down, .label = "editor, Down in the menu"},
                         {.key = Key::escape}},
             .ours = false});
    }
    return scenario;
}

Scenario network_scenario(const Options& options) {
    return {.name = "network",
            .programs = {{.name = "ours",
                          .argv = {options.ours},
                          .wait_text = title,
                          .actions = {{.key = Key::none},
                                      {.key = Key::enter},
                                      {.key = Key::escape, .label = network_esc_label},
                                      {.key = Key::down, .repeat = 5},
                                      {.key = Key::enter}},
                          .ours = true,
                          .environment = {"SSH_CONNECTION=192.0.2.1 50000 192.0.2.2 22"}}}};
}

Scenario demo_scenario(const Options& options, const std::string& dir) {
    // The pick list of the hundred names, opened from the tour's sixth entry over the menu, which
    // stays open beside it: its scroll is of a block narrower than the screen.
    return {.name = "demo",
            .programs = {
                {.name = "ours",
                 .argv = {beside_ours(options, "toolkit-demo"), dir + "/names-100"},
                 .wait_text = demo_title,
                 .actions = {{.key = Key::none, .label = "toolkit demo, first frame"},
                             {.key = Key::down, .repeat = 5},
                             {.key = Key::enter, .label = "toolkit demo, the pick list opens"},
                             {.key = Key::down, .repeat = scroll_downs, .label = demo_pick_label}},
                 .ours = false}}};
}

Scenario list_scenario(const Options& options, const std::string& dir, int count) {
    std::string names_dir = dir + "/names-" + std::to_string(count);
    std::filesystem::create_directories(names_dir);
    std::vector<std::string> names = random_names(count);
    for (const std::string& name : names) {
        std::ofstream(names_dir + "/" + name).put('\n');
    }
    static std::deque<std::string> labels; // the labels live as long as the scenarios
    labels.push_back(list_label(count, true));
    const char* first = labels.back().c_str();
    labels.push_back(list_label(count, false));
    const char* down = labels.back().c_str();
    int downs = count <= peer_list_height ? count - 1 : scroll_downs;
    Scenario scenario{.name = "list", .programs = {}};
    std::vector<Action> ours = {{.key = Key::none, .label = first},
                                {.key = Key::down, .repeat = downs, .label = down}};
    if (count > scroll_downs + 1) {
        // The measured Down took the bar to the next item and scrolled; the wheel step over the
        // list's middle then makes the next move of the same kind, one more scroll of the same
        // block, so the two are measured on the same footing.
        labels.push_back(wheel_label(count));
        ours.push_back(
            {.key = Key::wheel_down, .label = labels.back().c_str(), .col = 40, .row = 12});
    }
    scenario.programs.push_back(
        {.name = "ours",
         .argv = {beside_ours(options, "pick-list-bench"), names_dir, list_title},
         .wait_text = list_title,
         .actions = ours,
         .ours = true});
    for (const std::string& tool : peers()) {
        scenario.programs.push_back(
            {.name = tool,
             .argv = peer_menu(tool, list_title, names, std::min(count, peer_list_height)),
             .wait_text = list_title,
             .actions = {{.key = Key::none, .label = first},
                         {.key = Key::down, .repeat = downs, .label = down}},
             .ours = false});
    }
    return scenario;
}

} // namespace pty_bench
