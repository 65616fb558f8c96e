#pragma once

namespace editor {

// Tests: the record, its path, the save error and the driver's state back to zero, as a program
// finds them at start.
void reset();

// The two halves of reset(), each defined beside the state it assigns afresh.
void reset_config_file();
void reset_driver();

} // namespace editor
