"""A save is never cut off by a signal: each signal whose default action ends the program, sent
while `--set` is saving, waits until the new file is in place, and then ends the program as it
would have; nothing is left beside the file. SIGXFSZ is ignored during a save instead (a file size
limit must fail the write, not end the program), so the run finishes. SIGKILL cannot wait: the
new file has no name until the moment it replaces the old one, so a killed save leaves nothing
either.

The save is slowed with strace, which delays the return of its fsync calls: while the first is
delayed the new file is written, and the rename has not happened. A machine that does not let
strace trace (no ptrace) skips the tests.
Usage: save_signals_test.py TARNWICK_CONFIG [unittest args]."""

import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import skip_reasons

skip_reasons.say_why()  # a skipped case says why

PROGRAM = None
STRACE = shutil.which("strace")
DELAY_US = 3000000  # how long the first fsync of the save takes to return
# The storms: how long each fsync takes, and how many saves run at once. A kill that lands in the
# microseconds between the new file's naming and its rename would leave the name; against saves
# slowed this much, that is a chance of about one in a hundred thousand a run.
STORM_DELAY_US = 1000000
STORM_BATCH = 50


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


def wait_for_new_file(pid, directory):
    """Waits until the program holds the save's new file open: a file in the directory, which has
    no name there yet (or a hidden one, where the file system has no unnamed files). Its first
    fsync, delayed, comes right after the write."""
    fds = "/proc/%d/fd" % pid
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for fd in os.listdir(fds):
            try:
                target = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            if target.startswith(directory + "/") and not target.endswith("/TARNWICK.CFG"):
                return
        time.sleep(0.002)
    raise AssertionError("the save made no new file")


def slowed_set(directory, delay_us, when=None):
    """`--set bbs_name=World` in `directory` under strace, each fsync (or only the `when`th)
    returning `delay_us` late; only fsync stops the program (seccomp-bpf), so nothing else is
    slowed."""
    inject = "inject=fsync:delay_exit=%d" % delay_us + (":when=%d" % when if when else "")
    return subprocess.Popen(
        [STRACE, "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=fsync", "-e", inject,
         PROGRAM, "--set", "bbs_name=World", "TARNWICK.CFG"],
        cwd=directory, env=environment(directory), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=no_core)


def send(pidfd, sig):
    """Signals the process behind `pidfd`, which is never another that took its pid."""
    try:
        signal.pidfd_send_signal(pidfd, sig)
    except ProcessLookupError:
        pass  # the run was over


def signal_name(sig):
    return signal.Signals(sig).name if sig < signal.SIGRTMIN else "SIGRTMIN+%d" % (
        sig - signal.SIGRTMIN)


class SaveSignals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.old = cls.saved = None

    def setUp(self):
        if STRACE is None:
            self.fail("strace is missing (scripts/install-deps.sh tests installs it)")
        probe = subprocess.run([STRACE, "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e",
                                "trace=fsync", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("strace cannot trace here: %s" % probe.stderr.decode(errors="replace"))
        if SaveSignals.old is None:
            reference = self.directory()
            for name in ("Old", "World"):
                result = run(["--set", "bbs_name=" + name], reference)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(os.path.join(reference, "TARNWICK.CFG"), "rb") as f:
                    SaveSignals.old, SaveSignals.saved = SaveSignals.saved, f.read()

    def directory(self):
        directory = tempfile.mkdtemp(prefix="save-signals-")
        self.addCleanup(shutil.rmtree, directory, True)
        return directory

    def settings_file(self, exists=True):
        """A directory holding TARNWICK.CFG with bbs_name Old (or no file)."""
        directory = self.directory()
        if exists:
            with open(os.path.join(directory, "TARNWICK.CFG"), "wb") as f:
                f.write(self.old)
        return directory

    def assert_old_or_new(self, directory, exists, killed=False):
        """Nothing but the file in the directory, and the file as it was or as saved. After a
        SIGKILL, which may fall between naming the new file and renaming it, the next run's load
        (here --check) removes what the killed save left."""
        if killed:
            subprocess.run([PROGRAM, "--check", directory], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"},
                           check=False)
        names = os.listdir(directory)
        if names == [] and not exists:
            return "absent"
        self.assertEqual(names, ["TARNWICK.CFG"])
        with open(os.path.join(directory, "TARNWICK.CFG"), "rb") as f:
            data = f.read()
        self.assertIn(data, (self.old, self.saved) if exists else (self.saved,))
        return "new" if data == self.saved else "old"

    def test_every_ending_signal_waits_for_the_save(self):
        cases = [(sig, -sig) for sig in ending_signals()] + [(signal.SIGXFSZ, 0)]
        runs = []
        # All at once: each waits out its own slowed save.
        for sig, status in cases:
            directory = self.settings_file()
            strace = slowed_set(directory, DELAY_US, when=1)
            runs.append((sig, status, directory, strace, tracee_of(strace)))
        for sig, _, directory, _, pid in runs:
            wait_for_new_file(pid, directory)
            os.kill(pid, sig)
        for sig, status, directory, strace, _ in runs:
            with self.subTest(signal_name(sig)):
                _, err = strace.communicate(timeout=30)
                self.assertEqual(strace.returncode, status, err)
                self.assertEqual(os.listdir(directory), ["TARNWICK.CFG"])
                with open(os.path.join(directory, "TARNWICK.CFG"), "rb") as f:
                    self.assertEqual(f.read(), self.saved)

    def storm(self, runs, signals_of_run):
        """`runs` slowed saves, a third of them of a file not there yet, each sent the signals
        `signals_of_run(k)` gives at random moments from its start to past its end (each fsync,
        of the file and of its directory, takes STORM_DELAY_US). Returns how often the file
        ended old, new and absent, and how many runs a signal ended; a run ends by one of its
        signals, or normally."""
        seen = {"old": 0, "new": 0, "absent": 0, "signalled": 0}
        span = 2.4 * STORM_DELAY_US / 1e6
        chance = random.Random(20)
        for first in range(0, runs, STORM_BATCH):
            batch = []
            for k in range(first, min(runs, first + STORM_BATCH)):
                exists = k % 3 != 2
                directory = self.settings_file(exists)
                strace = slowed_set(directory, STORM_DELAY_US)
                pidfd = os.pidfd_open(tracee_of(strace))
                self.addCleanup(os.close, pidfd)
                # Timed from the moment this run is found, whatever the others are doing.
                sends = sorted((chance.uniform(0, span), sig) for sig in signals_of_run(chance))
                timers = [threading.Timer(at, send, (pidfd, sig)) for at, sig in sends]
                for timer in timers:
                    timer.start()
                batch.append((k, exists, directory, strace, timers, sends))
            for _, _, _, _, timers, _ in batch:
                for timer in timers:
                    timer.join()
            for k, exists, directory, strace, _, sends in batch:
                with self.subTest(run=k, signals=[signal_name(sig) for _, sig in sends]):
                    _, err = strace.communicate(timeout=60)
                    self.assertIn(-strace.returncode, [0] + [sig for _, sig in sends], err)
                    killed = any(sig == signal.SIGKILL for _, sig in sends)
                    seen[self.assert_old_or_new(directory, exists, killed)] += 1
                    seen["signalled"] += strace.returncode < 0
        return seen

    def test_a_storm_of_sigkill_never_leaves_a_new_file_beside_the_old(self):
        seen = self.storm(300, lambda _: [signal.SIGKILL])
        # The kills fell before and after the file was put in place, not all on one side.
        self.assertGreater(seen["old"], 0, seen)
        self.assertGreater(seen["new"], 0, seen)

    def test_a_storm_of_every_ending_signal_leaves_the_file_old_or_new(self):
        every = ending_signals() + [signal.SIGXFSZ]
        seen = self.storm(150, lambda chance: chance.choices(every, k=chance.randint(1, 4)))
        # Nearly every signal came while its save was under way, and waited for it.
        self.assertGreater(seen["signalled"], 100, seen)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
