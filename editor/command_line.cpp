#include "editor/command_line.h"

#include "toolkit/toolkit.h"

#include "editor/driver.h"
#include "editor/exit_status.h"
#include "editor/messages.h"
#include "editor/options.h"
#include "editor/scripting.h"
#include "editor/shown_text.h"

namespace editor {
namespace {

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
[[nodiscard]] std::string choose(CommandLine& line, Mode mode, std::string_view option) {
    if (line.mode != Mode::edit && (line.mode != mode || mode == Mode::get)) {
        return "only one of --print, --get, --set and --check at a time (" + std::string(option) +
               " given after another)";
    }
    line.mode = mode;
    return {};
}

[[nodiscard]] std::string take_get(CommandLine& line, std::string_view name) {
    line.asked = find_setting(name);
    if (line.asked == nullptr) {
        return "no setting is called " + quoted(name) + " (the settings: " + setting_names() + ")";
    }
    return {};
}

[[nodiscard]] std::string take_set(CommandLine& line, std::string_view assignment) {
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

// What a missing value is called: a NAME, but NAME=VALUE as it is.
std::string missing(const Option& option) {
    std::string_view value = option.value;
    return value.find('=') == std::string_view::npos ? "a " + std::string(value)
                                                     : std::string(value);
}

// One option at argv[k]; an option's argument may follow it as "=VALUE" or as the next word,
// and k then moves past that word.
[[nodiscard]] std::string take_option(CommandLine& line, int argc, const char* const* argv, int& k,
                                      bool& help, bool& version) {
    std::string_view word = argv[k];
    auto [name, value, has_value] = split_option(word);
    const Option* option = find_option(name);
    if (option == nullptr) {
        return "unknown option " + quoted(word);
    }
    bool wants_value = option->value != nullptr;
    if (!wants_value && has_value) {
        return std::string(name) + " takes no value";
    }
    if (wants_value && !has_value) {
        if (k + 1 >= argc) {
            return std::string(name) + " needs " + missing(*option);
        }
        value = argv[++k];
    }
    if (option->flag != nullptr) {
        line.*option->flag = true;
        return {};
    }
    if (option->mode == Mode::help) {
        help = true;
        return {};
    }
    if (option->mode == Mode::version) {
        version = true;
        return {};
    }
    std::string problem = choose(line, option->mode, name);
    if (problem.empty() && option->mode == Mode::get) {
        problem = take_get(line, value);
    }
    if (problem.empty() && option->mode == Mode::set) {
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
        if (!options_ended && word == end_of_options.long_name) {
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
        return write_output(help_text());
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
    toolkit::take_mouse(line.no_mouse ? 0 : 1);
    toolkit::show_attention(line.cursor ? 1 : 0);
    return run(line.path);
}

} // namespace editor
