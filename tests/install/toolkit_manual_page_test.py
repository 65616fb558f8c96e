"""The toolkit's manual page against its header: every function, class and record that
toolkit/toolkit.h declares is named in bold in docs/tarnwick-toolkit.3, so a call added to the
interface without a word in the reference fails here; and groff reads the page without a warning.

    toolkit_manual_page_test.py TOOLKIT_H MANUAL_PAGE
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import skip_reasons  # noqa: E402

skip_reasons.say_why()  # a skipped case says why

HEADER = None
PAGE = None

# A declaration at namespace level: `[[nodiscard]] const char* name(`, `class Name`.
_FUNCTION = re.compile(r"^(?:\[\[nodiscard\]\]\s+)?(?:[\w:<>]+[\s*&]+)+(\w+)\(")
_RECORD = re.compile(r"^(?:class|struct)\s+(\w+)")


def declared(header):
    names = set()
    for line in header.splitlines():
        found = _FUNCTION.match(line) or _RECORD.match(line)
        if found:
            names.add(found.group(1))
    return names


def in_bold(page, name):
    """`name` set in bold: on a .B, .BR, .BI, .RB or .IB line, or between \\fB and \\fP."""
    word = r"\b%s\b" % re.escape(name)
    return bool(re.search(r"^\.(?:B|BR|BI|RB|IB)\s.*" + word, page, re.M) or
                re.search(r"\\fB[^\\]*" + word, page))


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(HEADER, encoding="utf-8") as f:
            cls.header = f.read()
        with open(PAGE, encoding="utf-8") as f:
            cls.page = f.read()

    def test_every_declaration_is_named(self):
        names = declared(self.header)
        # The parser must see the interface, or this test proves nothing.
        for known in ("open_window", "screen_error", "fill_schemes", "Menu", "MenuDef"):
            self.assertIn(known, names)
        missing = sorted(n for n in names if not in_bold(self.page, n))
        self.assertEqual(missing, [], "named in toolkit.h, not in the manual page")

    @unittest.skipUnless(shutil.which("groff"), "needs groff, to read the page")
    def test_groff_reads_it_without_a_warning(self):
        run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", PAGE],
                             capture_output=True, text=True, env={"LC_ALL": "C.UTF-8",
                                                                  "PATH": "/usr/bin:/bin"})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, "")


if __name__ == "__main__":
    HEADER, PAGE = sys.argv[1:3]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
