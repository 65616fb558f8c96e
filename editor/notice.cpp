#include "editor/notice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

namespace editor {
namespace {

// A coordinate worked out in int, narrowed to the 16-bit type of the toolkit's routines; every
// one here is on the screen.
constexpr int16_t to_int16(int value) { return static_cast<int16_t>(value); }

// The first body row.
constexpr int top_row = 6;

// The first body column of a window whose body is `width` cells wide: centred on the column the
// menus centre on, so that one stands square over the main menu.
constexpr int first_column(int width) { return toolkit::menu_middle_column - width / 2; }
// The widest window, its longest line after a blank, has its body in columns 3 to 76, its frame
// in columns 2 and 77 and its shadow in 78.
constexpr int widest_body = static_cast<int>(notice_line_max) + 1;
static_assert(first_column(widest_body) - 1 == 2);
static_assert(first_column(widest_body) + widest_body + 2 == 78);

// Writes a blank and `line`, cut to notice_line_max characters, from cell (x, y), 0-based column
// first, in the current colours; a line break shows as a blank, so the text keeps to its row.
void put_line(int x, int y, std::string_view line) {
    std::string text(1, ' ');
    text += line.substr(0, notice_line_max);
    std::replace(text.begin(), text.end(), '\n', ' ');
    screen::set_text_position(to_int16(y + 1), to_int16(x + 1));
    screen::output_text(text.c_str());
}

// Breaks `text` into lines of at most notice_line_max characters, at blanks where it can and inside
// a long word (a path) where it must.
void wrap_into(const std::string& text, std::vector<std::string>* lines) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + notice_line_max);
        if (end < text.size()) {
            size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > start) {
                end = blank;
            }
        }
        lines->push_back(text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == ' ') {
            ++start;
        }
    }
}

// The lead, the problem (cut in the middle to at most eight lines), a blank line and what the keys
// do.
std::vector<std::string> notice_lines(const char* lead, const std::string& problem_text,
                                      const char* last) {
    constexpr size_t problem_lines_max = 8;
    constexpr size_t kept_at_start = 4;
    std::vector<std::string> problem;
    wrap_into(problem_text, &problem);
    if (problem.size() > problem_lines_max) {
        problem.erase(problem.begin() + kept_at_start,
                      problem.end() - (problem_lines_max - kept_at_start - 1));
        problem.insert(problem.begin() + kept_at_start, "...");
    }
    std::vector<std::string> lines;
    wrap_into(lead, &lines);
    lines.insert(lines.end(), problem.begin(), problem.end());
    lines.emplace_back();
    wrap_into(last, &lines);
    return lines;
}

bool is_yes(uint16_t key) { return key == 'y' || key == 'Y'; }
bool is_no(uint16_t key) { return key == 'n' || key == 'N'; }

enum class Answers { any_key, yes_or_no };

// Shows the notice until a key that answers it and returns that key.
uint16_t show_notice(const char* title, const char* lead, const std::string& problem,
                     const char* last, Answers answers) {
    int16_t cursor = screen::display_cursor(0);
    open_lines(toolkit::border_double, &toolkit::message_scheme, title, top_row,
               notice_lines(lead, problem, last));
    uint16_t key = 0;
    if (answers == Answers::any_key) {
        key = toolkit::read_key_or_click();
    } else {
        do {
            key = toolkit::read_key();
        } while (!is_yes(key) && !is_no(key));
    }
    toolkit::close_window();
    screen::display_cursor(cursor);
    return key;
}

} // namespace

void open_lines(toolkit::BorderStyle style, const toolkit::ColorScheme* scheme, const char* title,
                int top, const std::vector<std::string>& lines) {
    int longest = static_cast<int>(std::strlen(title)) + 2; // the frame shows " title "
    for (const std::string& line : lines) {
        longest = std::max(longest, static_cast<int>(std::min(line.size(), notice_line_max)));
    }
    int width = longest + 1;
    int col = first_column(width);
    int bottom = top + static_cast<int>(lines.size()) - 1;
    toolkit::open_window(style, 1, title, scheme, to_int16(col), to_int16(top),
                         to_int16(col + width), to_int16(bottom));
    for (size_t k = 0; k < lines.size(); ++k) {
        put_line(col, top + static_cast<int>(k), lines[k]);
    }
    // A reader starts at the first line; the point goes when the window closes.
    toolkit::set_attention({.x = to_int16(col + 1), .y = to_int16(top)});
}

void tell(const char* title, const char* lead, const std::string& problem, const char* last) {
    show_notice(title, lead, problem, last, Answers::any_key);
}

bool ask(const char* title, const char* lead, const std::string& problem, const char* last) {
    return is_yes(show_notice(title, lead, problem, last, Answers::yes_or_no));
}

} // namespace editor
