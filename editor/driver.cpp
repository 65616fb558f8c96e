#include "editor/driver.h"

namespace editor {

int run() { return 0; }

} // namespace editor
