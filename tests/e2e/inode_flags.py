"""Inode flags as chattr sets them, for the tests of files marked append-only, immutable or
nodump. Setting them needs a file system that has them, and root for append-only and immutable:
change() raises OSError where it cannot."""

import fcntl
import os

GET, SET = 0x80086601, 0x40086602  # FS_IOC_GETFLAGS, FS_IOC_SETFLAGS
IMMUTABLE, APPEND_ONLY, NODUMP = 0x10, 0x20, 0x40


def get(path):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        flags = bytearray(4)
        fcntl.ioctl(fd, GET, flags)
        return int.from_bytes(flags, "little")
    finally:
        os.close(fd)


def change(path, add=0, remove=0):
    flags = (get(path) | add) & ~remove
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.ioctl(fd, SET, flags.to_bytes(4, "little"))
    finally:
        os.close(fd)
