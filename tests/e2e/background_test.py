"""The editor as a job of a shell with job control (bash -i on a pseudo-terminal): started in the
background it waits, stopped, to be brought to the front; stopped, it still ends on the signals
a shell sends (kill %1, kill -HUP %1, the terminal hung up) and `timeout` sends, with the terminal
given back. Usage: background_test.py EDITOR [unittest args]."""

import ctypes
import fcntl
import os
import pty
import re
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time
import unittest

import pty_output
from pty_output import MODES, PtyOutput
import skip_reasons

skip_reasons.say_why()  # a skipped case says why

EDITOR = None
TIMEOUT = 15.0
pty_output.TIMEOUT = TIMEOUT
TITLE = b"Tarnwick Config 1.1"
PR_SET_CHILD_SUBREAPER = 36

def process_state(pid):
    """The kernel's one-letter state of `pid` (T stopped, Z ended), None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


class Shell(PtyOutput):
    """An interactive bash with job control on a fresh pseudo-terminal of 80 x 25, in its own
    directory. The test types commands and reads everything written to the terminal."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="background-")
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LC_ALL": "C.UTF-8",
               "HOME": self.dir, "TARNWICK": self.dir, "PS1": "$ ", "PS2": "", "HISTFILE": "",
               "INPUTRC": os.path.join(self.dir, "inputrc")}
        with open(env["INPUTRC"], "w") as f:
            f.write("set enable-bracketed-paste off\n")  # the line editor's own modes stay out
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.dir)
                os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
            finally:
                os._exit(127)
        self.pid = pid
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.start_reading(master)
        self.settled("stty -g > stty.before")

    def settled(self, command, start=0):
        """Runs `command`, then waits for the shell to be back at its prompt."""
        self.run(command + '; echo "ready=$((6 * 7))"')
        self.wait_written(rb"ready=42", "the shell", start)

    def run(self, command):
        os.write(self.master, command.encode() + b"\n")

    def job_pid(self):
        """The pid of the shell's one child (the job)."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            with open("/proc/%d/task/%d/children" % (self.pid, self.pid)) as f:
                children = f.read().split()
            if len(children) == 1:
                return int(children[0])
            if time.monotonic() > deadline:
                raise AssertionError("the shell has children %r" % children)
            time.sleep(0.02)

    def hang_up(self):
        """Closes the terminal, as a terminal emulator's window closed: the kernel hangs up."""
        self.close_master()

    def stty(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read()

    def descendants(self, pid):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            return []
        return children + [d for c in children for d in self.descendants(c)]

    def close(self):
        # A job that failed to end is not left stopped behind the test.
        for pid in self.descendants(self.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        self.close_master()
        shutil.rmtree(self.dir, ignore_errors=True)


def wait_state(pid, states, what):
    deadline = time.monotonic() + TIMEOUT
    while process_state(pid) not in states:
        if time.monotonic() > deadline:
            raise AssertionError("%s: process %d is in state %r" % (what, pid, process_state(pid)))
        time.sleep(0.02)


def reap(pid):
    """Waits for `pid` to end; once its shell is gone it is this test's child (the test is the
    subreaper), whose status is returned; None where the shell reaped it."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                return status
        except ChildProcessError:
            if process_state(pid) is None:
                return None
        if time.monotonic() > deadline:
            raise AssertionError("process %d did not end: state %r" % (pid, process_state(pid)))
        time.sleep(0.02)


class Background(unittest.TestCase):
    def shell(self):
        shell = Shell()
        self.addCleanup(shell.close)
        return shell

    def assert_modes_off(self, output):
        for on, off in MODES:
            if on in output:
                self.assertGreater(output.rfind(off), output.rfind(on), "%r left on" % on)

    def test_timeout_from_a_script_ends_it_with_the_terminal_as_found(self):
        # timeout runs the program in a process group of its own: a background job. When its
        # time is up it sends SIGTERM, then SIGCONT, to that group.
        shell = self.shell()
        script = os.path.join(shell.dir, "script.sh")
        with open(script, "w") as f:
            f.write('stty -g > stty.inside\ntimeout 2 "$1"\nstatus=$?\nstty -g > stty.after\n'
                    'echo "status=$status"\n')
        shell.run("bash script.sh %s" % EDITOR)
        shell.wait_written(rb"status=124", "the timeout's status")
        self.assertEqual(shell.stty("stty.after"), shell.stty("stty.inside"))
        self.assertNotIn(TITLE, shell.written(), "nothing drawn from the background")

    def test_a_stopped_job_ends_on_the_signals_of_the_shell_and_the_terminal(self):
        ways = ["started in the background", "suspended by Ctrl+Z",
                "stopped by SIGSTOP while it has the terminal"]
        # bash's kill sends a stopped job SIGTERM or SIGHUP and then SIGCONT; a hang-up gives
        # the shell SIGHUP, which it sends on to its jobs with SIGCONT.
        endings = [("kill %1", signal.SIGTERM), ("kill -HUP %1", signal.SIGHUP),
                   ("the terminal hangs up", signal.SIGHUP)]
        for way in ways:
            for ending, sig in endings:
                with self.subTest(way=way, ending=ending):
                    self.stop_then_end(way, ending, sig)

    def stop_then_end(self, way, ending, sig):
        shell = Shell()
        try:
            if way == "started in the background":
                shell.run("%s &" % EDITOR)
            else:
                shell.run(EDITOR)
                shell.wait_written(re.escape(TITLE), "the first frame")
            pid = shell.job_pid()
            if way == "suspended by Ctrl+Z":
                shell.type(b"\x1a")
            elif way == "stopped by SIGSTOP while it has the terminal":
                os.kill(pid, signal.SIGSTOP)
            wait_state(pid, ("T",), "stopped")
            if way == "started in the background":
                self.assertNotIn(TITLE, shell.written(), "nothing drawn from the background")
            mark = len(shell.written())
            if ending == "the terminal hangs up":
                shell.hang_up()
                status = reap(pid)
                if status is not None:
                    self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig,
                                    "status %r" % status)
                return
            shell.run(ending)
            wait_state(pid, ("Z", None), "ended")
            shell.settled("stty -g > stty.after", mark)
            self.assertEqual(shell.stty("stty.after"), shell.stty("stty.before"))
            self.assert_modes_off(shell.written())
        finally:
            shell.close()

    def test_started_in_the_background_it_runs_once_brought_to_the_front(self):
        # The modes given back at the end are the ones the shell gave the job at fg, not the
        # ones its line editor had while the job waited.
        shell = self.shell()
        shell.run("%s &" % EDITOR)
        pid = shell.job_pid()
        wait_state(pid, ("T",), "stopped")
        shell.run("fg")
        shell.wait_written(re.escape(TITLE), "the first frame")
        mark = len(shell.written())
        shell.type(b"\x1b[B" * 5 + b"\r")  # Exit and save
        wait_state(pid, ("Z", None), "ended")
        shell.settled("stty -g > stty.after", mark)
        self.assertEqual(shell.stty("stty.after"), shell.stty("stty.before"))
        self.assert_modes_off(shell.written())
        self.assertTrue(os.path.exists(os.path.join(shell.dir, "TARNWICK.CFG")))

    def test_a_job_nothing_can_bring_to_the_front_ends_with_status_3(self):
        # Its parent gone, the job's process group is orphaned: the kernel stops it no more, and
        # no shell could continue it. It must end, not wait or spin.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        errors_read, errors_write = os.pipe()
        self.addCleanup(os.close, errors_read)
        pids_read, pids_write = os.pipe()
        self.addCleanup(os.close, pids_read)
        leader = os.fork()
        if leader == 0:  # the session leader, in the foreground, as a shell would be
            try:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                middle = os.fork()
                if middle == 0:  # the job's parent, which leaves it behind
                    os.setpgid(0, 0)
                    program = os.fork()
                    if program == 0:
                        while os.getppid() == middle:
                            time.sleep(0.01)
                        for fd in (0, 1):
                            os.dup2(slave, fd)
                        os.dup2(errors_write, 2)
                        os.execve(EDITOR, [EDITOR], {"PATH": "/usr/bin:/bin", "HOME": "/",
                                                     "TERM": "xterm-256color",
                                                     "LC_ALL": "C.UTF-8"})
                    os.write(pids_write, b"%d\n" % program)
                    os._exit(0)
                os.waitpid(middle, 0)
                time.sleep(TIMEOUT)
            finally:
                os._exit(0)
        os.close(errors_write)
        os.close(pids_write)
        self.addCleanup(lambda: (os.kill(leader, signal.SIGKILL), os.waitpid(leader, 0)))
        program = int(os.read(pids_read, 64))
        self.addCleanup(lambda: process_state(program) and os.kill(program, signal.SIGKILL))
        status = reap(program)
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 3, "status %r" % status)
        self.assertIn(b"nothing can bring this one to the front", os.read(errors_read, 4096))
        self.assertEqual(termios.tcgetattr(slave)[3] & termios.ICANON, termios.ICANON)


if __name__ == "__main__":
    EDITOR = os.path.abspath(sys.argv.pop(1))
    # A job whose shell hung up is given to this test, which can then wait for it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    unittest.main()
