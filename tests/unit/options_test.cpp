#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "editor/options.h"

namespace {

// --help comes from the option table: each row shows there with its short name, its value and its
// help (wrapped, so compared word by word), and each of its names finds that row again. Every line
// of --help fits an 80-column terminal with a column to spare.
TEST(Options, HelpShowsEveryRowAndEachNameFindsIt) {
    std::string help = editor::help_text();
    std::string words;
    std::istringstream in(help);
    for (std::string word; in >> word;) {
        words += word + " ";
    }
    for (const editor::Option& option : editor::options) {
        SCOPED_TRACE(option.long_name);
        std::string names = option.long_name;
        if (option.short_name != 0) {
            names = std::string("-") + option.short_name + ", " + names;
            EXPECT_EQ(editor::find_option(std::string("-") + option.short_name), &option);
        }
        if (option.value != nullptr) {
            names += std::string(" ") + option.value;
        }
        EXPECT_NE(words.find(" " + names + " " + option.help + " "), std::string::npos);
        EXPECT_EQ(editor::find_option(option.long_name), &option);
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
    }
    for (const char* stranger : {"-", "--", "-x", "--prin", "--print=", "-ee", "--e"}) {
        EXPECT_EQ(editor::find_option(stranger), nullptr) << stranger;
    }
}

} // namespace
