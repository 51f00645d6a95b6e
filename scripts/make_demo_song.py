#!/usr/bin/env python3
"""Writes Quarn's demo song, a short original pop tune, as a Standard MIDI File.

Usage: make_demo_song.py OUTPUT.mid

The file is format 1, 480 ticks a quarter note: a tempo track and five
instrument tracks (piano, bass, flute lead, strings, drums), about 30 seconds
long. The output is the same, byte for byte, on every run.
"""

import struct
import sys

DIVISION = 480  # ticks per quarter note
BAR = 4 * DIVISION  # the song is in 4/4


# --- A tiny Standard MIDI File writer --------------------------------------


def vlq(value):
    """Encodes a variable-length quantity: 7 bits a byte, high bit = more."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


# Events at one tick are written in this order, so that a note ends before
# the same key is struck again.
META, SETUP, NOTE_OFF, NOTE_ON = range(4)


class Track:
    """Collects timed events and encodes them as one MTrk chunk.

    running_status leaves out a status byte equal to the previous one;
    zero_velocity_off writes note-offs as note-ons of velocity 0.
    """

    def __init__(self, name, running_status=False, zero_velocity_off=False):
        self.events = []  # (tick, order, message bytes)
        self.running_status = running_status
        self.zero_velocity_off = zero_velocity_off
        self.meta(0, 0x03, name)

    def meta(self, tick, kind, data):
        if isinstance(data, str):
            data = data.encode("ascii")
        self.events.append((tick, META, bytes([0xFF, kind]) + vlq(len(data)) + data))

    def setup(self, channel, program, volume, pan):
        """Program change, then volume (controller 7) and pan (controller 10)."""
        self.events.append((0, SETUP, bytes([0xC0 | channel, program])))
        self.events.append((0, SETUP, bytes([0xB0 | channel, 7, volume])))
        self.events.append((0, SETUP, bytes([0xB0 | channel, 10, pan])))

    def note(self, tick, length, channel, key, velocity):
        self.events.append((tick, NOTE_ON, bytes([0x90 | channel, key, velocity])))
        off = bytes([0x90 | channel, key, 0]) if self.zero_velocity_off else bytes([0x80 | channel, key, 64])
        self.events.append((tick + length, NOTE_OFF, off))

    def encode(self, end_tick):
        body = bytearray()
        now = 0
        last_status = None
        # sorted() is stable: events of one tick and order keep their sequence.
        for tick, _, message in sorted(self.events, key=lambda e: (e[0], e[1])):
            body += vlq(tick - now)
            now = tick
            status = message[0]
            if self.running_status and status == last_status:
                body += message[1:]
            else:
                body += message
            # Meta events cancel running status.
            last_status = status if status < 0xF0 else None
        body += vlq(max(end_tick - now, 0)) + b"\xff\x2f\x00"  # end of track
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def smf(tracks, end_tick):
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), DIVISION)
    return header + b"".join(t.encode(end_tick) for t in tracks)


# --- The composition --------------------------------------------------------


def ticks(beats):
    return round(beats * DIVISION)


# The chords of each bar, each held for an equal share of it. Two verses of
# I-vi-IV-V in C at 100 BPM, then a brighter close at 112 BPM.
BARS = [["C"], ["Am"], ["F"], ["G"], ["C"], ["Am"], ["F"], ["G"],
        ["F"], ["G"], ["Em", "Am"], ["Dm", "G"], ["C"]]
VERSE_TWO = 4  # strings and the full groove come in here
CHORUS = 8  # the tempo change
FINAL = len(BARS) - 1  # the closing chord
SONG_END = len(BARS) * BAR

# Piano voicings (close, around middle C) and bass roots (G1..F2).
VOICINGS = {"C": (60, 64, 67), "Am": (60, 64, 69), "F": (60, 65, 69),
            "G": (59, 62, 67), "Em": (59, 64, 67), "Dm": (57, 62, 65)}
ROOTS = {"C": 36, "Dm": 38, "Em": 40, "F": 41, "G": 31, "Am": 33}

# Rhythms over one chord, as (start beat, length in beats[, interval]),
# keyed by the chord's length in beats.
PIANO_RHYTHM = {4: [(0, 1.5), (1.5, 1), (2.5, 1.5)], 2: [(0, 1.5), (1.5, 0.5)]}
BASS_RHYTHM = {4: [(0, 1.5, 0), (1.5, 0.5, 0), (2, 1, 7), (3, 1, 12)],
               2: [(0, 1.5, 0), (1.5, 0.5, 7)]}
FINAL_LENGTH = ticks(3.5)  # the last chord, leaving a moment to ring out

# The tune, a bar a string: note name and octave, or r for a rest, then the
# length in beats.
MELODY = [
    "r:1 E5:.5 G5:.5 C6:1 G5:1",
    "A5:1.5 G5:.5 E5:1 C5:1",
    "F5:1 A5:1 C6:1 A5:1",
    "G5:1.5 F5:.5 D5:1 B4:1",
    "C5:1 E5:.5 G5:.5 C6:1 D6:1",
    "E6:1.5 D6:.5 C6:1 A5:1",
    "C6:1 A5:.5 F5:.5 A5:1 C6:1",
    "D6:1.5 C6:.5 B5:1 G5:1",
    "A5:1 C6:1 F6:1.5 E6:.5",
    "D6:1 B5:1 G5:1.5 A5:.5",
    "B5:1 G5:1 C6:1 E6:1",
    "F6:1.5 E6:.5 D6:1 B5:1",
    "C6:4",
]

PITCH_CLASSES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

PIANO, BASS, LEAD, STRINGS, DRUMS = 0, 1, 2, 3, 9  # channels 1, 2, 3, 4, 10
KICK, SIDE_STICK, SNARE, HI_HAT, CRASH = 36, 37, 38, 42, 49


def key_number(name):
    """'C4' is 60; a '#' or 'b' after the letter raises or lowers it."""
    key = PITCH_CLASSES[name[0]] + 12 * (int(name[-1]) + 1)
    return key + name.count("#") - name[1:].count("b")


def chord_spans():
    """Yields (bar, start tick, length in beats, chord) for every chord."""
    for bar, chords in enumerate(BARS):
        beats = 4 // len(chords)
        for i, chord in enumerate(chords):
            yield bar, bar * BAR + ticks(i * beats), beats, chord


def dynamic(bar):
    """The second verse and the close are played a little louder."""
    return 0 if bar < VERSE_TWO else 6 if bar < CHORUS else 12


def tempo_track():
    track = Track("Quarn Demo Song")
    track.meta(0, 0x01, "An original tune written for Quarn")
    track.meta(0, 0x58, bytes([4, 2, 24, 8]))  # 4/4, 24 clocks a click
    track.meta(0, 0x59, bytes([0, 0]))  # C major
    for bar, bpm, marker in [(0, 100, "Verse"), (CHORUS, 112, "Chorus")]:
        track.meta(bar * BAR, 0x51, struct.pack(">I", 60_000_000 // bpm)[1:])
        track.meta(bar * BAR, 0x06, marker)
    track.meta(FINAL * BAR, 0x06, "Ending")
    return track


def piano_track():
    track = Track("Piano", running_status=True, zero_velocity_off=True)
    track.setup(PIANO, 0, 90, 52)  # Acoustic Grand Piano
    for bar, start, beats, chord in chord_spans():
        if bar == FINAL:
            for key in VOICINGS[chord] + (72,):
                track.note(start, FINAL_LENGTH, PIANO, key, 80)
            continue
        for i, (at, length) in enumerate(PIANO_RHYTHM[beats]):
            velocity = (72 if i == 0 else 62) + dynamic(bar)
            for key in VOICINGS[chord]:
                track.note(start + ticks(at), ticks(length), PIANO, key, velocity)
    return track


def bass_track():
    track = Track("Bass")
    track.setup(BASS, 33, 100, 64)  # Electric Bass (finger)
    for bar, start, beats, chord in chord_spans():
        root = ROOTS[chord]
        if bar == FINAL:
            track.note(start, FINAL_LENGTH, BASS, root, 90)
            continue
        for i, (at, length, interval) in enumerate(BASS_RHYTHM[beats]):
            velocity = (88 if i == 0 else 76) + dynamic(bar)
            track.note(start + ticks(at), ticks(length) - 20, BASS, root + interval, velocity)
    return track


def lead_track():
    track = Track("Flute Lead", running_status=True)
    track.setup(LEAD, 73, 96, 76)  # Flute
    for bar, line in enumerate(MELODY):
        beat = 0.0
        for word in line.split():
            name, length = word.split(":")
            length = float(length)
            if name != "r":
                slot = FINAL_LENGTH if bar == FINAL else ticks(length) - 24
                track.note(bar * BAR + ticks(beat), slot, LEAD, key_number(name), 84 + dynamic(bar))
            beat += length
        assert beat == 4, f"melody bar {bar + 1} is {beat} beats long"
    return track


def strings_track():
    track = Track("Strings", zero_velocity_off=True)
    track.setup(STRINGS, 48, 72, 88)  # String Ensemble 1
    for bar, start, beats, chord in chord_spans():
        if bar >= VERSE_TWO:
            length = FINAL_LENGTH if bar == FINAL else ticks(beats)
            for key in VOICINGS[chord]:
                track.note(start, length, STRINGS, key + 12, 58 + dynamic(bar))
    return track


def drum_track():
    track = Track("Drums", running_status=True, zero_velocity_off=True)
    track.setup(DRUMS, 0, 100, 64)  # Standard kit

    def hit(bar, beat, key, velocity):
        track.note(bar * BAR + ticks(beat), ticks(0.25), DRUMS, key, velocity)

    for bar in range(FINAL):
        full = bar >= VERSE_TWO
        fill = bar == CHORUS - 1  # a snare run into the tempo change
        for eighth in range(8):
            if not (fill and eighth >= 6):
                hit(bar, eighth / 2, HI_HAT, 72 if eighth % 2 == 0 else 52)
        for beat in [0, 2, 2.5] if full else [0, 2]:
            hit(bar, beat, KICK, 100)
        for beat in [1, 3]:
            hit(bar, beat, SNARE if full else SIDE_STICK, 90 if full else 70)
        if fill:
            for beat in [3.25, 3.5, 3.75]:
                hit(bar, beat, SNARE, 80 + int(beat * 4))
    for bar in [VERSE_TWO, CHORUS, FINAL]:
        hit(bar, 0, CRASH, 96)
    hit(FINAL, 0, KICK, 110)
    return track


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_demo_song.py OUTPUT.mid\n")
        return 2
    tracks = [tempo_track(), piano_track(), bass_track(), lead_track(), strings_track(), drum_track()]
    try:
        with open(argv[1], "wb") as out:
            out.write(smf(tracks, SONG_END))
    except OSError as error:
        sys.stderr.write(f"make_demo_song.py: cannot write {argv[1]}: {error.strerror}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
