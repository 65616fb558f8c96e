// Rendered bytes played into a real terminal emulator must show every cell with the glyph,
// colours and attributes the PC would have shown, in every profile, frame after frame.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/renderer.h"
#include "tests/terminal/emulator.h"
#include "tests/terminal/frames.h"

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

char32_t expected_glyph(uint8_t code, bool utf8) {
    if (utf8) {
        return platform::cp437_to_unicode(code);
    }
    platform::FallbackGlyph g = platform::cp437_fallback(code);
    return g.dec_graphics ? dec_unicode(g.byte) : static_cast<char32_t>(g.byte);
}

// A colour as the PC palette number it shows; the default background counts as black.
int pc_colour(const VTermColor& c, bool background) {
    if (VTERM_COLOR_IS_DEFAULT_BG(&c) && background) {
        return 0;
    }
    if (VTERM_COLOR_IS_RGB(&c)) {
        uint32_t rgb = static_cast<uint32_t>(c.rgb.red) << 16 |
                       static_cast<uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
        for (int i = 0; i < 16; ++i) {
            if (platform::vga_rgb(i) == rgb) {
                return i;
            }
        }
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        int index = c.indexed.idx;
        return platform::ansi_index(index & 7) | (index & 8);
    }
    return -1;
}

// Checks what the emulator shows against the frame, cell by cell, and the cursor.
void expect_shows(const Emulator& e, const platform::ScreenFrame& frame,
                  const platform::TerminalTraits& traits) {
    int failures = 0;
    for (int y = 0; y < std::min(e.rows(), platform::screen_rows); ++y) {
        for (int x = 0; x < std::min(e.columns(), platform::screen_cols); ++x) {
            uint16_t value = frame.cells[static_cast<size_t>(y * 80 + x)];
            auto code = static_cast<uint8_t>(value & 0xFF);
            auto attribute = static_cast<uint8_t>(value >> 8);
            VTermScreenCell c = e.cell(x, y);
            char32_t want = expected_glyph(code, traits.utf8);
            bool blink = (attribute & 0x80) != 0;
            std::string where = "cell " + std::to_string(x) + "," + std::to_string(y) + " value " +
                                std::to_string(value);
            if (traits.colours == ColourProfile::monochrome) {
                bool invisible = (attribute & 0x77) == 0;
                bool reverse = (attribute & 0x77) == 0x70;
                bool underline = !reverse && !invisible && (attribute & 7) == 1;
                bool blank = invisible || want == U' ';
                EXPECT_EQ(e.glyph(x, y), invisible ? U' ' : want) << where;
                EXPECT_EQ(c.attrs.reverse != 0, reverse) << where;
                EXPECT_EQ(c.attrs.underline != 0, underline) << where;
                EXPECT_EQ(c.attrs.blink != 0, blink && !invisible) << where;
                if (!blank || underline) {
                    EXPECT_EQ(c.attrs.bold != 0, (attribute & 8) != 0) << where;
                }
            } else {
                EXPECT_EQ(e.glyph(x, y), want) << where;
                EXPECT_EQ(pc_colour(c.bg, true), (attribute >> 4) & 7) << where;
                EXPECT_EQ(c.attrs.blink != 0, blink) << where;
                if (want != U' ') {
                    int fg = pc_colour(c.fg, false);
                    if (traits.colours == ColourProfile::eight_bold) {
                        EXPECT_EQ(fg, attribute & 7) << where;
                        EXPECT_EQ(c.attrs.bold != 0, (attribute & 8) != 0) << where;
                    } else {
                        EXPECT_EQ(fg, attribute & 15) << where;
                    }
                }
            }
            if (::testing::Test::HasFailure() && ++failures > 5) {
                return;
            }
        }
    }
    // Beyond the emulated screen the terminal stays blank, in its own colours.
    for (int y = 0; y < e.rows(); ++y) {
        for (int x = 0; x < e.columns(); ++x) {
            if (x >= 80 || y >= 25) {
                ASSERT_EQ(e.glyph(x, y), U' ') << x << "," << y;
                VTermColor bg = e.cell(x, y).bg;
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&bg)) << x << "," << y;
            }
        }
    }
    bool cursor_shows =
        frame.cursor.visible && frame.cursor.x < e.columns() && frame.cursor.y < e.rows();
    EXPECT_EQ(e.cursor_visible(), cursor_shows);
    if (cursor_shows) {
        EXPECT_EQ(e.cursor().col, frame.cursor.x);
        EXPECT_EQ(e.cursor().row, frame.cursor.y);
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
    case 5: { // a list scrolling in its box: rows move up or down, a line comes in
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
        break;
    }
    default: // the cursor
        frame.cursor = {.x = static_cast<int16_t>(pick(80)),
                        .y = static_cast<int16_t>(pick(25)),
                        .visible = pick(2) == 0};
        break;
    }
}

struct Profile {
    const char* what;
    ColourProfile colours;
    bool utf8;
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
};

// Each profile as a plain terminal and as one trusted with scroll regions, erase, REP and the
// DEC set in UTF-8.
std::vector<std::pair<std::string, platform::TerminalTraits>> every_terminal() {
    std::vector<std::pair<std::string, platform::TerminalTraits>> terminals;
    for (const Profile& p : profiles) {
        platform::TerminalTraits plain = frames::traits(p.colours, p.utf8);
        terminals.emplace_back(std::string(p.what) + ", plain", plain);
        terminals.emplace_back(std::string(p.what) + ", every capability", frames::capable(plain));
    }
    return terminals;
}

TEST(RoundTrip, RandomFramesShowCellForCellInEveryProfile) {
    for (const auto& [what, traits] : every_terminal()) {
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
