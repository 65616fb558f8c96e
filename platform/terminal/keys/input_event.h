#pragma once
// What the key decoder makes of terminal input: a sequence of events, each one console code in
// the DOS convention (an ordinary key as its code; an extended key as two events, 0 and then its
// scan code, always from the same call), a control key the session has to judge, or a mouse
// report.

#include <cstdint>
#include <vector>

#include "platform/pc/console.h"

namespace platform {

enum class InputKind : uint8_t {
    // `code` is a console code.
    code,
    // A Ctrl combination that came in the kitty protocol's form, so the terminal's line
    // discipline never saw it: `code` is its control code (Ctrl+C: 3). Where the line discipline
    // makes that code a signal the session raises the signal; otherwise it is the key's code.
    control_key,
    // A mouse report: `mouse` says what happened.
    mouse,
};

struct InputEvent {
    InputKind kind = InputKind::code;
    uint8_t code = 0;
    bool pasted = false; // it came between the bracketed-paste markers: text, never a key
    MouseEvent mouse{};
};

using InputEvents = std::vector<InputEvent>;

inline void put_code(InputEvents& events, uint8_t code) {
    events.push_back({.kind = InputKind::code, .code = code, .pasted = false, .mouse = {}});
}

// An extended key: 0, then its scan code.
inline void put_extended(InputEvents& events, uint8_t scan) {
    put_code(events, 0);
    put_code(events, scan);
}

} // namespace platform
