// The floor of a step: the fewest bytes an encoding made of the standard sequences needs to take
// the terminal from one screen to the next, found by a search, written out and played through
// libvterm to prove it gives the same cells.
#pragma once

#include <string>

#include "bench/pty/pty_session.h"

namespace pty_bench {

// The encodings searched: at most one scroll first (a scroll region of whole rows and SU or SD,
// or of the columns that change, its left and right margins set in the mode that allows them
// and both put back after it; or a clear of the whole screen), then the rows that differ from the
// top down, each from the left: cursor moves (CUP, CUF, CUB, CHA, VPA, CUD, CUU, CR, LF, BS, RI,
// cells sent again), SGR (only what changes, or from a reset), the glyph as UTF-8 or in the DEC
// line set (ESC ( 0, ESC ( B), REP, ECH and EL; then the cursor where it shows, and its visibility.
// Within that family the search is exhaustive.
struct Floor {
    long bytes = -1;
    bool exact = false;   // the encoding played back to the same cells: a true floor
    std::string encoding; // the bytes of it
};

// What the family may use beside the rest: REP and the DEC line set, which a program may send
// only once the terminal has shown it draws them (a first frame goes out before any answer).
struct Family {
    bool repeat = true;
    bool line_set = true;
};

// `history`: everything the program sent before the step (played first, so that the encoding
// starts from the modes, pen, charset and scroll region the program left).
Floor floor_of(const std::string& history, const Screen& before, const Screen& after,
               Family family = {});

} // namespace pty_bench
