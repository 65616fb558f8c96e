"""Where the terminal's cursor stands after every key (tmux): on the highlighted item's first
character in the menus and the pick list, on the first character of a box's text, at the
insertion point of a prompt; hidden there, or shown with +cursor (and the editor's --cursor).
Screen readers and braille displays follow that cell. The cell expected is found on the screen by
its text, never worked out from the program's geometry.

Usage: attention_test.py EDITOR TOOLKIT_DEMO [unittest args]."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEFAULT_TIMEOUT, Pane  # noqa: E402

EDITOR = None
DEMO = None
NAMES = ["file-%02d" % i for i in range(30)]  # more than a menu shows: the pick list scrolls
ITEM = "\u2502 "  # a single-framed menu's item starts after its frame line and a blank
FORMAT_ITEM = "\u2551 "  # the format sub-menu is double-framed
MAIN_MENU = ["Log File:", "ASCII:", "ANSI:", "BBS name:", "Logfile format:", "Exit and save"]
FORMATS = ["Wildcat", "PCBoard", "Maximus"]
TOUR = ["Confirm box, centred", "Confirm box, placed", "Message box", "Status lines",
        "Menu at a position", "Pick list of a directory", "Line input at the cursor",
        "Leave the demo"]


def cell_of(lines, text, skip=0):
    """The (column, row) of the first character of `text` on the screen, `skip` characters of
    it left out; None where it does not show."""
    for y, line in enumerate(lines):
        x = line.find(text)
        if x >= 0:
            return (x + skip, y)
    return None


class Cursor(unittest.TestCase):
    shown = False  # the cursor shown where it stands (+cursor, --cursor)

    def pane(self):
        pane = Pane()
        self.addCleanup(pane.close)
        return pane

    def expect_on(self, pane, text, skip=0, after="", extra=0, visible=None):
        """Waits until the terminal's cursor stands on `text`'s first character (after `skip`
        characters of it, and `extra` cells further), shown or hidden as expected."""
        visible = self.shown if visible is None else visible
        want = None
        got = None
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        while time.monotonic() < deadline:
            lines = pane.text()
            want = cell_of(lines, text, skip)
            if want is not None:
                want = (want[0] + extra, want[1])
            got = (int(pane.state("cursor_x")), int(pane.state("cursor_y")),
                   pane.state("cursor_flag") == "1")
            if want is not None and got == (want[0], want[1], visible):
                return
            time.sleep(0.02)
        self.fail("after %s: the cursor at %s, not on %r at %s (%s); the screen:\n%s"
                  % (after or "the start", got, text, want, "shown" if visible else "hidden",
                     "\n".join(pane.text())))

    def keys_in_menu(self, pane, items, start, keys, prefix=ITEM):
        """Presses each key in turn (Up, Down, Home, End on a menu that does not scroll) and
        checks the cursor after each; returns the item highlighted at the end."""
        at = start
        for key in keys:
            pane.send(key)
            at = {"Up": max(at - 1, 0), "Down": min(at + 1, len(items) - 1), "Home": 0,
                  "End": len(items) - 1}[key]
            self.expect_on(pane, prefix + items[at], len(prefix), key)
        return at


class Editor(Cursor):
    argv = []
    env = {}

    def start(self, pane):
        os.makedirs(os.path.join(pane.dir, "settings"))
        env = {"TARNWICK": os.path.join(pane.dir, "settings")}
        env.update(self.env)
        pane.start([EDITOR] + self.argv, env=env)
        pane.wait_for("Tarnwick Config 1.1")
        self.expect_on(pane, ITEM + MAIN_MENU[0], len(ITEM))

    def test_main_menu_format_menu_and_prompt(self):
        pane = self.pane()
        self.start(pane)
        at = self.keys_in_menu(pane, MAIN_MENU, 0,
                               ["Down", "Down", "Down", "Up", "Up", "Up", "Up", "End", "Home",
                                "Down", "Down", "Down", "Down"])
        self.assertEqual(MAIN_MENU[at], "Logfile format:")

        pane.send("Enter")  # the format sub-menu opens on the current format, Wildcat
        pane.wait_for("Select log file format")
        self.expect_on(pane, FORMAT_ITEM + FORMATS[0], len(FORMAT_ITEM), "Enter")
        at = self.keys_in_menu(pane, FORMATS, 0, ["Down", "Down", "Down", "Up", "Home", "End"],
                               FORMAT_ITEM)
        pane.send("Enter")
        pane.wait_gone("Select log file format")
        self.expect_on(pane, ITEM + "Logfile format: " + FORMATS[at], len(ITEM), "the choice")

        self.keys_in_menu(pane, MAIN_MENU, 4, ["Home"])
        pane.send("Enter")  # the prompt: the cursor shown at the insertion point
        pane.wait_for("Log file path:")
        typed = ""
        self.expect_on(pane, "Log file path: ", extra=len("Log file path: "), visible=True)
        for key, now in [("C", "C"), (":", "C:"), ("\\", "C:\\"), ("X", "C:\\X"),
                         ("BSpace", "C:\\"), ("Y", "C:\\Y")]:
            pane.tmux("send-keys", "-t", "e2e", *(["BSpace"] if key == "BSpace" else
                                                  ["-l", key]))
            typed = now
            self.expect_on(pane, "Log file path: ", extra=len("Log file path: ") + len(typed),
                           after=repr(key), visible=True)
        pane.send("Enter")
        pane.wait_gone("Log file path:")
        self.expect_on(pane, ITEM + "Log File: C:\\Y", len(ITEM), "Enter in the prompt")

        self.keys_in_menu(pane, MAIN_MENU, 0, ["End"])
        pane.send("Enter")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()


class EditorShowingTheCursor(Editor):
    shown = True
    env = {"TARNWICK_TERMINAL": "+cursor"}


class EditorWithTheCursorOption(Editor):
    shown = True
    argv = ["--cursor"]


class Demo(Cursor):
    env = {}

    def start(self, pane):
        os.mkdir(os.path.join(pane.dir, "names"))
        for name in NAMES:
            open(os.path.join(pane.dir, "names", name), "w").close()
        pane.start([DEMO, "names"], env=self.env)
        pane.wait_for("Toolkit tour")
        self.expect_on(pane, ITEM + TOUR[0], len(ITEM))

    def choose(self, pane, at, entry):
        """Moves the bar from entry `at` down to `entry`, checking each step, and presses
        Enter."""
        self.keys_in_menu(pane, TOUR, at, ["Down"] * (entry - at))
        pane.send("Enter")

    def box(self, pane, text, key, after):
        """A box shows `text` with the cursor on its first character; `key` answers it."""
        pane.wait_for(text)
        self.expect_on(pane, text, after=after)
        pane.send(key)

    def test_every_window_of_the_tour(self):
        pane = self.pane()
        self.start(pane)
        self.keys_in_menu(pane, TOUR, 0, ["Down", "Down", "Up", "End", "Home"])

        self.choose(pane, 0, 0)
        self.box(pane, "A centred confirm box", "Enter", "Enter")
        self.expect_on(pane, "A centred confirm box", after="Enter, which does not answer")
        pane.send("y")
        self.box(pane, "You answered Yes.", "x", "y")
        self.expect_on(pane, ITEM + TOUR[0], len(ITEM), "the message box's key")

        self.choose(pane, 0, 1)
        self.box(pane, "Placed at column 44", "n", "Enter")
        self.box(pane, "You answered No.", "x", "n")

        self.choose(pane, 1, 2)
        self.box(pane, "A message box waits", "Up", "Enter")

        self.choose(pane, 2, 3)
        self.box(pane, "Working ... press", "a", "Enter")
        self.box(pane, "A second status line", "b", "a")
        self.expect_on(pane, ITEM + TOUR[3], len(ITEM), "b")

        self.choose(pane, 3, 4)
        pane.wait_for("Colour")
        colours = ["Blue", "Green", "Cyan", "Red", "Magenta", "Brown"]
        self.expect_on(pane, FORMAT_ITEM + colours[0], len(FORMAT_ITEM), "Enter")
        at = self.keys_in_menu(pane, colours, 0, ["Down", "Down", "Up", "End", "Up"],
                               FORMAT_ITEM)
        pane.send("Enter")
        self.box(pane, "You chose %s." % colours[at], "x", "Enter")

        self.choose(pane, 4, 5)
        pane.wait_for("file-00")
        self.expect_on(pane, NAMES[0], after="Enter")
        # A page is as many names as the list shows at once. Down past the last row shown
        # scrolls the list; Up then moves the bar back up.
        page = sum(1 for name in NAMES if cell_of(pane.text(), name) is not None)
        self.assertLess(page, len(NAMES), "the list must scroll")
        at = 0
        for key in ["Down"] * 25 + ["Up"] * 3 + ["End", "Home", "PageDown", "PageUp", "End",
                                                 "PageUp"]:
            pane.send(key)
            at = {"Down": min(at + 1, 29), "Up": max(at - 1, 0), "End": 29, "Home": 0,
                  "PageDown": min(at + page, 29), "PageUp": max(at - page, 0)}[key]
            self.expect_on(pane, NAMES[at], after="%s to %s" % (key, NAMES[at]))
        pane.send("Home", "Down", "Down", "Enter")
        self.box(pane, "You picked file-02.", "x", "Enter")

        self.choose(pane, 5, 6)  # the line input shows the cursor where it reads
        pane.wait_for("Your name:")
        self.expect_on(pane, "Your name: ", extra=len("Your name: "), visible=True)
        pane.send("A", "d", "a")
        self.expect_on(pane, "Your name: Ada", extra=len("Your name: Ada"), visible=True)
        pane.send("Enter")
        self.box(pane, "Hello, Ada!", "x", "Enter")

        self.choose(pane, 6, 7)
        self.box(pane, "Leave the demo? (Y/N)", "y", "Enter")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()


class DemoShowingTheCursor(Demo):
    shown = True
    env = {"TARNWICK_TERMINAL": "+cursor"}


if __name__ == "__main__":
    EDITOR = os.path.abspath(sys.argv.pop(1))
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
