// What the program sends to each real terminal, as detection makes it from the terminal's
// entry: no sequence the entry lacks, and in tmux never a character the line set would show as
// something else. The bytes are checked as they are; libvterm, which does everything, could not
// tell.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/terminal/render/renderer.h"
#include "platform/terminal/terminal_traits.h"
#include "tests/terminal/frames.h"
#include "tests/terminal/terminal_entries.h"

namespace {

// What a stream of terminal output holds: the final bytes of its CSI sequences (with '?' for
// the private ones), whether it selects the DEC line set, and each printable byte sent while
// the line set is selected.
struct Sent {
    std::set<std::string> csi;
    bool line_set = false;
    std::string in_line_set;
};

Sent scan(const std::string& out) {
    Sent sent;
    bool dec = false;
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            size_t j = i + 2;
            bool ask = j < out.size() && out[j] == '?';
            while (j < out.size() && (static_cast<unsigned char>(out[j]) < 0x40)) {
                ++j;
            }
            if (j < out.size()) {
                sent.csi.insert(std::string(ask ? "?" : "") + out[j]);
            }
            i = j;
        } else if (c == 0x1b && i + 2 < out.size() && out[i + 1] == '(') {
            dec = out[i + 2] == '0';
            sent.line_set = sent.line_set || dec;
            i += 2;
        } else if (c == 0x1b) {
            ++i;
        } else if (dec && c >= 0x20 && c < 0x7F) {
            sent.in_line_set += static_cast<char>(c);
        }
    }
    return sent;
}

// The steps the programs take that use the most of a terminal: the first frame, a bar move, a
// list scrolling in its box (over blue, so that a scroll would bring in blue lines), and a row
// of line glyphs followed by text with zeros and the other characters some line sets map.
std::string walk(const platform::TerminalTraits& traits) {
    std::vector<platform::ScreenFrame> steps = {frames::menu(0), frames::menu(1)};
    for (int first = 0; first < 6; ++first) {
        steps.push_back(frames::list_box(first, first + 3));
    }
    platform::ScreenFrame text = frames::list_box(5, 8);
    for (int x = 0; x < 40; ++x) {
        frames::at(text, x, 20) = frames::cell(0xC4, 0x1F);
    }
    frames::put(text, 40, 20, "0x0063 +,-.0 ", 0x1F);
    frames::put(text, 0, 21, "0000 BBS 2000", 0x1F);
    steps.push_back(text);
    platform::TerminalState shown = platform::unknown_terminal();
    std::string out;
    for (const platform::ScreenFrame& step : steps) {
        platform::render(step, traits, shown, out);
    }
    return out;
}

platform::TerminalTraits traits_of(const entries::Entry& entry, const char* locale, bool tmux,
                                   const platform::TerminalAnswers& answers = {}) {
    platform::TerminalEnvironment e;
    e.answers = answers;
    e.term = entry.term;
    e.lc_all = locale;
    e.tmux = tmux ? "/tmp/tmux-0/default,1,0" : nullptr;
    e.capabilities = entry.capabilities;
    platform::TerminalTraits traits = platform::detect_terminal(e);
    traits.columns = 80;
    traits.rows = 25;
    return traits;
}

// What the walk sent on a terminal of `caps` (inside tmux where `tmux`), against the entry.
void expect_only_what_the_entry_has(const platform::TerminalCapabilities& caps, bool tmux,
                                    const Sent& sent) {
    // tmux's own emulation repeats, erases characters and erases in the background colour,
    // whatever TERM's entry says.
    bool erases_in_colour = caps.background_colour_erase || tmux;
    // REP whatever the entry says, only once the terminal has shown that it draws.
    EXPECT_EQ(sent.csi.count("b"), 0U) << "REP, not proven";
    if (!caps.erase_characters && !tmux) {
        EXPECT_EQ(sent.csi.count("X"), 0U) << "ECH";
    }
    if (!caps.scroll_regions || !erases_in_colour) {
        EXPECT_EQ(sent.csi.count("r"), 0U) << "a scroll region";
        EXPECT_EQ(sent.csi.count("S") + sent.csi.count("T"), 0U) << "SU or SD";
    }
    if (!erases_in_colour) {
        EXPECT_EQ(sent.csi.count("K"), 0U) << "EL in a colour";
    }
    // Below the set's own range, no character the terminal's line set maps goes out in it:
    // that is text, which would show as an arrow or a block.
    platform::AsciiSet maps = caps.line_set_letters;
    maps.add_all(entries::letters(tmux ? entries::full_acsc : ""));
    for (char c : sent.in_line_set) {
        EXPECT_FALSE(c < 0x5F && maps.has(static_cast<unsigned char>(c)))
            << "'" << c << "' sent in the line set";
    }
}

TEST(TerminalEntries, NoSequenceTheEntryLacks) {
    for (const entries::Entry& entry : entries::all) {
        for (const char* locale : {"C.UTF-8", "C"}) {
            for (bool tmux : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << entry.term << ", " << locale << (tmux ? ", inside tmux" : ""));
                platform::TerminalTraits traits = traits_of(entry, locale, tmux);
                expect_only_what_the_entry_has(entry.capabilities, tmux, scan(walk(traits)));
                if (!entry.capabilities.keypad_application && !tmux) {
                    EXPECT_FALSE(traits.keypad_application);
                }
            }
        }
    }
}

// Where the entry has them (and, for REP, the terminal's answers prove it), the walk uses them:
// the checks above are not passed by a renderer that sends nothing clever at all.
TEST(TerminalEntries, TheCapabilitiesAnEntryHasAreUsed) {
    Sent xterm =
        scan(walk(traits_of(entries::xterm_256color, "C.UTF-8", false, entries::repeats_all)));
    EXPECT_EQ(xterm.csi.count("b"), 1U) << "REP";
    EXPECT_EQ(xterm.csi.count("r"), 1U) << "a scroll region";
    EXPECT_TRUE(scan(walk(traits_of(entries::xterm_256color, "C", false))).line_set);
    Sent tmux = scan(walk(traits_of(entries::tmux, "C.UTF-8", true, entries::repeats_ascii)));
    EXPECT_EQ(tmux.csi.count("b"), 1U) << "REP of ASCII inside tmux";
    EXPECT_TRUE(tmux.line_set);
    Sent kitty = scan(walk(traits_of(entries::kitty, "C.UTF-8", false, entries::repeats_all)));
    EXPECT_EQ(kitty.csi.count("b"), 1U) << "REP";
    EXPECT_EQ(kitty.csi.count("r"), 0U) << "no scroll without bce";
}

} // namespace
