// The programs the benchmark runs and what is done in them: our editor, pick list and toolkit
// demo, and dialog's and whiptail's --menu showing the same entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/pty/options.h"

namespace pty_bench {

constexpr int list_sizes[] = {10, 100, 500};
constexpr int peer_list_height = 15; // entries the peers show at once (ours shows up to 23)
constexpr char local_esc_label[] = "editor, Esc: the prompt closes";
constexpr char network_esc_label[] = "editor over SSH, Esc: the prompt closes";
constexpr char demo_pick_label[] = "toolkit demo, the pick list over its menu: Down that scrolls";

enum class Key : uint8_t {
    none,
    down,
    up,
    enter,
    escape,
    backspace,
    character,
    press,      // the left mouse button pressed on cell (col, row)
    release,    // and let go there
    wheel_down, // a step of the wheel over cell (col, row)
};

// One step: a key (`repeat` times); where `label` is set, the last of them is measured under
// that label. Key::none is the start, up to the first frame. The mouse's steps are on the cell
// (col, row), 0-based.
struct Action {
    Key key;
    int repeat = 1;
    const char* label = nullptr;
    int col = 0;
    int row = 0;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::string wait_text; // the first frame is there once this shows
    std::vector<Action> actions;
    bool ours;
    std::vector<std::string> environment = {}; // beside the fixed one, NAME=value each
};

// A group of programs doing the same thing, measured in alternation.
struct Scenario {
    std::string name;
    std::vector<Program> programs;
};

// True when `tool` is an executable in a folder of PATH.
bool on_path(const std::string& tool);

// Writes the editor's record, the same for every run, to `path`.
void write_record(const std::string& path);

// The editor on the record, the one-frame program writing the frame in `frame_file` (the
// editor's first frame, recorded before), and the peers with its six lines as --menu entries.
Scenario editor_scenario(const Options& options, const std::string& frame_file);

// The name of the program that only writes the editor's first frame.
constexpr char one_frame_name[] = "one frame";

// The toolkit's pick list of `count` names (written as files under `dir`) over the blank screen;
// the peers' --menu of them.
Scenario list_scenario(const Options& options, const std::string& dir, int count);

// The editor's prompt closed with Esc where SSH says the keys come over a network: ours alone.
Scenario network_scenario(const Options& options);

// The toolkit demo's first frame and its pick list of the hundred names under `dir` (the list
// scenarios write them) over its menu: ours alone.
Scenario demo_scenario(const Options& options, const std::string& dir);

} // namespace pty_bench
