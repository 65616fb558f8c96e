"""Everything a program writes to a pseudo-terminal, read by a thread as it comes: the base of
the tests' terminals, which set `self.master` and call `start_reading`."""

import os
import re
import select
import threading
import time

TIMEOUT = 10.0

# Each mode the session turns on, and what turns it off again.
MODES = [(b"\x1b[?1049h", b"\x1b[?1049l"), (b"\x1b[?25l", b"\x1b[?25h"), (b"\x1b[?7l", b"\x1b[?7h"),
         (b"\x1b=", b"\x1b>"), (b"\x1b[?2004h", b"\x1b[?2004l"), (b"\x1b[>1u", b"\x1b[<u"),
         (b"\x1b[?1000h", b"\x1b[?1000l"), (b"\x1b[?1006h", b"\x1b[?1006l"),
         (b"\x1b[22;0t", b"\x1b[23;0t")]


class PtyOutput:
    def start_reading(self, master):
        self.master = master
        self.output = bytearray()
        self.lock = threading.Lock()
        self.reading = True
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while self.reading:
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def close_master(self):
        """Stops the reader, then closes the master: the terminal hangs up, and the master's
        number, free again, is never read by this reader. Once only."""
        if self.reading:
            self.reading = False
            self.reader.join()
            os.close(self.master)

    def written(self):
        with self.lock:
            return bytes(self.output)

    def wait_written(self, pattern, what, start=0):
        """Waits for `pattern` in what was written from byte `start` on."""
        deadline = time.monotonic() + TIMEOUT
        while not re.search(pattern, self.written()[start:], re.S):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; written: %r"
                                     % (what, self.written()[-1500:]))
            time.sleep(0.01)

    def settle(self):
        """Waits until the program's output has all been read (it wrote nothing for a while)."""
        size = -1
        while size != len(self.written()):
            size = len(self.written())
            time.sleep(0.05)

    def type(self, data):
        os.write(self.master, data)
