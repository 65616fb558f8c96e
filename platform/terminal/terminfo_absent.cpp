// A build without the terminal database's library: no entry is ever found, and the family table
// stands in for every terminal.

#include "platform/terminal/terminal_traits.h"

namespace platform {

TerminalCapabilities read_terminal_capabilities(const char* /*term*/) { return {}; }

} // namespace platform
