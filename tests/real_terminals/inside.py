"""What runs inside a terminal window for real_terminals.py (see there).

    inside.py tee DIR PROGRAM [ARG]...   run PROGRAM on a pseudo-terminal of this terminal's size,
                                         keys passed through, everything it writes passed on and
                                         also appended to DIR/output, what the terminal sends
                                         to DIR/input; its status in DIR/status
    inside.py paint DIR                  write DIR/paint.N to the terminal as each appears
                                         (N = 1, 2, ...), then create DIR/painted.N

Both first write the terminal's size, TERM and COLORTERM to DIR/ready.
"""

import fcntl
import os
import pty
import select
import signal
import sys
import termios
import time
import tty


def wait_for_size():
    """Waits (a few seconds at most) until the terminal has a size: qterminal starts the program
    before its window has one, and gives it a moment later."""
    deadline = time.monotonic() + 5
    while os.get_terminal_size(0) == (0, 0) and time.monotonic() < deadline:
        time.sleep(0.02)


def announce(folder):
    columns, rows = os.get_terminal_size(0)
    with open(os.path.join(folder, "ready.tmp"), "w") as out:
        out.write("%d %d %s %s\n" % (columns, rows, os.environ.get("TERM", "-"),
                                     os.environ.get("COLORTERM", "-")))
    os.rename(os.path.join(folder, "ready.tmp"), os.path.join(folder, "ready"))


def tee(folder, argv):
    wait_for_size()
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    saved = termios.tcgetattr(0)
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)
    signal.signal(signal.SIGWINCH, lambda *_: fcntl.ioctl(
        master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)))
    tty.setraw(0)
    announce(folder)
    log = open(os.path.join(folder, "output"), "ab", buffering=0)
    keys = open(os.path.join(folder, "input"), "ab", buffering=0)
    try:
        while True:
            try:
                ready, _, _ = select.select([0, master], [], [])
            except InterruptedError:
                continue
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                log.write(data)  # first the record, so what shows is never ahead of it
                os.write(1, data)
            if 0 in ready:
                data = os.read(0, 65536)
                keys.write(data)
                os.write(master, data)
    finally:
        termios.tcsetattr(0, termios.TCSAFLUSH, saved)
    _, status = os.waitpid(pid, 0)
    with open(os.path.join(folder, "status"), "w") as out:
        out.write("%d\n" % os.waitstatus_to_exitcode(status))
    while True:  # the window stays as the program left it
        time.sleep(1000)


def paint(folder):
    wait_for_size()
    tty.setraw(0)
    announce(folder)
    n = 1
    while True:
        name = os.path.join(folder, "paint.%d" % n)
        if not os.path.exists(name):
            time.sleep(0.01)
            continue
        with open(name, "rb") as source:
            data = source.read()
        while data:
            data = data[os.write(1, data):]
        termios.tcdrain(1)
        open(os.path.join(folder, "painted.%d" % n), "w").close()
        n += 1


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "tee":
        tee(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 3 and sys.argv[1] == "paint":
        paint(sys.argv[2])
    else:
        sys.exit(__doc__)
