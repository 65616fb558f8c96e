"""The toolkit as a library, through the long-task example: a window seen while no key is read,
Ctrl+C taken by the program, the terminal given back before the program prints, and no terminal
handled by the program itself. Usage: long_task_test.py TOOLKIT_LONG_TASK [unittest args]."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import MARK, Pane  # noqa: E402

PROGRAM = None
TITLE = "Zählen im Café"  # written in UTF-8, shown through code page 437


class OnATerminal(unittest.TestCase):
    def setUp(self):
        self.pane = Pane()
        self.addCleanup(self.pane.close)

    def step_shown(self):
        """The step the window shows, -1 before it shows one."""
        for line in self.pane.text():
            found = re.search(r"Step ([0-9]+) ", line)
            if found:
                return int(found.group(1))
        return -1

    def wait_for_step_after(self, step):
        self.pane.wait_until(lambda: self.step_shown() > step, "a step after %d" % step)
        return self.step_shown()

    def test_refreshed_while_working_then_printed_on_the_normal_screen(self):
        pane = self.pane
        pane.start([PROGRAM, "60", "100"])
        # No key is read until the task is done: what shows now was refreshed.
        pane.wait_for(TITLE)
        self.wait_for_step_after(self.wait_for_step_after(0))
        pane.wait_for("Done. Press a key.", timeout=20)
        pane.send("x")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_normal_screen()
        self.assertEqual(pane.text()[:2], [MARK, "counted 60 of 60 steps"])

    def test_ctrl_c_is_the_programs(self):
        pane = self.pane
        pane.start([PROGRAM, "100000", "20"])
        self.wait_for_step_after(0)
        pane.send("C-c")
        pane.wait_for("Stopped by Ctrl+C. Press a key.")
        pane.send("Enter")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_normal_screen()
        lines = pane.text()
        self.assertEqual(lines[0], MARK)
        self.assertRegex(lines[1], r"^stopped by Ctrl\+C after [0-9]+ of 100000 steps$")


class WithoutATerminal(unittest.TestCase):
    def test_the_program_goes_on_without_the_screen(self):
        cases = [
            ("TERM unset", {}, None),
            ("no terminal device", {"TERM": "xterm"}, True),
        ]
        for what, extra, new_session in cases:
            with self.subTest(what):
                env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", **extra}
                result = subprocess.run([PROGRAM, "3", "0"], env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=20,
                                        start_new_session=bool(new_session))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "counted 3 of 3 steps\n")
                self.assertRegex(result.stderr, r"^toolkit-long-task: no terminal \(.+\): "
                                 r"counting without the screen\n$")
                self.assertNotIn("\x1b", result.stdout + result.stderr)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
