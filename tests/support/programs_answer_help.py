"""programs_answer_help.py <program>...

Every program given "--help" or "-h" prints its usage on the standard output
and exits 0; given an option it does not know, it says so on a line that
names the option and exits 1 (the console profiler -1, as its other
refusals). The authoring program answers no arguments as "--help", and a
project path that names no file with one line that says so (not as an
unknown option). Each runs without a display, in an empty home
and an empty working folder of its own, and makes no file in either. Empty
arguments (programs not built) are skipped."""

import os
import re
import subprocess
import sys
import tempfile

UNKNOWN = "--bogus-option"
# (arguments, exit code, what the output must hold)
CASES = [
    (["--help"], 0, "usage"),
    (["-h"], 0, "usage"),
    ([UNKNOWN], 1, "unknown"),
]
# The first things typed into the authoring program.
MISSING_PROJECT = "/nonexistent/x.ksfgproject"
EXTRA_CASES = {
    "QivKestoForgeC": [
        ([], 0, "usage"),
        ([MISSING_PROJECT, "-workunitall"], 1, "missing project"),
    ],
}
# The console profiler ends every refusal of its command line with -1.
REFUSAL_CODE = {"QivKestoProfilerConsole": 255}
# "Unkown Option" is the command-line programs' own spelling.
UNKNOWN_LINE = re.compile(r"un(k|kn)own option.*" + re.escape(UNKNOWN), re.I)


def made(folder):
    found = []
    for top, folders, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, name), folder) for name in folders + files]
    return sorted(found)


def run(program, arguments):
    with tempfile.TemporaryDirectory() as scratch:
        home = os.path.join(scratch, "home")
        where = os.path.join(scratch, "work")
        runtime = os.path.join(scratch, "runtime")
        for folder in (home, where, runtime):
            os.makedirs(folder, mode=0o700)
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM") and not k.startswith("XDG_")}
        environment.update(HOME=home, XDG_RUNTIME_DIR=runtime, ASAN_OPTIONS="detect_leaks=0")
        try:
            done = subprocess.run([program] + arguments, cwd=where, env=environment, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return None, "", "", []
        return (done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace"),
                made(home) + made(where))


def main(programs):
    failures = []
    for program in filter(None, programs):
        name = os.path.basename(program)
        for arguments, code, holds in CASES + EXTRA_CASES.get(name, []):
            what = "%s %s" % (name, " ".join(arguments))
            if code != 0:
                code = REFUSAL_CODE.get(name, code)
            status, out, err, left = run(program, arguments)
            if status is None:
                failures.append("%s: still running after 60 s" % what)
                continue
            if status != code:
                failures.append("%s: exit code %d, not %d\n%s%s" % (what, status, code, out, err))
            if holds == "usage" and "usage" not in out.lower():
                failures.append("%s: no usage on the standard output\n%s" % (what, out))
            if holds == "unknown" and not any(UNKNOWN_LINE.search(line) for line in (out + err).splitlines()):
                failures.append("%s: no line names the unknown option\n%s%s" % (what, out, err))
            if holds == "missing project":
                said = [line for line in (out + err).splitlines() if "Not found input project filePath" in line]
                unknown = re.search(r"un(k|kn)own option", out + err, re.I)
                if len(said) != 1 or MISSING_PROJECT not in said[0] or unknown:
                    failures.append("%s: not one line saying only that the project is not found\n%s%s"
                                    % (what, out, err))
            if left:
                failures.append("%s: made %s" % (what, ", ".join(left)))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
