#!/usr/bin/python3
"""Writes the sample payload's background tune as a Standard MIDI File.

usage: gentune.py [OUT.mid]      (default: resources/tune.mid)

Six piano chords in D minor, one a beat at 120 beats a minute: 3 seconds,
then the installer starts the tune again. The last chord sounds from 2.5 s
to the end, so each new start is heard as a fresh attack.
"""
import pathlib
import sys

import mido

TICKS_PER_BEAT = 480
RELEASE = 40  # ticks of silence before the next chord
CHORDS = [(38, 62, 65, 69), (41, 60, 65, 69), (43, 62, 67, 70), (45, 61, 64, 69), (45, 61, 64, 67), (38, 62, 65, 74)]
END = len(CHORDS) * TICKS_PER_BEAT


def track(name, timed):
    """A track of (tick, message) pairs, in order, that ends at END."""
    messages, now = [mido.MetaMessage("track_name", name=name)], 0
    for tick, message in timed:
        messages.append(message.copy(time=tick - now))
        now = tick
    messages.append(mido.MetaMessage("end_of_track", time=END - now))
    return mido.MidiTrack(messages)


def tune():
    conductor = [(0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120))),
                 (0, mido.MetaMessage("time_signature", numerator=3, denominator=4)),
                 (0, mido.MetaMessage("key_signature", key="Dm"))]
    piano = [(0, mido.Message("program_change", program=0)),
             (0, mido.Message("control_change", control=7, value=127))]
    for beat, chord in enumerate(CHORDS):
        start, stop = beat * TICKS_PER_BEAT, (beat + 1) * TICKS_PER_BEAT - RELEASE
        piano += [(start, mido.Message("note_on", note=note, velocity=112)) for note in chord]
        piano += [(stop, mido.Message("note_off", note=note, velocity=64)) for note in chord]
    return mido.MidiFile(type=1, ticks_per_beat=TICKS_PER_BEAT,
                         tracks=[track("Sample tune", conductor), track("Piano", piano)])


def main():
    if len(sys.argv) > 2:
        raise SystemExit("usage: gentune.py [OUT.mid]")
    here = pathlib.Path(__file__).resolve().parent
    tune().save(sys.argv[1] if len(sys.argv) == 2 else here.parent / "resources" / "tune.mid")


if __name__ == "__main__":
    main()
