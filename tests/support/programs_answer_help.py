"""Every program given "--help" alone prints its usage and exits 0, without a
display and without writing anything where it is started."""

import os
import subprocess
import sys
import tempfile


def main(programs):
    failures = []
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    environment["ASAN_OPTIONS"] = "detect_leaks=0"
    for program in programs:
        with tempfile.TemporaryDirectory() as folder:
            try:
                run = subprocess.run([program, "--help"], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=60)
            except subprocess.TimeoutExpired:
                failures.append("%s --help: still running after 60 s" % program)
                continue
            out = run.stdout.decode("utf-8", "replace")
            name = os.path.basename(program)
            if run.returncode != 0:
                failures.append("%s --help: exit code %d\n%s%s" % (name, run.returncode, out,
                                                                    run.stderr.decode("utf-8", "replace")))
            elif "usage" not in out.lower():
                failures.append("%s --help: no usage on the standard output\n%s" % (name, out))
            left = os.listdir(folder)
            if left:
                failures.append("%s --help: wrote %s" % (name, ", ".join(sorted(left))))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
