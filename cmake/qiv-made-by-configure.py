"""qiv-made-by-configure.py <path>...

Run by a refused configure: for each path, whether the configure that runs
this made it, judged by the path's birth time against the start of the
process that runs this (the configure's CMake). Prints one line a path, in
order: "made", "older" or "unknown", a blank and the path. "unknown" where
the birth time or the start cannot be read, or where they lie too near each
other to tell: the start is known to a clock tick of the kernel (10 ms),
and a birth time to a tick of the file system's coarse clock."""

import ctypes
import os
import sys
import time

AT_FDCWD = -100
AT_SYMLINK_NOFOLLOW = 0x100
STATX_BTIME = 0x800


class StatxTimestamp(ctypes.Structure):
    _fields_ = [("tv_sec", ctypes.c_int64), ("tv_nsec", ctypes.c_uint32), ("reserved", ctypes.c_int32)]


class Statx(ctypes.Structure):
    _fields_ = [("stx_mask", ctypes.c_uint32), ("stx_blksize", ctypes.c_uint32),
                ("stx_attributes", ctypes.c_uint64), ("stx_nlink", ctypes.c_uint32),
                ("stx_uid", ctypes.c_uint32), ("stx_gid", ctypes.c_uint32), ("stx_mode", ctypes.c_uint16),
                ("spare0", ctypes.c_uint16), ("stx_ino", ctypes.c_uint64), ("stx_size", ctypes.c_uint64),
                ("stx_blocks", ctypes.c_uint64), ("stx_attributes_mask", ctypes.c_uint64),
                ("stx_atime", StatxTimestamp), ("stx_btime", StatxTimestamp), ("stx_ctime", StatxTimestamp),
                ("stx_mtime", StatxTimestamp), ("spare", ctypes.c_uint64 * 14)]


def birth_ns(libc, path):
    """The path's birth time in nanoseconds of the real-time clock, or None."""
    found = Statx()
    if libc.statx(AT_FDCWD, os.fsencode(path), AT_SYMLINK_NOFOLLOW, STATX_BTIME, ctypes.byref(found)) != 0:
        return None
    if not found.stx_mask & STATX_BTIME or found.stx_btime.tv_sec <= 0:
        return None
    return found.stx_btime.tv_sec * 10**9 + found.stx_btime.tv_nsec


def start_ticks(pid):
    """The process's start in clock ticks since boot, or None."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            # The name in parentheses may hold blanks; the start is the 22nd field.
            return int(stat.read().rsplit(")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def main(paths):
    tick = 10**9 // os.sysconf("SC_CLK_TCK")
    ticks = start_ticks(os.getppid())
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.statx.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p]
    except (OSError, AttributeError):
        libc = None
    # The real-time clock less the boot-time one, read between two readings
    # of the latter.
    before = time.clock_gettime_ns(time.CLOCK_BOOTTIME)
    real = time.time_ns()
    after = time.clock_gettime_ns(time.CLOCK_BOOTTIME)
    for path in paths:
        born = birth_ns(libc, path) if libc else None
        verdict = "unknown"
        if born is not None and ticks is not None:
            earliest = born - (real - before)
            latest = born - (real - after)
            # A time is cut to the file system's clock, never rounded up: the
            # folder was made at its birth time or up to a tick of that clock
            # later (a whole second where the times hold no fraction).
            coarse = 2 * 10**9 if born % 10**9 == 0 else 10**7
            if earliest >= (ticks + 1) * tick:
                verdict = "made"
            elif latest + coarse <= ticks * tick:
                verdict = "older"
        print(verdict, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
