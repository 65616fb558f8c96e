#include "editor/options.h"

#include <utility>

#include "editor/settings.h"

namespace editor {
namespace {

// The paragraphs of --help around the options, each one line however long: --help wraps them.
constexpr char about_text[] = "Edit TARNWICK.CFG, the settings of the Tarnwick BBS log processor, "
                              "on the terminal, or read and change them from a script.";
constexpr char path_text[] =
    "PATH is the file to edit, of any name, or a directory that holds TARNWICK.CFG. Without it "
    "the file is $TARNWICK/TARNWICK.CFG, or TARNWICK.CFG in the current directory. As on DOS, "
    "names that differ only in letter case are one: TARNWICK.CFG itself where it exists, else the "
    "one file named TARNWICK.CFG in any case is the file, and several are refused. A PATH that "
    "names nothing is a new file only when its "
    "name ends in .cfg and its directory exists.";
constexpr char environment_text[] =
    "Environment: TARNWICK, the directory of TARNWICK.CFG when no PATH is given.";
constexpr char exit_status_text[] =
    "Exit status: 0 done (for --check: the file is good or absent); 1 the file was refused, is "
    "not there (--print, --get) or its path cannot be used; 2 the file could not be written; 3 no "
    "terminal for the editor; 64 a wrong command line; 65 a --set value was refused; 74 the "
    "output could not be written.";

// Where an option's help starts: after "  -e, --set NAME=VALUE" and two blanks.
constexpr size_t help_column = 24;

// `text` as lines of at most help_width characters, broken at blanks: the first line after
// `first`, the others after `indent` blanks. A word longer than a line keeps a line of its own.
std::string wrapped(std::string_view text, std::string first, size_t indent) {
    std::string out;
    std::string line = std::move(first);
    bool line_empty = true;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        std::string_view word = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (word.empty()) {
            continue;
        }
        if (!line_empty && line.size() + 1 + word.size() > help_width) {
            out += line + "\n";
            line = std::string(indent, ' ');
            line_empty = true;
        }
        line += line_empty ? "" : " ";
        line += word;
        line_empty = false;
    }
    return out + line + "\n";
}

std::string paragraph(std::string_view text) { return wrapped(text, "", 0); }

// "  -e, --escapes", "      --get NAME", padded to the help column (or on a line of its own
// when it reaches it), then the help.
std::string option_lines(const Option& option) {
    std::string names = option.short_name != 0 ? std::string("  -") + option.short_name + ", "
                                               : std::string(6, ' ');
    names += option.long_name;
    if (option.value != nullptr) {
        names += std::string(" ") + option.value;
    }
    if (names.size() + 2 > help_column) {
        return names + "\n" + wrapped(option.help, std::string(help_column, ' '), help_column);
    }
    names.resize(help_column, ' ');
    return wrapped(option.help, names, help_column);
}

// The settings by name, from the settings table.
std::string settings_paragraph() {
    std::string texts;
    std::string format;
    for (const Setting& setting : settings) {
        if (setting.is_format()) {
            format = setting.name;
            continue;
        }
        texts += texts.empty() ? "" : ", ";
        texts += setting.name;
    }
    return "Settings: " + texts + " (at most " + std::to_string(stored_max_len) +
           " characters each; the editor's prompt takes " + std::to_string(value_max_len) +
           "), and " + format + " (" + format_choices() +
           "). Values are taken as they are given, backslashes included (C:\\xfer is C:\\xfer). "
           "Without -e, --print and --get show a byte that has no character here as '?' and name "
           "its setting on standard error (the status stays 0).";
}

} // namespace

const Option* find_option(std::string_view name) {
    for (const Option& option : options) {
        bool short_form = name.size() == 2 && name[0] == '-' && name[1] == option.short_name &&
                          option.short_name != 0;
        if (name == option.long_name || short_form) {
            return &option;
        }
    }
    return nullptr;
}

std::string help_text() {
    std::string text = "Usage: tarnwick-config [OPTION]... [PATH]\n";
    text += paragraph(about_text);
    text += '\n';
    text += paragraph(path_text);
    text += '\n';
    for (const Option& option : options) {
        text += option_lines(option);
    }
    text += option_lines(end_of_options);
    for (const std::string& closing :
         {settings_paragraph(), std::string(environment_text), std::string(exit_status_text)}) {
        text += '\n';
        text += paragraph(closing);
    }
    return text;
}

} // namespace editor
