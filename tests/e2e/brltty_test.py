"""A screen reader on a Linux virtual console: brltty reads a free console of this machine
through its Linux screen driver, shows its braille window on a 40-cell virtual display (the
Virtual driver, over a socket) and speaks through a command that writes a log (GenericSay).
After the start and after every Up and Down, what it speaks and what its braille window shows
must be the highlighted entry. Needs /dev/tty0 and brltty, and root (the console is switched to
the one the program runs on, and back): where any is missing the test is skipped and says why.

Usage: brltty_test.py EDITOR TOOLKIT_DEMO [unittest args]
       brltty_test.py --figures PROGRAM... (how many keys each program's entry was spoken on; a
       program is a path, or dialog, dialog-visit-items or whiptail for their menus of the
       same entries)"""

import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

EDITOR = None
DEMO = None
VT_OPENQRY = 0x5600
VT_GETSTATE = 0x5603
VT_ACTIVATE = 0x5606
VT_WAITACTIVE = 0x5607
VT_DISALLOCATE = 0x5608
SETTLE = 1.0  # brltty looks at the screen a few times a second, and speaks after a pause
KEYS = {"Down": b"\x1b[B", "Up": b"\x1b[A", "Enter": b"\r", "Esc": b"\x1b"}
MAIN_MENU = ["Log File:", "ASCII:", "ANSI:", "BBS name:", "Logfile format:", "Exit and save"]
STEPS = ["Down", "Down", "Down", "Up", "Up"]  # from the first entry


def why_not():
    """Why the check cannot run here, or None."""
    if os.geteuid() != 0:
        return "needs root, to switch the virtual console"
    if not os.path.exists("/dev/tty0"):
        return "this machine has no Linux virtual console (/dev/tty0)"
    if shutil.which("brltty") is None:
        return "brltty is not installed"
    try:
        os.close(os.open("/dev/tty0", os.O_RDWR))
    except OSError as e:
        return "the virtual console cannot be opened: %s" % e
    return None


class Reader:
    """brltty on a free virtual console running `argv`; keys are typed into that console."""

    def __init__(self, argv, env):
        self.dir = tempfile.mkdtemp(prefix="brltty-")
        self.speech = os.path.join(self.dir, "speech.log")
        say = os.path.join(self.dir, "say")
        with open(say, "w") as f:
            f.write("#!/bin/sh\n{ cat; echo; } >> '%s'\n" % self.speech)
        os.chmod(say, 0o755)
        self.console = os.open("/dev/tty0", os.O_RDWR)
        self.active = struct.unpack("HHH", fcntl.ioctl(self.console, VT_GETSTATE, b"\0" * 6))[0]
        self.vt = struct.unpack("i", fcntl.ioctl(self.console, VT_OPENQRY, struct.pack("i", 0)))[0]
        self.tty = os.open("/dev/tty%d" % self.vt, os.O_RDWR | os.O_NOCTTY)
        # A console that was never shown may report no size yet; the peers' menus need one.
        rows, columns = struct.unpack("HHHH", fcntl.ioctl(self.tty, termios.TIOCGWINSZ,
                                                          b"\0" * 8))[:2]
        if rows == 0 or columns == 0:
            fcntl.ioctl(self.tty, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(self.tty, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.tty, fd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.console, VT_ACTIVATE, self.vt)
        fcntl.ioctl(self.console, VT_WAITACTIVE, self.vt)
        socket_path = os.path.join(self.dir, "braille")
        self.brltty = subprocess.Popen(
            ["brltty", "-n", "-q", "-N", "-f", "/dev/null", "-P", os.path.join(self.dir, "pid"),
             "-b", "vr", "-d", "server:" + socket_path, "-s", "gs", "-S", "command=" + say,
             "-x", "lx", "-o", "autospeak=yes", "-l", "warning",
             "-L", os.path.join(self.dir, "brltty.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path):
            if time.monotonic() > deadline or self.brltty.poll() is not None:
                self.close()
                raise AssertionError("brltty did not start")
            time.sleep(0.05)
        self.display = socket.socket(socket.AF_UNIX)
        self.display.connect(socket_path)
        self.display.sendall(b"cells 40\n")
        self.display.settimeout(0.1)
        self.window = ""

    def settle(self):
        """Waits for brltty to follow, and returns (what it spoke since the last call, its
        braille window now)."""
        received = b""
        deadline = time.monotonic() + SETTLE
        while time.monotonic() < deadline:
            try:
                received += self.display.recv(65536)
            except socket.timeout:
                pass
        for line in received.decode("utf-8", "replace").split("\n"):
            if line.startswith("Visual "):
                self.window = line[len("Visual "):].strip().strip('"')
        spoken = ""
        if os.path.exists(self.speech):
            with open(self.speech) as f:
                spoken = f.read()
            os.unlink(self.speech)
        return spoken, self.window

    def type(self, key):
        for byte in KEYS[key]:
            fcntl.ioctl(self.tty, termios.TIOCSTI, bytes([byte]))

    def close(self):
        if self.brltty.poll() is None:
            self.brltty.terminate()
            self.brltty.wait()
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)
        fcntl.ioctl(self.console, VT_ACTIVATE, self.active)
        fcntl.ioctl(self.console, VT_WAITACTIVE, self.active)
        os.close(self.tty)
        try:
            fcntl.ioctl(self.console, VT_DISALLOCATE, self.vt)
        except OSError:
            pass
        os.close(self.console)
        shutil.rmtree(self.dir, ignore_errors=True)


def environment(settings):
    return {"TERM": "linux", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin", "TARNWICK": settings}


def walk(argv, settings, items, steps):
    """Runs `argv`, presses `steps` from the first of `items`; returns, for the start and each
    step, (the entry highlighted, what was spoken, the braille window)."""
    reader = Reader(argv, environment(settings))
    try:
        seen = []
        at = 0
        spoken, window = reader.settle()
        seen.append((items[at], spoken, window))
        for key in steps:
            reader.type(key)
            at = max(0, min(len(items) - 1, at + (1 if key == "Down" else -1)))
            spoken, window = reader.settle()
            seen.append((items[at], spoken, window))
        return seen
    finally:
        reader.close()


def shows_start(text, window):
    """Whether the braille window shows `text` from its first character: whole, or cut by the
    window's right end after five characters at least. brltty moves its window by whole widths,
    so an entry may begin near its end."""
    return text in window or any(window.endswith(text[:k])
                                 for k in range(min(5, len(text)), len(text)))


def right(seen):
    """How many of the steps spoke their entry, and how many showed its start in braille."""
    return (sum(1 for item, spoken, _ in seen if item in spoken),
            sum(1 for item, _, window in seen if shows_start(item, window)))


@unittest.skipIf(why_not() is not None, why_not())
class BrlttyOnAVirtualConsole(unittest.TestCase):
    def setUp(self):
        self.settings = tempfile.mkdtemp(prefix="brltty-settings-")
        self.addCleanup(shutil.rmtree, self.settings, True)

    def expect_followed(self, seen):
        for i, (item, spoken, window) in enumerate(seen):
            what = "at the start" if i == 0 else "after %s" % STEPS[i - 1]
            self.assertIn(item, spoken, "%s brltty spoke %r" % (what, spoken))
            self.assertTrue(shows_start(item, window),
                            "%s the braille window shows %r" % (what, window))

    def test_the_main_menu_is_read_entry_by_entry(self):
        self.expect_followed(walk([EDITOR], self.settings, MAIN_MENU, STEPS))

    def test_a_question_is_read_when_it_opens(self):
        reader = Reader([DEMO, "/"], environment(self.settings))
        try:
            reader.settle()
            reader.type("Esc")
            spoken, window = reader.settle()
            self.assertIn("Leave the demo? (Y/N)", spoken)
            self.assertTrue(shows_start("Leave the demo? (Y/N)", window), window)
        finally:
            reader.close()


def figures(programs):
    """Prints, for each program, the entries spoken right and shown in braille, of the start
    and the five steps."""
    for program in programs:
        settings = tempfile.mkdtemp(prefix="brltty-settings-")
        peers = {"dialog": ["dialog", "--no-tags"],
                 "dialog-visit-items": ["dialog", "--no-tags", "--visit-items"],
                 "whiptail": ["whiptail", "--notags"]}
        if program in peers:
            argv = [shutil.which(peers[program][0])] + peers[program][1:]
            argv += ["--title", "Tarnwick Config 1.1", "--menu", "Choose a setting", "0", "0",
                     "6"]
            for n, item in enumerate(MAIN_MENU):
                argv += [str(n + 1), item]
        else:
            argv = [os.path.abspath(program)]
        spoken, shown = right(walk(argv, settings, MAIN_MENU, STEPS))
        print("%s: the entry spoken %d of %d, in the braille window %d of %d"
              % (program, spoken, len(STEPS) + 1, shown, len(STEPS) + 1))
        shutil.rmtree(settings, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--figures":
        reason = why_not()
        if reason:
            sys.exit("no figures: " + reason)
        figures(sys.argv[2:])
        sys.exit(0)
    EDITOR = os.path.abspath(sys.argv.pop(1))
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
