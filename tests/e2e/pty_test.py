"""The session on a pseudo-terminal that this test plays itself: a terminal that answers the
kitty keyboard query, and a storm of signals at random moments of start, suspend, resume and exit.
Where this machine has Linux virtual consoles, the editor also runs on a free one and is read back
from the console's memory. Usage: pty_test.py KEY_VIEWER EDITOR [unittest args]."""

import ctypes
import fcntl
import os
import random
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time
import unittest

from pty_output import MODES, PtyOutput
import skip_reasons

skip_reasons.say_why()  # a skipped case says why

VIEWER = None
EDITOR = None
TIMEOUT = 10.0
PR_SET_NAME = 15

ENDING = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM,
          signal.SIGUSR1, signal.SIGUSR2, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF,
          signal.SIGIO, signal.SIGPWR, signal.SIGSYS, signal.SIGTRAP, signal.SIGRTMIN + 2,
          signal.SIGRTMAX]


class Terminal(PtyOutput):
    """A program on a fresh pseudo-terminal of 80 x 25, in the foreground process group of its
    own session (as a shell with job control would start it, so Ctrl+Z-style stops work). The
    test writes the terminal's input and reads everything the program wrote."""

    def __init__(self, argv, env, ignored=(), controlling=True, stdin=None, parent_name=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.slave = slave
        self.original = termios.tcgetattr(slave)
        status_read, status_write = os.pipe()
        go_read, go_write = os.pipe()
        leader = os.fork()
        if leader == 0:  # the session leader: the program's parent, as a shell would be
            try:
                if parent_name is not None:  # the name the program sees in /proc
                    libc = ctypes.CDLL(None)
                    libc.prctl(PR_SET_NAME, parent_name.encode(), 0, 0, 0)
                os.setsid()
                if controlling:
                    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                child = os.fork()
                if child == 0:
                    os.setpgid(0, 0)
                    # Every ending signal at its default, whatever this test inherited (an
                    # ignored SIGHUP under nohup would stay ignored in the program).
                    for sig in ENDING:
                        signal.signal(sig, signal.SIG_IGN if sig in ignored else signal.SIG_DFL)
                    os.read(go_read, 1)
                    for fd in (0, 1, 2):
                        os.dup2(slave, fd)
                    if stdin is not None:
                        os.dup2(os.open(stdin, os.O_RDONLY), 0)
                    os.execve(argv[0], argv, env)
                os.setpgid(child, child)
                if controlling:
                    os.tcsetpgrp(slave, child)
                os.write(go_write, b"g")
                os.write(status_write, b"pid %d\n" % child)
                while True:
                    _, status = os.waitpid(child, os.WUNTRACED)
                    os.write(status_write, b"status %d\n" % status)
                    if not os.WIFSTOPPED(status):
                        os._exit(0)
            finally:
                os._exit(1)
        os.close(status_write)
        os.close(go_read)
        os.close(go_write)
        self.leader = leader
        self.status_file = os.fdopen(status_read, "rb", buffering=0)
        self.pid = int(self._status_line().split()[1])
        self.start_reading(self.master)

    def _status_line(self):
        ready, _, _ = select.select([self.status_file], [], [], TIMEOUT)
        if not ready:
            raise AssertionError("no word from the program's parent")
        line = b""
        while not line.endswith(b"\n"):
            byte = self.status_file.read(1)
            if not byte:
                raise AssertionError("the program's parent went away")
            line += byte
        return line.decode()

    def next_status(self):
        """The program's next change: ('stopped', sig), ('signalled', sig) or ('exited', n)."""
        status = int(self._status_line().split()[1])
        if os.WIFSTOPPED(status):
            return ("stopped", os.WSTOPSIG(status))
        if os.WIFSIGNALED(status):
            return ("signalled", os.WTERMSIG(status))
        return ("exited", os.WEXITSTATUS(status))

    def modes(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.leader, 0)
        self.close_master()
        os.close(self.slave)
        self.status_file.close()


def environment(term="xterm-256color", **extra):
    env = {"PATH": "/usr/bin:/bin", "TERM": term, "LC_ALL": "C.UTF-8", "HOME": "/"}
    env.update(extra)
    return env


def shown(code, name):
    """The viewer's line for a key, as the renderer may send it: runs of blanks may be moves."""
    return (r"0x%04X(?:\s|\x1b\[[0-9;]*[A-Za-z])*%s" % (code, re.escape(name))).encode()


def assert_left_as_found(test, term, output):
    """The terminal is as it was found: its modes, and after the last time each mode went on,
    it went off again."""
    test.assertEqual(term.modes(), term.original, "terminal modes")
    for on, off in MODES:
        if on in output:
            test.assertGreater(output.rfind(off), output.rfind(on), "%r left on" % on)


class Kitty(unittest.TestCase):
    def test_esc_waits_before_the_answer_and_not_after(self):
        # A long ESCDELAY makes the wait visible without timing anything: an Esc that waits
        # joins the letter after it into an Alt key.
        term = Terminal([VIEWER], environment(term="xterm-kitty", ESCDELAY="5000"))
        self.addCleanup(term.close)
        term.wait_written(re.escape(b"Key codes"), "the first frame")
        output = term.written()
        self.assertIn(b"\x1b[?u", output, "the keyboard query goes with the first frame")
        self.assertNotIn(b"\x1b[>1u", output, "nothing is switched on before the answer")

        term.type(b"\x1b")
        time.sleep(0.1)
        term.type(b"x")
        term.wait_written(shown(0x2D00, "Alt+X"), "Esc then x, before the answer: Alt+X")

        term.type(b"\x1b[?0u")
        term.wait_written(re.escape(b"\x1b[>1u"), "disambiguated keys asked for")
        term.type(b"\x1b[27ux")
        term.wait_written(shown(0x001B, "Esc") + rb".*'x'", "Esc at once, then x")

        # A suspend gives the terminal its own keyboard flags back; the resume asks again.
        os.kill(term.pid, signal.SIGTSTP)
        self.assertEqual(term.next_status(), ("stopped", signal.SIGTSTP))
        term.settle()
        assert_left_as_found(self, term, term.written())
        os.kill(term.pid, signal.SIGCONT)
        term.wait_written(rb"\x1b\[>1u.*\x1b\[<u.*\x1b\[>1u", "the flags pushed again")

        term.type(b"\x1b[27u\x1b[27u")  # two Escs in a row end the viewer
        self.assertEqual(term.next_status(), ("exited", 0))
        term.settle()
        assert_left_as_found(self, term, term.written())

    def test_kitty_ctrl_keys_are_their_codes_or_the_signal_the_line_discipline_would_give(self):
        # Disambiguated, Ctrl+C never reaches the line discipline as 3: the session raises
        # SIGINT itself. Ctrl+D is no signal, so it is its code; a paste outside a text field
        # types nothing.
        term = Terminal([VIEWER], environment(term="xterm-kitty"))
        self.addCleanup(term.close)
        term.wait_written(re.escape(b"Key codes"), "the first frame")
        term.type(b"\x1b[?0u")
        term.wait_written(re.escape(b"\x1b[>1u"), "disambiguated keys asked for")
        term.type(b"\x1b[200~pasted\x1b[201~\x1b[100;5u")
        term.wait_written(shown(0x0004, "Ctrl+D"), "Ctrl+D, a control key that is no signal")
        self.assertNotIn(b"'p'", term.written(), "a paste outside a text field types nothing")
        term.type(b"\x1b[99;5u")
        self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))
        term.settle()
        assert_left_as_found(self, term, term.written())

    def test_a_terminal_that_does_not_answer_keeps_its_keyboard(self):
        term = Terminal([VIEWER], environment(term="xterm-256color"))
        self.addCleanup(term.close)
        term.wait_written(re.escape(b"Key codes"), "the first frame")
        term.type(b"\x1b")
        time.sleep(0.2)
        term.type(b"\x1b")
        self.assertEqual(term.next_status(), ("exited", 0))
        term.settle()
        output = term.written()
        self.assertNotIn(b"\x1b[<u", output, "no keyboard flags popped that were never pushed")
        assert_left_as_found(self, term, output)


class LoneEsc(unittest.TestCase):
    """How long a lone Esc waits for a sequence depends on the link: briefly on a local terminal,
    whose keys come in one write, longer where SSH says they come over a network."""

    def keys_after(self, env, pieces, gap, what, expected, parent_name=None):
        # `pieces` written `gap` seconds apart; `expected` the viewer's lines that follow.
        term = Terminal([VIEWER], env, parent_name=parent_name)
        self.addCleanup(term.close)
        term.wait_written(re.escape(b"Key codes"), "the first frame")
        before = len(term.written())
        for i, piece in enumerate(pieces):
            if i > 0:
                time.sleep(gap)
            term.type(piece)
        deadline = time.monotonic() + TIMEOUT
        while not re.search(expected, term.written()[before:], re.S):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; written: %r"
                                     % (what, term.written()[before:][-1200:]))
            time.sleep(0.01)
        return term.written()[before:]

    def test_a_sequence_split_across_reads_is_its_key_and_a_late_bracket_is_typed(self):
        local = environment()
        over_ssh = environment(SSH_CONNECTION="192.0.2.1 50000 192.0.2.2 22")
        up = shown(0x4800, "Up")
        # The viewer's list moves up a line as the second key comes: only its name is sure to
        # be sent whole.
        esc_then_bracket = shown(0x001B, "Esc") + rb".*'\['"
        # The keys come from a mosh server where one is among the program's ancestors: the
        # process tree is read once the first Esc waits alone, and the wait is a network's.
        cases = [
            ("local: ESC, then [A 5 ms later", local, [b"\x1b", b"[A"], 0.005, up, None),
            ("local: ESC [, then A 30 ms later", local, [b"\x1b[", b"A"], 0.03, up, None),
            ("local: ESC, then [ 40 ms later", local, [b"\x1b", b"["], 0.04, esc_then_bracket,
             None),
            ("SSH: ESC, then [A 25 ms later", over_ssh, [b"\x1b", b"[A"], 0.025, up, None),
            ("ESCDELAY 0 over SSH: ESC is Esc at once", dict(over_ssh, ESCDELAY="0"),
             [b"\x1b", b"["], 0.02, esc_then_bracket, None),
            ("mosh: ESC, then [A 25 ms later", local, [b"\x1b", b"[A"], 0.025, up,
             "mosh-server"),
        ]
        for what, env, pieces, gap, expected, parent_name in cases:
            with self.subTest(what):
                output = self.keys_after(env, pieces, gap, what, expected, parent_name)
                if expected is up:
                    self.assertNotRegex(output, shown(0x001B, "Esc"), "no Esc before the key")


class Storm(unittest.TestCase):
    def test_every_ending_signal_at_any_moment_restores_then_ends_the_program(self):
        rng = random.Random(13)
        for run in range(120):
            sig = rng.choice(ENDING)
            plan = rng.choice(["start", "suspended", "resumed", "leaving"])
            with self.subTest(run=run, signal=sig, plan=plan):
                term = Terminal([VIEWER], environment())
                try:
                    self.storm_once(term, rng, sig, plan)
                finally:
                    term.close()

    def test_a_signal_ignored_at_start_stays_ignored(self):
        # As under nohup: the program's handlers must not take over an ignored SIGHUP or USR1.
        term = Terminal([VIEWER], environment(), ignored=(signal.SIGHUP, signal.SIGUSR1))
        try:
            term.wait_written(re.escape(b"Key codes"), "the first frame")
            os.kill(term.pid, signal.SIGHUP)
            os.kill(term.pid, signal.SIGUSR1)
            os.kill(term.pid, signal.SIGTERM)
            self.assertEqual(term.next_status(), ("signalled", signal.SIGTERM))
            term.settle()
            assert_left_as_found(self, term, term.written())
        finally:
            term.close()

    def test_ctrl_c_ends_it_also_when_started_with_sigint_ignored(self):
        # A background job of a script starts with SIGINT ignored; Ctrl+C is still the key that
        # ends the program without saving, so it must end it and give the terminal back.
        term = Terminal([VIEWER], environment(), ignored=(signal.SIGINT,))
        try:
            term.wait_written(re.escape(b"Key codes"), "the first frame")
            term.type(b"\x03")
            self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))
            term.settle()
            assert_left_as_found(self, term, term.written())
        finally:
            term.close()

    def storm_once(self, term, rng, sig, plan):
        if plan == "start":
            time.sleep(rng.uniform(0, 0.03))  # somewhere in the start, or just after
        else:
            term.wait_written(re.escape(b"Key codes"), "the first frame")
        if plan in ("suspended", "resumed"):
            os.kill(term.pid, signal.SIGTSTP)
            self.assertEqual(term.next_status(), ("stopped", signal.SIGTSTP))
            self.assertEqual(term.modes(), term.original, "modes while stopped")
            if plan == "resumed":
                os.kill(term.pid, signal.SIGCONT)
                time.sleep(rng.uniform(0, 0.03))  # somewhere in the redraw, or after it
        if plan == "leaving":
            term.type(b"\x1b")
            time.sleep(0.1)
            term.type(b"\x1b")
            time.sleep(rng.uniform(0, 0.01))
        try:
            os.kill(term.pid, sig)
        except ProcessLookupError:
            self.assertEqual(plan, "leaving")  # it had ended by itself and been waited for
        if plan == "suspended":
            os.kill(term.pid, signal.SIGCONT)  # a stopped program takes the signal on waking
        status = term.next_status()
        if plan == "leaving" and status == ("exited", 0):
            pass  # it had ended by itself before the signal came
        else:
            self.assertEqual(status, ("signalled", sig))
        term.settle()
        assert_left_as_found(self, term, term.written())


class MouseAndTitle(unittest.TestCase):
    """The editor takes the mouse and sets the title while it runs, and gives both back on every
    way out; a suspend gives them back and the resume takes them again."""

    MOUSE_ON = b"\x1b[?1000h\x1b[?1006h"
    TITLE = b"\x1b[22;0t\x1b]0;Tarnwick Config: %s\x1b\\"
    # What xterm answers to the questions of the first frame: REP draws, and its kind, which
    # keeps a stack of titles. The title waits for it.
    XTERM_ANSWERS = b"\x1b[>41;379;0c\x1b[2;3R\x1b[2;5R\x1b[?64;1;2;6;9c"

    def start(self, *options, term="xterm-256color", answer=True, **env):
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        # A control character in the name must not reach the title as one.
        path = os.path.join(directory, "node\x1b1.cfg")
        terminal = Terminal([EDITOR, *options, path], environment(term, **env))
        self.addCleanup(terminal.close)
        terminal.wait_written(re.escape(b"Tarnwick Config 1.1"), "the main menu")
        if answer:
            terminal.type(self.XTERM_ANSWERS)
            time.sleep(0.2)
            terminal.settle()
        shown_path = path.replace("\x1b", "\\x1b").encode()
        return terminal, shown_path

    def test_on_while_it_runs_and_off_after_each_way_out(self):
        for end in ("ctrl-c", "sigterm"):
            with self.subTest(end=end):
                term, path = self.start()
                written = term.written()
                self.assertIn(self.MOUSE_ON, written)
                self.assertIn(self.TITLE % path, written)
                self.assertNotIn(b"node\x1b1", written, "the name's ESC went out as itself")
                if end == "ctrl-c":
                    term.type(b"\x03")
                    self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))
                else:
                    os.kill(term.pid, signal.SIGTERM)
                    self.assertEqual(term.next_status(), ("signalled", signal.SIGTERM))
                term.settle()
                assert_left_as_found(self, term, term.written())

    def test_a_suspend_gives_them_back_and_the_resume_takes_them_again(self):
        term, path = self.start()
        os.kill(term.pid, signal.SIGTSTP)
        self.assertEqual(term.next_status(), ("stopped", signal.SIGTSTP))
        term.settle()
        assert_left_as_found(self, term, term.written())
        before = len(term.written())
        os.kill(term.pid, signal.SIGCONT)
        term.wait_written(re.escape(b"Tarnwick Config 1.1"), "the menu again")
        term.settle()
        again = term.written()[before:]
        self.assertIn(self.MOUSE_ON, again)
        self.assertIn(self.TITLE % path, again)
        term.type(b"\x03")
        self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))
        term.settle()
        assert_left_as_found(self, term, term.written())

    def test_off_switches_and_terminals_without_them(self):
        cases = [("--no-mouse", (["--no-mouse"], "xterm-256color", {}), False, True),
                 ("the Linux console", ([], "linux", {}), False, False),
                 ("inside tmux: no title stack", ([], "tmux-256color", {"TMUX": "/tmp/x,1,0"}),
                  True, False)]
        for what, (options, term_name, env), mouse, title in cases:
            with self.subTest(what):
                term, path = self.start(*options, term=term_name, **env)
                written = term.written()
                self.assertEqual(b"\x1b[?1000h" in written, mouse)
                self.assertEqual(b"\x1b[22;0t" in written, title)
                term.type(b"\x03")
                self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))

    def test_no_title_before_the_terminal_names_its_kind(self):
        term, path = self.start(answer=False)
        time.sleep(0.3)
        self.assertNotIn(b"\x1b[22;0t", term.written(), "a title where a stack is not known")
        term.type(b"\x1b[>1;10;0c")  # mosh's kind: it keeps no stack of titles
        time.sleep(0.3)
        self.assertNotIn(b"\x1b[22;0t", term.written())
        term.type(b"\x03")
        self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))

    def test_the_scroll_region_is_reset_only_where_one_may_have_been_set(self):
        # vt100's entry has csr but not the region scrolls the renderer uses; the Linux
        # console's neither; xterm's both.
        for term_name, reset in (("vt100", False), ("linux", False), ("xterm-256color", True)):
            with self.subTest(term_name):
                term, _ = self.start(term=term_name, answer=False)
                term.type(b"\x03")
                self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))
                term.settle()
                self.assertEqual(b"\x1b[r" in term.written(), reset)

    def test_margins_are_asked_only_of_a_kind_that_answers_and_left_off_on_the_way_out(self):
        # Whether left and right margins can be set is asked only once the terminal has named a
        # kind that answers without showing the question (zutty prints a 'p' for it), and never
        # in the first write. A rectangle scroll turns the margins on and off within a frame: where
        # the answer allows them, the way out turns the mode off, should the program end in the
        # middle of such a frame.
        question = b"\x1b[?69$p"
        rest = b"\x1b[2;3R\x1b[2;5R\x1b[?64;1;2;6;9c"
        for what, kind, report, asked, off in (
                ("zutty", b"\x1b[>64;0;0c", b"", False, False),
                ("xterm, the mode unknown", b"\x1b[>41;379;0c", b"\x1b[?69;0$y", True, False),
                ("xterm", b"\x1b[>41;379;0c", b"\x1b[?69;2$y", True, True)):
            with self.subTest(what):
                term, _ = self.start(answer=False)
                first_write = term.written()
                self.assertNotIn(question, first_write)
                term.type(kind + rest)
                if asked:
                    term.wait_written(re.escape(b"\x1b7" + question + b"\x1b8"), "the question")
                else:
                    time.sleep(0.3)
                    self.assertNotIn(question, term.written())
                # Down after the report: once the bar has moved, the report has been read.
                mark = len(term.written())
                term.type(report + b"\x1b[B")
                term.wait_written(rb".", "the bar moved", mark)
                term.type(b"\x03")
                self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))
                term.settle()
                self.assertEqual(b"\x1b[?69l" in term.written(), off)

    def test_a_click_on_a_menu_entry_chooses_it(self):
        # The main menu's body starts at column 27 and row 9 (0-based); its fifth entry, the log
        # format on row 13, opens the format menu. The report counts from 1.
        term, _ = self.start()
        term.type(b"\x1b[<0;31;14M\x1b[<0;31;14m")
        term.wait_written(re.escape(b"PCBoard"), "the format menu")
        term.type(b"\x1b[<0;1;1M")  # off the menu: as Esc
        term.type(b"\x03")
        self.assertEqual(term.next_status(), ("signalled", signal.SIGINT))


class NoControllingTerminal(unittest.TestCase):
    """A session without a controlling terminal, as su -c starts: /dev/tty cannot be opened, and
    the program runs on its standard input and output where they are the terminal."""

    def test_runs_on_the_standard_input_and_output(self):
        term = Terminal([VIEWER], environment(), controlling=False)
        self.addCleanup(term.close)
        term.wait_written(re.escape(b"Key codes"), "the first frame")
        self.assertTrue(fcntl.fcntl(term.slave, fcntl.F_GETFL) & os.O_NONBLOCK,
                        "non-blocking while the terminal is the program's")
        term.type(b"\x1b[A")
        term.wait_written(shown(0x4800, "Up"), "a key read from the standard input")
        term.type(b"\x1b")
        time.sleep(0.1)
        term.type(b"\x1b")
        self.assertEqual(term.next_status(), ("exited", 0))
        term.settle()
        assert_left_as_found(self, term, term.written())
        self.assertFalse(fcntl.fcntl(term.slave, fcntl.F_GETFL) & os.O_NONBLOCK,
                         "the descriptors' flags given back as found")

    def test_without_a_terminal_on_the_standard_input_it_ends_with_status_3(self):
        term = Terminal([VIEWER], environment(), controlling=False, stdin="/dev/null")
        self.addCleanup(term.close)
        self.assertEqual(term.next_status(), ("exited", 3))
        term.settle()
        self.assertIn(b"/dev/tty cannot be opened and the standard input and output are not a "
                      b"terminal", term.written())
        self.assertNotIn(b"\x1b", term.written(), "nothing sent to the terminal")


VT_OPENQRY = 0x5600
VT_DISALLOCATE = 0x5608


def has_virtual_consoles():
    return os.geteuid() == 0 and os.path.exists("/dev/tty0") and os.path.exists("/dev/vcsa1") \
        and os.path.exists("/dev/vcsu1")


@unittest.skipUnless(has_virtual_consoles(), "needs a Linux virtual console (/dev/tty0, vcsa, vcsu)")
class LinuxVirtualConsole(unittest.TestCase):
    """The editor on a free virtual console of this machine, read back cell by cell through
    /dev/vcsuN (the characters) and /dev/vcsaN (the PC attributes the console keeps)."""

    def cells(self, n):
        with open("/dev/vcsa%d" % n, "rb") as f:
            attributes = f.read()
        with open("/dev/vcsu%d" % n, "rb") as f:
            characters = f.read()
        rows, columns = attributes[0], attributes[1]
        chars = struct.unpack("<%dI" % (rows * columns), characters[:rows * columns * 4])

        def at(x, y):
            i = y * columns + x
            return chr(chars[i]), attributes[4 + 2 * i + 1]
        return at, ["".join(chr(c) for c in chars[y * columns:(y + 1) * columns])
                    for y in range(rows)]

    def test_frames_bar_and_colours_in_every_locale(self):
        import tempfile
        for locale in ("C", "POSIX", "C.UTF-8"):
            with self.subTest(locale=locale), tempfile.TemporaryDirectory() as settings:
                console = os.open("/dev/tty0", os.O_RDWR)
                # A run of this test in another build would be given the same free console:
                # one run at a time.
                fcntl.flock(console, fcntl.LOCK_EX)
                free = struct.pack("i", 0)
                n = struct.unpack("i", fcntl.ioctl(console, VT_OPENQRY, free))[0]
                try:
                    self.check_console(n, locale, settings)
                finally:
                    try:
                        fcntl.ioctl(console, VT_DISALLOCATE, n)
                    except OSError:
                        pass
                    os.close(console)

    def check_console(self, n, locale, settings):
        tty = os.open("/dev/tty%d" % n, os.O_RDWR | os.O_NOCTTY)
        # A console that cannot be given back (the first) keeps what an earlier run left on it.
        os.write(tty, b"\x1b[H\x1b[2J")
        pid = os.fork()
        if pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(tty, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(tty, fd)
                os.execve(EDITOR, [EDITOR], {"TERM": "linux", "LC_ALL": locale,
                                             "PATH": "/usr/bin:/bin", "TARNWICK": settings})
            finally:
                os._exit(127)
        try:
            deadline = time.monotonic() + TIMEOUT
            while True:
                at, lines = self.cells(n)
                if any("Tarnwick Config 1.1" in line for line in lines):
                    break
                if time.monotonic() > deadline:
                    raise AssertionError("no menu on tty%d:\n%s" % (n, "\n".join(lines)))
                time.sleep(0.05)
            time.sleep(0.1)
            at, lines = self.cells(n)
            top = next(y for y, line in enumerate(lines) if "Tarnwick Config 1.1" in line)
            self.assertIn("\u250c", lines[top], "the frame's corner, not a letter: " + lines[top])
            left = lines[top].index("\u250c")
            right = lines[top].index("\u2510")
            # Real lines, not the letters of a charset the console ignores in UTF-8 mode.
            self.assertEqual(at(left, top), ("\u250c", 0x71))
            self.assertEqual(at(left, top + 1), ("\u2502", 0x71))
            self.assertEqual(at(right, top + 7)[0], "\u2518")
            self.assertEqual(at(left + 2, top + 1), ("L", 0x4F), "the bar, white on red")
            self.assertEqual(at(left + 2, top + 2), ("A", 0x17), "an entry, grey on blue")
            self.assertEqual(at(0, 0), (" ", 0x07), "a blank, grey on black")
        finally:
            os.kill(pid, signal.SIGTERM)
            _, status = os.waitpid(pid, 0)
            os.close(tty)
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM)
        at, lines = self.cells(n)
        self.assertFalse(any(line.strip() for line in lines), "the console is left clean")


if __name__ == "__main__":
    VIEWER = os.path.abspath(sys.argv.pop(1))
    EDITOR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
