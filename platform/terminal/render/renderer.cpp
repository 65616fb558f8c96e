#include "platform/terminal/render/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal/render/cursor_moves.h"
#include "platform/terminal/render/look.h"
#include "platform/terminal/render/row_painter.h"
#include "platform/terminal/render/scroll_search.h"
#include "platform/terminal/render/sequences.h"

namespace platform {
namespace {

using namespace rendering;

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
    if (region_set(shown)) {
        out += "\x1b[r"; // the whole screen again: it also homes the cursor
        shown.region_top = -1;
        shown.region_bottom = -1;
    }
    out += "\x1b[2J";
    shown.cells = blank_buffer();
    shown.cells_unknown = black && !traits.background_colour_erase;
    shown.cursor_x = -1;
    shown.cursor_y = -1;
}

// The scroll (if any) and then the rows that differ.
void paint(const ScreenFrame& next, const Scroll& scroll, TerminalState& shown, std::string& out) {
    const TerminalTraits& traits = shown.traits;
    int view_columns = std::min(traits.columns, screen_cols);
    int view_rows = std::min(traits.rows, screen_rows);
    if (scroll.lines != 0) {
        set_scroll_background(next, scroll, shown, out);
        apply_scroll(scroll, scrolled_in_cell(shown), shown, out);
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

void draw_cells(const ScreenFrame& next, TerminalState& shown, std::string& out) {
    const TerminalTraits& traits = shown.traits;
    int view_rows = std::min(traits.rows, screen_rows);
    // A scroll moves whole terminal rows: only where they are the emulated screen's.
    Scroll scroll;
    if (traits.scroll_regions && traits.background_colour_erase && !shown.cells_unknown &&
        traits.columns == screen_cols && scrolled_in_cell(shown) != 0) {
        Scroll of_whole_rows;
        scroll = find_scroll(next, shown, view_rows, scrolled_in_cell(shown),
                             traits.rectangle_scroll, &of_whole_rows);
        if (is_rectangle(scroll)) {
            // A rectangle's margins cost more than the estimate can weigh: it is taken where
            // its bytes are fewer than those of the best scroll of whole rows.
            TerminalState by_rows = shown;
            std::string rows_bytes;
            paint(next, of_whole_rows, by_rows, rows_bytes);
            TerminalState by_rectangle = shown;
            std::string rectangle_bytes;
            paint(next, scroll, by_rectangle, rectangle_bytes);
            bool fewer = rectangle_bytes.size() < rows_bytes.size();
            shown = fewer ? by_rectangle : by_rows;
            out += fewer ? rectangle_bytes : rows_bytes;
            return;
        }
    }
    paint(next, scroll, shown, out);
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

// The terminal's cursor goes to the hardware cursor where that is shown, else to the point of
// attention (screen readers and braille displays follow the cursor, shown or hidden), and is
// shown there only where the traits ask for it. With neither, it stays where the last change
// was drawn.
void place_cursor(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown,
                  std::string& out) {
    const HardwareCursor& c = next.cursor;
    ScreenPoint at = c.visible ? ScreenPoint{.x = c.x, .y = c.y} : next.attention;
    bool in_view = shown.layout == Layout::screen && at.x >= 0 && at.y >= 0 &&
                   at.x < std::min(traits.columns, screen_cols) &&
                   at.y < std::min(traits.rows, screen_rows);
    bool show = in_view && (c.visible || traits.show_attention);
    if (!show && shown.cursor_visible) {
        out += "\x1b[?25l";
        shown.cursor_visible = false;
    }
    if (in_view) {
        go_to(at.x, at.y, nullptr, shown, out);
    }
    if (show && !shown.cursor_visible) {
        out += "\x1b[?25h";
        shown.cursor_visible = true;
    }
}

// Whether what was drawn for a terminal of `drawn` shows the same on one of `now`: the sequences
// the renderer may choose among (REP, and in UTF-8 the line set) and the modes the session sets
// touch nothing on the screen, so a terminal's answer that proves them keeps the picture.
bool same_picture(TerminalTraits drawn, TerminalTraits now) {
    // Where a terminal takes the low byte of a character beyond ASCII sent in the line set, lines
    // from the set beside such characters without the switch back to ASCII showed wrong.
    bool shown_wrong = drawn.utf8 && drawn.dec_line_drawing && !drawn.line_set_takes_low_byte &&
                       now.line_set_takes_low_byte;
    for (TerminalTraits* t : {&drawn, &now}) {
        t->repeat_character = false;
        t->repeat_beyond_ascii = false;
        t->ask_repeat = false;
        t->rectangle_scroll = false;
        t->ask_margins = false;
        t->keypad_application = false;
        t->bracketed_paste = false;
        t->kitty_keyboard_query = false;
        t->keypad_enter_line_feed = false;
        t->mouse = false;
        t->title = false;
        t->line_set_takes_low_byte = false; // otherwise the switch back is only more bytes
        t->erase_keeps_foreground = true;   // a blank's foreground is no part of its look
    }
    if (drawn.utf8 && now.utf8) {
        // In UTF-8 the line set is only another way to send the same lines.
        drawn.dec_line_drawing = now.dec_line_drawing;
        drawn.line_set_letters = now.line_set_letters;
    }
    return !shown_wrong && drawn == now;
}

} // namespace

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
            .cursor_visible = false,
            .region_top = -1,
            .region_bottom = -1};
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
    bool redraw = !shown.valid || !same_picture(shown.traits, traits) || shown.layout != layout;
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
