#include "platform/terminal/render/cursor_moves.h"

namespace platform::rendering {
namespace {

// The most cells re-sent in place of a cursor move: a move costs at most eight bytes.
constexpr int longest_move = 8;

// Cells `from` up to `x` of `row` as bytes, or -1 where one of them would need another pen or
// charset, or there are too many to pay.
int resend_bytes(const Row* row, const ResendPen& pencil, int from, int x) {
    if (row == nullptr || x - from > longest_move) {
        return -1;
    }
    int bytes = 0;
    for (int i = from; i < x; ++i) {
        const Look& look = row->look(i);
        if (!fits_pen(look, pencil.pen, pencil.utf8, pencil.dec_graphics)) {
            return -1;
        }
        bytes += glyph_bytes(look, pencil.utf8, pencil.dec_graphics);
    }
    return bytes;
}

// The cheapest way along a row from column `from` (known) to `x`.
void horizontal(int from, int x, const Row* row, const ResendPen& pencil, bool absolute_ok,
                Move& best) {
    best.moves = {};
    best.resend_from = -1;
    best.bytes = 0;
    if (x == from) {
        return;
    }
    int dx = x - from;
    if (dx > 0) {
        best.moves.add_csi(dx, 'C');
        best.bytes = csi_bytes(dx);
        int resend = resend_bytes(row, pencil, from, x);
        if (resend >= 0 && resend < best.bytes) {
            best.moves = {};
            best.resend_from = from;
            best.bytes = resend;
        }
    } else if (-dx <= 3) {
        for (int i = 0; i < -dx; ++i) {
            best.moves.add('\b');
        }
        best.bytes = -dx;
    } else {
        best.moves.add_csi(-dx, 'D');
        best.bytes = csi_bytes(-dx);
    }
    if (absolute_ok && csi_bytes(x + 1) < best.bytes) {
        best.moves = {};
        best.moves.add_csi(x + 1, 'G');
        best.resend_from = -1;
        best.bytes = csi_bytes(x + 1);
    }
}

// Whether a relative move from row cy to row y meets a margin of the scroll region on the way:
// the move would scroll or stop there. A region not known may have its margins anywhere.
bool crosses_margin(int cy, int y, const ResendPen& pencil) {
    if (pencil.region_top < 0) {
        return false;
    }
    if (pencil.region_bottom < pencil.region_top) {
        return true;
    }
    return y > cy ? cy <= pencil.region_bottom && y > pencil.region_bottom
                  : cy >= pencil.region_top && y < pencil.region_top;
}

// The cheapest way from row cy to row y, the column kept.
Sequence vertical_move(int cy, int y, const ResendPen& pencil) {
    Sequence vertical;
    int dy = y - cy;
    if (dy != 0 && crosses_margin(cy, y, pencil)) {
        vertical.add_csi(y + 1, 'd'); // VPA: the margins do not hold it
    } else if (dy > 0 && dy <= 3) {
        for (int i = 0; i < dy; ++i) {
            vertical.add('\n');
        }
    } else if (dy == -1) {
        vertical.add("\x1bM");
    } else if (dy != 0) {
        int relative = csi_bytes(dy > 0 ? dy : -dy);
        if (csi_bytes(y + 1) < relative) {
            vertical.add_csi(y + 1, 'd');
        } else {
            vertical.add_csi(dy > 0 ? dy : -dy, dy > 0 ? 'B' : 'A');
        }
    }
    return vertical;
}

} // namespace

// The cheapest way from the cursor at (cx, cy) (-1: not known) to (x, y), in the bytes the
// terminal takes for granted: CUP, or a vertical move (LF, RI, CUD, CUU, VPA) with CR, BS,
// CUF, CUB, CHA or the cells re-sent. LF never scrolls: it only goes down to a row below, on the
// same side of the scroll region's margins.
// Where the column is not known (after the last one) the row is, and CR comes first.
Move plan_move(int cx, int cy, int x, int y, const Row* row, const ResendPen& pencil) {
    Move best;
    best.moves.add("\x1b[");
    if (x != 0 || y != 0) {
        best.moves.add_number(y + 1);
        if (x != 0) {
            best.moves.add(';');
            best.moves.add_number(x + 1);
        }
    }
    best.moves.add('H');
    best.bytes = best.moves.size;
    if (cy < 0) {
        return best;
    }
    Sequence vertical = vertical_move(cy, y, pencil);
    Move along;
    if (cx >= 0) {
        horizontal(cx, x, row, pencil, true, along);
        if (vertical.size + along.bytes < best.bytes) {
            best.moves = vertical;
            best.moves.append(along.moves);
            best.resend_from = along.resend_from;
            best.bytes = vertical.size + along.bytes;
        }
    }
    horizontal(0, x, row, pencil, false, along);
    if (1 + vertical.size + along.bytes < best.bytes) {
        best.moves = {};
        best.moves.add('\r');
        best.moves.append(vertical);
        best.moves.append(along.moves);
        best.resend_from = along.resend_from;
        best.bytes = 1 + vertical.size + along.bytes;
    }
    return best;
}

ResendPen resend_pen_of(const TerminalState& shown) {
    return {.pen = shown.pen,
            .utf8 = shown.traits.utf8,
            .dec_graphics = shown.dec_graphics,
            .region_top = shown.region_top,
            .region_bottom = shown.region_bottom};
}

void go_to(int x, int y, const Row* row, TerminalState& shown, std::string& out) {
    if (shown.cursor_x == x && shown.cursor_y == y) {
        return;
    }
    Move move = plan_move(shown.cursor_x, shown.cursor_y, x, y, row, resend_pen_of(shown));
    out.append(move.moves.text.data(), static_cast<size_t>(move.moves.size));
    if (move.resend_from >= 0) {
        for (int i = move.resend_from; i < x; ++i) {
            append_glyph(row->look(i), shown.traits.utf8, false, shown, out);
        }
    }
    shown.cursor_x = x;
    shown.cursor_y = y;
}

// The next cell from `x` on that must be sent, or -1.
int next_changed(const Row& row, int x) {
    for (; x < row.columns; ++x) {
        if (row.changed[static_cast<size_t>(x)]) {
            return x;
        }
    }
    return -1;
}

// What the move to cell `to` of the row costs with the cursor at `from` (-1: not known).
int move_cost(const Row& row, int y, int from, int to, const ResendPen& pencil) {
    if (to < 0 || from == to) {
        return 0;
    }
    return plan_move(from, y, to, y, &row, pencil).bytes;
}

} // namespace platform::rendering
