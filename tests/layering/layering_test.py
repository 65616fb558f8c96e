#!/usr/bin/env python3
"""The layers as the includes show them: fails, naming the file, the line and the rule, on an
include that crosses the layers the wrong way.

    layering_test.py SOURCE_ROOT      check the tree
    layering_test.py --self-test      check that each rule catches what it is for

The rules, for the files of the product and its programs (the tests and fuzz targets, which look
inside every layer on purpose, are not held to them):

- Downward only: platform/ includes nothing of screen/, toolkit/ or editor/; screen/ nothing of
  toolkit/ or editor/; toolkit/ nothing of editor/.
- The real terminal stays in its room: nothing in platform/pc, platform/host, platform/headless,
  screen/, toolkit/ or editor/ includes platform/terminal/. The programs (examples/, bench/) may:
  they choose the console.
- Outside toolkit/, only the headers the toolkit installs (the install(FILES toolkit/...) lines of
  cmake/toolkit-library.cmake): its first user, the editor, uses nothing another program could not.
- No include loop: a file's interface and implementation (a.h and a.cpp) are one unit, and no chain
  of units leads back to where it started.
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
INSTALLED = re.compile(r"install\(FILES\s+(toolkit/\S+\.h)\b")

# The product's folders, lowest layer first; a file may include its own layer and those below.
LAYERS = ["platform", "screen", "toolkit", "editor"]
PROGRAMS = ["examples", "bench"]
TERMINAL = "platform/terminal/"
# Where the terminal is chosen by linking, never by including it.
TERMINAL_FREE = ["platform/pc/", "platform/host/", "platform/headless/", "screen/", "toolkit/",
                 "editor/"]
SOURCE_ENDINGS = (".h", ".cpp")
# Loops that are known and being untangled, each as its sorted units. A row whose loop is gone
# fails the test until it is taken out, so the table only ever shrinks.
KNOWN_LOOPS = set()


def source_files(root):
    """The product's and the programs' sources, as paths relative to `root`, sorted."""
    files = []
    for top in LAYERS + PROGRAMS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(SOURCE_ENDINGS):
                    files.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(files)


def includes(root, path):
    """(line number, included path) for each #include "..." of the file."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1)))
    return found


def installed_toolkit_headers(root):
    with open(os.path.join(root, "cmake", "toolkit-library.cmake"), encoding="utf-8") as rules:
        return set(INSTALLED.findall(rules.read()))


def layer_of(path):
    top = path.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def unit_of(path):
    """a.h and a.cpp are one unit: the path without its ending."""
    return os.path.splitext(path)[0]


def rule_broken(path, included, installed):
    """Which rule `path` breaks by including `included`, or None."""
    if any(path.startswith(room) for room in TERMINAL_FREE) and included.startswith(TERMINAL):
        return "the real terminal is included only inside platform/terminal/ and by the programs"
    own, theirs = layer_of(path), layer_of(included)
    if own is not None and theirs is not None and theirs > own:
        return f"{LAYERS[own]}/ may not include {LAYERS[theirs]}/, a layer above it"
    if (included.startswith("toolkit/") and not path.startswith("toolkit/")
            and included not in installed):
        return "outside toolkit/, only the headers the toolkit installs: " + \
            ", ".join(sorted(installed))
    return None


def loops(edges):
    """Each set of units that include each other round a loop (Tarjan's strongly connected
    components of more than one unit), as a sorted list, the lists sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(edges.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return sorted(found)


def problems(root, known_loops=frozenset()):
    """Every broken rule in the tree at `root`, one line each; `known_loops` are let pass, and each
    that is gone is reported."""
    installed = installed_toolkit_headers(root)
    files = source_files(root)
    units = {unit_of(path) for path in files}
    edges = {}
    found = []
    for path in files:
        for number, included in includes(root, path):
            rule = rule_broken(path, included, installed)
            if rule:
                found.append(f'{path}:{number}: #include "{included}": {rule}')
            theirs = unit_of(included)
            if theirs in units and theirs != unit_of(path):
                edges.setdefault(unit_of(path), set()).add(theirs)
    for loop in loops(edges):
        if tuple(loop) not in known_loops:
            found.append("include loop: " + " -> ".join(cycle_in(loop, edges)))
    for loop in sorted(set(known_loops) - {tuple(loop) for loop in loops(edges)}):
        found.append("the known loop " + " <-> ".join(loop) +
                     " is gone: take it out of KNOWN_LOOPS in " + os.path.basename(__file__))
    return found


def cycle_in(members, edges):
    """One chain of includes round the loop `members`, from its first unit back to it."""
    start = members[0]
    paths = {start: [start]}
    pending = [start]
    while pending:
        unit = pending.pop(0)
        for other in sorted(edges.get(unit, ())):
            if other == start:
                return paths[unit] + [start]
            if other in members and other not in paths:
                paths[other] = paths[unit] + [other]
                pending.append(other)
    return members + [start]


def one(path, included):
    """A tree of one file, which includes one header."""
    return {path: f'#include "{included}"\n'}


# The self-test: a small tree per case, the loops it knows, and the rule it must break (words of
# the one message), or None.
TWO_UNITS = {**one("editor/a.h", "editor/b.h"), **one("editor/b.cpp", "editor/a.h")}
TERMINAL_HEADER = "platform/terminal/tty.h"
CASES = [
    ("a clean tree", {}, None),
    ("the editor includes the terminal", one("editor/reset.cpp", TERMINAL_HEADER), "real terminal"),
    ("the host includes the terminal", one("platform/host/signals.cpp", TERMINAL_HEADER),
     "real terminal"),
    ("the terminal's room includes itself", one("platform/terminal/session.cpp", TERMINAL_HEADER),
     None),
    ("a program includes the terminal", one("examples/key_viewer.cpp", TERMINAL_HEADER), None),
    ("the screen includes the toolkit", one("screen/text_screen.cpp", "toolkit/toolkit.h"),
     "a layer above"),
    ("the platform includes the screen", {"platform/pc/adapter.cpp": '#  include "screen/a.h"\n'},
     "a layer above"),
    ("the toolkit includes the editor", one("toolkit/menu.cpp", "editor/settings.h"),
     "a layer above"),
    ("the editor includes a private toolkit header", one("editor/notice.cpp", "toolkit/geometry.h"),
     "only the headers"),
    ("a program includes a private toolkit header", one("bench/program.cpp", "toolkit/internal.h"),
     "only the headers"),
    ("the editor includes the installed toolkit header", one("editor/notice.cpp",
                                                             "toolkit/toolkit.h"), None),
    ("two units include each other", TWO_UNITS, "include loop: editor/a -> editor/b -> editor/a"),
    ("a loop of three", {**one("editor/a.h", "editor/b.h"), **one("editor/b.h", "editor/c.h"),
                         **one("editor/c.cpp", "editor/a.h")}, "include loop"),
    ("a file includes its own header", {**one("editor/a.cpp", "editor/a.h"), "editor/a.h": ""},
     None),
    ("a known loop", TWO_UNITS, None, {("editor/a", "editor/b")}),
    ("a known loop that is gone", {"editor/a.h": ""}, "is gone", {("editor/a", "editor/b")}),
]


def self_test():
    failures = 0
    for what, files, expected, *known in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "cmake"))
            with open(os.path.join(root, "cmake", "toolkit-library.cmake"), "w") as rules:
                rules.write("install(FILES toolkit/toolkit.h DESTINATION x)\n")
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as source:
                    source.write(text)
            found = problems(root, known[0] if known else frozenset())
        caught = expected is None and not found or \
            expected is not None and len(found) == 1 and expected in found[0]
        print(("ok   " if caught else "FAIL ") + what + ("" if caught else f": {found}"))
        failures += 0 if caught else 1
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 64
    found = problems(argv[1], KNOWN_LOOPS)
    for line in found:
        print(line)
    if not found:
        print(f"{len(source_files(argv[1]))} files follow the layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
