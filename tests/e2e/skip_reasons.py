"""What every end-to-end test calls once: say_why() makes a skipped case say why in the test's
output, also without -v, as a line `SKIPPED ID: reason`, so that the summary after a run
(tests/skipped_tests.py) can list it."""

import unittest


def say_why():
    result = unittest.TextTestResult
    if getattr(result.addSkip, "says_why", False):
        return
    add_skip = result.addSkip

    def add_skip_and_say(self, test, reason):
        add_skip(self, test, reason)
        self.stream.writeln("\nSKIPPED %s: %s" % (test.id(), reason))
        self.stream.flush()

    add_skip_and_say.says_why = True
    result.addSkip = add_skip_and_say
