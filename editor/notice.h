#pragma once
// The framed notice the editor puts up about the settings file: a double-framed window in the
// message colours, `title` in its frame and, in its body, `lead`, the problem, a blank line and
// `last`, which says which keys answer it. Long texts are wrapped; a problem of many lines (a path
// of thousands of characters) is shown by its start and its end, so the notice keeps to the
// screen. Each call waits with the cursor hidden, then closes the notice: every cell, the window
// stack and whether the cursor shows are as they were; the cursor itself stays where drawing left
// it, after the notice's last line.

#include <string>

namespace editor {

// Shows the notice until any key.
void tell(const char* title, const char* lead, const std::string& problem, const char* last);

// Shows the notice until Y or N (either case); true for Y.
bool ask(const char* title, const char* lead, const std::string& problem, const char* last);

} // namespace editor
