"""The README's toolkit examples, built and run as the README writes them.

Every ```cpp block of the README is a whole program whose first line names its file
(`// hello.cpp: ...`). Each is built with the README's own pkg-config command line (its file name
put in), against the installed toolkit, then run on tmux: what it shows must be in colours that
can be read (no text in its own background colour), and it must end as the README says.

    readme_examples.py README [--install-from CMAKE BUILD_DIR]

Without --install-from the toolkit is the one installed on the machine (the -dev package); with
it, BUILD_DIR's toolkit is installed into a temporary prefix first and found there alone.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Pane  # noqa: E402

README = None
INSTALL_FROM = None

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[ -/]*[0-~])")


def programs(readme):
    """The README's ```cpp blocks, as {file name: source}."""
    found = {}
    for block in re.findall(r"^```cpp\n(.*?)^```$", readme, re.M | re.S):
        name = re.match(r"// ([\w-]+\.cpp)", block)
        if not name:
            raise AssertionError("a ```cpp block of the README does not start with // NAME.cpp:\n"
                                 + block)
        found[name.group(1)] = block
    return found


def build_line(readme):
    """The README's command that builds hello.cpp with pkg-config."""
    for line in readme.splitlines():
        line = line.strip()
        if line.startswith("c++ ") and "pkg-config" in line and "hello.cpp" in line:
            return line
    raise AssertionError("the README has no `c++ ... hello.cpp ... pkg-config` line")


def colour_number(params, base, bright, extended):
    """The colour an SGR parameter list sets first, as a palette number, an RGB triple or
    "default"; None when it sets none. `params` is consumed as far as it is read."""
    p = params.pop(0)
    if base <= p <= base + 7:
        return p - base
    if bright <= p <= bright + 7:
        return p - bright + 8
    if p == extended and params:
        kind = params.pop(0)
        if kind == 5 and params:
            return params.pop(0)
        if kind == 2 and len(params) >= 3:
            rgb = tuple(params[:3])
            del params[:3]
            return rgb
    if p == base + 9:
        return "default"
    params.insert(0, p)
    return None


def cells(line):
    """The characters of one captured row, each with the foreground and background it shows in."""
    fg, bg, reverse = "default", "default", False
    out = []
    at = 0
    while at < len(line):
        sgr = _SGR.match(line, at)
        if sgr:
            params = [int(x) if x else 0 for x in re.split("[;:]", sgr.group(1))]
            while params:
                for setter in ("fg", "bg"):
                    value = colour_number(params, 30 if setter == "fg" else 40,
                                          90 if setter == "fg" else 100,
                                          38 if setter == "fg" else 48)
                    if value is not None:
                        if setter == "fg":
                            fg = value
                        else:
                            bg = value
                        break
                else:
                    p = params.pop(0)
                    if p == 0:
                        fg, bg, reverse = "default", "default", False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
            at = sgr.end()
            continue
        other = _OTHER_ESCAPE.match(line, at)
        if other:
            at = other.end()
            continue
        if line[at] not in "\x0e\x0f":
            out.append((line[at], bg if reverse else fg, fg if reverse else bg))
        at += 1
    return out


def assert_readable(test, pane, text):
    """`text` is on the screen, each of its characters in a foreground unlike its background.
    The terminal's default colours stand for the PC's light grey on black, as the program sends
    them, so black text on the default background counts as black on black."""
    for row in pane.styled().split("\n"):
        shown = cells(row)
        where = "".join(c for c, _, _ in shown).find(text)
        if where >= 0:
            for c, fg, bg in shown[where:where + len(text)]:
                fg = 7 if fg == "default" else fg
                bg = 0 if bg == "default" else bg
                test.assertNotEqual(fg, bg, "%r of %r drawn in colour %s on %s" % (c, text, fg, bg))
            return
    test.fail("%r is not on the screen:\n%s" % (text, "\n".join(pane.text())))


class ReadmeExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(README, encoding="utf-8") as f:
            readme = f.read()
        cls.sources = programs(readme)
        cls.work = tempfile.TemporaryDirectory()
        env = dict(os.environ)
        if INSTALL_FROM:
            cmake, build_dir = INSTALL_FROM
            prefix = os.path.join(cls.work.name, "prefix")
            subprocess.run([cmake, "--install", build_dir, "--prefix", prefix, "--component",
                            "toolkit"], check=True, stdout=subprocess.DEVNULL)
            pc = subprocess.run(["find", prefix, "-name", "tarnwick-toolkit.pc"], check=True,
                                capture_output=True, text=True).stdout.split()
            env["PKG_CONFIG_PATH"] = os.path.dirname(pc[0])
        line = build_line(readme)
        cls.built = {}
        for name, source in cls.sources.items():
            with open(os.path.join(cls.work.name, name), "w", encoding="utf-8") as f:
                f.write(source)
            stem = name[:-len(".cpp")]
            command = line.replace("hello", stem)
            print("$", command, flush=True)
            subprocess.run(["bash", "-c", command], cwd=cls.work.name, env=env, check=True)
            cls.built[name] = os.path.join(cls.work.name, stem)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_readme_has_the_examples_this_test_knows(self):
        self.assertEqual(sorted(self.sources), ["choose.cpp", "hello.cpp"])

    def test_hello_shows_its_status_line_in_colour_and_ends(self):
        with Pane() as pane:
            pane.start([self.built["hello.cpp"]])
            pane.wait_for("Working ...")
            assert_readable(self, pane, "Working ...")
            self.assertEqual(pane.wait_exit(timeout=15), 0)
            pane.assert_restored()

    def test_choose_shows_its_menu_and_message_in_colour(self):
        with Pane() as pane:
            pane.start([self.built["choose.cpp"]])
            pane.wait_for("Café")
            for text in ("Drinks", "Café", "Thé", "Wasser"):
                assert_readable(self, pane, text)
            pane.send("Enter")
            pane.wait_for("Café it is. Press a key.")
            assert_readable(self, pane, "Café it is. Press a key.")
            pane.send("x")
            self.assertEqual(pane.wait_exit(), 0)
            pane.assert_restored()

    def test_choose_without_a_terminal_says_so(self):
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        run = subprocess.run([self.built["choose.cpp"]], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, env=env, timeout=10,
                             start_new_session=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        self.assertIn("no terminal (TERM is not set)", run.stderr)


if __name__ == "__main__":
    README = sys.argv[1]
    rest = sys.argv[2:]
    if rest[:1] == ["--install-from"]:
        INSTALL_FROM = rest[1:3]
        rest = rest[3:]
    unittest.main(argv=[sys.argv[0], "-v"] + rest)
