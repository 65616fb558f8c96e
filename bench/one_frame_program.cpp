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

namespace {

enum class Input { between, escape, sequence, string, string_escape };

// Where the byte after `state` leaves the terminal's input: between answers, or inside one
// (ESC [ ... final, ESC P ... ESC \\).
Input next(Input state, unsigned char byte) {
    switch (state) {
    case Input::between:
        return byte == 0x1b ? Input::escape : Input::between;
    case Input::escape:
        return byte == '[' ? Input::sequence : byte == 'P' ? Input::string : Input::between;
    case Input::sequence:
        return byte >= 0x40 && byte <= 0x7E ? Input::between : Input::sequence;
    case Input::string:
        return byte == 0x1b ? Input::string_escape : Input::string;
    case Input::string_escape:
        return byte == '\\' ? Input::between : Input::string;
    }
    return Input::between;
}

// Waits (ten seconds at most) for a key: the first byte outside the terminal's answers to
// questions the frame may hold.
void wait_for_key(int tty) {
    pollfd key = {.fd = tty, .events = POLLIN, .revents = 0};
    Input state = Input::between;
    for (unsigned char byte = 0; poll(&key, 1, 10000) > 0 && read(tty, &byte, 1) == 1;) {
        if (state == Input::between && byte != 0x1b) {
            return;
        }
        state = next(state, byte);
    }
}

} // namespace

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
    wait_for_key(tty);
    const char leave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[2J\x1b[?1049l";
    if (write(tty, leave, sizeof leave - 1) < 0) {
        tcsetattr(tty, TCSANOW, &saved);
        return 1;
    }
    tcsetattr(tty, TCSANOW, &saved);
    return 0;
}
