#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pc/adapter.h"

namespace {

using platform::AdapterKind;

void set_or_unset(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

TEST(Adapter, TheEnvironmentSaysColourOrMonochrome) {
    struct Case {
        const char* term; // null: unset
        const char* no_colour;
        AdapterKind kind;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, AdapterKind::colour},
        {"linux", nullptr, AdapterKind::colour},
        {nullptr, nullptr, AdapterKind::colour},
        {"vt100", nullptr, AdapterKind::monochrome},
        {"vt220", nullptr, AdapterKind::monochrome},
        {"xterm-mono", nullptr, AdapterKind::monochrome},
        {"wy50-m", nullptr, AdapterKind::monochrome},
        {"vt102", nullptr, AdapterKind::monochrome},
        {"xterm", "1", AdapterKind::monochrome},
        {"xterm", "", AdapterKind::colour}, // set but empty does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "TERM " << (c.term ? c.term : "(unset)") << ", NO_COLOR "
                                        << (c.no_colour ? c.no_colour : "(unset)"));
        set_or_unset("TERM", c.term);
        set_or_unset("NO_COLOR", c.no_colour);
        EXPECT_EQ(platform::adapter_kind_from_environment(), c.kind);
    }
}

TEST(Adapter, EachKindStartsInItsModeAndAcceptsOnlyItsTextModes) {
    platform::adapter_configure(AdapterKind::monochrome);
    EXPECT_EQ(platform::adapter_mode(), 7);
    EXPECT_FALSE(platform::adapter_set_mode(3));
    platform::adapter_configure(AdapterKind::colour);
    EXPECT_EQ(platform::adapter_mode(), 3);
    EXPECT_TRUE(platform::adapter_set_mode(2));
    EXPECT_EQ(platform::adapter_mode(), 2);
    EXPECT_FALSE(platform::adapter_set_mode(7));
    EXPECT_FALSE(platform::adapter_set_mode(18));
    EXPECT_EQ(platform::adapter_mode(), 2);
}

} // namespace
