#!/usr/bin/env python3
"""Writes a short music-like stereo WAV (a few notes with envelopes over a bass line)
with song information in LIST/INFO and DISP chunks, for the demo run."""
import math
import struct
import sys


def chunk(chunk_id, body):
    pad = b"\0" if len(body) % 2 else b""
    return chunk_id + struct.pack("<I", len(body)) + body + pad


def song(seconds=3.0, rate=44100):
    notes = [261.63, 329.63, 392.00, 523.25, 392.00, 329.63]  # C E G C' G E
    note_len = seconds / len(notes)
    frames = bytearray()
    for n in range(int(seconds * rate)):
        t = n / rate
        k = min(int(t / note_len), len(notes) - 1)
        phase = t - k * note_len
        envelope = math.exp(-3.0 * phase) * min(1.0, phase * 200.0)
        lead = envelope * (math.sin(2 * math.pi * notes[k] * t)
                           + 0.3 * math.sin(4 * math.pi * notes[k] * t))
        bass = 0.4 * math.sin(2 * math.pi * 65.41 * t)
        left = int(9000 * (lead + 0.5 * bass))
        right = int(9000 * (0.8 * lead + bass * 0.6))
        frames += struct.pack("<hh", max(-32768, min(32767, left)),
                              max(-32768, min(32767, right)))
    return bytes(frames), rate


def main(path):
    data, rate = song()
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    info = b"INFO"
    for key, text in [(b"INAM", "Demo Album"), (b"IART", "vrlMPEG Players"),
                      (b"ICMT", "made by scripts/demo"), (b"ICRD", "2026"),
                      (b"ISBJ", "7"), (b"IGNR", "Electronic")]:
        info += chunk(key, text.encode("latin-1") + b"\0")
    disp = struct.pack("<I", 1) + b"Scale Study\0"
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"LIST", info) + chunk(b"DISP", disp) + chunk(b"data", data)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main(sys.argv[1])
