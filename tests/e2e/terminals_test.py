"""The editor and the toolkit demo on the terminals operators use, in tmux: blanks black wherever a
window was, no colour but reverse video, the keypad, pasted text, and the size notice.
Usage: terminals_test.py EDITOR TOOLKIT_DEMO [unittest args]."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Pane  # noqa: E402

EDITOR = None
DEMO = None
PROMPT = "Log file path:"
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
# capture-pane gives cells drawn from the DEC line set between SO and SI, as the set's letters.
DEC_LINES = {"j": "┘", "k": "┐", "l": "┌", "m": "└", "n": "┼", "q": "─", "t": "├", "u": "┤",
             "v": "┴", "w": "┬", "x": "│", "a": "▒"}


def styled_cells(pane):
    """The screen as rows of (character, (foreground, background, flags)), from capture-pane -e,
    whose SGR state and line set carry from one row to the next. Colours are SGR numbers (None:
    the terminal's default); flags the SGR numbers of bold, underline, blink and reverse in
    force."""
    fg, bg, flags = None, None, frozenset()
    lines = False
    rows = []
    for text in pane.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e").split("\n")[:-1]:
        row, i = [], 0
        while i < len(text):
            m = SGR.match(text, i)
            if not m:
                if text[i] in "\x0e\x0f":
                    lines = text[i] == "\x0e"
                else:
                    char = DEC_LINES.get(text[i], text[i]) if lines else text[i]
                    row.append((char, (fg, bg, flags)))
                i += 1
                continue
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))]
            j = 0
            while j < len(params):
                p = params[j]
                if p == 0:
                    fg, bg, flags = None, None, frozenset()
                elif p in (38, 48):
                    n = 3 if params[j + 1] == 5 else 5
                    value = tuple(params[j:j + n])
                    fg, bg = (value, bg) if p == 38 else (fg, value)
                    j += n - 1
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif p in (22, 24, 25, 27):
                    flags = flags - ({1, 2} if p == 22 else {p - 20})
                else:
                    flags = flags | {p}
                j += 1
            i = m.end()
        rows.append(row)
    return rows


def blank_look(cell):
    """What shows of a blank: its background and its flags (a blank shows no foreground)."""
    char, (fg, bg, flags) = cell
    return (bg, flags)


class Editor:
    def start(self, pane, env=None):
        settings = os.path.join(pane.dir, "settings")
        os.makedirs(settings, exist_ok=True)
        pane.start([EDITOR], env=dict(env or {}, TARNWICK=settings))
        pane.wait_for("Tarnwick Config 1.1")

    def leave(self, pane):
        """Down to "Exit and save" and Enter; the program's exit status."""
        pane.send(*(["Down"] * 5 + ["Enter"]))
        return pane.wait_exit()


class Backgrounds(unittest.TestCase, Editor):
    def test_blanks_a_window_gave_back_look_like_those_never_covered(self):
        # The prompt is wider than the main menu: on row 10 it covers blanks that the first frame
        # cleared (columns 12 to 25); columns 0 to 11 were never covered. Without background
        # erase (GNU screen's TERM) every blank is drawn; either way all of them are black.
        for term in ("tmux-256color", "screen", "xterm-256color"):
            with self.subTest(term=term), Pane(term=term) as pane:
                self.start(pane)
                pane.send("Enter")
                pane.wait_for(PROMPT)
                pane.send("Escape")
                pane.wait_gone(PROMPT)
                row = styled_cells(pane)[10]
                never = {blank_look(c) for c in row[0:12]}
                covered = {blank_look(c) for c in row[12:26]}
                self.assertEqual(never, {(40, frozenset())}, "never covered: %r" % never)
                self.assertEqual(covered, never)
                self.assertEqual(self.leave(pane), 0)
                pane.assert_restored()


class NoColour(unittest.TestCase, Editor):
    def test_the_bar_and_the_field_are_reverse_video_and_frames_plain(self):
        for term, env in (("xterm-256color", {"NO_COLOR": "1"}), ("vt100", {})):
            with self.subTest(term=term, env=env), Pane(term=term) as pane:
                self.start(pane, env)
                rows = styled_cells(pane)
                bar = [c for c in rows[9] if c[0] not in " │"]
                other = [c for c in rows[10] if c[0] not in " │"]
                frame = [c for c in rows[8] + rows[15] if c[0] in "┌┐└┘─"]
                self.assertTrue(bar and other and frame)
                self.assertTrue(all(7 in c[1][2] for c in bar), bar)
                self.assertFalse(any(7 in c[1][2] for c in other), other)
                self.assertFalse(any({4, 7} & c[1][2] for c in frame), "frames plain")
                self.assertTrue(all(c[1][0] is None and c[1][1] is None for c in other),
                                "no colour at all")

                pane.send("Enter")
                pane.wait_for(PROMPT)
                row = styled_cells(pane)[10]
                start = "".join(c[0] for c in row).index(PROMPT) + len(PROMPT) + 1
                field = row[start:start + 40]
                self.assertTrue(all(7 in c[1][2] for c in field), "the field shows: %r" % field)
                pane.send("Escape")
                pane.wait_gone(PROMPT)
                self.assertEqual(self.leave(pane), 0)

    def test_the_demo_boxes_stand_apart_from_the_menu(self):
        with Pane(term="xterm", lang="C.UTF-8") as pane:
            os.mkdir(os.path.join(pane.dir, "names"))
            pane.start([DEMO, "names"], env={"NO_COLOR": "1"})
            pane.wait_for("Toolkit tour")
            rows = styled_cells(pane)
            bar = [c for c in rows[4] if c[0].isalpha()]
            self.assertTrue(bar and all(7 in c[1][2] for c in bar), bar)
            pane.send("Enter")
            screen = pane.wait_for("do you like it? (Y/N)")
            y = next(i for i, line in enumerate(screen) if "do you like it" in line)
            row = styled_cells(pane)[y]
            start = "".join(c[0] for c in row).index("A centred")
            box = [c for c in row[start:] if c[0].isalpha()]
            self.assertTrue(all(7 in c[1][2] for c in box), "a box on green is reverse")
            pane.send("n")
            pane.wait_for("You answered No.")
            pane.send("Enter")
            pane.wait_gone("You answered No.")


class Keypad(unittest.TestCase, Editor):
    def test_keypad_enter_chooses_and_digits_type_digits(self):
        # Inside a multiplexer the terminal outside is unknown: the keypad stays numeric, and
        # tmux's LF for keypad Enter is Enter.
        for term in ("tmux-256color", "screen", "xterm"):
            with self.subTest(term=term), Pane(term=term) as pane:
                self.start(pane)
                self.assertEqual(pane.state("keypad_flag"), "0")
                pane.send("KPEnter")
                pane.wait_for(PROMPT)
                pane.send("KP1", "KP2", "KP*", "KP-", "KP.")
                pane.wait_for(PROMPT + " 12*-.")
                pane.send("Escape")
                pane.wait_gone(PROMPT)
                self.assertEqual(self.leave(pane), 0)
                self.assertEqual(pane.state("keypad_flag"), "0")
                pane.assert_restored()

    def test_the_linux_console_keeps_the_numeric_keypad(self):
        with Pane(term="linux") as pane:
            self.start(pane)
            self.assertEqual(pane.state("keypad_flag"), "0")
            self.assertEqual(self.leave(pane), 0)


class Override(unittest.TestCase, Editor):
    def test_a_word_not_understood_is_said_before_drawing_and_the_rest_apply(self):
        with Pane(term="xterm-256color") as pane:
            self.start(pane, env={"TARNWICK_TERMINAL": "-keypad,+sparkle"})
            self.assertEqual(pane.state("keypad_flag"), "0", "-keypad applies")
            self.assertEqual(self.leave(pane), 0)
            screen = "\n".join(pane.text())
            self.assertIn('TARNWICK_TERMINAL: "sparkle" not understood', screen)
            self.assertIn("lf-enter", screen, "the words it knows")


class Paste(unittest.TestCase, Editor):
    def paste(self, pane, text):
        pane.tmux("set-buffer", "-b", "e2e", text)
        pane.tmux("paste-buffer", "-p", "-d", "-b", "e2e", "-t", "e2e")

    def test_a_paste_fills_the_prompt_and_presses_nothing(self):
        with Pane() as pane:
            self.start(pane)
            pane.send("Enter")
            pane.wait_for(PROMPT)
            self.paste(pane, "C:\\LOGS\r\nDAY.LOG\t\x1b[A!\n")
            pane.wait_for(PROMPT + " C:\\LOGSDAY.LOG!")
            time.sleep(0.2)  # had the paste pressed Enter, the prompt would be gone by now
            self.assertTrue(any(PROMPT in line for line in pane.text()))
            # The prompt's limit holds for pasted text as for typed text.
            self.paste(pane, "x" * 60)
            pane.wait_for(PROMPT + " C:\\LOGSDAY.LOG!" + "x" * 25 + " ")
            pane.send("Escape")
            pane.wait_gone(PROMPT)

            # Outside a prompt a paste does nothing, line breaks and all.
            before = pane.text()
            self.paste(pane, "\r\rabc\r")
            time.sleep(0.3)
            self.assertEqual(pane.text(), before)
            self.assertEqual(self.leave(pane), 0)
            pane.assert_restored()


class Narrow(unittest.TestCase, Editor):
    def test_the_size_notice_shows_whole_in_a_narrow_terminal(self):
        for columns, rows in ((40, 25), (20, 10)):
            with self.subTest(columns=columns, rows=rows), \
                    Pane(columns=columns, rows=rows) as pane:
                settings = os.path.join(pane.dir, "settings")
                os.makedirs(settings)
                pane.start([EDITOR], env={"TARNWICK": settings})
                shown = " ".join(line.strip() for line in pane.wait_for("too small"))
                self.assertIn("Terminal too small: needs 80 x 25, has %d x %d" % (columns, rows),
                              " ".join(shown.split()))
                pane.resize(80, 25)
                pane.wait_for("Tarnwick Config 1.1")
                self.assertEqual(self.leave(pane), 0)


if __name__ == "__main__":
    EDITOR = os.path.abspath(sys.argv.pop(1))
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
