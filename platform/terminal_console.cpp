// Placeholder terminal back end: reads codes from standard input and presents nothing.
#include <unistd.h>

#include "platform/console.h"

namespace platform {

uint8_t console_read() {
    unsigned char c = 0;
    if (read(0, &c, 1) != 1) {
        _exit(3);
    }
    return c;
}

void console_present() {}
void console_end() {}

} // namespace platform
