#include "editor/notice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace editor {
namespace {

using toolkit::internal::to_int16;

// The longest line of a notice. The widest notice then spans columns 2 to 78, frame and shadow
// included.
constexpr int longest_line = 72;
// The first body row.
constexpr int top_row = 6;

// The first body column of a notice whose body is `width` cells wide: centred on the column the
// menus centre on, so that one stands square over the main menu.
constexpr int first_column(int width) {
    return toolkit::internal::centred_first(width, toolkit::internal::menu_middle_column);
}
static_assert(first_column(longest_line + 1) - toolkit::internal::frame_reach == 2);
static_assert(first_column(longest_line + 1) + longest_line + 1 +
                  toolkit::internal::shadowed_frame_reach ==
              78);

// Breaks `text` into lines of at most longest_line characters, at blanks where it can and inside
// a long word (a path) where it must.
void wrap_into(const std::string& text, std::vector<std::string>* lines) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + longest_line);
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

// Opens the notice's window with `title` in its frame and `lines` in its body, each after a blank.
// The caller closes it with close_window.
void open_notice(const char* title, const std::vector<std::string>& lines) {
    int longest = static_cast<int>(std::strlen(title)) + 2; // the frame shows " title "
    for (const std::string& line : lines) {
        longest = std::max(longest, static_cast<int>(line.size()));
    }
    int width = longest + 1;
    int col = first_column(width);
    int bottom = top_row + static_cast<int>(lines.size()) - 1;
    toolkit::open_window(toolkit::border_double, 1, title, &toolkit::message_scheme, to_int16(col),
                         to_int16(top_row), to_int16(col + width), to_int16(bottom));
    for (size_t k = 0; k < lines.size(); ++k) {
        toolkit::internal::put_text(col, top_row + static_cast<int>(k), (" " + lines[k]).c_str());
    }
    // A reader starts at the first line; the point goes when the window closes.
    toolkit::set_attention({.x = to_int16(col + 1), .y = to_int16(top_row)});
}

bool is_yes(uint16_t key) { return key == 'y' || key == 'Y'; }
bool is_no(uint16_t key) { return key == 'n' || key == 'N'; }

enum class Answers { any_key, yes_or_no };

// Shows the notice until a key that answers it and returns that key.
uint16_t show_notice(const char* title, const char* lead, const std::string& problem,
                     const char* last, Answers answers) {
    int16_t cursor = screen::display_cursor(0);
    open_notice(title, notice_lines(lead, problem, last));
    uint16_t key = 0;
    if (answers == Answers::any_key) {
        key = toolkit::internal::read_key_or_click().key;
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

void tell(const char* title, const char* lead, const std::string& problem, const char* last) {
    show_notice(title, lead, problem, last, Answers::any_key);
}

bool ask(const char* title, const char* lead, const std::string& problem, const char* last) {
    return is_yes(show_notice(title, lead, problem, last, Answers::yes_or_no));
}

} // namespace editor
