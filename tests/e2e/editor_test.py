"""The editor on a real terminal (tmux): an edit session saves the bytes the DOS-era tools read, and
every way out leaves the file and the terminal sound. Usage: editor_test.py EDITOR [unittest args]."""

import errno
import os
import signal
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import MARK, Pane  # noqa: E402

EDITOR = None
NOBODY = 65534
FRAME = "\u2502"  # the prompt's label starts right after its frame line; a menu entry after a blank


def record(texts=(b"", b"", b"", b""), log_format=1, version=1, signature=b"TW"):
    """A 186-byte record: each text NUL-padded to its 45 bytes."""
    fields = b"".join(text.ljust(45, b"\0") for text in texts)
    return struct.pack("<h", version) + signature + fields + struct.pack("<h", log_format)


class Session(unittest.TestCase):
    def pane(self):
        pane = Pane()
        self.addCleanup(pane.close)
        return pane

    def settings_dir(self, pane):
        """TARNWICK's directory: its own, so its permissions can change without the harness's."""
        path = os.path.join(pane.dir, "settings")
        os.makedirs(path, exist_ok=True)
        return path

    def config(self, pane):
        return os.path.join(self.settings_dir(pane), "TARNWICK.CFG")

    def write_config(self, pane, data):
        with open(self.config(pane), "wb") as f:
            f.write(data)

    def read_config(self, pane):
        with open(self.config(pane), "rb") as f:
            return f.read()

    def leftovers(self, pane):
        """Files that a save abandoned beside the configuration file."""
        return [name for name in os.listdir(self.settings_dir(pane)) if name != "TARNWICK.CFG"]

    def start_editor(self, pane, argv_prefix=()):
        pane.start(list(argv_prefix) + [EDITOR], env={"TARNWICK": self.settings_dir(pane)})
        pane.wait_for("Tarnwick Config 1.1")

    def type_setting(self, pane, label, text, then_see):
        """Opens the highlighted setting's prompt, types `text` with one wrong last character
        taken back by Backspace, and waits for the main menu to show `then_see`."""
        pane.send("Enter")
        pane.wait_for(FRAME + label)
        pane.tmux("send-keys", "-t", "e2e", "-l", text + "#")
        pane.send("BSpace")
        pane.wait_until(lambda: any(label + " " + text + " " in line for line in pane.text()),
                        "the typed text without its last character")
        pane.send("Enter")
        pane.wait_for(then_see)

    def test_a_full_edit_session_saves_every_setting(self):
        pane = self.pane()
        self.start_editor(pane)
        self.assertEqual(pane.state("alternate_on"), "1")
        self.assertTrue(any("Logfile format: Wildcat" in line for line in pane.text()))

        settings = [
            ("Log file path:", "C:\\WC\\ACTIVITY.LOG", "Log File: C:\\WC\\ACTIVITY.LOG"),
            ("ASCII output path:", "C:\\TW\\BULL.TXT", "ASCII: C:\\TW\\BULL.TXT"),
            ("ANSI output path:", "C:\\TW\\BULL.ANS", "ANSI: C:\\TW\\BULL.ANS"),
            ("BBS name:", "The Tarnwick Inn", "BBS name: The Tarnwick Inn"),
        ]
        for k, (label, text, line) in enumerate(settings):
            if k > 0:
                pane.send("Down")
            self.type_setting(pane, label, text, line)

        pane.send("Down", "Enter")
        screen = pane.wait_for("Select log file format")
        self.assertTrue(any("Maximus" in line for line in screen))
        pane.send("Down", "Down", "Enter")
        pane.wait_for("Logfile format: Maximus")
        pane.send("Down", "Enter")

        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()
        texts = tuple(text.encode() for _, text, _ in settings)
        self.assertEqual(self.read_config(pane), record(texts, log_format=3))

    def test_ctrl_c_leaves_the_file_untouched_and_the_terminal_sane(self):
        pane = self.pane()
        old = record((b"C:\\OLD.LOG", b"", b"", b"Old Name"), log_format=2)
        self.write_config(pane, old)
        self.start_editor(pane)
        pane.send("Down", "Down", "Down", "Enter")
        pane.wait_for(FRAME + "BBS name:")
        pane.tmux("send-keys", "-t", "e2e", "-l", "Never Saved")
        pane.wait_for("BBS name: Never Saved")
        pane.send("C-c")

        self.assertEqual(pane.wait_exit(), 128 + signal.SIGINT)
        pane.assert_restored()
        self.assertEqual(self.read_config(pane), old)
        self.assertEqual(self.leftovers(pane), [])

    def test_a_rejected_file_gives_its_message_on_the_normal_screen(self):
        for what, data in (("version 2", record(version=2)),
                           ("lower-case signature", record(signature=b"tw")),
                           ("empty", b"")):
            with self.subTest(what):
                pane = self.pane()
                self.write_config(pane, data)
                pane.start([EDITOR], env={"TARNWICK": self.settings_dir(pane)})
                self.assertEqual(pane.wait_exit(), 1)
                pane.assert_normal_screen()
                self.assertEqual(pane.text()[:3], [MARK, "Bad configuration file", ""])
                self.assertEqual(self.read_config(pane), data)

    def test_a_save_that_cannot_be_written_gives_status_2_and_keeps_the_old_file(self):
        # A directory the editor may read but not write (as root: run it as nobody), and a file
        # size limit, which would raise SIGXFSZ in the middle of the write.
        as_nobody = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
        cases = [
            ("read-only directory", as_nobody if os.geteuid() == 0 else [], errno.EACCES),
            ("file size limit", ["/bin/bash", "-c", 'ulimit -f 0 && exec "$0"'], errno.EFBIG),
        ]
        for what, prefix, error in cases:
            with self.subTest(what):
                pane = self.pane()
                old = record((b"C:\\KEEP.LOG", b"", b"", b"Keep Me"))
                self.write_config(pane, old)
                if error == errno.EACCES:
                    os.chmod(pane.dir, 0o755)
                    os.chmod(self.config(pane), 0o644)
                    os.chmod(self.settings_dir(pane), 0o755 if os.geteuid() == 0 else 0o555)
                    self.addCleanup(os.chmod, self.settings_dir(pane), 0o755)
                self.start_editor(pane, prefix)
                pane.wait_for("BBS name: Keep Me")
                pane.send("Down", "Down", "Down", "Enter")
                pane.wait_for(FRAME + "BBS name:")
                pane.tmux("send-keys", "-t", "e2e", "-l", "Lost")
                pane.send("Enter")
                pane.wait_for("BBS name: Lost")
                pane.send("Down", "Down", "Enter")

                self.assertEqual(pane.wait_exit(), 2)
                pane.assert_normal_screen()
                # The message on the normal screen, its wrapped lines joined.
                shown = pane.tmux("capture-pane", "-p", "-J", "-t", "e2e")
                self.assertIn(self.config(pane), shown)
                self.assertIn(os.strerror(error), shown)
                self.assertEqual(self.read_config(pane), old)
                self.assertEqual(self.leftovers(pane), [])

if __name__ == "__main__":
    EDITOR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
