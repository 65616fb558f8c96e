#include "editor/command_line.h"

#include "platform/pc/console.h"

#include "editor/driver.h"
#include "editor/exit_status.h"
#include "editor/messages.h"
#include "editor/scripting.h"
#include "editor/shown_text.h"

namespace editor {
namespace {

constexpr char help_text[] =
    R"(Usage: tarnwick-config [OPTION]... [PATH]
Edit TARNWICK.CFG, the settings of the Tarnwick BBS log processor, on the terminal, or read
and change them from a script.

PATH is the file to edit, of any name, or a directory that holds TARNWICK.CFG. Without it the
file is $TARNWICK/TARNWICK.CFG, or TARNWICK.CFG in the current directory. As on DOS, names that
differ only in letter case are one: the one file named TARNWICK.CFG in any case is the file, and
several are refused. A PATH that names nothing is a new file only when its name ends in .cfg and
its directory exists.

  -h, --help            show this help and exit
  -V, --version         show the name and version and exit
      --print           write every setting as NAME=VALUE, one a line
      --get NAME        write the value of one setting
      --set NAME=VALUE  change a setting (repeatable); nothing is written unless all are valid
      --check           say whether the file is good, absent or refused
  -e, --escapes         values with escapes, for --print, --get and --set: \xHH is the byte with
                        the hex code HH, and \\ a backslash before \ or x
      --no-mouse        leave the mouse to the terminal: no clicks, its own selection
      --                end of the options

Settings: log_file, ascii_output, ansi_output, bbs_name (at most 40 characters each), and
log_format (Wildcat, PCBoard, Maximus, not configured, or 0 to 3). Values are taken as they are
given, backslashes included (C:\xfer is C:\xfer). Without -e, --print and --get show a byte that
has no character here as '?' and name its setting on standard error (the status stays 0).

Environment: TARNWICK, the directory of TARNWICK.CFG when no PATH is given.

Exit status: 0 done (for --check: the file is good or absent); 1 the file was refused, is not
there (--print, --get) or its path cannot be used; 2 the file could not be written; 3 no
terminal for the editor; 64 a wrong command line; 65 a --set value was refused; 74 the
output could not be written.
)";

constexpr char version_text[] = "tarnwick-config (Tarnwick Config) " TARNWICK_VERSION "\n";

// Options as they were given, for messages. Built by appending: GCC 12 takes `"'" + string`
// for an overlapping copy and warns.
std::string quoted(std::string_view text) {
    std::string out = "'";
    out += shown_path(text, locale_is_utf8());
    out += '\'';
    return out;
}

// Where a mode is chosen: one mode per run, except that --set may be given many times.
std::string choose(CommandLine& line, Mode mode, std::string_view option) {
    if (line.mode != Mode::edit && (line.mode != mode || mode == Mode::get)) {
        return "only one of --print, --get, --set and --check at a time (" + std::string(option) +
               " given after another)";
    }
    line.mode = mode;
    return {};
}

std::string take_get(CommandLine& line, std::string_view name) {
    line.asked = find_setting(name);
    if (line.asked == nullptr) {
        return "no setting is called " + quoted(name) + " (the settings: " + setting_names() + ")";
    }
    return {};
}

std::string take_set(CommandLine& line, std::string_view assignment) {
    size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) {
        return "--set takes NAME=VALUE, not " + quoted(assignment);
    }
    std::string_view name = assignment.substr(0, equals);
    const Setting* setting = find_setting(name);
    if (setting == nullptr) {
        return "no setting is called " + quoted(name) + " (the settings: " + setting_names() + ")";
    }
    line.assign.push_back({setting, assignment.substr(equals + 1)});
    return {};
}

struct SplitOption {
    std::string_view name;
    std::string_view value;
    bool has_value;
};

// "--name=value" as its name and value; any other word is a name alone.
SplitOption split_option(std::string_view word) {
    size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string_view::npos) {
        return {.name = word, .value = {}, .has_value = false};
    }
    return {.name = word.substr(0, equals), .value = word.substr(equals + 1), .has_value = true};
}

// The mode an option that sets one names: --print, --check, --get or --set.
Mode mode_of(std::string_view name) {
    if (name == "--print") {
        return Mode::print;
    }
    if (name == "--check") {
        return Mode::check;
    }
    return name == "--get" ? Mode::get : Mode::set;
}

// One option at argv[k]; an option's argument may follow it as "=VALUE" or as the next word,
// and k then moves past that word.
std::string take_option(CommandLine& line, int argc, const char* const* argv, int& k, bool& help,
                        bool& version) {
    std::string_view word = argv[k];
    auto [name, value, has_value] = split_option(word);
    bool wants_value = name == "--get" || name == "--set";
    bool known = wants_value || name == "-h" || name == "--help" || name == "-V" ||
                 name == "--version" || name == "--print" || name == "--check" || name == "-e" ||
                 name == "--escapes" || name == "--no-mouse";
    if (!known) {
        return "unknown option " + quoted(word);
    }
    if (!wants_value && has_value) {
        return std::string(name) + " takes no value";
    }
    if (wants_value && !has_value) {
        if (k + 1 >= argc) {
            return std::string(name) + (name == "--get" ? " needs a NAME" : " needs NAME=VALUE");
        }
        value = argv[++k];
    }
    if (name == "-h" || name == "--help") {
        help = true;
        return {};
    }
    if (name == "-V" || name == "--version") {
        version = true;
        return {};
    }
    if (name == "-e" || name == "--escapes") {
        line.escapes = true;
        return {};
    }
    if (name == "--no-mouse") {
        line.no_mouse = true;
        return {};
    }
    Mode mode = mode_of(name);
    std::string problem = choose(line, mode, name);
    if (problem.empty() && mode == Mode::get) {
        problem = take_get(line, value);
    }
    if (problem.empty() && mode == Mode::set) {
        problem = take_set(line, value);
    }
    return problem;
}

} // namespace

std::string parse_command_line(int argc, const char* const* argv, CommandLine& line) {
    line = {};
    bool help = false;
    bool version = false;
    bool options_ended = false;
    for (int k = 1; k < argc; ++k) {
        std::string_view word = argv[k];
        if (!options_ended && word == "--") {
            options_ended = true;
            continue;
        }
        // A lone "-" is a name like any other.
        if (!options_ended && word.size() > 1 && word[0] == '-') {
            std::string problem = take_option(line, argc, argv, k, help, version);
            if (!problem.empty()) {
                return problem;
            }
            continue;
        }
        if (line.path != nullptr) {
            return "one PATH at a time: " + quoted(line.path) + " and " + quoted(word);
        }
        line.path = argv[k];
    }
    // Asked for help, or the version, that is all the run does, whatever else is asked.
    if (help) {
        line.mode = Mode::help;
    } else if (version) {
        line.mode = Mode::version;
    } else if (line.escapes && (line.mode == Mode::edit || line.mode == Mode::check)) {
        return "-e goes with --print, --get or --set";
    }
    return {};
}

int start(int argc, const char* const* argv) {
    CommandLine line;
    std::string problem = parse_command_line(argc, argv, line);
    if (!problem.empty()) {
        report_usage(problem);
        return status_usage;
    }
    switch (line.mode) {
    case Mode::help:
        return write_output(help_text);
    case Mode::version:
        return write_output(version_text);
    case Mode::print:
        return print_settings(line.path, line.escapes);
    case Mode::get:
        return get_setting(line.path, *line.asked, line.escapes);
    case Mode::set:
        return set_settings(line.path, line.assign, line.escapes);
    case Mode::check:
        return check_file(line.path);
    case Mode::edit:
        break;
    }
    platform::console_allow_mouse(!line.no_mouse);
    return run(line.path);
}

} // namespace editor
