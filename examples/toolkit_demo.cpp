// A tour of the window toolkit: every operation the configuration editor does not use, each
// shown from one entry of a menu that stays open (close_after 0) while the entry runs over it.
//
//     toolkit-demo [directory]
//
// The pick list is built at run time from the names in `directory` (/etc when none is given).
// The screen and the cursor are given back at the end.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

namespace {

constexpr toolkit::ColorScheme confirm_scheme = {.frame_bg = 2,
                                                 .frame_fg = 15,
                                                 .highlight_bg = 0,
                                                 .highlight_fg = 0,
                                                 .body_bg = 2,
                                                 .body_fg = 0};
constexpr int longest_name = 60; // a pick list text, well within a menu line
constexpr int name_size = 41;    // what the line input takes, and its NUL

enum Entry : int16_t {
    entry_confirm_centred,
    entry_confirm_placed,
    entry_message,
    entry_status,
    entry_menu_at,
    entry_pick_list,
    entry_line_input,
    entry_leave,
    entry_count
};

const char* const entry_texts[entry_count] = {
    "Confirm box, centred",
    "Confirm box, placed",
    "Message box",
    "Status lines",
    "Menu at a position",
    "Pick list of a directory",
    "Line input at the cursor",
    "Leave the demo",
};

const char* const colour_texts[] = {"Blue", "Green", "Cyan", "Red", "Magenta", "Brown"};

// The demo's status lines (white on cyan) and message boxes (yellow on red); its menus and
// prompts are the editor's.
constexpr toolkit::ColorScheme demo_status_scheme = {.frame_bg = toolkit::colour::cyan,
                                                     .frame_fg = toolkit::colour::black,
                                                     .highlight_bg = toolkit::colour::black,
                                                     .highlight_fg = toolkit::colour::black,
                                                     .body_bg = toolkit::colour::cyan,
                                                     .body_fg = toolkit::colour::white};
constexpr toolkit::ColorScheme demo_message_scheme = {.frame_bg = toolkit::colour::red,
                                                      .frame_fg = toolkit::colour::white,
                                                      .highlight_bg = toolkit::colour::black,
                                                      .highlight_fg = toolkit::colour::black,
                                                      .body_bg = toolkit::colour::red,
                                                      .body_fg = toolkit::colour::yellow};

// Text position row, column (1-based) in fg on bg.
void put(int16_t row, int16_t column, int16_t fg, int16_t bg, const char* text) {
    screen::set_background_color(bg);
    screen::set_text_color(fg);
    screen::set_text_position(row, column);
    screen::output_text(text);
}

// A patterned desk with a title and a help line, so that every restored cell shows.
void draw_desk() {
    std::string shade(80, '\xB1');
    for (int16_t row = 2; row <= 24; ++row) {
        put(row, 1, 7, 1, shade.c_str());
    }
    std::string title = " Tarnwick window toolkit demo";
    title.resize(80, ' ');
    put(1, 1, 0, 7, title.c_str());
    std::string help = " Up/Down, PgUp/PgDn, Home/End move   Enter chooses   Esc leaves a menu";
    help.resize(80, ' ');
    put(25, 1, 0, 7, help.c_str());
}

// Shows `before`, `what` and `after` as one message; the box cuts what does not fit the screen.
void tell(const char* before, const std::string& what, const char* after) {
    toolkit::message_box((before + what + after).c_str());
}

void show_confirm(bool centred) {
    int16_t yes = centred ? toolkit::confirm_box("A centred confirm box: do you like it? (Y/N)", -1,
                                                 -1, 2, 1, &confirm_scheme)
                          : toolkit::confirm_box("Placed at column 44, row 5 (Y/N)", 44, 5, 1, 1,
                                                 &confirm_scheme);
    tell("You answered ", yes != 0 ? "Yes" : "No", ".");
}

void show_status() {
    toolkit::status_line("Working ... press a key to go on");
    toolkit::read_key();
    toolkit::status_line_at("A second status line, on row 16: a key closes both", 16);
    toolkit::read_key();
    toolkit::close_window();
    toolkit::close_window();
}

void show_menu_at() {
    toolkit::MenuDef colours{};
    colours.count = static_cast<int16_t>(std::size(colour_texts));
    std::copy(std::begin(colour_texts), std::end(colour_texts), colours.items.begin());
    colours.scheme = &toolkit::menu_scheme;
    colours.border = toolkit::border_double;
    colours.shadow = 1;
    colours.title = "Colour";
    int16_t chosen = toolkit::popup_menu_at(&colours, 56, 4);
    if (chosen < 0) {
        toolkit::message_box("The menu was left with Esc.");
    } else {
        tell("You chose ", colour_texts[chosen], ".");
    }
}

// A name as a menu line can show it: cut, and with control characters made visible.
std::string menu_text(std::string name) {
    if (name.size() > longest_name) {
        name.resize(longest_name);
    }
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') {
            c = '?';
        }
    }
    return name;
}

void show_pick_list(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(menu_text(it->path().filename().string()));
    }
    std::sort(names.begin(), names.end());

    toolkit::pick_list_clear();
    size_t kept = 0;
    for (const std::string& name : names) {
        if (toolkit::pick_list_add(name.c_str()) != 0) { // 500 at most
            ++kept;
        }
    }
    if (toolkit::pick_list.count == 0) {
        tell("No names to pick from in ", menu_text(directory).substr(0, 40), ".");
        return;
    }
    std::string title = menu_text(directory).substr(0, 40);
    if (kept < names.size()) {
        title += ": the first " + std::to_string(kept) + " of " + std::to_string(names.size());
    }
    int16_t chosen = toolkit::pick_list_choose(title.c_str());
    if (chosen < 0) {
        toolkit::message_box("The pick list was left with Esc.");
    } else {
        tell("You picked ", toolkit::pick_list.texts[static_cast<size_t>(chosen)], ".");
    }
    toolkit::pick_list_clear();
}

void show_line_input() {
    toolkit::open_window(toolkit::border_single, 1, "Line input", &toolkit::menu_scheme, 10, 17, 69,
                         19);
    put(18, 12, 7, 1, "Type a line: Enter ends it, Esc does not.");
    put(20, 12, 15, 1, "Your name: ");
    char name[name_size];
    toolkit::read_line(name, name_size - 1);
    toolkit::close_window();
    tell("Hello, ", name[0] != '\0' ? name : "whoever you are", "!");
}

} // namespace

int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : "/etc";

    toolkit::video_init(2);
    screen::TextPosition cursor = screen::get_text_position();
    int16_t cursor_shown = screen::display_cursor(0);
    toolkit::ScreenSave* found = toolkit::save_rect(0, 0, 79, 24);
    toolkit::fill_schemes(toolkit::blue_scheme, demo_status_scheme, demo_message_scheme);
    draw_desk();

    toolkit::MenuDef tour{};
    tour.count = entry_count;
    std::copy(std::begin(entry_texts), std::end(entry_texts), tour.items.begin());
    tour.scheme = &toolkit::menu_scheme;
    tour.border = toolkit::border_single;
    tour.shadow = 1;
    tour.title = "Toolkit tour";

    int16_t last = 0;
    for (;;) {
        int16_t chosen = toolkit::popup_menu(&tour, 4, 4, 0, last); // left open, closed below
        last = chosen < 0 ? last : chosen;
        bool done = false;
        switch (chosen) {
        case entry_confirm_centred:
        case entry_confirm_placed:
            show_confirm(chosen == entry_confirm_centred);
            break;
        case entry_message:
            toolkit::message_box("A message box waits for any key, then gives the screen back.");
            break;
        case entry_status:
            show_status();
            break;
        case entry_menu_at:
            show_menu_at();
            break;
        case entry_pick_list:
            show_pick_list(directory);
            break;
        case entry_line_input:
            show_line_input();
            break;
        default: // Leave, or Esc
            done =
                toolkit::confirm_box("Leave the demo? (Y/N)", -1, -1, 2, 1, &confirm_scheme) != 0;
            break;
        }
        toolkit::close_window();
        if (done) {
            break;
        }
    }

    toolkit::restore_rect(found);
    screen::set_text_position(cursor.row, cursor.column);
    screen::display_cursor(cursor_shown);
    return 0;
}
