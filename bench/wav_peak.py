#!/usr/bin/env python3
"""Prints the largest absolute sample of 16-bit PCM WAV files: "<peak> <file>"."""
import array
import struct
import sys


def peak(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return -1
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if kind == b"data":
            body = data[at + 8:at + 8 + size]
            samples = array.array("h")
            samples.frombytes(body[:len(body) & ~1])
            if sys.byteorder == "big":
                samples.byteswap()
            return max((max(samples), -min(samples))) if samples else 0
        at += 8 + size + (size & 1)
    return -1


for name in sys.argv[1:]:
    print(peak(name), name)
