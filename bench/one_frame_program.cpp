// The least a full-screen program can do for its first frame, for the pty benchmark to measure
// the editor's start against: take the terminal into raw mode, write the bytes of a frame from
// a file in one write, wait for a key (passing over the terminal's answers to any questions the
// frame holds), and give the terminal back.
//
//     one-frame-bench FILE

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: one-frame-bench FILE\n");
        return 2;
    }
    std::string frame;
    if (int file = open(argv[1], O_RDONLY | O_CLOEXEC); file >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) {
            frame.append(buffer, static_cast<size_t>(n));
        }
        close(file);
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios saved{};
    if (tty < 0 || frame.empty() || tcgetattr(tty, &saved) != 0) {
        std::fprintf(stderr, "one-frame-bench: no terminal or no frame\n");
        return 1;
    }
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSAFLUSH, &raw);
    for (size_t done = 0; done < frame.size();) {
        ssize_t n = write(tty, frame.data() + done, frame.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A key ends it: the first byte outside the terminal's answers to questions the frame may
    // hold (ESC [ ... final, ESC P ... ESC \\).
    pollfd key = {.fd = tty, .events = POLLIN, .revents = 0};
    enum { between, escape, sequence, string, string_escape } state = between;
    for (unsigned char byte = 0; poll(&key, 1, 10000) > 0 && read(tty, &byte, 1) == 1;) {
        if (state == between && byte != 0x1b) {
            break;
        }
        if (state == between) {
            state = escape;
        } else if (state == escape) {
            state = byte == '[' ? sequence : byte == 'P' ? string : between;
        } else if (state == sequence) {
            state = byte >= 0x40 && byte <= 0x7E ? between : sequence;
        } else if (state == string) {
            state = byte == 0x1b ? string_escape : string;
        } else {
            state = byte == '\\' ? between : string;
        }
    }
    const char leave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[2J\x1b[?1049l";
    if (write(tty, leave, sizeof leave - 1) < 0) {
        tcsetattr(tty, TCSANOW, &saved);
        return 1;
    }
    tcsetattr(tty, TCSANOW, &saved);
    return 0;
}
