#!/usr/bin/env python3
"""Real terminal emulators judge the picture: `make real-terminals`, a step of `.ci/run`.

    real_terminals.py [--build DIR] [--log-dir DIR] [--only NAME]... [--keep]

Runs xterm, rxvt-unicode, st and mlterm under Xvfb, and kitty and alacritty where they start
with software rendering (the output says which did not, and why), then xterm again with
TERM=vt100 and with tmux inside it (tmux.conf), tmux in rxvt-unicode and st (and the keys of tmux
in mlterm, and of tmux in rxvt-unicode without tmux.conf's keypad lines), the routes whose TERM
claims what the terminal behind it lacks (mosh on the loopback through mosh.sh, tmux saying
xterm-256color with TMUX unset, GNU screen with TERM=screen, with -T xterm-256color and inside
tmux, screenrc), and konsole, xfce4-terminal, qterminal, zutty and cool-retro-term where they
start, each in an 80 x 25 window with DejaVu Sans Mono,
a private HOME and C.UTF-8, and walks the editor, the toolkit demo and the key viewer (from
--build, default build-release) through their steps: the first frame, the bar moved, a prompt
opened and closed, a confirm box, a pick list opened and scrolled, a message box, and the key
viewer's history scrolling as keys are typed one by one.

The picture: the program runs in the terminal under inside.py's pseudo-terminal tee, which keeps
every byte it writes. At each step, once the window has settled (the bytes stopped and two
screenshots in a row are equal) and then drawn whole (Display.refresh), the window is shot; the
bytes so far are played into libvterm (through ctypes) for the cells they mean, and a second
window of the same terminal, with the same options on a second X server, paints those cells
plainly: clear, then each row from its first column with colours and characters only (no
repeats, erases, scroll regions or relative moves), then the cursor. The two shots must be equal
pixel for pixel, so the terminal itself is the judge: a sequence it does not do as libvterm does
shows as a difference. On a difference both shots and a diff image are kept in the log folder
(default DIR/real-terminals), named after the terminal and the step; --keep keeps the shots of
every step. --only runs the terminals named.

What the program received: keypad keys are sent as the X server's keycodes with NumLock off and
on, and the key viewer must show for each what the main key (or digit) gives; a selection of
"pasted", a line break and "line" is pasted with the middle button into the key viewer (where it
must press no key) and into the editor's Log File prompt (where, saved, the file must hold
"pastedline"); then "one", the end-of-paste marker ESC [ 201 ~, a carriage return and "two" into
the prompt, which must stay open and keep the printable text of what the terminal sent.

Known faults are rows of EXPECTED_FAILURES, with their reason: such a check passes the step by
failing, and fails it by passing, so the row is removed with the fault. Any other failure, and
a terminal other than kitty and alacritty that does not start, fails the step. The step ends
with one line per terminal and check.

The parts: harness.py (the libvterm screen, the X displays and the terminal windows), checks.py
(what is done and compared on each terminal) and this file, the terminal list with its known
faults and the step's verdict.
"""

import argparse
import base64
import fnmatch
import os
import shutil
import struct
import sys
import time

from checks import Run
from harness import FONT, HERE, Display, Failed, Terminal

# The faults known today: the terminal, the checks it fails (a shell pattern over the names the
# step prints) and why, and where given, a pattern over how it fails (what the step prints after
# "differs:"), so that another failure of the same check fails the step. Every check a row matches
# is expected to fail; one that passes fails the step until the row is removed or narrowed, and a
# row that matches no check fails it too.
EXPECTED_FAILURES = [
    ("alacritty", "walk_key_viewer",
     "while the program has the mouse, alacritty pastes nothing with Shift and the middle button "
     "(its selection does take Shift); --no-mouse gives the middle button back"),
    ("alacritty", "paste_into_prompt", "as for the key viewer"),
    ("mosh in xterm", "demo/first-frame",
     "in the program's window one pixel column of one cell of the shaded desk (column 36, row 18) "
     "is drawn as where two runs of text meet, after the window was drawn whole; libvterm's cells "
     "of the program's bytes are the plain drawing's, and mosh-client sends the frame as one "
     "write of 5814 bytes whose 4096th byte ends inside that cell's character, the cursor there; "
     "at the next picture, that row untouched, the cell is drawn as the rest (a drawing left in "
     "xterm's window, not what its cells hold); the same bytes replayed into xterm, whole or cut "
     "there, draw the plain picture",
     "14 pixels differ in x 318-318, y 328-344; *"),
    ("tmux in rxvt-unicode, keypad as tmux sets it", "keypad/navigation",
     "tmux sets the application keypad of the terminal outside itself (its smkx), where "
     "rxvt-unicode, st and mlterm send the digit codes for the keypad's arrows, and passes them "
     "on as digits whatever keypad the program asks for; tmux.conf's terminal-overrides lines "
     "mend it"),
]

XTERM = ["xterm", "-fa", FONT, "-fs", "11", "-geometry", "80x25+0+0", "+sb",
         "-xrm", "*cursorBlink: false", "-e"]
URXVT = ["urxvt", "-pe", "default,-confirm-paste", "-fn", "xft:%s:size=11" % FONT,
         "-geometry", "80x25+0+0", "+sb", "-e"]
ST = ["st", "-f", FONT + ":size=11", "-g", "80x25+0+0", "-e"]
MLTERM = ["mlterm", "-g", "80x25+0+0", "-e"]
# tmux without its status line, so that the window keeps 25 rows; {socket} is the window's own.
TMUX = ["tmux", "-L", "{socket}", "-f", os.path.join(HERE, "tmux.conf"), "new-session"]
# tmux leaving the keypad of the terminal outside as it sets it, without tmux.conf's lines for it.
TMUX_KEYPAD_AS_SET = ["tmux", "-L", "{socket}", "-f",
                      os.path.join(HERE, "tmux-keypad-as-set.conf"), "new-session"]
# tmux saying xterm-256color, as a common setting has it, and TMUX gone, as after ssh, sudo or su.
TMUX_AS_XTERM = ["tmux", "-L", "{socket}", "-f", os.path.join(HERE, "tmux-xterm.conf"),
                 "new-session", "env", "-u", "TMUX"]
SCREEN = ["screen", "-c", os.path.join(HERE, "screenrc")]
MOSH = [os.path.join(HERE, "mosh.sh")]
SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1"}

# The editor sets the title where there is a stack of titles to give it back from (not
# rxvt-unicode, st or tmux) and the entry has tsl and fsl (xterm, not under TERM=vt100).
TERMINALS = [
    Terminal("xterm", XTERM, titled=True),
    Terminal("rxvt-unicode", URXVT),
    Terminal("st", ST),
    Terminal("mlterm", MLTERM),
    Terminal("kitty", ["kitty", "--config", "NONE", "-o", "font_family=" + FONT,
                       "-o", "font_size=11", "-o", "initial_window_width=80c",
                       "-o", "initial_window_height=25c", "-o", "remember_window_size=no",
                       "-o", "cursor_blink_interval=0", "-o", "enable_audio_bell=no"],
             required=False, env=SOFTWARE_GL, titled=True),
    Terminal("alacritty", ["alacritty", "--config-file", "/dev/null", "-o",
                           "window.dimensions.columns=80", "window.dimensions.lines=25",
                           "font.normal.family=" + FONT, "font.size=11",
                           "cursor.blink_interval=0", "-e"],
             required=False, env=SOFTWARE_GL, titled=True),
    # An entry without a mouse.
    Terminal("xterm TERM=vt100", XTERM, between=["env", "TERM=vt100"], mouse=False),
    Terminal("tmux in xterm", XTERM, between=TMUX),
    # Inside tmux the terminal outside is unknown: these send digit codes for the keypad's arrows
    # in the application keypad mode, which tmux sets on them unless tmux.conf's lines say not to
    # (the operator's setting, in the manual); the keys once more without them.
    Terminal("tmux in rxvt-unicode", URXVT, between=TMUX),
    Terminal("tmux in st", ST, between=TMUX),
    Terminal("tmux in mlterm", MLTERM, between=TMUX, walks=("walk_key_viewer",)),
    Terminal("tmux in rxvt-unicode, keypad as tmux sets it", URXVT, between=TMUX_KEYPAD_AS_SET,
             walks=("walk_key_viewer",)),
    # Routes whose TERM claims what the terminal behind it lacks, or names no terminal at all.
    Terminal("mosh in xterm", XTERM, between=MOSH),
    Terminal("tmux as xterm-256color", XTERM, between=TMUX_AS_XTERM),
    # GNU screen holds a lone Esc while the mouse is reported: the program leaves it the mouse.
    Terminal("screen in xterm", XTERM, between=SCREEN + ["-T", "screen"], mouse=False),
    Terminal("screen as xterm-256color", XTERM, between=SCREEN + ["-T", "xterm-256color"],
             mouse=False),
    Terminal("screen in tmux", XTERM, between=TMUX + SCREEN + ["-T", "screen"], mouse=False),
    # Terminals that say xterm-256color and are not xterm. konsole shows its own title (the
    # profile's tab title).
    Terminal("konsole", ["konsole", "--nofork", "--hide-menubar", "--hide-tabbar",
                         "-p", "TerminalColumns=80", "-p", "TerminalRows=25",
                         "-p", "ShowTerminalSizeHint=false", "-p", "ScrollBarPosition=2",
                         "-p", "Font=%s,11" % FONT, "-e"],
             required=False),
    Terminal("xfce4-terminal", ["xfce4-terminal", "--disable-server", "--geometry", "80x25+0+0",
                                "--hide-menubar", "--hide-toolbar", "--hide-scrollbar",
                                "--font", FONT + " 11", "-x"], required=False, titled=True),
    Terminal("qterminal", ["qterminal", "-e"], required=False),
    Terminal("zutty", ["zutty", "-geometry", "80x25", "-font", "DejaVuSansMono", "-fontsize",
                       "11", "-e"], required=False,
             keypad="zutty sends the digits for the keypad's Home, arrows, End, PgUp and PgDn "
                    "with NumLock off in either keypad mode, and here now and then drops the key "
                    "after one of them"),
    Terminal("cool-retro-term", ["cool-retro-term", "-e"], required=False, env=SOFTWARE_GL),
]


def hidden_toolbars(*names):
    """A Qt main window's saved state (QMainWindow::saveState) that holds only the toolbars
    `names`, all hidden, in one line at the top."""
    bars = b""
    for name in names:
        text = name.encode("utf-16-be")
        # The name, then: not shown, its place in the line, no size, not floating.
        bars += struct.pack(">I", len(text)) + text + b"\0" + struct.pack(">iiii", 0, -1, 0, 0)
    # A marker and version 0, then the toolbars' part: one line, at the top, of len(names).
    state = struct.pack(">IIBIII", 0xFF, 0, 0xFC, 1, 2, len(names)) + bars
    return base64.b64encode(state).decode()


def expected(terminal, check, detail=None):
    """Why `check` is known to fail on `terminal` (with `detail`, the way it failed); None where
    it is not."""
    for name, pattern, why, *how in EXPECTED_FAILURES:
        if fnmatch.fnmatchcase(terminal, name) and fnmatch.fnmatchcase(check, pattern):
            if detail is not None and how and not fnmatch.fnmatchcase(detail, how[0]):
                return None
            return why
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-release")
    parser.add_argument("--log-dir")
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    log_dir = os.path.abspath(args.log_dir or os.path.join(build, "real-terminals"))
    shutil.rmtree(log_dir, ignore_errors=True)
    os.makedirs(log_dir)
    home = os.path.join(log_dir, "home")
    runtime = os.path.join(log_dir, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    mlterm = os.path.join(home, ".mlterm")
    os.makedirs(mlterm)
    with open(os.path.join(mlterm, "main"), "w") as f:
        f.write("type = xft\nfontsize = 15\nuse_scrollbar = false\ncursor_blink = false\n")
    with open(os.path.join(mlterm, "aafont"), "w") as f:
        f.write("DEFAULT = %s\nISO10646_UCS4_1 = %s\n" % (FONT, FONT))
    # konsole without its toolbars (it has no option for them: the window's saved state, in
    # which they are hidden) and, on its command line, without the scroll bar, so that its cells
    # fill the window as the clicks expect.
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "konsolerc"), "w") as f:
        f.write("[MainWindow]\nState=%s\n" % hidden_toolbars("mainToolBar", "sessionToolbar"))
    # qterminal's window: it has no option for its size, which without a window manager stays at
    # a default of its own; fixed here in pixels, for the font's cells, no menu, tab bar, scroll
    # bar or margin.
    qterminal = os.path.join(home, ".config", "qterminal.org")
    os.makedirs(qterminal)
    with open(os.path.join(qterminal, "qterminal.ini"), "w") as f:
        f.write("[General]\nfontFamily=%s\nfontSize=11\nMenuVisible=false\n"
                "HideTabBarWithOneTab=true\nScrollbarPosition=0\nTerminalMargin=0\n"
                "Borderless=true\nSaveSizeOnExit=false\nSavePosOnExit=false\n"
                "[MainWindow]\nfixedSize=@Size(726 454)\npos=@Point(0 0)\n" % FONT)
    # xfce4-terminal asks in a dialog before it pastes more than one line or a control character.
    xfce4 = os.path.join(home, ".config", "xfce4", "terminal")
    os.makedirs(xfce4)
    with open(os.path.join(xfce4, "terminalrc"), "w") as f:
        f.write("[Configuration]\nMiscShowUnsafePasteDialog=FALSE\n")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "TMUX_TMPDIR": runtime,
           "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    for program in ("tarnwick-config", "toolkit-demo", "key-viewer"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("real-terminals: no %s in %s" % (program, build))

    started = time.monotonic()
    displays = (Display(), Display())
    problems = []
    outcome = []
    try:
        for terminal in TERMINALS:
            name, required = terminal.name, terminal.required
            if args.only and name not in args.only:
                continue
            run = Run(terminal, displays, env, build, log_dir, args.keep)
            try:
                run.all()
            except Failed as failure:
                message = str(failure)
                print(message, flush=True)
                if required:
                    problems.append(message)
                else:
                    outcome.append((name, "(not run)", "skipped", message.splitlines()[0]))
                continue
            for check, passed, detail in run.results:
                why = expected(name, check, None if passed else detail)
                if passed and why:
                    outcome.append((name, check, "UNEXPECTED PASS",
                                    "remove its row of EXPECTED_FAILURES (%s)" % why))
                    problems.append("%s %s passes" % (name, check))
                elif passed:
                    outcome.append((name, check, "pass", ""))
                elif why:
                    outcome.append((name, check, "expected failure", "%s [%s]" % (why, detail)))
                else:
                    outcome.append((name, check, "FAIL", detail))
                    problems.append("%s %s: %s" % (name, check, detail))
            unused = [pattern for n, pattern, *_ in EXPECTED_FAILURES
                      if fnmatch.fnmatchcase(name, n) and not any(
                fnmatch.fnmatchcase(check, pattern) for check, _, _ in run.results)]
            for pattern in unused:
                problems.append("%s: the row %r matches no check" % (name, pattern))
    finally:
        for display in displays:
            display.close()

    print("\n== real terminals (%.0f s)" % (time.monotonic() - started))
    for name, check, verdict, detail in outcome:
        print("%-13s %-28s %-17s %s" % (name, check, verdict, detail))
    if problems:
        print("\nreal-terminals: %d problem(s):" % len(problems))
        for problem in problems:
            print("  " + problem)
        return 1
    print("real-terminals: every check as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
