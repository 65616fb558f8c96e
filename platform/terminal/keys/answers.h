#pragma once
// What the terminal answers to the questions the session sends with its first frame, as the key
// decoder finds them among the keys: the cursor position reports on the question's row (each
// after a character and a repeat of it, so the column says whether the repeat drew), and the
// secondary device attributes, by which a terminal names its kind; then, asked only of a kind
// known to answer it, whether left and right margins can be set (a mode report).

#include <array>
#include <cstdint>

namespace platform {

// The row (1-based) the questions are asked on. A report on the first row would read like a
// modified F3 (ESC [ 1 ; m R); on this one it is no key.
constexpr int question_row = 2;

struct TerminalAnswers {
    // The columns (1-based) of the position reports on question_row, in the order they came.
    std::array<int16_t, 4> columns{};
    int column_count = 0;
    // The secondary device attributes (ESC [ > kind ; version ; ... c), where they came.
    bool identified = false;
    int kind = -1;
    int version = -1;
    // The report on the mode that allows left and right margins (ESC [ ? 69 ; state $ y): 0 the
    // mode is not known, 1 set, 2 reset, 3 always set, 4 always reset; -1 where none came.
    int margins_mode = -1;
    bool operator==(const TerminalAnswers&) const = default;
};

} // namespace platform
