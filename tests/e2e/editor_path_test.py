"""The editor on a real terminal (tmux), opened on a path given on its command line: the settings
shown are that file's (found in a directory with letter case aside), a file that is not there yet
is said to be new, and "Exit and save" writes that file and no other, wherever TARNWICK points. Usage: editor_path_test.py EDITOR [unittest args]."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Pane  # noqa: E402

EDITOR = None
FRAME = "\u2502"  # the prompt's label starts right after its frame line


def record(texts=(b"", b"", b"", b""), log_format=1):
    fields = b"".join(text.ljust(45, b"\0") for text in texts)
    return struct.pack("<h", 1) + b"TW" + fields + struct.pack("<h", log_format)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class PathArgument(unittest.TestCase):
    def pane(self):
        """A pane whose TARNWICK names another directory, with a file that must stay as it is."""
        pane = Pane()
        self.addCleanup(pane.close)
        elsewhere = os.path.join(pane.dir, "elsewhere", "TARNWICK.CFG")
        decoy = record((b"", b"", b"", b"Not This One"))
        write(elsewhere, decoy)
        self.addCleanup(lambda: self.assertEqual(read(elsewhere), decoy))
        return pane

    def edit_bbs_name(self, pane, argument, shown_before, new_name):
        """Starts the editor on `argument`, sees `shown_before`, sets the BBS name and saves."""
        pane.start([EDITOR, argument],
                   env={"TARNWICK": os.path.join(pane.dir, "elsewhere")})
        pane.wait_for("Tarnwick Config 1.1")
        pane.wait_for(shown_before)
        pane.send("Down", "Down", "Down", "Enter")
        pane.wait_for(FRAME + "BBS name:")
        pane.tmux("send-keys", "-t", "e2e", "-l", new_name)
        pane.send("Enter")
        pane.wait_for("BBS name: " + new_name)
        pane.send("Down", "Down", "Enter")
        self.assertEqual(pane.wait_exit(), 0)
        pane.assert_restored()

    def test_a_file_of_any_name_is_edited_and_saved_in_place(self):
        pane = self.pane()
        path = os.path.join(pane.dir, "bbs", "tarnwick.cfg")
        write(path, record((b"C:\\WC\\ACTIVITY.LOG", b"", b"", b"Old Name"), log_format=2))
        self.edit_bbs_name(pane, path, "Log File: C:\\WC\\ACTIVITY.LOG", "New Name")
        self.assertEqual(read(path),
                         record((b"C:\\WC\\ACTIVITY.LOG", b"", b"", b"New Name"), log_format=2))
        self.assertEqual(os.listdir(os.path.dirname(path)), ["tarnwick.cfg"])
        self.assertNotIn("TARNWICK.CFG", os.listdir(pane.dir))

    def test_a_directory_without_the_file_gets_its_tarnwick_cfg(self):
        pane = self.pane()
        directory = os.path.join(pane.dir, "node2")
        os.makedirs(directory)
        self.edit_bbs_name(pane, "node2", "node2/TARNWICK.CFG does not exist yet: Exit and save "
                           "will create it", "Node 2")
        self.assertEqual(read(os.path.join(directory, "TARNWICK.CFG")),
                         record((b"", b"", b"", b"Node 2")))

    def test_a_new_cfg_file_is_said_to_be_new_and_made_by_the_save(self):
        pane = self.pane()
        self.edit_bbs_name(pane, "node3.cfg", "node3.cfg does not exist yet: Exit and save will "
                           "create it", "Node 3")
        self.assertEqual(read(os.path.join(pane.dir, "node3.cfg")),
                         record((b"", b"", b"", b"Node 3")))

    def test_a_directory_with_the_file_in_other_letter_case_edits_it(self):
        pane = self.pane()
        path = os.path.join(pane.dir, "node4", "Tarnwick.Cfg")
        write(path, record((b"", b"", b"", b"Old")))
        self.edit_bbs_name(pane, "node4", "BBS name: Old", "Node 4")
        self.assertEqual(read(path), record((b"", b"", b"", b"Node 4")))
        self.assertEqual(os.listdir(os.path.dirname(path)), ["Tarnwick.Cfg"])


if __name__ == "__main__":
    EDITOR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
