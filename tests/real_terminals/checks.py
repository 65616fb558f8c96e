"""The checks run on each terminal (see real_terminals.py for the step as a whole).

`Run` walks the editor, the toolkit demo and the key viewer through their steps on one terminal:
each picture against the same cells drawn plainly in the same terminal, the keypad keys, a
paste, a click and the window's title, and records each check's outcome.
"""

import os
import re
import signal
import subprocess
import tempfile
import time

from harness import COLUMNS, ROWS, SETTLE_TIMEOUT, Failed, Painter, Window, differing_pixels


class Run:
    """One terminal: its painter window, the programs in turn, and each check's outcome."""

    def __init__(self, terminal, displays, env, build, log_dir, keep):
        self.keep = keep
        self.terminal = terminal
        self.name = terminal.name
        self.program_display, self.painter_display = displays
        self.env = env
        self.build = build
        self.log_dir = os.path.join(log_dir, re.sub(r"[ =]+", "-", self.name))
        self.results = []  # (check, passed, detail)
        self.window = None
        self.painter = None
        self.runs = 0

    def record(self, check, passed, detail=""):
        self.results.append((check, passed, detail))
        print("  %-28s %s%s" % (check, "pass" if passed else "differs",
                                 (": " + detail) if detail else ""), flush=True)

    def start(self, argv):
        self.stop()
        self.runs += 1
        folder = os.path.join(self.log_dir, "run%d" % self.runs)
        self.window = Window(self.terminal, self.program_display, self.env, "tee", argv, folder)
        return self.window

    def stop(self):
        if self.window is not None:
            self.window.close()
            self.window = None

    def picture(self, check, before=None):
        """Compares the window with the same cells drawn plainly in the same terminal."""
        shot = self.window.settled_whole(before)
        screen = self.window.screen()
        plain = self.painter.paint(screen.plain())
        stem = os.path.join(self.log_dir, check.replace("/", "-"))
        if shot != plain or self.keep:
            for suffix, data in (("program", shot), ("plain", plain)):
                subprocess.run(["convert", "xwd:-", "%s.%s.png" % (stem, suffix)],
                               input=data, check=True)
        if shot == plain:
            self.record(check, True)
            return screen
        subprocess.run(["compare", "-metric", "AE", stem + ".program.png", stem + ".plain.png",
                        stem + ".diff.png"], capture_output=True)
        count, (left, top, right, bottom) = differing_pixels(shot, plain)
        self.record(check, False, "%d pixels differ in x %d-%d, y %d-%d; %s.{program,plain,diff}.png"
                    % (count, left, right, top, bottom, os.path.relpath(stem)))
        return screen

    def keys(self, *keysyms):
        before = len(self.window.output())
        for keysym in keysyms:
            self.program_display.press(keysym)
        return before

    def program(self, name):
        return os.path.join(self.build, name)

    def editor(self):
        folder = tempfile.mkdtemp(prefix="editor-", dir=self.log_dir)
        config = os.path.join(folder, "TARNWICK.CFG")
        subprocess.run([self.program("tarnwick-config"), config, "--set", "bbs_name=Test BBS",
                        "--set", "log_file=/var/log/bbs/caller.log", "--set",
                        "ascii_output=/tmp/out.asc", "--set", "ansi_output=/tmp/out.ans",
                        "--set", "log_format=PCBoard"], check=True)
        return config

    def walk_editor(self):
        self.start([self.program("tarnwick-config"), self.editor()])
        self.picture("editor/first-frame", 0)
        self.picture("editor/bar-moved", self.keys("Down"))
        self.picture("editor/prompt-open", self.keys("Return"))
        self.picture("editor/prompt-closed", self.keys("Escape"))
        # A terminal or multiplexer that holds a lone Esc leaves the prompt open.
        open_still = any("Log file path" in line for line in self.window.screen().text())
        self.record("keys/esc-closes-prompt", not open_still,
                    "the prompt is still open" if open_still else "")

    def walk_demo(self):
        names = os.path.join(self.log_dir, "names")
        os.makedirs(names, exist_ok=True)
        for i in range(30):
            open(os.path.join(names, "file-%02d" % i), "w").close()
        self.start([self.program("toolkit-demo"), names])
        self.picture("demo/first-frame", 0)
        self.picture("demo/confirm-box", self.keys("Return"))
        self.wait_text("You answered Yes.", self.keys("y"))
        self.wait_text("Toolkit tour", self.keys("x"))
        self.picture("demo/pick-list", self.keys(*["Down"] * 5, "Return"))
        self.picture("demo/pick-list-scrolled", self.keys(*["Down"] * 25))
        self.picture("demo/message-box", self.keys("Escape"))

    # Where left and right margins are proven by the terminal's answer (xterm and mlterm answer
    # that their mode can be set), and the routes where nothing may prove them: multiplexers
    # answer for themselves, mosh draws no margins, zutty and qterminal would print the question.
    MARGINS_PROVEN = ("xterm", "mlterm")
    MARGINS_UNPROVEN = ("tmux in xterm", "tmux as xterm-256color", "screen in xterm",
                        "screen as xterm-256color", "mosh in xterm", "zutty", "qterminal")

    def walk_demo_margins(self):
        """Where the terminal answers that it takes left and right margins, the pick list over the
        tour's menu scrolls as a rectangle: the picture must be the same cells drawn plainly, and
        the bytes must have used the margins. On the other routes they must not be used, and the
        question must not be sent where it would be printed."""
        proven = self.name in self.MARGINS_PROVEN
        if not proven and self.name not in self.MARGINS_UNPROVEN:
            return
        # Names that differ all along, so that a scroll pays (names that differ only in their
        # last letters are cheaper to write again where they are).
        names = os.path.join(self.log_dir, "varied-names")
        os.makedirs(names, exist_ok=True)
        seed = 20261226
        for i in range(60):
            name = ""
            for _ in range(6 + i % 7):
                seed = (seed * 1103515245 + 12345) % 2**32
                name += chr(ord("a") + (seed >> 16) % 26)
            open(os.path.join(names, name), "w").close()
        self.stop()
        self.runs += 1
        folder = os.path.join(self.log_dir, "run%d" % self.runs)
        self.window = Window(self.terminal, self.program_display, self.env, "tee",
                             [self.program("toolkit-demo"), names], folder)
        if proven:
            self.picture("margins/demo-first-frame", 0)
            self.picture("margins/pick-list", self.keys(*["Down"] * 5, "Return"))
        else:
            self.window.settle(0)
            self.window.settle(self.keys(*["Down"] * 5, "Return"))
        # One key at a time, each frame waited for: keys that come together are one frame, whose
        # scroll of many lines at once is no scroll the renderer makes.
        for _ in range(24):
            self.window.settle(self.keys("Down"))
        if not proven:
            # The pictures of these routes are the plain walk's; here only what was sent.
            self.window.settle(self.keys("Down"))
            used = b"\x1b[?69h" in self.window.output()
            self.record("margins/not-used", not used, "margins sent" if used else "")
            if self.name in ("zutty", "qterminal"):
                asked = b"\x1b[?69$p" in self.window.output()
                self.record("margins/not-asked", not asked,
                            "the question it prints was sent" if asked else "")
            return
        self.picture("margins/pick-list-scrolled", self.keys("Down"))
        # No word of the operator's: the answer alone turned them on.
        used = b"\x1b[?69h" in self.window.output()
        self.record("margins/used", used, "" if used else "no rectangle scroll was sent")

    def wait_text(self, text, before=None):
        deadline = time.monotonic() + SETTLE_TIMEOUT
        while time.monotonic() < deadline:
            if any(text in line for line in self.window.screen().text()):
                return
            time.sleep(0.02)
        raise Failed("%s: %r never showed" % (self.name, text))

    # The key viewer: "   N  0xCODE  NAME", newest last.
    def viewer_lines(self):
        found = []
        for line in self.window.screen().text():
            match = re.search(r"(\d+)  0x([0-9A-F]{4})  (.*?)\s*\u2502?$", line)
            if match:
                found.append((int(match.group(1)), match.group(2) + " " + match.group(3)))
        return found

    def viewer_count(self):
        lines = self.viewer_lines()
        return lines[-1][0] if lines else 0

    def key_gives(self, keysym):
        """What the key viewer shows for one key: its new lines, joined."""
        count = self.viewer_count()
        self.program_display.press(keysym)
        marker_count = self.viewer_mark(count)
        return ", ".join(text for n, text in self.viewer_lines() if count < n < marker_count)

    def viewer_mark(self, count):
        """Presses 'z' and waits for it to show after line `count`; returns its line number."""
        self.program_display.press("z")
        deadline = time.monotonic() + SETTLE_TIMEOUT
        while time.monotonic() < deadline:
            lines = self.viewer_lines()
            if lines and lines[-1][0] > count and lines[-1][1] == "007A 'z'":
                return lines[-1][0]
            time.sleep(0.02)
        raise Failed("%s: the key viewer did not show 'z'" % self.name)

    def walk_key_viewer(self):
        self.start([self.program("key-viewer")])
        self.picture("key-viewer/first-frame", 0)
        # One at a time, as typed, and lines that differ enough that moving the history up
        # pays: each new line scrolls in.
        for key in ["Home", "a"] * 12:
            self.window.settle(self.keys(key))
        self.picture("key-viewer/history-scrolled")
        self.editing_keys()
        if self.terminal.keypad:
            print("  %-28s not checked: %s" % ("keypad", self.terminal.keypad), flush=True)
        else:
            self.keypad()
        self.paste_into_viewer()

    def editing_keys(self):
        """Insert, Delete, Home, End, PgUp and PgDn are themselves, whatever the terminal sends."""
        wrong = []
        for keysym, want in (("Insert", "5200 Ins"), ("Delete", "5300 Del"),
                             ("Home", "4700 Home"), ("End", "4F00 End"),
                             ("Prior", "4900 PgUp"), ("Next", "5100 PgDn")):
            got = self.key_gives(keysym)
            if got != want:
                wrong.append("%s gave [%s]" % (keysym, got))
        self.record("keys/editing", not wrong, "; ".join(wrong))

    def keypad(self):
        display = self.program_display
        display.set_numlock(False)
        wrong = []
        for keypad, main in (("KP_Up", "Up"), ("KP_Down", "Down"), ("KP_Left", "Left"),
                             ("KP_Right", "Right"), ("KP_Home", "Home"), ("KP_End", "End"),
                             ("KP_Prior", "Prior"), ("KP_Next", "Next")):
            want, got = self.key_gives(main), self.key_gives(keypad)
            if got != want:
                wrong.append("%s gave [%s], %s [%s]" % (keypad, got, main, want))
        self.record("keypad/navigation", not wrong, "; ".join(wrong))
        enter = self.key_gives("Return")
        wrong = []
        for numlock in (False, True):
            display.set_numlock(numlock)
            got = self.key_gives("KP_Enter")
            if got != enter:
                wrong.append("NumLock %s: [%s], Return [%s]" % (
                    "on" if numlock else "off", got, enter))
        self.record("keypad/enter", not wrong, "; ".join(wrong))
        wrong = []
        for digit in "0123456789":
            want, got = self.key_gives(digit), self.key_gives("KP_" + digit)
            if got != want:
                wrong.append("KP_%s gave [%s]" % (digit, got))
        self.record("keypad/digits", not wrong, "; ".join(wrong))
        display.set_numlock(False)

    def paste(self, text=b"pasted\nline", shift=True):
        """Pastes `text` with the middle button, waits until the terminal has sent its last line
        on, and returns what the terminal sent. With the mouse reported to the program, `shift`
        keeps the terminal's own selection."""
        last = text.splitlines()[-1]
        owner = subprocess.Popen(["xclip", "-selection", "primary", "-quiet",
                                  "-display", self.program_display.name],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            owner.stdin.write(text)
            owner.stdin.close()
            deadline = time.monotonic() + 5
            while subprocess.run(["xclip", "-selection", "primary", "-o", "-display",
                                  self.program_display.name],
                                 capture_output=True).stdout != text:
                if time.monotonic() > deadline:
                    raise Failed("xclip did not take the selection")
                time.sleep(0.02)
            sent = len(self.window.input())
            self.program_display.click(2, shift=shift)
            deadline = time.monotonic() + 5
            asked = False
            while last not in self.window.input()[sent:]:
                if time.monotonic() > deadline:
                    raise Failed("%s: the middle button pasted nothing" % self.name)
                if not asked and self.xdotool("search", "--name", "^Confirm Paste").split():
                    # konsole asks before it pastes a control character (nothing turns that
                    # off): "Paste everything".
                    asked = True
                    time.sleep(0.5)  # for the dialog to take the keys
                    self.program_display.press("p", modifier="Alt_L")
                time.sleep(0.02)
        finally:
            os.killpg(owner.pid, signal.SIGTERM)
            owner.wait()
        self.window.settle()
        return self.window.input()[sent:]

    def paste_into_viewer(self):
        count = self.viewer_count()
        self.paste()
        marker = self.viewer_mark(count)
        got = [text for n, text in self.viewer_lines() if count < n < marker]
        pressed = [text for text in got if text.startswith(("000D", "000A"))]
        self.record("paste/key-viewer", not pressed,
                    ("the line break pressed " + ", ".join(pressed)) if pressed else "")

    def paste_into_prompt(self):
        config = self.editor()
        self.start([self.program("tarnwick-config"), config])
        self.window.settle(0)
        self.window.settle(self.keys("Return"))  # the Log File prompt
        self.wait_text("Log file path")
        self.paste()
        self.window.settle()
        self.keys("Return", *["Down"] * 5, "Return")  # store, then Exit and save
        ended = self.program_ended()
        self.stop()
        self.record_saved("paste/prompt", ended, config, "log_file", "pastedline")

    def paste_marker_into_prompt(self):
        """Pasted text that holds the end-of-paste marker and a carriage return, "one", ESC [ 201
        ~, CR, "two", into the Log File prompt: nothing of it is a key, whether the terminal
        passes the ESC on, drops it or shows it. The prompt stays open and, stored and saved,
        holds the printable text of what the terminal sent between its paste markers. The mouse
        is left to the terminal and the middle button pastes without Shift: some terminals paste
        nothing with Shift and the middle button (paste/prompt shows that)."""
        config = self.editor()
        self.start([self.program("tarnwick-config"), "--no-mouse", config])
        self.window.settle(0)
        self.window.settle(self.keys("Return"))  # the Log File prompt
        self.wait_text("Log file path")
        sent = self.paste(b"one\x1b[201~\rtwo", shift=False)
        if not any("Log file path" in line for line in self.window.screen().text()):
            self.record("paste/marker-in-prompt", False, "the prompt closed; sent %r" % sent)
            return
        self.keys("Return", *["Down"] * 5, "Return")  # store, then Exit and save
        ended = self.program_ended()
        self.stop()
        start, end = sent.find(b"\x1b[200~"), sent.rfind(b"\x1b[201~")
        inner = sent[start + 6:end] if 0 <= start < end else sent
        want = bytes(c for c in re.sub(rb"\x1b\[[0-?]*[ -/]*[@-~]", b"", inner)
                     if 0x20 <= c < 0x7F).decode()
        value = subprocess.run([self.program("tarnwick-config"), "--get", "log_file", config],
                               capture_output=True, text=True).stdout.rstrip("\n")
        passed = ended and value == want
        self.record("paste/marker-in-prompt", passed, "sent %r; the file holds %r%s" % (
            sent, value, "" if ended else "; the editor did not end at Exit and save"))

    def program_ended(self):
        """Whether the program in the window ends within 5 s (inside.py writes its status)."""
        status = os.path.join(self.window.dir, "status")
        deadline = time.monotonic() + 5
        while not os.path.exists(status) and time.monotonic() < deadline:
            time.sleep(0.02)
        return os.path.exists(status)

    def record_saved(self, check, ended, config, name, want):
        """Passes `check` when the editor ended and the file it saved holds `want` in `name`."""
        value = subprocess.run([self.program("tarnwick-config"), "--get", name, config],
                               capture_output=True, text=True).stdout.rstrip("\n")
        passed = ended and value == want
        self.record(check, passed, "" if passed else "the file holds %r%s" % (
            value, "" if ended else "; the editor did not end at Exit and save"))

    # --- the mouse, through xdotool, and the window's title -----------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=self.program_display.name)).stdout

    def terminal_window(self):
        """The terminal's window (the only one shown on its display) and its size in pixels."""
        found = []
        for window in self.xdotool("search", "--onlyvisible", "--maxdepth", "1", "--name",
                                   "").split():
            match = re.search(r"Geometry: (\d+)x(\d+)", self.xdotool("getwindowgeometry", window))
            if match and int(match.group(1)) > 200:
                found.append((int(match.group(1)) * int(match.group(2)), window,
                              int(match.group(1)), int(match.group(2))))
        if not found:
            raise Failed("%s: no window found" % self.name)
        _, window, width, height = min(found)  # not a screen-wide one of the terminal's own
        return window, width, height

    def click_cell(self, col, row):
        """Presses and lets go the left button over the middle of cell (col, row), 0-based."""
        _, width, height = self.terminal_window()
        x = int((col + 0.5) * width / COLUMNS)
        y = int((row + 0.5) * height / ROWS)
        before = len(self.window.input())
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        deadline = time.monotonic() + 5
        while len(self.window.input()) == before and time.monotonic() < deadline:
            time.sleep(0.02)
        # The pointer stays on the window: the keyboard's focus follows it.
        return before

    def title(self):
        return self.xdotool("getwindowname", self.terminal_window()[0]).rstrip("\n")

    def find_text(self, text):
        for row, line in enumerate(self.window.screen().text()):
            if text in line:
                return line.index(text), row
        raise Failed("%s: %r is not on the screen" % (self.name, text))

    def click_in_editor(self):
        """The log format chosen with two clicks: one on the main menu's entry, one on Maximus
        in the format menu; the title shows the file while the editor runs, and not after."""
        config = self.editor()
        self.start([self.program("tarnwick-config"), config])
        self.window.settle(0)
        has_title = self.terminal.titled
        time.sleep(0.2)  # the title waits for the terminal to name its kind
        shown = self.title()
        ours = "Tarnwick Config: " + config
        # Some show it after a name of their own ("Terminal - ...").
        titled = shown.endswith(ours)
        self.record("title/while-editing", titled == has_title,
                    "shows %r" % shown if titled != has_title else "")
        if not self.terminal.mouse:
            # Not asked for, or turned off again once the terminal named a kind without it.
            output = self.window.output()
            on = output.rfind(b"\x1b[?1000h") > output.rfind(b"\x1b[?1000l")
            self.record("mouse/not-asked-for", not on)
            self.keys("Escape")
            self.stop()
            return
        col, row = self.find_text("Logfile format")
        self.window.settle(self.click_cell(col + 2, row))
        self.wait_text("Maximus")
        col, row = self.find_text("Maximus")
        self.window.settle(self.click_cell(col + 1, row))
        self.wait_text("Logfile format: Maximus")
        self.keys("Down", "Return")  # Exit and save
        ended = self.program_ended()
        time.sleep(0.2)
        after = self.title()
        self.stop()
        self.record_saved("mouse/click-chooses", ended, config, "log_format", "Maximus")
        self.record("title/given-back", not after.startswith("Tarnwick Config"),
                    "" if not after.startswith("Tarnwick Config") else "left %r" % after)

    def all(self):
        os.makedirs(self.log_dir, exist_ok=True)
        self.painter = Painter(self.terminal, self.painter_display, self.env,
                               os.path.join(self.log_dir, "painter"))
        try:
            print("%s: TERM=%s COLORTERM=%s" % (self.name, self.painter.term,
                                                 self.painter.colorterm), flush=True)
            for walk in (self.walk_editor, self.walk_demo, self.walk_demo_margins,
                         self.walk_key_viewer, self.paste_into_prompt,
                         self.paste_marker_into_prompt, self.click_in_editor):
                if self.terminal.walks and walk.__name__ not in self.terminal.walks:
                    continue
                try:
                    walk()
                except Failed as failure:
                    self.record(walk.__name__, False, str(failure))
                finally:
                    self.stop()
        finally:
            self.painter.close()
