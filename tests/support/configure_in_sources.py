"""configure_in_sources.py <repository> <cmake>

A configure into a folder of the sources (build/, which holds a library, a
new folder below one, the top folder itself) is refused in one line that
says where to build, and leaves the copy of the sources it ran on as it
was, folders the user made there included; a link into them counts as the
folder it reaches. A new folder of its own inside them is not refused and
keeps git status clean."""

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


def only_empty_folders(top, paths):
    """Whether the paths are folders (not links) that hold nothing but one another."""
    for path in paths:
        full = os.path.join(top, path)
        if not os.path.isdir(full) or os.path.islink(full):
            return False
        if any(os.path.join(path, name) not in paths for name in os.listdir(full)):
            return False
    return True


def git(top, *arguments):
    return subprocess.run(["git", "-C", top] + list(arguments), capture_output=True, text=True, check=True).stdout


def main(repository, cmake):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        top = os.path.join(scratch, "sources")
        # The refusal comes before anything else is read.
        for folder in ("build", "tools", "docs", "app"):
            os.makedirs(os.path.join(top, folder))
        shutil.copy(os.path.join(repository, "CMakeLists.txt"), top)
        for folder in ("build", "app"):
            shutil.copy(os.path.join(repository, folder, "CMakeLists.txt"), os.path.join(top, folder))
        git(top, "init", "-q")
        git(top, "add", "-A")
        git(top, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "sources")
        # Folders the user made, each made well before the configure into it.
        for folder in ("app/b/c", "tools/mybuild"):
            os.makedirs(os.path.join(top, folder))
        # (what, arguments, folder started in, link out -> folder, folder named)
        cases = [
            ("cmake -S . -B build", ["-S", ".", "-B", "build"], ".", None, "build/"),
            ("cd build && cmake ..", [".."], "build", None, "build/"),
            ("cmake -S . -B build/x/y", ["-S", ".", "-B", "build/x/y"], ".", None, "build/"),
            ("cmake -S . -B tools/out", ["-S", ".", "-B", "tools/out"], ".", None, "tools/"),
            ("cmake -S . -B .", ["-S", ".", "-B", "."], ".", None, "The top folder"),
            ("mkdir -p app/b/c && cmake -B app/b/c", ["-B", "app/b/c"], ".", None, "app/"),
            ("cmake -B app/b/c/d", ["-B", "app/b/c/d"], ".", None, "app/"),
            ("mkdir tools/mybuild && cd tools/mybuild && cmake ../..", ["../.."], "tools/mybuild", None, "tools/"),
        ]
        for reached in ("tools", "docs", "build"):
            for generator in ("Unix Makefiles", "Ninja"):
                cases.append(("ln -s %s out && cmake -G '%s' -B out/x" % (reached, generator),
                              ["-G", generator, "-B", "out/x"], ".", reached, "%s/ (which out/x leads into)" % reached))
        for what, arguments, where, link, named in cases:
            if link:
                os.symlink(link, os.path.join(top, "out"))
            expected = ("CMake Error: %s is a folder of the sources, not a build folder: configure in a folder "
                        "below out/, as cmake -S . -B out/<name> (see README)." % named)
            # The folders this configure makes are told from the user's by
            # when they were made: one preempted between two of its steps
            # keeps an empty folder of its own (which git does not show).
            # Such a run is tried again; a configure that never removes its
            # folders fails every try.
            for attempt in range(3):
                before = snapshot(top)
                status = git(top, "status", "--porcelain", "--untracked-files=all")
                run = subprocess.run([cmake] + arguments, cwd=os.path.join(top, where), stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=120)
                after = snapshot(top)
                left = sorted(after - before, key=len, reverse=True)
                if after == before or attempt == 2 or before - after or not only_empty_folders(top, left):
                    break
                for path in left:
                    os.rmdir(os.path.join(top, path))
            said = [line for line in (run.stdout + run.stderr).splitlines() if line.strip()]
            if run.returncode == 0:
                failures.append("%s: exit code 0" % what)
            if said != [expected]:
                failures.append("%s: said\n  %s\nexpected\n  %s" % (what, "\n  ".join(said), expected))
            if after != before:
                failures.append("%s: wrote %s, removed %s" % (what, sorted(after - before), sorted(before - after)))
                return report(failures)
            if git(top, "status", "--porcelain", "--untracked-files=all") != status:
                failures.append("%s: git status changed" % what)
            if link:
                os.remove(os.path.join(top, "out"))
        # A new folder of its own passes the refusal (and stops later, on
        # the parts of the tree the copy lacks), and ignores itself.
        run = subprocess.run([cmake, "-S", ".", "-B", "mybuild"], cwd=top, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=300)
        if "is a folder of the sources" in run.stdout + run.stderr:
            failures.append("cmake -S . -B mybuild: refused\n" + run.stdout + run.stderr)
        if git(top, "status", "--porcelain"):
            failures.append("cmake -S . -B mybuild: git status shows\n" + git(top, "status", "--porcelain"))
    return report(failures)


def report(failures):
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
