#!/usr/bin/env python3
""""Lantern Waltz", a piece for piano alone of about a minute, composed for
qumbra.

F major, 3/4, about 72 bpm with rubato, after a one-beat set-up bar.
    bars  1-8   A: a tune that leaps a sixth and falls back by steps, over
                broken chords in the left hand, under the pedal; a half
                close on C7.
    bars  9-16  B: in D minor, the left hand as a slow waltz (a bass note,
                then chords); the tune climbs to its high point on B flat
                major and falls in a sequence to a 4-3 suspension on C.
    bars 17-24  A again, turning aside to B flat minor (the minor
                subdominant), then F/C - C7 - F, slowing to a rolled chord.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from midi_writer import (  # noqa: E402
    DIVISION,
    GM_SYSTEM_ON,
    Chord,
    Humanise,
    Track,
    clamp,
    key,
    nearest,
    phrase,
    smf,
)

TITLE = "Lantern Waltz (qumbra piano solo)"
FILE_NAME = "piano-solo.mid"

BEAT = DIVISION
BAR = 3 * BEAT
SETUP = BEAT
LAST_BAR = 24


def at(bar, beat=0.0):
    return SETUP + (bar - 1) * BAR + round(beat * BEAT)


END_OF_MUSIC = at(LAST_BAR, 3)

# One chord a bar, or two (a tuple): the first for two beats, the second for one.
HARMONY = [
    "F", "Dm7", "Bbmaj7", ("C7sus4", "C7"), "F/A", "Bb", "Gm7", "C7",
    "Dm", "Gm/Bb", "A7", "Dm", "Bbmaj7", "Am7", "Gm7", ("C7sus4", "C7"),
    "F", "Dm7", "Bbmaj7", "Bbm6", "F/C", "C7", "F", "F",
]

TUNE = [
    "C5:q A5:h",            # F
    "G5:q. F5:e D5:q",      # Dm7
    "D5:q Bb5:h",           # Bbmaj7
    "A5:e G5:e F5:q E5:q",  # C7sus4 C7
    "F5:q C6:h",            # F/A
    "D6:q. C6:e Bb5:q",     # Bb
    "Bb5:e A5:e G5:q D5:q",  # Gm7
    "E5:h G5:q",            # C7

    "A5:h F5:q",            # Dm
    "Bb5:h G5:q",           # Gm/Bb
    "G5:q. F5:e E5:q",      # A7
    "D5:h F5:q",            # Dm
    "A5:q D6:h",            # Bbmaj7
    "C6:q. Bb5:e A5:q",     # Am7
    "Bb5:q. A5:e G5:q",     # Gm7
    "F5:h E5:q",            # C7sus4 C7

    "C5:q A5:h",            # F
    "G5:q. F5:e D5:q",      # Dm7
    "D5:q Bb5:h",           # Bbmaj7
    "Bb5:q Db6:h",          # Bbm6
    "C6:q. A5:e F5:q",      # F/C
    "G5:q. Bb5:e E5:q",     # C7
    "F5:h.",                # F
    "r:h.",                 # F: the closing chord is rolled below
]

# The tune's loudness bar by bar: an arch in each section, the last one fading.
LOUDNESS = [
    78, 80, 82, 84, 88, 92, 86, 78,
    74, 78, 82, 76, 92, 100, 92, 82,
    80, 82, 86, 92, 88, 80, 72, 62,
]

# Bars where a second voice sings under the tune, a third to a sixth below.
DOUBLED = {13, 14, 15, 20, 21, 22}

TEMPI = [
    (0, 72),
    (at(8, 1), 68), (at(8, 2), 63),
    (at(9), 72),
    (at(12, 2), 68),
    (at(13), 75), (at(15), 71), (at(16), 67), (at(16, 2), 60),
    (at(17), 72),
    (at(21), 70), (at(22), 66), (at(22, 2), 62),
    (at(23), 58), (at(24), 48),
]


def spans():
    out = []
    for n, symbols in enumerate(HARMONY):
        bar = n + 1
        if isinstance(symbols, tuple):
            out += [(at(bar), at(bar, 2), Chord(symbols[0]), bar), (at(bar, 2), at(bar + 1), Chord(symbols[1]), bar)]
        else:
            out.append((at(bar), at(bar + 1), Chord(symbols), bar))
    return out


def chord_at(all_spans, tick):
    for start, stop, chord, _ in all_spans:
        if start <= tick < stop:
            return chord
    raise ValueError(tick)


def left_hand_tones(chord, bass):
    """The bass, then chord tones rising from a fifth or so above it."""
    tones = [bass]
    k = bass + 5
    while len(tones) < 4:
        if k % 12 in chord.pcs and k - tones[-1] >= 3:
            tones.append(k)
        k += 1
    return tones


def song():
    conductor = Track(TITLE)
    conductor.copyright(0, "Composed for qumbra, 2026. Free to use, share and change with the project.")
    conductor.text(0, "An original piano piece written by tools/demo/piano_solo.py for the qumbra FM synthesizer.")
    conductor.sysex(0, GM_SYSTEM_ON)
    conductor.time_signature(0, 1, 4)
    conductor.time_signature(at(1), 3, 4)
    conductor.key_signature(0, -1)  # F major
    for tick, bpm in TEMPI:
        conductor.tempo(tick, bpm)
    for bar, name in ((1, "A"), (9, "B"), (17, "A again")):
        conductor.marker(at(bar), name)

    piano = Track("Piano", 0)
    piano.program(60, 0)
    piano.control(61, 7, 127)
    piano.control(62, 10, 64)
    piano.control(63, 11, 127)
    piano.control(64, 64, 0)
    h = Humanise(7)
    harmony = spans()

    # The tune, with a second voice in the warmest bars.
    for n, line in enumerate(TUNE):
        bar = n + 1
        tick = at(bar)
        for k, length, _ in phrase(line):
            if k is not None:
                beat = (tick - SETUP) % BAR / BEAT
                stress = 6 if beat == 0 else 0 if beat == int(beat) else -4
                velocity = clamp(LOUDNESS[n] + stress + (k - 77) // 3 + h.spread(3))
                piano.note(tick, k, velocity, length - 12)
                if bar in DOUBLED and length >= BEAT:
                    chord = chord_at(harmony, tick)
                    below = [c for c in range(k - 9, k - 2) if c % 12 in chord.pcs]
                    if below:
                        piano.note(tick + 8, below[-1], clamp(velocity - 16), length - 24)
            tick += length

    # The left hand: broken chords in A, a slow waltz in B, broken chords
    # with a low octave in A again.
    bass = key("F2")
    for start, stop, chord, bar in harmony[:-1]:
        bass = nearest(chord.bass, bass, 40, 52)
        tones = left_hand_tones(chord, bass)
        soft = LOUDNESS[bar - 1] - 22
        eighths = (stop - start) // (BEAT // 2)
        first = (start - at(bar)) // (BEAT // 2)
        if 9 <= bar <= 16:
            for i in range(first, first + eighths):
                tick = at(bar) + i * BEAT // 2
                if i == first:
                    piano.note(tick, tones[0], clamp(soft + 8 + h.spread(2)), BEAT)
                elif i % 2 == 0:
                    for k in tones[2:]:
                        piano.note(tick, k, clamp(soft - 2 + h.spread(2)), BEAT - 40)
        else:
            pattern = [0, 1, 2, 3, 2, 1]
            for i in range(first, first + eighths):
                tick = at(bar) + i * BEAT // 2
                slot = pattern[i]
                velocity = soft + (8 if slot == 0 else 3 if slot == 3 else 0) + h.spread(2)
                piano.note(tick, tones[slot], clamp(velocity), BEAT // 2 + 40)
                if slot == 0 and bar >= 17 and tones[0] - 12 >= key("F1"):
                    piano.note(tick, tones[0] - 12, clamp(velocity - 6), BEAT)

    # The close: a low F, then a chord rolled upwards, very soft.
    final = at(LAST_BAR)
    piano.note(final, key("F1"), 60, END_OF_MUSIC - final)
    for i, name in enumerate(["F2", "C3", "A3", "F4", "A4", "C5", "F5", "A5"]):
        tick = final + 60 + 50 * i
        piano.note(tick, key(name), clamp(56 - i + (8 if name == "A5" else 0)), END_OF_MUSIC - tick)

    # Legato pedal: lifted as each chord changes, pressed again just after.
    for start, stop, _, bar in harmony[:-1]:
        piano.control(start + 40, 64, 127)
        piano.control(stop, 64, 0)
    piano.control(final + 30, 64, 127)
    piano.control(END_OF_MUSIC - 1, 64, 0)
    return smf([conductor, piano])


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, FILE_NAME), "wb") as f:
        f.write(song())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "data", "demo"))
