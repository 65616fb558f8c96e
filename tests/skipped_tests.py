"""After a CTest run: every test, and every case of a Python test, that was skipped, and why,
read from the run's log, so that the summary says what did not run on this machine and what it
would need.

    skipped_tests.py BUILD_DIR
"""

import collections
import os
import re
import sys


def skipped(log):
    """(test, reason) for each skip the log reports: a GoogleTest skip (a `FILE:LINE: Skipped`
    line, its message on the lines after), or a Python case's `SKIPPED ID: reason` line."""
    found = []
    test = None
    lines = log.splitlines()
    for k, line in enumerate(lines):
        started = re.match(r"^\d+/\d+ Testing: (.+)$", line)
        if started:
            test = started.group(1)
            continue
        if re.search(r":\d+: Skipped$", line):
            message = []
            for after in lines[k + 1:]:
                if after.startswith("[  SKIPPED ]") or after.startswith("[       OK ]"):
                    break
                message.append(after.strip())
            found.append((test, " ".join(m for m in message if m) or "no reason given"))
        # The case's id is MODULE.CLASS.METHOD, and a sub-test's " [its parameters]" after it.
        case = re.match(r"^SKIPPED \S+\.(\w+)( \[[^\]]*\])?: (.*)$", line)
        if case:
            found.append(("%s (%s%s)" % (test, case.group(1), case.group(2) or ""), case.group(3)))
    return found


def main():
    path = os.path.join(sys.argv[1], "Testing", "Temporary", "LastTest.log")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            found = skipped(f.read())
    except OSError:
        return 0
    if not found:
        return 0
    by_reason = collections.OrderedDict()
    for test, reason in found:
        by_reason.setdefault(reason, []).append(test)
    print("\nSkipped here, and why (%d):" % len(found))
    for reason, tests in by_reason.items():
        print("  %s:" % reason)
        for test in tests:
            print("    %s" % test)
    return 0


if __name__ == "__main__":
    sys.exit(main())
