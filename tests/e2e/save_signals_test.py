"""A save is never cut off by a signal: each signal whose default action ends the program, sent
while `--set` is saving, waits until the new file is in place, and then ends the program as it
would have; nothing is left beside the file. SIGXFSZ is ignored during a save instead (a file size
limit must fail the write, not end the program), so the run finishes.

The save is slowed with strace, which delays the return of its first fsync: by then the new file
is written beside the old one, and the rename has not happened. A machine that does not let
strace trace (no ptrace) skips the test.
Usage: save_signals_test.py TARNWICK_CONFIG [unittest args]."""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
STRACE = shutil.which("strace")
DELAY_US = 3000000  # how long the first fsync of the save takes to return


def ending_signals():
    names = ["SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGALRM", "SIGUSR1", "SIGUSR2", "SIGXCPU",
             "SIGVTALRM", "SIGPROF", "SIGIO", "SIGTRAP", "SIGSYS", "SIGPWR", "SIGSTKFLT"]
    found = [getattr(signal, name) for name in names if hasattr(signal, name)]
    return found + list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))


def environment(directory):
    # No leak check under a tracer (LeakSanitizer cannot run there), no core files in the directory.
    return {"PATH": "/usr/bin:/bin", "HOME": directory, "LC_ALL": "C.UTF-8",
            "ASAN_OPTIONS": "detect_leaks=0"}


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(argv, directory):
    return subprocess.run([PROGRAM] + argv, cwd=directory, env=environment(directory),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)


def tracee_of(strace):
    """The pid of the program strace started, once it runs the program (strace forks children of
    its own at start, to try what the kernel offers)."""
    path = "/proc/%d/task/%d/children" % (strace.pid, strace.pid)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                children = [int(pid) for pid in f.read().split()]
        except FileNotFoundError:
            children = []
        for pid in children:
            try:
                if os.readlink("/proc/%d/exe" % pid) == PROGRAM:
                    return pid
            except OSError:
                pass
        time.sleep(0.002)
    raise AssertionError("strace started no program")


def wait_for_new_file(directory):
    """Waits until the save's new file lies written beside the old one."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for name in os.listdir(directory):
            if name.startswith(".tarnwick-") and os.path.getsize(os.path.join(directory, name)) > 0:
                return
        time.sleep(0.002)
    raise AssertionError("the save wrote no new file")


class SaveSignals(unittest.TestCase):
    def directory(self):
        directory = tempfile.mkdtemp(prefix="save-signals-")
        self.addCleanup(shutil.rmtree, directory, True)
        return directory

    def settings_file(self):
        """A directory holding TARNWICK.CFG with bbs_name Old."""
        directory = self.directory()
        result = run(["--set", "bbs_name=Old"], directory)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return directory

    def test_every_ending_signal_waits_for_the_save(self):
        if STRACE is None:
            self.fail("strace is missing (scripts/install-deps.sh tests installs it)")
        probe = subprocess.run([STRACE, "-o", "/dev/null", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("strace cannot trace here: %s" % probe.stderr.decode(errors="replace"))

        reference = self.settings_file()
        self.assertEqual(run(["--set", "bbs_name=World"], reference).returncode, 0)
        with open(os.path.join(reference, "TARNWICK.CFG"), "rb") as f:
            saved = f.read()

        cases = [(sig, -sig) for sig in ending_signals()] + [(signal.SIGXFSZ, 0)]
        directories = [self.settings_file() for _ in cases]
        runs = []
        # All at once: each waits out its own slowed save.
        for (sig, status), directory in zip(cases, directories):
            strace = subprocess.Popen(
                [STRACE, "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                 "-e", "inject=fsync:delay_exit=%d:when=1" % DELAY_US,
                 PROGRAM, "--set", "bbs_name=World", "TARNWICK.CFG"],
                cwd=directory, env=environment(directory), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=no_core)
            runs.append((sig, status, directory, strace, tracee_of(strace)))
        for sig, _, directory, _, pid in runs:
            wait_for_new_file(directory)
            os.kill(pid, sig)
        for sig, status, directory, strace, _ in runs:
            with self.subTest(signal.Signals(sig).name if sig < signal.SIGRTMIN
                              else "SIGRTMIN+%d" % (sig - signal.SIGRTMIN)):
                _, err = strace.communicate(timeout=30)
                self.assertEqual(strace.returncode, status, err)
                self.assertEqual(os.listdir(directory), ["TARNWICK.CFG"])
                with open(os.path.join(directory, "TARNWICK.CFG"), "rb") as f:
                    self.assertEqual(f.read(), saved)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
