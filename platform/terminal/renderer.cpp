#include "platform/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/terminal/cp437.h"

namespace platform {
namespace {

constexpr std::array<uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr Pen default_pen = {
    .fg = -1, .bg = -1, .bold = false, .underline = false, .reverse = false, .blink = false};

// The most cells re-sent in place of a cursor move: a move costs at most eight bytes.
constexpr int longest_move = 8;

// The DEC line-drawing letter that shows exactly the glyph of CP437 `code` in UTF-8 too (the
// single lines, the medium shade and the signs of the set); 0 where there is none.
constexpr char faithful_dec_letter(uint8_t code) {
    switch (code) {
    case 0xC4:
        return 'q';
    case 0xB3:
        return 'x';
    case 0xDA:
        return 'l';
    case 0xBF:
        return 'k';
    case 0xC0:
        return 'm';
    case 0xD9:
        return 'j';
    case 0xC3:
        return 't';
    case 0xB4:
        return 'u';
    case 0xC2:
        return 'w';
    case 0xC1:
        return 'v';
    case 0xC5:
        return 'n';
    case 0xB1:
        return 'a';
    case 0xF8:
        return 'f';
    case 0xF1:
        return 'g';
    case 0xE3:
        return '{';
    case 0x9C:
        return '}';
    case 0xFA:
        return '~';
    default:
        return 0;
    }
}

// How one cell looks on the terminal. Two cells with equal looks cannot be told apart, so a
// cell whose look did not change is not sent.
struct Look {
    uint16_t glyph; // UTF-8: the CP437 code (0 as 32); otherwise the byte, 0x100 for DEC
    char dec;       // UTF-8: the DEC letter that draws the same glyph in one byte, or 0
    Pen pen;        // for a blank: the foreground and bold are -1 and false, they do not show
    bool blank;     // a space: its foreground does not show (an underline would)
    // A blank's own foreground and bold: set along with an SGR that goes out anyway, so the
    // text after the blank is likely to need none. Not part of the look.
    int8_t carried_fg;
    bool carried_bold;
    bool operator==(const Look& other) const {
        return glyph == other.glyph && pen == other.pen && blank == other.blank;
    }
};

// Without colour, what the colour screen tells apart stays apart:
// - a foreground equal to its background (0x00, 0x77...) shows nothing;
// - the accent backgrounds (green, cyan, red, magenta, brown), where bars, fields and boxes
//   stand out, and black on light grey (the monochrome adapter's own reverse) are reverse video;
//   the surfaces (black, blue, light grey) are normal video, so a frame is never underlined;
// - a bright foreground (9-15) is bold; dark grey is normal;
// - blue on black is underlined, as on the monochrome adapter; blink stays blink.
void apply_monochrome_rule(uint8_t attribute, Look& look) {
    int fg = attribute & 15;
    int bg = (attribute >> 4) & 7;
    if (fg == bg) {
        look.glyph = ' ';
        look.dec = '\0';
        look.blank = true;
        look.pen.blink = false;
        return;
    }
    look.pen.reverse = (bg >= 2 && bg <= 6) || (bg == 7 && (fg & 7) == 0);
    look.pen.underline = bg == 0 && (fg & 7) == 1;
    look.pen.bold = fg > 8 && !(look.blank && !look.pen.underline);
}

Look look_of(uint16_t cell, const TerminalTraits& traits) {
    auto code = static_cast<uint8_t>(cell & 0xFF);
    auto attribute = static_cast<uint8_t>(cell >> 8);
    Look look{};
    if (traits.utf8) {
        look.glyph = code == 0 ? uint16_t{' '} : code;
        look.blank = look.glyph == ' ';
        look.dec = traits.dec_line_drawing ? faithful_dec_letter(code) : '\0';
    } else {
        FallbackGlyph g = cp437_fallback(code);
        look.glyph =
            static_cast<uint16_t>(static_cast<uint8_t>(g.byte) | (g.dec_graphics ? 0x100 : 0));
        look.blank = look.glyph == ' ';
    }
    look.pen = default_pen;
    look.pen.blink = (attribute & 0x80) != 0;
    if (traits.colours == ColourProfile::monochrome) {
        apply_monochrome_rule(attribute, look);
        return look;
    }
    look.pen.bg = static_cast<int8_t>((attribute >> 4) & 7);
    look.carried_fg = static_cast<int8_t>(attribute & 15);
    if (traits.colours == ColourProfile::eight_bold) {
        look.carried_bold = (attribute & 0x08) != 0;
        look.carried_fg = static_cast<int8_t>(attribute & 7);
    }
    if (!look.blank) {
        look.pen.fg = look.carried_fg;
        look.pen.bold = look.carried_bold;
    }
    return look;
}

bool dec_of(const Look& look) { return (look.glyph & 0x100) != 0; }

// A printable ASCII byte that means something else in the DEC line-drawing set.
bool is_dec_letter(uint16_t glyph) { return glyph >= 0x5F && glyph < 0x7F; }

// Whether sending `look` needs a charset switch from `dec_graphics`: bytes 0x20-0x5E mean the
// same in both sets, and in UTF-8 so does everything beyond ASCII.
bool needs_switch(const Look& look, bool utf8, bool dec_graphics) {
    if (utf8) {
        return dec_graphics && is_dec_letter(look.glyph);
    }
    if (dec_of(look)) {
        return !dec_graphics;
    }
    return dec_graphics && look.glyph >= 0x5F;
}

// Whether `look` can go out in the pen and charset as they stand.
bool fits_pen(const Look& look, const Pen& pen, bool utf8, bool dec_graphics) {
    const Pen& p = look.pen;
    if (p.bg != pen.bg || p.blink != pen.blink || p.underline != pen.underline ||
        p.reverse != pen.reverse) {
        return false;
    }
    if (!look.blank && (p.fg != pen.fg || p.bold != pen.bold)) {
        return false;
    }
    return !needs_switch(look, utf8, dec_graphics);
}

// The bytes of the glyph alone, in the charset as it stands.
int glyph_bytes(const Look& look, bool utf8, bool dec_graphics) {
    if (!utf8 || (dec_graphics && look.dec != '\0') || (look.glyph >= 0x20 && look.glyph < 0x7F)) {
        return 1;
    }
    char buffer[4];
    return cp437_to_utf8(static_cast<uint8_t>(look.glyph), buffer);
}

int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// The bytes of "ESC [ n final" with n left out where it is 1.
int csi_bytes(int n) { return n == 1 ? 3 : 3 + digits(n); }

// A short sequence built on the stack: the cursor moves.
struct Sequence {
    std::array<char, 32> text;
    int size = 0;
    void add(char c) { text[static_cast<size_t>(size++)] = c; }
    void add(const char* s) {
        while (*s != '\0') {
            add(*s++);
        }
    }
    void add_number(int n) {
        auto result = std::to_chars(&text[static_cast<size_t>(size)], text.data() + text.size(), n);
        size = static_cast<int>(result.ptr - text.data());
    }
    // "ESC [ n final", with n left out where it is 1 (the default).
    void add_csi(int n, char final) {
        add("\x1b[");
        if (n != 1) {
            add_number(n);
        }
        add(final);
    }
    void append(const Sequence& other) {
        for (int i = 0; i < other.size; ++i) {
            add(other.text[static_cast<size_t>(i)]);
        }
    }
};

void append_number(std::string& out, int n) {
    char buffer[12];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

struct SgrParams {
    std::string text;
    void add(int n) {
        if (!text.empty()) {
            text += ';';
        }
        append_number(text, n);
    }
    // `on` or `off` where the pen's flag differs from `want`, which the pen then takes.
    void set_flag(bool want, bool& have, int on, int off) {
        if (want != have) {
            add(want ? on : off);
            have = want;
        }
    }
    void add_rgb(int introducer, uint32_t rgb) {
        add(introducer);
        add(2);
        add(static_cast<int>(rgb >> 16));
        add(static_cast<int>((rgb >> 8) & 0xFF));
        add(static_cast<int>(rgb & 0xFF));
    }
};

// Sets the pen for `look`, sending only the parameters that change.
void append_sgr(const Look& look, ColourProfile colours, Pen& pen, std::string& out) {
    if (!look.blank && look.pen == pen) {
        return;
    }
    bool fg_shows = !look.blank;
    if (look.blank && colours != ColourProfile::monochrome) {
        bool changes = look.pen.bg != pen.bg || look.pen.blink != pen.blink;
        if (!changes) {
            return;
        }
        Look carried = look;
        carried.pen.fg = look.carried_fg;
        carried.pen.bold = look.carried_bold;
        carried.blank = false;
        append_sgr(carried, colours, pen, out);
        return;
    }
    const Pen& want = look.pen;
    SgrParams params;
    bool bold_matters =
        colours == ColourProfile::monochrome || colours == ColourProfile::eight_bold;
    if (bold_matters && (fg_shows || want.underline)) {
        params.set_flag(want.bold, pen.bold, 1, 22);
    }
    params.set_flag(want.underline, pen.underline, 4, 24);
    params.set_flag(want.reverse, pen.reverse, 7, 27);
    params.set_flag(want.blink, pen.blink, 5, 25);
    if (fg_shows && want.fg != pen.fg && want.fg >= 0) {
        if (colours == ColourProfile::true_colour) {
            params.add_rgb(38, vga_palette[static_cast<uint8_t>(want.fg)]);
        } else if (want.fg < 8) {
            params.add(30 + ansi_index(want.fg));
        } else {
            params.add(90 + ansi_index(want.fg - 8));
        }
        pen.fg = want.fg;
    }
    if (want.bg != pen.bg && want.bg >= 0) {
        if (colours == ColourProfile::true_colour) {
            params.add_rgb(48, vga_palette[static_cast<uint8_t>(want.bg)]);
        } else {
            params.add(40 + ansi_index(want.bg));
        }
        pen.bg = want.bg;
    }
    if (!params.text.empty()) {
        out += "\x1b[";
        out += params.text;
        out += 'm';
    }
}

// Whether the run of text at the end of `out` (the bytes since the last control byte) holds a
// character beyond ASCII; `before` tells for the bytes sent before `out`.
bool utf8_in_run(const std::string& out, bool before) {
    for (size_t i = out.size(); i-- > 0;) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x20) {
            return false;
        }
        if (b >= 0x80) {
            return true;
        }
    }
    return before;
}

// Sends the glyph of `look`; `to_dec` asks for the DEC set where the glyph is in it (UTF-8).
void append_glyph(const Look& look, bool utf8, bool to_dec, TerminalState& shown,
                  std::string& out) {
    if (utf8) {
        if (look.dec != '\0' && (shown.dec_graphics || to_dec)) {
            if (!shown.dec_graphics || utf8_in_run(out, shown.after_utf8)) {
                out += "\x1b(0"; // also where it breaks a run of text that began in UTF-8
                shown.dec_graphics = true;
            }
            out += look.dec;
            return;
        }
        if (look.glyph >= 0x20 && look.glyph < 0x7F) {
            if (shown.dec_graphics && is_dec_letter(look.glyph)) {
                out += "\x1b(B";
                shown.dec_graphics = false;
            }
            out += static_cast<char>(look.glyph);
            return;
        }
        char buffer[4];
        int n = cp437_to_utf8(static_cast<uint8_t>(look.glyph), buffer);
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    if (needs_switch(look, false, shown.dec_graphics)) {
        shown.dec_graphics = !shown.dec_graphics;
        out += shown.dec_graphics ? "\x1b(0" : "\x1b(B";
    }
    out += static_cast<char>(look.glyph & 0xFF);
}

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

struct Pencil { // the pen and charset a move's re-sent cells must fit
    const Pen& pen;
    bool utf8;
    bool dec_graphics;
};

// Cells `from` up to `x` of `row` as bytes, or -1 where one of them would need another pen or
// charset, or there are too many to pay.
int resend_bytes(const Row* row, const Pencil& pencil, int from, int x) {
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
void horizontal(int from, int x, const Row* row, const Pencil& pencil, bool absolute_ok,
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

// The cheapest way from row cy to row y, the column kept.
Sequence vertical_move(int cy, int y) {
    Sequence vertical;
    int dy = y - cy;
    if (dy > 0 && dy <= 3) {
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

// The cheapest way from the cursor at (cx, cy) (-1: not known) to (x, y), in the bytes the
// terminal takes for granted: CUP, or a vertical move (LF, RI, CUD, CUU, VPA) with CR, BS,
// CUF, CUB, CHA or the cells re-sent. LF never scrolls: it only goes down to a row below.
// Where the column is not known (after the last one) the row is, and CR comes first.
Move plan_move(int cx, int cy, int x, int y, const Row* row, const Pencil& pencil) {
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
    Sequence vertical = vertical_move(cy, y);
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

Pencil pencil_of(const TerminalState& shown) {
    return {.pen = shown.pen, .utf8 = shown.traits.utf8, .dec_graphics = shown.dec_graphics};
}

void go_to(int x, int y, const Row* row, TerminalState& shown, std::string& out) {
    if (shown.cursor_x == x && shown.cursor_y == y) {
        return;
    }
    Move move = plan_move(shown.cursor_x, shown.cursor_y, x, y, row, pencil_of(shown));
    out.append(move.moves.text.data(), static_cast<size_t>(move.moves.size));
    if (move.resend_from >= 0) {
        for (int i = move.resend_from; i < x; ++i) {
            append_glyph(row->look(i), shown.traits.utf8, false, shown, out);
        }
    }
    shown.cursor_x = x;
    shown.cursor_y = y;
}

// Where the cursor stands after a cell at x was written: after the last column the terminal's
// idea differs (wrap pending, or not), so the column is set afresh before the next cell.
int column_after(int x, int view_columns) { return x + 1 >= view_columns ? -1 : x + 1; }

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
int move_cost(const Row& row, int y, int from, int to, const Pencil& pencil) {
    if (to < 0 || from == to) {
        return 0;
    }
    return plan_move(from, y, to, y, &row, pencil).bytes;
}

// Whether the blank cell at x, and the changed ones after it in the same look, go out cheaper
// as an erase (EL or ECH) than as spaces; if so sends it and returns the first column after
// the erased cells, else returns -1. The cursor stands at x, the pen not yet set.
int try_erase(const Row& row, int x, int y, TerminalState& shown, std::string& out) {
    const TerminalTraits& traits = shown.traits;
    const Look& want = row.look(x);
    if (!traits.background_colour_erase || !want.blank || want.pen.blink || want.pen.underline ||
        want.pen.reverse || (want.pen.bg < 0 && traits.colours != ColourProfile::monochrome)) {
        return -1;
    }
    int end = x;
    int last = x;
    while (end < row.columns && row.look(end) == want) {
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
    Look sgr_probe = want;
    std::string ignored;
    append_sgr(sgr_probe, traits.colours, pen, ignored);
    Pencil pencil{.pen = pen, .utf8 = traits.utf8, .dec_graphics = shown.dec_graphics};
    int written = count;
    if (traits.repeat_character && count > 1) {
        written = std::min(written, 1 + csi_bytes(count - 1));
    }
    written += move_cost(row, y, column_after(last, row.columns), after, pencil);
    erase += move_cost(row, y, x, after, pencil);
    if (erase >= written) {
        return -1;
    }
    append_sgr(want, traits.colours, shown.pen, out);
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
        } else if (is_dec_letter(look.glyph)) {
            cost += 3;
            break;
        }
    }
    return saved > cost;
}

Layout choose_layout(const ScreenFrame& next, const TerminalTraits& traits) {
    if (traits.columns >= screen_cols && traits.rows >= screen_rows) {
        return Layout::screen;
    }
    Look blank = look_of(blank_cell, traits);
    for (int y = 0; y < screen_rows; ++y) {
        for (int x = 0; x < screen_cols; ++x) {
            if (x < traits.columns && y < traits.rows) {
                continue;
            }
            if (!(look_of(next.cells[static_cast<size_t>(y * screen_cols + x)], traits) == blank)) {
                return Layout::notice;
            }
        }
    }
    return Layout::screen;
}

// Clears the terminal. On a colour screen the clear leaves the black of a blank cell (not the
// terminal's own background, which may be white) where the terminal erases with the current
// background; where it does not, every cell is drawn. `black` false: the terminal's defaults
// (the notice, and the monochrome screen, whose blanks are the default rendition).
void clear_terminal(const TerminalTraits& traits, bool black, TerminalState& shown,
                    std::string& out) {
    shown.pen = default_pen;
    black = black && traits.colours != ColourProfile::monochrome;
    if (black && traits.background_colour_erase) {
        out += traits.colours == ColourProfile::true_colour ? "\x1b[0;48;2;0;0;0m" : "\x1b[0;40m";
        shown.pen.bg = 0;
    } else {
        out += "\x1b[0m";
    }
    if (shown.dec_graphics) {
        out += "\x1b(B";
        shown.dec_graphics = false;
    }
    out += "\x1b[2J";
    shown.cells = blank_buffer();
    shown.cells_unknown = black && !traits.background_colour_erase;
    shown.cursor_x = -1;
    shown.cursor_y = -1;
}

const uint16_t* row_of(const TextBuffer& cells, int y) {
    return &cells[static_cast<size_t>(y * screen_cols)];
}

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

// The rows [top, bottom] the terminal is to scroll by `lines` (positive: up).
struct Scroll {
    int top = 0;
    int bottom = -1;
    int lines = 0;
    int gain = 0; // cells no longer to be sent, less what the scroll costs
};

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

// How rows of the next frame compare with the shown ones, for finding a scroll; counts of cells
// are worked out when first needed.
class RowCompare {
public:
    RowCompare(const ScreenFrame& next, const TerminalState& shown, int view_rows,
               uint16_t scrolled_in)
        : next_(next), shown_(shown), view_rows_(view_rows) {
        scrolled_in_row_.fill(scrolled_in);
        stay_.fill(-1);
        for (int y = 0; y < view_rows; ++y) {
            auto i = static_cast<size_t>(y);
            next_hash_[i] = row_hash(row_of(next.cells, y));
            shown_hash_[i] = row_hash(row_of(shown.cells, y));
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

    // Whether row y of the next frame is row `from` of the shown one.
    bool same(int y, int from) const {
        return next_hash_[static_cast<size_t>(y)] == shown_hash_[static_cast<size_t>(from)] &&
               std::memcmp(row_of(next_.cells, y), row_of(shown_.cells, from),
                           screen_cols * sizeof(uint16_t)) == 0;
    }
    // The cells of row y that differ from the shown row `from`.
    int differing(int y, int from) {
        if (from == y) {
            int& stay = stay_[static_cast<size_t>(y)];
            if (stay < 0) {
                stay = cells_differing(row_of(next_.cells, y), row_of(shown_.cells, y));
            }
            return stay;
        }
        return same(y, from) ? 0
                             : cells_differing(row_of(next_.cells, y), row_of(shown_.cells, from));
    }
    // What row y costs as a line scrolled in, over what it costs where it is.
    int fresh(int y) {
        return cells_differing(row_of(next_.cells, y), scrolled_in_row_.data()) - differing(y, y);
    }

    int first = -1; // the changed rows
    int last = -1;
    int changed = 0;

private:
    const ScreenFrame& next_;
    const TerminalState& shown_;
    int view_rows_;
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
    constexpr int overhead = 14; // DECSTBM, SU or SD, DECSTBM again: in cells, as near as can be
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
    int cost = overhead;
    for (int y = in_top; y < in_top + n; ++y) {
        cost += rows.fresh(y);
    }
    if (sum - cost > best.gain) {
        best = {.top = std::min(top, in_top),
                .bottom = std::max(bottom, in_top + n - 1),
                .lines = lines,
                .gain = sum - cost};
    }
}

// The scroll of a block of rows that saves most, where rows of the shown picture come back
// shifted in the next one (a list scrolling in its box, windows moving): rows that match after
// the shift are not sent, the lines scrolled in are.
Scroll find_scroll(const ScreenFrame& next, const TerminalState& shown, int view_rows,
                   uint16_t scrolled_in) {
    constexpr int most_lines = 3;
    Scroll best;
    RowCompare rows(next, shown, view_rows, scrolled_in);
    if (rows.changed < 3) {
        return best;
    }
    for (int lines = -most_lines; lines <= most_lines; ++lines) {
        std::array<int, screen_rows> gain{};
        if (lines != 0 && shifted_gains(rows, lines, gain)) {
            best_block(rows, gain, lines, best);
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
        for (int x = 0; x < screen_cols; ++x) {
            auto code = static_cast<uint8_t>(r[x] & 0xFF);
            if ((code == ' ' || code == 0) && (r[x] & 0x8000) == 0) {
                ++blanks[static_cast<size_t>((r[x] >> 12) & 7)];
            }
        }
    }
    auto most = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
    if (most != shown.pen.bg && blanks[static_cast<size_t>(most)] > 8) {
        Look blank = look_of(static_cast<uint16_t>((most << 4 | 7) << 8 | ' '), shown.traits);
        append_sgr(blank, shown.traits.colours, shown.pen, out);
    }
}

// Scrolls the rows of `scroll` on the terminal and in what `shown` knows of it.
void apply_scroll(const Scroll& scroll, uint16_t scrolled_in, TerminalState& shown,
                  std::string& out) {
    Sequence region;
    region.add("\x1b[");
    region.add_number(scroll.top + 1);
    region.add(';');
    region.add_number(scroll.bottom + 1);
    region.add('r');
    int n = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    region.add_csi(n, scroll.lines > 0 ? 'S' : 'T');
    region.add("\x1b[r");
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
    // Setting the scroll region homes the cursor.
    shown.cursor_x = 0;
    shown.cursor_y = 0;
}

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
            append_sgr(look, traits.colours, shown.pen, out);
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

void draw_cells(const ScreenFrame& next, TerminalState& shown, std::string& out) {
    const TerminalTraits& traits = shown.traits;
    int view_columns = std::min(traits.columns, screen_cols);
    int view_rows = std::min(traits.rows, screen_rows);
    // A scroll moves whole terminal rows: only where they are the emulated screen's.
    if (traits.scroll_regions && traits.background_colour_erase && !shown.cells_unknown &&
        traits.columns == screen_cols && scrolled_in_cell(shown) != 0) {
        Scroll scroll = find_scroll(next, shown, view_rows, scrolled_in_cell(shown));
        if (scroll.lines != 0) {
            set_scroll_background(next, scroll, shown, out);
            apply_scroll(scroll, scrolled_in_cell(shown), shown, out);
        }
    }
    for (int y = 0; y < view_rows; ++y) {
        const auto row = static_cast<size_t>(y * screen_cols);
        if (shown.cells_unknown ||
            std::memcmp(&next.cells[row], &shown.cells[row],
                        static_cast<size_t>(view_columns) * sizeof next.cells[0]) != 0) {
            draw_row(next, y, view_columns, shown, out);
        }
    }
}

void append_notice(int columns, int rows, std::string& out) {
    std::vector<std::string> lines = small_terminal_notice_lines(columns, rows);
    for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(rows); ++i) {
        out += "\x1b[";
        if (i > 0) {
            append_number(out, static_cast<int>(i) + 1);
        }
        out += 'H';
        out += lines[i];
    }
}

void place_cursor(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown,
                  std::string& out) {
    const HardwareCursor& c = next.cursor;
    bool show = shown.layout == Layout::screen && c.visible && c.x >= 0 && c.y >= 0 &&
                c.x < std::min(traits.columns, screen_cols) &&
                c.y < std::min(traits.rows, screen_rows);
    if (show) {
        go_to(c.x, c.y, nullptr, shown, out);
        if (!shown.cursor_visible) {
            out += "\x1b[?25h";
            shown.cursor_visible = true;
        }
    } else if (shown.cursor_visible) {
        out += "\x1b[?25l";
        shown.cursor_visible = false;
    }
}

} // namespace

uint32_t vga_rgb(int pc_colour) { return vga_palette[static_cast<size_t>(pc_colour & 15)]; }

int ansi_index(int pc_colour) {
    return (pc_colour & 2) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2);
}

TerminalState unknown_terminal() {
    return {.valid = false,
            .traits = {},
            .layout = Layout::screen,
            .cells = blank_buffer(),
            .cells_unknown = false,
            .pen = default_pen,
            .dec_graphics = false,
            .after_utf8 = false,
            .cursor_x = -1,
            .cursor_y = -1,
            .cursor_visible = false};
}

std::string small_terminal_notice(int columns, int rows) {
    std::string text = "Terminal too small: needs 80 x 25, has ";
    append_number(text, columns);
    text += " x ";
    append_number(text, rows);
    return text;
}

std::vector<std::string> small_terminal_notice_lines(int columns, int rows) {
    std::string size;
    append_number(size, columns);
    size += " x ";
    append_number(size, rows);
    // Broken only between these parts, each cut to the width if it must be.
    const std::string parts[] = {"Terminal too small:", "needs 80 x 25,", "has " + size};
    std::vector<std::string> lines;
    for (const std::string& part : parts) {
        if (!lines.empty() &&
            lines.back().size() + 1 + part.size() <= static_cast<size_t>(columns)) {
            lines.back() += ' ';
            lines.back() += part;
        } else {
            lines.push_back(part.substr(0, static_cast<size_t>(std::max(columns, 0))));
        }
    }
    return lines;
}

void render(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown,
            std::string& out) {
    Layout layout = choose_layout(next, traits);
    bool redraw = !shown.valid || !(shown.traits == traits) || shown.layout != layout;
    if (redraw) {
        clear_terminal(traits, layout == Layout::screen, shown, out);
    }
    shown.valid = true;
    shown.traits = traits;
    shown.layout = layout;
    if (layout == Layout::notice) {
        if (redraw && traits.columns > 0 && traits.rows > 0) {
            append_notice(traits.columns, traits.rows, out);
        }
        place_cursor(next, traits, shown, out);
        return;
    }
    size_t before = out.size();
    draw_cells(next, shown, out);
    shown.cells = next.cells;
    shown.cells_unknown = false;
    place_cursor(next, traits, shown, out);
    if (out.size() > before) {
        shown.after_utf8 = utf8_in_run(out, shown.after_utf8);
    }
}

} // namespace platform
