#!/usr/bin/env python3
"""The command line of a build for another machine against this machine's build, byte for byte.

    round_trips.py NATIVE OTHER...

NATIVE is the program built for this machine; OTHER is the command line that runs the other
build (an emulator and the program, say `qemu-s390x-static build-cross-s390x/tarnwick-config`).
Each round trip starts both in a directory of their own holding the same files, and runs the same
commands there one after another: for each, the exit status, the standard output and the
standard error must be the same, and after each, the names and bytes of every file in the
directory. A file one build wrote is also read by the other (`read by the other`), so a byte
order of its own on either side shows. The step ends with one line per round trip.
"""

import os
import shutil
import subprocess
import sys
import tempfile

# A settings file as the DOS-era tools write it: version 1, "TW", the texts (one with a line
# break, stored as CR LF), and the log format 0x0203 (no format of the table: it shows which byte
# comes first).
FIELDS = [b"C:\\LOG\\CALLER.LOG", b"C:\\OUT.ASC", b"two\r\nlines", b"Night Owl BBS"]
RECORD = b"\x01\x00TW" + b"".join(f + b"\x00" * (45 - len(f.replace(b"\r\n", b"\n")))
                                   for f in FIELDS) + b"\x03\x02"
SET_ALL = ["--set", "log_file=/var/log/bbs/caller.log", "--set", "ascii_output=/tmp/out.asc",
           "--set", "ansi_output=/tmp/out.ans", "--set", "bbs_name=Test BBS",
           "--set", "log_format=PCBoard"]

# name, the files the directory starts with, the commands run in it (each with the program's
# arguments only; the settings file is found in the directory).
ROUND_TRIPS = [
    ("a new file from every setting", {}, [SET_ALL, ["--print"], ["--check"]]),
    ("each format by name and number", {},
     [argv for f in ("Wildcat", "PCBoard", "Maximus", "not configured", "0", "3")
      for argv in (["--set", "log_format=" + f], ["--get", "log_format"])]),
    ("a file of the DOS-era tools", {"TARNWICK.CFG": RECORD},
     [["--print"], ["-e", "--print"], ["--get", "log_format"], ["--check"],
      ["--set", "bbs_name=Other"], ["--print"]]),
    ("escapes in and out", {},
     [["-e", "--set", "bbs_name=\\x01\\xB0\\\\x", "--set", "log_file=C:\\x5CDOS"],
      ["-e", "--print"], ["--print"], ["-e", "--get", "bbs_name"]]),
    ("the longest values and one too long", {},
     [["--set", "bbs_name=" + "N" * 40, "--set", "log_file=" + "L" * 40],
      ["--set", "bbs_name=" + "N" * 41], ["--print"]]),
    ("refusals", {"TARNWICK.CFG": b"\x02\x00TW" + b"\x00" * 182},
     [["--print"], ["--check"], ["--set", "bbs_name=x"], ["--get", "nothing"],
      ["--set", "log_format=9"], ["--bogus"]]),
    ("a short file and a Ctrl-Z", {"TARNWICK.CFG": b"\x01\x00TWC:\\A\x1agone"},
     [["--print"], ["--set", "ascii_output=B"], ["-e", "--print"]]),
    ("the name in another letter case", {"tarnwick.cfg": RECORD},
     [["--get", "bbs_name"], ["--set", "bbs_name=Same file"], ["--print"]]),
    ("two names but for case", {"tarnwick.cfg": RECORD, "Tarnwick.Cfg": RECORD},
     [["--print"], ["--set", "bbs_name=x"]]),
]


def run(program, argv, directory):
    done = subprocess.run(program + argv, cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60,
                          env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "HOME": directory})
    return done.returncode, done.stdout, done.stderr


def files(directory):
    found = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            found[name] = f.read()
    return found


def lay_out(directory, start):
    for name, data in start.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def round_trip(native, other, start, commands, top):
    """What differs between the two builds over `commands`, one line each; empty when nothing."""
    dirs = {}
    for side in ("native", "other"):
        dirs[side] = tempfile.mkdtemp(prefix=side + "-", dir=top)
        lay_out(dirs[side], start)
    differences = []
    for argv in commands:
        mine = run(native, argv, dirs["native"])
        theirs = run(other, argv, dirs["other"])
        for what, a, b in zip(("status", "output", "errors"), mine, theirs):
            if a != b:
                differences.append("%s: %s %r, other %r" % (" ".join(argv), what, a, b))
        if files(dirs["native"]) != files(dirs["other"]):
            differences.append("%s: the files differ: %r, other %r" % (
                " ".join(argv), files(dirs["native"]), files(dirs["other"])))
            break
    # Each reads what the other wrote.
    for reader, writer in ((native, "other"), (other, "native")):
        swapped = tempfile.mkdtemp(prefix="swapped-", dir=top)
        lay_out(swapped, files(dirs[writer]))
        own = run(reader, ["-e", "--print"], dirs["native" if writer == "other" else "other"])
        read = run(reader, ["-e", "--print"], swapped)
        if own != read:
            differences.append("read by the other: %r, its own %r" % (read, own))
    return differences


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.split("\n\n")[1].strip())
    native = [os.path.abspath(sys.argv[1])]
    other = sys.argv[2:]
    other[-1] = os.path.abspath(other[-1])
    top = tempfile.mkdtemp(prefix="round-trips-")
    failed = 0
    try:
        for name, start, commands in ROUND_TRIPS:
            differences = round_trip(native, other, start, commands, top)
            print("%-40s %s" % (name, "same bytes" if not differences else "DIFFERS"))
            for line in differences:
                print("    " + line)
            failed += bool(differences)
    finally:
        shutil.rmtree(top)
    print("round trips: %d of %d give the same bytes" % (len(ROUND_TRIPS) - failed,
                                                      len(ROUND_TRIPS)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
