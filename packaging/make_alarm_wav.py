#!/usr/bin/env python3
"""Writes Alarm.wav: three short two-tone beeps, 16-bit mono, 22050 Hz (about 35 KB).

Run from anywhere: python3 make_alarm_wav.py [OUTPUT]; the default output is Alarm.wav beside
this script. Only the standard library is used, so the file can be rebuilt on any machine.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
BEEP = 0.18  # seconds per tone pair half
GAP = 0.08
VOLUME = 0.6
FADE = 0.01  # ramps at each edge keep the speaker from clicking


def tone(freq, seconds):
    n = int(RATE * seconds)
    ramp = int(RATE * FADE)
    out = []
    for i in range(n):
        env = min(1.0, i / ramp, (n - 1 - i) / ramp)
        out.append(VOLUME * env * math.sin(2 * math.pi * freq * i / RATE))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "Alarm.wav")
    samples = []
    for _ in range(3):
        samples += tone(880, BEEP / 2) + tone(660, BEEP / 2) + silence(GAP)
    with wave.open(target, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
