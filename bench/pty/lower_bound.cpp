#include "bench/pty/lower_bound.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace pty_bench {

namespace {

bool blank(const Cell& c) { return c.text == " "; }

// The fewest bytes a glyph can go out in: one where it is ASCII or in the DEC line set (the
// single lines, the shade, the signs), else its UTF-8.
int glyph_floor(const std::string& text) {
    static const std::string dec_set[] = {
        "\u2500", "\u2502", "\u250c", "\u2510", "\u2514", "\u2518", "\u251c", "\u2524", "\u252c",
        "\u2534", "\u253c", "\u2592", "\u00b0", "\u00b1", "\u03c0", "\u00a3", "\u00b7", "\u25c6"};
    if (text.size() == 1 ||
        std::find(std::begin(dec_set), std::end(dec_set), text) != std::end(dec_set)) {
        return 1;
    }
    return static_cast<int>(text.size());
}

class LowerBound {
public:
    LowerBound(const Screen& before, const Screen& after) : before_(before), after_(after) {}

    long bytes() {
        long bytes = 0;
        int rows = 0;
        for (int y = 0; y < term_rows; ++y) {
            long row = row_bytes(y);
            bytes += row;
            rows += row > 0 ? 1 : 0;
        }
        bytes += 4 * std::max<long>(0, static_cast<long>(pens_.size()) - 1);
        return bytes + std::max(0, rows - 1);
    }

private:
    const Cell& at(const Screen& s, int x, int y) const { return s.at(y, x); }

    // A changed cell no scroll can bring: no row of `before` has its look in its column.
    bool must_write(int x, int y) const {
        const Cell& want = at(after_, x, y);
        for (int from = 0; from < term_rows; ++from) {
            if (same_look(want, at(before_, x, from))) {
                return false;
            }
        }
        return true;
    }

    void add_pen(const Cell& c) {
        VTermColor fg = blank(c) ? VTermColor{} : c.fg;
        bool known = std::any_of(pens_.begin(), pens_.end(), [&](const auto& p) {
            return (blank(c) || vterm_color_is_equal(&p.first, &fg)) &&
                   vterm_color_is_equal(&p.second, &c.bg);
        });
        if (!known) {
            pens_.emplace_back(fg, c.bg);
        }
    }

    // The runs of cells of row y that must be written: each its first glyph and at most 3 more
    // (a REP; a blank run: 2 more, an erase), one byte to move over each gap between runs.
    long row_bytes(int y) {
        long bytes = 0;
        int last = -2;
        for (int x = 0; x < term_cols;) {
            if (!must_write(x, y)) {
                ++x;
                continue;
            }
            const Cell& c = at(after_, x, y);
            int length = 1;
            while (x + length < term_cols && must_write(x + length, y) &&
                   same_look(at(after_, x + length, y), c)) {
                ++length;
            }
            bytes += (last >= 0 && last != x - 1 ? 1 : 0) + (blank(c) ? 1 : glyph_floor(c.text)) +
                     std::min(length - 1, blank(c) ? 2 : 3);
            add_pen(c);
            last = x + length - 1;
            x += length;
        }
        return bytes;
    }

    const Screen& before_;
    const Screen& after_;
    std::vector<std::pair<VTermColor, VTermColor>> pens_;
};

} // namespace

long lower_bound(const Screen& before, const Screen& after) {
    return LowerBound(before, after).bytes();
}

} // namespace pty_bench
