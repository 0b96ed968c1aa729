#!/usr/bin/env python3
"""Reverberation time of an impulse response in a WAV file (PCM or float).

Backward energy integration of the first channel from the loudest sample on;
the time from -5 dB to -35 dB of the integrated curve, doubled, is printed
in seconds (T30 extrapolated to 60 dB).
"""
import math
import struct
import sys


def read_first_channel(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[0:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise SystemExit(path + ': not a WAV file')
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b'fmt ':
            fmt = list(struct.unpack('<HHIIHH', body[:16]))
            if fmt[0] == 0xFFFE and len(body) >= 26:
                fmt[0] = struct.unpack('<H', body[24:26])[0]  # the sub-format
        elif tag == b'data':
            samples = body
        at += 8 + size + (size & 1)
    code, channels, rate, _, align, bits = fmt
    width = bits // 8
    values = []
    for i in range(0, len(samples) - align + 1, align):
        raw = samples[i:i + width]
        if code == 3:
            values.append(struct.unpack('<f', raw)[0])
        elif width == 2:
            values.append(struct.unpack('<h', raw)[0] / 32768.0)
        elif width == 4:
            values.append(struct.unpack('<i', raw)[0] / 2147483648.0)
        else:
            raise SystemExit(path + ': unsupported sample width')
    return rate, values


def main():
    rate, x = read_first_channel(sys.argv[1])
    start = max(range(len(x)), key=lambda i: abs(x[i]))
    energy = [v * v for v in x[start:]]
    total = sum(energy)
    curve, remaining = [], total
    for e in energy:
        curve.append(10.0 * math.log10(remaining / total) if remaining > 0 else -300.0)
        remaining -= e
    first = next(i for i, d in enumerate(curve) if d <= -5.0)
    last = next(i for i, d in enumerate(curve) if d <= -35.0)
    print('%.4f' % (2.0 * (last - first) / rate))


main()
