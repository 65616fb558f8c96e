"""The toolkit demo on a real terminal (tmux): each box shown and answered, each screen given back,
and the terminal as it was at the end. Usage: toolkit_demo_test.py TOOLKIT_DEMO [unittest args]."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Pane  # noqa: E402

DEMO = None
NAMES = ["file-%02d" % i for i in range(30)]  # more than the 22 rows a menu shows: it scrolls
ESC_DELAY = 0.2  # a lone Esc is one that nothing follows for 50 ms


def send_esc(pane):
    pane.send("Escape")
    time.sleep(ESC_DELAY)


def start_demo(pane):
    os.mkdir(os.path.join(pane.dir, "names"))
    for name in NAMES:
        open(os.path.join(pane.dir, "names", name), "w").close()
    pane.start([DEMO, "names"])  # the pane's directory is the current one
    pane.wait_for("Toolkit tour")
    return pane.text()


class Tour(unittest.TestCase):
    def setUp(self):
        self.pane = Pane()
        self.addCleanup(self.pane.close)
        self.menu = start_demo(self.pane)

    def choose(self, downs):
        """Moves the bar `downs` entries down the tour menu and presses Enter."""
        self.pane.send(*(["Down"] * downs + ["Enter"]))

    def answer(self, shown, keys, gone=None):
        """Waits for `shown`, sends `keys`, and waits until `gone` (else `shown`) has left."""
        self.pane.wait_for(shown)
        self.pane.send(*keys)
        self.pane.wait_gone(gone or shown)

    def assert_menu_back(self):
        self.assertEqual(self.pane.text(), self.menu)

    def test_every_entry_in_turn(self):
        pane = self.pane
        self.assertEqual(pane.state("alternate_on"), "1")
        self.assertEqual(pane.state("cursor_flag"), "0")

        with self.subTest("confirm box, centred: Enter and Esc wait, y answers"):
            self.choose(0)
            pane.wait_for("A centred confirm box: do you like it? (Y/N)")
            pane.send("Enter")
            send_esc(pane)
            pane.send("Up", "y")
            self.answer("You answered Yes.", ["x"])
            self.assert_menu_back()

        with self.subTest("confirm box, placed"):
            self.choose(1)
            screen = pane.wait_for("Placed at column 44, row 5 (Y/N)")
            self.assertEqual(screen[5].find("│ Placed"), 43, screen[5])
            pane.send("n")
            self.answer("You answered No.", ["Enter"])
            self.assert_menu_back()

        with self.subTest("message box: an arrow dismisses it"):
            self.choose(1)
            self.answer("A message box waits for any key", ["Up"])
            self.assert_menu_back()

        with self.subTest("status lines, closed after a key each"):
            self.choose(1)
            pane.wait_for("Working ... press a key to go on")
            pane.send("a")
            pane.wait_for("A second status line, on row 16")
            pane.send("b")
            pane.wait_gone("Working ...")
            pane.wait_gone("A second status line")
            self.assert_menu_back()

        with self.subTest("menu at a position"):
            self.choose(1)
            pane.wait_for("Colour")
            pane.send("Down", "Enter")
            self.answer("You chose Green.", ["x"])
            self.assert_menu_back()

        with self.subTest("pick list of a directory, scrolled"):
            self.choose(1)
            screen = pane.wait_for("file-00")
            self.assertTrue(any("file-21" in line for line in screen))
            self.assertFalse(any("file-22" in line for line in screen))
            pane.send(*["Down"] * 25)
            screen = pane.wait_for("file-25")
            self.assertFalse(any("file-00" in line for line in screen))
            pane.send("Enter")
            self.answer("You picked file-25.", ["x"])
            self.assert_menu_back()

        with self.subTest("line input at the cursor"):
            self.choose(1)
            pane.wait_for("Your name:")
            self.assertEqual(pane.state("cursor_flag"), "1")
            pane.send("A", "d", "x", "BSpace", "a")
            send_esc(pane)
            pane.send("Enter")
            self.answer("Hello, Ada!", ["x"])
            self.assertEqual(pane.state("cursor_flag"), "0")
            self.assert_menu_back()

        with self.subTest("leave"):
            self.choose(1)
            pane.wait_for("Leave the demo? (Y/N)")
            pane.send("y")
            self.assertEqual(pane.wait_exit(), 0)
            pane.assert_restored()

    def test_esc_asks_before_leaving(self):
        pane = self.pane
        send_esc(pane)
        pane.wait_for("Leave the demo? (Y/N)")
        pane.send("n")
        pane.wait_gone("Leave the demo?")
        self.assert_menu_back()
        send_esc(pane)
        pane.wait_for("Leave the demo? (Y/N)")
        pane.send("Y")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()

    def test_ctrl_c_in_a_box_gives_the_terminal_back(self):
        pane = self.pane
        self.choose(2)
        pane.wait_for("A message box waits for any key")
        pane.send("C-c")
        self.assertEqual(pane.wait_exit(), 128 + 2)
        pane.assert_restored()


if __name__ == "__main__":
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
