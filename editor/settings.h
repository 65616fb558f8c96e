#pragma once
// The settings of TARNWICK.CFG, each once: its name for scripts, its line on the main menu, its
// prompt and its field; and the log formats by name. The editor's menus and the script options
// both read these tables.

#include <array>
#include <string>
#include <string_view>

#include "editor/config_file.h"

namespace editor {

// The most characters the editor's prompt takes for a text setting.
constexpr int value_max_len = 40;
// The most characters --set stores in a text setting: all the field holds before its NUL, so that
// the value of any loaded file can be copied to another.
constexpr int stored_max_len = static_cast<int>(text_field_size) - 1;

struct Setting {
    const char* name;         // as --print, --get and --set spell it
    const char* menu_label;   // the main menu's line: this label, then the value
    const char* prompt_label; // a text setting's prompt; null for the format, chosen from a menu
    char (ConfigRecord::*field)[text_field_size]; // a text setting's field; null for the format

    // The log format, chosen from a menu; every other setting is a text field.
    bool is_format() const { return field == nullptr; }
};

constexpr int setting_count = 5; // the four text settings and the log format

// In the order of the main menu's lines, which is the order --print lists them in.
extern const std::array<Setting, setting_count> settings;

// The setting of that name, or null.
[[nodiscard]] const Setting* find_setting(std::string_view name);

// "log_file, ascii_output, ansi_output, bbs_name, log_format", for messages.
std::string setting_names();

// One NAME=VALUE of --set: the setting and its value as given, in the locale's character set
// (and escaped, with -e).
struct Assignment {
    const Setting* setting;
    std::string_view value;
};

// A log format's two names: as the menus show it, and as scripts write it (and read it, case
// ignored).
struct LogFormatName {
    const char* menu;
    const char* word;
};

// Indexed by a LogFormat of 0 to 3.
extern const std::array<LogFormatName, 4> log_format_names;

// "Wildcat, PCBoard, Maximus, not configured, or 0 to 3": what a format may be given as, for
// messages.
std::string format_choices();

} // namespace editor
