// The terminal database read without its library, against the library's own answers: for
// every entry of this machine's database, and for entries found through TERMINFO, ~/.terminfo
// and TERMINFO_DIRS. The library answers in a child process, so that nothing it keeps from one
// look-up can colour the next.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/terminal_traits.h"
#include "platform/terminal/terminfo.h"

#include <term.h> // last: its macros name many common words

namespace {

namespace fs = std::filesystem;
using platform::TerminalCapabilities;

// Folds the three ways the library says "no usable string" into null, so callers need a single
// test. tigetstr returns null for a capability the entry lacks and (char*)-1 for a name that is no
// string capability; that second value must be caught before value[0] is read. An empty string
// counts as absent too.
const char* library_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || reinterpret_cast<uintptr_t>(value) == UINTPTR_MAX || value[0] == '\0') {
        return nullptr;
    }
    return value;
}

// What the terminfo library says of `term`, in this process.
TerminalCapabilities library_capabilities(const char* term) {
    TerminalCapabilities caps;
    int status = 0;
    // With a status pointer given, setupterm reports a missing entry through its return value;
    // with a null one it would print a message and end the process. On failure the default caps go
    // back, and no terminal is left to delete.
    if (setupterm(term, -1, &status) != 0 || status != 1) {
        return caps;
    }
    auto has = [](const char* name) { return library_string(name) != nullptr; };
    caps.found = true;
    int colours = tigetnum("colors");
    // tigetnum answers -1 or -2 when there is no such number, and both become 0 here.
    caps.colours = colours > 0 ? colours : 0;
    // The comparison with 0 matters: tigetflag returns -1 for a name that is no boolean
    // capability, which would count as true on its own.
    caps.direct_colour = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
    caps.background_colour_erase = tigetflag("bce") > 0;
    caps.erase_characters = has("ech");
    caps.repeat_character = has("rep");
    caps.scroll_regions = has("csr") && has("indn") && has("rin");
    // An smkx string alone is not enough: it must contain ESC =, and the entry must also name the
    // keypad's Enter key.
    const char* keypad = library_string("smkx");
    caps.keypad_application =
        keypad != nullptr && std::strstr(keypad, "\x1b=") != nullptr && has("kent");
    caps.mouse = has("kmous") || has("XM");
    caps.title = has("tsl") && has("fsl");
    const char* acsc = library_string("acsc");
    caps.line_set = has("smacs") && acsc != nullptr;
    // acsc is a list of pairs, the line-set letter first and the terminal's own character second,
    // so only even positions are recorded. With an odd length such as "lqx", x is added at i = 2
    // and the break stops there; stepping on to i = 4 would pass the terminator at 3. Testing
    // line_set first also keeps a null acsc from being read.
    for (size_t i = 0; caps.line_set && acsc[i] != '\0'; i += 2) {
        caps.line_set_letters.add(static_cast<unsigned char>(acsc[i]));
        if (acsc[i + 1] == '\0') {
            break;
        }
    }
    // Comes last because keypad and acsc point into the terminal freed here. The child asks for
    // many names in a row, so each one is released before the next set-up.
    del_curterm(cur_term);
    return caps;
}

// The library's answers for each of `terms`, given in a child process with `environment` set
// (NAME=value; an empty value unsets NAME).
std::vector<TerminalCapabilities> library_answers(const std::vector<std::string>& terms,
                                                  const std::map<std::string, std::string>& env) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        for (const std::string& term : terms) {
            TerminalCapabilities caps = library_capabilities(term.c_str());
            // The struct crosses the pipe as raw bytes, which works because both ends are the same
            // program and holds only while TerminalCapabilities owns no pointers.
            if (write(pipe_ends[1], &caps, sizeof caps) != static_cast<ssize_t>(sizeof caps)) {
                _exit(1);
            }
        }
        // _exit skips the exit handlers and stream buffers inherited from the test runner, which
        // would otherwise run or be flushed a second time in the child.
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the data.
    close(pipe_ends[1]);
    std::vector<TerminalCapabilities> answers;
    TerminalCapabilities caps;
    std::FILE* in = fdopen(pipe_ends[0], "r");
    // Reads to the end before waiting for the child: with many entries the pipe can fill up, and a
    // child blocked in write would never exit.
    while (std::fread(&caps, sizeof caps, 1, in) == 1) {
        answers.push_back(caps);
    }
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that stopped early shows up here as fewer answers than names.
    EXPECT_EQ(answers.size(), terms.size());
    return answers;
}

// Ours for each of `terms` with `env` set as above, put back afterwards.
std::vector<TerminalCapabilities> our_answers(const std::vector<std::string>& terms,
                                              const std::map<std::string, std::string>& env) {
    // An empty optional marks a variable that was not set at all, so that it is unset again
    // afterwards, not left as an empty string.
    std::map<std::string, std::optional<std::string>> saved;
    for (const auto& [name, value] : env) {
        const char* old = std::getenv(name.c_str());
        saved[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::vector<TerminalCapabilities> answers;
    answers.reserve(terms.size());
    for (const std::string& term : terms) {
        answers.push_back(platform::read_terminal_capabilities(term.c_str()));
    }
    for (const auto& [name, value] : saved) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    return answers;
}

// Besides filling failure messages, this text is what the search-order test compares, so a field
// left out here would go unchecked there.
std::string describe(const TerminalCapabilities& c) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "found %d colours %d rgb %d bce %d ech %d rep %d csr %d keypad %d mouse %d "
                  "title %d lines %d letters %016llx%016llx",
                  c.found, c.colours, c.direct_colour, c.background_colour_erase,
                  c.erase_characters, c.repeat_character, c.scroll_regions, c.keypad_application,
                  c.mouse, c.title, c.line_set,
                  static_cast<unsigned long long>(c.line_set_letters.bits[1]),
                  static_cast<unsigned long long>(c.line_set_letters.bits[0]));
    return text;
}

// A folder of its own for a test, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        // A writable array, since mkdtemp replaces the X's in place.
        char name[] = "/tmp/tarnwick-terminfo.XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Compiles the entry `source` into the database folder `dir` with tic; false without tic.
bool compile(const fs::path& dir, const std::string& source) {
    fs::create_directories(dir);
    fs::path file = dir / "entry.src";
    // The temporary stream is destroyed at the end of this statement, so the source is flushed and
    // closed before tic reads it.
    std::ofstream(file) << source;
    // -x makes tic keep names outside the standard set, such as the XM and RGB of the test
    // entries.
    std::string command = "tic -x -o '" + dir.string() + "' '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(Terminfo, EveryEntryOfTheMachinesDatabaseReadsAsTheLibraryReadsIt) {
    std::set<std::string> names;
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code error;
        // With the error code passed, a folder that does not exist gives an empty range instead of
        // an exception.
        for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
            // Takes only files exactly two levels down, as in /usr/share/terminfo/x/xterm. The set
            // merges a name found in several folders.
            if (entry.is_regular_file() && entry.path().parent_path().parent_path() == dir) {
                names.insert(entry.path().filename().string());
            }
        }
    }
    ASSERT_FALSE(names.empty()) << "no terminfo database on this machine";
    std::vector<std::string> terms(names.begin(), names.end());
    // An empty home keeps the user's own ~/.terminfo out of the comparison.
    TempDir home;
    std::map<std::string, std::string> env = {
        {"TERMINFO", ""}, {"TERMINFO_DIRS", ""}, {"HOME", home.path.string()}};
    std::vector<TerminalCapabilities> theirs = library_answers(terms, env);
    std::vector<TerminalCapabilities> ours = our_answers(terms, env);
    ASSERT_EQ(theirs.size(), ours.size());
    int differ = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
        // Each mismatch is counted but only the first ten are printed: 25 differing entries give
        // ten reports and a final count of 25.
        if (!(ours[i] == theirs[i]) && ++differ <= 10) {
            ADD_FAILURE() << terms[i] << "\n ours:    " << describe(ours[i])
                          << "\n library: " << describe(theirs[i]);
        }
    }
    EXPECT_EQ(differ, 0) << "of " << terms.size() << " entries";
}

// The same name in several folders: the one found first is the entry, in the library's order.
TEST(Terminfo, TheEnvironmentsFoldersAreSearchedInTheLibrarysOrder) {
    TempDir root;
    // The colour count is the only thing that differs between the four copies, so it tells which
    // folder an answer came from.
    auto entry = [](int colours) {
        return "tarnwick-probe|an entry of the tests,\n\tcolors#" + std::to_string(colours) +
               ", bce, ech=\\E[%p1%dX, cup=\\E[%i%p1%d;%p2%dH, XM=\\E[?1000%?%p1%{1}%=%th%el%;,"
               "\n\tRGB,\n";
    };
    fs::path terminfo = root.path / "terminfo";
    fs::path home = root.path / "home";
    fs::path first = root.path / "first";
    fs::path second = root.path / "second";
    if (!compile(terminfo, entry(8)) || !compile(home / ".terminfo", entry(16)) ||
        !compile(first, entry(88)) || !compile(second, entry(256))) {
        GTEST_SKIP() << "tic cannot compile the test entries";
    }
    fs::path empty = root.path / "empty";
    fs::create_directories(empty);
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        int colours; // of the entry that must be found; 0: none
    };
    const std::string dirs = first.string() + ":" + second.string();
    const Case cases[] = {
        {"TERMINFO first", {{"TERMINFO", terminfo}, {"HOME", home}, {"TERMINFO_DIRS", dirs}}, 8},
        {"then ~/.terminfo", {{"TERMINFO", ""}, {"HOME", home}, {"TERMINFO_DIRS", dirs}}, 16},
        {"then TERMINFO_DIRS in order",
         {{"TERMINFO", ""}, {"HOME", empty}, {"TERMINFO_DIRS", dirs}},
         88},
        {"a TERMINFO without the entry",
         {{"TERMINFO", empty}, {"HOME", empty}, {"TERMINFO_DIRS", second.string()}},
         256},
        {"an empty member of TERMINFO_DIRS is the system's folder",
         {{"TERMINFO", ""}, {"HOME", empty}, {"TERMINFO_DIRS", ":" + second.string()}},
         256},
        {"nowhere", {{"TERMINFO", ""}, {"HOME", empty}, {"TERMINFO_DIRS", ""}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second name checks that an ordinary entry is still looked up as the library does it
        // under each environment.
        std::vector<std::string> terms = {"tarnwick-probe", "xterm-256color"};
        std::vector<TerminalCapabilities> theirs = library_answers(terms, c.env);
        std::vector<TerminalCapabilities> ours = our_answers(terms, c.env);
        ASSERT_EQ(theirs.size(), 2U);
        EXPECT_EQ(describe(ours[0]), describe(theirs[0]));
        EXPECT_EQ(describe(ours[1]), describe(theirs[1]));
        // Agreement with the library would also hold if both found the wrong copy or nothing, so
        // the expected count is checked on its own.
        EXPECT_EQ(ours[0].colours, c.colours);
        EXPECT_EQ(ours[0].found, c.colours != 0);
        if (c.colours != 0) {
            EXPECT_TRUE(ours[0].direct_colour && ours[0].mouse && ours[0].erase_characters &&
                        ours[0].background_colour_erase);
        }
    }
}

// Bytes that are no entry, or an entry cut short anywhere, are read as no entry or as what
// their whole part says, never past their end.
TEST(Terminfo, BrokenEntriesAreNoEntry) {
    std::string whole;
    for (const char* path :
         {"/usr/share/terminfo/x/xterm-256color", "/lib/terminfo/x/xterm-256color"}) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The first path that yields bytes wins; a file that cannot be opened leaves the string
        // empty.
        if (whole.empty()) {
            whole = bytes.str();
        }
    }
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(platform::capabilities_of_entry(whole).found);
    EXPECT_FALSE(platform::capabilities_of_entry("").found);
    EXPECT_FALSE(platform::capabilities_of_entry("not an entry at all").found);
    for (size_t n = 0; n < whole.size(); ++n) {
        // Each cut is a string of its own, so a read past its end does not land on the remaining
        // bytes of the whole entry.
        std::string cut = whole.substr(0, n);
        (void)platform::capabilities_of_entry(cut); // the sanitizers judge this one
    }
}

} // namespace
