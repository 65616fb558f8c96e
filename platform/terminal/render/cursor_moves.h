#pragma once
// The cursor-move planner: the cheapest bytes that take the terminal's cursor from where it
// stands to a cell, among CUP, the relative and absolute moves, CR, LF, BS and re-sending the
// cells in between where they already go out in the pen and charset as they stand.

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/render/look.h"
#include "platform/terminal/render/sequences.h"
#include "platform/terminal/render/terminal_state.h"

namespace platform::rendering {

// The looks of one row of the next frame, and which of its cells must be sent.
// A cell's look is worked out once, when first asked for: most cells of a row that changed are
// never looked at.
struct Row {
    const uint16_t* cells; // the row in the next frame
    const TerminalTraits* traits;
    int columns; // of the view
    std::array<bool, screen_cols> changed;
    mutable std::array<Look, screen_cols> looks;
    mutable std::array<bool, screen_cols> known{};

    const Look& look(int x) const {
        auto i = static_cast<size_t>(x);
        if (!known[i]) {
            looks[i] = look_of(cells[x], *traits);
            known[i] = true;
        }
        return looks[i];
    }
};

// A way to take the cursor to a cell: `moves`, then the row's cells from `resend_from` up to
// the cell re-sent in the pen and charset as they stand (where `resend_from` >= 0).
struct Move {
    Sequence moves;
    int resend_from = -1;
    int bytes = 0;
};

// The pen and charset a move's re-sent cells must fit, and the scroll region (as in
// TerminalState) that its relative line moves must not cross: LF and RI would scroll it, CUD and
// CUU stop at its margins.
struct ResendPen {
    const Pen& pen;
    bool utf8;
    bool dec_graphics;
    int region_top = -1;
    int region_bottom = -1;
};

ResendPen resend_pen_of(const TerminalState& shown);

// The cheapest way from the cursor at (cx, cy) (-1: not known) to (x, y); `row` (or null, where
// no cell may be re-sent) is row y of the next frame.
Move plan_move(int cx, int cy, int x, int y, const Row* row, const ResendPen& pen);

// Takes the cursor to (x, y) the cheapest way, where it is not there already.
void go_to(int x, int y, const Row* row, TerminalState& shown, std::string& out);

// Where the cursor stands after a cell at x was written: after the last column the terminal's
// idea differs (wrap pending, or not), so the column is set afresh before the next cell.
inline int column_after(int x, int view_columns) { return x + 1 >= view_columns ? -1 : x + 1; }

// The next cell from `x` on that must be sent, or -1.
int next_changed(const Row& row, int x);

// What the move to cell `to` of the row costs with the cursor at `from` (-1: not known).
int move_cost(const Row& row, int y, int from, int to, const ResendPen& pen);

} // namespace platform::rendering
