"""A program that plays into a WAV file, stopped by Ctrl+C or SIGTERM at
random moments: each file it leaves is a WAV file whose header counts the
frames it holds.

    python3 WavAfterSignal.py <runs> <expected> <wav> -- <program> <arguments>...

Starts the program <runs> times with QIV_AUDIO_OUT=wav:<wav>, waits until
the file holds sound (a random amount of it past the first frames, up to a
second), sends SIGINT or SIGTERM in turn to the process it started, and
checks the file after the program ended. <expected> "exact": the header
counts every byte after it (a program that closes the device on the
signal); "counted": it counts whole frames, all of them in the file, with at
most one write's frames after them (a program that the signal ends while
the device writes). Exits 1 naming each run that failed.
"""
import os
import random
import signal
import struct
import subprocess
import sys
import time

TIMEOUT = 120.0
# A write of the runtime's output: at most a server frame of 48 kHz float
# samples of up to 16 channels.
MOST_WRITE_BYTES = 4096 * 16 * 4


def header(path):
    with open(path, "rb") as file:
        data = file.read(44)
    if len(data) < 44 or data[0:4] != b"RIFF" or data[8:16] != b"WAVEfmt " or data[36:40] != b"data":
        return None
    riff, = struct.unpack("<I", data[4:8])
    channels, rate, _, block, bits = struct.unpack("<HIIHH", data[22:36])
    size, = struct.unpack("<I", data[40:44])
    return riff, block, size


def check(path, expected):
    found = header(path)
    if found is None:
        return "no WAV header"
    riff, block, size = found
    held = os.path.getsize(path) - 44
    if riff != size + 36 or block == 0 or size % block != 0:
        return "a header of RIFF size %d, data %d, block %d" % (riff, size, block)
    if size == 0:
        return "a header that counts no frames in front of %d bytes" % held
    if expected == "exact" and held != size:
        return "a header that counts %d bytes of %d" % (size, held)
    if expected == "counted" and not size <= held <= size + MOST_WRITE_BYTES:
        return "a header that counts %d bytes of %d" % (size, held)
    return None


def run(index, expected, wav, command, rng):
    sig = signal.SIGINT if index % 2 == 0 else signal.SIGTERM
    if os.path.exists(wav):
        os.remove(wav)
    env = dict(os.environ, QIV_AUDIO_OUT="wav:" + wav)
    # A random moment: once the file holds this much sound.
    wanted = 44 + rng.randrange(4096, 48000 * 2 * 4)
    program = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + TIMEOUT
        while program.poll() is None and time.monotonic() < deadline:
            if os.path.exists(wav) and os.path.getsize(wav) >= wanted:
                break
            time.sleep(0.01)
        if program.poll() is not None:
            output = program.stdout.read().decode(errors="replace")
            return "ended before the signal (%d):\n%s" % (program.returncode, output)
        # Still running, so the id is the one this script started.
        program.send_signal(sig)
        output, _ = program.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        program.kill()
        program.communicate()
        return "did not end within %d s of %s" % (TIMEOUT, sig.name)
    fault = check(wav, expected)
    if fault is not None:
        return "%s left %s\n%s" % (sig.name, fault, output.decode(errors="replace"))
    print("run %d: %s after %d bytes, exit %d, %d bytes" % (index, sig.name, wanted, program.returncode,
                                                           os.path.getsize(wav)))
    return None


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--" or sys.argv[2] not in ("exact", "counted"):
        print(__doc__, file=sys.stderr)
        return 2
    runs, expected, wav, command = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[5:]
    rng = random.Random(os.environ.get("QIV_SIGNAL_SEED", str(time.time_ns())))
    failed = 0
    for index in range(runs):
        fault = run(index, expected, wav, command, rng)
        if fault is not None:
            print("run %d of %s: %s" % (index, command[0], fault), file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
