"""The parts of an end-to-end test file, one a line, for CTest to give each an entry of its own:
its test classes (`classes`), or each of their tests as Class.test_name (`tests`). A test added
to the file is found here at the next configure, so no part is left out of the run.

    test_parts.py classes|tests FILE
"""

import os
import sys
import types
import unittest


def cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from cases(item)
        else:
            yield item


def main():
    by, path = sys.argv[1:]
    if by not in ("classes", "tests"):
        sys.exit("test_parts.py: classes or tests, not %r" % by)
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    module = types.ModuleType("test_file")
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    names = []
    for case in cases(unittest.defaultTestLoader.loadTestsFromModule(module)):
        name = type(case).__name__
        if by == "tests":
            name += "." + case._testMethodName
        if name not in names:
            names.append(name)
    if not names:
        sys.exit("test_parts.py: no tests in " + path)
    print("\n".join(names))


if __name__ == "__main__":
    main()
