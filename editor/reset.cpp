/*
 * Runs both halves of the reset, the config file's first.
 */
#include "editor/reset.h"

namespace editor {

void reset() {
    reset_config_file();
    reset_driver();
}

} // namespace editor
