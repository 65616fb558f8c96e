// Rendered bytes played into a real terminal emulator must show every cell with the glyph,
// colours and attributes the PC would have shown, in every profile, frame after frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/render/fallback_glyphs.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/terminal_traits.h"
#include "tests/terminal/emulator.h"
#include "tests/terminal/frames.h"
#include "tests/terminal/terminal_entries.h"

namespace {

using platform::ColourProfile;

// The DEC line-drawing set as Unicode, for the letters the fallback uses.
char32_t dec_unicode(char c) {
    switch (c) {
    case '`':
        return U'\u25C6';
    case 'a':
        return U'\u2592';
    case 'f':
        return U'\u00B0';
    case 'g':
        return U'\u00B1';
    case 'j':
        return U'\u2518';
    case 'k':
        return U'\u2510';
    case 'l':
        return U'\u250C';
    case 'm':
        return U'\u2514';
    case 'n':
        return U'\u253C';
    case 'q':
        return U'\u2500';
    case 't':
        return U'\u251C';
    case 'u':
        return U'\u2524';
    case 'v':
        return U'\u2534';
    case 'w':
        return U'\u252C';
    case 'x':
        return U'\u2502';
    case 'y':
        return U'\u2A7D'; // libvterm's form of the less-or-equal sign
    case 'z':
        return U'\u2A7E';
    case '{':
        return U'\u03C0';
    case '}':
        return U'\u00A3';
    case '~':
        return U'\u00B7';
    default:
        return static_cast<char32_t>(c);
    }
}

// Code page 437 as the PC drew it, sixteen codes a line (0 is drawn blank, 255 is the no-break
// space). Written out here, not taken from the code under test.
constexpr const char* cp437_text[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"};

std::array<char32_t, 256> decode_cp437_text() {
    std::array<char32_t, 256> table{};
    size_t n = 0;
    for (const char* line : cp437_text) {
        for (const auto* p = reinterpret_cast<const unsigned char*>(line); *p != 0 && n < 256;) {
            int length = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
            char32_t c = length == 1 ? *p : *p & (0x7Fu >> length);
            for (int i = 1; i < length; ++i) {
                c = c << 6 | (p[i] & 0x3Fu);
            }
            table[n++] = c;
            p += length;
        }
    }
    return table;
}

const std::array<char32_t, 256>& cp437_unicode() {
    static const std::array<char32_t, 256> table = decode_cp437_text();
    return table;
}

TEST(RoundTrip, TheCodePageTableInTheTestHasAll256Codes) {
    for (int i = 0; i < 256; ++i) {
        EXPECT_NE(cp437_unicode()[static_cast<size_t>(i)], 0u) << i;
    }
}

char32_t expected_glyph(uint8_t code, bool utf8) {
    if (utf8) {
        return cp437_unicode()[code];
    }
    platform::FallbackGlyph g = platform::cp437_fallback(code);
    return g.dec_graphics ? dec_unicode(g.byte) : static_cast<char32_t>(g.byte);
}

// The VGA palette by PC colour, and the PC colour of each ANSI colour index.
constexpr uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                              0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                              0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A colour as the PC palette number it shows; -1 for the terminal's default, which is not black
// on a light-background terminal.
int pc_colour(const VTermColor& c, bool background) {
    if (VTERM_COLOR_IS_DEFAULT_BG(&c) && background) {
        return -1;
    }
    if (VTERM_COLOR_IS_RGB(&c)) {
        uint32_t rgb = static_cast<uint32_t>(c.rgb.red) << 16 |
                       static_cast<uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
        for (int i = 0; i < 16; ++i) {
            if (vga[i] == rgb) {
                return i;
            }
        }
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        int index = c.indexed.idx;
        return pc_of_ansi[index & 7] | (index & 8);
    }
    return -1;
}

// How a cell looks without colour: a foreground equal to the background shows nothing; green,
// cyan, red, magenta and brown backgrounds, and black on light grey, are reverse video; bright
// foregrounds bold; blue on black underlined.
struct MonoLook {
    bool invisible;
    bool reverse;
    bool underline;
    bool bold;
};

MonoLook mono_look(uint8_t attribute) {
    int fg = attribute & 15;
    int bg = (attribute >> 4) & 7;
    if (fg == bg) {
        return {.invisible = true, .reverse = false, .underline = false, .bold = false};
    }
    return {.invisible = false,
            .reverse = (bg >= 2 && bg <= 6) || (bg == 7 && (fg & 7) == 0),
            .underline = bg == 0 && (fg & 7) == 1,
            .bold = fg >= 9};
}

// Checks one cell the emulator shows against the PC cell `value` it stands for.
void expect_cell(const Emulator& e, int x, int y, uint16_t value,
                 const platform::TerminalTraits& traits) {
    auto code = static_cast<uint8_t>(value & 0xFF);
    auto attribute = static_cast<uint8_t>(value >> 8);
    VTermScreenCell c = e.cell(x, y);
    char32_t want = expected_glyph(code, traits.utf8);
    bool blink = (attribute & 0x80) != 0;
    std::string where =
        "cell " + std::to_string(x) + "," + std::to_string(y) + " value " + std::to_string(value);
    if (traits.colours == ColourProfile::monochrome) {
        MonoLook m = mono_look(attribute);
        bool blank = m.invisible || want == U' ';
        EXPECT_EQ(e.glyph(x, y), m.invisible ? U' ' : want) << where;
        EXPECT_EQ(c.attrs.reverse != 0, m.reverse) << where;
        EXPECT_EQ(c.attrs.underline != 0, m.underline) << where;
        EXPECT_EQ(c.attrs.blink != 0, blink && !m.invisible) << where;
        if (!blank || m.underline) {
            EXPECT_EQ(c.attrs.bold != 0, m.bold) << where;
        }
        return;
    }
    EXPECT_EQ(e.glyph(x, y), want) << where;
    EXPECT_EQ(pc_colour(c.bg, true), (attribute >> 4) & 7) << where;
    EXPECT_EQ(c.attrs.blink != 0, blink) << where;
    if (want == U' ') {
        return;
    }
    int fg = pc_colour(c.fg, false);
    if (traits.colours == ColourProfile::eight_bold) {
        EXPECT_EQ(fg, attribute & 7) << where;
        EXPECT_EQ(c.attrs.bold != 0, (attribute & 8) != 0) << where;
    } else {
        EXPECT_EQ(fg, attribute & 15) << where;
    }
}

// Checks what the emulator shows against the frame, cell by cell, and the cursor.
void expect_shows(const Emulator& e, const platform::ScreenFrame& frame,
                  const platform::TerminalTraits& traits) {
    int failures = 0;
    for (int y = 0; y < std::min(e.rows(), platform::screen_rows); ++y) {
        for (int x = 0; x < std::min(e.columns(), platform::screen_cols); ++x) {
            expect_cell(e, x, y, frame.cells[static_cast<size_t>(y * 80 + x)], traits);
            if (::testing::Test::HasFailure() && ++failures > 5) {
                return;
            }
        }
    }
    // Beyond the emulated screen the terminal stays blank.
    for (int y = 0; y < e.rows(); ++y) {
        for (int x = 0; x < e.columns(); ++x) {
            if (x >= 80 || y >= 25) {
                ASSERT_EQ(e.glyph(x, y), U' ') << x << "," << y;
            }
        }
    }
    // The cursor where it is shown; hidden, on the point of attention (and shown there too where
    // the traits say so); with neither, anywhere.
    const platform::HardwareCursor& c = frame.cursor;
    platform::ScreenPoint parked =
        c.visible ? platform::ScreenPoint{.x = c.x, .y = c.y} : frame.attention;
    bool in_view = parked.x >= 0 && parked.x < e.columns() && parked.y < e.rows();
    EXPECT_EQ(e.cursor_visible(), in_view && (c.visible || traits.show_attention));
    if (in_view) {
        EXPECT_EQ(e.cursor().col, parked.x);
        EXPECT_EQ(e.cursor().row, parked.y);
    }
}

// The only control bytes are ESC and the cursor moves CR, LF and BS.
void expect_no_c0(const std::string& bytes) {
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b')
            << "control byte " << static_cast<int>(b);
    }
}

// A list scrolling in its box: rows move up or down by one to three, new lines come in.
void scroll_rows(platform::ScreenFrame& frame, std::mt19937& rng) {
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int left = pick(40), top = pick(20);
    int right = std::min(79, left + 10 + pick(40)), bottom = std::min(24, top + 3 + pick(12));
    int lines = 1 + pick(3);
    bool up = pick(2) == 0;
    for (int i = 0; i <= bottom - top; ++i) {
        int y = up ? top + i : bottom - i;
        int from = up ? y + lines : y - lines;
        for (int x = left; x <= right; ++x) {
            frames::at(frame, x, y) = from >= top && from <= bottom
                                          ? frames::at(frame, x, from)
                                          : frames::cell('a' + static_cast<uint8_t>(pick(26)),
                                                         static_cast<uint8_t>(rng()));
        }
    }
}

// One change of a kind the toolkit makes, chosen at random.
void mutate(platform::ScreenFrame& frame, std::mt19937& rng) {
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto random_cell = [&]() { return static_cast<uint16_t>(rng() & 0xFFFF); };
    switch (pick(7)) {
    case 0: // anything anywhere
        for (uint16_t& c : frame.cells) {
            c = random_cell();
        }
        break;
    case 1: { // a window: a rectangle in one attribute, with a few characters in it
        int left = pick(80), top = pick(25);
        int right = std::min(79, left + pick(40)), bottom = std::min(24, top + pick(12));
        auto attribute = static_cast<uint8_t>(rng());
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                uint8_t c = pick(3) == 0 ? static_cast<uint8_t>(rng()) : ' ';
                frames::at(frame, x, y) = frames::cell(c, attribute);
            }
        }
        break;
    }
    case 2: { // a bar: one row's run recoloured
        int y = pick(25), left = pick(80), right = std::min(79, left + pick(60));
        frames::recolour(frame, y, left, right, static_cast<uint8_t>(rng()));
        break;
    }
    case 3: // scattered single cells, some with only another foreground
        for (int i = 0; i < 20; ++i) {
            uint16_t& c = frames::at(frame, pick(80), pick(25));
            c = pick(2) == 0 ? random_cell() : static_cast<uint16_t>(c ^ 0x0500);
        }
        break;
    case 4: // the last cell and the last column
        frames::at(frame, 79, 24) = random_cell();
        frames::at(frame, 79, pick(25)) = random_cell();
        break;
    case 5:
        scroll_rows(frame, rng);
        break;
    default: // the cursor, and the point of attention (or none)
        frame.cursor = {.x = static_cast<int16_t>(pick(80)),
                        .y = static_cast<int16_t>(pick(25)),
                        .visible = pick(2) == 0};
        frame.attention = pick(3) == 0 ? platform::ScreenPoint{}
                                       : platform::ScreenPoint{.x = static_cast<int16_t>(pick(80)),
                                                               .y = static_cast<int16_t>(pick(25))};
        break;
    }
}

struct Profile {
    const char* what;
    ColourProfile colours;
    bool utf8;
    bool background_colour_erase = true; // false: the terminal erases to its own background
};

constexpr Profile profiles[] = {
    {"16 colours, UTF-8", ColourProfile::sixteen, true},
    {"16 colours, ASCII", ColourProfile::sixteen, false},
    {"8 colours and bold, UTF-8", ColourProfile::eight_bold, true},
    {"8 colours and bold, ASCII", ColourProfile::eight_bold, false},
    {"true colour, UTF-8", ColourProfile::true_colour, true},
    {"true colour, ASCII", ColourProfile::true_colour, false},
    {"monochrome, UTF-8", ColourProfile::monochrome, true},
    {"monochrome, ASCII", ColourProfile::monochrome, false},
    {"16 colours, no background erase", ColourProfile::sixteen, true, false},
    {"true colour, no background erase", ColourProfile::true_colour, false, false},
};

// One terminal of each row of the family table, as detection makes it from TERM and the
// locale (UTF-8 and not), so that what the program really sends to each family is what is
// played into the emulator.
std::vector<std::pair<std::string, platform::TerminalTraits>> family_terminals() {
    struct Named {
        const char* term;
        platform::TerminalEnvironment environment;
        const entries::Entry* entry; // the database's entry; null: none
    };
    const Named named[] = {
        {"vt220", {.term = "vt220"}, nullptr},
        {"vt100", {.term = "vt100"}, &entries::vt100},
        {"tmux-256color inside tmux",
         {.term = "tmux-256color", .tmux = "/tmp/tmux-0/default"},
         &entries::tmux},
        {"screen", {.term = "screen"}, &entries::screen},
        {"linux on a virtual console",
         {.term = "linux", .linux_virtual_console = true},
         &entries::linux_console},
        {"xterm-256color", {.term = "xterm-256color"}, &entries::xterm_256color},
        {"xterm-256color with COLORTERM=truecolor",
         {.term = "xterm-256color", .colorterm = "truecolor"},
         &entries::xterm_256color},
        {"xterm-256color without an entry", {.term = "xterm-256color"}, nullptr},
        {"rxvt-unicode-256color", {.term = "rxvt-unicode-256color"}, &entries::rxvt_unicode},
        {"xterm-kitty", {.term = "xterm-kitty"}, &entries::kitty},
        {"mlterm", {.term = "mlterm"}, &entries::mlterm},
        {"ansi (no row of its own)", {.term = "ansi"}, nullptr},
    };
    std::vector<std::pair<std::string, platform::TerminalTraits>> terminals;
    std::vector<platform::TerminalFamily> families;
    for (const Named& n : named) {
        for (const char* locale : {"C.UTF-8", "C"}) {
            platform::TerminalEnvironment environment = n.environment;
            environment.lc_all = locale;
            if (n.entry != nullptr) {
                environment.capabilities = n.entry->capabilities;
            }
            platform::TerminalTraits traits = platform::detect_terminal(environment);
            traits.columns = 80;
            traits.rows = 25;
            families.push_back(traits.family);
            terminals.emplace_back(std::string("TERM=") + n.term + ", LC_ALL=" + locale, traits);
        }
    }
    // A family added to the table gets a TERM here.
    for (int f = 0; f <= static_cast<int>(platform::TerminalFamily::unknown); ++f) {
        EXPECT_NE(
            std::find(families.begin(), families.end(), static_cast<platform::TerminalFamily>(f)),
            families.end())
            << "no TERM of family " << f << " is round-tripped";
    }
    return terminals;
}

// Each profile as a plain terminal and as one trusted with scroll regions (of whole rows and of
// rectangles), ECH, REP and the DEC set in UTF-8.
std::vector<std::pair<std::string, platform::TerminalTraits>> every_terminal() {
    std::vector<std::pair<std::string, platform::TerminalTraits>> terminals;
    for (const Profile& p : profiles) {
        platform::TerminalTraits plain = frames::traits(p.colours, p.utf8);
        plain.background_colour_erase = p.background_colour_erase;
        platform::TerminalTraits capable = frames::capable(plain);
        capable.background_colour_erase = p.background_colour_erase;
        capable.rectangle_scroll = true;
        capable.show_attention = true; // +cursor
        terminals.emplace_back(std::string(p.what) + ", plain", plain);
        terminals.emplace_back(std::string(p.what) + ", every capability and +cursor", capable);
    }
    for (auto& terminal : family_terminals()) {
        terminals.push_back(std::move(terminal));
    }
    return terminals;
}

// Random frames are the longest of these tests, under the sanitizers most of all: the terminals
// are dealt into shards, each a test of its own, so that they run side by side.
constexpr int random_frame_shards = 4;

class RandomFrames : public ::testing::TestWithParam<int> {};

TEST_P(RandomFrames, ShowCellForCellInEveryProfile) {
    const auto terminals = every_terminal();
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < terminals.size();
         i += random_frame_shards) {
        const auto& [what, traits] = terminals[i];
        SCOPED_TRACE(what);
        std::mt19937 rng(20240611);
        Emulator emulator(80, 25, traits.utf8);
        platform::TerminalState shown = platform::unknown_terminal();
        platform::ScreenFrame frame = frames::blank();
        for (int step = 0; step < 200 && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            mutate(frame, rng);
            std::string bytes;
            platform::render(frame, traits, shown, bytes);
            expect_no_c0(bytes);
            emulator.feed(bytes);
            expect_shows(emulator, frame, traits);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, RandomFrames, ::testing::Range(0, random_frame_shards));

TEST(RoundTrip, LargerTerminalShowsTheScreenAtTheTopLeftAndTheRestBlank) {
    std::mt19937 rng(7);
    platform::TerminalTraits traits =
        frames::capable(frames::traits(ColourProfile::sixteen, true, 100, 30));
    Emulator emulator(100, 30, true);
    platform::TerminalState shown = platform::unknown_terminal();
    platform::ScreenFrame frame = frames::blank();
    for (int step = 0; step < 60 && !::testing::Test::HasFailure(); ++step) {
        mutate(frame, rng);
        std::string bytes;
        platform::render(frame, traits, shown, bytes);
        emulator.feed(bytes);
        expect_shows(emulator, frame, traits);
    }
}

TEST(RoundTrip, EveryCodeAndAttributeShowsInEveryProfile) {
    for (const auto& [what, traits] : every_terminal()) {
        SCOPED_TRACE(what);
        Emulator emulator(80, 25, traits.utf8);
        platform::TerminalState shown = platform::unknown_terminal();
        // 256 codes by 256 attributes in 2000-cell pages: each page a new frame.
        for (int page = 0; page < 33; ++page) {
            platform::ScreenFrame frame = frames::blank();
            for (int i = 0; i < platform::screen_cells; ++i) {
                int n = page * platform::screen_cells + i;
                frame.cells[static_cast<size_t>(i)] =
                    static_cast<uint16_t>(((n * 7) & 0xFF) | ((n / 256) & 0xFF) << 8);
            }
            std::string bytes;
            platform::render(frame, traits, shown, bytes);
            expect_no_c0(bytes);
            emulator.feed(bytes);
            expect_shows(emulator, frame, traits);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST(RoundTrip, WritingTheLastCellDoesNotScroll) {
    platform::TerminalTraits traits = frames::traits(ColourProfile::sixteen);
    Emulator emulator(80, 25, true);
    platform::TerminalState shown = platform::unknown_terminal();
    platform::ScreenFrame frame = frames::blank();
    frames::put(frame, 0, 0, "top", 0x1F);
    frames::put(frame, 77, 24, "end", 0x1F);
    frames::put(frame, 78, 23, "XY", 0x2E);
    std::string bytes;
    platform::render(frame, traits, shown, bytes);
    emulator.feed(bytes);
    expect_shows(emulator, frame, traits);
    // After the last column the next cell is placed explicitly, never by a wrap.
    frames::put(frame, 0, 24, "A", 0x1F);
    bytes.clear();
    platform::render(frame, traits, shown, bytes);
    EXPECT_EQ(bytes, "\rA");
    emulator.feed(bytes);
    expect_shows(emulator, frame, traits);
}

} // namespace
