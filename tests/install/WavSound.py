"""Where a 32-bit float WAV sounds, and how loud.

    python3 WavSound.py <wav>

prints "<ms> <level>": the milliseconds from the first to the last
sample above -60 dBFS, and the RMS level of all channels over that span in
hundredths of a dB (integers, so that a CMake script can compare them). A
silent file prints "0 -99999"; a file that is no such WAV exits 1 naming it.
"""
import math
import struct
import sys

THRESHOLD = 0.001  # -60 dBFS


def read_float_wav(path):
    with open(path, "rb") as file:
        data = file.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("no RIFF WAVE header")
    channels = rate = None
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            kind, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if kind != 3 or bits != 32:
                raise ValueError("not 32-bit float (format %d, %d bits)" % (kind, bits))
        elif chunk == b"data":
            if channels is None:
                raise ValueError("data before the format")
            count = len(body) // 4
            return channels, rate, struct.unpack("<%df" % count, body[:count * 4])
        at += 8 + size + (size & 1)
    raise ValueError("no data chunk")


def main():
    path = sys.argv[1]
    try:
        channels, rate, samples = read_float_wav(path)
    except (OSError, ValueError, struct.error) as error:
        print("%s: %s" % (path, error), file=sys.stderr)
        return 1
    loud = [i for i, value in enumerate(samples) if abs(value) > THRESHOLD]
    if not loud:
        print("0 -99999")
        return 0
    first, last = loud[0] // channels, loud[-1] // channels
    span = samples[first * channels:(last + 1) * channels]
    rms = math.sqrt(sum(value * value for value in span) / len(span))
    print("%d %d" % (round((last + 1 - first) * 1000 / rate), round(2000 * math.log10(rms))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
