/*
 * Tests how a screen session starts and ends, and how UTF-8 text becomes code page 437. The
 * session tests tell the headless platform beforehand whether to refuse the start, then read back
 * the status, the error text, the recorded frames and the count of console ends. The conversion
 * test needs no screen and works on plain buffers.
 */
#include <cstring>
#include <stdexcept>
#include <string>

#include "fixture.h"

namespace {

using platform::headless::presented_frames;

class Session : public ScreenTest {};

// A start that finds no terminal says so and why, and lets the program go on; one that finds it
// shows the screen as drawn so far and forgets the earlier reason.
TEST_F(Session, StartReportsNoTerminalAndGoesOn) {
    platform::headless::refuse_start("TERM is not set");
    EXPECT_EQ(toolkit::start_screen(), toolkit::no_terminal_status);
    EXPECT_STREQ(toolkit::screen_error(), "TERM is not set");
    EXPECT_TRUE(presented_frames().empty()) << "nothing shown without a terminal";

    // Null lifts the refusal set above, so the next start succeeds and must also clear the stored
    // reason.
    platform::headless::refuse_start(nullptr);
    screen::output_text("drawn before the start");
    EXPECT_EQ(toolkit::start_screen(), 0);
    EXPECT_STREQ(toolkit::screen_error(), "");
    // Asserted, because the next line indexes the first frame and must not do so on an empty list.
    ASSERT_EQ(presented_frames().size(), 1u);
    EXPECT_EQ(presented_frames()[0].cells[0] & 0xFF, 'd');
}

// The guard ends the session however its scope is left, also after a start that failed.
TEST_F(Session, TheGuardEndsTheSessionOnEveryWayOut) {
    struct Case {
        const char* what;
        const char* refused;
        bool thrown;
        int16_t status;
    };
    const Case cases[] = {
        {"started, left normally", nullptr, false, 0},
        {"started, left by an exception", nullptr, true, 0},
        {"no terminal", "/dev/tty cannot be opened", false, toolkit::no_terminal_status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count of console ends is expected to go from 0 to 1 in each pass, so no pass may
        // inherit the count of the one before.
        FreshScreen fresh(*this);
        platform::headless::refuse_start(c.refused);
        try {
            toolkit::ScreenSession session;
            EXPECT_EQ(session.status(), c.status);
            EXPECT_EQ(platform::headless::console_end_calls(), 0);
            if (c.thrown) {
                throw std::runtime_error("the program's own failure");
            }
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(c.thrown);
        }
        // Read after the try block, when the guard's destructor has run on the normal way out as
        // well as during unwinding.
        EXPECT_EQ(platform::headless::console_end_calls(), 1);
    }
}

TEST(Utf8ToCp437, TurnsUtf8IntoTheScreensCodes) {
    struct Case {
        const char* what;
        const char* utf8;
        size_t size;
        const char* expected;
    };
    // The size includes the NUL: 4 leaves room for "abc", and 3 for two converted letters. The
    // malformed text is split into pieces because b, c and d are hex digits and would otherwise
    // join the escape before them.
    const Case cases[] = {
        {"ASCII as it is, line breaks too", "Plain text\n2", 32, "Plain text\n2"},
        {"Latin letters", "Caf\xC3\xA9 Z\xC3\xA4hler", 32, "Caf\x82 Z\x84hler"},
        {"lines, blocks and Greek", "\xE2\x94\x80\xE2\x95\x90\xE2\x96\x88\xCE\xB1", 32,
         "\xC4\xCD\xDB\xE0"},
        {"no place in the code page", "\xE2\x82\xAC 5 \xF0\x9F\x98\x80", 32, "? 5 ?"},
        {"the symbols of control codes are not produced", "\xE2\x98\xBA\xE2\x99\xAA", 32, "??"},
        {"a malformed byte each a '?'",
         "a\xC3"
         "b\xE2\x94"
         "c\xC0\xAF"
         "d\xFF",
         32, "a?b??c??d?"},
        {"cut where the buffer is full", "abcdef", 4, "abc"},
        {"a character is never cut in two", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\x82\x82"},
        {"room for the NUL only", "abc", 1, ""},
        {"null is empty", nullptr, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[40]; // room past every size, to see nothing is written there
        std::memset(out, '#', sizeof out);
        size_t written = toolkit::utf8_to_cp437(c.utf8, out, c.size);
        EXPECT_EQ(std::string(out), c.expected);
        EXPECT_EQ(written, std::strlen(c.expected));
        EXPECT_EQ(out[c.size], '#') << "written past the buffer";
    }
    // With size 0 there is no room even for the NUL, so the single byte must stay as it is.
    char untouched = '#';
    EXPECT_EQ(toolkit::utf8_to_cp437("abc", &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
}

} // namespace
