"""Every way out of the terminal session gives the terminal back. Usage: session_test.py PROBE."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import MARK, Pane  # noqa: E402

PROBE = None


class WaysOut(unittest.TestCase):
    def run_probe(self, how):
        pane = Pane()
        self.addCleanup(pane.close)
        pane.start([PROBE, how])
        pane.wait_for("Session probe")
        self.assertEqual(pane.state("alternate_on"), "1")
        return pane

    def test_signals_that_end_the_program(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT):
            with self.subTest(sig.name):
                pane = self.run_probe("wait")
                pane.kill(sig)
                self.assertEqual(pane.wait_exit(), 128 + sig)
                pane.assert_normal_screen()

    def test_crashes_and_terminate(self):
        for how, sig in (("segv", signal.SIGSEGV), ("abort", signal.SIGABRT),
                         ("terminate", signal.SIGABRT)):
            with self.subTest(how):
                pane = self.run_probe(how)
                pane.send("x")
                self.assertEqual(pane.wait_exit(), 128 + sig)
                pane.assert_normal_screen()

    def test_normal_ends(self):
        for how, status in (("return", 0), ("exit", 4)):
            with self.subTest(how):
                pane = self.run_probe(how)
                pane.send("x")
                self.assertEqual(pane.wait_exit(), status)
                pane.assert_restored()

    def test_message_after_the_end_lands_on_the_normal_screen(self):
        pane = self.run_probe("message")
        pane.send("x")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_normal_screen()
        self.assertEqual(pane.text()[:2], [MARK, "a message after the end"])

    def test_a_run_that_never_presents_never_touches_the_terminal(self):
        with Pane() as pane:
            pane.start([PROBE, "never-presents"])
            self.assertEqual(pane.wait_exit(), 0)
            self.assertEqual(pane.text()[:2], [MARK, "nothing drawn"])
            pane.assert_normal_screen()


if __name__ == "__main__":
    PROBE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
