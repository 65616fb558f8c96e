#pragma once

namespace editor {

// Tests: the record, its path, the save error and the driver's state back to zero, as a program
// finds them at start.
void reset();

// The configuration file's half of reset(), defined beside the state it assigns afresh.
void reset_config_file();

} // namespace editor
