#!/usr/bin/env python3
"""The console profiler run as a user runs it: against preview_game playing
the built sample, or against the scripted monitor, with a pipe or a
pseudo-terminal for its input. Each scenario is one command-line argument;
the exit code is 0 when every check held, and the failures are printed.

Environment: QIV_CONSOLE_PROFILER, QIV_PREVIEW_GAME, QIV_FAKE_MONITOR (the
programs), QIV_SAMPLE_DATA (the sample's built data folder for PC)."""
import csv
import fcntl
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time

import pandas

CONSOLE = os.environ["QIV_CONSOLE_PROFILER"]
GAME = os.environ["QIV_PREVIEW_GAME"]
FAKE = os.environ["QIV_FAKE_MONITOR"]
SAMPLE = os.environ.get("QIV_SAMPLE_DATA", "")
LOG_FILES = {"logs.profv4", "header.profhd", "playback.profpb", "dependent.profdp"}
COLUMNS = ["LogID", "Time", "Type", "Action", "Command", "Name", "Value", "Thread ID"]

# How long a check waits for what it expects: a limit only a hang reaches,
# even under ThreadSanitizer on two busy cores.
PATIENCE = 120

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


class Reader:
    """Collects what a stream says, on a thread of its own."""

    def __init__(self, stream):
        self.text = ""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, args=(stream,), daemon=True)
        self.thread.start()

    def _run(self, stream):
        while True:
            chunk = stream.read1(4096) if hasattr(stream, "read1") else stream.read(4096)
            if not chunk:
                return
            with self.lock:
                self.text += chunk.decode("utf-8", "replace")

    def wait_for(self, text, timeout=PATIENCE):
        end = time.time() + timeout
        while time.time() < end:
            with self.lock:
                if text in self.text:
                    return True
            time.sleep(0.05)
        return False

    def value(self):
        with self.lock:
            return self.text


class Program:
    """A program with a pipe for its input and readers for its output."""

    def __init__(self, arguments, env=None):
        # A session of its own: no controlling terminal, so only the pipe
        # feeds it (and a terminal running the tests is left alone).
        self.process = subprocess.Popen(arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True)
        self.out = Reader(self.process.stdout)
        self.err = Reader(self.process.stderr)

    def write(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def finish(self, timeout=PATIENCE):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
            failures.append("%s did not end in time" % self.process.args[0])
        self.out.thread.join(5)
        self.err.thread.join(5)
        return code

    def report(self):
        return "\n--- out\n%s\n--- err\n%s" % (self.out.value(), self.err.value())


def listening_port(program):
    """The port of the program's line "listening on 127.0.0.1:<port>"."""
    end = time.time() + PATIENCE
    while time.time() < end:
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)\n", program.out.value())
        if found:
            return int(found.group(1))
        if program.process.poll() is not None:
            break
        time.sleep(0.05)
    check(False, "%s does not listen:%s" % (program.process.args[0], program.report()))
    return 0


def start_game():
    """The game on a port of the system's choice, which its first line names."""
    env = dict(os.environ, QIV_AUDIO_OUT=os.environ.get("QIV_AUDIO_OUT", "null"))
    game = Program([GAME, "--port", "0", "--play", SAMPLE], env)
    port = listening_port(game)
    check(game.out.wait_for("playing "), "the game did not start:" + game.report())
    return game, port


def start_fake(*arguments):
    fake = Program([FAKE] + list(arguments))
    return fake, listening_port(fake)


def console(*arguments):
    return Program([CONSOLE] + list(arguments))


def read_csv(path):
    """The rows as Python's csv module and pandas read them."""
    with open(path, newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    frame = pandas.read_csv(path, dtype=str, keep_default_na=False)
    check(rows and rows[0] == COLUMNS, "%s has the columns %s" % (path, rows[0] if rows else None))
    check(list(frame.columns) == COLUMNS, "pandas reads the columns %s" % list(frame.columns))
    check(len(frame) == len(rows) - 1, "pandas reads %d rows, csv %d" % (len(frame), len(rows) - 1))
    return rows[1:]


def log_ids(rows):
    return [int(row[0]) for row in rows if row[0]]


def usable_folder(folder):
    names = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    return check(LOG_FILES <= names, "%s holds %s" % (folder, sorted(names)))


def recorded_run(root, name, stop):
    """Records the game into <root>/<name> until `stop` ends it; the folder
    and what the console said."""
    game, port = start_game()
    run = console("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", name, "-csv")
    check(run.out.wait_for("Start Logging..."), "logging did not start:" + run.report())
    stop(game, run)
    code = run.finish()
    game.close_input()
    game.finish()
    check(code == 0, "the console ended with %d:%s" % (code, run.report()))
    folder = ""
    for line in run.out.value().splitlines():
        if line.startswith("output log folder : "):
            folder = line[len("output log folder : "):]
    return folder, run, port


def scenario_pipe():
    root = tempfile.mkdtemp(prefix="qiv-console-")

    def stop(game, run):
        # Two seconds of the game's time: its CPU load and bus levels come
        # twice a second.
        running = lambda: run.process.poll() is None
        check(wait_for_records(os.path.join(root, "run"), running, span=2), "nothing was recorded:" + run.report())
        run.write("Stop\n")
        check(run.out.wait_for('Unkown Command : "Stop"\n'), "Stop is no command:" + run.report())
        stored = header_of(os.path.join(root, "run")).get("recordCount", 0)
        check(wait_for_records(os.path.join(root, "run"), running, count=stored + 1), "logging ended with Stop")
        run.write("stop\n")

    folder, run, port = recorded_run(root, "run", stop)
    out = run.out.value()
    check("Connection Target : 127.0.0.1:%d\n" % port in out, "the target line:" + run.report())
    check("output log folder : %s/run\n" % root in out, "the folder line:" + run.report())
    check("Write CSV File... Done.\nFinish Logging...Complete.\nClose Connection...Complete.\n" in out,
          "the closing texts:" + run.report())
    check("Connection Successed" in run.err.value(), "the connector's texts reach the error stream")
    usable_folder(folder)
    rows = read_csv(os.path.join(folder, "log.csv"))
    check(len(rows) > 20, "only %d rows were recorded" % len(rows))
    ids = log_ids(rows)
    check(ids and all(a <= b for a, b in zip(ids, ids[1:])), "the log ids do not increase")
    cpu = [row for row in rows if row[2] == "CPU Load"]
    check(cpu, "no CPU load rows")
    # The sample plays through its mixer: each bus's levels, and no error.
    buses = {row[5] for row in rows if row[2] == "Bus Peaks and RMSs"}
    check(buses == {"MasterOut", "EQ", "Reverb"}, "the bus-level rows name %s" % sorted(buses))
    check(not any(row[2] == "Error" for row in rows), "error rows: %r" % [row for row in rows if row[2] == "Error"])

    # A second run under the same name gets a number.
    def stop_once_recorded(game, run):
        check(wait_for_records(os.path.join(root, "run 1"), lambda: run.process.poll() is None),
              "the second run recorded nothing in \"run 1\":" + run.report())
        run.write("stop\n")

    second, _, _ = recorded_run(root, "run", stop_once_recorded)
    check(second == root + "/run 1", "the second folder is %s" % second)

    # CSV only, twice: numbered files beside the first.
    for expected in ("log 1.csv", "log 2.csv"):
        only = console("-csv", folder)
        check(only.finish() == 0, "CSV only failed:" + only.report())
        check(os.path.exists(os.path.join(folder, expected)), "no %s" % expected)
    check(read_csv(os.path.join(folder, "log 1.csv")) == rows, "a later export differs from the first")

    other = tempfile.mkdtemp(prefix="qiv-console-other-")
    before = set(os.listdir(folder))
    elsewhere = console("-csv", folder, "-csvn", "out.csv", "-csvr", other + "/")
    check(elsewhere.finish() == 0, "the export elsewhere failed:" + elsewhere.report())
    check(os.listdir(other) == ["out.csv"], "the other folder holds %s" % os.listdir(other))
    check(set(os.listdir(folder)) == before, "the export elsewhere wrote into the log folder")

    without_cpu = console("-csv", folder, "-csvif", "cpu", "-csvn", "nocpu.csv")
    check(without_cpu.finish() == 0, "the filtered export failed")
    kept = read_csv(os.path.join(folder, "nocpu.csv"))
    check(kept == [row for row in rows if row[2] != "CPU Load"], "-csvif cpu removes other rows than the CPU rows")

    levels = console("-csv", folder, "-csvia", "bus", "-csvn", "buses.csv")
    check(levels.finish() == 0, "the bus export failed")
    only_buses = read_csv(os.path.join(folder, "buses.csv"))
    check(only_buses and all(row[2] == "Bus Peaks and RMSs" for row in only_buses),
          "-csvia bus keeps %s" % sorted({row[2] for row in only_buses}))
    check(len(only_buses) == len([row for row in rows if row[2] == "Bus Peaks and RMSs"]), "-csvia bus drops bus rows")

    # A CSV that cannot be written fails the run, naming the file, and is
    # not said to be done: a missing output folder, a file in the way.
    in_the_way = os.path.join(other, "a file")
    with open(in_the_way, "w") as file:
        file.write("in the way")
    for where in (os.path.join(other, "missing"), in_the_way):
        failed = console("-csv", folder, "-csvr", where + "/")
        code = failed.finish()
        shown = failed.out.value() + failed.err.value()
        check(code == 1, "an unwritable CSV in %s ends with %d:%s" % (where, code, failed.report()))
        check("cannot write " + os.path.join(where, "log.csv") in shown, "the file is not named:" + failed.report())
        check("Done." not in shown, "an unwritable CSV is said to be done:" + failed.report())


class Terminal:
    """The console started on a pseudo-terminal of its own, and what it has
    shown there."""

    def __init__(self, *arguments):
        # The mode is read before the console can change it: read after the
        # fork, a console that starts first would already have made it raw.
        self.master, slave = os.openpty()
        self.mode = termios.tcgetattr(slave)
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for descriptor in (0, 1, 2):
                os.dup2(slave, descriptor)
            os.execv(CONSOLE, [CONSOLE] + list(arguments))
        os.close(slave)
        self.seen = b""

    def raw(self):
        """Waits until the console reads its keyboard raw."""
        end = time.time() + PATIENCE
        while time.time() < end:
            mode = termios.tcgetattr(self.master)
            if not (mode[3] & termios.ECHO) and not (mode[3] & termios.ICANON):
                return True
            time.sleep(0.02)
        return False

    def read_until(self, text, timeout=PATIENCE):
        end = time.time() + timeout
        while text not in self.seen and time.time() < end:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    self.seen += os.read(self.master, 4096)
                except OSError:
                    break
        return text in self.seen


def scenario_pty():
    """The keyboard path: keys typed at a terminal, without echo, a space
    ignored, and the terminal's mode back afterwards."""
    root = tempfile.mkdtemp(prefix="qiv-console-pty-")
    game, port = start_game()
    terminal = Terminal("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", "keys")
    master, read_until = terminal.master, terminal.read_until
    check(read_until(b"Start Logging..."), "logging did not start at the terminal: %r" % terminal.seen)
    check(terminal.raw(), "the keyboard is not read raw")
    # Backspace on nothing, then "s", "x" taken back, "t", a space that
    # does not count, "o", one more taken back and typed again, "p".
    for key in b"\x08s":
        os.write(master, bytes([key]))
    check(read_until(b"command : s"), "the typed command is not shown: %r" % terminal.seen[-200:])
    for key in b"x\x7ft o\x08op":
        os.write(master, bytes([key]))
        time.sleep(0.05)
    check(read_until(b"command : stop"), "backspace and space are not handled: %r" % terminal.seen[-300:])
    seen = terminal.seen
    check(b"command : s x" not in seen and b"stop" not in seen.split(b"command : stop")[0].split(b"command")[-1],
          "the keys are echoed")
    os.write(master, b"\r")
    check(read_until(b"Close Connection...Complete."),
          "stop at the keyboard did not end it: %r" % terminal.seen[-300:])
    read_until(b"output log folder : %s/keys" % root.encode())
    _, status = os.waitpid(terminal.pid, 0)
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "the console ended with %r" % status)
    after = termios.tcgetattr(master)
    check(after[3] == terminal.mode[3], "the terminal's mode was not restored")
    os.close(master)
    game.close_input()
    game.finish()
    usable_folder(os.path.join(root, "keys"))
    check(b"Unkown Command" not in terminal.seen, "a key was taken for a command of its own")


def scenario_pty_lines():
    """Lines that reach the keyboard at once, as a paste gives them, are
    each a command of their own, in order: none is joined to the next."""
    root = tempfile.mkdtemp(prefix="qiv-console-lines-")
    fake, port = start_fake()
    terminal = Terminal("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", "lines", "-qt")
    read_until = terminal.read_until
    check(read_until(b"Start Logging..."), "logging did not start at the terminal: %r" % terminal.seen)
    check(terminal.raw(), "the keyboard is not read raw")
    os.write(terminal.master, b"nope\rstop\r")
    # The terminal ends each line it shows with a carriage return too.
    check(read_until(b"Unkown Command : ") and read_until(b"\"\r\n"),
          "the first line is not taken: %r" % terminal.seen[-300:])
    taken = terminal.seen.split(b"Unkown Command : ")[-1].split(b"\r\n")[0]
    if check(taken == b'"nope"', "the lines were taken as %r" % taken):
        check(read_until(b"Close Connection...Complete."),
              "stop after another line did not end it: %r" % terminal.seen[-300:])
    else:
        os.kill(terminal.pid, signal.SIGKILL)
    _, status = os.waitpid(terminal.pid, 0)
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "the console ended with %r" % status)
    os.close(terminal.master)
    fake.close_input()
    fake.finish()


def header_of(folder):
    try:
        with open(os.path.join(folder, "header.profhd"), encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError):
        return {}


def wait_for_records(folder, running, count=1, span=0):
    """Until the folder's header, written every few seconds while logging,
    counts `count` records that span `span` seconds of the recorded
    program's time (or the program has ended)."""
    end = time.time() + PATIENCE
    while time.time() < end and running():
        header = header_of(folder)
        if header.get("recordCount", 0) >= count and \
                header.get("endTime", 0) - header.get("firstTime", 0) >= span * 1000000:
            return True
        time.sleep(0.1)
    return False


def closed_log(folder, what):
    header = header_of(folder)
    check(header.get("complete") is True, "%s: the header is not finished: %r" % (what, header))
    check(header.get("recordCount", 0) > 0, "%s: the header counts no records" % what)
    usable_folder(folder)


def scenario_signals():
    """SIGTERM, and Ctrl+C typed at the terminal, end the recording as
    "stop" does: the log is closed and its CSV written."""
    root = tempfile.mkdtemp(prefix="qiv-console-signal-")
    game, port = start_game()
    run = console("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", "term", "-csv")
    check(run.out.wait_for("Start Logging..."), "logging did not start:" + run.report())
    folder = os.path.join(root, "term")
    check(wait_for_records(folder, lambda: run.process.poll() is None), "nothing was recorded:" + run.report())
    run.process.send_signal(signal.SIGTERM)
    code = run.finish()
    check(code == 0, "SIGTERM: the console ended with %d:%s" % (code, run.report()))
    check("Interrupted (SIGTERM)\n" in run.out.value(), "SIGTERM is not named:" + run.report())
    check("Finish Logging...Complete.\n" in run.out.value(), "SIGTERM: the closing texts:" + run.report())
    closed_log(folder, "SIGTERM")
    csv_file = os.path.join(folder, "log.csv")
    if check(os.path.exists(csv_file), "SIGTERM: no CSV"):
        check(read_csv(csv_file), "SIGTERM: the CSV is empty")

    terminal = Terminal("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", "int")
    read_until = terminal.read_until
    check(read_until(b"Start Logging..."), "logging did not start at the terminal: %r" % terminal.seen)
    folder = os.path.join(root, "int")
    check(wait_for_records(folder, lambda: True), "nothing was recorded at the terminal")
    os.write(terminal.master, b"\x03")
    check(read_until(b"Close Connection...Complete."), "Ctrl+C did not end it: %r" % terminal.seen[-300:])
    read_until(b"output log folder : %s\r\n" % folder.encode())
    _, status = os.waitpid(terminal.pid, 0)
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "after Ctrl+C the console ended with %r" % status)
    check(b"Interrupted (SIGINT)" in terminal.seen, "SIGINT is not named: %r" % terminal.seen[-300:])
    check(termios.tcgetattr(terminal.master)[3] == terminal.mode[3],
          "the terminal's mode was not restored after Ctrl+C")
    os.close(terminal.master)
    game.close_input()
    game.finish()
    closed_log(folder, "Ctrl+C")


def scenario_signals_before_recording():
    """A signal while the console waits for a game that does not answer, or
    before it has tried to connect, ends it with a line naming the signal and
    leaves no file behind, in -csv mode too."""
    for signal_number, name, stream, wait in ((signal.SIGTERM, "SIGTERM", "err", "Try Connection."),
                                              (signal.SIGINT, "SIGINT", "err", "Try Connection."),
                                              (signal.SIGTERM, "SIGTERM", "out", "QIV Kesto Profiler Ver.")):
        what = "%s after \"%s\"" % (name, wait)
        fake, port = start_fake("--silent")
        root = tempfile.mkdtemp(prefix="qiv-console-waiting-")
        run = console("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", "waiting", "-csv")
        # The first line comes once the handlers are in place.
        check(getattr(run, stream).wait_for(wait), "%s: never said it:%s" % (what, run.report()))
        run.process.send_signal(signal_number)
        code = run.finish()
        fake.close_input()
        fake.finish()
        check(code == 0, "%s: the console ended with %d:%s" % (what, code, run.report()))
        check("Interrupted (%s)\n" % name in run.out.value(), "%s: the signal is not named:%s" % (what, run.report()))
        check(os.listdir(root) == [], "%s: left %s" % (what, os.listdir(root)))


def scenario_game_ends():
    root = tempfile.mkdtemp(prefix="qiv-console-end-")

    def stop(game, run):
        check(wait_for_records(os.path.join(root, "ended"), lambda: run.process.poll() is None),
              "nothing was recorded:" + run.report())
        game.close_input()
        check(run.out.wait_for("Message : The connection point has been terminated.\n"),
              "no disconnect message:" + run.report())

    folder, run, _ = recorded_run(root, "ended", stop)
    check(run.out.value().rstrip().endswith("output log folder : " + folder), "the closing texts:" + run.report())
    usable_folder(folder)
    check(read_csv(os.path.join(folder, "log.csv")), "the log of an ended game is empty")


def scenario_no_game():
    # A port held bound without listening: no other program can take it.
    with socket.socket() as nobody:
        nobody.bind(("127.0.0.1", 0))
        run = console("-i", "127.0.0.1", "-p", str(nobody.getsockname()[1]))
        code = run.finish()
    check(code == 0, "a failed connection ends with %d" % code)
    check("Failed Connection\n" in run.err.value(), "no Failed Connection:" + run.report())
    check("Try Connection." in run.err.value(), "the connector's text is missing:" + run.report())


def scenario_missing_csv_folder():
    missing = os.path.join(tempfile.mkdtemp(prefix="qiv-console-missing-"), "nothing")
    run = console("-csv", missing)
    check(run.finish() == 255, "CSV only on a missing folder does not end with -1")
    check("Invalid Log Folder\n" in run.err.value(), "no Invalid Log Folder:" + run.report())
    run = console()
    check(run.finish() == 0 and "Usage : " in run.out.value(), "no arguments: the usage and 0")


def fake_run(script, ends_itself, *options, records=0):
    """The console recording the fake monitor's script; a script that does
    not end the recording is stopped once its `records` are stored."""
    root = tempfile.mkdtemp(prefix="qiv-console-fake-")
    arguments = ["--send", script] + (["--close-after"] if script == "cut" else [])
    fake, port = start_fake(*arguments)
    run = console("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", script, "-qt", *options)
    check(run.out.wait_for("Start Logging..."), "logging did not start:" + run.report())
    if ends_itself:
        check(run.out.wait_for("Message : The connection point has been terminated.\n"),
              "%s does not end the recording:%s" % (script, run.report()))
    else:
        check(wait_for_records(os.path.join(root, script), lambda: run.process.poll() is None, count=records),
              "%s: the records were not stored:%s" % (script, run.report()))
        check(run.process.poll() is None, "%s ended the recording:%s" % (script, run.report()))
        run.write("stop\n")
    code = run.finish()
    fake.close_input()
    fake.finish()
    check(code == 0, "%s: the console ended with %d:%s" % (script, code, run.report()))
    folder = os.path.join(root, script)
    usable_folder(folder)
    check("logging time : " not in run.out.value(), "--quiet-timer shows the timer")
    return run, folder


def scenario_bad_records():
    # The record with an unknown parameter is refused with a message; the
    # one whose text runs past its end is read as far as it goes.
    run, folder = fake_run("bad-records", False, records=4)
    check("(2)" in run.err.value() and "\u672a\u77e5" in run.err.value(),
          "no message for the refused record:" + run.report())
    only = console("-csv", folder)
    check(only.finish() == 0, "the folder does not export")
    rows = read_csv(os.path.join(folder, "log.csv"))
    check(len(rows) == 4 and rows[2][2] == "Error", "the four records were not all stored: %r" % rows)


def scenario_runtime_messages():
    shown, _ = fake_run("message", False, records=2)
    check("\rE1:a runtime message\n" in shown.err.value(), "the runtime message is not shown:" + shown.report())
    quiet, _ = fake_run("message", False, "-qrm", records=2)
    check("E1:a runtime message" not in quiet.err.value(), "--quiet-runtime-message shows it:" + quiet.report())
    check("Connection Successed" in quiet.err.value(), "--quiet-runtime-message hides the connector's texts")


def scenario_broken_packets():
    causes = {"short": "Refused a packet of 8 bytes", "long": "Refused a packet of 2147483648 bytes",
              "cut": "in the middle of a packet"}
    for script, cause in causes.items():
        run, folder = fake_run(script, True)
        check(cause in run.err.value(), "%s: the cause is not named:%s" % (script, run.report()))


def scenario_broken_after_version():
    """A malformed packet right after the version's answer ends the recording
    the same way every time: the connection succeeds, the packet is named,
    the log folder holds what came, and no send fails after it."""
    causes = {"short": "Refused a packet of 8 bytes", "long": "Refused a packet of 2147483648 bytes"}
    for script, cause in causes.items():
        for attempt in range(8):
            root = tempfile.mkdtemp(prefix="qiv-console-early-broken-")
            fake, port = start_fake("--after-version", script)
            run = console("-i", "127.0.0.1", "-p", str(port), "-r", root + "/", "-n", "early", "-qt")
            code = run.finish()
            fake.close_input()
            fake.finish()
            what = "%s, run %d" % (script, attempt)
            check(code == 0, "%s: the console ended with %d:%s" % (what, code, run.report()))
            check("Connection Successed" in run.err.value() and cause in run.err.value(),
                  "%s: the cause is not named after the connection:%s" % (what, run.report()))
            check("Failed Connection" not in run.err.value() and "Cannot send" not in run.err.value(),
                  "%s: a second outcome:%s" % (what, run.report()))
            check("Message : The connection point has been terminated.\n" in run.out.value(),
                  "%s: no end of the connection:%s" % (what, run.report()))
            usable_folder(os.path.join(root, "early"))


SCENARIOS = {
    "pipe": scenario_pipe,
    "pty": scenario_pty,
    "pty-lines": scenario_pty_lines,
    "game-ends": scenario_game_ends,
    "signals": scenario_signals,
    "no-game": scenario_no_game,
    "missing-csv-folder": scenario_missing_csv_folder,
    "bad-records": scenario_bad_records,
    "runtime-messages": scenario_runtime_messages,
    "broken-packets": scenario_broken_packets,
    "signals-before-recording": scenario_signals_before_recording,
    "broken-after-version": scenario_broken_after_version,
}

if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    for name in sys.argv[1:]:
        SCENARIOS[name]()
    for failure in failures:
        print("FAILED: " + failure)
    sys.exit(1 if failures else 0)
