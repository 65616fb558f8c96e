"""The key viewer on a real terminal (tmux): keys give their DOS codes, and every way out leaves
the terminal as it was. Usage: key_viewer_test.py KEY_VIEWER [unittest arguments]."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Pane  # noqa: E402

VIEWER = None

KEYS = [  # tmux key name, the code and name the viewer shows
    ("Up", 0x4800, "Up"), ("Down", 0x5000, "Down"), ("Home", 0x4700, "Home"),
    ("End", 0x4F00, "End"), ("PPage", 0x4900, "PgUp"), ("NPage", 0x5100, "PgDn"),
    ("IC", 0x5200, "Ins"), ("DC", 0x5300, "Del"), ("F1", 0x3B00, "F1"), ("F5", 0x3F00, "F5"),
    ("F12", 0x8600, "F12"), ("BSpace", 0x0008, "Backspace"), ("Enter", 0x000D, "Enter"),
    ("Tab", 0x0009, "Tab"), ("Escape", 0x001B, "Esc"), ("M-x", 0x2D00, "Alt+X"),
    ("a", 0x0061, "'a'"),
]


def line(count, code, name):
    return "%4d  0x%04X  %s" % (count, code, name)


def press_and_see(pane, count, key, code, name):
    """The key's line shows, and the terminal's cursor (hidden) stands on its first character,
    where a screen reader reads it."""
    pane.send(key)
    shown = line(count, code, name)
    screen = pane.wait_for(shown)
    row = next(y for y, text in enumerate(screen) if shown in text)
    start = (screen[row].index(shown), row)
    pane.wait_until(lambda: (int(pane.state("cursor_x")), int(pane.state("cursor_y"))) == start,
                    "the cursor on %r at %s" % (shown, start))


def end_viewer(pane):
    pane.send("Escape")
    pane.wait_for("0x001B  Esc")
    pane.send("Escape")
    return pane.wait_exit()


class Keys(unittest.TestCase):
    def check_keys(self, term, lang):
        with Pane(term=term, lang=lang) as pane:
            pane.start([VIEWER])
            pane.wait_for("Key codes")
            self.assertEqual(pane.state("alternate_on"), "1")
            self.assertEqual(pane.state("cursor_flag"), "0")
            self.assertEqual(pane.state("wrap_flag"), "0")
            for count, (key, code, name) in enumerate(KEYS, start=1):
                with self.subTest(key=key):
                    press_and_see(pane, count, key, code, name)
            self.assertEqual(end_viewer(pane), 0)
            pane.assert_restored()

    def test_keys_utf8(self):
        self.check_keys("tmux-256color", "C.UTF-8")

    def test_keys_without_utf8(self):
        self.check_keys("tmux-256color", "C")

    def test_keys_linux_console(self):
        self.check_keys("linux", "C.UTF-8")

    def test_utf8_letter_gives_its_cp437_code(self):
        with Pane() as pane:
            pane.start([VIEWER])
            pane.wait_for("Key codes")
            pane.send_hex("c3", "a9")  # é
            pane.wait_for("0x0082")
            end_viewer(pane)

    def test_colours_per_profile(self):
        # The frame is white (15) on blue: 97 with 16 colours, bold with 37 on the Linux console.
        for term, bright in (("tmux-256color", "97"), ("linux", "1")):
            with self.subTest(term=term), Pane(term=term) as pane:
                pane.start([VIEWER])
                pane.wait_for("Key codes")
                styled = pane.styled()
                self.assertIn("44m", styled)
                if term == "linux":
                    self.assertNotIn("97", styled)
                    self.assertRegex(styled, r"\x1b\[[0-9;]*\b1[;m]")
                else:
                    self.assertIn(bright, styled)
                end_viewer(pane)


class WaysOut(unittest.TestCase):
    def test_ctrl_c_restores_the_terminal(self):
        with Pane() as pane:
            pane.start([VIEWER])
            pane.wait_for("Key codes")
            pane.send("C-c")
            self.assertEqual(pane.wait_exit(), 128 + 2)
            pane.assert_restored()

    def test_ctrl_z_restores_and_fg_redraws(self):
        with Pane() as pane:
            pane.start([VIEWER])
            pane.wait_for("Key codes")
            press_and_see(pane, 1, "Up", 0x4800, "Up")
            pane.send("C-z")
            pane.wait_stopped()
            pane.assert_normal_screen(modes_from="stopped")
            pane.wait_gone("Key codes")
            pane.resume()
            pane.wait_for("Key codes")
            pane.wait_for(line(1, 0x4800, "Up"))
            self.assertEqual(pane.state("alternate_on"), "1")
            press_and_see(pane, 2, "Down", 0x5000, "Down")
            self.assertEqual(end_viewer(pane), 0)
            pane.assert_normal_screen()

    def test_resize_shows_the_notice_and_back_redraws(self):
        with Pane() as pane:
            pane.start([VIEWER])
            pane.wait_for("Key codes")
            pane.resize(70, 20)
            pane.wait_for("Terminal too small: needs 80 x 25, has 70 x 20")
            pane.wait_gone("Key codes")
            pane.resize(80, 25)
            pane.wait_for("Key codes")
            pane.wait_gone("Terminal too small")
            press_and_see(pane, 1, "Up", 0x4800, "Up")
            self.assertEqual(end_viewer(pane), 0)
            pane.assert_restored()

    def test_partial_view_in_80_by_24(self):
        # The window ends on row 22 (1-based): an 80 x 24 terminal shows it all.
        with Pane(rows=24) as pane:
            pane.start([VIEWER])
            pane.wait_for("Key codes")
            press_and_see(pane, 1, "Up", 0x4800, "Up")
            self.assertEqual(end_viewer(pane), 0)


class NoTerminal(unittest.TestCase):
    def test_without_a_terminal_status_3_and_a_message(self):
        cases = [
            ("TERM unset", {}, "TERM is not set"),
            ("TERM dumb", {"TERM": "dumb"}, "TERM is dumb"),
            ("no /dev/tty", {"TERM": "xterm"}, "/dev/tty"),
        ]
        for what, env, reason in cases:
            with self.subTest(what):
                env = dict(env, PATH="/usr/bin:/bin", LC_ALL="C.UTF-8")
                result = subprocess.run([VIEWER], env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, start_new_session=True, timeout=10)
                self.assertEqual(result.returncode, 3)
                # A diagnostic of the program's own: on standard error, standard output clean.
                self.assertIn(reason.encode(), result.stderr)
                self.assertIn(b"needs a terminal", result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertNotIn(b"\x1b", result.stdout + result.stderr)


if __name__ == "__main__":
    VIEWER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
