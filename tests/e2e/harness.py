"""End-to-end harness: runs a program on a real terminal emulator (tmux) and checks the terminal.

Each Pane is its own tmux server on a private socket (-L, -f /dev/null), one 80 x 25 window, in a
temporary directory, with an explicit TERM and LC_ALL: nothing depends on the machine's terminal,
locale or current directory, and no terminal is needed on stdin. Waits poll with a timeout.

    from harness import Pane
    with Pane(term="tmux-256color", lang="C.UTF-8") as pane:
        pane.start([program], env={"TARNWICK": pane.dir})
        pane.wait_for("Key codes")          # text anywhere on the screen
        pane.send("Up")                     # tmux key names: Up, F1, BSpace, C-c, Escape...
        pane.send_hex("1b", "5b", "41")     # raw bytes
        lines = pane.text()                 # the screen as lines; pane.styled() keeps colours
        assert pane.wait_exit() == 0        # the program's exit status (128 + n: signal n)
        pane.assert_restored()              # stty, screen and cursor as before the start

A program stopped by Ctrl+Z: pane.wait_stopped(), then pane.resume() runs `fg`.
pane.kill(signal.SIGTERM) signals the program.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

import skip_reasons

skip_reasons.say_why()  # a skipped case says why

DEFAULT_TIMEOUT = 10.0

MARK = "E2E-START"

# Job control on, so Ctrl+Z stops only the program; a trap (not an ignore, which the program
# would inherit) so a program dying of Ctrl+C does not take the wrapper with it.
_WRAPPER = r"""
set -m
trap : INT QUIT
dir=$1; shift
stty -g > "$dir/stty.before"
printf '%s\n' "$E2E_MARK"
"$@"
status=$?
while [ -n "$(jobs -s)" ]; do
    stty -g > "$dir/stty.stopped"
    : > "$dir/stopped"
    while [ ! -e "$dir/resume" ]; do sleep 0.02; done
    rm -f "$dir/resume" "$dir/stopped"
    fg > /dev/null
    status=$?
done
stty -g > "$dir/stty.after"
echo "$status" > "$dir/status.tmp" && mv "$dir/status.tmp" "$dir/status"
exec sleep 100000
"""


_DEC_GLYPHS = dict(zip("`afgjklmnqtuvwxyz{|}~", "\u25c6\u2592\u00b0\u00b1\u2518\u2510\u250c"
                                                  "\u2514\u253c\u2500\u251c\u2524\u2534\u252c"
                                                  "\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7"))
_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\\\)|[ -/]*[0-~])")


def _shown_text(screen):
    """What `capture-pane -e` reports as the characters it shows, trailing blanks cut."""
    text = []
    dec = False
    for part in re.split(r"(\x0e|\x0f)", _ESCAPE.sub("", screen)):
        if part in ("\x0e", "\x0f"):
            dec = part == "\x0e"
        else:
            text.append("".join(_DEC_GLYPHS.get(c, c) for c in part) if dec else part)
    return "\n".join(line.rstrip(" ") for line in "".join(text).split("\n"))


class Pane:
    def __init__(self, term="tmux-256color", lang="C.UTF-8", columns=80, rows=25):
        self.term = term
        self.lang = lang
        self.columns = columns
        self.rows = rows
        self.dir = tempfile.mkdtemp(prefix="e2e-")
        self.socket = "e2e-%d-%s" % (os.getpid(), os.path.basename(self.dir))
        self.started = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.started:
            subprocess.run(self._tmux("kill-server"), capture_output=True)
            self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)

    def _tmux(self, *args):
        return ["tmux", "-L", self.socket, "-f", "/dev/null", *args]

    def tmux(self, *args):
        """Runs a tmux command against this pane's server; returns its stdout. SHELL is the
        shell tmux runs the pane's command with, bash, which runs it in its own place (so the
        pane's process is the wrapper): without it tmux takes the user's login shell, which for a
        system account (nobody) is nologin."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm",
               "LC_ALL": "C.UTF-8", "HOME": self.dir, "SHELL": "/bin/bash"}
        result = subprocess.run(self._tmux(*args), capture_output=True, text=True, env=env,
                                check=True)
        return result.stdout

    def start(self, argv, env=None):
        """Starts argv in the pane with only TERM, LC_ALL, PATH, HOME and `env` set."""
        wrapper = os.path.join(self.dir, "run.sh")
        with open(wrapper, "w") as f:
            f.write(_WRAPPER)
        # TMUX as tmux sets it for the programs in its panes: whatever TERM says, the terminal
        # is tmux.
        variables = {"PATH": "/usr/bin:/bin", "HOME": self.dir, "TERM": self.term,
                     "LC_ALL": self.lang, "E2E_MARK": MARK,
                     "TMUX": "/tmp/tmux-e2e/%s,0,0" % self.socket}
        variables.update(env or {})
        command = ["env", "-i"] + ["%s=%s" % kv for kv in variables.items()]
        command += ["/bin/bash", wrapper, self.dir] + list(argv)
        self.tmux("new-session", "-d", "-x", str(self.columns), "-y", str(self.rows),
                  "-s", "e2e", "-c", self.dir, " ".join(_quote(a) for a in command))
        self.started = True
        self.tmux("set-option", "-g", "status", "off")
        self.wait_until(lambda: os.path.exists(os.path.join(self.dir, "stty.before")),
                        "the program to start")

    def program_pid(self):
        """The process the pane's wrapper runs (its only child)."""
        shell = self.state("pane_pid")
        with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
            return int(f.read().split()[0])

    def kill(self, sig):
        os.kill(self.program_pid(), sig)

    def send(self, *keys):
        """Sends tmux key names in one command (so they arrive in one read)."""
        self.tmux("send-keys", "-t", "e2e", *keys)

    def send_hex(self, *hex_bytes):
        self.tmux("send-keys", "-t", "e2e", "-H", *hex_bytes)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "e2e", "-x", str(columns), "-y", str(rows))

    def text(self):
        """The screen, one string per row, trailing blanks cut; cells drawn in the DEC
        line-drawing set (which tmux reports as their letters between SO and SI) as the glyphs
        they show."""
        return _shown_text(self.tmux("capture-pane", "-p", "-e", "-t", "e2e")).split("\n")[:-1]

    def styled(self):
        """The screen with its SGR sequences, as tmux reports them."""
        return self.tmux("capture-pane", "-p", "-e", "-t", "e2e")

    def state(self, name):
        """A tmux format of the pane, e.g. alternate_on, cursor_flag, cursor_x."""
        return self.tmux("display-message", "-p", "-t", "e2e", "#{%s}" % name).strip()

    def wait_until(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen:\n%s"
                                     % (what, "\n".join(self.text())))
            time.sleep(0.02)

    def wait_for(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until `text` is on the screen; returns the screen."""
        self.wait_until(lambda: any(text in line for line in self.text()), repr(text), timeout)
        return self.text()

    def wait_gone(self, text, timeout=DEFAULT_TIMEOUT):
        self.wait_until(lambda: not any(text in line for line in self.text()),
                        "%r to go" % text, timeout)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        path = os.path.join(self.dir, "status")
        self.wait_until(lambda: os.path.exists(path), "the program to end", timeout)
        with open(path) as f:
            return int(f.read())

    def wait_stopped(self, timeout=DEFAULT_TIMEOUT):
        self.wait_until(lambda: os.path.exists(os.path.join(self.dir, "stopped")),
                        "the program to stop", timeout)

    def resume(self):
        open(os.path.join(self.dir, "resume"), "w").close()
        self.wait_until(lambda: not os.path.exists(os.path.join(self.dir, "stopped")),
                        "the program to resume")

    def stty(self, when):
        """The terminal modes (stty -g) saved `when`: before, after or stopped."""
        with open(os.path.join(self.dir, "stty." + when)) as f:
            return f.read().strip()

    def assert_normal_screen(self, modes_from="after"):
        """The terminal is out of the program's hands: modes as at the start, normal screen,
        cursor shown."""
        problems = []
        if self.stty(modes_from) != self.stty("before"):
            problems.append("stty %s: %s, before: %s" % (modes_from, self.stty(modes_from),
                                                         self.stty("before")))
        if self.state("alternate_on") != "0":
            problems.append("still on the alternate screen")
        if self.state("cursor_flag") != "1":
            problems.append("cursor hidden")
        if self.state("wrap_flag") != "1":
            problems.append("autowrap off")
        if problems:
            raise AssertionError("; ".join(problems) + "\nscreen:\n" + "\n".join(self.text()))

    def assert_restored(self):
        """As assert_normal_screen, and the screen and cursor as they were at the start: the
        start mark on the first row, nothing else, the cursor below it."""
        self.assert_normal_screen()
        lines = [line.rstrip() for line in self.text()]
        if lines[0] != MARK or any(lines[1:]):
            raise AssertionError("screen not given back:\n" + "\n".join(lines))
        position = (self.state("cursor_x"), self.state("cursor_y"))
        if position != ("0", "1"):
            raise AssertionError("cursor at %s, not where it stood (0, 1)" % (position,))


def _quote(arg):
    if arg and all(c.isalnum() or c in "-_./=:,+" for c in arg):
        return arg
    return "'" + arg.replace("'", "'\\''") + "'"
