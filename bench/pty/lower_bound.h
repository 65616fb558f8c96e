// A lower bound of the bytes of a step: what no encoding of the change from one screen to the
// next can go below, against which the bytes each program sent are judged.
#pragma once

#include "bench/pty/pty_session.h"

namespace pty_bench {

// A lower bound of the bytes that take `before` to `after`, whatever the encoding, with cursor
// moves, SGR, the DEC set, erase, repeat and scroll regions: a changed cell whose look no row
// of `before` has in the same column cannot come from a scroll and must be written or erased.
// Each run of one look among those costs at least its glyph once (a blank run: up to 3 bytes,
// an erase) and at most 3 more for a REP; each further pen at least 4 bytes (ESC [ n m); each
// further row and each gap within a row at least one byte of cursor movement.
long lower_bound(const Screen& before, const Screen& after);

} // namespace pty_bench
