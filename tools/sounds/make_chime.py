#!/usr/bin/python3
"""Makes the end-of-step chime of the eye exercise: two soft bell strokes, drawn here from sine
partials with an exponential decay, written as a WAV file and encoded to MP3 with lame.

usage: make_chime.py OUT.mp3 [--wav OUT.wav] [--lame PATH]
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
LENGTH_S = 1.2
# (start in seconds, fundamental in Hz, peak level): a fifth down, like a door chime.
STROKES = ((0.0, 1318.5, 0.45), (0.28, 880.0, 0.5))
# Partials of a small bell: ratio to the fundamental, relative level, decay time in seconds.
PARTIALS = ((1.0, 1.0, 0.45), (2.0, 0.35, 0.25), (3.01, 0.15, 0.12), (4.2, 0.06, 0.08))
ATTACK_S = 0.004


def samples():
    count = int(RATE * LENGTH_S)
    out = []
    for i in range(count):
        t = i / RATE
        value = 0.0
        for start, pitch, level in STROKES:
            s = t - start
            if s < 0:
                continue
            attack = min(1.0, s / ATTACK_S)
            for ratio, weight, decay in PARTIALS:
                value += (level * weight * attack * math.exp(-s / decay)
                          * math.sin(2 * math.pi * pitch * ratio * s))
        # Faded out over the last 50 ms so the end is silent, not cut.
        tail = min(1.0, (count - i) / (0.05 * RATE))
        out.append(max(-1.0, min(1.0, value * tail)))
    return out


def write_wav(path, values):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(v * 32767)) for v in values))


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--wav", help="also keep the WAV file here")
    parser.add_argument("--lame", default="lame")
    args = parser.parse_args(argv)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = args.wav or os.path.join(tmp, "chime.wav")
        write_wav(wav, samples())
        # No tags: the file starts with its first frame, and nothing in it changes from one
        # build to the next.
        done = subprocess.run([args.lame, "--quiet", "-b", "96", "-m", "m", "--noreplaygain",
                               wav, args.out], check=False)
        if done.returncode != 0:
            sys.exit(f"make_chime: lame failed with {done.returncode}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
