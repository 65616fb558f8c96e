#include "platform/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// The longest a cursor move can be ("ESC [ 25 ; 80 H"): a gap that costs more to re-send never
// pays.
constexpr int longest_move = 8;

// How one cell looks on the terminal. Two cells with equal looks cannot be told apart, so a
// cell whose look did not change is not sent.
struct Look {
    uint16_t glyph; // UTF-8: the CP437 code (0 as 32); otherwise the byte, 0x100 for DEC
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

// Whether sending `look` needs a charset switch from `dec_graphics`: bytes 0x20-0x5E mean the
// same in both sets.
bool needs_switch(const Look& look, bool dec_graphics) {
    if (dec_of(look)) {
        return !dec_graphics;
    }
    return dec_graphics && look.glyph >= 0x5F;
}

// Whether `look` can go out in the pen and charset as they stand.
bool fits_pen(const Look& look, const Pen& pen, bool dec_graphics) {
    const Pen& p = look.pen;
    if (p.bg != pen.bg || p.blink != pen.blink || p.underline != pen.underline ||
        p.reverse != pen.reverse) {
        return false;
    }
    if (!look.blank && (p.fg != pen.fg || p.bold != pen.bold)) {
        return false;
    }
    return !needs_switch(look, dec_graphics);
}

int glyph_bytes(const Look& look, bool utf8) {
    if (!utf8) {
        return 1;
    }
    char buffer[4];
    return cp437_to_utf8(static_cast<uint8_t>(look.glyph), buffer);
}

void append_number(std::string& out, int n) {
    char buffer[12];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

// "ESC [ n final", with n left out where it is 1 (the default).
void append_csi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) {
        append_number(out, n);
    }
    out += final;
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

void append_glyph(const Look& look, bool utf8, TerminalState& shown, std::string& out) {
    if (utf8 && look.glyph >= 0x20 && look.glyph < 0x7F) {
        out += static_cast<char>(look.glyph);
        return;
    }
    if (utf8) {
        char buffer[4];
        int n = cp437_to_utf8(static_cast<uint8_t>(look.glyph), buffer);
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    if (needs_switch(look, shown.dec_graphics)) {
        shown.dec_graphics = !shown.dec_graphics;
        out += shown.dec_graphics ? "\x1b(0" : "\x1b(B";
    }
    out += static_cast<char>(look.glyph & 0xFF);
}

// The shortest sequence that moves the cursor from where `shown` has it to (x, y).
std::string cursor_move(const TerminalState& shown, int x, int y) {
    std::string best = "\x1b[";
    if (x != 0 || y != 0) {
        append_number(best, y + 1);
        if (x != 0) {
            best += ';';
            append_number(best, x + 1);
        }
    }
    best += 'H';
    if (shown.cursor_x < 0) {
        return best;
    }
    std::string vertical;
    int dy = y - shown.cursor_y;
    if (dy > 0) {
        append_csi(vertical, dy, 'B');
    } else if (dy < 0) {
        append_csi(vertical, -dy, 'A');
    }
    std::string horizontal;
    int dx = x - shown.cursor_x;
    if (dx != 0) {
        append_csi(horizontal, x + 1, 'G');
        std::string relative;
        append_csi(relative, dx > 0 ? dx : -dx, dx > 0 ? 'C' : 'D');
        if (relative.size() < horizontal.size()) {
            horizontal = relative;
        }
    }
    std::string combined = vertical + horizontal;
    return combined.size() < best.size() ? combined : best;
}

// The gap cells from the cursor up to column x of row y, if the cursor stands before x on that
// row and re-sending them (unchanged, in the current pen) costs fewer bytes than `move_bytes`;
// else 0.
int resend_gap(const ScreenFrame& next, const TerminalTraits& traits, const TerminalState& shown,
               int x, int y, size_t move_bytes) {
    if (shown.cursor_x < 0 || shown.cursor_y != y || shown.cursor_x >= x ||
        x - shown.cursor_x > longest_move) {
        return 0;
    }
    size_t bytes = 0;
    for (int gx = shown.cursor_x; gx < x; ++gx) {
        Look look = look_of(next.cells[static_cast<size_t>(y * screen_cols + gx)], traits);
        if (!fits_pen(look, shown.pen, shown.dec_graphics)) {
            return 0;
        }
        bytes += static_cast<size_t>(glyph_bytes(look, traits.utf8));
    }
    return bytes < move_bytes ? x - shown.cursor_x : 0;
}

void advance_cursor(TerminalState& shown, int x, int view_columns) {
    // After the last column the terminal's idea of the cursor differs (wrap pending, or not):
    // it is set afresh before the next cell.
    shown.cursor_x = x + 1 >= view_columns ? -1 : x + 1;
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

// Takes the cursor to (x, y): by a cursor movement, or by sending again the few cells just
// before it on its row when that is shorter.
void go_to(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown, int x,
           int y, std::string& out) {
    std::string move = cursor_move(shown, x, y);
    int gap = resend_gap(next, traits, shown, x, y, move.size());
    if (gap > 0) {
        for (int gx = x - gap; gx < x; ++gx) {
            Look look = look_of(next.cells[static_cast<size_t>(y * screen_cols + gx)], traits);
            append_glyph(look, traits.utf8, shown, out);
        }
    } else {
        out += move;
    }
    shown.cursor_x = x;
    shown.cursor_y = y;
}

void draw_cells(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown,
                std::string& out) {
    int view_columns = std::min(traits.columns, screen_cols);
    int view_rows = std::min(traits.rows, screen_rows);
    for (int y = 0; y < view_rows; ++y) {
        const auto row = static_cast<size_t>(y * screen_cols);
        if (!shown.cells_unknown &&
            std::memcmp(&next.cells[row], &shown.cells[row],
                        static_cast<size_t>(view_columns) * sizeof next.cells[0]) == 0) {
            continue;
        }
        for (int x = 0; x < view_columns; ++x) {
            auto i = static_cast<size_t>(y * screen_cols + x);
            if (!shown.cells_unknown && next.cells[i] == shown.cells[i]) {
                continue;
            }
            Look want = look_of(next.cells[i], traits);
            // In colour a change of background or blink always shows; only other changes need
            // the old cell's look to tell.
            bool surely_differs = traits.colours != ColourProfile::monochrome &&
                                  ((next.cells[i] ^ shown.cells[i]) & 0xF000) != 0;
            if (!shown.cells_unknown && !surely_differs &&
                want == look_of(shown.cells[i], traits)) {
                continue;
            }
            if (shown.cursor_x != x || shown.cursor_y != y) {
                go_to(next, traits, shown, x, y, out);
            }
            append_sgr(want, traits.colours, shown.pen, out);
            append_glyph(want, traits.utf8, shown, out);
            advance_cursor(shown, x, view_columns);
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
        if (shown.cursor_x != c.x || shown.cursor_y != c.y) {
            out += cursor_move(shown, c.x, c.y);
            shown.cursor_x = c.x;
            shown.cursor_y = c.y;
        }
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
    draw_cells(next, traits, shown, out);
    shown.cells = next.cells;
    shown.cells_unknown = false;
    place_cursor(next, traits, shown, out);
}

} // namespace platform
