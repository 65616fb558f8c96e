"""Screen readers on a Linux virtual console. brltty reads a free console of this machine
through its Linux screen driver, shows its braille window on a 40-cell virtual display (the
Virtual driver, over a socket) and speaks through a command that writes a log (GenericSay);
fenrir reads it through its own console driver and speaks through such a command too. After the
start and after every Up and Down, what they speak (and brltty's braille window) must be the
highlighted entry. Needs /dev/tty0, the reader, and root (the console is switched to the one the
program runs on, and back): where any is missing the test is skipped and says why.

Usage: screen_readers_test.py EDITOR TOOLKIT_DEMO [unittest args]
       screen_readers_test.py --figures PROGRAM... (how many keys each program's entry was
       spoken on, by each reader; a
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skip_reasons  # noqa: E402

skip_reasons.say_why()  # a skipped case says why

EDITOR = None
DEMO = None
VT_OPENQRY = 0x5600
VT_GETSTATE = 0x5603
VT_ACTIVATE = 0x5606
VT_WAITACTIVE = 0x5607
VT_DISALLOCATE = 0x5608
SETTLE = 1.0  # brltty looks at the screen a few times a second, and speaks after a pause
PATIENCE = 8.0  # what a loaded machine may take to speak the line expected
KEYS = {"Down": b"\x1b[B", "Up": b"\x1b[A", "Enter": b"\r", "Esc": b"\x1b"}
MAIN_MENU = ["Log File:", "ASCII:", "ANSI:", "BBS name:", "Logfile format:", "Exit and save"]
STEPS = ["Down", "Down", "Down", "Up", "Up"]  # from the first entry


def why_not(reader):
    """Why the check with `reader` (brltty or fenrir) cannot run here, or None."""
    if os.geteuid() != 0:
        return "needs root, to switch the virtual console"
    if not os.path.exists("/dev/tty0"):
        return "this machine has no Linux virtual console (/dev/tty0)"
    if shutil.which(reader) is None:
        return "%s is not installed" % reader
    try:
        os.close(os.open("/dev/tty0", os.O_RDWR))
    except OSError as e:
        return "the virtual console cannot be opened: %s" % e
    return None


class Console:
    """`argv` on a free virtual console of this machine, shown on it for the time of the check (a
    reader follows the console on show); keys are typed into that console."""

    def __init__(self, argv, env):
        self.console = os.open("/dev/tty0", os.O_RDWR)
        # One check on the consoles at a time, whichever checkout or build runs it (the other
        # console test takes the same lock): they would be given the same free console, and the
        # console on show is one for all.
        fcntl.flock(self.console, fcntl.LOCK_EX)
        self.dir = tempfile.mkdtemp(prefix="reader-")
        self.speech = os.path.join(self.dir, "speech.log")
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
        self.reader = None
        self.window = None  # the braille window, for a reader that has one

    def spoken(self):
        """What was spoken since the last call."""
        if not os.path.exists(self.speech):
            return ""
        with open(self.speech) as f:
            text = f.read()
        os.unlink(self.speech)
        return text

    def settle(self, expect=None):
        """Waits for the reader to follow: SETTLE at least, and where `expect` is given up to
        PATIENCE until it has spoken it and shows it in braille (a loaded machine is slow). Returns (what it spoke since
        the last call, its braille window, or None without braille)."""
        spoken = ""
        start = time.monotonic()
        while True:
            self.pump(0.1)
            spoken += self.spoken()
            waited = time.monotonic() - start
            followed = expect is None or (expect in spoken and (
                self.window is None or shows_start(expect, self.window)))
            if waited >= SETTLE and (followed or waited >= PATIENCE):
                return spoken, self.window

    def type(self, key):
        for byte in KEYS[key]:
            fcntl.ioctl(self.tty, termios.TIOCSTI, bytes([byte]))

    def close(self):
        if self.reader is not None and self.reader.poll() is None:
            self.reader.terminate()
            try:
                self.reader.wait(5)
            except subprocess.TimeoutExpired:
                self.reader.kill()
                self.reader.wait()
        os.kill(self.pid, signal.SIGTERM)
        os.waitpid(self.pid, 0)
        fcntl.ioctl(self.console, VT_ACTIVATE, self.active)
        fcntl.ioctl(self.console, VT_WAITACTIVE, self.active)
        os.close(self.tty)
        try:
            fcntl.ioctl(self.console, VT_DISALLOCATE, self.vt)
        except OSError:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)
        os.close(self.console)  # and with it the lock


class Brltty(Console):
    """brltty on the console: its Linux screen driver, a 40-cell virtual braille display over a
    socket, speech (autospeak) through a command that writes a log."""

    def __init__(self, argv, env):
        super().__init__(argv, env)
        say = os.path.join(self.dir, "say")
        with open(say, "w") as f:
            f.write("#!/bin/sh\n{ cat; echo; } >> '%s'\n" % self.speech)
        os.chmod(say, 0o755)
        socket_path = os.path.join(self.dir, "braille")
        self.reader = subprocess.Popen(
            ["brltty", "-n", "-q", "-N", "-f", "/dev/null", "-P", os.path.join(self.dir, "pid"),
             "-b", "vr", "-d", "server:" + socket_path, "-s", "gs", "-S", "command=" + say,
             "-x", "lx", "-o", "autospeak=yes", "-l", "warning",
             "-L", os.path.join(self.dir, "brltty.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(socket_path):
            if time.monotonic() > deadline or self.reader.poll() is not None:
                self.close()
                raise AssertionError("brltty did not start")
            time.sleep(0.05)
        self.display = socket.socket(socket.AF_UNIX)
        self.display.connect(socket_path)
        self.display.sendall(b"cells 40\n")
        self.display.settimeout(0.1)
        self.window = ""

    def pump(self, seconds):
        """Takes what the display was sent for `seconds`: its braille window."""
        deadline = time.monotonic() + seconds
        received = b""
        while time.monotonic() < deadline:
            try:
                received += self.display.recv(65536)
            except socket.timeout:
                pass
        for line in received.decode("utf-8", "replace").split("\n"):
            if line.startswith("Visual "):
                self.window = line[len("Visual "):].strip().strip('"')

    def close(self):
        if hasattr(self, "display"):
            self.display.close()
        super().close()


class Fenrir(Console):
    """fenrir on the console, following the cursor (its focus mode): its console screen driver,
    no keyboard of its own, speech through a command that writes a log. No braille."""

    def __init__(self, argv, env):
        super().__init__(argv, env)
        say = os.path.join(self.dir, "say")
        with open(say, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.speech)
        os.chmod(say, 0o755)
        options = ";".join([
            "speech#driver=genericDriver", "speech#genericSpeechCommand=%s fenrirText" % say,
            "sound#enabled=False", "keyboard#driver=dummyDriver", "screen#driver=vcsaDriver",
            "remote#enabled=False", "focus#cursor=True", "focus#highlight=False"])
        self.reader = subprocess.Popen(["fenrir", "-o", options], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2 * SETTLE)  # it reads what the console shows when it starts

    def pump(self, seconds):
        time.sleep(seconds)


def environment(settings):
    return {"TERM": "linux", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin", "TARNWICK": settings}


def walk(reader_kind, argv, settings, items, steps):
    """Runs `argv` under a reader, presses `steps` from the first of `items`; returns, for the
    start and each step, (the entry highlighted, what was spoken, the braille window or None)."""
    reader = reader_kind(argv, environment(settings))
    try:
        seen = []
        at = 0
        spoken, window = reader.settle(items[at])
        seen.append((items[at], spoken, window))
        for key in steps:
            reader.type(key)
            at = max(0, min(len(items) - 1, at + (1 if key == "Down" else -1)))
            spoken, window = reader.settle(items[at])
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
            sum(1 for item, _, window in seen if window is not None and shows_start(item, window)))


class Followed(unittest.TestCase):
    def setUp(self):
        self.settings = tempfile.mkdtemp(prefix="reader-settings-")
        self.addCleanup(shutil.rmtree, self.settings, True)

    def expect_followed(self, seen, braille):
        for i, (item, spoken, window) in enumerate(seen):
            what = "at the start" if i == 0 else "after %s" % STEPS[i - 1]
            self.assertIn(item, spoken, "%s the reader spoke %r" % (what, spoken))
            if braille:
                self.assertTrue(shows_start(item, window),
                                "%s the braille window shows %r" % (what, window))


@unittest.skipIf(why_not("brltty") is not None, why_not("brltty"))
class BrlttyOnAVirtualConsole(Followed):
    def test_the_main_menu_is_read_entry_by_entry(self):
        self.expect_followed(walk(Brltty, [EDITOR], self.settings, MAIN_MENU, STEPS), True)

    def test_a_question_is_read_when_it_opens(self):
        reader = Brltty([DEMO, "/"], environment(self.settings))
        try:
            reader.settle()
            reader.type("Esc")
            spoken, window = reader.settle("Leave the demo? (Y/N)")
            self.assertIn("Leave the demo? (Y/N)", spoken)
            self.assertTrue(shows_start("Leave the demo? (Y/N)", window), window)
        finally:
            reader.close()


@unittest.skipIf(why_not("fenrir") is not None, why_not("fenrir"))
class FenrirOnAVirtualConsole(Followed):
    def test_the_main_menu_is_read_entry_by_entry(self):
        self.expect_followed(walk(Fenrir, [EDITOR], self.settings, MAIN_MENU, STEPS), False)


PEERS = {"dialog": ["dialog", "--no-tags"],
         "dialog-visit-items": ["dialog", "--no-tags", "--visit-items"],
         "whiptail": ["whiptail", "--notags"]}


def figures(programs):
    """Prints, for each reader and program, the entries spoken right and shown in braille, of
    the start and the five steps."""
    for name, kind in (("brltty", Brltty), ("fenrir", Fenrir)):
        if why_not(name) is not None:
            print("%s: no figures: %s" % (name, why_not(name)))
            continue
        for program in programs:
            settings = tempfile.mkdtemp(prefix="reader-settings-")
            if program in PEERS:
                argv = [shutil.which(PEERS[program][0])] + PEERS[program][1:]
                argv += ["--title", "Tarnwick Config 1.1", "--menu", "Choose a setting", "0",
                         "0", "6"]
                for n, item in enumerate(MAIN_MENU):
                    argv += [str(n + 1), item]
            else:
                argv = [os.path.abspath(program)]
            spoken, shown = right(walk(kind, argv, settings, MAIN_MENU, STEPS))
            print("%s, %s: the entry spoken %d of %d%s"
                  % (name, program, spoken, len(STEPS) + 1,
                     ", in the braille window %d of %d" % (shown, len(STEPS) + 1)
                     if kind is Brltty else ""))
            shutil.rmtree(settings, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--figures":
        figures(sys.argv[2:])
        sys.exit(0)
    EDITOR = os.path.abspath(sys.argv.pop(1))
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
