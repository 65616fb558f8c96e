// Any bytes as a compiled terminal entry: read without a memory error, and where they read as an
// entry, what it says stays within what the program's detection can take.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::TerminalCapabilities caps = platform::capabilities_of_entry(bytes);
    fuzz::require(caps.colours >= 0, "a negative number of colours");
    fuzz::require(caps.found || caps == platform::TerminalCapabilities{},
                  "something read from no entry");
    return 0;
}
