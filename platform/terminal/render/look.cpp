#include "platform/terminal/render/look.h"

#include "platform/terminal/render/fallback_glyphs.h"

namespace platform::rendering {
namespace {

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
        look.line_set_letter = false;
        look.pen.blink = false;
        return;
    }
    look.pen.reverse = (bg >= 2 && bg <= 6) || (bg == 7 && (fg & 7) == 0);
    look.pen.underline = bg == 0 && (fg & 7) == 1;
    look.pen.bold = fg > 8 && !(look.blank && !look.pen.underline);
}

} // namespace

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
    if (traits.utf8 && (look.glyph < 0x20 || look.glyph >= 0x7F)) {
        // Goes out as UTF-8 beyond ASCII, or from the line set where it has a letter there.
        look.line_set_letter = look.dec == '\0' && traits.line_set_takes_low_byte;
    } else {
        look.line_set_letter = look.glyph < 0x80 && traits.line_set_letters.has(look.glyph);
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

} // namespace platform::rendering
