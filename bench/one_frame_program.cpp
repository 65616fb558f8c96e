// The least a full-screen program can do for its first frame, for the pty benchmark to measure
// the editor's start against: take the terminal into raw mode, write the bytes of a frame from
// a file in one write, wait for a key, and give the terminal back.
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
    pollfd key = {.fd = tty, .events = POLLIN, .revents = 0};
    char byte = 0;
    if (poll(&key, 1, 10000) > 0 && read(tty, &byte, 1) < 0) {
        byte = 0;
    }
    const char leave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[2J\x1b[?1049l";
    if (write(tty, leave, sizeof leave - 1) < 0) {
        byte = 0;
    }
    tcsetattr(tty, TCSANOW, &saved);
    return 0;
}
