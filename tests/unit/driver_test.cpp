// The editor run in-process on the headless console: the frames recorded at each key wait are what
// the operator saw, and TARNWICK points at a private directory for the file.

#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/config_file.h"
#include "editor/driver.h"
#include "editor/reset.h"
#include "fixture.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using Bytes = std::string;
using platform::headless::Frame;

constexpr uint8_t bar = 0x4F;  // white on red: the highlight bar
constexpr uint8_t body = 0x17; // light grey on blue: menu entries
constexpr int main_first_row = 9;
constexpr int format_first_row = 11;

// The record as the file holds it.
Bytes file_bytes(const editor::ConfigRecord& record) {
    const editor::RecordBytes bytes = editor::record_bytes(record);
    return {bytes.begin(), bytes.end()};
}

editor::ConfigRecord default_record() {
    editor::ConfigRecord record{};
    record.version = 1;
    record.signature[0] = 'T';
    record.signature[1] = 'W';
    record.log_format = editor::Wildcat;
    return record;
}

std::string frame_text(const Frame& frame, int y, int left = 0, int right = 79) {
    std::string text;
    for (int x = left; x <= right; ++x) {
        text += static_cast<char>(frame.cells[platform::cell_index(x, y)] & 0xFF);
    }
    return text;
}

uint8_t frame_attribute(const Frame& frame, int x, int y) {
    return static_cast<uint8_t>(frame.cells[platform::cell_index(x, y)] >> 8);
}

// The rows on which the highlight bar stands in column 39, which every centred menu covers.
std::vector<int> bar_rows(const Frame& frame) {
    std::vector<int> rows;
    for (int y = 0; y < 25; ++y) {
        if (frame_attribute(frame, 39, y) == bar) {
            rows.push_back(y);
        }
    }
    return rows;
}

// Where a centred menu's body lies for its longest text: columns col..right.
struct Body {
    int col;
    int right;
};
Body centred_body(size_t longest) {
    int width = static_cast<int>(longest) + 1;
    int col = 39 - width / 2;
    return {col, col + width};
}

// The entry text of body row y, trailing blanks cut.
std::string entry(const Frame& frame, int y, Body b) {
    std::string text = frame_text(frame, y, b.col + 1, b.right);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

class DriverTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        editor::reset();
        temp.emplace();
        dir = temp->path();
        env.set("TARNWICK", dir.c_str());
    }
    void TearDown() override {
        temp.reset();
        editor::reset();
        ScreenTest::TearDown();
    }

    std::filesystem::path file() const { return dir / "TARNWICK.CFG"; }

    void write_file(const Bytes& bytes) const { write_bytes(file(), bytes); }
    // The file's bytes; none when there is no file.
    std::optional<Bytes> read_file() const {
        if (!std::filesystem::exists(file())) {
            return std::nullopt;
        }
        return read_bytes(file());
    }

    // Runs the editor on the keys pushed so far; `out` and `err` get what it wrote on standard
    // output and standard error, through pipes (a file limit set by a test does not apply).
    int run_editor(const char* given = nullptr) {
        int out_ends[2];
        int err_ends[2];
        if (pipe(out_ends) != 0 || pipe(err_ends) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return -1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        int saved_stdout = dup(STDOUT_FILENO);
        int saved_stderr = dup(STDERR_FILENO);
        dup2(out_ends[1], STDOUT_FILENO);
        dup2(err_ends[1], STDERR_FILENO);
        close(out_ends[1]);
        close(err_ends[1]);
        int status = -1;
        bool exhausted = false;
        try {
            status = editor::run(given);
        } catch (const platform::headless::ScriptExhausted&) {
            exhausted = true;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_stdout, STDOUT_FILENO);
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stdout);
        close(saved_stderr);
        out = drain(out_ends[0]);
        err = drain(err_ends[0]);
        EXPECT_FALSE(exhausted) << "the editor asked for more keys than the test gave";
        EXPECT_EQ(platform::headless::codes_left(), 0u) << "the editor ended before its last key";
        return status;
    }

    static std::string drain(int fd) {
        std::string text;
        char chunk[512];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<size_t>(n));
        }
        close(fd);
        return text;
    }

    const std::vector<Frame>& frames() const { return platform::headless::key_frames(); }

    std::optional<TempDir> temp;
    std::filesystem::path dir;
    ScopedEnv env; // TARNWICK as it was, after every test
    std::string out;
    std::string err;
};

// Whether the frame shows `text`, on one row or wrapped at a blank onto the next: the rows'
// texts joined, each with its frame lines and blanks around it taken off.
bool shows(const Frame& frame, const std::string& text) {
    std::string joined;
    for (int y = 0; y < 25; ++y) {
        std::string row = frame_text(frame, y);
        size_t first = row.find_first_not_of(" \xBA");
        size_t last = row.find_last_not_of(" \xBA");
        if (first != std::string::npos) {
            joined += row.substr(first, last - first + 1) + " ";
        }
    }
    return joined.find(text) != std::string::npos;
}

void push_down(int times) {
    for (int i = 0; i < times; ++i) {
        platform::headless::push_key(toolkit::key_down);
    }
}

// From entry `from` of the main menu to "Exit and save", and Enter.
void push_exit_from(int from) {
    push_down(5 - from);
    platform::headless::push_key(toolkit::key_enter);
}

TEST_F(DriverTest, NoFileShowsTheDefaultsAndSavesThemAtOnce) {
    fill_pattern();
    screen::set_text_position(7, 33);
    platform::TextBuffer before = platform::colour_buffer;
    platform::HardwareCursor cursor_before = platform::hardware_cursor;

    push_exit_from(0);
    EXPECT_EQ(run_editor(), editor::status_saved);
    EXPECT_EQ(out, "");

    ASSERT_EQ(frames().size(), 6u);
    const Frame& first = frames()[0];
    Body b = centred_body(std::strlen("Logfile format: Wildcat"));
    const char* expected[] = {
        "Log File:", "ASCII:", "ANSI:", "BBS name:", "Logfile format: Wildcat", "Exit and save"};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(entry(first, main_first_row + k, b), expected[k]);
        EXPECT_EQ(frame_attribute(first, b.col + 1, main_first_row + k), k == 0 ? bar : body);
    }
    // Single frame one cell outside the body, the title on its top line, the shadow beyond.
    EXPECT_EQ(frame_text(first, main_first_row - 1, b.col - 1, b.col - 1), "\xDA");
    EXPECT_EQ(frame_text(first, main_first_row + 6, b.right + 1, b.right + 1), "\xD9");
    EXPECT_NE(frame_text(first, main_first_row - 1).find(" Tarnwick Config 1.1 "),
              std::string::npos);
    for (size_t k = 1; k < frames().size(); ++k) {
        EXPECT_EQ(bar_rows(frames()[k]), std::vector<int>{main_first_row + static_cast<int>(k)});
    }

    EXPECT_EQ(read_file(), file_bytes(default_record()));
    EXPECT_EQ(platform::colour_buffer, before);
    EXPECT_EQ(platform::hardware_cursor.x, cursor_before.x);
    EXPECT_EQ(platform::hardware_cursor.y, cursor_before.y);
    EXPECT_EQ(platform::hardware_cursor.visible, cursor_before.visible);
    EXPECT_EQ(toolkit::window_stack.depth, 0);
    EXPECT_EQ(platform::heap_live_blocks(), 0);
}

// The text of body rows 19 and 20 of the box under the main menu, blanks and frame lines
// around each taken off, joined by a line break.
std::string under_menu(const Frame& frame) {
    std::string text;
    for (int y = 19; y <= 20; ++y) {
        std::string row = frame_text(frame, y);
        size_t first = row.find_first_not_of(" \xB3");
        size_t last = row.find_last_not_of(" \xB3\xB0\xB1\xB2");
        if (first != std::string::npos && row.find('\xB3') != std::string::npos) {
            text += (text.empty() ? "" : "\n") + row.substr(first, last - first + 1);
        }
    }
    return text;
}

// While a file the operator named does not exist, a box under the main menu says so at every
// key, so that a mistyped name is seen before Exit and save makes the file: on one line where it
// fits, else the path on a line of its own, cut at its start where it is longer than a line.
// TARNWICK.CFG where it is looked for without a PATH is made without a word.
TEST_F(DriverTest, AFileThatDoesNotExistYetIsSaidUnderTheMenu) {
    const std::string rest = "does not exist yet: Exit and save will create it";
    env.set("TARNWICK", nullptr);
    std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    push_down(3);
    platform::headless::push_key(toolkit::key_enter);
    platform::headless::push_text("Inn");
    platform::headless::push_key(toolkit::key_enter);
    push_exit_from(3);
    int status = run_editor("node.cfg");
    std::filesystem::current_path(was);
    EXPECT_EQ(status, editor::status_saved);
    ASSERT_EQ(frames().size(), 11u);
    for (const Frame& frame : frames()) {
        EXPECT_EQ(under_menu(frame), "node.cfg " + rest);
    }

    struct Case {
        std::string directory;
        std::string shown;
    };
    std::string deep = dir.string() + "/" + std::string(80, 'd');
    const Case cases[] = {
        {dir.string(), dir.string() + "/TARNWICK.CFG\n" + rest},
        {deep, "..." + (deep + "/TARNWICK.CFG").substr(deep.size() + 13 - 69) + "\n" + rest},
    };
    for (const Case& c : cases) {
        FreshScreen fresh(*this);
        std::filesystem::create_directories(c.directory);
        push_exit_from(0);
        EXPECT_EQ(run_editor(c.directory.c_str()), editor::status_saved);
        EXPECT_EQ(under_menu(frames()[0]), c.shown);
    }

    // Without a PATH, from TARNWICK or the current directory: no box.
    for (bool from_variable : {true, false}) {
        SCOPED_TRACE(from_variable);
        FreshScreen fresh(*this);
        std::filesystem::remove(file());
        env.set("TARNWICK", from_variable ? dir.c_str() : nullptr);
        std::filesystem::current_path(dir);
        push_exit_from(0);
        EXPECT_EQ(run_editor(), editor::status_saved);
        std::filesystem::current_path(was);
        EXPECT_EQ(under_menu(frames()[0]), "");
    }

    FreshScreen fresh(*this);
    write_file(file_bytes(default_record()));
    push_exit_from(0);
    EXPECT_EQ(run_editor(dir.c_str()), editor::status_saved);
    EXPECT_EQ(under_menu(frames()[0]), "");
}

// A click outside the format sub-menu, such as one that only brings the terminal's window to
// the front, changes nothing: the format stays, and Enter then keeps it. Only Esc unsets it.
TEST_F(DriverTest, AClickOutsideTheFormatSubMenuChangesNothing) {
    editor::ConfigRecord record = default_record();
    record.log_format = editor::PCBoard;
    write_file(file_bytes(record));
    push_down(4);
    platform::headless::push_key(toolkit::key_enter);
    platform::headless::push_click(0, 0);
    platform::headless::push_click(79, 24);
    platform::headless::push_key(toolkit::key_enter);
    push_exit_from(4);
    EXPECT_EQ(run_editor(), editor::status_saved);
    EXPECT_EQ(read_file(), file_bytes(record));
}

TEST_F(DriverTest, EscInTheMainMenuOnlyShowsItAgainOnTheFirstEntry) {
    editor::ConfigRecord record = default_record();
    std::strcpy(record.bbs_name, "Night Owl");
    write_file(file_bytes(record));

    // Esc on the first entry, and Esc after the bar has moved: both reopen on entry 0.
    platform::headless::push_keys({toolkit::key_esc, toolkit::key_esc, toolkit::key_down,
                                   toolkit::key_down, toolkit::key_esc});
    push_exit_from(0);
    EXPECT_EQ(run_editor(), editor::status_saved);

    ASSERT_EQ(frames().size(), 11u);
    for (int k : {0, 1, 2, 5}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bar_rows(frames()[static_cast<size_t>(k)]), std::vector<int>{main_first_row});
    }
    EXPECT_EQ(read_file(), file_bytes(record));
}

TEST_F(DriverTest, EnterOnAnEmptyPromptKeepsTheValueAndComesBackToItsEntry) {
    editor::ConfigRecord record = default_record();
    std::strcpy(record.bbs_name, "Night Owl");
    write_file(file_bytes(record));

    push_down(3);
    platform::headless::push_keys({toolkit::key_enter, toolkit::key_enter});
    push_exit_from(3);
    EXPECT_EQ(run_editor(), editor::status_saved);

    // Frame 4 is the prompt, frame 5 the main menu shown again.
    ASSERT_EQ(frames().size(), 8u);
    const Frame& prompt = frames()[4];
    EXPECT_EQ(frame_text(prompt, 10, 15, 24), "BBS name: ");
    EXPECT_EQ(bar_rows(frames()[5]), std::vector<int>{main_first_row + 3});
    Body b = centred_body(std::strlen("Logfile format: Wildcat"));
    EXPECT_EQ(entry(frames()[5], main_first_row + 3, b), "BBS name: Night Owl");
    EXPECT_EQ(read_file(), file_bytes(record));
}

// Each text setting through its prompt: the label, 40 characters taken and more refused, a
// Backspace, and the copy that leaves the field's bytes behind the new NUL as they were.
TEST_F(DriverTest, EachTextSettingIsEditedThroughItsPrompt) {
    struct Case {
        int entry;
        const char* label;
        size_t offset;
        const char* line;
    } cases[] = {
        // Where each field starts in the file.
        {0, "Log file path:", 4, "Log File: "},
        {1, "ASCII output path:", 49, "ASCII: "},
        {2, "ANSI output path:", 94, "ANSI: "},
        {3, "BBS name:", 139, "BBS name: "},
    };
    const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FreshScreen fresh(*this);
        editor::ConfigRecord record = default_record();
        Bytes old = file_bytes(record);
        std::memset(old.data() + c.offset, 'x', 44);
        old[c.offset + 44] = '\0';
        write_file(old);

        // A short value first, corrected with a Backspace; then 40 characters and five more.
        push_down(c.entry);
        platform::headless::push_key(toolkit::key_enter);
        platform::headless::push_text("C:\\LOGX");
        platform::headless::push_keys({toolkit::key_backspace, toolkit::key_enter});
        Bytes after_short = old;
        std::memcpy(after_short.data() + c.offset, "C:\\LOG", 7);
        platform::headless::push_key(toolkit::key_enter);
        platform::headless::push_text((forty + "KLMNO").c_str());
        platform::headless::push_key(toolkit::key_enter);
        push_exit_from(c.entry);
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        EXPECT_EQ(run_editor(), editor::status_saved);
        EXPECT_EQ(platform::colour_buffer, before);

        size_t prompt_at = static_cast<size_t>(c.entry) + 1;
        int label_length = static_cast<int>(std::strlen(c.label));
        int left = 40 - (label_length + 1 + 40) / 2;
        const Frame& prompt = frames()[prompt_at];
        EXPECT_EQ(frame_text(prompt, 10, left, left + label_length), std::string(c.label) + " ");
        EXPECT_EQ(prompt.cursor.x, left + label_length + 1);
        EXPECT_EQ(prompt.cursor.y, 10);
        EXPECT_TRUE(prompt.cursor.visible);

        // The main menu after the first prompt shows the corrected value on its own entry.
        size_t menu_after_short = prompt_at + 9;
        EXPECT_EQ(bar_rows(frames()[menu_after_short]), std::vector<int>{main_first_row + c.entry});
        std::string shown = frame_text(frames()[menu_after_short], main_first_row + c.entry);
        EXPECT_NE(shown.find(std::string(c.line) + "C:\\LOG "), std::string::npos) << shown;

        Bytes expected = after_short;
        std::memcpy(expected.data() + c.offset, forty.c_str(), 41);
        EXPECT_EQ(read_file(), expected);
    }
}

TEST_F(DriverTest, TheFormatSubMenuOpensOnTheStoredFormatAndStoresTheChoice) {
    struct Case {
        const char* what;
        int16_t loaded;
        std::vector<uint16_t> keys; // in the sub-menu
        int opens_on_row;
        int16_t stored;
        const char* line; // entry 4 afterwards
    } cases[] = {
        {"not configured opens on Wildcat",
         0,
         {toolkit::key_enter},
         11,
         1,
         "Logfile format: Wildcat"},
        {"Wildcat, Down to PCBoard",
         1,
         {toolkit::key_down, toolkit::key_enter},
         11,
         2,
         "Logfile format: PCBoard"},
        {"Maximus is offered and opens on its item",
         3,
         {toolkit::key_enter},
         13,
         3,
         "Logfile format: Maximus"},
        {"PCBoard, Down twice to Maximus",
         2,
         {toolkit::key_down, toolkit::key_down, toolkit::key_enter},
         12,
         3,
         "Logfile format: Maximus"},
        {"Esc unsets the format",
         2,
         {toolkit::key_esc},
         12,
         0,
         "Logfile format: *** NOT CONFIGURED ***"},
        {"an unknown value opens on the last item",
         7,
         {toolkit::key_up, toolkit::key_enter},
         13,
         2,
         "Logfile format: PCBoard"},
        {"a negative value opens on the first",
         -300,
         {toolkit::key_enter},
         11,
         1,
         "Logfile format: Wildcat"},
        {"the lowest value opens on the first",
         INT16_MIN,
         {toolkit::key_enter},
         11,
         1,
         "Logfile format: Wildcat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        editor::ConfigRecord record = default_record();
        record.log_format = c.loaded;
        write_file(file_bytes(record));

        push_down(4);
        platform::headless::push_key(toolkit::key_enter);
        for (uint16_t key : c.keys) {
            platform::headless::push_key(key);
        }
        push_exit_from(4);
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        EXPECT_EQ(run_editor(), editor::status_saved);
        EXPECT_EQ(platform::colour_buffer, before);

        const Frame& sub = frames()[5];
        Body sb = centred_body(std::strlen("Select log file format"));
        EXPECT_EQ(entry(sub, format_first_row, sb), "Wildcat");
        EXPECT_EQ(entry(sub, format_first_row + 1, sb), "PCBoard");
        EXPECT_EQ(entry(sub, format_first_row + 2, sb), "Maximus");
        EXPECT_EQ(frame_text(sub, format_first_row - 1, sb.col - 1, sb.col - 1), "\xC9");
        EXPECT_EQ(bar_rows(sub), std::vector<int>{c.opens_on_row});

        const Frame& back = frames()[5 + c.keys.size()];
        EXPECT_EQ(bar_rows(back), std::vector<int>{main_first_row + 4});
        Body b = centred_body(std::max<size_t>(std::strlen(c.line), std::strlen("Log File: ")));
        EXPECT_EQ(entry(back, main_first_row + 4, b), c.line);

        record.log_format = c.stored;
        EXPECT_EQ(read_file(), file_bytes(record));
    }
}

// A file from elsewhere: fields without their NUL, a line feed in a value, bytes behind the NULs
// and a format without a name. The menu shows them safely, and all of it goes back unchanged.
TEST_F(DriverTest, OddValuesFromAFileAreShownSafelyAndWrittenBackUnchanged) {
    struct Case {
        const char* what;
        int16_t format;
        const char* line4;
    } cases[] = {
        {"Maximus", 3, "Logfile format: Maximus"},
        {"unknown 7", 7, "Logfile format: *** UNKNOWN (7) ***"},
        {"unknown -1", -1, "Logfile format: *** UNKNOWN (-1) ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        editor::ConfigRecord record = default_record();
        std::memset(record.log_file_path, 'L', sizeof record.log_file_path);
        std::strcpy(record.ascii_output_path, "A\nB");
        std::memcpy(record.ansi_output_path, "ANSI\0tail", 9);
        std::memset(record.bbs_name, 'N', sizeof record.bbs_name);
        record.log_format = c.format;
        // On disk a line feed is CR LF, as the DOS-era tools wrote it.
        Bytes on_disk;
        for (char byte : file_bytes(record)) {
            if (byte == '\n') {
                on_disk.push_back('\r');
            }
            on_disk.push_back(byte);
        }
        write_file(on_disk);

        push_exit_from(0);
        EXPECT_EQ(run_editor(), editor::status_saved);

        const Frame& first = frames()[0];
        Body b = centred_body(std::strlen("Log File: ") + 44);
        EXPECT_EQ(entry(first, main_first_row, b), "Log File: " + std::string(44, 'L'));
        EXPECT_EQ(entry(first, main_first_row + 1, b), "ASCII: A?B");
        EXPECT_EQ(entry(first, main_first_row + 2, b), "ANSI: ANSI");
        EXPECT_EQ(entry(first, main_first_row + 3, b), "BBS name: " + std::string(44, 'N'));
        EXPECT_EQ(entry(first, main_first_row + 4, b), c.line4);
        EXPECT_EQ(read_file(), on_disk);
    }
}

TEST_F(DriverTest, ARejectedFileEndsBeforeAnythingIsDrawn) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "too short: 0 bytes"},
        {"three bytes", {"\x01\x00T", 3}, "too short: 3 bytes"},
        {"version 2", {"\x02\x00TW", 4}, "the version is 2, not 1"},
        {"lower-case signature", {"\x01\x00tw", 4}, "the signature is 'tw', not 'TW'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        write_file(c.bytes);

        EXPECT_EQ(run_editor(), editor::status_rejected);
        EXPECT_EQ(out, "Bad configuration file\n");
        // The second line, on standard error: the file and why.
        EXPECT_EQ(err.find("tarnwick-config: " + file().string() + ": Bad configuration file: "),
                  0u)
            << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_TRUE(frames().empty());
        EXPECT_TRUE(platform::headless::presented_frames().empty());
        EXPECT_EQ(platform::colour_buffer, before);
        EXPECT_EQ(read_file(), c.bytes);
    }
}

TEST_F(DriverTest, ATarnwickTooLongForAPathIsRefusedBeforeAnythingIsDrawn) {
    std::string directory = "/" + std::string(editor::config_path_size, 'd');
    env.set("TARNWICK", directory.c_str());

    EXPECT_EQ(run_editor(), editor::status_rejected);
    // The same line as the script options give for it.
    EXPECT_EQ(err,
              "tarnwick-config: TARNWICK: the path of the file would be longer than the system "
              "allows\n");
    EXPECT_EQ(out, "");
    EXPECT_TRUE(frames().empty());
}

// A save that fails asks whether to try again, as often as the operator says yes; no ends with
// the session ended first, the path and the reason on standard error, status 2, and the old file
// as it was.
TEST_F(DriverTest, AFailedSaveAsksToTryAgainAndNoEndsWithStatus2) {
    editor::ConfigRecord record = default_record();
    std::strcpy(record.bbs_name, "Keep Me");
    Bytes old = file_bytes(record);
    write_file(old);

    push_down(3);
    platform::headless::push_key(toolkit::key_enter);
    platform::headless::push_text("Lost");
    platform::headless::push_key(toolkit::key_enter);
    push_exit_from(3);
    platform::headless::push_text("xyn"); // x is no answer; y tries again, which fails again

    // No file may grow past 0 bytes: the write of the new file fails, whoever runs the test.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    // SIGXFSZ left at its default, which would end the test here if the save let it through.
    auto old_handler = std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    int status = run_editor();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(std::signal(SIGXFSZ, old_handler), SIG_DFL) << "the save puts the signal back";

    EXPECT_EQ(status, editor::status_not_saved);
    ASSERT_GE(frames().size(), 3u);
    for (size_t k = frames().size() - 3; k < frames().size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(shows(frames()[k], "Y to try again"));
        EXPECT_TRUE(shows(frames()[k], std::strerror(EFBIG)));
    }
    EXPECT_GE(platform::headless::console_end_calls(), 1);
    EXPECT_EQ(out, "");
    // The line the script options give for a save that did not work.
    std::string path = file().string();
    EXPECT_EQ(err.rfind("tarnwick-config: " + path + ": could not save: ", 0), 0u) << err;
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with(" (nothing on disk was changed)\n")) << err;
    EXPECT_EQ(read_file(), old);
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        left.push_back(item.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"TARNWICK.CFG"}) << "no half-written file stays";
    EXPECT_EQ(toolkit::window_stack.depth, 0);
}

// A save that cannot work is told at once, over the main menu, before any editing; the editor
// then runs as usual.
TEST_F(DriverTest, ASaveThatCannotWorkIsToldAtTheStart) {
    std::filesystem::path missing = dir / "no-such-directory";
    env.set("TARNWICK", missing.c_str());
    platform::headless::push_key(' '); // dismisses the notice
    push_exit_from(0);
    platform::headless::push_key('n');
    EXPECT_EQ(run_editor(), editor::status_not_saved);

    ASSERT_EQ(frames().size(), 8u);
    const Frame& notice = frames()[0];
    // The title with one blank each side; nothing said to have failed, since nothing was tried.
    std::string top = frame_text(notice, 5);
    EXPECT_NE(top.find("\xC9 The settings cannot be saved \xCD"), std::string::npos) << top;
    EXPECT_TRUE(shows(notice, "Saving the settings where they are would fail:"));
    EXPECT_FALSE(shows(notice, "could not be saved"));
    EXPECT_TRUE(shows(notice, (missing / "TARNWICK.CFG").string()));
    EXPECT_TRUE(shows(notice, std::strerror(ENOENT)));
    EXPECT_TRUE(shows(notice, "Exit and save")) << "the main menu stands behind the notice";
    EXPECT_FALSE(shows(frames()[1], "cannot be saved"));
    EXPECT_EQ(under_menu(frames()[1]), "") << "no promise that the save will create the file";
    EXPECT_EQ(bar_rows(frames()[1]), std::vector<int>{main_first_row});
    // After the save was tried, its failure; the title with one blank each side.
    EXPECT_TRUE(shows(frames().back(), "Y to try again"));
    EXPECT_TRUE(shows(frames().back(), "The settings could not be saved:"));
    bool titled = false;
    for (int y = 0; y < 25; ++y) {
        titled =
            titled || frame_text(frames().back(), y).find("\xC9 Cannot save the settings \xCD") !=
                          std::string::npos;
    }
    EXPECT_TRUE(titled);
    EXPECT_NE(err.find((missing / "TARNWICK.CFG").string()), std::string::npos) << err;
    EXPECT_NE(err.find(std::strerror(ENOENT)), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A file that holds less or more than the record is loaded as far as it goes, over the defaults,
// and a notice at the start says so before anything is edited; a whole record has none.
TEST_F(DriverTest, ARecordCutShortOrTooLongIsToldAtTheStart) {
    Bytes whole = file_bytes(default_record());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* told; // null: no notice
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, 100),
         "cut short: 100 of 186 bytes: the rest are read as defaults"},
        {"too long", whole + Bytes("more"),
         "too long: the file holds 190 bytes where the record takes 186"},
        {"followed by a 0x1A",
         whole + Bytes("\x1a"
                       "more"),
         nullptr},
        {"whole", whole, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        write_file(c.bytes);
        if (c.told != nullptr) {
            platform::headless::push_key(' '); // dismisses the notice
        }
        push_exit_from(0);
        EXPECT_EQ(run_editor(), editor::status_saved);
        ASSERT_FALSE(frames().empty());
        if (c.told != nullptr) {
            EXPECT_TRUE(shows(frames()[0], c.told)) << frame_text(frames()[0], 10);
            EXPECT_TRUE(shows(frames()[0], "Exit and save writes the record whole"));
        } else {
            EXPECT_FALSE(shows(frames()[0], "not a whole record"));
        }
        EXPECT_EQ(read_file(), whole) << "the save writes the record whole";
    }
}

// A file with a second name cannot be replaced by a new file, so the save writes into it, and the
// kernel takes its file capabilities: a notice at the start says so, before anything is edited,
// and it is true. With one name the new file that takes its place is given them, and nothing is
// said. Giving a file capabilities takes root.
TEST_F(DriverTest, WhatTheSaveCannotKeepIsToldAtTheStart) {
    // security.capability in the kernel's version 2 form: effective, CAP_NET_BIND_SERVICE.
    const std::string capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                                 20);
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "a second name" : "one name");
        FreshScreen fresh(*this);
        write_file(file_bytes(default_record()));
        if (setxattr(file().c_str(), "security.capability", capability.data(), capability.size(),
                     0) != 0) {
            GTEST_SKIP() << "giving a file capabilities needs root and a file system that keeps "
                            "them: "
                         << std::strerror(errno);
        }
        std::filesystem::path other = dir / "other-name";
        if (linked) {
            std::filesystem::create_hard_link(file(), other);
            platform::headless::push_key(' '); // dismisses the notice
        }
        push_exit_from(0);
        EXPECT_EQ(run_editor(), editor::status_saved);
        ASSERT_FALSE(frames().empty());
        EXPECT_EQ(shows(frames()[0], "The save cannot keep everything"), linked);
        if (linked) {
            EXPECT_TRUE(shows(frames()[0], "TARNWICK.CFG: saving loses its file capabilities "
                                           "(security.capability), which the kernel takes from a "
                                           "file written in place"))
                << frame_text(frames()[0], 10);
            EXPECT_TRUE(shows(frames()[0], "Exit and save")) << "the menu stands behind it";
        }
        EXPECT_EQ(getxattr(file().c_str(), "security.capability", nullptr, 0) >= 0, !linked)
            << "what the notice says of the save is what the save did";
        std::filesystem::remove(other);
    }
}

// A path of thousands of characters: the notice shows its start and its end and keeps to the
// screen, its lower frame line and shadow included.
TEST_F(DriverTest, ANoticeAboutAVeryLongPathKeepsToTheScreen) {
    std::string missing = dir.string();
    while (missing.size() + 220 < editor::config_path_size - std::strlen("/TARNWICK.CFG")) {
        missing += "/" + std::string(200, 'd');
    }
    env.set("TARNWICK", missing.c_str());
    platform::headless::push_key(' ');
    push_exit_from(0);
    platform::headless::push_key('n');
    EXPECT_EQ(run_editor(), editor::status_not_saved);

    ASSERT_FALSE(frames().empty());
    const Frame& notice = frames()[0];
    EXPECT_TRUE(shows(notice, dir.string()));
    EXPECT_TRUE(shows(notice, "..."));
    EXPECT_TRUE(shows(notice, std::strerror(ENOENT)));
    EXPECT_TRUE(shows(notice, "Press any key."));
    int lower_frame = -1;
    for (int y = 0; y < 25; ++y) {
        if (frame_text(notice, y).find('\xC8') != std::string::npos) { // the lower left corner
            lower_frame = y;
        }
    }
    EXPECT_GE(lower_frame, 0);
    EXPECT_LE(lower_frame, 23) << "room for the shadow below it";
}

// What exists but cannot be read is refused before anything is drawn, with the path and the
// reason; a path's control characters never reach the output as they are.
TEST_F(DriverTest, AFileThatCannotBeReadIsRefusedBeforeAnythingIsDrawn) {
    std::filesystem::path odd = dir / "odd\x1b]0;title\x07";
    std::filesystem::create_directory(odd);
    std::filesystem::create_directory(odd / "TARNWICK.CFG");
    env.set("TARNWICK", odd.c_str());

    EXPECT_EQ(run_editor(), editor::status_rejected);
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(platform::headless::presented_frames().empty());
    EXPECT_EQ(out, "");
    // The line the script options give for a file that cannot be loaded.
    EXPECT_EQ(err.rfind("tarnwick-config: " + dir.string() +
                            "/odd\\x1b]0;title\\x07/TARNWICK.CFG: cannot be loaded: ",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("it is a directory, not a regular file"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(err.find('\x07'), std::string::npos);
    EXPECT_EQ(err.back(), '\n');
}

TEST_F(DriverTest, WithoutTarnwickTheFileIsInTheCurrentDirectory) {
    env.set("TARNWICK", nullptr);
    std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    push_exit_from(0);
    int status = run_editor();
    std::filesystem::current_path(was);
    EXPECT_EQ(status, editor::status_saved);
    EXPECT_EQ(read_file(), file_bytes(default_record()));
}

} // namespace
