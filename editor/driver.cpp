#include "editor/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "editor/config_file.h"
#include "editor/messages.h"
#include "editor/notice.h"
#include "editor/reset.h"
#include "editor/settings.h"
#include "editor/shown_text.h"
#include "platform/pc/console.h"
#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

namespace editor {
namespace {

constexpr int16_t centred = -1;     // popup_menu's col: centre across the screen
constexpr int16_t self_placed = -1; // popup_menu's row: the menu places itself
constexpr int16_t close_after = 1;
constexpr int16_t exit_and_save = setting_lines; // the item after the settings' lines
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

// The log format's line. A loaded file may hold any value; one without a name is shown by its
// number, and stays in the record until a format is chosen.
void build_format_line(const char* label, char (&line)[menu_line_size]) {
    LogFormat format = config.log_format;
    if (format >= NotConfigured && format <= Maximus) {
        std::snprintf(line, menu_line_size, "%s%s", label,
                      log_format_names[static_cast<size_t>(format)].menu);
    } else {
        std::snprintf(line, menu_line_size, "%s*** UNKNOWN (%d) ***", label, format);
    }
}

void build_menu_lines() {
    char shown[text_field_size];
    for (int k = 0; k < setting_lines; ++k) {
        const Setting& setting = settings[static_cast<size_t>(k)];
        if (setting.is_format()) {
            build_format_line(setting.menu_label, state.menu_lines[k]);
            continue;
        }
        shown_field(config.*setting.field, shown);
        std::snprintf(state.menu_lines[k], menu_line_size, "%s%s", setting.menu_label, shown);
    }
}

void set_up_menus() {
    state.main_menu = {};
    state.main_menu.count = exit_and_save + 1; // the settings, then Exit and save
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
    state.format_menu.items[0] = log_format_names[Wildcat].menu;
    state.format_menu.items[1] = log_format_names[PCBoard].menu;
    state.format_menu.items[2] = log_format_names[Maximus].menu;
    state.format_menu.count = 3;
    state.format_menu.scheme = &toolkit::menu_scheme;
    state.format_menu.border = toolkit::border_double;
    state.format_menu.shadow = 1;
    state.format_menu.title = "Select log file format";

    toolkit::menu_scheme = toolkit::blue_scheme;
    toolkit::prompt_scheme = toolkit::menu_scheme;
    // The lines about a file still to be made: white on blue, like the menus they stand under.
    toolkit::status_scheme = toolkit::status_line_scheme;
    // Boxes about the file: white on red, so they are not taken for a menu.
    toolkit::message_scheme = toolkit::message_box_scheme;
}

// Under the main menu while the file does not exist yet, so that a mistyped name is seen before
// Exit and save makes it: the path and what the save will do, on one line where they fit, else
// on two, the path cut at its start where even one line would not hold it. The window stays open
// under everything else until the end; the cursor stays where it was.
constexpr int new_file_row = 19;

void open_new_file_lines() {
    constexpr std::string_view rest = "does not exist yet: Exit and save will create it";
    constexpr std::string_view cut = "...";
    std::string path = shown_path(config_path, false);
    std::vector<std::string> lines{path + " " + std::string(rest)};
    if (lines[0].size() > notice_line_max) {
        if (path.size() > notice_line_max) {
            path = std::string(cut) + path.substr(path.size() - (notice_line_max - cut.size()));
        }
        lines = {path, std::string(rest)};
    }
    screen::TextPosition cursor = screen::get_text_position();
    open_lines(toolkit::border_single, &toolkit::status_scheme, "", new_file_row, lines);
    screen::set_text_position(cursor.row, cursor.column);
}

void edit_text_setting(const Setting& setting) {
    if (toolkit::prompt_line(setting.prompt_label, state.input_buffer, input_max_len) != 0) {
        // Only the value and its NUL: whatever lies behind it in the field stays.
        std::strcpy(config.*setting.field, state.input_buffer);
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
    for (;;) {
        build_menu_lines();
        state.menu_choice = toolkit::popup_menu(&state.main_menu, centred, self_placed, close_after,
                                                state.menu_choice);
        if (state.menu_choice == exit_and_save) {
            return;
        }
        if (state.menu_choice < 0 || state.menu_choice >= setting_lines) {
            continue;
        }
        const Setting& setting = settings[static_cast<size_t>(state.menu_choice)];
        if (setting.is_format()) {
            choose_format();
        } else {
            edit_text_setting(setting);
        }
    }
}

enum class Ending { saved, not_saved, edit_again };

// After a save that did not work: true when the operator wants it tried again.
bool ask_to_try_again() {
    return ask("Cannot save the settings", "The settings could not be saved:", config_problem(),
               "Nothing is lost yet. Fix the cause, then press Y to try again, or N to end "
               "without saving.");
}

// Saves until it works, the operator gives up, or the operator goes back to the menu rather than
// write over a file that changed on disk. Nothing the operator typed is lost on the way.
Ending save_settings() {
    for (;;) {
        switch (save_config()) {
        case SaveResult::Saved:
            return Ending::saved;
        case SaveResult::Changed:
        case SaveResult::Moved:
            if (!ask("The file changed on disk",
                     "Another program wrote the settings file, or it was replaced, since the "
                     "editor loaded it:",
                     config_problem(),
                     "Press Y to save over it, or N to go back to the menu with your changes "
                     "kept.")) {
                return Ending::edit_again;
            }
            if (!accept_disk_state() && !ask_to_try_again()) {
                return Ending::not_saved;
            }
            break;
        case SaveResult::Failed:
            if (!ask_to_try_again()) {
                return Ending::not_saved;
            }
            break;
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
        report_unusable_path(given);
        return status_rejected;
    }
    LoadResult loaded = load_config();
    if (loaded == LoadResult::Rejected) {
        platform::console_end();
        report_bad_file();
        return status_rejected;
    }
    if (loaded == LoadResult::Unreadable) {
        platform::console_end();
        report_unloadable();
        return status_rejected;
    }

    // Which file this terminal edits, where several are open side by side.
    platform::console_title(("Tarnwick Config: " + shown_path(config_path, false)).c_str());
    set_up_menus();
    state.menu_choice = 0;
    bool can_save = check_save();
    std::string save_problem = can_save ? std::string() : config_problem();
    // Only a file the operator named is new to them; TARNWICK.CFG looked for where it always is
    // is made by the save without a word, and never promised beside a notice that the save would
    // fail.
    bool new_file = loaded == LoadResult::Absent && given != nullptr && can_save;
    if (new_file) {
        open_new_file_lines();
    }
    std::string size_problem = loaded == LoadResult::Loaded ? record_size_problem() : "";
    std::string loss_problem = can_save ? save_loss_problem() : "";
    if (!size_problem.empty() || !can_save || !loss_problem.empty()) {
        // The notices stand over the menu the operator is about to use.
        build_menu_lines();
        toolkit::open_menu(&state.main_menu, centred, self_placed, state.menu_choice);
        if (!size_problem.empty()) {
            tell("The settings file is not a whole record",
                 "The settings file is not the record the editor reads:",
                 shown_path(std::string(config_path) + ": " + size_problem, false),
                 "Exit and save writes the record whole. Press any key.");
        }
        if (!loss_problem.empty()) {
            tell("The save cannot keep everything",
                 "Exit and save would not keep all that the settings file has:",
                 shown_path(std::string(config_path) + ": " + loss_problem, false),
                 "The settings themselves are saved whole. Press any key.");
        }
        if (!can_save) {
            // Nothing was tried yet: what is told is what a save would run into.
            tell("The settings cannot be saved",
                 "Saving the settings where they are would fail:", save_problem,
                 "You can edit as usual, but fix this before you choose Exit and save. Press "
                 "any key.");
        }
        toolkit::close_window();
    }
    Ending ending = Ending::edit_again;
    while (ending == Ending::edit_again) {
        edit_loop();
        ending = save_settings();
    }
    if (new_file) {
        toolkit::close_window();
    }
    screen::set_text_position(state.saved_cursor.row, state.saved_cursor.column);
    if (ending == Ending::not_saved) {
        platform::console_end();
        report_not_saved();
        return status_not_saved;
    }
    return status_saved;
}

} // namespace editor
