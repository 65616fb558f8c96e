"""The editor on a real terminal (tmux): an edit session saves the bytes the DOS-era tools read, and
every way out leaves the file and the terminal sound. Usage: editor_test.py EDITOR [unittest args]."""

import errno
import os
import signal
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inode_flags  # noqa: E402
from harness import MARK, Pane  # noqa: E402

EDITOR = None
NOBODY = 65534
# Root may write any file: a test about an ordinary user's rights runs the editor as nobody.
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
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
        # "Bad configuration file" as it always was, then the file and the reason.
        for what, data, reason in (("version 2", record(version=2), "the version is 2, not 1"),
                                   ("lower-case signature", record(signature=b"tw"),
                                    "the signature is 'tw', not 'TW'"),
                                   ("empty", b"", "the file is too short: 0 bytes")):
            with self.subTest(what):
                pane = self.pane()
                self.write_config(pane, data)
                pane.start([EDITOR], env={"TARNWICK": self.settings_dir(pane)})
                self.assertEqual(pane.wait_exit(), 1)
                pane.assert_normal_screen()
                lines = pane.text()
                self.assertEqual(lines[:2], [MARK, "Bad configuration file"])
                # The second line, as the pane wraps it at its width.
                second = "".join(lines[2:lines.index("", 2)])
                path = os.path.join(self.settings_dir(pane), "TARNWICK.CFG")
                self.assertTrue(second.startswith("tarnwick-config: %s: Bad configuration file: %s"
                                                  % (path, reason)), second)
                self.assertEqual(self.read_config(pane), data)

    def edit_bbs_name(self, pane, text):
        """From the first entry of the main menu: BBS name set to `text`, the bar left on it."""
        pane.send("Down", "Down", "Down", "Enter")
        pane.wait_for(FRAME + "BBS name:")
        pane.tmux("send-keys", "-t", "e2e", "-l", text)
        pane.send("Enter")
        pane.wait_for("BBS name: " + text)

    def shown(self, pane):
        """The screen as one line of words: wrapped lines joined (tmux -J), box frames and runs
        of blanks taken out, so a message reads the same however it was broken into lines."""
        text = pane.tmux("capture-pane", "-p", "-J", "-t", "e2e")
        return " ".join(text.replace("\u2551", " ").split())

    def make_read_only_for_nobody(self, pane):
        """The settings directory and file root's, 0755 and 0644: as nobody the file can be read
        but the save cannot work. As root the test runs the editor as nobody for this."""
        os.chmod(pane.dir, 0o755)
        os.chmod(self.settings_dir(pane), 0o755 if os.geteuid() == 0 else 0o555)
        self.addCleanup(os.chmod, self.settings_dir(pane), 0o755)
        os.chmod(self.config(pane), 0o644 if os.geteuid() == 0 else 0o444)
        return AS_NOBODY if os.geteuid() == 0 else []

    def mark_append_only(self, pane):
        """The settings file marked append-only (chattr +a), which needs root and a file system
        with inode flags; skips the case elsewhere."""
        try:
            inode_flags.change(self.config(pane), add=inode_flags.APPEND_ONLY)
        except OSError as error:
            self.skipTest("marking a file append-only needs root and inode flags: %s" % error)
        self.addCleanup(inode_flags.change, self.config(pane), remove=inode_flags.APPEND_ONLY)
        return []

    def test_a_save_that_cannot_work_is_told_at_the_start_and_no_ends_with_status_2(self):
        # A file the editor may read but not write (as root: run it as nobody) and a file marked
        # append-only, told at once over the main menu; and a file size limit, which only the
        # save itself can find out.
        cases = [("read-only file and directory", self.make_read_only_for_nobody,
                  os.strerror(errno.EACCES)),
                 ("append-only file", self.mark_append_only,
                  "cannot rewrite a file marked append-only"),
                 ("file size limit", None, os.strerror(errno.EFBIG))]
        for what, prepare, reason in cases:
            with self.subTest(what):
                if what == "append-only file" and os.environ.get("TARNWICK_FALLBACKS_FORCED"):
                    continue  # the portable build does not read inode flags
                told_at_start = prepare is not None
                pane = self.pane()
                old = record((b"C:\\KEEP.LOG", b"", b"", b"Keep Me"))
                self.write_config(pane, old)
                if told_at_start:
                    prefix = prepare(pane)
                else:
                    prefix = ["/bin/bash", "-c", 'ulimit -f 0 && exec "$0"']
                pane.start(prefix + [EDITOR], env={"TARNWICK": self.settings_dir(pane)})
                if told_at_start:
                    pane.wait_for("The settings cannot be saved")
                    shown = self.shown(pane)
                    self.assertIn(self.config(pane), shown)
                    self.assertIn(reason, shown)
                    self.assertIn("Exit and save", shown)  # the menu behind the notice
                    pane.send("Space")
                    pane.wait_gone("The settings cannot be saved")
                pane.wait_for("BBS name: Keep Me")
                self.edit_bbs_name(pane, "Lost")
                pane.send("Down", "Down", "Enter")

                pane.wait_for("Cannot save the settings")
                self.assertIn(reason, self.shown(pane))
                pane.send("n")
                self.assertEqual(pane.wait_exit(), 2)
                pane.assert_normal_screen()
                # The message on the normal screen, its wrapped lines joined.
                shown = self.shown(pane)
                self.assertIn(self.config(pane), shown)
                self.assertIn(reason, shown)
                self.assertEqual(self.read_config(pane), old)
                self.assertEqual(self.leftovers(pane), [])

    def test_try_again_after_the_cause_was_fixed_saves_every_edit(self):
        pane = self.pane()
        old = record((b"C:\\KEEP.LOG", b"", b"", b"Old Name"))
        self.write_config(pane, old)
        prefix = self.make_read_only_for_nobody(pane)
        pane.start(prefix + [EDITOR], env={"TARNWICK": self.settings_dir(pane)})
        pane.wait_for("The settings cannot be saved")
        pane.send("Space")
        pane.wait_for("BBS name: Old Name")
        self.edit_bbs_name(pane, "Kept Edit")
        pane.send("Down", "Down", "Enter")
        pane.wait_for("Cannot save the settings")
        pane.send("y")  # not fixed yet: asked again
        pane.wait_for("Cannot save the settings")
        os.chmod(self.config(pane), 0o666)  # the operator fixes it from another terminal
        before = os.stat(self.config(pane))
        pane.send("y")

        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()
        self.assertEqual(self.read_config(pane),
                         record((b"C:\\KEEP.LOG", b"", b"", b"Kept Edit")))
        after = os.stat(self.config(pane))
        self.assertEqual((after.st_uid, after.st_gid, after.st_mode, after.st_nlink),
                         (before.st_uid, before.st_gid, before.st_mode, before.st_nlink))
        self.assertEqual(self.leftovers(pane), [])

    def test_a_file_changed_on_disk_is_not_overwritten_without_asking(self):
        pane = self.pane()
        self.write_config(pane, record(texts=(b"", b"", b"", b"First")))
        self.start_editor(pane)
        self.edit_bbs_name(pane, "Mine")
        theirs = record(texts=(b"C:\\THEIRS.LOG", b"", b"", b"Theirs"))
        with open(self.config(pane), "r+b") as f:  # another tool writes the file in place
            f.write(theirs)
        pane.send("Down", "Down", "Enter")

        pane.wait_for("The file changed on disk")
        self.assertIn(self.config(pane), self.shown(pane))
        pane.send("n")  # back to the menu, the edit kept, the other tool's file untouched
        pane.wait_gone("The file changed on disk")
        pane.wait_for("BBS name: Mine")
        self.assertEqual(self.read_config(pane), theirs)
        pane.send("Enter")  # the bar is still on "Exit and save"
        pane.wait_for("The file changed on disk")
        pane.send("y")

        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()
        self.assertEqual(self.read_config(pane), record(texts=(b"", b"", b"", b"Mine")))


if __name__ == "__main__":
    EDITOR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
