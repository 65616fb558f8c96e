#!/usr/bin/env python3
"""Real terminal emulators judge the picture: `make real-terminals`, a step of `.ci/run`.

    real_terminals.py [--build DIR] [--log-dir DIR] [--only NAME]... [--keep]

Runs xterm, rxvt-unicode, st and mlterm under Xvfb, and kitty and alacritty where they start
with software rendering (the output says which did not, and why), then xterm again with
TERM=vt100 and with tmux inside it (tmux.conf), each in an 80 x 25 window with DejaVu Sans Mono,
a private HOME and C.UTF-8, and walks the editor, the toolkit demo and the key viewer (from
--build, default build-release) through their steps: the first frame, the bar moved, a prompt
opened and closed, a confirm box, a pick list opened and scrolled, a message box, and the key
viewer's history scrolling as keys are typed one by one.

The picture: the program runs in the terminal under inside.py's pseudo-terminal tee, which keeps
every byte it writes. At each step, once the window has settled (the bytes stopped and two
screenshots in a row are equal) and then drawn whole (Display.refresh), the window is shot; the
bytes so far are played into libvterm (through ctypes) for the cells they mean, and a second
window of the same terminal, with the same options on a second X server, paints those cells
plainly: clear, then each row from its first column with colours and characters only (no
repeats, erases, scroll regions or relative moves), then the cursor. The two shots must be equal
pixel for pixel, so the terminal itself is the judge: a sequence it does not do as libvterm does
shows as a difference. On a difference both shots and a diff image are kept in the log folder
(default DIR/real-terminals), named after the terminal and the step; --keep keeps the shots of
every step. --only runs the terminals named.

What the program received: keypad keys are sent as the X server's keycodes with NumLock off and
on, and the key viewer must show for each what the main key (or digit) gives; a selection of
"pasted", a line break and "line" is pasted with the middle button into the key viewer (where it
must press no key) and into the editor's Log File prompt (where, saved, the file must hold
"pastedline").

Known faults are rows of EXPECTED_FAILURES, with their reason: such a check passes the step by
failing, and fails it by passing, so the row is removed with the fault. Any other failure, and
a terminal other than kitty and alacritty that does not start, fails the step. The step ends
with one line per terminal and check.
"""

import argparse
import ctypes
import fnmatch
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INSIDE = os.path.join(HERE, "inside.py")
COLUMNS, ROWS = 80, 25
FONT = "DejaVu Sans Mono"
SCREEN = "900x600x24"  # room for an 80 x 25 window of any of them at +0+0

# The faults known today: the terminal, the checks it fails (a shell pattern over the names the
# step prints) and why. Every check a row matches is expected to fail; one that passes fails the
# step until the row is removed or narrowed, and a row that matches no check fails it too.
EXPECTED_FAILURES = [
]

XTERM = ["xterm", "-fa", FONT, "-fs", "11", "-geometry", "80x25+0+0", "+sb",
         "-xrm", "*cursorBlink: false", "-e"]
# tmux without its status line, so that the window keeps 25 rows; {socket} is the window's own.
TMUX = ["tmux", "-L", "{socket}", "-f", os.path.join(HERE, "tmux.conf"), "new-session"]

# name, command line before the program, whether it must start, extra environment, and what
# runs between the terminal and the program (the same for the plain drawing)
TERMINALS = [
    ("xterm", XTERM, True, {}, []),
    ("rxvt-unicode", ["urxvt", "-pe", "default,-confirm-paste", "-fn", "xft:%s:size=11" % FONT,
                      "-geometry", "80x25+0+0", "+sb", "-e"], True, {}, []),
    ("st", ["st", "-f", FONT + ":size=11", "-g", "80x25+0+0", "-e"], True, {}, []),
    ("mlterm", ["mlterm", "-g", "80x25+0+0", "-e"], True, {}, []),
    ("kitty", ["kitty", "--config", "NONE", "-o", "font_family=" + FONT, "-o", "font_size=11",
               "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
               "-o", "remember_window_size=no", "-o", "cursor_blink_interval=0",
               "-o", "enable_audio_bell=no"], False, {"LIBGL_ALWAYS_SOFTWARE": "1"}, []),
    ("alacritty", ["alacritty", "--config-file", "/dev/null", "-o",
                   "window.dimensions.columns=80", "window.dimensions.lines=25",
                   "font.normal.family=" + FONT, "font.size=11", "cursor.blink_interval=0",
                   "-e"], False, {"LIBGL_ALWAYS_SOFTWARE": "1"}, []),
    ("xterm TERM=vt100", XTERM, True, {}, ["env", "TERM=vt100"]),
    ("tmux in xterm", XTERM, True, {}, TMUX),
]

START_TIMEOUT = 20.0
SETTLE_TIMEOUT = 10.0
POLL = 0.08


class Failed(Exception):
    pass


# --- libvterm, for the cells the program's bytes mean ------------------------------------------

class Colour(ctypes.Structure):
    _fields_ = [("type", ctypes.c_uint8), ("a", ctypes.c_uint8), ("b", ctypes.c_uint8),
                ("c", ctypes.c_uint8)]


class CellAttrs(ctypes.Structure):
    _fields_ = [("bold", ctypes.c_uint, 1), ("underline", ctypes.c_uint, 2),
                ("italic", ctypes.c_uint, 1), ("blink", ctypes.c_uint, 1),
                ("reverse", ctypes.c_uint, 1), ("strike", ctypes.c_uint, 1),
                ("font", ctypes.c_uint, 4), ("dwl", ctypes.c_uint, 1), ("dhl", ctypes.c_uint, 2)]


class Cell(ctypes.Structure):
    _fields_ = [("chars", ctypes.c_uint32 * 6), ("width", ctypes.c_char), ("attrs", CellAttrs),
                ("fg", Colour), ("bg", Colour)]


class Pos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


SETTERMPROP = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class ScreenCallbacks(ctypes.Structure):
    _fields_ = [(name, ctypes.c_void_p) for name in ("damage", "moverect", "movecursor")] + \
        [("settermprop", SETTERMPROP)] + \
        [(name, ctypes.c_void_p) for name in ("bell", "resize", "sb_pushline", "sb_popline")]


_vterm = None


def vterm_library():
    global _vterm
    if _vterm is None:
        _vterm = ctypes.CDLL("libvterm.so.0")
        _vterm.vterm_new.restype = ctypes.c_void_p
        _vterm.vterm_obtain_screen.restype = ctypes.c_void_p
        _vterm.vterm_obtain_state.restype = ctypes.c_void_p
        _vterm.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
        _vterm.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
        _vterm.vterm_obtain_state.argtypes = [ctypes.c_void_p]
        for name, types in (("vterm_set_utf8", [ctypes.c_void_p, ctypes.c_int]),
                            ("vterm_screen_set_callbacks",
                             [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]),
                            ("vterm_screen_enable_altscreen", [ctypes.c_void_p, ctypes.c_int]),
                            ("vterm_screen_reset", [ctypes.c_void_p, ctypes.c_int]),
                            ("vterm_input_write",
                             [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]),
                            ("vterm_screen_get_cell",
                             [ctypes.c_void_p, Pos, ctypes.POINTER(Cell)]),
                            ("vterm_state_get_cursorpos", [ctypes.c_void_p, ctypes.POINTER(Pos)]),
                            ("vterm_free", [ctypes.c_void_p])):
            getattr(_vterm, name).argtypes = types
    return _vterm


class Screen:
    """The cells, cursor and cursor visibility that `data` leaves on a fresh 80 x 25 terminal."""

    def __init__(self, data):
        lib = vterm_library()
        self.cursor_visible = True

        def on_prop(prop, value, _user):
            if prop == 1:  # VTERM_PROP_CURSORVISIBLE
                self.cursor_visible = ctypes.cast(value, ctypes.POINTER(ctypes.c_int))[0] != 0
            return 1

        callback = SETTERMPROP(on_prop)
        callbacks = ScreenCallbacks(settermprop=callback)
        vt = lib.vterm_new(ROWS, COLUMNS)
        try:
            lib.vterm_set_utf8(vt, 1)
            screen = lib.vterm_obtain_screen(vt)
            lib.vterm_screen_set_callbacks(screen, ctypes.byref(callbacks), None)
            lib.vterm_screen_enable_altscreen(screen, 1)
            lib.vterm_screen_reset(screen, 1)
            lib.vterm_input_write(vt, data, len(data))
            self.cells = []
            for row in range(ROWS):
                line = []
                for col in range(COLUMNS):
                    cell = Cell()
                    lib.vterm_screen_get_cell(screen, Pos(row, col), ctypes.byref(cell))
                    line.append(cell)
                self.cells.append(line)
            pos = Pos()
            lib.vterm_state_get_cursorpos(lib.vterm_obtain_state(vt), ctypes.byref(pos))
            self.cursor = (pos.row, pos.col)
        finally:
            lib.vterm_free(vt)

    def text(self):
        return ["".join(chr(c.chars[0] or 32) for c in line).rstrip() for line in self.cells]

    def plain(self):
        """The bytes that draw these cells plainly: absolute moves, SGR and characters."""
        out = ["\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J"]
        for row, line in enumerate(self.cells):
            out.append("\x1b[%d;1H" % (row + 1))
            pen = None
            skip = False
            for cell in line:
                if skip:  # the right half of a wide character
                    skip = False
                    continue
                look = sgr(cell)
                if look != pen:
                    out.append("\x1b[%sm" % look)
                    pen = look
                chars = [chr(c) for c in cell.chars if c] or [" "]
                out.append("".join(chars))
                skip = cell.width == b"\x02"
        out.append("\x1b[0m\x1b[%d;%dH" % (self.cursor[0] + 1, self.cursor[1] + 1))
        if self.cursor_visible:
            out.append("\x1b[?25h")
        return "".join(out).encode("utf-8")


def colour_sgr(colour, base, bright_base):
    kind = colour.type
    if kind & (0x02 if base == 30 else 0x04):  # the terminal's default colour
        return "%d" % (base + 9)
    if kind & 0x01:  # indexed
        index = colour.a
        if index < 8:
            return "%d" % (base + index)
        if index < 16:
            return "%d" % (bright_base + index - 8)
        return "%d;5;%d" % (base + 8, index)
    return "%d;2;%d;%d;%d" % (base + 8, colour.a, colour.b, colour.c)


def sgr(cell):
    parts = ["0"]
    attrs = cell.attrs
    for on, code in ((attrs.bold, "1"), (attrs.italic, "3"), (attrs.underline, "4"),
                     (attrs.blink, "5"), (attrs.reverse, "7"), (attrs.strike, "9")):
        if on:
            parts.append(code)
    parts.append(colour_sgr(cell.fg, 30, 90))
    parts.append(colour_sgr(cell.bg, 40, 100))
    return ";".join(parts)


# --- the X servers ----------------------------------------------------------------------------

class Display:
    """An Xvfb of its own, and XTEST on it for keys and the mouse."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-br", "-noreset"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    raise Failed("Xvfb did not start")
                number += byte
        self.name = ":" + number.decode().strip()
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.c_void_p] * 7
        self.x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        self.x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(self.name.encode())
        if not self.dpy:
            raise Failed("cannot open display " + self.name)
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, 200, 200, 0)  # focus follows the pointer
        self.x11.XSync(self.dpy, 0)

    def close(self):
        os.killpg(self.server.pid, signal.SIGTERM)
        self.server.wait()

    def keycode(self, keysym):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(keysym.encode()))
        if not code:
            raise Failed("no keycode for " + keysym)
        return code

    def press(self, keysym):
        """Presses and releases the key that `keysym` is on: its keycode, whatever NumLock says."""
        code = self.keycode(keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def click(self, button):
        self.xtst.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def numlock(self):
        """Whether NumLock is on: the pointer's modifier state has Mod2, NumLock's modifier."""
        unused = ctypes.c_ulong()
        where = ctypes.c_int()
        mask = ctypes.c_uint()
        self.x11.XQueryPointer(self.dpy, self.root, ctypes.byref(unused), ctypes.byref(unused),
                               ctypes.byref(where), ctypes.byref(where), ctypes.byref(where),
                               ctypes.byref(where), ctypes.byref(mask))
        return bool(mask.value & 0x10)

    def refresh(self):
        """Covers the screen with a window and takes it away: every window draws itself anew.

        A terminal draws what changed piece by piece, and where a glyph reaches into the next
        cell the pixels depend on the order the pieces came in; drawn whole, they depend only on
        what the cells hold."""
        cover = self.x11.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 1000, 1000, 0, 0, 0)
        self.x11.XMapWindow(self.dpy, cover)
        self.x11.XSync(self.dpy, 0)
        self.x11.XDestroyWindow(self.dpy, cover)
        self.x11.XSync(self.dpy, 0)

    def set_numlock(self, on):
        if self.numlock() != on:
            self.press("Num_Lock")
        deadline = time.monotonic() + 2
        while self.numlock() != on:
            if time.monotonic() > deadline:
                raise Failed("NumLock did not turn " + ("on" if on else "off"))
            time.sleep(0.02)

    def shot(self):
        """The screen as an xwd dump, the byte beside each pixel's colours set to 0.

        That byte holds no colour, and what xwd leaves in it (and in the padding of its colour
        map) can differ between two dumps of the same picture."""
        dump = bytearray(subprocess.run(["xwd", "-root", "-silent", "-display", self.name],
                                        capture_output=True, check=True).stdout)
        field = [int.from_bytes(dump[i:i + 4], "big") for i in range(0, 100, 4)]
        header, byte_order, bits, masks, colours = field[0], field[7], field[11], \
            field[14:17], field[19]
        if bits not in (24, 32) or byte_order != 0 or masks != [0xFF0000, 0xFF00, 0xFF]:
            raise Failed("xwd: %d bits a pixel, byte order %d, masks %s: not 24-bit colour"
                         % (bits, byte_order, masks))
        start = header + colours * 12
        dump[header + 11:start:12] = bytes(colours)  # the colour map's padding, too
        if bits == 32:
            dump[start + 3::4] = bytes(len(dump[start + 3::4]))
        return bytes(dump)


# --- terminal windows -------------------------------------------------------------------------

class Window:
    """A terminal window on `display` running inside.py MODE with its own folder."""

    def __init__(self, terminal, display, env, mode, argv, folder):
        name, command, _, extra, between = terminal
        self.name = name
        self.display = display
        self.dir = folder
        os.makedirs(folder, exist_ok=True)
        self.socket = "rt-%d-%s" % (os.getpid(), os.path.basename(folder))
        self.tmux = between == TMUX
        self.env = dict(env, DISPLAY=display.name, **extra)
        self.stderr = open(os.path.join(folder, "terminal.log"), "wb")
        self.process = subprocess.Popen(
            command + [part.replace("{socket}", self.socket) for part in between] +
            [sys.executable, INSIDE, mode, folder] + argv,
            env=self.env, cwd=folder,
            stdin=subprocess.DEVNULL, stdout=self.stderr, stderr=subprocess.STDOUT,
            start_new_session=True)
        ready = os.path.join(folder, "ready")
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                with open(os.path.join(folder, "terminal.log"), "rb") as log:
                    tail = log.read().decode("utf-8", "replace").strip().splitlines()[-3:]
                why = ("ended with status %s" % self.process.returncode
                       if self.process.returncode is not None else
                       "no window in %d s" % START_TIMEOUT)
                raise Failed("%s did not start: %s%s" % (name, why, "".join(
                    "\n    " + line for line in tail)))
            time.sleep(0.05)
        with open(ready) as f:
            columns, rows, self.term, self.colorterm = f.read().split()
        if (int(columns), int(rows)) != (COLUMNS, ROWS):
            self.close()
            raise Failed("%s opened %s x %s, not %d x %d" % (name, columns, rows, COLUMNS, ROWS))

    def close(self):
        if self.tmux:  # its server left the terminal's session
            subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.stderr.close()

    def output(self):
        return self.read("output")

    def input(self):
        return self.read("input")

    def read(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def settle(self, before=None):
        """Waits for the bytes (once more than `before`) to stop and the picture to follow."""
        deadline = time.monotonic() + SETTLE_TIMEOUT
        if before is not None:
            while len(self.output()) <= before and time.monotonic() < deadline - 8:
                time.sleep(0.01)
        size, shot = len(self.output()), self.display.shot()
        while time.monotonic() < deadline:
            time.sleep(POLL)
            now_size, now_shot = len(self.output()), self.display.shot()
            if now_size == size and now_shot == shot:
                return shot
            size, shot = now_size, now_shot
        raise Failed("%s: the window never settled" % self.name)

    def settled_whole(self, before=None):
        """The window once settled and then drawn whole (see Display.refresh)."""
        self.settle(before)
        self.display.refresh()
        return self.settle()

    def screen(self):
        return Screen(self.output())


class Painter(Window):
    def __init__(self, terminal, display, env, folder):
        super().__init__(terminal, display, env, "paint", [], folder)
        self.count = 0

    def paint(self, data):
        self.count += 1
        name = os.path.join(self.dir, "paint.%d" % self.count)
        with open(name + ".tmp", "wb") as f:
            f.write(data)
        os.rename(name + ".tmp", name)
        done = os.path.join(self.dir, "painted.%d" % self.count)
        deadline = time.monotonic() + SETTLE_TIMEOUT
        while not os.path.exists(done):
            if time.monotonic() > deadline:
                raise Failed("%s: the painter did not paint" % self.name)
            time.sleep(0.01)
        return self.settled_whole()


# --- the checks -------------------------------------------------------------------------------

class Run:
    """One terminal: its painter window, the programs in turn, and each check's outcome."""

    def __init__(self, terminal, displays, env, build, log_dir, keep):
        self.keep = keep
        self.terminal = terminal
        self.name = terminal[0]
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
        compare = subprocess.run(["compare", "-metric", "AE", stem + ".program.png",
                                  stem + ".plain.png", stem + ".diff.png"],
                                 capture_output=True, text=True)
        self.record(check, False, "%s pixels differ; %s.{program,plain,diff}.png" % (
            compare.stderr.strip(), os.path.relpath(stem)))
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
        self.keypad()
        self.paste_into_viewer()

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

    def paste(self):
        """Pastes "pasted", a line break and "line" with the middle button, and waits until
        the terminal has sent it on."""
        text = b"pasted\nline"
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
            self.program_display.click(2)
            deadline = time.monotonic() + 5
            while b"line" not in self.window.input()[sent:]:
                if time.monotonic() > deadline:
                    raise Failed("%s: the middle button pasted nothing" % self.name)
                time.sleep(0.02)
        finally:
            os.killpg(owner.pid, signal.SIGTERM)
            owner.wait()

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
        status = os.path.join(self.window.dir, "status")
        deadline = time.monotonic() + 5
        while not os.path.exists(status) and time.monotonic() < deadline:
            time.sleep(0.02)
        ended = os.path.exists(status)
        self.stop()
        value = subprocess.run([self.program("tarnwick-config"), "--get", "log_file", config],
                               capture_output=True, text=True).stdout.rstrip("\n")
        passed = ended and value == "pastedline"
        self.record("paste/prompt", passed, "" if passed else "the file holds %r%s" % (
            value, "" if ended else "; the editor did not end at Exit and save"))

    def all(self):
        os.makedirs(self.log_dir, exist_ok=True)
        self.painter = Painter(self.terminal, self.painter_display, self.env,
                               os.path.join(self.log_dir, "painter"))
        try:
            print("%s: TERM=%s COLORTERM=%s" % (self.name, self.painter.term,
                                                 self.painter.colorterm), flush=True)
            for walk in (self.walk_editor, self.walk_demo, self.walk_key_viewer,
                         self.paste_into_prompt):
                try:
                    walk()
                except Failed as failure:
                    self.record(walk.__name__, False, str(failure))
                finally:
                    self.stop()
        finally:
            self.painter.close()


def expected(terminal, check):
    for name, pattern, why in EXPECTED_FAILURES:
        if name == terminal and fnmatch.fnmatchcase(check, pattern):
            return why
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-release")
    parser.add_argument("--log-dir")
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    log_dir = os.path.abspath(args.log_dir or os.path.join(build, "real-terminals"))
    shutil.rmtree(log_dir, ignore_errors=True)
    os.makedirs(log_dir)
    home = os.path.join(log_dir, "home")
    runtime = os.path.join(log_dir, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    mlterm = os.path.join(home, ".mlterm")
    os.makedirs(mlterm)
    with open(os.path.join(mlterm, "main"), "w") as f:
        f.write("type = xft\nfontsize = 15\nuse_scrollbar = false\ncursor_blink = false\n")
    with open(os.path.join(mlterm, "aafont"), "w") as f:
        f.write("DEFAULT = %s\nISO10646_UCS4_1 = %s\n" % (FONT, FONT))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "TMUX_TMPDIR": runtime,
           "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    for program in ("tarnwick-config", "toolkit-demo", "key-viewer"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("real-terminals: no %s in %s" % (program, build))

    started = time.monotonic()
    displays = (Display(), Display())
    problems = []
    outcome = []
    try:
        for terminal in TERMINALS:
            name, _, required, _, _ = terminal
            if args.only and name not in args.only:
                continue
            run = Run(terminal, displays, env, build, log_dir, args.keep)
            try:
                run.all()
            except Failed as failure:
                message = str(failure)
                print(message, flush=True)
                if required:
                    problems.append(message)
                else:
                    outcome.append((name, "(not run)", "skipped", message.splitlines()[0]))
                continue
            for check, passed, detail in run.results:
                why = expected(name, check)
                if passed and why:
                    outcome.append((name, check, "UNEXPECTED PASS",
                                    "remove its row of EXPECTED_FAILURES (%s)" % why))
                    problems.append("%s %s passes" % (name, check))
                elif passed:
                    outcome.append((name, check, "pass", ""))
                elif why:
                    outcome.append((name, check, "expected failure", "%s [%s]" % (why, detail)))
                else:
                    outcome.append((name, check, "FAIL", detail))
                    problems.append("%s %s: %s" % (name, check, detail))
            unused = [pattern for n, pattern, _ in EXPECTED_FAILURES if n == name and not any(
                fnmatch.fnmatchcase(check, pattern) for check, _, _ in run.results)]
            for pattern in unused:
                problems.append("%s: the row %r matches no check" % (name, pattern))
    finally:
        for display in displays:
            display.close()

    print("\n== real terminals (%.0f s)" % (time.monotonic() - started))
    for name, check, verdict, detail in outcome:
        print("%-13s %-28s %-17s %s" % (name, check, verdict, detail))
    if problems:
        print("\nreal-terminals: %d problem(s):" % len(problems))
        for problem in problems:
            print("  " + problem)
        return 1
    print("real-terminals: every check as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
