#pragma once
// The command line's options, each once: the parser looks every option up here, and --help is
// printed from the same rows, so an option cannot be taken without being shown, or shown without
// being taken. And what the options ask for, as the parser fills it in.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/settings.h"

namespace editor {

enum class Mode { edit, help, version, print, get, set, check };

struct CommandLine {
    Mode mode;
    const char* path;               // the file or directory given, or null for the usual place
    const Setting* asked;           // --get's setting
    std::vector<Assignment> assign; // the --set assignments, in the order given
    bool escapes;                   // -e: values with \xHH and \\ escapes
    bool no_mouse;                  // --no-mouse: the editor leaves the mouse to the terminal
    bool cursor;                    // --cursor: the cursor shown where the attention is
};

struct Option {
    const char* long_name;   // "--print"
    char short_name;         // 'e' for -e; 0 for none
    const char* value;       // what follows it, as --help names it ("NAME"); null for none
    Mode mode;               // the mode it asks for; Mode::edit for one that only sets `flag`
    bool CommandLine::*flag; // what it sets, for one that asks for no mode; else null
    const char* help;        // what it does, one sentence however long: --help wraps it
};

// In the order --help lists them.
inline constexpr std::array options = {
    // long name, letter, value, mode, flag, help
    Option{"--help", 'h', nullptr, Mode::help, nullptr, "show this help and exit"},
    Option{"--version", 'V', nullptr, Mode::version, nullptr, "show the name and version and exit"},
    Option{"--print", 0, nullptr, Mode::print, nullptr,
           "write every setting as NAME=VALUE, one a line"},
    Option{"--get", 0, "NAME", Mode::get, nullptr, "write the value of one setting"},
    Option{"--set", 0, "NAME=VALUE", Mode::set, nullptr,
           "change a setting (repeatable); nothing is written unless all are valid"},
    Option{"--check", 0, nullptr, Mode::check, nullptr,
           "say whether the file is good, absent or refused"},
    Option{"--escapes", 'e', nullptr, Mode::edit, &CommandLine::escapes,
           "values with escapes, for --print, --get and --set: \\xHH is the byte with the hex "
           "code HH, and \\\\ a backslash before \\ or x"},
    Option{"--no-mouse", 0, nullptr, Mode::edit, &CommandLine::no_mouse,
           "leave the mouse to the terminal: no clicks, its own selection"},
    Option{"--cursor", 0, nullptr, Mode::edit, &CommandLine::cursor,
           "show the cursor on the highlighted entry and a notice's text too, for screen "
           "magnifiers (screen readers follow it hidden)"},
};

// "--" alone: every word after it is the PATH. Not looked up, but shown with the options.
inline constexpr Option end_of_options{"--", 0, nullptr, Mode::edit, nullptr, "end of the options"};

// The option that `name` ("--print", "-e") names, or null.
[[nodiscard]] const Option* find_option(std::string_view name);

// What --help writes, its lines at most help_width characters: whole on the 80-column terminal
// the program is made for, with the last column to spare, so that no terminal wraps a line that
// fills it.
std::string help_text();
constexpr size_t help_width = 79;

namespace option_rules {

// A long name is "--" and a lower-case word, its parts joined by '-'.
constexpr bool well_formed(std::string_view name) {
    if (name.size() < 3 || !name.starts_with("--") || name.back() == '-') {
        return false;
    }
    for (char c : name.substr(2)) {
        if (!(c >= 'a' && c <= 'z') && c != '-') {
            return false;
        }
    }
    return true;
}

// Each row asks for a mode or sets a flag, never both nor neither; only a mode takes a value.
constexpr bool one_effect(const Option& option) {
    bool asks_mode = option.mode != Mode::edit;
    return asks_mode != (option.flag != nullptr) && (option.value == nullptr || asks_mode);
}

constexpr bool rows_hold() {
    for (size_t k = 0; k < options.size(); ++k) {
        if (!well_formed(options[k].long_name) || !one_effect(options[k])) {
            return false;
        }
        for (size_t j = 0; j < k; ++j) {
            bool same_short =
                options[k].short_name != 0 && options[k].short_name == options[j].short_name;
            if (std::string_view(options[k].long_name) == options[j].long_name || same_short) {
                return false;
            }
        }
    }
    return true;
}

} // namespace option_rules

static_assert(option_rules::rows_hold(),
              "each option: a well-formed long name and a short letter of its own, and a mode "
              "to ask for or a flag to set");

} // namespace editor
