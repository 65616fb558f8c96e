#include "platform/terminal/render/scroll_search.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/terminal/render/look.h"
#include "platform/terminal/render/sequences.h"

namespace platform::rendering {
namespace {

// The cells of a row in which `a` and `b` differ, four at a time: a 16-bit lane of the XOR is
// nonzero when its top bit is set or adding 0x7FFF to the rest carries into it.
int cells_differing(const uint16_t* a, const uint16_t* b) {
    static_assert(screen_cols % 4 == 0);
    constexpr uint64_t low = 0x7FFF7FFF7FFF7FFFULL;
    constexpr uint64_t tops = 0x8000800080008000ULL;
    int n = 0;
    for (int x = 0; x < screen_cols; x += 4) {
        uint64_t u = 0;
        uint64_t v = 0;
        std::memcpy(&u, a + x, sizeof u);
        std::memcpy(&v, b + x, sizeof v);
        uint64_t d = u ^ v;
        d = (((d & low) + low) | d) & tops;
        n += static_cast<int>(((d >> 15) * 0x0001000100010001ULL) >> 48);
    }
    return n;
}

// A row's cells mixed into one number: rows with other numbers differ.
uint64_t row_hash(const uint16_t* cells) {
    uint64_t h = 0;
    for (int x = 0; x < screen_cols; x += 4) {
        uint64_t word = 0;
        std::memcpy(&word, cells + x, sizeof word);
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
    }
    return h;
}

// The cells in columns [left, right] in which `a` and `b` differ.
int cells_differing_in(const uint16_t* a, const uint16_t* b, int left, int right) {
    if (left == 0 && right == screen_cols - 1) {
        return cells_differing(a, b);
    }
    int n = 0;
    for (int x = left; x <= right; ++x) {
        n += a[x] != b[x] ? 1 : 0;
    }
    return n;
}

// The cells of columns [left, right] mixed into one number.
uint64_t range_hash(const uint16_t* cells, int left, int right) {
    if (left == 0 && right == screen_cols - 1) {
        return row_hash(cells);
    }
    uint64_t h = 0xcbf29ce484222325ULL;
    for (int x = left; x <= right; ++x) {
        h = (h ^ cells[x]) * 0x100000001b3ULL;
    }
    return h;
}

// How rows of the next frame compare with the shown ones in columns [left, right], for finding
// a scroll; counts of cells are worked out when first needed.
class RowCompare {
public:
    RowCompare(const ScreenFrame& next, const TerminalState& shown, int view_rows,
               uint16_t scrolled_in, int left = 0, int right = screen_cols - 1)
        : next_(next), shown_(shown), view_rows_(view_rows), left_(left), right_(right) {
        scrolled_in_row_.fill(scrolled_in);
        stay_.fill(-1);
        for (int y = 0; y < view_rows; ++y) {
            auto i = static_cast<size_t>(y);
            next_hash_[i] = range_hash(row_of(next.cells, y), left, right);
            shown_hash_[i] = range_hash(row_of(shown.cells, y), left, right);
            if (!same(y, y)) {
                first = first < 0 ? y : first;
                last = y;
                ++changed;
            } else {
                stay_[i] = 0;
            }
        }
    }

    int view_rows() const { return view_rows_; }
    int left() const { return left_; }
    int right() const { return right_; }
    bool whole_rows() const { return left_ == 0 && right_ == screen_cols - 1; }
    // Whether rows [top, bottom] are the scroll region the terminal has.
    bool region_is(int top, int bottom) const {
        return shown_.region_top == top && shown_.region_bottom == bottom;
    }

    // Whether row y of the next frame is row `from` of the shown one.
    bool same(int y, int from) const {
        return next_hash_[static_cast<size_t>(y)] == shown_hash_[static_cast<size_t>(from)] &&
               std::memcmp(row_of(next_.cells, y) + left_, row_of(shown_.cells, from) + left_,
                           static_cast<size_t>(right_ - left_ + 1) * sizeof(uint16_t)) == 0;
    }
    // The cells of row y that differ from the shown row `from`.
    int differing(int y, int from) {
        if (from == y) {
            int& stay = stay_[static_cast<size_t>(y)];
            if (stay < 0) {
                stay = cells_differing_in(row_of(next_.cells, y), row_of(shown_.cells, y), left_,
                                          right_);
            }
            return stay;
        }
        return same(y, from) ? 0
                             : cells_differing_in(row_of(next_.cells, y),
                                                  row_of(shown_.cells, from), left_, right_);
    }
    // What row y costs as a line scrolled in, over what it costs where it is.
    int fresh(int y) {
        return cells_differing_in(row_of(next_.cells, y), scrolled_in_row_.data(), left_, right_) -
               differing(y, y);
    }

    int first = -1; // the changed rows
    int last = -1;
    int changed = 0;

private:
    const ScreenFrame& next_;
    const TerminalState& shown_;
    int view_rows_;
    int left_;
    int right_;
    std::array<uint16_t, screen_cols> scrolled_in_row_{};
    std::array<uint64_t, screen_rows> next_hash_{};
    std::array<uint64_t, screen_rows> shown_hash_{};
    std::array<int, screen_rows> stay_{};
};

// What each changed row y saves by taking the shown row y + lines, into `gain`; false (and
// nothing worked out) where fewer than two rows come back whole: a scroll rarely pays then.
bool shifted_gains(RowCompare& rows, int lines, std::array<int, screen_rows>& gain) {
    int matches = 0;
    for (int y = rows.first; y <= rows.last && matches < 2; ++y) {
        int from = y + lines;
        if (from >= 0 && from < rows.view_rows() && rows.same(y, from) && !rows.same(y, y)) {
            ++matches;
        }
    }
    if (matches < 2) {
        return false;
    }
    for (int y = rows.first; y <= rows.last; ++y) {
        int from = y + lines;
        gain[static_cast<size_t>(y)] = from < 0 || from >= rows.view_rows()
                                           ? -(1 << 16)
                                           : rows.differing(y, y) - rows.differing(y, from);
    }
    return true;
}

// The block of rows taking the shown rows `lines` away that saves most, the lines scrolled in
// beside it (below it when scrolling up) on the screen; `best` where it saves more.
void best_block(RowCompare& rows, const std::array<int, screen_rows>& gain, int lines,
                Scroll& best) {
    // A new region: DECSTBM, SU or SD, and the reset it needs some day, in cells as near as can
    // be; the region the terminal has already: SU or SD alone. A rectangle adds its margins, in
    // the mode that allows them, and their reset.
    constexpr int new_region_overhead = 14;
    constexpr int margins_overhead = 24;
    int n = lines > 0 ? lines : -lines;
    int sum = 0;
    int top = 0;
    int bottom = -1;
    int run = 0;
    int run_edge = 0;
    // Up: the best block ending at each row; down: the best block starting at each row.
    for (int k = 0; k <= rows.last - rows.first; ++k) {
        int y = lines > 0 ? rows.first + k : rows.last - k;
        if (run <= 0) {
            run = 0;
            run_edge = y;
        }
        run += gain[static_cast<size_t>(y)];
        int in_top = lines > 0 ? y + 1 : y - n;
        if (run > sum && in_top >= 0 && in_top + n <= rows.view_rows()) {
            sum = run;
            top = lines > 0 ? run_edge : y;
            bottom = lines > 0 ? y : run_edge;
        }
    }
    if (bottom < top) {
        return;
    }
    int in_top = lines > 0 ? bottom + 1 : top - n;
    int block_top = std::min(top, in_top);
    int block_bottom = std::max(bottom, in_top + n - 1);
    int cost = rows.region_is(block_top, block_bottom) ? csi_bytes(n) : new_region_overhead;
    cost += rows.whole_rows() ? 0 : margins_overhead;
    for (int y = in_top; y < in_top + n; ++y) {
        cost += rows.fresh(y);
    }
    if (sum - cost > best.gain) {
        best = {.top = block_top,
                .bottom = block_bottom,
                .lines = lines,
                .gain = sum - cost,
                .left = rows.left(),
                .right = rows.right()};
    }
}

// The best scroll of `rows` by a few lines either way, into `best` where it saves more.
void search_shifts(RowCompare& rows, Scroll& best) {
    constexpr int most_lines = 3;
    for (int lines = -most_lines; lines <= most_lines; ++lines) {
        std::array<int, screen_rows> gain{};
        if (lines != 0 && shifted_gains(rows, lines, gain)) {
            best_block(rows, gain, lines, best);
        }
    }
}

// The first and last column in which rows [first, last] of `next` differ from those shown.
std::pair<int, int> changed_columns(const ScreenFrame& next, const TerminalState& shown, int first,
                                    int last) {
    int left = screen_cols;
    int right = -1;
    for (int y = first; y <= last; ++y) {
        const uint16_t* a = row_of(next.cells, y);
        const uint16_t* b = row_of(shown.cells, y);
        for (int x = 0; x < left; ++x) {
            if (a[x] != b[x]) {
                left = x;
                break;
            }
        }
        for (int x = screen_cols - 1; x > right; --x) {
            if (a[x] != b[x]) {
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

} // namespace

// The cell a scroll brings in with the pen as it stands, where the terminal erases in its
// background; 0 where it cannot be known: terminals differ in whether an erase takes the pen's
// blink, underline and reverse too.
uint16_t scrolled_in_cell(const TerminalState& shown) {
    const Pen& pen = shown.pen;
    if (pen.reverse || pen.underline || pen.blink) {
        return 0;
    }
    if (shown.traits.colours == ColourProfile::monochrome) {
        return blank_cell;
    }
    if (pen.bg < 0) {
        return 0;
    }
    return static_cast<uint16_t>((pen.bg << 4 | 7) << 8 | ' ');
}

// The scroll of a block of rows that saves most, where rows of the shown picture come back
// shifted in the next one (a list scrolling in its box, windows moving): rows that match after
// the shift are not sent, the lines scrolled in are.
Scroll find_scroll(const ScreenFrame& next, const TerminalState& shown, int view_rows,
                   uint16_t scrolled_in, bool rectangles, Scroll* of_whole_rows) {
    Scroll best;
    RowCompare rows(next, shown, view_rows, scrolled_in);
    if (rows.changed >= 3) {
        search_shifts(rows, best);
    }
    if (of_whole_rows != nullptr) {
        *of_whole_rows = best;
    }
    if (rows.changed >= 3 && rectangles) {
        // The columns where anything changes: a rectangle of them may scroll alone, the windows
        // beside it staying where they are.
        auto [left, right] = changed_columns(next, shown, rows.first, rows.last);
        if (left > 0 || right < screen_cols - 1) {
            RowCompare inside(next, shown, view_rows, scrolled_in, left, right);
            search_shifts(inside, best);
        }
    }
    return best;
}

// Before a scroll, sets the background the lines scrolled in take to the one most of their
// blanks in the next frame have, so that those need not be sent again.
void set_scroll_background(const ScreenFrame& next, const Scroll& scroll, TerminalState& shown,
                           std::string& out) {
    if (shown.traits.colours == ColourProfile::monochrome) {
        return;
    }
    int n = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    int top = scroll.lines > 0 ? scroll.bottom - n + 1 : scroll.top;
    std::array<int, 8> blanks{};
    for (int y = top; y < top + n; ++y) {
        const uint16_t* r = row_of(next.cells, y);
        for (int x = scroll.left; x <= scroll.right; ++x) {
            auto code = static_cast<uint8_t>(r[x] & 0xFF);
            if ((code == ' ' || code == 0) && (r[x] & 0x8000) == 0) {
                ++blanks[static_cast<size_t>((r[x] >> 12) & 7)];
            }
        }
    }
    auto most = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
    if (most != shown.pen.bg && blanks[static_cast<size_t>(most)] > 8) {
        // The background alone: the foreground of a blank line does not show, and the one the
        // pen has may serve the text drawn next.
        Look blank = look_of(static_cast<uint16_t>((most << 4 | 7) << 8 | ' '), shown.traits);
        blank.carried_fg = shown.pen.fg;
        blank.carried_bold = shown.pen.bold;
        append_sgr(erase_look(blank, shown.traits), shown.traits.colours, shown.pen, out);
    } else if (!shown.traits.erase_keeps_foreground) {
        Look as_it_stands{};
        as_it_stands.pen = shown.pen;
        append_sgr(erase_look(as_it_stands, shown.traits), shown.traits.colours, shown.pen, out);
    }
}

namespace {

// Scrolls the rectangle of `scroll`: its margins set in the mode that allows them, its rows as
// the region, SU or SD, and the margins and the mode back at once (with the margins mode on,
// CSI s sets margins where other programs save the cursor). The region stays as for a scroll of
// whole rows; each of DECSLRM and DECSTBM homes the cursor.
void apply_rectangle_scroll(const Scroll& scroll, uint16_t scrolled_in, TerminalState& shown,
                            std::string& out) {
    out += "\x1b[?69h\x1b[";
    append_number(out, scroll.left + 1);
    out += ';';
    append_number(out, scroll.right + 1);
    out += 's';
    if (shown.region_top != scroll.top || shown.region_bottom != scroll.bottom) {
        out += "\x1b[";
        append_number(out, scroll.top + 1);
        out += ';';
        append_number(out, scroll.bottom + 1);
        out += 'r';
        shown.region_top = scroll.top;
        shown.region_bottom = scroll.bottom;
    }
    int n = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    Sequence shift;
    shift.add_csi(n, scroll.lines > 0 ? 'S' : 'T');
    out.append(shift.text.data(), static_cast<size_t>(shift.size));
    out += "\x1b[s\x1b[?69l";
    shown.cursor_x = 0;
    shown.cursor_y = 0;
    auto width = static_cast<size_t>(scroll.right - scroll.left + 1);
    uint16_t* cells = shown.cells.data();
    auto at = [cells, &scroll](int y) {
        return cells + static_cast<std::ptrdiff_t>(y) * screen_cols + scroll.left;
    };
    if (scroll.lines > 0) {
        for (int y = scroll.top; y <= scroll.bottom; ++y) {
            if (y + n <= scroll.bottom) {
                std::memcpy(at(y), at(y + n), width * sizeof(uint16_t));
            } else {
                std::fill(at(y), at(y) + width, scrolled_in);
            }
        }
    } else {
        for (int y = scroll.bottom; y >= scroll.top; --y) {
            if (y - n >= scroll.top) {
                std::memcpy(at(y), at(y - n), width * sizeof(uint16_t));
            } else {
                std::fill(at(y), at(y) + width, scrolled_in);
            }
        }
    }
}

} // namespace

// Scrolls the rows of `scroll` on the terminal and in what `shown` knows of it.
void apply_scroll(const Scroll& scroll, uint16_t scrolled_in, TerminalState& shown,
                  std::string& out) {
    if (is_rectangle(scroll)) {
        apply_rectangle_scroll(scroll, scrolled_in, shown, out);
        return;
    }
    Sequence region;
    bool kept = shown.region_top == scroll.top && shown.region_bottom == scroll.bottom;
    if (!kept) {
        region.add("\x1b[");
        region.add_number(scroll.top + 1);
        region.add(';');
        region.add_number(scroll.bottom + 1);
        region.add('r');
        shown.region_top = scroll.top;
        shown.region_bottom = scroll.bottom;
        // Setting the scroll region homes the cursor; SU and SD leave it where it is.
        shown.cursor_x = 0;
        shown.cursor_y = 0;
    }
    int n = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    region.add_csi(n, scroll.lines > 0 ? 'S' : 'T');
    out.append(region.text.data(), static_cast<size_t>(region.size));
    uint16_t* cells = shown.cells.data();
    auto row = [cells](int y) { return cells + static_cast<std::ptrdiff_t>(y) * screen_cols; };
    int height = scroll.bottom - scroll.top + 1;
    auto moved = static_cast<size_t>((height - n) * screen_cols) * sizeof(uint16_t);
    if (scroll.lines > 0) {
        std::memmove(row(scroll.top), row(scroll.top + n), moved);
        std::fill(row(scroll.bottom - n + 1), row(scroll.bottom + 1), scrolled_in);
    } else {
        std::memmove(row(scroll.top + n), row(scroll.top), moved);
        std::fill(row(scroll.top), row(scroll.top + n), scrolled_in);
    }
}

} // namespace platform::rendering
