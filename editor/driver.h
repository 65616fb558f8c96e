#pragma once

namespace editor {

// Runs the editor from start to exit and returns the program's exit status.
int run();

} // namespace editor
