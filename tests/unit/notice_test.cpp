#include <string>

#include "editor/notice.h"
#include "toolkit_fixture.h"

namespace {

using platform::headless::push_key;

using Notice = ToolkitTest;

// The lines wrap at a blank where there is one and inside a word where there is none; the
// problem sits between the lead and a blank line before the last line; only Y or N answers, and
// every cell is given back.
TEST_F(Notice, WrapsItsTextAndWaitsForYOrN) {
    fill(0x2E2E);
    const platform::TextBuffer before = platform::visible_buffer();
    const std::string word(80, 'w');
    platform::headless::push_keys({'x', ' ', 'n'});
    EXPECT_FALSE(
        editor::ask(" Title ", "The lead:", "/path: " + word + " and the rest", "Press Y or N."));
    EXPECT_EQ(platform::visible_buffer(), before);
    ASSERT_EQ(frames().size(), 3u) << "x and the blank do not answer it";
    // The widest notice: frame and shadow from column 2 to 78, body lines of 72 characters after
    // a blank.
    const platform::TextBuffer& shown = frames()[0].cells;
    EXPECT_EQ(text_plane(shown, 2, 5, 77, 12),
              "\n"
              "╔  Title  ═════════════════════════════════════════════════════════════════╗\n"
              "║ The lead:                                                                ║\n"
              "║ /path:                                                                   ║\n"
              "║ " +
                  std::string(72, 'w') +
                  " ║\n"
                  "║ wwwwwwww and the rest                                                    ║\n"
                  "║                                                                          ║\n"
                  "║ Press Y or N.                                                            ║\n"
                  "╚══════════════════════════════════════════════════════════════════════════╝\n");
    EXPECT_EQ(at(shown, 78, 6), 0x0E2E) << "the shadow right of the frame";
    EXPECT_EQ(at(shown, 3, 13), 0x0E2E) << "the shadow below it";
    EXPECT_EQ(at(shown, 2, 13), 0x2E2E);
    EXPECT_EQ(at(shown, 79, 6), 0x2E2E);

    push_key('Y');
    EXPECT_TRUE(editor::ask(" Title ", "Lead", "short", "Y or N"));
    EXPECT_EQ(platform::visible_buffer(), before);
}

// A problem of more than eight lines keeps its first four and its last three around "...".
TEST_F(Notice, ALongProblemIsShownByItsStartAndItsEnd) {
    std::string problem;
    for (char c = 'a'; c <= 'l'; ++c) {
        problem += std::string(72, c);
    }
    push_key(' ');
    editor::tell(" T ", "Lead", problem, "Any key");
    ASSERT_EQ(frames().size(), 1u);
    std::string shown;
    for (int y = 7; y <= 14; ++y) {
        shown += static_cast<char>(at(frames()[0].cells, 4, y) & 0xFF);
    }
    EXPECT_EQ(shown, "abcd.jkl");
}

// A notice that any key closes takes a click on it too, but not one off it: the widest notice
// reaches from column 2 to 78 and rows 5 to 13.
TEST_F(Notice, AClickOnItClosesItAndOffItDoesNothing) {
    const std::string problem(72, 'p');
    platform::headless::push_click(0, 0);
    platform::headless::push_click(79, 24);
    platform::headless::push_click(40, 8);
    editor::tell(" T ", "Lead", problem, "Any key");
    EXPECT_EQ(platform::headless::codes_left(), 1u) << "only the last click's let go is left";
}

} // namespace
