// Runs full-screen programs under a pseudo-terminal of 80 x 25 and measures every step an
// operator takes: our editor against dialog and whiptail showing the same six entries, the
// toolkit's pick list against their --menu with the same 10, 100 and 500 names, the editor's
// prompt and the toolkit demo. For each step: the bytes sent, the time from the key to the last
// byte, the time those bytes take on a 9600-baud line, and the instructions (callgrind). Prints
// one table of medians. A benchmark, never a test: nothing here asserts a time.
//
// The terminal is libvterm, so "the frame is there" means visible on an emulated screen, and
// keys are sent in the form the program asked for (DECCKM decides between ESC [ B and ESC O B).
// Every program runs with the same small fixed environment.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int term_rows = 25;
constexpr int term_cols = 80;
constexpr char title[] = "Tarnwick Config 1.1";
constexpr char demo_title[] = "Tarnwick window toolkit demo";
constexpr char list_title[] = "Pick a name";
constexpr int list_sizes[] = {10, 100, 500};
constexpr int peer_list_height = 15; // entries the peers show at once (ours shows up to 23)
constexpr int scroll_downs = 30;     // more than any of them shows: the last Down scrolls
constexpr double baud_9600_bytes_per_ms = 0.96;

// The four text settings, the same in our record and in the peers' entries.
constexpr char log_file_value[] = "C:\\BBS\\LOG.TXT";
constexpr char ascii_value[] = "C:\\OUT\\A.TXT";
constexpr char ansi_value[] = "C:\\OUT\\B.ANS";
constexpr char bbs_name_value[] = "Test";

struct Options {
    int runs = 15;
    int callgrind_runs = 3;
    int quiet_ms = 25; // output quiet this long ends a frame or a reply
    std::string ours = "build/tarnwick-config";
    std::string out_dir = "build/bench-results";
    std::string locale = "C.UTF-8";
    std::string only; // the one scenario to run (editor, list or demo); empty: all of them
};

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// ---- The programs and what is done in them -------------------------------------------------

enum class Key : uint8_t { none, down, up, enter, escape, backspace, character };

// One step: a key (`repeat` times); where `label` is set, the last of them is measured under
// that label. Key::none is the start, up to the first frame.
struct Action {
    Key key;
    int repeat = 1;
    const char* label = nullptr;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::string wait_text; // the first frame is there once this shows
    std::vector<Action> actions;
    bool ours;
};

// A group of programs doing the same thing, measured in alternation.
struct Scenario {
    std::string name;
    std::vector<Program> programs;
};

std::vector<std::string> entries() {
    return {std::string("Log File: ") + log_file_value,
            std::string("ASCII: ") + ascii_value,
            std::string("ANSI: ") + ansi_value,
            std::string("BBS name: ") + bbs_name_value,
            "Logfile format: Wildcat",
            "Exit and save"};
}

std::vector<std::string> peer_menu(const std::string& tool, const std::string& menu_title,
                                   const std::vector<std::string>& items, int height) {
    std::vector<std::string> argv = {tool,
                                     tool == "dialog" ? "--no-tags" : "--notags",
                                     "--title",
                                     menu_title,
                                     "--menu",
                                     "",
                                     "0",
                                     "0",
                                     std::to_string(height)};
    int tag = 1;
    for (const std::string& item : items) {
        argv.push_back(std::to_string(tag++));
        argv.push_back(item);
    }
    return argv;
}

// `count` names of 4 to 12 letters, the same every run, sorted (as the pick list sorts them).
std::vector<std::string> random_names(int count) {
    std::vector<std::string> names;
    uint32_t seed = 20261223;
    auto next = [&seed]() {
        seed = seed * 1103515245U + 12345U;
        return seed >> 16;
    };
    while (static_cast<int>(names.size()) < count) {
        std::string name;
        for (uint32_t n = 4 + next() % 9; n > 0; --n) {
            name += static_cast<char>('a' + next() % 26);
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// The record the DOS-era tools read: version 1, "TW", four 45-byte texts, the format,
// little-endian.
void write_record(const std::string& path) {
    std::array<char, 186> record{};
    record[0] = 1;
    record[2] = 'T';
    record[3] = 'W';
    const char* texts[] = {log_file_value, ascii_value, ansi_value, bbs_name_value};
    for (size_t i = 0; i < 4; ++i) {
        std::memcpy(record.data() + 4 + 45 * i, texts[i], std::strlen(texts[i]));
    }
    record[184] = 1; // Wildcat
    std::ofstream(path, std::ios::binary).write(record.data(), record.size());
}

// ---- One program on one pseudo-terminal --------------------------------------------------------

struct Cell {
    std::string text; // UTF-8
    VTermColor fg;
    VTermColor bg;
};
using Screen = std::vector<Cell>;

class Session {
public:
    Session(const std::vector<std::string>& argv, const Options& options, const std::string& dir,
            std::string wait_text)
        : quiet_ms_(options.quiet_ms), wait_text_(std::move(wait_text)) {
        vt_ = vterm_new(term_rows, term_cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);

        master_ = open_terminal();
        std::vector<std::string> env = child_environment(options, dir);
        std::vector<char*> envp = pointers(env);
        std::vector<char*> args = pointers(argv);

        // posix_spawn starts the program the way a shell does (vfork and exec), so the time
        // from here is the program's own and not a copy of this process. The new session opens
        // the terminal as its controlling one.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, slave_name_.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE); // ignored here, which a child would inherit
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
        start_ms_ = now_ms();
        int failed = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(failed));
            std::exit(2);
        }
    }

    ~Session() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            finish(0);
        }
        if (master_ >= 0) {
            close(master_);
        }
        vterm_free(vt_);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return pid_; }
    double start_ms() const { return start_ms_; }
    long bytes() const { return bytes_; }
    double last_byte_ms() const { return last_byte_ms_; }
    bool ended() const { return eof_; }
    const std::string& output() const { return output_; }

    // Reads until the title is on the screen and the output has been quiet; false on time-out or
    // end of output.
    bool wait_frame(double timeout_ms) {
        double deadline = now_ms() + timeout_ms;
        while (!eof_ && now_ms() < deadline) {
            if (!pump(quiet_ms_) && bytes_ > 0 && text_visible()) {
                return true;
            }
        }
        return false;
    }

    // Reads until some output has come and then been quiet (or the program ended); false when
    // nothing came within the time-out.
    bool wait_reply(long bytes_before, double timeout_ms) {
        double deadline = now_ms() + timeout_ms;
        while (now_ms() < deadline) {
            bool got = pump(quiet_ms_);
            if (eof_) {
                return bytes_ > bytes_before;
            }
            if (!got && bytes_ > bytes_before) {
                return true;
            }
        }
        return false;
    }

    // Sends a key as the emulated terminal encodes it in its current modes; returns the time of
    // the write.
    double send(VTermKey key) {
        vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
        return flush_terminal_output();
    }
    double send_char(uint32_t c) {
        vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
        return flush_terminal_output();
    }

    Screen snapshot() const {
        Screen cells(static_cast<size_t>(term_rows) * term_cols);
        for (int row = 0; row < term_rows; ++row) {
            for (int col = 0; col < term_cols; ++col) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
                Cell& out = cells[static_cast<size_t>(row * term_cols + col)];
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                    append_utf8(out.text, cell.chars[i]);
                }
                if (out.text.empty()) {
                    out.text = " ";
                }
                out.fg = cell.fg;
                out.bg = cell.bg;
            }
        }
        return cells;
    }

    // kB of private anonymous memory now, or -1 once the process is gone.
    long rss_anon_kb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("RssAnon:", 0) == 0) {
                return std::strtol(line.c_str() + 8, nullptr, 10);
            }
        }
        return -1;
    }

    // Waits up to `timeout_ms` for the program to end (killing it then) and returns its CPU time
    // in ms, user and system.
    double finish(double timeout_ms) {
        double deadline = now_ms() + timeout_ms;
        while (!eof_ && now_ms() < deadline) {
            pump(20);
        }
        int status = 0;
        rusage usage{};
        pid_t done = wait4(pid_, &status, WNOHANG, &usage);
        while (done == 0 && now_ms() < deadline) {
            usleep(1000);
            done = wait4(pid_, &status, WNOHANG, &usage);
        }
        if (done == 0) {
            kill(pid_, SIGKILL);
            done = wait4(pid_, &status, 0, &usage);
        }
        pid_ = -1;
        page_faults_ = usage.ru_minflt + usage.ru_majflt;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        auto ms = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
        };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    int exit_status() const { return exit_status_; }
    long page_faults() const { return page_faults_; }

private:
    // A new pseudo-terminal of 80 x 25; its slave side's name is kept for the child to open.
    int open_terminal() {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
            ptsname_r(master, name, sizeof name) != 0) {
            std::perror("pseudo-terminal");
            std::exit(2);
        }
        slave_name_ = name;
        winsize size{};
        size.ws_row = term_rows;
        size.ws_col = term_cols;
        ioctl(master, TIOCSWINSZ, &size);
        return master;
    }

    // A fixed, small environment, the same for every program and run: the terminal, the
    // locale, the search path and our directory, nothing of the caller's (start-up code reads
    // every variable, so their number would change the instruction counts).
    static std::vector<std::string> child_environment(const Options& options,
                                                      const std::string& dir) {
        return {"TERM=xterm-256color",
                "LANG=" + options.locale,
                "LC_ALL=" + options.locale,
                "PATH=/usr/bin:/bin",
                "HOME=" + dir,
                "TARNWICK=" + dir};
    }

    static std::vector<char*> pointers(const std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (const std::string& s : strings) {
            result.push_back(const_cast<char*>(s.c_str()));
        }
        result.push_back(nullptr);
        return result;
    }

    // Reads what is there within `wait_ms`; true when something came. Replies of the emulated
    // terminal (to cursor or device queries) go back to the program.
    bool pump(int wait_ms) {
        pollfd fd{master_, POLLIN, 0};
        int ready = poll(&fd, 1, wait_ms);
        if (ready <= 0) {
            return false;
        }
        char buffer[65536];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                return false;
            }
            eof_ = true;
            return false;
        }
        last_byte_ms_ = now_ms();
        bytes_ += n;
        output_.append(buffer, static_cast<size_t>(n));
        vterm_input_write(vt_, buffer, static_cast<size_t>(n));
        flush_terminal_output();
        return true;
    }

    double flush_terminal_output() {
        char buffer[256];
        size_t n = vterm_output_read(vt_, buffer, sizeof buffer);
        double at = now_ms();
        if (n > 0 && write(master_, buffer, n) != static_cast<ssize_t>(n)) {
            eof_ = true;
        }
        return at;
    }

    bool text_visible() const {
        for (int row = 0; row < term_rows; ++row) {
            std::string text;
            for (int col = 0; col < term_cols; ++col) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
                text += cell.chars[0] > 0 && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0])
                                                                  : ' ';
            }
            if (text.find(wait_text_) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    static void append_utf8(std::string& out, uint32_t c) {
        auto byte = [](uint32_t v) { return static_cast<char>(v); };
        if (c < 0x80) {
            out += byte(c);
        } else if (c < 0x800) {
            out += byte(0xC0 | (c >> 6));
            out += byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += byte(0xE0 | (c >> 12));
            out += byte(0x80 | ((c >> 6) & 0x3F));
            out += byte(0x80 | (c & 0x3F));
        } else {
            out += byte(0xF0 | (c >> 18));
            out += byte(0x80 | ((c >> 12) & 0x3F));
            out += byte(0x80 | ((c >> 6) & 0x3F));
            out += byte(0x80 | (c & 0x3F));
        }
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    std::string slave_name_;
    pid_t pid_ = -1;
    int quiet_ms_;
    std::string wait_text_; // the first frame is there once this shows
    double start_ms_ = 0;
    double last_byte_ms_ = 0;
    long bytes_ = 0;
    bool eof_ = false;
    int exit_status_ = -1;
    long page_faults_ = 0;
    std::string output_;
};

// ---- A lower bound of the bytes of a step
// --------------------------------------------------------

bool same_look(const Cell& a, const Cell& b) {
    return a.text == b.text && vterm_color_is_equal(&a.fg, &b.fg) &&
           vterm_color_is_equal(&a.bg, &b.bg);
}

bool blank(const Cell& c) { return c.text == " "; }

// The fewest bytes a glyph can go out in: one where it is ASCII or in the DEC line set (the
// single lines, the shade, the signs), else its UTF-8.
int glyph_floor(const std::string& text) {
    static const std::string dec_set[] = {
        "\u2500", "\u2502", "\u250c", "\u2510", "\u2514", "\u2518", "\u251c", "\u2524", "\u252c",
        "\u2534", "\u253c", "\u2592", "\u00b0", "\u00b1", "\u03c0", "\u00a3", "\u00b7", "\u25c6"};
    if (text.size() == 1 ||
        std::find(std::begin(dec_set), std::end(dec_set), text) != std::end(dec_set)) {
        return 1;
    }
    return static_cast<int>(text.size());
}

// A lower bound of the bytes that take `before` to `after`, whatever the encoding, with cursor
// moves, SGR, the DEC set, erase, repeat and scroll regions: a changed cell whose look no row
// of `before` has in the same column cannot come from a scroll and must be written or erased.
// Each run of one look among those costs at least its glyph once (a blank run: up to 3 bytes,
// an erase) and at most 3 more for a REP; each further pen at least 4 bytes (ESC [ n m); each
// further row and each gap within a row at least one byte of cursor movement.
class LowerBound {
public:
    LowerBound(const Screen& before, const Screen& after) : before_(before), after_(after) {}

    long bytes() {
        long bytes = 0;
        int rows = 0;
        for (int y = 0; y < term_rows; ++y) {
            long row = row_bytes(y);
            bytes += row;
            rows += row > 0 ? 1 : 0;
        }
        bytes += 4 * std::max<long>(0, static_cast<long>(pens_.size()) - 1);
        return bytes + std::max(0, rows - 1);
    }

private:
    const Cell& at(const Screen& s, int x, int y) const {
        return s[static_cast<size_t>(y * term_cols + x)];
    }

    // A changed cell no scroll can bring: no row of `before` has its look in its column.
    bool must_write(int x, int y) const {
        const Cell& want = at(after_, x, y);
        for (int from = 0; from < term_rows; ++from) {
            if (same_look(want, at(before_, x, from))) {
                return false;
            }
        }
        return true;
    }

    void add_pen(const Cell& c) {
        VTermColor fg = blank(c) ? VTermColor{} : c.fg;
        bool known = std::any_of(pens_.begin(), pens_.end(), [&](const auto& p) {
            return (blank(c) || vterm_color_is_equal(&p.first, &fg)) &&
                   vterm_color_is_equal(&p.second, &c.bg);
        });
        if (!known) {
            pens_.emplace_back(fg, c.bg);
        }
    }

    // The runs of cells of row y that must be written: each its first glyph and at most 3 more
    // (a REP; a blank run: 2 more, an erase), one byte to move over each gap between runs.
    long row_bytes(int y) {
        long bytes = 0;
        int last = -2;
        for (int x = 0; x < term_cols;) {
            if (!must_write(x, y)) {
                ++x;
                continue;
            }
            const Cell& c = at(after_, x, y);
            int length = 1;
            while (x + length < term_cols && must_write(x + length, y) &&
                   same_look(at(after_, x + length, y), c)) {
                ++length;
            }
            bytes += (last >= 0 && last != x - 1 ? 1 : 0) + (blank(c) ? 1 : glyph_floor(c.text)) +
                     std::min(length - 1, blank(c) ? 2 : 3);
            add_pen(c);
            last = x + length - 1;
            x += length;
        }
        return bytes;
    }

    const Screen& before_;
    const Screen& after_;
    std::vector<std::pair<VTermColor, VTermColor>> pens_;
};

long lower_bound(const Screen& before, const Screen& after) {
    return LowerBound(before, after).bytes();
}

// ---- Running the steps -------------------------------------------------------------------------

// What one step cost in one run.
struct StepSample {
    double bytes = 0;
    double ms = 0;
    double lower_bound = -1;
};

struct Run {
    std::map<std::string, StepSample> steps;
    std::optional<double> rss_anon_kb;
    std::optional<double> cpu_ms;
    std::string failure;
};

void save_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

double send_key(Session& session, Key key) {
    switch (key) {
    case Key::down:
        return session.send(VTERM_KEY_DOWN);
    case Key::up:
        return session.send(VTERM_KEY_UP);
    case Key::enter:
        return session.send(VTERM_KEY_ENTER);
    case Key::escape:
        return session.send(VTERM_KEY_ESCAPE);
    case Key::backspace:
        return session.send(VTERM_KEY_BACKSPACE);
    case Key::character:
        return session.send_char('X');
    case Key::none:
        break;
    }
    return now_ms();
}

// The file name of a step's bytes: its label in lower case, other characters as '-'.
std::string file_name(const std::string& program, const std::string& label) {
    std::string name = program + ".";
    for (char c : label) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : '-';
    }
    return name + ".bytes";
}

// Sends one key of `action` (the `i`th of its repeats) and waits for the answer; keeps the cost
// of the measured one. False when no answer came.
bool run_key(const Program& program, const Action& action, int i, Session& session,
             const Options& options, bool keep_bytes, Run& run) {
    long before = session.bytes();
    bool measured = action.label != nullptr && i == action.repeat - 1;
    Screen shown = measured ? session.snapshot() : Screen{};
    double sent = action.key == Key::none ? session.start_ms() : send_key(session, action.key);
    bool got =
        action.key == Key::none ? session.wait_frame(5000) : session.wait_reply(before, 3000);
    if (!got) {
        run.failure = "no answer to a step before " +
                      std::string(action.label != nullptr ? action.label : "the end");
        return false;
    }
    if (!measured) {
        return true;
    }
    run.steps[action.label] = {.bytes = static_cast<double>(session.bytes() - before),
                               .ms = session.last_byte_ms() - sent,
                               .lower_bound =
                                   static_cast<double>(lower_bound(shown, session.snapshot()))};
    if (keep_bytes) {
        save_bytes(options.out_dir + "/" + file_name(program.name, action.label),
                   session.output().substr(static_cast<size_t>(before)));
    }
    return true;
}

// Runs `program` through its actions once, timing the labelled steps.
Run run_once(const Program& program, const Options& options, const std::string& dir,
             bool keep_bytes) {
    Run run;
    Session session(program.argv, options, dir, program.wait_text);
    long rss = 0;
    for (const Action& action : program.actions) {
        for (int i = 0; i < action.repeat; ++i) {
            if (!run_key(program, action, i, session, options, keep_bytes, run)) {
                return run;
            }
            rss = std::max(rss, session.ended() ? 0 : session.rss_anon_kb());
        }
    }
    if (session.ended() || session.wait_reply(session.bytes(), 500)) {
        run.rss_anon_kb = static_cast<double>(rss);
        run.cpu_ms = session.finish(3000);
        if (program.ours && session.exit_status() != 0) {
            run.failure = "ended with status " + std::to_string(session.exit_status());
        }
    }
    return run;
}

std::optional<double> callgrind_total(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
            return std::strtod(line.c_str() + line.find(':') + 1, nullptr);
        }
    }
    return std::nullopt;
}

// Asks callgrind in `pid` to write its counts since the last dump, and waits for the file.
std::optional<double> callgrind_dump(pid_t pid, const std::string& prefix, int number) {
    std::string command = "callgrind_control -d " + std::to_string(pid) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::string path = prefix + "." + std::to_string(pid) + "." + std::to_string(number);
    for (int i = 0; i < 300 && access(path.c_str(), R_OK) != 0; ++i) {
        usleep(10000);
    }
    usleep(20000); // the dump is written whole before the next key arrives
    return callgrind_total(path);
}

// Under callgrind: the instructions of each labelled step (from the start for the first frame).
std::map<std::string, double> run_instructions(const Program& program, const Options& options,
                                               const std::string& dir) {
    std::map<std::string, double> counts;
    std::string prefix = options.out_dir + "/callgrind." + program.name;
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--dump-instr=no",
                                     "--callgrind-out-file=" + prefix + ".%p"};
    argv.insert(argv.end(), program.argv.begin(), program.argv.end());
    Options slow = options;
    slow.quiet_ms = 400; // translation pauses the program for a while
    Session session(argv, slow, dir, program.wait_text);
    int dumps = 0;
    for (const Action& action : program.actions) {
        for (int i = 0; i < action.repeat; ++i) {
            bool measured = action.label != nullptr && i == action.repeat - 1;
            if (measured && action.key != Key::none) {
                callgrind_dump(session.pid(), prefix, ++dumps); // what came before, left out
            }
            long before = session.bytes();
            send_key(session, action.key);
            bool got = action.key == Key::none ? session.wait_frame(60000)
                                               : session.wait_reply(before, 20000);
            if (!got) {
                return counts;
            }
            if (measured) {
                if (std::optional<double> n = callgrind_dump(session.pid(), prefix, ++dumps)) {
                    counts[action.label] = *n;
                }
            }
        }
    }
    return counts;
}

// ---- The table ---------------------------------------------------------------------------------

double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every measurement of one program, by step label.
struct Measured {
    std::map<std::string, std::vector<double>> bytes;
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, std::vector<double>> instructions;
    std::map<std::string, std::vector<double>> lower_bound;
    std::vector<double> rss_anon_kb;
    std::vector<double> cpu_ms;
    std::string failure;

    double get(const std::map<std::string, std::vector<double>>& field,
               const std::string& label) const {
        auto it = field.find(label);
        return it == field.end() ? -1 : median(it->second);
    }
};

std::string number(double v) {
    if (v < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return text;
}

std::string thousands(double v) {
    if (v < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0fk", v / 1000);
    return text;
}

// A row of the table: one step, and which program of the scenario plays which column.
struct Row {
    std::string label;
    const Measured* ours = nullptr;
    const Measured* dialog = nullptr;
    const Measured* whiptail = nullptr;
    std::string target; // what is asked of ours, with "met" or "MISSED"
};

void print_header() {
    std::printf("%-40s %28s  %20s  %16s  %23s  %s\n", "", "bytes", "ms, key to last byte",
                "ms at 9600 baud", "instructions", "");
    std::printf("%-40s %6s %6s %7s %7s  %6s %6s %6s  %5s %5s %5s  %7s %7s %7s  %s\n", "step",
                "bound", "ours", "dialog", "whipt.", "ours", "dialog", "whipt.", "ours", "dial.",
                "whip.", "ours", "dialog", "whipt.", "target for ours");
}

double step_value(const Measured* m,
                  const std::map<std::string, std::vector<double>> Measured::*field,
                  const std::string& label) {
    return m == nullptr ? -1 : m->get(m->*field, label);
}

void print_row(const Row& row) {
    auto value = [&row](const Measured* m, int what) {
        if (m == nullptr) {
            return -1.0;
        }
        const auto& field = what == 0 ? m->bytes : what == 1 ? m->ms : m->instructions;
        return m->get(field, row.label);
    };
    auto baud = [](double bytes) { return bytes < 0 ? -1 : bytes / baud_9600_bytes_per_ms; };
    const Measured* columns[] = {row.ours, row.dialog, row.whiptail};
    std::printf("%-40s %6s", row.label.c_str(),
                number(step_value(row.ours, &Measured::lower_bound, row.label)).c_str());
    for (const Measured* m : columns) {
        std::printf(" %6s", number(value(m, 0)).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %6s", number(value(m, 1)).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %5s", number(baud(value(m, 0))).c_str());
    }
    std::printf(" ");
    for (const Measured* m : columns) {
        std::printf(" %7s", thousands(value(m, 2)).c_str());
    }
    std::printf("  %s\n", row.target.c_str());
}

std::string verdict(double ours, double limit, const std::string& what) {
    if (ours < 0 || limit <= 0) {
        return what + ": not measured";
    }
    return what + ": " + (ours <= limit ? "met" : "MISSED");
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--runs") {
            options.runs = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--callgrind-runs") {
            options.callgrind_runs = std::max(0, std::atoi(value().c_str()));
        } else if (arg == "--ours") {
            options.ours = value();
        } else if (arg == "--out") {
            options.out_dir = value();
        } else if (arg == "--locale") {
            options.locale = value();
        } else if (arg == "--only") {
            options.only = value();
        } else if (arg == "--quiet-ms") {
            options.quiet_ms = std::max(1, std::atoi(value().c_str()));
        } else {
            std::fprintf(stderr,
                         "usage: pty_bench [--runs N] [--callgrind-runs N] [--ours PATH] "
                         "[--out DIR] [--locale NAME] [--quiet-ms MS] [--only editor|list|demo]\n"
                         "PATH is the editor; the toolkit demo is looked for beside it\n");
            std::exit(2);
        }
    }
    return options;
}

void remove_old_profiles(const std::string& out_dir) {
    for (const auto& entry : std::filesystem::directory_iterator(out_dir)) {
        if (entry.path().filename().string().rfind("callgrind.", 0) == 0) {
            std::filesystem::remove(entry.path());
        }
    }
}

// ---- The scenarios -----------------------------------------------------------------------------

std::vector<std::string> peers() {
    std::vector<std::string> tools;
    for (const char* tool : {"dialog", "whiptail"}) {
        if (on_path(tool)) {
            tools.emplace_back(tool);
        }
    }
    return tools;
}

// The editor on the record, the peers with its six lines as --menu entries.
Scenario editor_scenario(const Options& options) {
    Scenario scenario{.name = "editor", .programs = {}};
    scenario.programs.push_back(
        {.name = "ours",
         .argv = {options.ours},
         .wait_text = title,
         .actions = {{.key = Key::none, .label = "editor, first frame"},
                     {.key = Key::down, .label = "editor, Down in the menu"},
                     {.key = Key::up},
                     {.key = Key::enter, .label = "editor, Enter: the prompt opens"},
                     {.key = Key::character, .label = "editor, a typed character"},
                     {.key = Key::backspace, .label = "editor, Backspace"},
                     {.key = Key::escape, .label = "editor, Esc: the prompt closes"},
                     {.key = Key::down, .repeat = 5}, // to "Exit and save"
                     {.key = Key::enter}},
         .ours = true});
    for (const std::string& tool : peers()) {
        scenario.programs.push_back(
            {.name = tool,
             .argv = peer_menu(tool, title, entries(), 6),
             .wait_text = title,
             .actions = {{.key = Key::none, .label = "editor, first frame"},
                         {.key = Key::down, .label = "editor, Down in the menu"},
                         {.key = Key::escape}},
             .ours = false});
    }
    return scenario;
}

// A program built beside the editor.
std::string beside_ours(const Options& options, const char* name) {
    return (std::filesystem::path(options.ours).parent_path() / name).string();
}

// The toolkit demo's first frame: ours alone.
Scenario demo_scenario(const Options& options, const std::string& dir) {
    return {.name = "demo",
            .programs = {{.name = "ours",
                          .argv = {beside_ours(options, "toolkit-demo"), dir},
                          .wait_text = demo_title,
                          .actions = {{.key = Key::none, .label = "toolkit demo, first frame"}},
                          .ours = false}}};
}

std::string list_label(int count, bool first) {
    std::string what = "list of " + std::to_string(count) + ", ";
    if (first) {
        return what + "first frame";
    }
    return what + (count <= peer_list_height ? "Down (it fits: no scroll)" : "Down that scrolls");
}

// The toolkit's pick list of `count` names over the blank screen; the peers' --menu of them.
Scenario list_scenario(const Options& options, const std::string& dir, int count) {
    std::string names_dir = dir + "/names-" + std::to_string(count);
    std::filesystem::create_directories(names_dir);
    std::vector<std::string> names = random_names(count);
    for (const std::string& name : names) {
        std::ofstream(names_dir + "/" + name).put('\n');
    }
    static std::vector<std::string> labels; // the labels live as long as the scenarios
    labels.push_back(list_label(count, true));
    const char* first = labels.back().c_str();
    labels.push_back(list_label(count, false));
    const char* down = labels.back().c_str();
    int downs = count <= peer_list_height ? count - 1 : scroll_downs;
    Scenario scenario{.name = "list", .programs = {}};
    scenario.programs.push_back(
        {.name = "ours",
         .argv = {beside_ours(options, "pick-list-bench"), names_dir, list_title},
         .wait_text = list_title,
         .actions = {{.key = Key::none, .label = first},
                     {.key = Key::down, .repeat = downs, .label = down}},
         .ours = true});
    for (const std::string& tool : peers()) {
        scenario.programs.push_back(
            {.name = tool,
             .argv = peer_menu(tool, list_title, names, std::min(count, peer_list_height)),
             .wait_text = list_title,
             .actions = {{.key = Key::none, .label = first},
                         {.key = Key::down, .repeat = downs, .label = down}},
             .ours = false});
    }
    return scenario;
}

void keep(const Run& run, Measured& m) {
    for (const auto& [label, step] : run.steps) {
        m.bytes[label].push_back(step.bytes);
        m.ms[label].push_back(step.ms);
        m.lower_bound[label].push_back(step.lower_bound);
    }
    if (run.rss_anon_kb) {
        m.rss_anon_kb.push_back(*run.rss_anon_kb);
    }
    if (run.cpu_ms) {
        m.cpu_ms.push_back(*run.cpu_ms);
    }
}

// One warm-up round, then the measured rounds, the programs in a rotated order; then the rounds
// under callgrind when it is there.
std::vector<Measured> measure(const Scenario& scenario, const Options& options,
                              const std::string& dir, bool have_valgrind) {
    size_t count = scenario.programs.size();
    std::vector<Measured> measured(count);
    for (int round = -1; round < options.runs; ++round) {
        for (size_t k = 0; k < count; ++k) {
            size_t p = (k + static_cast<size_t>(round + 1)) % count;
            Run run = run_once(scenario.programs[p], options, dir, round == options.runs - 1);
            if (!run.failure.empty()) {
                measured[p].failure = run.failure;
            }
            if (round >= 0) {
                keep(run, measured[p]);
            }
        }
    }
    for (int round = 0; have_valgrind && round < options.callgrind_runs; ++round) {
        for (size_t p = 0; p < count; ++p) {
            for (const auto& [label, n] : run_instructions(scenario.programs[p], options, dir)) {
                measured[p].instructions[label].push_back(n);
            }
        }
    }
    return measured;
}

const Measured* find(const Scenario& scenario, const std::vector<Measured>& measured,
                     const char* name) {
    for (size_t p = 0; p < scenario.programs.size(); ++p) {
        if (scenario.programs[p].name == name) {
            return &measured[p];
        }
    }
    return nullptr;
}

std::vector<Row> rows_of(const Scenario& scenario, const std::vector<Measured>& measured) {
    std::vector<Row> rows;
    for (const Action& action : scenario.programs[0].actions) {
        if (action.label != nullptr) {
            rows.push_back({.label = action.label,
                            .ours = &measured[0],
                            .dialog = find(scenario, measured, "dialog"),
                            .whiptail = find(scenario, measured, "whiptail"),
                            .target = ""});
        }
    }
    return rows;
}

// The targets for ours, by step.
void add_targets(std::vector<Row>& rows) {
    static const std::map<std::string, double> byte_limits = {
        {"editor, first frame", 440},
        {"editor, Down in the menu", 76},
        {"editor, Enter: the prompt opens", 300},
        {"editor, Esc: the prompt closes", 520}};
    for (Row& row : rows) {
        double ours = step_value(row.ours, &Measured::bytes, row.label);
        double dialog = step_value(row.dialog, &Measured::bytes, row.label);
        double whiptail = step_value(row.whiptail, &Measured::bytes, row.label);
        double bound = step_value(row.ours, &Measured::lower_bound, row.label);
        auto limit = byte_limits.find(row.label);
        auto times_bound = [&](double factor) {
            return verdict(ours, factor * bound, "<= " + number(factor) + "x the bound");
        };
        if (row.label.find("first frame") != std::string::npos &&
            row.label != "editor, first frame") {
            row.target = times_bound(row.label.find("demo") != std::string::npos ? 1.25 : 1.05);
        } else if (limit != byte_limits.end()) {
            row.target = verdict(ours, limit->second, "<= " + number(limit->second) + " bytes");
        } else if (row.label.find("Down that scrolls") != std::string::npos) {
            double fewer = std::min(dialog < 0 ? 1e9 : dialog, whiptail < 0 ? 1e9 : whiptail);
            double instr = step_value(row.ours, &Measured::instructions, row.label);
            double dialog_instr = step_value(row.dialog, &Measured::instructions, row.label);
            row.target = times_bound(1.2) + "; " + verdict(ours, fewer - 1, "below both peers") +
                         "; " + verdict(instr, 0.1 * dialog_instr, "<= 0.1x dialog's instructions");
        }
        if (row.label == "editor, first frame") {
            double ms = step_value(row.ours, &Measured::ms, row.label);
            double faster = std::min(step_value(row.dialog, &Measured::ms, row.label),
                                     step_value(row.whiptail, &Measured::ms, row.label));
            double instr = step_value(row.ours, &Measured::instructions, row.label);
            double dialog_instr = step_value(row.dialog, &Measured::instructions, row.label);
            row.target += "; " + verdict(ms, 0.35 * faster, "time <= 0.35x the faster peer") +
                          "; " + verdict(instr, 0.2 * dialog_instr, "instructions <= 0.2x dialog");
        }
    }
}

void print_memory(const Scenario& scenario, const std::vector<Measured>& measured) {
    std::printf("\neditor run, whole: ");
    for (size_t p = 0; p < scenario.programs.size(); ++p) {
        std::printf("%s RssAnon peak %s kB, CPU %s ms; ", scenario.programs[p].name.c_str(),
                    number(median(measured[p].rss_anon_kb)).c_str(),
                    number(median(measured[p].cpu_ms)).c_str());
    }
    const Measured* dialog = find(scenario, measured, "dialog");
    double limit = dialog == nullptr ? -1 : 0.5 * median(dialog->rss_anon_kb);
    std::printf(
        "%s\n",
        verdict(median(measured[0].rss_anon_kb), limit, "target RssAnon <= 0.5x dialog").c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    std::filesystem::create_directories(options.out_dir);
    options.out_dir = std::filesystem::absolute(options.out_dir).string();
    remove_old_profiles(options.out_dir);
    options.ours = std::filesystem::absolute(options.ours).string();

    char dir_template[] = "/tmp/tarnwick-bench.XXXXXX";
    if (mkdtemp(dir_template) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    std::string dir = dir_template;
    write_record(dir + "/TARNWICK.CFG");
    bool have_valgrind = on_path("valgrind") && on_path("callgrind_control");

    std::vector<Scenario> scenarios = {editor_scenario(options)};
    for (int count : list_sizes) {
        scenarios.push_back(list_scenario(options, dir, count));
    }
    scenarios.push_back(demo_scenario(options, dir));
    std::printf("Tarnwick Config against dialog and whiptail: %d x %d pty, TERM=xterm-256color, "
                "LC_ALL=%s, a fixed environment; medians of %d runs each (alternating, after one "
                "warm-up), instructions of %d runs under callgrind\n\n",
                term_cols, term_rows, options.locale.c_str(), options.runs,
                have_valgrind ? options.callgrind_runs : 0);
    print_header();
    std::vector<std::string> failures;
    for (const Scenario& scenario : scenarios) {
        if (!options.only.empty() && scenario.name != options.only) {
            continue;
        }
        std::vector<Measured> measured = measure(scenario, options, dir, have_valgrind);
        std::vector<Row> rows = rows_of(scenario, measured);
        add_targets(rows);
        for (const Row& row : rows) {
            print_row(row);
        }
        if (scenario.name == "editor") {
            print_memory(scenario, measured);
            std::printf("\n");
        }
        for (size_t p = 0; p < measured.size(); ++p) {
            if (!measured[p].failure.empty()) {
                failures.push_back(scenario.name + ", " + scenario.programs[p].name + ": " +
                                   measured[p].failure);
            }
        }
    }
    std::printf("\nbound: a lower bound of the bytes of the step (any encoding with cursor moves, "
                "SGR, the DEC set, erase, REP and scroll regions); loose, so the ratios overstate "
                "the excess.\nms at 9600 baud: the bytes at 960 a second. The peers have no prompt "
                "and no demo; their lists show %d entries at once.\n",
                peer_list_height);
    for (const std::string& failure : failures) {
        std::printf("%s\n", failure.c_str());
    }
    std::printf("bytes of the last run and callgrind profiles: %s\n", options.out_dir.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
