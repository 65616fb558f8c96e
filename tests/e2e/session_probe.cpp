// Drives the terminal session for the end-to-end tests: puts a line on the screen, presents it,
// then ends the way argv[1] names, so a test can check that every way out gives the terminal
// back.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/pc/console.h"
#include "screen/text_screen.h"

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "return";
    if (std::strcmp(how, "never-presents") == 0) {
        std::puts("nothing drawn");
        return 0;
    }
    screen::set_background_color(1);
    screen::set_text_color(15);
    screen::set_text_position(5, 10);
    screen::output_text("Session probe");
    screen::display_cursor(0);
    platform::console_present();
    if (std::strcmp(how, "wait") == 0) {
        for (;;) {
            platform::console_read();
        }
    }
    // Let the test see the screen before the end: any key goes on.
    platform::console_read();
    if (std::strcmp(how, "segv") == 0) {
        std::raise(SIGSEGV);
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "terminate") == 0) {
        std::terminate();
    } else if (std::strcmp(how, "exit") == 0) {
        std::exit(4);
    } else if (std::strcmp(how, "message") == 0) {
        platform::console_end();
        std::puts("a message after the end");
        return 0;
    }
    return 0;
}
