/*
 * Holds the settings and log format tables, with name lookup and message lists read from the same
 * rows, so a renamed row changes both together.
 */
#include "editor/settings.h"

namespace editor {

// The null field marks log_format as the format: is_format() tests nothing else.
const std::array<Setting, setting_count> settings = {{
    {"log_file", "Log File: ", "Log file path:", &ConfigRecord::log_file_path},
    {"ascii_output", "ASCII: ", "ASCII output path:", &ConfigRecord::ascii_output_path},
    {"ansi_output", "ANSI: ", "ANSI output path:", &ConfigRecord::ansi_output_path},
    {"bbs_name", "BBS name: ", "BBS name:", &ConfigRecord::bbs_name},
    {"log_format", "Logfile format: ", nullptr, nullptr},
}};

// A row's position is its LogFormat value: 2 is PCBoard, so reordering the rows would rename
// stored formats.
const std::array<LogFormatName, 4> log_format_names = {{
    {"*** NOT CONFIGURED ***", "not configured"},
    {"Wildcat", "Wildcat"},
    {"PCBoard", "PCBoard"},
    {"Maximus", "Maximus"},
}};

// Matches the whole name, case included; the pointer leads into the table, so it stays valid after
// the call.
const Setting* find_setting(std::string_view name) {
    for (const Setting& setting : settings) {
        if (name == setting.name) {
            return &setting;
        }
    }
    return nullptr;
}

std::string setting_names() {
    std::string names;
    for (const Setting& setting : settings) {
        names += names.empty() ? "" : ", ";
        names += setting.name;
    }
    return names;
}

std::string format_choices() {
    // The formats first, then the unset one, then the numbers.
    std::string choices;
    for (size_t value = Wildcat; value <= Maximus; ++value) {
        choices += std::string(log_format_names[value].word) + ", ";
    }
    return choices + log_format_names[NotConfigured].word + ", or 0 to " + std::to_string(Maximus);
}

} // namespace editor
