#include "editor/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/config_file.h"
#include "editor/reset.h"
#include "editor/scripting.h"
#include "platform/pc/console.h"

namespace editor {
namespace {

constexpr int16_t centred = -1;     // popup_menu's col: centre across the screen
constexpr int16_t self_placed = -1; // popup_menu's row: the menu places itself
constexpr int16_t close_after = 1;
constexpr int16_t exit_and_save = 5;
constexpr int16_t format_line = 4;
constexpr int shown_field_max = static_cast<int>(text_field_size) - 1;

struct State {
    screen::TextPosition saved_cursor{}; // 1-based, where the cursor stood at start
    char menu_lines[setting_lines][menu_line_size]{};
    char input_buffer[input_max_len + 1]{};
    int16_t menu_choice = 0; // the last result of the main menu; the next showing starts on it
    toolkit::MenuDef main_menu{};
    toolkit::MenuDef format_menu{};
};
State state;

// One text setting: its line in the main menu, the label of its prompt, its field.
struct TextSetting {
    const char* line_label; // shown before the value
    const char* prompt_label;
    char* field;
};

const TextSetting text_settings[] = {
    {"Log File: ", "Log file path:", config.log_file_path},
    {"ASCII: ", "ASCII output path:", config.ascii_output_path},
    {"ANSI: ", "ANSI output path:", config.ansi_output_path},
    {"BBS name: ", "BBS name:", config.bbs_name},
};
static_assert(std::size(text_settings) == format_line);

// The field as the menu shows it: at most 44 characters, so a loaded field without its NUL ends
// there instead of running into the next one. A line feed, which output_text would take as a line
// break inside the menu, is shown as '?'. The record itself is not touched.
void shown_field(const char* field, char (&shown)[text_field_size]) {
    int length = 0;
    for (; length < shown_field_max && field[length] != '\0'; ++length) {
        shown[length] = field[length] == '\n' ? '?' : field[length];
    }
    shown[length] = '\0';
}

void build_menu_lines() {
    char shown[text_field_size];
    for (int k = 0; k < format_line; ++k) {
        shown_field(text_settings[k].field, shown);
        std::snprintf(state.menu_lines[k], menu_line_size, "%s%s", text_settings[k].line_label,
                      shown);
    }
    // A loaded file may hold any value; one without a name is shown by its number, and stays in
    // the record until a format is chosen.
    LogFormat format = config.log_format;
    if (format >= NotConfigured && format <= Maximus) {
        std::snprintf(state.menu_lines[format_line], menu_line_size, "Logfile format: %s",
                      log_format_names[static_cast<size_t>(format)]);
    } else {
        std::snprintf(state.menu_lines[format_line], menu_line_size,
                      "Logfile format: *** UNKNOWN (%d) ***", format);
    }
}

void set_up_menus() {
    state.main_menu = {};
    state.main_menu.count = 6;
    for (int k = 0; k < setting_lines; ++k) {
        state.main_menu.items[static_cast<size_t>(k)] = state.menu_lines[k];
    }
    state.main_menu.items[exit_and_save] = "Exit and save";
    state.main_menu.scheme = &toolkit::menu_scheme;
    state.main_menu.border = toolkit::border_single;
    state.main_menu.shadow = 1;
    state.main_menu.title = "Tarnwick Config 1.1";

    // Item i is format i + 1. All three are offered: the log processor reads Maximus logs too.
    state.format_menu = {};
    state.format_menu.items[0] = log_format_names[Wildcat];
    state.format_menu.items[1] = log_format_names[PCBoard];
    state.format_menu.items[2] = log_format_names[Maximus];
    state.format_menu.count = 3;
    state.format_menu.scheme = &toolkit::menu_scheme;
    state.format_menu.border = toolkit::border_double;
    state.format_menu.shadow = 1;
    state.format_menu.title = "Select log file format";

    toolkit::menu_scheme = {.frame_bg = 7,
                            .frame_fg = 1,
                            .highlight_bg = 4,
                            .highlight_fg = 15,
                            .body_bg = 1,
                            .body_fg = 7};
    toolkit::prompt_scheme = toolkit::menu_scheme;
}

void edit_text_setting(const TextSetting& setting) {
    if (toolkit::prompt_line(setting.prompt_label, state.input_buffer, input_max_len) != 0) {
        // Only the value and its NUL: whatever lies behind it in the field stays.
        std::strcpy(setting.field, state.input_buffer);
    }
}

void choose_format() {
    // Opens on the current format; 0 (and anything below) brings the menu to its first item,
    // anything beyond the offered items to its last. Esc stores 0: that is how a format is unset.
    int initial = std::clamp(config.log_format - 1, -1, static_cast<int>(state.format_menu.count));
    int16_t picked = toolkit::popup_menu(&state.format_menu, centred, self_placed, close_after,
                                         static_cast<int16_t>(initial));
    config.log_format = static_cast<LogFormat>(picked + 1);
}

void edit_loop() {
    state.menu_choice = 0;
    for (;;) {
        build_menu_lines();
        state.menu_choice = toolkit::popup_menu(&state.main_menu, centred, self_placed, close_after,
                                                state.menu_choice);
        if (state.menu_choice == exit_and_save) {
            return;
        }
        if (state.menu_choice == format_line) {
            choose_format();
        } else if (state.menu_choice >= 0 && state.menu_choice < format_line) {
            edit_text_setting(text_settings[state.menu_choice]);
        }
    }
}

} // namespace

const char* menu_line(int k) { return state.menu_lines[k]; }

void reset_driver() { state = {}; }

int run(const char* given) {
    toolkit::video_init(2);
    state.saved_cursor = screen::get_text_position();

    if (!locate_config(given)) {
        platform::console_end();
        if (given != nullptr) {
            report_unusable_path(given);
            return status_rejected;
        }
        std::printf("The directory that TARNWICK names is too long: the path of %s would have "
                    "more than %d characters\n",
                    config_file_name, static_cast<int>(config_path_size) - 1);
        std::fflush(stdout);
        return status_rejected;
    }
    if (load_config() == LoadResult::Rejected) {
        platform::console_end();
        std::puts("Bad configuration file");
        std::fflush(stdout);
        return status_rejected;
    }

    set_up_menus();
    edit_loop();

    bool saved = save_config();
    screen::set_text_position(state.saved_cursor.row, state.saved_cursor.column);
    if (!saved) {
        platform::console_end();
        std::printf("Could not save the settings to %s: %s (nothing on disk was changed)\n",
                    config_path, std::strerror(save_error));
        std::fflush(stdout);
        return status_not_saved;
    }
    return status_saved;
}

} // namespace editor
