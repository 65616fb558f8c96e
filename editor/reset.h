#pragma once

namespace editor {

// Tests: the record, its path, the save error and the driver's state back to zero, as a program
// finds them at start.
void reset();

} // namespace editor
