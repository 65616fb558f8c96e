#pragma once
// The framed notice the editor puts up about the settings file: a double-framed window in the
// message colours, `title` in its frame and, in its body, `lead`, the problem, a blank line and
// `last`, which says which keys answer it. Long texts are wrapped; a problem of many lines (a path
// of thousands of characters) is shown by its start and its end, so the notice keeps to the
// screen. Each call waits with the cursor hidden, then closes the notice: every cell, the window
// stack and whether the cursor shows are as they were; the cursor itself stays where drawing left
// it, after the notice's last line.

#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace editor {

// The longest line of a notice, and of any window open_lines puts up.
constexpr size_t notice_line_max = 72;

// Opens a window in `style` and `scheme`, with a shadow, `title` in its frame and `lines` in its
// body from row `top` (0-based) on, each after a blank; centred where the menus centre, so that
// it stands square over the main menu. A line longer than notice_line_max is cut there. The caller
// closes it with close_window; the cursor is left after the last line, and the point of
// attention on the first line (until the window closes).
void open_lines(toolkit::BorderStyle style, const toolkit::ColorScheme* scheme, const char* title,
                int top, const std::vector<std::string>& lines);

// Shows the notice until any key.
void tell(const char* title, const char* lead, const std::string& problem, const char* last);

// Shows the notice until Y or N (either case); true for Y.
bool ask(const char* title, const char* lead, const std::string& problem, const char* last);

} // namespace editor
