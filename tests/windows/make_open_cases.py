#!/usr/bin/python3
"""Makes the MP3 files of today that both targets open in the Windows stage.

   make_open_cases.py FOLDER

Writes FOLDER/NAME.mp3 for each case below and FOLDER/open_cases.txt (one name a line),
made as people's files are made today: lame, ffmpeg and sox for the audio, mutagen for
ID3v2 tags, and the trailing tags (APE, Lyrics3, appended ID3v2.4) byte by byte, since no
tool at hand writes them. scripts/test-windows then lets the native vrlhost say what it
opens from each (info, decode); the Win32 test host opens the same files under Wine.
The texts hold characters inside Windows-1252 beyond ASCII (é, ß, €, the em dash) and
characters outside it (Ł, ř, Ω, Japanese), which the host's code page turns into '?'.
"""
import os
import struct
import subprocess
import sys

from mutagen.id3 import COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK, TYER


def run(*command):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def sweep_wav(path, rate_hz, channels, seconds):
    """A tone sweep on each channel, the same on every run (no dither)."""
    sweep = ["sine", f"100-{rate_hz * 2 // 5}"]
    if channels == 2:
        sweep += ["sine", f"300-{rate_hz // 4}"]
    run("sox", "-D", "-R", "-n", "-r", str(rate_hz), "-c", str(channels), "-b", "16", path,
        "synth", str(seconds), *sweep, "vol", "0.4")


def frames(data):
    """(offset, length) of each MPEG audio frame from the first one on, up to the first
    bytes that are not a frame header."""
    bitrates = {  # kbit/s by (version is MPEG-1, layer) and index
        (True, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
        (True, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
        (False, 3): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
        (False, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
    }
    rates = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}
    found, at = [], 0
    while at + 4 <= len(data) and data[at] == 0xFF and data[at + 1] & 0xE0 == 0xE0:
        version, layer = (data[at + 1] >> 3) & 3, 4 - ((data[at + 1] >> 1) & 3)
        bitrate_index, rate_index = data[at + 2] >> 4, (data[at + 2] >> 2) & 3
        padding = (data[at + 2] >> 1) & 1
        mpeg1 = version == 3
        bitrate = bitrates[(mpeg1, layer)][bitrate_index] * 1000
        rate = rates[version][rate_index]
        per_frame = 144 if mpeg1 or layer == 2 else 72  # bytes per bit/s and Hz
        length = per_frame * bitrate // rate + padding
        found.append((at, length))
        at += length
    return found


def audio_start(data):
    """Where the frames begin behind an ID3v2 tag at the start."""
    if data[:3] == b"ID3":
        size = 0
        for byte in data[6:10]:
            size = size << 7 | byte
        return 10 + size
    return 0


def lame(folder, name, wav, *arguments):
    path = os.path.join(folder, name + ".mp3")
    run("lame", "--quiet", *arguments, wav, path)
    return path


def ape_tag():
    """APEv2 with header and footer: a text item and a binary item."""
    items = struct.pack("<II", 5, 0) + b"Title\0Hello"
    picture = bytes((i * 37) & 0xFF for i in range(3000))
    items += struct.pack("<II", len(picture), 2) + b"Cover Art (Front)\0" + picture
    size = len(items) + 32

    def block(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, size, 2, flags) + bytes(8)

    return block(0xA0000000) + items + block(0x80000000)


def lyrics3v2():
    content = b"LYRICSBEGIN" + b"IND00003" + b"110" + b"LYR00011" + b"[00:01]Hey!"
    return content + b"%06d" % len(content) + b"LYRICS200"


def appended_id3v24(title):
    """An ID3v2.4 tag with a footer, as it is appended behind the audio."""
    text = b"\x03" + title.encode("utf-8")  # 3: UTF-8
    frame = b"TIT2" + syncsafe(len(text)) + b"\0\0" + text
    return b"ID3\x04\x00\x10" + syncsafe(len(frame)) + frame + b"3DI\x04\x00\x10" + syncsafe(len(frame))


def syncsafe(value):
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


def id3v1(title, artist):
    tag = bytearray(128)
    tag[0:3] = b"TAG"
    tag[3:3 + len(title)] = title
    tag[33:33 + len(artist)] = artist
    tag[127] = 13  # Pop
    return bytes(tag)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    stereo = os.path.join(folder, "stereo-44k.wav")
    sweep_wav(stereo, 44100, 2, 3)
    cases = []

    # VBR with a Xing header and a LAME tag (encoder delay and padding: the gapless pass).
    lame(folder, "vbr_xing_lame", stereo, "-V", "4")
    cases.append("vbr_xing_lame")
    # CBR with an Info header.
    lame(folder, "cbr_info", stereo, "-b", "128")
    cases.append("cbr_info")

    # ID3v2.3 in UTF-16 (mutagen's v2.3), a comment with a description before the plain one;
    # and ID3v2.4 in UTF-8.
    id3v2_cases = [
        ("id3v23_utf16", "160", 3, 1, [
            (TIT2, "Fa\u00e7ade \u00dcberstra\u00dfe \u2014 \u65e5\u672c"),
            (TPE1, "Bj\u00f6rk & \u0141ukasz"),
            (TALB, "Caf\u00e9 \u20ac5"),
            (COMM, "numbers", "iTunNORM"),
            (COMM, "Ni\u00f1o", ""),
            (TYER, "1987"),
            (TRCK, "9/12"),
            (TCON, "(13)"),
        ]),
        ("id3v24_utf8", "192", 4, 3, [
            (TIT2, "\u03a9mega \u00c4rtist\u2026 a title longer than thirty"),
            (TPE1, "Dvo\u0159\u00e1k"),
            (TALB, "Sm\u00f6rg\u00e5sbord"),
            (COMM, "\u00c7omment", ""),
            (TDRC, "2019-03-04"),
            (TRCK, "5/12"),
            (TCON, "Hard Rock"),
        ]),
    ]
    for name, kbps, version, encoding, texts in id3v2_cases:
        path = lame(folder, name, stereo, "-b", kbps)
        tag = ID3()
        for kind, text, *description in texts:
            extra = {"lang": "eng", "desc": description[0]} if description else {}
            tag.add(kind(encoding=encoding, text=text, **extra))
        tag.save(path, v2_version=version)
        cases.append(name)

    base = open(lame(folder, "base", stereo, "-t", "-b", "128"), "rb").read()
    os.remove(os.path.join(folder, "base.mp3"))
    trailing = {
        # An ID3v2.4 tag appended behind the audio, found by its footer.
        "appended_id3v24": [appended_id3v24("Appended \u00e9t\u00e9 \u0107")],
        # APE and Lyrics3 between the audio and the ID3v1 tag.
        "ape_lyrics3_id3v1": [ape_tag(), lyrics3v2(), id3v1(b"Fr\xf6m v1", b"Tr\xe4iling")],
    }
    for name, tags in trailing.items():
        with open(os.path.join(folder, name + ".mp3"), "wb") as out:
            out.write(base + b"".join(tags))
        cases.append(name)

    # MPEG-1 Layer II from ffmpeg with every header set to joint stereo, mode extension 3:
    # bound 16 lies above the 8 subbands that 64 kbit/s at 48 kHz codes.
    stereo48 = os.path.join(folder, "stereo-48k.wav")
    sweep_wav(stereo48, 48000, 2, 2)
    path = os.path.join(folder, "layer2_joint_stereo.mp3")
    run("ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", stereo48, "-c:a", "mp2",
        "-b:a", "64k", "-f", "mp2", path)
    data = bytearray(open(path, "rb").read())
    for at, _ in frames(data):
        data[at + 3] = (data[at + 3] & 0x0F) | 0x70
    open(path, "wb").write(data)
    cases.append("layer2_joint_stereo")

    # MPEG 2.5 at 8 kHz.
    lame(folder, "mpeg25_8k", stereo, "-b", "16", "--resample", "8")
    cases.append("mpeg25_8k")

    # The last frame fails: its header claims Layer II (at 128 kbit/s the same length, so
    # the stream still ends where it did). No bit reservoir, so no other frame suffers.
    path = lame(folder, "last_frame_fails", stereo, "-t", "--nores", "-b", "128")
    data = bytearray(open(path, "rb").read())
    at, _ = frames(data[audio_start(data):])[-1]
    at += audio_start(data)
    data[at + 1] = (data[at + 1] & ~0x06) | 0x04
    open(path, "wb").write(data)
    cases.append("last_frame_fails")

    for wav in (stereo, stereo48):
        os.remove(wav)
    with open(os.path.join(folder, "open_cases.txt"), "w") as listing:
        listing.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
