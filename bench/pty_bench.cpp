// Runs full-screen menu programs under a pseudo-terminal of 80 x 25 and measures how fast and how
// frugally they draw their first frame and answer Down and Esc: ours against dialog and whiptail,
// alternating, with the same title and six entries. Prints one table of medians, min-max and the
// ratios ours/theirs. A benchmark, never a test: nothing here asserts a time.
//
// The terminal is libvterm, so "the title is visible" means visible on an emulated screen, and
// keys are sent in the form the program asked for (DECCKM decides between ESC [ B and ESC O B).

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
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int term_rows = 25;
constexpr int term_cols = 80;
constexpr char title[] = "Tarnwick Config 1.1";
constexpr int down_keys = 5;           // from the first entry to the last of six
constexpr double decoder_wait_ms = 50; // how long our key decoder waits after a lone ESC

// The four text settings, the same in our record and in the peers' entries.
constexpr char log_file_value[] = "C:\\WILDCAT\\ACTIVITY.LOG";
constexpr char ascii_value[] = "C:\\TARNWICK\\STATS.TXT";
constexpr char ansi_value[] = "C:\\TARNWICK\\STATS.ANS";
constexpr char bbs_name_value[] = "The Tarnwick Exchange";

struct Options {
    int runs = 15;
    int callgrind_runs = 3;
    int quiet_ms = 25; // output quiet this long ends a frame or a reply
    std::string ours = "build/tarnwick-config";
    std::string out_dir = "build/bench-results";
    std::string locale = "C.UTF-8";
};

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// ---- The programs ------------------------------------------------------------------------------

struct Program {
    std::string name;
    std::vector<std::string> argv;
    bool ours;
};

std::vector<std::string> entries() {
    return {std::string("Log File: ") + log_file_value,
            std::string("ASCII: ") + ascii_value,
            std::string("ANSI: ") + ansi_value,
            std::string("BBS name: ") + bbs_name_value,
            "Logfile format: Wildcat",
            "Exit and save"};
}

std::vector<std::string> peer_argv(const std::string& tool, const char* no_tags) {
    std::vector<std::string> argv = {tool, no_tags, "--title", title, "--menu", "", "0", "0", "6"};
    int tag = 1;
    for (const std::string& entry : entries()) {
        argv.push_back(std::to_string(tag++));
        argv.push_back(entry);
    }
    return argv;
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
    Session(const std::vector<std::string>& argv, const Options& options, const std::string& dir)
        : quiet_ms_(options.quiet_ms) {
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
            if (!pump(quiet_ms_) && bytes_ > 0 && title_visible()) {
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

    // This environment with the terminal, the locale and our directory set, and what would
    // change how the programs look or wait taken out.
    static std::vector<std::string> child_environment(const Options& options,
                                                      const std::string& dir) {
        static constexpr std::string_view dropped[] = {
            "TERM",     "LANG",  "LC_ALL",  "TARNWICK", "ESCDELAY",    "COLORTERM",
            "NO_COLOR", "LINES", "COLUMNS", "DIALOGRC", "NEWT_COLORS", "NEWT_COLORS_FILE"};
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view text = *entry;
            std::string_view name = text.substr(0, text.find('='));
            if (std::find(std::begin(dropped), std::end(dropped), name) == std::end(dropped)) {
                env.emplace_back(text);
            }
        }
        env.push_back("TERM=xterm-256color");
        env.push_back("LANG=" + options.locale);
        env.push_back("LC_ALL=" + options.locale);
        env.push_back("TARNWICK=" + dir);
        return env;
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

    bool title_visible() const {
        for (int row = 0; row < term_rows; ++row) {
            std::string text;
            for (int col = 0; col < term_cols; ++col) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
                text += cell.chars[0] > 0 && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0])
                                                                  : ' ';
            }
            if (text.find(title) != std::string::npos) {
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
    double start_ms_ = 0;
    double last_byte_ms_ = 0;
    long bytes_ = 0;
    bool eof_ = false;
    int exit_status_ = -1;
    long page_faults_ = 0;
    std::string output_;
};

// ---- The floor for one Down --------------------------------------------------------------------

std::string sgr_colour(const VTermColor& c, bool background) {
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int index = c.indexed.idx;
        if (index < 8) {
            return std::to_string((background ? 40 : 30) + index);
        }
        if (index < 16) {
            return std::to_string((background ? 100 : 90) + index - 8);
        }
        return std::string(background ? "48;5;" : "38;5;") + std::to_string(index);
    }
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return background ? "49" : "39";
    }
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(c.rgb.red) + ";" +
           std::to_string(c.rgb.green) + ";" + std::to_string(c.rgb.blue);
}

bool same_colour(const VTermColor& a, const VTermColor& b) { return vterm_color_is_equal(&a, &b); }

struct Floor {
    long bytes = -1;   // the least a Down can cost: per changed row one CUP, one SGR, the cells
    int bar_width = 0; // cells of the bar
    std::string rows;  // where the bar was and went, for the note under the table
};

// Compares the screens before and after a Down: each changed row costs one cursor position to the
// first changed cell, one SGR with the colours found there, and the cells up to the last change.
Floor down_floor(const Screen& before, const Screen& after) {
    Floor floor;
    long total = 0;
    int rows = 0;
    for (int row = 0; row < term_rows; ++row) {
        int first = -1;
        int last = -1;
        for (int col = 0; col < term_cols; ++col) {
            const Cell& a = before[static_cast<size_t>(row * term_cols + col)];
            const Cell& b = after[static_cast<size_t>(row * term_cols + col)];
            if (a.text != b.text || !same_colour(a.fg, b.fg) || !same_colour(a.bg, b.bg)) {
                first = first < 0 ? col : first;
                last = col;
            }
        }
        if (first < 0) {
            continue;
        }
        ++rows;
        const Cell& at = after[static_cast<size_t>(row * term_cols + first)];
        std::string cup = "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(first + 1) + "H";
        std::string sgr = "\x1b[" + sgr_colour(at.fg, false) + ";" + sgr_colour(at.bg, true) + "m";
        long cells = 0;
        for (int col = first; col <= last; ++col) {
            cells +=
                static_cast<long>(after[static_cast<size_t>(row * term_cols + col)].text.size());
        }
        total += static_cast<long>(cup.size() + sgr.size()) + cells;
        floor.bar_width = std::max(floor.bar_width, last - first + 1);
        floor.rows += (floor.rows.empty() ? "" : ", ") + std::string("row ") +
                      std::to_string(row + 1) + " columns " + std::to_string(first + 1) + "-" +
                      std::to_string(last + 1);
    }
    if (rows == 2) {
        floor.bytes = total;
    }
    return floor;
}

// ---- Measuring ---------------------------------------------------------------------------------

struct Sample {
    std::optional<double> first_ms;
    std::optional<double> first_bytes;
    std::vector<double> down_ms;
    std::vector<double> down_bytes;
    std::optional<double> esc_ms;
    std::optional<double> cpu_ms;
    std::optional<double> page_faults;
    std::optional<double> rss_anon_kb;
    std::optional<double> first_instructions;
    std::vector<double> down_instructions;
    std::string failure;
};

void save_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// Ends our editor through its own menu (Esc has left the bar on the first entry): the last entry,
// "Exit and save", then Enter. The peers end on Esc by themselves.
void end_ours(Session& session) {
    for (int i = 0; i < down_keys; ++i) {
        long before = session.bytes();
        session.send(VTERM_KEY_DOWN);
        session.wait_reply(before, 2000);
    }
    session.send(VTERM_KEY_ENTER);
}

Sample measure(const Program& program, const Options& options, const std::string& dir, Floor* floor,
               bool keep_bytes) {
    Sample sample;
    Session session(program.argv, options, dir);
    if (!session.wait_frame(5000)) {
        sample.failure = "no frame with the title within 5 s";
        return sample;
    }
    sample.first_ms = session.last_byte_ms() - session.start_ms();
    sample.first_bytes = static_cast<double>(session.bytes());
    long rss = session.rss_anon_kb();
    std::string first_output = session.output();

    std::string down_output;
    for (int i = 0; i < down_keys; ++i) {
        Screen before = session.snapshot();
        long bytes_before = session.bytes();
        double sent = session.send(VTERM_KEY_DOWN);
        if (!session.wait_reply(bytes_before, 2000)) {
            sample.failure = "no reply to Down " + std::to_string(i + 1);
            return sample;
        }
        sample.down_ms.push_back(session.last_byte_ms() - sent);
        sample.down_bytes.push_back(static_cast<double>(session.bytes() - bytes_before));
        if (i == 0) {
            down_output = session.output().substr(static_cast<size_t>(bytes_before));
            if (floor != nullptr) {
                *floor = down_floor(before, session.snapshot());
            }
        }
        rss = std::max(rss, session.rss_anon_kb());
    }

    long bytes_before = session.bytes();
    double sent = session.send(VTERM_KEY_ESCAPE);
    if (session.wait_reply(bytes_before, 5000)) {
        sample.esc_ms = session.last_byte_ms() - sent;
    }
    std::string esc_output = session.output().substr(static_cast<size_t>(bytes_before));
    if (!session.ended()) {
        rss = std::max(rss, session.rss_anon_kb());
    }
    sample.rss_anon_kb = static_cast<double>(rss);
    if (program.ours) {
        end_ours(session);
    }
    sample.cpu_ms = session.finish(3000);
    sample.page_faults = static_cast<double>(session.page_faults());
    if (program.ours && session.exit_status() != 0) {
        sample.failure = "ended with status " + std::to_string(session.exit_status());
    }
    if (keep_bytes) {
        std::string base = options.out_dir + "/" + program.name;
        save_bytes(base + ".first-frame.bytes", first_output);
        save_bytes(base + ".down.bytes", down_output);
        save_bytes(base + ".esc.bytes", esc_output);
    }
    return sample;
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
    for (int i = 0; i < 200 && access(path.c_str(), R_OK) != 0; ++i) {
        usleep(10000);
    }
    usleep(20000); // the dump is written whole before the next key arrives
    return callgrind_total(path);
}

// Under callgrind: instructions from the start to the first frame, and for each Down.
void measure_instructions(const Program& program, const Options& options, const std::string& dir,
                          Sample& sample) {
    std::string prefix = options.out_dir + "/callgrind." + program.name;
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--dump-instr=no",
                                     "--callgrind-out-file=" + prefix + ".%p"};
    argv.insert(argv.end(), program.argv.begin(), program.argv.end());
    Options slow = options;
    slow.quiet_ms = 400; // translation pauses the program for a while
    Session session(argv, slow, dir);
    if (!session.wait_frame(60000)) {
        return;
    }
    sample.first_instructions = callgrind_dump(session.pid(), prefix, 1);
    for (int i = 0; i < down_keys; ++i) {
        long before = session.bytes();
        session.send(VTERM_KEY_DOWN);
        if (!session.wait_reply(before, 20000)) {
            return;
        }
        if (std::optional<double> n = callgrind_dump(session.pid(), prefix, i + 2)) {
            sample.down_instructions.push_back(*n);
        }
    }
    session.send(VTERM_KEY_ESCAPE);
    session.wait_reply(session.bytes(), 20000);
    if (program.ours) {
        end_ours(session);
    }
    session.finish(20000);
}

// ---- The table ---------------------------------------------------------------------------------

struct Stats {
    double median = 0;
    double min = 0;
    double max = 0;
    bool valid = false;
};

Stats stats(std::vector<double> values) {
    Stats s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.min = values.front();
    s.max = values.back();
    s.valid = true;
    return s;
}

std::string number(double v) {
    char text[32];
    if (v >= 100) {
        std::snprintf(text, sizeof text, "%.0f", v);
    } else if (v >= 10) {
        std::snprintf(text, sizeof text, "%.1f", v);
    } else {
        std::snprintf(text, sizeof text, "%.2f", v);
    }
    return text;
}

std::string format(const Stats& s) {
    if (!s.valid) {
        return "-";
    }
    if (s.min == s.max) {
        return number(s.median);
    }
    return number(s.median) + " (" + number(s.min) + "-" + number(s.max) + ")";
}

std::string ratio(const Stats& ours, const Stats& theirs) {
    if (!ours.valid || !theirs.valid || theirs.median == 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ours.median / theirs.median);
    return text;
}

template <typename Field> std::vector<double> gather(const std::vector<Sample>& samples, Field f) {
    std::vector<double> values;
    for (const Sample& s : samples) {
        f(s, values);
    }
    return values;
}

void print_row(const char* label, const std::vector<Stats>& columns, const std::string& note) {
    std::printf("%-28s", label);
    for (const Stats& s : columns) {
        std::printf(" %-26s", format(s).c_str());
    }
    std::string ratios;
    for (size_t i = 1; i < columns.size(); ++i) {
        ratios += (i > 1 ? " " : "") + ratio(columns[0], columns[i]);
    }
    std::printf(" %-14s %s\n", ratios.c_str(), note.c_str());
}

// "met" or "MISSED" for ours <= limit.
std::string verdict(const Stats& ours, double limit, const char* what) {
    if (!ours.valid || limit <= 0) {
        return std::string("target ") + what + ": not measured";
    }
    return std::string("target ") + what + ": " + (ours.median <= limit ? "met" : "MISSED");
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
        } else if (arg == "--quiet-ms") {
            options.quiet_ms = std::max(1, std::atoi(value().c_str()));
        } else {
            std::fprintf(stderr, "usage: pty_bench [--runs N] [--callgrind-runs N] [--ours PATH] "
                                 "[--out DIR] [--locale NAME] [--quiet-ms MS]\n");
            std::exit(2);
        }
    }
    return options;
}

// Profiles of an earlier run would be mistaken for this one's.
void remove_old_profiles(const std::string& out_dir) {
    for (const auto& entry : std::filesystem::directory_iterator(out_dir)) {
        if (entry.path().filename().string().rfind("callgrind.", 0) == 0) {
            std::filesystem::remove(entry.path());
        }
    }
}

// One warm-up round, then the measured rounds, each in a rotated order; then the rounds under
// callgrind when it is there. Returns each program's samples; a failure is kept in `failures`.
std::vector<std::vector<Sample>> run_rounds(const std::vector<Program>& programs,
                                            const Options& options, const std::string& dir,
                                            bool have_valgrind, Floor& floor,
                                            std::vector<std::string>& failures) {
    size_t count = programs.size();
    std::vector<std::vector<Sample>> samples(count);
    for (int round = -1; round < options.runs; ++round) {
        for (size_t k = 0; k < count; ++k) {
            size_t p = (k + static_cast<size_t>(round + 1)) % count;
            Sample s = measure(programs[p], options, dir, programs[p].ours ? &floor : nullptr,
                               round == options.runs - 1);
            if (!s.failure.empty()) {
                failures[p] = s.failure;
            }
            if (round >= 0) {
                samples[p].push_back(s);
            }
        }
    }
    for (int round = 0; have_valgrind && round < options.callgrind_runs; ++round) {
        for (size_t k = 0; k < count; ++k) {
            size_t p = (k + static_cast<size_t>(round)) % count;
            Sample s;
            measure_instructions(programs[p], options, dir, s);
            samples[p].push_back(s);
        }
    }
    return samples;
}

// The rows of the table, in the order of its lines: each a Stats per program.
std::vector<std::vector<Stats>> summarise(const std::vector<std::vector<Sample>>& samples) {
    size_t count = samples.size();
    std::vector<std::vector<Stats>> rows(10, std::vector<Stats>(count));
    auto one = [](auto field) {
        return [field](const Sample& x, std::vector<double>& out) {
            if (const std::optional<double>& v = x.*field) {
                out.push_back(*v);
            }
        };
    };
    auto all = [](auto field) {
        return [field](const Sample& x, std::vector<double>& out) {
            const std::vector<double>& v = x.*field;
            out.insert(out.end(), v.begin(), v.end());
        };
    };
    for (size_t p = 0; p < count; ++p) {
        const std::vector<Sample>& s = samples[p];
        rows[0][p] = stats(gather(s, one(&Sample::first_ms)));
        rows[1][p] = stats(gather(s, one(&Sample::first_bytes)));
        rows[2][p] = stats(gather(s, one(&Sample::first_instructions)));
        rows[3][p] = stats(gather(s, all(&Sample::down_ms)));
        rows[4][p] = stats(gather(s, all(&Sample::down_bytes)));
        rows[5][p] = stats(gather(s, all(&Sample::down_instructions)));
        rows[6][p] = stats(gather(s, one(&Sample::esc_ms)));
        rows[7][p] = stats(gather(s, one(&Sample::cpu_ms)));
        rows[8][p] = stats(gather(s, one(&Sample::rss_anon_kb)));
        rows[9][p] = stats(gather(s, one(&Sample::page_faults)));
    }
    return rows;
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

    std::vector<Program> programs = {{"ours", {options.ours}, true}};
    if (on_path("dialog")) {
        programs.push_back({"dialog", peer_argv("dialog", "--no-tags"), false});
    }
    if (on_path("whiptail")) {
        programs.push_back({"whiptail", peer_argv("whiptail", "--notags"), false});
    }
    size_t count = programs.size();
    std::vector<std::string> failures(count);
    Floor floor;
    bool have_valgrind = on_path("valgrind") && on_path("callgrind_control");
    std::vector<std::vector<Stats>> rows =
        summarise(run_rounds(programs, options, dir, have_valgrind, floor, failures));

    auto median_of = [&](size_t row, const char* name) {
        for (size_t p = 0; p < count; ++p) {
            if (programs[p].name == name && rows[row][p].valid) {
                return rows[row][p].median;
            }
        }
        return 0.0;
    };
    auto smaller = [](double a, double b) { return a > 0 && b > 0 ? std::min(a, b) : 0.0; };

    std::printf("Tarnwick Config against dialog and whiptail: %d x %d pty, TERM=xterm-256color, "
                "LC_ALL=%s, %d runs each (alternating, after one warm-up), %d under callgrind\n",
                term_cols, term_rows, options.locale.c_str(), options.runs,
                have_valgrind ? options.callgrind_runs : 0);
    std::printf("median (min-max)\n\n%-28s", "");
    for (const Program& program : programs) {
        std::printf(" %-26s", program.name.c_str());
    }
    std::string ratio_head;
    for (size_t p = 1; p < count; ++p) {
        ratio_head += (p > 1 ? " " : "") + std::string("/") + programs[p].name;
    }
    std::printf(" %-14s %s\n", ratio_head.c_str(), "target for ours");

    print_row("first frame, ms", rows[0],
              verdict(rows[0][0], 0.35 * smaller(median_of(0, "dialog"), median_of(0, "whiptail")),
                      "<= 0.35x dialog and whiptail"));
    print_row("first frame, bytes", rows[1],
              verdict(rows[1][0], 0.5 * median_of(1, "whiptail"), "<= 0.5x whiptail"));
    print_row("first frame, instructions", rows[2],
              verdict(rows[2][0], 0.2 * median_of(2, "dialog"), "<= 0.2x dialog"));
    print_row("Down, ms", rows[3], "");
    std::string floor_note =
        floor.bytes > 0 ? "floor " + std::to_string(floor.bytes) + " bytes; " : "floor unknown; ";
    print_row("Down, bytes", rows[4],
              floor_note + verdict(rows[4][0], static_cast<double>(floor.bytes), "<= floor"));
    print_row("Down, instructions", rows[5],
              verdict(rows[5][0], 0.1 * median_of(5, "dialog"), "<= 0.1x dialog"));
    print_row("Esc answered, ms", rows[6],
              verdict(rows[6][0], decoder_wait_ms + 5, "<= ESCDELAY 50 ms + 5"));
    print_row("CPU time, ms", rows[7], "");
    print_row("page faults", rows[9], "");
    print_row("RssAnon peak, kB", rows[8],
              verdict(rows[8][0], 0.5 * median_of(8, "dialog"), "<= 0.5x dialog"));

    if (floor.bytes > 0) {
        std::printf("\nfloor for a Down: the bar is %d cells wide (%s); per row one cursor "
                    "position, one SGR and the cells\n",
                    floor.bar_width, floor.rows.c_str());
    }
    for (size_t p = 0; p < count; ++p) {
        if (!failures[p].empty()) {
            std::printf("%s: %s\n", programs[p].name.c_str(), failures[p].c_str());
        }
    }
    std::printf("bytes of the last run and callgrind profiles: %s\n", options.out_dir.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
