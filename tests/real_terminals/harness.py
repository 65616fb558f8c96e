"""What the real-terminal checks stand on (see real_terminals.py for the step as a whole).

- `Terminal`: one row of the terminal list, what starts it and what the checks expect of it.
- `Screen`: the cells, cursor and cursor visibility a run of bytes leaves on a fresh 80 x 25
  terminal, read from libvterm through ctypes, and the same cells as plain drawing bytes.
- `Display`: an Xvfb of its own, with XTEST for keys and the mouse, and xwd for its picture.
- `Window`: a terminal window on a display running inside.py, with the bytes its program wrote
  and was sent; `Painter`, the window that paints cells plainly.
"""

import ctypes
import dataclasses
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INSIDE = os.path.join(HERE, "inside.py")
COLUMNS, ROWS = 80, 25
FONT = "DejaVu Sans Mono"
SCREEN = "900x600x24"  # room for an 80 x 25 window of any of them at +0+0
START_TIMEOUT = 20.0
SETTLE_TIMEOUT = 10.0
POLL = 0.08


class Failed(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Terminal:
    """A terminal to run the checks on.

    `command` is the command line before the program, `env` what it adds to the environment and
    `between` what runs between the terminal and the program (the same for the plain drawing).
    A terminal that need not start is reported as not run when it does not. `titled`: the editor
    sets its window title (there is a stack of titles to give it back from and the entry has tsl
    and fsl); `mouse`: its entry reports a mouse; `keypad`: why the keypad is not checked there
    (empty: it is); `walks`: the names of the walks of checks.Run run on it (empty: all)."""
    name: str
    command: list
    required: bool = True
    env: dict = dataclasses.field(default_factory=dict)
    between: list = dataclasses.field(default_factory=list)
    titled: bool = False
    mouse: bool = True
    keypad: str = ""  # why its keypad is not checked; empty: it is
    walks: tuple = ()

    @property
    def tmux(self):
        return self.between[:1] == ["tmux"]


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


def differing_pixels(one, other):
    """The pixels two xwd dumps of one screen (as Display.shot makes them) differ in: how many,
    and the box around them as (left, top, right, bottom), None where they are equal."""
    field = [int.from_bytes(one[i:i + 4], "big") for i in range(0, 100, 4)]
    header, width, height, bits, line = field[0], field[4], field[5], field[11], field[12]
    start = header + field[19] * 12
    size = bits // 8
    count, box = 0, None
    for y in range(height):
        row = start + y * line
        if one[row:row + line] == other[row:row + line]:
            continue
        for x in range(width):
            at = row + x * size
            if one[at:at + size] != other[at:at + size]:
                count += 1
                box = (x, y, x, y) if box is None else (
                    min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    return count, box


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

    def press(self, keysym, modifier=None):
        """Presses and releases the key that `keysym` is on: its keycode, whatever NumLock says;
        with the key `modifier` (a keysym, such as Alt_L) held."""
        code = self.keycode(keysym)
        held = self.keycode(modifier) if modifier else 0
        if held:
            self.xtst.XTestFakeKeyEvent(self.dpy, held, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        if held:
            self.xtst.XTestFakeKeyEvent(self.dpy, held, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def click(self, button, shift=False):
        shift_code = self.keycode("Shift_L") if shift else 0
        if shift:
            self.xtst.XTestFakeKeyEvent(self.dpy, shift_code, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, button, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        if shift:
            self.xtst.XTestFakeKeyEvent(self.dpy, shift_code, 0, 0)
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
        name = terminal.name
        self.name = name
        self.display = display
        self.dir = folder
        os.makedirs(folder, exist_ok=True)
        self.socket = "rt-%d-%s" % (os.getpid(), os.path.basename(folder))
        self.tmux = terminal.tmux
        self.env = dict(env, DISPLAY=display.name, **terminal.env)
        self.stderr = open(os.path.join(folder, "terminal.log"), "wb")
        self.process = subprocess.Popen(
            terminal.command + [part.replace("{socket}", self.socket) for part in terminal.between]
            + [sys.executable, INSIDE, mode, folder] + argv,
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

