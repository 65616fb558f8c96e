/*
 * Checks which screen modes the adapter takes and which one it reports afterwards. Configuring a
 * card sets its starting mode, and a refused change must leave the current mode alone. The card is
 * state shared by the whole process, so each test configures it before asking anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless/reset.h"
#include "platform/pc/adapter.h"

namespace {

using platform::AdapterKind;

TEST(Adapter, EachKindStartsInItsModeAndAcceptsOnlyItsTextModes) {
    struct Case {
        AdapterKind kind;
        int16_t start;
        std::vector<int16_t> accepted; // of 2, 3, 7 and the graphics modes 4, 8, 16, 18
    };
    const Case cases[] = {
        {AdapterKind::colour, 3, {2, 3}},
        {AdapterKind::monochrome, 7, {7}},
    };
    const int16_t modes[] = {2, 3, 7, 4, 8, 16, 18, 0, -1, 32};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == AdapterKind::colour ? "colour" : "monochrome");
        for (int16_t mode : modes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            // Configured anew for each mode, so that one accepted earlier does not carry over:
            // after 2 is taken on the colour card, a refused 7 would leave 2, not the starting 3.
            platform::adapter_configure(c.kind);
            ASSERT_EQ(platform::adapter_mode(), c.start);
            bool has = std::find(c.accepted.begin(), c.accepted.end(), mode) != c.accepted.end();
            EXPECT_EQ(platform::adapter_set_mode(mode), has);
            EXPECT_EQ(platform::adapter_mode(), has ? mode : c.start);
        }
    }
}

// The stand-in card of tests: it has exactly the modes given, graphics ones included.
TEST(Adapter, AGivenCardHasExactlyItsModes) {
    platform::adapter_configure(AdapterKind::colour,
                                {.start = 18, .accepted = platform::mode_bits({18, 4, 3})});
    EXPECT_EQ(platform::adapter_mode(), 18);
    EXPECT_FALSE(platform::adapter_set_mode(16));
    EXPECT_FALSE(platform::adapter_set_mode(2));
    EXPECT_TRUE(platform::adapter_set_mode(4));
    EXPECT_TRUE(platform::adapter_set_mode(3));
    EXPECT_EQ(platform::adapter_mode(), 3);
    platform::reset();
    EXPECT_FALSE(platform::adapter_set_mode(18)); // the reset gives the colour card back
}

} // namespace
