"""configure_in_sources.py <repository> <cmake>

A configure into a folder of the sources (build/, which holds a library, a
new folder below one, the top folder itself) is refused in one line that
says where to build, and leaves the copy of the sources it ran on as it
was; a new folder of its own inside them is not refused."""

import os
import shutil
import subprocess
import sys
import tempfile


def snapshot(top):
    found = set()
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(folder, name), top))
    return found


def main(repository, cmake):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        top = os.path.join(scratch, "sources")
        # The refusal comes before anything else is read.
        os.makedirs(os.path.join(top, "build"))
        os.makedirs(os.path.join(top, "tools"))
        shutil.copy(os.path.join(repository, "CMakeLists.txt"), top)
        shutil.copy(os.path.join(repository, "build", "CMakeLists.txt"), os.path.join(top, "build"))
        before = snapshot(top)
        cases = [
            ("cmake -S . -B build", ["-S", ".", "-B", "build"], top, "build/"),
            ("cd build && cmake ..", [".."], os.path.join(top, "build"), "build/"),
            ("cmake -S . -B build/x/y", ["-S", ".", "-B", "build/x/y"], top, "build/"),
            ("cmake -S . -B tools/out", ["-S", ".", "-B", "tools/out"], top, "tools/"),
            ("cmake -S . -B .", ["-S", ".", "-B", "."], top, "The top folder"),
        ]
        for what, arguments, where, named in cases:
            run = subprocess.run([cmake] + arguments, cwd=where, stdin=subprocess.DEVNULL, capture_output=True,
                                 text=True, timeout=120)
            said = [line for line in (run.stdout + run.stderr).splitlines() if line.strip()]
            expected = ("CMake Error: %s is a folder of the sources, not a build folder: configure in a folder "
                        "below out/, as cmake -S . -B out/<name> (see README)." % named)
            if run.returncode == 0:
                failures.append("%s: exit code 0" % what)
            if said != [expected]:
                failures.append("%s: said\n  %s\nexpected\n  %s" % (what, "\n  ".join(said), expected))
            after = snapshot(top)
            if after != before:
                failures.append("%s: wrote %s, removed %s" % (what, sorted(after - before), sorted(before - after)))
                return report(failures)
        # A new folder of its own passes the refusal (and stops later, on
        # the parts of the tree the copy lacks).
        run = subprocess.run([cmake, "-S", ".", "-B", "mybuild"], cwd=top, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=300)
        if "is a folder of the sources" in run.stdout + run.stderr:
            failures.append("cmake -S . -B mybuild: refused\n" + run.stdout + run.stderr)
    return report(failures)


def report(failures):
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
