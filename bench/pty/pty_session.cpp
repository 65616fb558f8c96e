/*
 * Runs one program on a fresh pseudo-terminal and feeds what it writes to a libvterm screen, so
 * that a caller can wait for frames, send keys and measure time, memory and page faults. The
 * program's bytes enter through pump alone, which stamps the time, keeps the raw bytes, updates
 * the screen and sends the emulator's answers back. wait_frame, wait_reply and finish are loops
 * around pump, so nothing is read between those calls. A session goes from construction to
 * wait_frame, then to sends each followed by wait_reply, and last to finish, which reaps the
 * program and fills in its exit status and page faults.
 */
#include "bench/pty/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace pty_bench {

namespace {

// A fixed, small environment, the same for every program and run: the terminal, the
// locale, the search path and our directory, nothing of the caller's (start-up code reads
// every variable, so their number would change the instruction counts).
std::vector<std::string> child_environment(const Options& options, const std::string& dir) {
    return {"TERM=xterm-256color",
            "LANG=" + options.locale,
            "LC_ALL=" + options.locale,
            "PATH=/usr/bin:/bin",
            "HOME=" + dir,
            "TARNWICK=" + dir};
}

// The result points into `strings`, which must outlive it and stay unchanged: adding to that
// vector afterwards could move the strings and leave the pointers dangling.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const std::string& s : strings) {
        result.push_back(const_cast<char*>(s.c_str()));
    }
    // The exec family finds the end of argv and envp by this null pointer.
    result.push_back(nullptr);
    return result;
}

// The leading byte carries the length and the top bits, each further byte six bits under 0x80.
// U+2500 takes the three-byte branch: 0xE0 | 2, 0x80 | 0x14, 0x80 | 0, which is E2 94 80.
void append_utf8(std::string& out, uint32_t c) {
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

} // namespace

bool same_look(const Cell& a, const Cell& b) {
    if (a.text != b.text || !vterm_color_is_equal(&a.bg, &b.bg) || a.underline != b.underline ||
        a.blink != b.blink || a.reverse != b.reverse) {
        return false;
    }
    // Underline and reverse are already known to be equal here, so looking at `a` alone is enough.
    // Two plain blanks on the same background match even if one has a red foreground and the other
    // a white one; in reverse video they differ, since the foreground then fills the cell.
    bool fg_shows = a.text != " " || a.underline || a.reverse;
    return !fg_shows || (vterm_color_is_equal(&a.fg, &b.fg) && a.bold == b.bold);
}

Screen snapshot_of(VTerm* vt, bool cursor_visible) {
    VTermScreen* screen = vterm_obtain_screen(vt);
    Screen shown;
    std::vector<Cell>& cells = shown.cells;
    cells.resize(static_cast<size_t>(term_rows) * term_cols);
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    shown.cursor_row = cursor.row;
    shown.cursor_col = cursor.col;
    shown.cursor_visible = cursor_visible;
    for (int row = 0; row < term_rows; ++row) {
        for (int col = 0; col < term_cols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            Cell& out = cells[static_cast<size_t>(row * term_cols + col)];
            // A cell holds a base character and its combining marks, ended by a zero unless the
            // array is full, hence both conditions.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                append_utf8(out.text, cell.chars[i]);
            }
            // A cell never written to has no characters; making it a space lets it compare equal
            // to one where the program printed a space.
            if (out.text.empty()) {
                out.text = " ";
            }
            out.fg = cell.fg;
            out.bg = cell.bg;
            out.bold = cell.attrs.bold != 0;
            out.underline = cell.attrs.underline != 0;
            out.blink = cell.attrs.blink != 0;
            out.reverse = cell.attrs.reverse != 0;
        }
    }
    return shown;
}

double run_queue_wait_ms(const std::string& schedstat_path) {
    std::ifstream in(schedstat_path);
    double on_cpu = 0;
    double waited = -1;
    // The first two numbers of schedstat are the time on the CPU and the time spent runnable but
    // waiting, both in nanoseconds: "5000000 2000000 7" gives 2 ms.
    if (!(in >> on_cpu >> waited)) {
        return -1;
    }
    return waited / 1e6;
}

// libvterm calls this while pump feeds it, with the session as `user`. The visibility is kept here
// because snapshot_of takes it as an argument and does not ask the terminal for it.
int Session::set_property(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Session*>(user)->cursor_visible_ = value->boolean != 0;
    }
    return 1;
}

double Session::child_wait_ms() const {
    return run_queue_wait_ms("/proc/" + std::to_string(pid_) + "/schedstat");
}

long Session::child_page_faults() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(in, text);
    size_t end = text.rfind(')'); // the name may hold spaces
    if (end == std::string::npos) {
        return -1;
    }
    // Skips the parenthesis and the space after it, so that the first field read is the state,
    // number 3.
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long minor = 0;
    long major = 0;
    // After the name: state (3), ppid, pgrp, session, tty, tpgid, flags, minflt (10), cminflt,
    // majflt (12).
    for (int i = 3; i <= 12 && fields >> field; ++i) {
        if (i == 10) {
            minor = std::strtol(field.c_str(), nullptr, 10);
        } else if (i == 12) {
            major = std::strtol(field.c_str(), nullptr, 10);
        }
    }
    return minor + major;
}

Session::Session(const std::vector<std::string>& argv, const Options& options,
                 const std::string& dir, std::string wait_text,
                 const std::vector<std::string>& extra)
    : quiet_ms_(options.quiet_ms), wait_text_(std::move(wait_text)) {
    vt_ = vterm_new(term_rows, term_cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer and not a copy, so the table must last as long as
    // the terminal.
    static const VTermScreenCallbacks callbacks = {.damage = nullptr,
                                                   .moverect = nullptr,
                                                   .movecursor = nullptr,
                                                   .settermprop = &Session::set_property,
                                                   .bell = nullptr,
                                                   .resize = nullptr,
                                                   .sb_pushline = nullptr,
                                                   .sb_popline = nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    master_ = open_terminal();
    std::vector<std::string> env = child_environment(options, dir);
    // The extra variables must go in before pointers(env) is taken, as growing the vector could
    // move its strings.
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp = pointers(env);
    std::vector<char*> args = pointers(argv);

    // posix_spawn starts the program the way a shell does (vfork and exec), so the time
    // from here is the program's own and not a copy of this process. The new session opens
    // the terminal as its controlling one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes directory before the exec, so a program given by a relative path with a
    // slash is looked up from `dir`.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // POSIX_SPAWN_SETSID takes effect before the file actions, so the child already leads a
    // session without a terminal when it opens this one, and gets it as its controlling terminal.
    // Descriptor 0 must be open before it is duplicated to 1 and 2.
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
    // Read just before the start, so that last_byte_wait_ms_ less this value is the wait of this
    // thread during the session. Both come from thread-self, so the session must be driven from
    // the thread that made it.
    start_wait_ms_ = run_queue_wait_ms("/proc/thread-self/schedstat");
    start_ms_ = now_ms();
    // posix_spawnp returns the error number itself and does not report through errno, hence
    // strerror(failed) below.
    int failed = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(failed));
        std::exit(2);
    }
}

Session::~Session() {
    // pid_ is still positive only if finish has not run. With a time-out of 0, finish skips its
    // waiting loops and reaps the killed program with a blocking wait4, so no zombie is left.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        finish(0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    vterm_free(vt_);
}

bool Session::wait_frame(double timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    while (!eof_ && now_ms() < deadline) {
        // pump returning false stands for quiet: nothing came for quiet_ms_. Output that pauses
        // before the awaited text shows just goes round again. A program that ends with the text
        // on the screen still counts as a frame, since this test runs before eof_ is looked at
        // again.
        if (!pump(quiet_ms_) && bytes_ > 0 && text_visible()) {
            first_frame_read_ = true;
            return true;
        }
    }
    // Set on failure too, so that pump stops recording reads and later replies never count as part
    // of the first frame.
    first_frame_read_ = true;
    return false;
}

// `bytes_before` is the value of bytes() before the reply is read; only growth beyond it counts.
// Silence before the first byte is therefore waited out as slowness, while silence after it ends
// the reply. At the end of output the answer is whether anything came at all.
bool Session::wait_reply(long bytes_before, double timeout_ms) {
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

// libvterm puts the encoded key in its own output buffer; flush_terminal_output then writes it to
// the program.
double Session::send(VTermKey key) {
    vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
    return flush_terminal_output();
}

double Session::send_char(uint32_t c) {
    vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
    return flush_terminal_output();
}

double Session::send_mouse(int col, int row, int button, bool pressed) {
    // The button event carries no position, so the pointer has to be moved first. libvterm takes
    // the row before the column, the reverse of this method's order.
    vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
    vterm_mouse_button(vt_, button, pressed, VTERM_MOD_NONE);
    return flush_terminal_output();
}

Screen Session::snapshot() const { return snapshot_of(vt_, cursor_visible_); }

long Session::rss_anon_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            // Skips the eight characters of the label; strtol passes over the blanks and stops at
            // the unit.
            return std::strtol(line.c_str() + 8, nullptr, 10);
        }
    }
    return -1;
}

// Must be called at most once: it sets pid_ to -1, which wait4 would take to mean any child.
double Session::finish(double timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    // Drains the output first, because a program blocked on writing to a full terminal could not
    // exit.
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
    // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A new pseudo-terminal of 80 x 25; its slave side's name is kept for the child to open.
int Session::open_terminal() {
    // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_CLOEXEC
    // keeps the master side out of the programs started.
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
    // Set before the program starts, so that its first query of the size already gives 25 rows of
    // 80.
    ioctl(master, TIOCSWINSZ, &size);
    return master;
}

// Reads what is there within `wait_ms`; true when something came. Replies of the emulated
// terminal (to cursor or device queries) go back to the program.
bool Session::pump(int wait_ms) {
    pollfd fd{master_, POLLIN, 0};
    int ready = poll(&fd, 1, wait_ms);
    if (ready <= 0) {
        return false;
    }
    char buffer[65536];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        // An interrupted read is no end of output; the caller's loop comes back. Other errors are,
        // since Linux reports EIO on the master once the last open slave side is closed.
        if (n < 0 && errno == EINTR) {
            return false;
        }
        eof_ = true;
        return false;
    }
    // Taken before the bytes are parsed, so that the emulator's own work is not counted as the
    // program's time.
    last_byte_ms_ = now_ms();
    last_byte_wait_ms_ = run_queue_wait_ms("/proc/thread-self/schedstat");
    bytes_ += n;
    output_.append(buffer, static_cast<size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    flush_terminal_output();
    if (!first_frame_read_) {
        // After the answers went back, so that this look costs the program no time.
        first_frame_reads_.push_back({.when = {.at_ms = last_byte_ms_,
                                               .child_wait_ms = child_wait_ms(),
                                               .self_wait_ms = last_byte_wait_ms_},
                                      .bytes_after = output_.size()});
    }
    return true;
}

// Replays the recorded reads into a second terminal and stops at the first whose cells match the
// present screen. If reads end at bytes 100, 400 and 420 and the last only sets a title, the
// second read's times are returned. Call it after wait_frame and before another reply is read,
// because the comparison is with the screen as it is now. Without a match at_ms stays -1.
Session::Shown Session::first_frame_shown() const {
    Screen last = snapshot();
    VTerm* vt = vterm_new(term_rows, term_cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    Shown shown;
    size_t fed = 0;
    for (const Read& read : first_frame_reads_) {
        vterm_input_write(vt, output_.data() + fed, read.bytes_after - fed);
        fed = read.bytes_after;
        // The visibility passed here has no effect, as only the cells are compared.
        Screen now = snapshot_of(vt, true);
        if (std::equal(now.cells.begin(), now.cells.end(), last.cells.begin(), same_look)) {
            shown = read.when;
            break;
        }
    }
    vterm_free(vt);
    return shown;
}

double Session::flush_terminal_output() {
    char buffer[256];
    size_t n = vterm_output_read(vt_, buffer, sizeof buffer);
    // Taken before the write, so that a reply can never seem to come before its key. The time is
    // returned even when there was nothing to send.
    double at = now_ms();
    if (n > 0 && write(master_, buffer, n) != static_cast<ssize_t>(n)) {
        eof_ = true;
    }
    return at;
}

bool Session::text_visible() const {
    for (int row = 0; row < term_rows; ++row) {
        std::string text;
        for (int col = 0; col < term_cols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
            // Each cell adds exactly one character, with a space for empty and non-ASCII cells, so
            // the awaited text must be ASCII and stand within one row.
            text +=
                cell.chars[0] > 0 && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0]) : ' ';
        }
        if (text.find(wait_text_) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace pty_bench
