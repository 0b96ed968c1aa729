"""readme_background_blocks.py <repository> <build folder> <log name>

Runs the part of a README block that starts a program in the background and
waits for its ready line in its log (the block that writes out/<log name>), a
hundred times in a row, as written, from a folder laid out as the
repository's top folder (the sample copied to out/run/SampleGame and built
into out/run/build, as the main job leaves them; the build folder as
out/release). Before each run the log holds the ready line of an earlier run:
a wait that could read it would end before its own program listens. The
block must empty or remove its log before the start, and after each wait
the program must listen on its port. The block's fixed port is
replaced by a free one, and its wait's bound (ten seconds as a user runs
it) by the tests' patience, which only a hang reaches: the sanitizer
build's start on a loaded machine may take longer. Nothing else of it is
changed."""

import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile

RUNS = 100
# The tests' patience (tests/support/Patience.h), in the wait's steps of 0.1 s.
PATIENCE_STEPS = 1200
# The ready line each program prints, as a stale copy of it from a run before.
STALE = {
    "server.log": "To exit, enter -serverexit (an earlier run)",
    "play.log": "listening on 127.0.0.1:1 (an earlier run)",
}


def shell_blocks(readme):
    blocks, lines, inside = [], [], None
    for line in readme.splitlines(keepends=True):
        if line.startswith("```"):
            if inside is None:
                inside = line[3:].strip()
                lines = []
            else:
                if inside == "sh":
                    blocks.append("".join(lines))
                inside = None
        elif inside is not None:
            lines.append(line)
    return blocks


def free_port():
    # Below the range the system hands out to outgoing connections: the
    # port is taken again a hundred times, and another test's client must
    # not be given it in between.
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as ports:
            lowest = int(ports.read().split()[0])
    except (OSError, ValueError, IndexError):
        lowest = 32768
    for port in random.sample(range(10000, max(lowest, 10001)), min(200, max(lowest - 10000, 1))):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main(repository, build, log):
    with open(os.path.join(repository, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    found = [b for b in shell_blocks(readme) if re.search(r"> out/%s 2>&1 &\n" % re.escape(log), b)]
    if len(found) != 1:
        print("README.md: %d shell blocks start a program writing out/%s" % (len(found), log), file=sys.stderr)
        return 1
    lines = found[0].splitlines(keepends=True)
    # The start and the wait: everything before the block acts on the result.
    end = next((i for i, line in enumerate(lines) if line.startswith("if ")), None)
    start = next((i for i, line in enumerate(lines) if line.rstrip().endswith("2>&1 &")), None)
    pid = re.match(r"(\w+)=\$!", lines[start + 1]) if start is not None and start + 1 < len(lines) else None
    if end is None or pid is None:
        print("README.md: the block of out/%s has no start, no $! or no \"if\" after its wait" % log, file=sys.stderr)
        return 1
    # The job truncates its log only once it runs, which may be after the
    # wait's first look: the log is emptied or removed before the start.
    emptied = re.compile(r"^(: ?>|>|rm -f) ?out/%s\b" % re.escape(log))
    if not any(emptied.match(line) for line in lines[:start]):
        print("README.md: the block of out/%s starts its program without emptying the log first, so its wait can "
              "read the line of an earlier run" % log, file=sys.stderr)
        return 1
    part = "".join(line for line in lines[:end] if not line.startswith("cmake --build"))
    port = free_port()
    if "-runrobotserver" in part:
        part = part.replace("-runrobotserver", "-runrobotserver 127.0.0.1 %d" % port, 1)
    elif "--port 2002" in part:
        part = part.replace("--port 2002", "--port %d" % port, 1)
    else:
        print("README.md: no port to replace in the block of out/%s" % log, file=sys.stderr)
        return 1
    part, bounds = re.subn(r"^for _ in \$\(seq \d+\); do$", "for _ in $(seq %d); do" % PATIENCE_STEPS, part,
                           count=1, flags=re.M)
    if bounds != 1:
        print("README.md: the block of out/%s has no \"for _ in $(seq N); do\" wait to bound" % log,
              file=sys.stderr)
        return 1

    top = tempfile.mkdtemp(prefix="qiv-readme-")
    try:
        os.makedirs(os.path.join(top, "out/run"))
        os.symlink(os.path.abspath(build), os.path.join(top, "out/release"))
        shutil.copytree(os.path.join(repository, "examples/SampleGame"), os.path.join(top, "out/run/SampleGame"))
        program = os.path.join(top, "out/release/app/QivKestoForgeC")
        subprocess.run([program, "out/run/SampleGame/SampleGame.ksfgproject", "-workunitall", "-target", "PC",
                        "-outdir", os.path.join(top, "out/run/build")], cwd=top, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        script = (
            "set -u\n"
            "for run in $(seq %d); do\n"
            "    echo '%s' > out/%s\n"
            "%s"
            "    if ! (exec 3<>/dev/tcp/127.0.0.1/%d) 2>/dev/null; then\n"
            "        echo \"run $run: the wait ended before the program listened; its log:\"; cat out/%s\n"
            "        kill $%s 2>/dev/null; wait $%s; exit 1\n"
            "    fi\n"
            "    kill $%s 2>/dev/null; wait $%s\n"
            "done\n" % (RUNS, STALE[log], log, part, port, log, pid.group(1), pid.group(1), pid.group(1),
                        pid.group(1)))
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        environment.pop("DISPLAY", None)
        run = subprocess.run(["bash", "-c", script], cwd=top, env=environment, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            print(run.stdout + run.stderr, file=sys.stderr)
            return 1
        return 0
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
