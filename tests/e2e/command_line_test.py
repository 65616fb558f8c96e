"""The command line, run as a user's shell runs it: one table of command lines, each with its
environment and starting files, checked for the exit status, standard output, standard error and
the files afterwards. No terminal: the program runs in a new session without a controlling
terminal, so the editor itself can only say that it has none.
Usage: command_line_test.py TARNWICK_CONFIG [unittest args]."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import inode_flags

# The program under test takes the portable road at each Linux-only call (see tests/e2e).
FALLBACKS_FORCED = os.environ.get("TARNWICK_FALLBACKS_FORCED") == "1"
import skip_reasons

skip_reasons.say_why()  # a skipped case says why

PROGRAM = None


def record(texts=(b"", b"", b"", b""), log_format=1, version=1, signature=b"TW"):
    """A 186-byte record; a text shorter than its 45 bytes is NUL-padded."""
    fields = b"".join(text.ljust(45, b"\0") for text in texts)
    return struct.pack("<h", version) + signature + fields + struct.pack("<h", log_format)


DEFAULTS = record()
# security.capability in the kernel's version 2 form: effective, CAP_NET_BIND_SERVICE permitted.
CAPABILITY = struct.pack("<IIIII", 0x02000001, 1 << 10, 0, 0, 0)
GOOD = record((b"C:\\WC\\ACTIVITY.LOG", b"C:\\TW\\BULL.TXT", b"C:\\TW\\BULL.ANS",
               b"The Tarnwick Inn"), log_format=2)
GOOD_PRINTED = ("log_file=C:\\WC\\ACTIVITY.LOG\nascii_output=C:\\TW\\BULL.TXT\n"
                "ansi_output=C:\\TW\\BULL.ANS\nbbs_name=The Tarnwick Inn\nlog_format=PCBoard\n")
OTHER = record((b"", b"", b"", b"Other Node"), log_format=3)
BAD_VERSION = record(version=2)
# CP437 text: e-acute (0x82), alpha (0xE0), a box corner (0xC9), a no-break space (0xFF).
CP437 = record((b"C:\\xfer\\LOG", b"Caf\x82 \xe0", b"\xc9\xcd\xbb", b"Na\xffme"), log_format=0)
CP437_UTF8 = ("log_file=C:\\xfer\\LOG\nascii_output=Caf\u00e9 \u03b1\n"
              "ansi_output=\u2554\u2550\u2557\nbbs_name=Na\u00a0me\nlog_format=not configured\n")
CP437_UTF8_E = CP437_UTF8.replace("C:\\xfer", "C:\\\\xfer")
CP437_C = ("log_file=C:\\xfer\\LOG\nascii_output=Caf? ?\nansi_output=???\n"
           "bbs_name=Na?me\nlog_format=not configured\n")
CP437_C_E = ("log_file=C:\\\\xfer\\LOG\nascii_output=Caf\\x82 \\xe0\nansi_output=\\xc9\\xcd\\xbb\n"
             "bbs_name=Na\\xffme\nlog_format=not configured\n")
# What no editor session writes: a backslash before a screen-clearing escape, a field without its NUL, bytes
# behind a NUL, a format number without a name.
ODD = record((b"\\\x1b[2J\x07", b"ok\0behind", b"A" * 44, b"N" * 45), log_format=7)[:186]
ODD_PRINTED = ("log_file=\\?[2J?\nascii_output=ok\nansi_output=" + "A" * 44 +
               "\nbbs_name=" + "N" * 45 + "\nlog_format=7\n")
ODD_PRINTED_E = ODD_PRINTED.replace("\\?[2J?", "\\\\\\x1b[2J\\x07")

FIFO = object()       # a starting file that is a named pipe
DIRECTORY = object()  # a starting file that is a directory
UNCHANGED = object()  # the file's bytes afterwards: as they were before the run
ABSENT = object()     # the file does not exist afterwards


class Contains:
    """Standard output or error holds each of these texts."""

    def __init__(self, *texts):
        self.texts = texts

    def matches(self, text):
        return all(t in text for t in self.texts)

    def __repr__(self):
        return "Contains%r" % (self.texts,)


class OneLine(Contains):
    """One line that holds each of these texts."""

    def matches(self, text):
        return text.count("\n") == 1 and text.endswith("\n") and Contains.matches(self, text)


def case(what, argv, status, out="", err="", files=None, env=None, start=None, output=None,
         as_nobody=False):
    """One row. argv: the arguments (no program name). start: {relative path: bytes} before the
    run; files: {relative path: bytes, UNCHANGED or ABSENT} after it (every started file is
    checked as UNCHANGED unless named). env: variables beside PATH, HOME and LC_ALL (C.UTF-8
    unless given); "{dir}" in argv and env is the run's directory. output: checked against
    stdout and stderr together, where a message may be on either. as_nobody: run as an ordinary
    user, for whom file permissions hold (they do not for root, which runs the tests)."""
    return dict(what=what, argv=argv, status=status, out=out, err=err, files=files or {},
                env=env or {}, start=start or {}, output=output, as_nobody=as_nobody)


def set_case(what, assignment, status, after, start=DEFAULTS, err="", escapes=False):
    """--set of one assignment on TARNWICK.CFG (with -e where `escapes`)."""
    return case(what, ["-e"] * escapes + ["--set", assignment, "TARNWICK.CFG"], status, err=err,
                start={"TARNWICK.CFG": start}, files={"TARNWICK.CFG": after})


def with_text(field, text, base=DEFAULTS):
    """`base` with one text field's leading bytes replaced by `text` and its NUL."""
    offset = 4 + 45 * field
    return base[:offset] + text + b"\0" + base[offset + len(text) + 1:]


def with_format(value, base=DEFAULTS):
    return base[:184] + struct.pack("<h", value)


NAMES = ["log_file", "ascii_output", "ansi_output", "bbs_name"]
USAGE = "see tarnwick-config --help"
NO_TERMINAL = Contains("needs a terminal")

TABLE = [
    # The editor: with no argument it runs as it always did, on TARNWICK or the current directory.
    case("no argument: the editor, here with no terminal to run on", [], 3,
         out=None, err=None, output=NO_TERMINAL, start={"TARNWICK.CFG": GOOD}),
    case("no argument: TARNWICK's file is the one read", [], 1, out="Bad configuration file\n",
         err=None, env={"TARNWICK": "{dir}/node"},
         start={"node/TARNWICK.CFG": BAD_VERSION, "TARNWICK.CFG": GOOD}),
    case("a file path of any name is the file the editor reads", ["tarnwick.cfg"], 1,
         out="Bad configuration file\n", err=None,
         start={"tarnwick.cfg": BAD_VERSION, "TARNWICK.CFG": GOOD}),
    case("a good file at a path: the editor goes on to the terminal", ["{dir}/node/node1.cfg"], 3,
         out=None, err=None, output=NO_TERMINAL, start={"node/node1.cfg": GOOD}),
    case("a directory path holds TARNWICK.CFG", ["node"], 1, out="Bad configuration file\n",
         err=None, start={"node/TARNWICK.CFG": BAD_VERSION}),
    case("a directory with only a lower-case tarnwick.cfg: that file is edited",
         ["--set", "bbs_name=Inn", "node"], 0, start={"node/tarnwick.cfg": DEFAULTS},
         files={"node/tarnwick.cfg": with_text(3, b"Inn"), "node/TARNWICK.CFG": ABSENT}),
    case("a directory given with a trailing slash", ["--check", "node/"], 0,
         out=OneLine("node/TARNWICK.CFG: absent"), start={"node/other": b""}),
    case("a path longer than the system allows", ["--print", "d/" * 2100], 1,
         err=OneLine("longer than the system allows")),
    case("a TARNWICK too long for a path", ["--print"], 1, env={"TARNWICK": "d" * 5000},
         err=OneLine("TARNWICK: the path of the file would be longer than the system allows")),
    case("the path wins over TARNWICK", ["--get", "bbs_name", "{dir}/a"], 0,
         out="The Tarnwick Inn\n", env={"TARNWICK": "{dir}/b"},
         start={"a/TARNWICK.CFG": GOOD, "b/TARNWICK.CFG": OTHER}),
    case("an empty path", [""], 1, start={"TARNWICK.CFG": GOOD},
         err="tarnwick-config: the PATH given is empty: name a file or a directory, or leave PATH "
             "out for the file in $TARNWICK or the current directory\n"),
    case("a file where a directory should be", ["plain/x.cfg"], 1,
         err=OneLine("plain/x.cfg", "Not a directory"), start={"plain": GOOD}),

    # A PATH that names nothing is a new file only where it ends in .cfg, in a directory that is
    # there: a mistyped path ends at once, before the terminal is needed, and leaves nothing.
    case("a missing name without .cfg, for the editor", ["nodeX"], 1,
         err="tarnwick-config: nodeX: no such file or directory\n", files={"nodeX": ABSENT}),
    case("a missing name without .cfg, for --set", ["--set", "bbs_name=x", "{dir}/nodeX"], 1,
         err=OneLine("/nodeX: no such file or directory"), files={"nodeX": ABSENT}),
    case("a missing directory", ["nowhere/"], 1,
         err="tarnwick-config: nowhere/: no such file or directory\n", files={"nowhere": ABSENT}),
    case("a .cfg file in a missing directory", ["--set", "bbs_name=x", "nowhere/x.cfg"], 1,
         err="tarnwick-config: nowhere/x.cfg: no such file or directory\n",
         files={"nowhere": ABSENT}),
    case("a missing .cfg name in any letter case: --set creates it",
         ["new.CfG", "--set", "bbs_name=New"], 0, files={"new.CfG": with_text(3, b"New")}),
    case("a missing name that is a file's but for case: that file", ["--get", "bbs_name", "NODE1.CFG"],
         0, out="The Tarnwick Inn\n", start={"node1.cfg": GOOD}),
    case("a missing name that two files have but for case", ["--set", "bbs_name=x", "a/N.cfg"], 1,
         err=OneLine("a/N.cfg: several files", "(N.CFG and n.cfg)", "keep one"),
         start={"a/n.cfg": GOOD, "a/N.CFG": OTHER}),
    case("--check of a missing .cfg file: absent", ["--check", "new.cfg"], 0,
         out=OneLine("new.cfg: absent"), files={"new.cfg": ABSENT}),
    case("--check of a missing name without .cfg", ["--check", "new"], 1,
         err=OneLine("new: no such file or directory")),
    case("--print of a missing file", ["--print", "new.cfg"], 1, files={"new.cfg": ABSENT},
         err=OneLine("new.cfg: absent: there is no such file")),
    case("--get of a missing file", ["--get", "bbs_name"], 1, files={"TARNWICK.CFG": ABSENT},
         err=OneLine("TARNWICK.CFG: absent")),

    # The editor's "Bad configuration file" on standard output, as always, and on standard error
    # the file and why.
    case("Bad configuration file: the version", ["node/n.cfg"], 1, out="Bad configuration file\n",
         err="tarnwick-config: node/n.cfg: Bad configuration file: the version is 2, not 1\n",
         start={"node/n.cfg": BAD_VERSION}),
    case("Bad configuration file: the signature", [], 1, out="Bad configuration file\n",
         err=OneLine("TARNWICK.CFG: Bad configuration file: the signature is 'WT', not 'TW'"),
         start={"TARNWICK.CFG": record(signature=b"WT")}),
    case("Bad configuration file: too short", [], 1, out="Bad configuration file\n",
         err=OneLine("TARNWICK.CFG: Bad configuration file: the file is too short: 3 bytes, "
                     "where its version and signature take 4"),
         start={"TARNWICK.CFG": b"\x01\x00T"}),
    case("Bad configuration file: empty", [], 1, out="Bad configuration file\n",
         err=OneLine("too short: 0 bytes"), start={"TARNWICK.CFG": b""}),
    case("Bad configuration file: a Ctrl+Z ends the data early", [], 1,
         out="Bad configuration file\n",
         err=OneLine("Bad configuration file: its data ends after 2 bytes at a 0x1A (Ctrl+Z)"),
         start={"TARNWICK.CFG": b"\x01\x00\x1aTW" + GOOD[4:]}),

    # Help and version, whatever else the line holds.
    case("--help", ["--help"], 0, out=Contains("Usage: tarnwick-config [OPTION]... [PATH]",
                                                "--print", "--get NAME", "--set NAME=VALUE",
                                                "--check", "-e, --escapes", "TARNWICK",
                                                "Exit status", "64", "65", "74")),
    case("-h with other options and a path", ["--print", "-h", "TARNWICK.CFG"], 0,
         out=Contains("Usage: tarnwick-config"), start={"TARNWICK.CFG": BAD_VERSION}),
    case("--version", ["--version"], 0, out="tarnwick-config (Tarnwick Config) 1.1\n"),
    case("-V", ["-V"], 0, out="tarnwick-config (Tarnwick Config) 1.1\n"),

    # Usage errors: one line on standard error, status 64, no file touched.
    case("an unknown option", ["--frobnicate"], 64,
         err=OneLine("unknown option '--frobnicate'", USAGE), start={"TARNWICK.CFG": GOOD}),
    case("an unknown short option, even after a valid one", ["--print", "-x"], 64,
         err=OneLine("unknown option '-x'", USAGE)),
    case("an option's control bytes are not echoed", ["--\x1b[2J"], 64,
         err=OneLine("unknown option '--\\x1b[2J'", USAGE)),
    case("two paths", ["a.cfg", "b.cfg"], 64, err=OneLine("one PATH at a time", "'a.cfg'",
                                                           "'b.cfg'", USAGE),
         files={"a.cfg": ABSENT, "b.cfg": ABSENT}),
    case("--print with a value", ["--print=all"], 64, err=OneLine("--print takes no value")),
    case("--get without a name", ["--get"], 64, err=OneLine("--get needs a NAME", USAGE)),
    case("--get of an unknown name", ["--get", "bbs"], 64,
         err=OneLine("no setting is called 'bbs'", "bbs_name", USAGE)),
    case("--set without =", ["--set", "bbs_name"], 64, err=OneLine("--set takes NAME=VALUE")),
    case("--set of an unknown name writes nothing", ["--set", "bbs_name=X", "--set", "node=1"],
         64, err=OneLine("no setting is called 'node'"), start={"TARNWICK.CFG": GOOD}),
    case("two modes", ["--print", "--check"], 64, err=OneLine("only one of", USAGE)),
    case("-e for the editor", ["-e"], 64, err=OneLine("-e goes with --print, --get or --set", USAGE),
         start={"TARNWICK.CFG": GOOD}),
    case("-e with --check", ["--check", "--escapes"], 64, err=OneLine("-e goes with")),
    case("--escapes with a value", ["--escapes=yes", "--print"], 64,
         err=OneLine("--escapes takes no value")),
    case("--get twice", ["--get", "bbs_name", "--get", "log_file"], 64, err=OneLine("only one of")),
    case("-- ends the options: a file named like one", ["--print", "--", "--check"], 0,
         out=GOOD_PRINTED, start={"--check": GOOD}),
    case("-- ends the options: a second path after it", ["--print", "a", "--", "-b"], 64,
         err=OneLine("one PATH at a time", "'-b'")),

    # --print: values as stored, escaped where the locale cannot show them.
    case("--print a good file", ["--print"], 0, out=GOOD_PRINTED, start={"TARNWICK.CFG": GOOD}),
    case("--print a refused file", ["--print"], 1,
         err=OneLine("TARNWICK.CFG", "Bad configuration file", "version is 2"),
         start={"TARNWICK.CFG": BAD_VERSION}),
    case("--print a file with a wrong signature", ["--print"], 1,
         err=OneLine("signature is 'tw'"), start={"TARNWICK.CFG": record(signature=b"tw")}),
    case("--print CP437 text in UTF-8", ["--print"], 0, out=CP437_UTF8,
         start={"TARNWICK.CFG": CP437}),
    case("--print -e CP437 text in UTF-8", ["--print", "-e"], 0, out=CP437_UTF8_E,
         start={"TARNWICK.CFG": CP437}),
    case("--print CP437 text in the C locale: '?', named on stderr, status 0", ["--print"], 0,
         out=CP437_C, env={"LC_ALL": "C"}, start={"TARNWICK.CFG": CP437},
         err="tarnwick-config: ascii_output: 2 bytes shown as '?' (a control character, or not "
             "a character of this locale); -e shows every byte\n"
             "tarnwick-config: ansi_output: 3 bytes shown as '?' (a control character, or not "
             "a character of this locale); -e shows every byte\n"
             "tarnwick-config: bbs_name: 1 byte shown as '?' (a control character, or not a "
             "character of this locale); -e shows every byte\n"),
    case("--print --escapes CP437 text in the C locale", ["--escapes", "--print"], 0,
         out=CP437_C_E, env={"LC_ALL": "C"}, start={"TARNWICK.CFG": CP437}),
    case("--print what no editor writes", ["--print"], 0, out=ODD_PRINTED,
         err=OneLine("log_file: 2 bytes shown as '?'"), start={"TARNWICK.CFG": ODD}),
    case("--print -e what no editor writes", ["--print", "-e"], 0, out=ODD_PRINTED_E,
         start={"TARNWICK.CFG": ODD}),
    case("--print -e what no editor writes, in the C locale", ["-e", "--print"], 0,
         out=ODD_PRINTED_E, env={"LC_ALL": "C"}, start={"TARNWICK.CFG": ODD}),
    case("--get a negative format number", ["--get", "log_format"], 0, out="-5\n",
         start={"TARNWICK.CFG": with_format(-5)}),
    case("a path's control bytes are not echoed", ["--check", "odd\x1b[2J.cfg"], 0,
         out=OneLine("odd\\x1b[2J.cfg: absent")),
    case("--print a short file: the rest from the defaults", ["--print"], 0,
         out="log_file=C:\\LOG\nascii_output=\nansi_output=\nbbs_name=\nlog_format=Wildcat\n",
         start={"TARNWICK.CFG": record((b"C:\\LOG",))[:20]}),

    case("--get of an odd value", ["--get", "log_file"], 0, out="\\?[2J?\n",
         err=OneLine("log_file: 2 bytes shown as '?'"), start={"TARNWICK.CFG": ODD}),
    case("--get -e of an odd value", ["--get", "log_file", "-e"], 0,
         out="\\\\\\x1b[2J\\x07\n", start={"TARNWICK.CFG": ODD}),
    case("--get of an odd value in another field: no warning", ["--get", "bbs_name"], 0,
         out="N" * 45 + "\n", start={"TARNWICK.CFG": ODD}),
    case("--get of an unknown format", ["--get=log_format"], 0, out="7\n",
         start={"TARNWICK.CFG": ODD}),
    case("--get of a refused file", ["--get", "bbs_name"], 1, err=OneLine("Bad configuration"),
         start={"TARNWICK.CFG": BAD_VERSION}),

    # --set: the prompt's rules, every value checked before anything is written.
    # All the field holds (44 and its NUL), more than the prompt's 40, so that what --print shows
    # of any file can be given back.
    set_case("44 characters", "bbs_name=" + "x" * 44, 0, with_text(3, b"x" * 44)),
    set_case("45 characters", "bbs_name=" + "x" * 45, 65, UNCHANGED,
             err=Contains("bbs_name: refused: it has 45 characters, more than 44",
                          "nothing was written")),
    set_case("45 escaped bytes count as 45 characters", "bbs_name=" + "\\x41" * 45, 65, UNCHANGED,
             err=Contains("45 characters"), escapes=True),
    set_case("an empty value empties the field, the bytes behind stay", "bbs_name=",
             0, GOOD[:139] + b"\0" + GOOD[140:], start=GOOD),
    set_case("a shorter value keeps the bytes behind its NUL", "bbs_name=Inn", 0,
             GOOD[:139] + b"Inn\0" + GOOD[143:], start=GOOD),
    set_case("a control character", "bbs_name=a\x07b", 65, UNCHANGED,
             err=Contains("bbs_name: refused", "control character 0x07")),
    set_case("an escaped control character", "log_file=\\x1b[2J", 65, UNCHANGED,
             err=Contains("log_file: refused", "control character 0x1b"), escapes=True),
    set_case("an escaped NUL", "log_file=a\\x00b", 65, UNCHANGED,
             err=Contains("control character 0x00"), escapes=True),
    set_case("a broken escape", "log_file=C:\\xZZ", 65, UNCHANGED,
             err=Contains("two hex digits"), escapes=True),
    set_case("a character outside CP437", "bbs_name=5 \u20ac", 65, UNCHANGED,
             err=Contains("U+20AC", "not in code page 437")),
    set_case("bytes that are not UTF-8", "bbs_name=\udcff", 65, UNCHANGED,
             err=Contains("not valid UTF-8")),
    set_case("CP437 characters from UTF-8", "bbs_name=Caf\u00e9 \u2554\u2550\u2557", 0,
             with_text(3, b"Caf\x82 \xc9\xcd\xbb")),
    set_case("CP437 bytes as escapes", "bbs_name=Caf\\x82", 0, with_text(3, b"Caf\x82"),
             escapes=True),
    set_case("with -e, backslashes stand for themselves but before a backslash or an x",
             "log_file=C:\\BBS\\\\xfer\\\\\\\\y\\", 0, with_text(0, b"C:\\BBS\\xfer\\\\y\\"),
             escapes=True),

    # Without -e a value is taken as it is given: DOS paths hold backslashes before x.
    set_case("a DOS path with \\x", "log_file=C:\\xfer\\BULL.TXT", 0,
             with_text(0, b"C:\\xfer\\BULL.TXT")),
    set_case("a DOS path with \\x and hex digits", "ansi_output=C:\\TW\\xdata", 0,
             with_text(2, b"C:\\TW\\xdata")),
    set_case("what -e reads as an escape", "bbs_name=Caf\\x82 \\\\x", 0,
             with_text(3, b"Caf\\x82 \\\\x")),
    set_case("a broken escape is text", "log_file=C:\\xZZ\\", 0, with_text(0, b"C:\\xZZ\\")),
    case("a non-ASCII byte in the C locale", ["--set", "bbs_name=Caf\udc82"], 65,
         err=Contains("0x82", "not a character of this locale"), env={"LC_ALL": "C"},
         start={"TARNWICK.CFG": DEFAULTS}),
    case("escapes in the C locale", ["--set", "bbs_name=Caf\\x82", "-e"], 0, env={"LC_ALL": "C"},
         start={"TARNWICK.CFG": DEFAULTS}, files={"TARNWICK.CFG": with_text(3, b"Caf\x82")}),
    set_case("a format number out of range", "log_format=4", 65, UNCHANGED,
             err=Contains("log_format: refused", "not a log format")),
    set_case("a format name that is not one", "log_format=Opus", 65, UNCHANGED,
             err=Contains("log_format: refused")),
    set_case("an unknown format number the file holds, given back", "log_format=7", 0, UNCHANGED,
             start=with_format(7)),
    case("several at once", ["--set", "log_file=C:\\WC\\ACTIVITY.LOG", "--set=ascii_output=A",
                             "--set", "ansi_output=B", "--set", "bbs_name=Inn", "--set",
                             "log_format=maximus"], 0,
         files={"TARNWICK.CFG": record((b"C:\\WC\\ACTIVITY.LOG", b"A", b"B", b"Inn"), 3)}),
    case("one bad among good ones writes nothing and names it",
         ["--set", "bbs_name=Inn", "--set", "log_format=9", "--set", "log_file=C:\\L"], 65,
         err=Contains("log_format: refused", "nothing was written"),
         start={"TARNWICK.CFG": GOOD}),
    case("every bad value is named", ["--set", "bbs_name=" + "x" * 45, "--set", "log_format=9"],
         65, err=Contains("bbs_name: refused", "log_format: refused"),
         start={"TARNWICK.CFG": GOOD}),
    case("the same setting twice: the last one stands",
         ["--set", "bbs_name=One", "--set", "bbs_name=Two"], 0,
         files={"TARNWICK.CFG": with_text(3, b"Two")}),
    case("--set on a refused file", ["--set", "bbs_name=X"], 1,
         err=OneLine("Bad configuration file"), start={"TARNWICK.CFG": BAD_VERSION}),
    case("--set on an absent file creates it", ["--set", "bbs_name=X"], 0,
         files={"TARNWICK.CFG": with_text(3, b"X")}),
    case("--set that changes nothing leaves the file alone",
         ["--set", "bbs_name=The Tarnwick Inn"], 0,
         start={"TARNWICK.CFG": GOOD + b"tail beyond the record"}),

    # --check: good, absent or refused, on standard output.
    case("--check a good file", ["--check"], 0, out="TARNWICK.CFG: good\n",
         start={"TARNWICK.CFG": GOOD}),
    case("--check an absent file", ["--check", "node"], 0,
         out=OneLine("node/TARNWICK.CFG: absent"), start={"node/other": b""}),
    case("--check a refused file", ["--check"], 1,
         out="TARNWICK.CFG: refused: Bad configuration file: the version is 2, not 1\n",
         start={"TARNWICK.CFG": BAD_VERSION}),
    case("--check an empty file", ["--check"], 1, out=OneLine("refused", "too short: 0 bytes"),
         start={"TARNWICK.CFG": b""}),
    case("--check a file with odd values", ["--check"], 0,
         out="TARNWICK.CFG: good (kept as they are: bbs_name has no terminating NUL, "
             "log_format 7 names no format)\n", start={"TARNWICK.CFG": ODD}),
    case("--check a directory where the file should be", ["--check", "node"], 1,
         out="node/TARNWICK.CFG: refused: it is a directory, not a regular file\n",
         start={"node/TARNWICK.CFG": DIRECTORY}),
    case("--check a named pipe: refused at once, never waited on", ["--check", "pipe.cfg"], 1,
         out=OneLine("pipe.cfg: refused", "FIFO"), start={"pipe.cfg": FIFO}),
    case("--print a file that cannot be read", ["--print", "ro"], 1,
         err=OneLine("ro/TARNWICK.CFG", "Permission denied"), as_nobody=True,
         start={"ro/TARNWICK.CFG": (0o600, GOOD)}),
    case("--check a file that cannot be read", ["--check", "ro"], 1,
         out=OneLine("ro/TARNWICK.CFG: refused", "Permission denied"), as_nobody=True,
         start={"ro/TARNWICK.CFG": (0o600, GOOD)}),
    case("--check a good file that cannot be written", ["--check", "ro"], 0,
         out=OneLine("ro/TARNWICK.CFG: good; but saving would fail", "Permission denied"),
         as_nobody=True, start={"ro/TARNWICK.CFG": (0o444, GOOD)}),
    case("--set where the file cannot be written", ["--set", "bbs_name=X", "ro"], 2,
         err=OneLine("ro/TARNWICK.CFG: could not save", "Permission denied"), as_nobody=True,
         start={"ro/TARNWICK.CFG": (0o444, GOOD)}),
    case("--check a missing directory", ["--check", "nowhere/"], 1,
         err=OneLine("nowhere/: no such file or directory")),
    # A record that is not whole is not good: what is missing reads as defaults, what follows is
    # not read. The same typo in TARNWICK as in a PATH ends with status 1.
    case("--check a record cut short", ["--check"], 1,
         out="TARNWICK.CFG: cut short: 100 of 186 bytes: the rest are read as defaults\n",
         start={"TARNWICK.CFG": GOOD[:100]}),
    case("--check a record followed by more bytes", ["--check"], 1,
         out=OneLine("TARNWICK.CFG: too long: the file holds 190 bytes where the record takes "
                     "186"), start={"TARNWICK.CFG": GOOD + b"tail"}),
    case("--check a record followed by a 0x1A and more: good", ["--check"], 0,
         out="TARNWICK.CFG: good\n", start={"TARNWICK.CFG": GOOD + b"\x1atail"}),
    case("--check with TARNWICK naming a missing directory", ["--check"], 1,
         env={"TARNWICK": "{dir}/nowhere"},
         out=OneLine("nowhere/TARNWICK.CFG: absent", "saving would fail",
                     "No such file or directory")),
]

# --get of each name, and --set of each text setting, each format name and each number.
for k, name in enumerate(NAMES):
    TABLE.append(case("--get " + name, ["--get", name], 0,
                      out=GOOD_PRINTED.split("\n")[k].split("=", 1)[1] + "\n",
                      start={"TARNWICK.CFG": GOOD}))
    TABLE.append(set_case("--set " + name, name + "=C:\\NEW", 0, with_text(k, b"C:\\NEW")))
TABLE.append(case("--get log_format", ["--get", "log_format"], 0, out="PCBoard\n",
                  start={"TARNWICK.CFG": GOOD}))
for value, names in enumerate([("not configured", "NOT CONFIGURED"), ("Wildcat", "wildcat"),
                               ("PCBoard", "pcboard"), ("Maximus", "MAXIMUS")]):
    start = with_format(value + 1 if value < 3 else 0)
    for text in names + (str(value),):
        TABLE.append(set_case("--set log_format=" + text, "log_format=" + text, 0,
                              with_format(value), start=start))

# One way to find the file, wherever its directory comes from: the names that are TARNWICK.CFG but
# for letter case are one name, so none means a new TARNWICK.CFG, one is the file, several are
# refused by name.
for where, argv, env, at in [("a PATH directory", ["node"], {}, "node/"),
                             ("TARNWICK", [], {"TARNWICK": "{dir}/node"}, "node/"),
                             ("the current directory", [], {}, "")]:
    TABLE += [
        case(where + " with none: TARNWICK.CFG is made", ["--set", "bbs_name=Inn"] + argv, 0,
             env=env, start={at + "other.cfg": OTHER},
             files={at + "TARNWICK.CFG": with_text(3, b"Inn")}),
        case(where + " with one: that one is edited", ["--set", "bbs_name=Inn"] + argv, 0,
             env=env, start={at + "Tarnwick.Cfg": DEFAULTS},
             files={at + "Tarnwick.Cfg": with_text(3, b"Inn"), at + "TARNWICK.CFG": ABSENT}),
        case(where + " with several: refused, each named", ["--check"] + argv, 1, env=env,
             err=OneLine(at + "TARNWICK.CFG: several files have this name in different letter "
                         "case (TARNWICK.Cfg, Tarnwick.Cfg and tarnwick.cfg)", "keep one"),
             start={at + "TARNWICK.Cfg": GOOD, at + "tarnwick.cfg": OTHER,
                    at + "Tarnwick.Cfg": OTHER}),
        case(where + " with the exact name among them: that one is edited",
             ["--set", "bbs_name=Inn"] + argv, 0, env=env,
             start={at + "TARNWICK.CFG": DEFAULTS, at + "tarnwick.cfg": OTHER},
             files={at + "TARNWICK.CFG": with_text(3, b"Inn"), at + "tarnwick.cfg": OTHER}),
    ]
TABLE.append(case("the editor finds the current directory's one tarnwick.cfg", [], 1,
                  out="Bad configuration file\n", err=OneLine("tarnwick.cfg: Bad configuration"),
                  start={"tarnwick.cfg": BAD_VERSION}))


def environment(directory, extra):
    env = {"PATH": "/usr/bin:/bin", "HOME": directory, "LC_ALL": "C.UTF-8"}
    env.update({name: value.replace("{dir}", directory) for name, value in extra.items()})
    return {name.encode(): value.encode() for name, value in env.items()}


NOBODY = 65534
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


def run(argv, directory, env=None, as_nobody=False):
    """Runs the program in `directory`, with no terminal; returns (status, stdout, stderr) with
    the output decoded as the run's locale would show it (surrogates keep undecodable bytes)."""
    args = [a.replace("{dir}", directory).encode("utf-8", "surrogateescape") for a in argv]
    prefix = AS_NOBODY if as_nobody else []
    result = subprocess.run(prefix + [PROGRAM] + args, cwd=directory, env=environment(directory, env or {}),
                            stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                            timeout=30)
    return (result.returncode, result.stdout.decode("utf-8", "surrogateescape"),
            result.stderr.decode("utf-8", "surrogateescape"))


def check(test, expected, actual, stream):
    if expected is None:
        return
    if isinstance(expected, Contains):
        test.assertTrue(expected.matches(actual), "%s: %r, not %r" % (stream, actual, expected))
    else:
        test.assertEqual(actual, expected, stream)


class CommandLine(unittest.TestCase):
    def directory(self):
        directory = tempfile.mkdtemp(prefix="command-line-")
        self.addCleanup(shutil.rmtree, directory, True)
        return directory

    def make_files(self, directory, files):
        """Each file as its bytes, or (mode, bytes) in a directory that only root may write,
        or FIFO, or DIRECTORY."""
        for path, data in files.items():
            full = os.path.join(directory, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if data is FIFO:
                os.mkfifo(full)
            elif data is DIRECTORY:
                os.mkdir(full)
            else:
                mode, data = data if isinstance(data, tuple) else (None, data)
                with open(full, "wb") as f:
                    f.write(data)
                if mode is not None:
                    os.chmod(full, mode)
                    os.chmod(os.path.dirname(full), 0o755)
        os.chmod(directory, 0o755)  # for an ordinary user, the temporary directory is closed

    def test_table(self):
        for row in TABLE:
            with self.subTest(row["what"]):
                if row["as_nobody"] and os.geteuid() != 0:
                    self.skipTest("needs root, to run as an ordinary user")
                directory = self.directory()
                self.make_files(directory, row["start"])
                status, out, err = run(row["argv"], directory, row["env"], row["as_nobody"])
                check(self, row["out"], out, "stdout")
                check(self, row["err"], err, "stderr")
                if row["output"] is not None:
                    check(self, row["output"], out + err, "stdout and stderr")
                self.assertEqual(status, row["status"], "status; stderr: %r" % err)
                after = {path: UNCHANGED for path, data in row["start"].items()
                         if data is not FIFO and data is not DIRECTORY}
                after.update(row["files"])
                for path, data in after.items():
                    full = os.path.join(directory, path)
                    if data is ABSENT:
                        self.assertFalse(os.path.exists(full), path + " exists")
                        continue
                    if data is UNCHANGED:
                        data = row["start"][path]
                    if isinstance(data, tuple):
                        data = data[1]
                    with open(full, "rb") as f:
                        self.assertEqual(f.read(), data, path)
                # Nothing else created beside the files: no second TARNWICK.CFG, no leftovers.
                expected = {p.split("/")[0] for p, d in list(after.items()) + list(
                    row["start"].items()) if d is not ABSENT}
                self.assertEqual(set(os.listdir(directory)), expected)

    def test_output_that_cannot_be_written_ends_with_its_own_status(self):
        # The shell's redirection: to a full device, or standard output closed.
        outputs = [("full", 'exec "$@" >/dev/full', "No space left on device"),
                   ("closed", 'exec "$@" >&-', "Bad file descriptor")]
        commands = [["--print"], ["--get", "bbs_name"], ["--check"], ["--help"], ["--version"],
                    ["--check", "bad"]]
        for name, redirect, reason in outputs:
            for argv in commands:
                with self.subTest(output=name, argv=argv):
                    directory = self.directory()
                    self.make_files(directory, {"TARNWICK.CFG": GOOD,
                                                "bad/TARNWICK.CFG": BAD_VERSION})
                    result = subprocess.run(["sh", "-c", redirect, "sh", PROGRAM] + argv,
                                            cwd=directory, env=environment(directory, {}),
                                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                            timeout=30)
                    err = result.stderr.decode()
                    self.assertEqual(result.returncode, 74, err)
                    self.assertTrue(OneLine("cannot write the output", reason).matches(err), err)

    @unittest.skipUnless(shutil.which("strace"), "needs strace, to make the listing fail")
    def test_a_directory_that_cannot_be_listed_is_refused_with_the_reason(self):
        # The listing made to fail as it does where inode numbers do not fit the program's (a
        # 32-bit build without 64-bit offsets): the file's other letter case cannot be ruled out,
        # so nothing is written, not even a TARNWICK.CFG beside the tarnwick.cfg there.
        for argv in (["--set", "bbs_name=New"], ["--print"], ["--check"]):
            with self.subTest(argv=argv):
                directory = self.directory()
                self.make_files(directory, {"tarnwick.cfg": GOOD})
                # No leak check under a tracer (LeakSanitizer cannot run there).
                result = subprocess.run(
                    ["strace", "-qq", "-o", "/dev/null", "-e", "trace=getdents64",
                     "-e", "inject=getdents64:error=EOVERFLOW", PROGRAM] + argv,
                    cwd=directory, env=environment(directory, {"ASAN_OPTIONS": "detect_leaks=0"}),
                    stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                err = result.stderr.decode()
                self.assertEqual(result.returncode, 1, err)
                self.assertTrue(OneLine("TARNWICK.CFG: cannot list its directory",
                                        "Value too large").matches(err), err)
                self.assertEqual(os.listdir(directory), ["tarnwick.cfg"])
                with open(os.path.join(directory, "tarnwick.cfg"), "rb") as f:
                    self.assertEqual(f.read(), GOOD)

    @unittest.skipUnless(shutil.which("strace"), "needs strace, to count the walks")
    def test_each_mode_walks_the_path_once_and_a_save_once_more(self):
        # The file found, read and checked on one walk of its directories: each directory on the
        # way is opened once, by name; a save walks the path again, as it must, since the path may
        # have changed since the load. Counted at a directory in the middle of the path.
        node = "{dir}/srv/walked-once/node1"
        for argv, walks in [(["--check"], 1), (["--print"], 1), (["--get", "bbs_name"], 1),
                            (["--set", "bbs_name=New"], 2), (["--check", node], 1),
                            (["--check", node + "/TARNWICK.CFG"], 1)]:
            with self.subTest(argv=argv):
                directory = self.directory()
                self.make_files(directory, {"srv/walked-once/node1/TARNWICK.CFG": GOOD})
                trace = os.path.join(directory, "trace")
                args = [a.replace("{dir}", directory) for a in argv]
                result = subprocess.run(
                    ["strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,openat2", PROGRAM] +
                    args, cwd="/", stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                    env=environment(directory, {"TARNWICK": node, "ASAN_OPTIONS": "detect_leaks=0"}))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                with open(trace) as f:
                    opened = [line for line in f if '"walked-once"' in line]
                self.assertEqual(len(opened), walks, "".join(opened))

    @unittest.skipIf(FALLBACKS_FORCED, "the portable build does not read inode flags")
    def test_check_tells_a_file_marked_append_only_or_immutable(self):
        for mark, flag, reason in [
                ("append-only", inode_flags.APPEND_ONLY, "cannot rewrite a file marked append-only"),
                ("immutable", inode_flags.IMMUTABLE, "cannot change a file marked immutable")]:
            with self.subTest(mark):
                directory = self.directory()
                self.make_files(directory, {"TARNWICK.CFG": GOOD})
                path = os.path.join(directory, "TARNWICK.CFG")
                try:
                    inode_flags.change(path, add=flag)
                except OSError as error:
                    self.skipTest("marking a file %s needs root and a file system with inode "
                                  "flags: %s" % (mark, error))
                self.addCleanup(inode_flags.change, path, remove=flag)
                status, out, err = run(["--check"], directory)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(OneLine("TARNWICK.CFG: good; but saving would fail: " + reason,
                                        "Operation not permitted").matches(out), out)
                status, _, err = run(["--set", "bbs_name=X"], directory)
                self.assertEqual(status, 2, err)
                self.assertTrue(OneLine("could not save", reason).matches(err), err)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), GOOD)

    def test_check_tells_what_an_in_place_save_cannot_keep(self):
        # What the kernel takes from a file that is written: its capabilities from any writer,
        # its set-ID bits from a writer other than root. --check names them and stays a warning
        # (status 0: the save works, the settings are saved whole), and what it says is what the
        # save then does. Giving a file capabilities and files of root's to nobody take root.
        if os.geteuid() != 0:
            self.skipTest("giving a file capabilities takes root (CI runs as root)")
        lost = ", which the kernel takes from a file written in place; set %s again after saving"
        rows = [
            # (what, capability, mode, a second name, as nobody, what --check adds)
            ("capabilities, one name: the new file is given them", True, 0o644, False, False, None),
            ("capabilities, a second name: written in place", True, 0o644, True, False,
             "saving loses its file capabilities (security.capability)" + lost % "them"),
            ("set-ID bits, written by root", False, 0o6775, True, False, None),
            ("set-ID bits, written by another user", False, 0o6777, False, True,
             "saving loses its set-user-ID bit and its set-group-ID bit" + lost % "them"),
        ]
        for what, capability, mode, linked, as_nobody, told in rows:
            with self.subTest(what):
                directory = self.directory()
                self.make_files(directory, {"TARNWICK.CFG": GOOD})
                path = os.path.join(directory, "TARNWICK.CFG")
                os.chmod(path, mode)
                if linked:
                    os.link(path, os.path.join(directory, "other-name"))
                if capability:
                    try:
                        os.setxattr(path, "security.capability", CAPABILITY)
                    except OSError as error:
                        self.skipTest("this file system keeps no capabilities: %s" % error)
                status, out, err = run(["--check"], directory, as_nobody=as_nobody)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(out, "TARNWICK.CFG: good%s\n" % ("; but " + told if told else ""))
                status, _, err = run(["--set", "bbs_name=New"], directory, as_nobody=as_nobody)
                self.assertEqual((status, err), (0, ""))
                with open(path, "rb") as f:
                    self.assertEqual(f.read()[139:142], b"New")
                kept_capability = "security.capability" in os.listxattr(path)
                kept_mode = os.stat(path).st_mode & 0o7777
                self.assertEqual(kept_capability, capability and told is None)
                self.assertEqual(kept_mode == mode, told is None or capability, oct(kept_mode))

    @unittest.skipIf(FALLBACKS_FORCED, "the portable build keeps no inode flags")
    def test_set_keeps_the_files_acl_attributes_and_flags(self):
        # A file without ACL in a directory whose default ACL lets nobody write: the saved file
        # still has none, and its group keeps write; a user attribute and the nodump flag stay.
        version, entries = b"\x02\0\0\0", [(0x01, 7, -1), (0x02, 6, NOBODY), (0x04, 5, -1),
                                             (0x10, 7, -1), (0x20, 0, -1)]
        default_acl = version + b"".join(struct.pack("<HHi", tag, perm, ident)
                                         for tag, perm, ident in entries)
        directory = self.directory()
        self.make_files(directory, {"TARNWICK.CFG": GOOD})
        path = os.path.join(directory, "TARNWICK.CFG")
        os.chmod(path, 0o660)
        try:
            os.setxattr(directory, "system.posix_acl_default", default_acl)
            os.setxattr(path, "user.origin", b"node 1")
            inode_flags.change(path, add=inode_flags.NODUMP)
        except OSError as error:
            self.skipTest("needs ACLs, user attributes and inode flags: %s" % error)
        status, _, err = run(["--set", "bbs_name=Inn"], directory)
        self.assertEqual((status, err), (0, ""))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), with_text(3, b"Inn", GOOD))
        self.assertEqual(os.stat(path).st_mode & 0o7777, 0o660)
        self.assertEqual(os.listxattr(path), ["user.origin"])
        self.assertEqual(os.getxattr(path, "user.origin"), b"node 1")
        self.assertTrue(inode_flags.get(path) & inode_flags.NODUMP)

    def feed_back(self, directory, env, printing, setting, target=()):
        """`printing` (--print and its options) fed to `setting` (--set's options) line by line,
        onto `target` (the same file when empty); returns --print's standard error."""
        status, out, err = run(printing, directory, env)
        self.assertEqual(status, 0, err)
        assignments = [a for line in out.splitlines() for a in ("--set", line)]
        status, _, set_err = run(setting + assignments + list(target), directory, env)
        self.assertEqual((status, set_err), (0, ""))
        return err

    def round_trips(self, what, data, locale, escapes, copy):
        """--print of a file with `data`, fed back to --set: the file is left as it was, and (with
        `copy`) a new file made from the defaults gets the same bytes."""
        with self.subTest(what, locale=locale, escapes=escapes):
            directory = self.directory()
            path = os.path.join(directory, "TARNWICK.CFG")
            with open(path, "wb") as f:
                f.write(data)
            option = ["-e"] if escapes else []
            env = {"LC_ALL": locale}
            err = self.feed_back(directory, env, ["--print"] + option, option)
            self.assertEqual(err, "")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data)
            if copy:
                self.feed_back(directory, env, ["--print"] + option, option, ["copy.cfg"])
                with open(os.path.join(directory, "copy.cfg"), "rb") as f:
                    self.assertEqual(f.read(), data)

    def test_print_fed_back_to_set_gives_the_same_bytes(self):
        """Without -e for what the locale can show; with -e for anything."""
        literal = [("a good file", GOOD, ("C.UTF-8", "C")), ("CP437 text", CP437, ("C.UTF-8",))]
        for what, data, locales in literal:
            for locale in locales:
                self.round_trips(what, data, locale, escapes=False, copy=True)

        def chunks(values, size):
            return [bytes(values[k:k + size]) for k in range(0, len(values), size)]

        def rotated(parts):
            """Records whose field f holds parts[(j + f) % len(parts)]: every part in every
            field."""
            return [record(tuple(parts[(j + f) % len(parts)] for f in range(4)))
                    for j in range(len(parts))]

        # Every byte but the NUL, which ends a value, and 0x1A, which ends a file's data so that
        # no loaded value holds it; fed back to the same file.
        every = chunks([b for b in range(1, 256) if b != 0x1A], 44)
        # Every byte a value may be given, 40 to a value; copied to a new file as well.
        printable = chunks([b for b in range(0x20, 0x100) if b != 0x7F], 40)
        for locale in ("C.UTF-8", "C"):
            for k, data in enumerate(rotated(every) + [ODD]):
                self.round_trips("every byte, record %d" % k, data, locale, True, copy=False)
            for k, data in enumerate(rotated(printable)):
                self.round_trips("printable bytes, record %d" % k, data, locale, True, copy=True)

    def test_print_without_e_names_what_it_cannot_show(self):
        directory = self.directory()
        with open(os.path.join(directory, "TARNWICK.CFG"), "wb") as f:
            f.write(record((b"C:\\LOG\x07", b"", b"Caf\x82", b"")))
        err = self.feed_back(directory, {"LC_ALL": "C"}, ["--print"], [], ["copy.cfg"])
        self.assertIn("log_file: 1 byte shown as '?'", err)
        self.assertIn("ansi_output: 1 byte shown as '?'", err)
        self.assertIn("-e shows every byte", err)
        with open(os.path.join(directory, "copy.cfg"), "rb") as f:
            self.assertEqual(f.read(), record((b"C:\\LOG?", b"", b"Caf?", b"")))

if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
