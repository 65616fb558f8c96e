#include "platform/terminal/render/row_painter.h"

#include <algorithm>

#include "platform/terminal/render/cursor_moves.h"
#include "platform/terminal/render/look.h"
#include "platform/terminal/render/sequences.h"

namespace platform::rendering {
namespace {

// The blank at x as its SGR should set it. A blank shows no foreground, so the one its SGR sets
// is chosen for what follows: the next glyph's, where that glyph takes the same background and
// so needs no SGR of its own; otherwise the pen's own, so that no colour goes out that nothing
// shows.
Look blank_for_what_follows(const Row& row, int x, const Pen& pen) {
    Look blank = row.look(x);
    blank.carried_fg = pen.fg;
    blank.carried_bold = pen.bold;
    for (int i = x + 1; i < row.columns; ++i) {
        if (!row.changed[static_cast<size_t>(i)]) {
            continue;
        }
        const Look& next = row.look(i);
        Pen p = next.pen;
        bool same_ground = p.bg == blank.pen.bg && p.blink == blank.pen.blink &&
                           p.underline == blank.pen.underline && p.reverse == blank.pen.reverse;
        if (!same_ground) {
            break;
        }
        if (!next.blank) {
            blank.carried_fg = p.fg;
            blank.carried_bold = p.bold;
            break;
        }
    }
    return blank;
}

// The look at x as its SGR should set it (a blank that keeps the pen's background and blink
// needs no SGR, nor the search for what follows).
Look look_to_send(const Row& row, int x, const Pen& pen) {
    const Look& look = row.look(x);
    bool sgr_for_blank = look.blank && (look.pen.bg != pen.bg || look.pen.blink != pen.blink);
    return sgr_for_blank ? blank_for_what_follows(row, x, pen) : look;
}

// Whether the blank cell at x, and the changed ones after it in the same look, go out cheaper
// as an erase (EL or ECH) than as spaces; if so sends it and returns the first column after
// the erased cells, else returns -1. The cursor stands at x, the pen not yet set.
int try_erase(const Row& row, int x, int y, TerminalState& shown, std::string& out) {
    const TerminalTraits& traits = shown.traits;
    const Look want = look_to_send(row, x, shown.pen);
    const Look sent = erase_look(want, traits);
    if (!traits.background_colour_erase || !want.blank || want.pen.blink || want.pen.underline ||
        want.pen.reverse || (want.pen.bg < 0 && traits.colours != ColourProfile::monochrome)) {
        return -1;
    }
    int end = x;
    int last = x;
    while (end < row.columns && row.look(end) == want) { // the carried colour is no part of it
        if (row.changed[static_cast<size_t>(end)]) {
            last = end;
        }
        ++end;
    }
    int count = last - x + 1;
    bool line = end == row.columns && row.columns == traits.columns;
    int erase = line ? 3 : traits.erase_characters ? csi_bytes(count) : 1 << 20;
    int after = next_changed(row, end);
    Pen pen = shown.pen;
    Look sgr_probe = sent;
    std::string ignored;
    append_sgr(sgr_probe, traits.colours, pen, ignored);
    ResendPen pencil{.pen = pen,
                     .utf8 = traits.utf8,
                     .dec_graphics = shown.dec_graphics,
                     .region_top = shown.region_top,
                     .region_bottom = shown.region_bottom};
    int written = count;
    if (traits.repeat_character && count > 1) {
        written = std::min(written, 1 + csi_bytes(count - 1));
    }
    written += move_cost(row, y, column_after(last, row.columns), after, pencil);
    erase += move_cost(row, y, x, after, pencil);
    if (erase >= written) {
        return -1;
    }
    append_sgr(sent, traits.colours, shown.pen, out);
    if (line) {
        out += "\x1b[K";
    } else {
        Sequence ech;
        ech.add_csi(count, 'X');
        out.append(ech.text.data(), static_cast<size_t>(ech.size));
    }
    return last + 1;
}

// After the glyph at x went out: where the changed cells after it in the same look go cheaper
// as REP, sends it and returns the column after them; else -1. A glyph beyond ASCII is repeated
// only where the terminal repeats those too.
int try_repeat(const Row& row, int x, TerminalState& shown, std::string& out) {
    const Look& want = row.look(x);
    int bytes = glyph_bytes(want, shown.traits.utf8, shown.dec_graphics);
    if (!shown.traits.repeat_character || (bytes != 1 && !shown.traits.repeat_beyond_ascii)) {
        return -1;
    }
    int last = -1;
    for (int i = x + 1; i < row.columns && row.look(i) == want; ++i) {
        if (row.changed[static_cast<size_t>(i)]) {
            last = i;
        }
    }
    if (last < 0) {
        return -1;
    }
    int count = last - x;
    if (csi_bytes(count) >= count * bytes) {
        return -1;
    }
    Sequence rep;
    rep.add_csi(count, 'b');
    out.append(rep.text.data(), static_cast<size_t>(rep.size));
    return last + 1;
}

// Whether switching G0 to the DEC set for the line glyph at x pays, in UTF-8: each glyph sent
// from it saves two bytes (more where REP can repeat it), against the switch there and, when a
// letter follows on the row, the switch back.
bool dec_pays(const Row& row, int x) {
    int saved = 0;
    int cost = 3;
    for (int i = x; i < row.columns; ++i) {
        if (!row.changed[static_cast<size_t>(i)]) {
            continue;
        }
        const Look& look = row.look(i);
        if (look.dec != '\0') {
            saved += 2;
        } else if (is_dec_letter(look)) {
            cost += 3;
            break;
        }
    }
    return saved > cost;
}

} // namespace

void draw_row(const ScreenFrame& next, int y, int view_columns, TerminalState& shown,
              std::string& out) {
    const TerminalTraits& traits = shown.traits;
    const uint16_t* want = row_of(next.cells, y);
    const uint16_t* have = row_of(shown.cells, y);
    Row row{.cells = want, .traits = &traits, .columns = view_columns, .changed = {}, .looks = {}};
    for (int x = 0; x < view_columns; ++x) {
        // In colour a change of background or blink always shows; only other changes need
        // the old cell's look to tell.
        bool differs = shown.cells_unknown || want[x] != have[x];
        if (differs && !shown.cells_unknown &&
            (traits.colours == ColourProfile::monochrome || ((want[x] ^ have[x]) & 0xF000) == 0)) {
            differs = !(row.look(x) == look_of(have[x], traits));
        }
        row.changed[static_cast<size_t>(x)] = differs;
    }
    int x = next_changed(row, 0);
    while (x >= 0) {
        go_to(x, y, &row, shown, out);
        int after = try_erase(row, x, y, shown, out);
        if (after < 0) {
            const Look& look = row.look(x);
            append_sgr(look_to_send(row, x, shown.pen), traits.colours, shown.pen, out);
            bool to_dec =
                traits.utf8 && look.dec != '\0' && !shown.dec_graphics && dec_pays(row, x);
            append_glyph(look, traits.utf8, to_dec, shown, out);
            after = try_repeat(row, x, shown, out);
            after = after < 0 ? x + 1 : after;
            shown.cursor_x = column_after(after - 1, view_columns);
        }
        x = after < view_columns ? next_changed(row, after) : -1;
    }
}

} // namespace platform::rendering
