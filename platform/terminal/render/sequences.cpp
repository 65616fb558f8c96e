#include "platform/terminal/render/sequences.h"

#include <charconv>

#include "platform/pc/cp437.h"

namespace platform::rendering {
namespace {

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

} // namespace

// Whether sending `look` needs a charset switch from `dec_graphics`: the bytes the line set
// does not map mean the same in both sets, and in UTF-8 so does everything beyond ASCII.
bool needs_switch(const Look& look, bool utf8, bool dec_graphics) {
    if (utf8) {
        return dec_graphics && is_dec_letter(look);
    }
    if (dec_of(look)) {
        return !dec_graphics;
    }
    return dec_graphics && is_dec_letter(look);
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

void append_number(std::string& out, int n) {
    char buffer[12];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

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
        if (shown.dec_graphics && is_dec_letter(look)) {
            out += "\x1b(B";
            shown.dec_graphics = false;
        }
        if (look.glyph >= 0x20 && look.glyph < 0x7F) {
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

} // namespace platform::rendering
