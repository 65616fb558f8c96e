// Code page 437 against Unicode and the DEC line set.

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/cp437.h"
#include "platform/terminal/render/fallback_glyphs.h"

namespace {

// Samples each kind of code: symbols in the control range, ASCII, accented letters, shades, lines
// and Greek. The two blanks differ: 0x00 is a plain space, while 0xFF is the no-break space
// U+00A0.
TEST(Cp437, KnownGlyphs) {
    struct Case {
        uint8_t code;
        char32_t unicode;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
        {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xE0, U'\u03B1'},
        {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
    for (const Case& c : cases) {
        // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(platform::cp437_to_unicode(c.code), c.unicode) << static_cast<int>(c.code);
    }
}

TEST(Cp437, EveryCodeIsOnePrintableCharacterInUtf8AndComesBackFromInput) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        auto c = static_cast<uint8_t>(code);
        char bytes[4];
        int n = platform::cp437_to_utf8(c, bytes);
        // ASSERT rather than EXPECT, because n bounds the reads from bytes below.
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 3);
        // Decode by hand: the bytes must be well-formed UTF-8 of the table's character.
        auto b0 = static_cast<unsigned char>(bytes[0]);
        // A single byte counts whole; a lead byte gives its low five or four bits, and each
        // further byte adds six. For 0xB0 the bytes are E2 96 91: 0x2, then 0x2 << 6 | 0x16 =
        // 0x96, then 0x96 << 6 | 0x11 = 0x2591.
        char32_t decoded = n == 1 ? b0 : n == 2 ? (b0 & 0x1Fu) : (b0 & 0x0Fu);
        for (int i = 1; i < n; ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            ASSERT_EQ(b & 0xC0, 0x80);
            decoded = decoded << 6 | (b & 0x3Fu);
        }
        EXPECT_EQ(decoded, platform::cp437_to_unicode(c));
        EXPECT_GE(decoded, 0x20u) << "a control character would reach the terminal";
        EXPECT_NE(decoded, 0x7Fu);
        // Only the upper half has a way back, as the low symbols and ASCII give -1. The check also
        // fails if two upper codes share a character.
        if (code >= 128) {
            EXPECT_EQ(platform::unicode_to_cp437(decoded), code);
        }
    }
}

TEST(Cp437, SymbolsOfControlCodesAreNotTypedAsControls) {
    EXPECT_EQ(platform::unicode_to_cp437(U'\u263A'), -1); // would be Ctrl+A
    EXPECT_EQ(platform::unicode_to_cp437(U'\u2302'), -1); // would be 127
    EXPECT_EQ(platform::unicode_to_cp437(U'\u20AC'), -1); // the euro has no code
    EXPECT_EQ(platform::unicode_to_cp437(U'a'), -1);      // ASCII is never looked up
}

TEST(Cp437, FallbackIsPrintableAsciiWithLinesInTheDecSet) {
    for (int code = 0; code < 256; ++code) {
        platform::FallbackGlyph g = platform::cp437_fallback(static_cast<uint8_t>(code));
        EXPECT_GE(g.byte, 0x20) << code;
        EXPECT_LE(g.byte, 0x7E) << code;
        // The byte of a line piece is a letter such as 'q', which would show as that letter if the
        // DEC set were not selected.
        if (code >= 0xB3 && code <= 0xDA) {
            EXPECT_TRUE(g.dec_graphics) << code;
        }
        // 0x7F is left out because its glyph is a symbol, and its own value would break the 0x7E
        // limit above.
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(g.byte, code);
            EXPECT_FALSE(g.dec_graphics);
        }
    }
    struct Case {
        uint8_t code;
        char byte;
        bool dec;
    };
    // Double and mixed lines are drawn single; shades are the DEC checkerboard.
    const Case cases[] = {{0xC9, 'l', true},  {0xCD, 'q', true},  {0xBB, 'k', true},
                          {0xBA, 'x', true},  {0xC8, 'm', true},  {0xBC, 'j', true},
                          {0xCE, 'n', true},  {0xB5, 'u', true},  {0xC6, 't', true},
                          {0xCA, 'v', true},  {0xD1, 'w', true},  {0xB1, 'a', true},
                          {0xF8, 'f', true},  {0xF1, 'g', true},  {0x00, ' ', false},
                          {0xFF, ' ', false}, {0x82, 'e', false}, {0x18, '^', false}};
    for (const Case& c : cases) {
        platform::FallbackGlyph g = platform::cp437_fallback(c.code);
        EXPECT_EQ(g.byte, c.byte) << static_cast<int>(c.code);
        EXPECT_EQ(g.dec_graphics, c.dec) << static_cast<int>(c.code);
    }
}

} // namespace
