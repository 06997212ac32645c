#!/usr/bin/env python3
"""Runs a command and writes "wall-seconds cpu-seconds peak-kB" to a file.

    measure.py OUT command [args...]

The figures are the ones /usr/bin/time prints, the kernel's accounting of
the finished command, with the times kept to the microsecond: /usr/bin/time
rounds them to hundredths, which is most of a run that takes a few
hundredths of a second. The peak memory comes from /usr/bin/time itself,
which runs the command: a child of this script would count the memory of
Python it was forked from.
"""

import resource
import subprocess
import sys
import tempfile
import time


def main():
    out, command = sys.argv[1], sys.argv[2:]
    with tempfile.NamedTemporaryFile("r", suffix=".time") as peak:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        lines = peak.read().split()
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(out, "w") as f:
        f.write("%.4f %.4f %s\n" % (wall, cpu, lines[-1] if lines else "0"))
    sys.exit(status)


if __name__ == "__main__":
    main()
