"""configure_in_sources.py <repository> <cmake>

A configure into a folder of the sources (build/, which holds a library, a
new folder below one, the top folder itself) is refused in one line that
says where to build, and leaves the copy of the sources it ran on as it
was, folders the user made there included; a link into them counts as the
folder it reaches. What the configure made goes, or stays named in that
line where its birth time does not show it: never a folder that was there
before, made by the user in the same shell line just before the configure,
whatever changed beside it afterwards, nor an older build folder's
CMakeFiles/. A new folder of its own inside them is not refused and keeps
git status clean."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

REFUSAL = ("CMake Error: %s is a folder of the sources, not a build folder: configure in a folder below out/, as "
           "cmake -S . -B out/<name> (see README).")
LEFT = " Left, as their birth times do not show that this configure made them: "
# The cases a user's folder is made in just before, each run this often.
REPEATS = 20


def snapshot(top):
    found = set()
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            found.add(os.path.relpath(os.path.join(folder, name), top))
    return found


def git(top, *arguments):
    return subprocess.run(["git", "-C", top] + list(arguments), capture_output=True, text=True, check=True).stdout


def make_sources(repository, top):
    # The refusal comes before anything else is read.
    for folder in ("build", "tools", "docs", "app", "cmake"):
        os.makedirs(os.path.join(top, folder))
    shutil.copy(os.path.join(repository, "CMakeLists.txt"), top)
    shutil.copy(os.path.join(repository, "cmake", "qiv-made-by-configure.py"), os.path.join(top, "cmake"))
    for folder in ("build", "app"):
        shutil.copy(os.path.join(repository, folder, "CMakeLists.txt"), os.path.join(top, folder))
    git(top, "init", "-q")
    git(top, "add", "-A")
    git(top, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "sources")


def judge(what, run, named, top, before, after, status, failures):
    """The run's line and what it left: nothing that was there removed, and
    nothing new but empty folders at or below the folders the line names.
    The named folders, in the order the line gives them."""
    said = [line for line in (run.stdout + run.stderr).splitlines() if line.strip()]
    expected = REFUSAL % named
    roots = []
    if len(said) == 1 and said[0].startswith(expected + LEFT) and said[0].endswith("."):
        for item in said[0][len(expected + LEFT):-1].split(", "):
            roots.append(item.replace(" with what it holds", "").rstrip("/"))
    elif said != [expected]:
        failures.append("%s: said\n  %s\nexpected\n  %s" % (what, "\n  ".join(said), expected))
    if run.returncode == 0:
        failures.append("%s: exit code 0" % what)
    if before - after:
        failures.append("%s: removed %s" % (what, sorted(before - after)))
    for path in sorted(after - before):
        full = os.path.join(top, path)
        named_above = any(path == root or path.startswith(root + "/") for root in roots)
        empty = os.path.isdir(full) and not os.path.islink(full) and all(
            os.path.join(path, name) in after - before for name in os.listdir(full))
        if not named_above or not empty:
            failures.append("%s: wrote %s, and named %s" % (what, path, roots))
    if git(top, "status", "--porcelain", "--untracked-files=all") != status:
        failures.append("%s: git status changed" % what)
    return roots


def remove_new(top, before):
    """What a run made and left, the deepest first."""
    for path in sorted(snapshot(top) - before, key=len, reverse=True):
        full = os.path.join(top, path)
        if os.path.isdir(full) and not os.path.islink(full):
            os.rmdir(full)
        else:
            os.remove(full)


def run_cmake(cmake, arguments, where):
    return subprocess.run([cmake] + arguments, cwd=where, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=120)


def fixed_cases(repository, cmake, scratch):
    """Folders made well before the configure, links, the folder started in."""
    failures = []
    top = os.path.join(scratch, "sources")
    make_sources(repository, top)
    for folder in ("app/b/c", "tools/mybuild"):
        os.makedirs(os.path.join(top, folder))
    # An older build folder: its CMakeFiles/ holds what its builds made.
    os.makedirs(os.path.join(top, "tools/oldbuild/CMakeFiles/lib.dir"))
    with open(os.path.join(top, "tools/oldbuild/CMakeFiles/lib.dir/lib.o"), "w") as made:
        made.write("object")
    with open(os.path.join(top, "tools/oldbuild/CMakeCache.txt"), "w") as made:
        made.write("# older\n")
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
        ("cmake -B tools/oldbuild", ["-B", "tools/oldbuild"], ".", None, "tools/"),
    ]
    for reached in ("tools", "docs", "build"):
        for generator in ("Unix Makefiles", "Ninja"):
            cases.append(("ln -s %s out && cmake -G '%s' -B out/x" % (reached, generator),
                          ["-G", generator, "-B", "out/x"], ".", reached, "%s/ (which out/x leads into)" % reached))
    for what, arguments, where, link, named in cases:
        if link:
            os.symlink(link, os.path.join(top, "out"))
        before = snapshot(top)
        status = git(top, "status", "--porcelain", "--untracked-files=all")
        run = run_cmake(cmake, arguments, os.path.join(top, where))
        after = snapshot(top)
        judge(what, run, named, top, before, after, status, failures)
        remove_new(top, before)
        if link:
            os.remove(os.path.join(top, "out"))
    if not os.path.isfile(os.path.join(top, "tools/oldbuild/CMakeFiles/lib.dir/lib.o")):
        failures.append("cmake -B tools/oldbuild: its CMakeFiles/ lost what was in it")
    # A new folder of its own passes the refusal (and stops later, on the
    # parts of the tree the copy lacks), and ignores itself.
    status = git(top, "status", "--porcelain")
    run = subprocess.run([cmake, "-S", ".", "-B", "mybuild"], cwd=top, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=300)
    if "is a folder of the sources" in run.stdout + run.stderr:
        failures.append("cmake -S . -B mybuild: refused\n" + run.stdout + run.stderr)
    if git(top, "status", "--porcelain") != status:
        failures.append("cmake -S . -B mybuild: git status shows\n" + git(top, "status", "--porcelain"))
    return failures


def made_just_before(repository, cmake, scratch, case):
    """A folder the user makes in the shell line of the configure, and a
    folder above it changed after it, run REPEATS times: the folder stays
    every time."""
    what, line, kept, named = case
    failures = []
    top = os.path.join(scratch, what.replace(" ", "_").replace("'", ""))
    make_sources(repository, top)
    before = snapshot(top)
    status = git(top, "status", "--porcelain", "--untracked-files=all")
    for _ in range(REPEATS):
        run = subprocess.run(["sh", "-c", line], cwd=top, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=120)
        after = snapshot(top)
        if kept not in after:
            failures.append("%s: the user's %s was removed" % (what, kept))
            break
        # The user's folders count as there before the configure.
        users = {path for path in after - before if kept == path or kept.startswith(path + "/")}
        judge(what, run, named, top, before | users, after, status, failures)
        remove_new(top, before)
        if failures:
            break
    return failures


def main(repository, cmake):
    user_cases = [
        ("user's binary folder", "mkdir -p app/b/c && touch app/b && cmake -B app/b/c", "app/b/c", "app/"),
        ("user's folder above", "mkdir -p app/b && touch app && cmake -B app/b/c/d", "app/b", "app/"),
        ("nothing of the user's", "mkdir -p build/u && cmake -S . -B build/x/y", "build/u", "build/"),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(user_cases) + 1) as pool:
            runs = [pool.submit(fixed_cases, repository, cmake, scratch)]
            runs += [pool.submit(made_just_before, repository, cmake, scratch, case) for case in user_cases]
            failures = [failure for run in runs for failure in run.result()]
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
