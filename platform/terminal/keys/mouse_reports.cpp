#include "platform/terminal/keys/mouse_reports.h"

#include <limits>

namespace platform {
namespace {

// The report's button byte: the low two bits a button (3: let go, in the three-byte form),
// 4 Shift, 8 Alt, 16 Ctrl, 32 motion, 64 the wheel, 128 the extra buttons.
constexpr int button_bits = 0x03;
constexpr int shift_bit = 0x04;
constexpr int alt_bit = 0x08;
constexpr int ctrl_bit = 0x10;
constexpr int motion_bit = 0x20;
constexpr int wheel_bit = 0x40;
constexpr int extra_bit = 0x80;

constexpr int largest_cell = std::numeric_limits<int16_t>::max();

// A decimal number of at least one digit; numbers past `largest_cell` stay there.
bool take_number(std::string_view& text, int& value) {
    size_t i = 0;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > largest_cell) {
            value = largest_cell;
        }
    }
    text.remove_prefix(i);
    return i > 0;
}

bool take_separator(std::string_view& text) {
    if (text.empty() || text.front() != ';') {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// `column` and `row` are the report's, from 1.
void put_mouse(int button, int column, int row, bool pressed, InputEvents& events) {
    if ((button & (motion_bit | extra_bit)) != 0 || column < 1 || row < 1) {
        return; // motion was not asked for; buttons 8 to 11 mean nothing here
    }
    MouseEvent m;
    m.x = static_cast<int16_t>(column - 1);
    m.y = static_cast<int16_t>(row - 1);
    m.pressed = pressed;
    m.modifiers = static_cast<uint8_t>(((button & shift_bit) != 0 ? mouse_shift : 0) |
                                       ((button & alt_bit) != 0 ? mouse_alt : 0) |
                                       ((button & ctrl_bit) != 0 ? mouse_ctrl : 0));
    int which = button & button_bits;
    if ((button & wheel_bit) != 0) {
        if (which > 1 || !pressed) {
            return; // the wheel's sideways steps; the wheel is never let go
        }
        m.button = which == 0 ? MouseButton::wheel_up : MouseButton::wheel_down;
    } else {
        static constexpr MouseButton buttons[] = {MouseButton::left, MouseButton::middle,
                                                  MouseButton::right};
        if (which == 3) {
            return; // "a button was let go" without which: only the three-byte form says so
        }
        m.button = buttons[which];
    }
    events.push_back({.kind = InputKind::mouse, .code = 0, .pasted = false, .mouse = m});
}

} // namespace

bool put_sgr_mouse(std::string_view params, char final, InputEvents& events) {
    if (params.empty() || params.front() != '<' || (final != 'M' && final != 'm')) {
        return false;
    }
    params.remove_prefix(1);
    int button = 0;
    int column = 0;
    int row = 0;
    if (take_number(params, button) && take_separator(params) && take_number(params, column) &&
        take_separator(params) && take_number(params, row) && params.empty()) {
        put_mouse(button, column, row, final == 'M', events);
    }
    return true;
}

void put_x10_mouse(const uint8_t (&bytes)[3], InputEvents& events) {
    int button = bytes[0] - 32;
    if (button < 0) {
        return;
    }
    int column = bytes[1] - 32;
    int row = bytes[2] - 32;
    if ((button & wheel_bit) == 0 && (button & button_bits) == 3) {
        // This form says a button was let go, not which: the left one is the one that chooses.
        put_mouse(button & ~button_bits, column, row, false, events);
        return;
    }
    put_mouse(button, column, row, true, events);
}

} // namespace platform
