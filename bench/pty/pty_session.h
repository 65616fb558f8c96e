// One program on one pseudo-terminal of 80 x 25, its output fed to libvterm: the emulated screen
// says when a frame is there, and keys go out as the terminal encodes them in the modes the
// program asked for.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/pty/options.h"

namespace pty_bench {

struct Cell {
    std::string text; // UTF-8
    VTermColor fg;
    VTermColor bg;
    bool bold;
    bool underline;
    bool blink;
    bool reverse;
};

// The cells, row by row, and the cursor (0-based) as the emulated terminal shows them.
struct Screen {
    std::vector<Cell> cells;
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    const Cell& at(int row, int col) const {
        return cells[static_cast<size_t>(row * term_cols + col)];
    }
};

// Whether two cells look the same: a blank's foreground (and bold) show only under an
// underline or in reverse video.
bool same_look(const Cell& a, const Cell& b);

// What `vt` shows; `cursor_visible` as its last setting of the cursor's visibility said.
Screen snapshot_of(VTerm* vt, bool cursor_visible);

// The time a process (a task) has waited on the run queue so far, in ms, from its schedstat;
// -1 where the file cannot be read.
double run_queue_wait_ms(const std::string& schedstat_path);

class Session {
public:
    // Starts `argv` in `dir` on a new pseudo-terminal, in a fixed environment and `extra`
    // (NAME=value each); the first frame is there once `wait_text` shows.
    Session(const std::vector<std::string>& argv, const Options& options, const std::string& dir,
            std::string wait_text, const std::vector<std::string>& extra = {});
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return pid_; }
    double start_ms() const { return start_ms_; }
    // The program's run-queue wait so far (ms), and this process's as it stood at the start and
    // when the last byte was read: wall time less both is the time of the work itself.
    double child_wait_ms() const;
    double start_wait_ms() const { return start_wait_ms_; }
    double last_byte_wait_ms() const { return last_byte_wait_ms_; }
    // Minor and major page faults of the program so far.
    long child_page_faults() const;
    long bytes() const { return bytes_; }
    double last_byte_ms() const { return last_byte_ms_; }
    bool ended() const { return eof_; }
    const std::string& output() const { return output_; }

    // Reads until the title is on the screen and the output has been quiet; false on time-out or
    // end of output.
    bool wait_frame(double timeout_ms);

    // When the first frame's picture was whole: the first read of the first frame after which
    // the cells were those shown at its end (what came after, such as a title or a question the
    // terminal's answers allowed, changed none of them), with the run-queue waits of the program
    // and of this process as they stood then.
    struct Shown {
        double at_ms = -1;
        double child_wait_ms = 0;
        double self_wait_ms = 0;
    };
    Shown first_frame_shown() const;

    // Reads until some output has come and then been quiet (or the program ended); false when
    // nothing came within the time-out.
    bool wait_reply(long bytes_before, double timeout_ms);

    // Sends a key as the emulated terminal encodes it in its current modes; returns the time of
    // the write.
    double send(VTermKey key);
    double send_char(uint32_t c);
    // The mouse on cell (col, row), 0-based: `button` 1 to 3 pressed or let go, 4 and 5 the wheel;
    // the terminal reports it only where the program asked it to.
    double send_mouse(int col, int row, int button, bool pressed);

    Screen snapshot() const;
    VTerm* terminal() const { return vt_; }

    // kB of private anonymous memory now, or -1 once the process is gone.
    long rss_anon_kb() const;

    // Waits up to `timeout_ms` for the program to end (killing it then) and returns its CPU time
    // in ms, user and system.
    double finish(double timeout_ms);
    int exit_status() const { return exit_status_; }
    long page_faults() const { return page_faults_; }

private:
    int open_terminal();
    bool pump(int wait_ms);
    double flush_terminal_output();
    bool text_visible() const;
    static int set_property(VTermProp prop, VTermValue* value, void* user);

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    std::string slave_name_;
    pid_t pid_ = -1;
    int quiet_ms_;
    std::string wait_text_; // the first frame is there once this shows
    double start_ms_ = 0;
    double last_byte_ms_ = 0;
    double start_wait_ms_ = 0;
    double last_byte_wait_ms_ = 0;
    bool cursor_visible_ = true;
    long bytes_ = 0;
    bool eof_ = false;
    int exit_status_ = -1;
    long page_faults_ = 0;
    std::string output_;
    // The reads of the first frame: when, the waits then, and how much output there was after.
    struct Read {
        Shown when;
        size_t bytes_after = 0;
    };
    std::vector<Read> first_frame_reads_;
    bool first_frame_read_ = false;
};

} // namespace pty_bench
