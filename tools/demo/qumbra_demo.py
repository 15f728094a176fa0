#!/usr/bin/env python3
""""First Light", qumbra's main demo: a General MIDI arrangement of about a
minute and ten seconds, composed for this project.

Form (4/4 after a one-beat set-up bar):
    bars  1-4   Intro, D major, 84 bpm: piano arpeggios under the pedal,
                strings swelling and sweeping across the stereo field, French
                horn; the tempo presses on under a snare roll.
    bars  5-12  Verse, D major, 116 bpm: square lead, piano comping, bass,
                drums with a side-stick, then the snare.
    bars 13-20  Chorus, D major: saw lead, horns, fuller strings and drums.
    bar  21     Fill on B7 (the dominant of E): a tom run, brass hits, a lead
                note bent up a whole tone.
    bars 22-29  Chorus again, a tone higher in E major: brass section stabs,
                ride cymbal and tambourine.
    bars 30-32  Ending, slowing down: IV - iv - I (A, A minor sixth, E) with a
                rolled piano chord under the pedal and the lead resolving
                C - B - A - G sharp.

Channels: 1 piano, 2 bass, 3 strings, 4 horn/brass, 5 lead, 10 drums.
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
    key as key_of,
    nearest,
    phrase,
    smf,
    voice_lead,
)

TITLE = "First Light (qumbra demo)"
FILE_NAME = "qumbra-demo.mid"

BEAT = DIVISION
BAR = 4 * BEAT
SETUP = BEAT  # the one-beat set-up bar before bar 1


def at(bar, beat=0.0):
    """The tick of a beat (0-based, may be fractional) in a bar (1-based)."""
    return SETUP + (bar - 1) * BAR + round(beat * BEAT)


# Channels (0-based; 9 is General MIDI channel 10, the drums).
PIANO, BASS, STRINGS, BRASS, LEAD, DRUMS = 0, 1, 2, 3, 4, 9

# General MIDI programs (0-based).
ACOUSTIC_GRAND, FINGER_BASS, STRING_ENSEMBLE = 0, 33, 48
FRENCH_HORN, BRASS_SECTION, SQUARE_LEAD, SAW_LEAD = 60, 61, 80, 81

# General MIDI percussion keys.
KICK, SIDE_STICK, SNARE, CLOSED_HH, OPEN_HH = 36, 37, 38, 42, 46
CRASH, RIDE, TAMBOURINE, CRASH2 = 49, 51, 54, 57
LOW_FLOOR_TOM, HIGH_FLOOR_TOM, LOW_TOM, LOW_MID_TOM, HIGH_MID_TOM, HIGH_TOM = 41, 43, 45, 47, 48, 50

# ---------------------------------------------------------------------------
# Harmony: one chord per bar, or two (a tuple) changing at beat 2.
# ---------------------------------------------------------------------------

INTRO = ["D", "Bm7", "Gmaj7", ("Asus4", "A")]
VERSE = ["D", "F#m/C#", "Bm", "G", "Em7", "A/G", ("F#m7", "B7"), ("Em7", "A7")]
CHORUS = ["G", "A", "F#m7", "Bm", "G", "A", ("D/F#", "G"), ("Asus4", "A")]
FILL = [("B7sus4", "B7")]
ENDING = ["A", "Am6", "E"]

INTRO_BAR, VERSE_BAR, CHORUS_BAR, FILL_BAR, CHORUS2_BAR, ENDING_BAR = 1, 5, 13, 21, 22, 30
LAST_BAR = 32
UP_A_TONE = 2  # the second chorus is in E


def chord_spans():
    """(start tick, end tick, Chord, bar) for every chord of the song."""
    sections = [
        (INTRO_BAR, INTRO, 0),
        (VERSE_BAR, VERSE, 0),
        (CHORUS_BAR, CHORUS, 0),
        (FILL_BAR, FILL, 0),
        (CHORUS2_BAR, CHORUS, UP_A_TONE),
        (ENDING_BAR, ENDING, 0),
    ]
    spans = []
    for first, bars, shift in sections:
        for i, symbols in enumerate(bars):
            bar = first + i
            if isinstance(symbols, tuple):
                halves = [(symbols[0], 0, 2), (symbols[1], 2, 4)]
            else:
                halves = [(symbols, 0, 4)]
            for symbol, start, stop in halves:
                chord = Chord(symbol)
                if shift:
                    chord = chord.transposed(shift)
                spans.append((at(bar, start), at(bar, stop), chord, bar))
    return spans


SPANS = chord_spans()
END_OF_MUSIC = at(LAST_BAR, 4)


def spans_in(first_bar, last_bar):
    return [s for s in SPANS if first_bar <= s[3] <= last_bar]


def span_beats(span):
    return (span[1] - span[0]) / BEAT


# ---------------------------------------------------------------------------
# Conductor: title, copyright, tempo map, meter, keys, section markers.
# ---------------------------------------------------------------------------


def conductor():
    t = Track(TITLE)
    t.copyright(0, "Composed for qumbra, 2026. Free to use, share and change with the project.")
    t.text(0, "An original arrangement written by tools/demo/qumbra_demo.py for the qumbra FM synthesizer.")
    t.sysex(0, GM_SYSTEM_ON)
    t.time_signature(0, 1, 4)
    t.time_signature(at(1), 4, 4)
    t.key_signature(0, 2)  # D major
    t.key_signature(at(CHORUS2_BAR), 4)  # E major
    tempi = [
        (0, 84),
        # The intro presses forward into the groove under the snare roll.
        (at(4, 2), 90), (at(4, 2.5), 96), (at(4, 3), 102), (at(4, 3.5), 110),
        (at(VERSE_BAR), 116),
        # The ending slows down to the final chord.
        (at(29, 3), 112),
        (at(30), 106),
        (at(31), 98), (at(31, 2), 90), (at(31, 3), 82),
        (at(32), 70),
    ]
    for tick, bpm in tempi:
        t.tempo(tick, bpm)
    for bar, name in ((INTRO_BAR, "Intro"), (VERSE_BAR, "Verse"), (CHORUS_BAR, "Chorus"),
                      (FILL_BAR, "Fill"), (CHORUS2_BAR, "Chorus in E"), (ENDING_BAR, "Ending")):
        t.marker(at(bar), name)
    return t


def channel_setup(track, program, volume, pan, expression=127, bend_range=None):
    """The set-up of a channel, after the GM System On at tick 0."""
    start = 60 + 20 * track.channel
    track.program(start, program)
    track.control(start + 1, 7, volume)
    track.control(start + 2, 10, pan)
    track.control(start + 3, 11, expression)
    track.control(start + 4, 64, 0)
    if bend_range is not None:
        track.rpn(start + 5, 0, 0, bend_range)
        track.bend(start + 6, 0)


# ---------------------------------------------------------------------------
# Piano
# ---------------------------------------------------------------------------


def pedal_per_chord(track, spans, catch=40):
    """Legato pedalling: the pedal comes up as a chord changes and goes down
    again just after, so the new chord is caught and the old one damped."""
    for start, stop, _, _ in spans:
        track.control(start + catch, 64, 127)
        track.control(stop - 1 if stop == END_OF_MUSIC else stop, 64, 0)


def piano():
    t = Track("Piano", PIANO)
    channel_setup(t, ACOUSTIC_GRAND, volume=114, pan=50)
    h = Humanise(11)
    voicing = [62, 66, 69, 74]  # D4 F#4 A4 D5
    bass = 50  # D3

    # Intro: broken chords under the pedal, the left hand in octaves' space.
    intro = spans_in(1, 4)
    for start, stop, chord, bar in intro:
        voicing = voice_lead(chord, voicing, 57, 81)
        bass = nearest(chord.bass, bass, 38, 50)
        fifth = bass + 7 if (chord.bass + 7) % 12 in chord.pcs else bass + 12
        base = 60 + 4 * (bar - 1)
        if span_beats((start, stop, chord, bar)) == 4:
            slots = ["B", "F", 0, 1, 2, 3, 2, 1]
        elif start == at(bar):
            slots = ["B", 1, 2, 3]
        else:
            slots = [0, 1, 2, 3]
        for i, slot in enumerate(slots):
            tick = start + i * BEAT // 2
            if slot == "B":
                t.note(tick, bass, clamp(base + 10 + h.spread(3)), BEAT)
            elif slot == "F":
                t.note(tick, fifth, clamp(base + h.spread(3)), BEAT)
            else:
                lift = 8 if slot == 3 else 2 * slot
                t.note(tick, voicing[slot], clamp(base + lift + h.spread(4)), BEAT // 2)
    pedal_per_chord(t, intro)

    # Verse: comping in the middle register, off the beat, no pedal.
    voicing = [62, 66, 69]
    for start, stop, chord, bar in spans_in(VERSE_BAR, CHORUS_BAR - 1):
        voicing = voice_lead(chord, voicing, 59, 76)
        if stop - start == BAR:
            hits = [(0, 1.4, 66), (1.5, 1.3, 58), (3, 0.9, 62)]
        else:
            hits = [(0, 1.4, 64), (1.5, 0.45, 56)]
        for beat, length, velocity in hits:
            for k in voicing:
                t.note(start + round(beat * BEAT), k, clamp(velocity + h.spread(3)), round(length * BEAT))

    # Choruses: a pulse of eighths with accents, rising to forte.
    voicing = [55, 59, 62]
    for start, stop, chord, bar in spans_in(CHORUS_BAR, ENDING_BAR - 1):
        voicing = voice_lead(chord, voicing, 52, 67)
        loud = 4 if bar >= CHORUS2_BAR else 0
        accents = [84, 58, 68, 72, 78, 58, 68, 64]
        offset = 0 if start % BAR == SETUP % BAR else 4
        for i in range((stop - start) // (BEAT // 2)):
            velocity = accents[(i + offset) % 8] + loud + h.spread(3)
            for k in voicing:
                t.note(start + i * BEAT // 2, k, clamp(velocity), 200)

    # Ending: arpeggios under the pedal again, then a rolled final chord.
    voicing = [57, 61, 64, 69]
    ending = spans_in(ENDING_BAR, LAST_BAR - 1)
    for start, stop, chord, bar in ending:
        voicing = voice_lead(chord, voicing, 57, 81)
        bass = nearest(chord.bass, 45, 40, 52)
        for i, k in enumerate([bass, bass + 7] + voicing[:3] + [voicing[3]] + voicing[2:0:-1]):
            t.note(start + i * BEAT // 2, k, clamp(72 - 3 * i + (8 if i == 5 else 0) + h.spread(3)), BEAT // 2 + 60)
    final = at(LAST_BAR)
    roll = [key_of("E2"), key_of("B2"), key_of("E3"), key_of("G#3"), key_of("B3"), key_of("E4"), key_of("G#4"), key_of("B4")]
    for i, k in enumerate(roll):
        t.note(final + 36 * i, k, clamp(80 - 2 * i + h.spread(2)), END_OF_MUSIC - final - 36 * i)
    pedal_per_chord(t, ending + [(final, END_OF_MUSIC, None, LAST_BAR)])
    return t


# ---------------------------------------------------------------------------
# Bass
# ---------------------------------------------------------------------------

D_MAJOR = {2, 4, 6, 7, 9, 11, 1}
E_MAJOR = {4, 6, 8, 9, 11, 1, 3}


def approach(current, target, scale):
    """A passing note leading into target, never current itself: a scale
    step from the side current lies on, else one from the other side, else a
    chromatic step."""
    side = -1 if current < target else 1
    for k in (target + 2 * side, target - 2 * side):
        if k != current and k % 12 in scale:
            return k
    return target + side if target + side != current else target - side


def bass():
    t = Track("Bass", BASS)
    channel_setup(t, FINGER_BASS, volume=120, pan=64)
    h = Humanise(23)

    # Intro: two long notes as the horn enters.
    t.note(at(3), key_of("G1"), 72, BAR - 20)
    t.note(at(4), key_of("A1"), 78, BAR - 20)

    groove = spans_in(VERSE_BAR, FILL_BAR - 1) + spans_in(CHORUS2_BAR, ENDING_BAR - 1)
    previous = key_of("D2")
    roots = []
    for span in groove:
        previous = nearest(span[2].bass, previous, 28, 43)
        roots.append(previous)
    for n, (start, stop, chord, bar) in enumerate(groove):
        root = roots[n]
        if bar == FILL_BAR - 1 and n + 1 < len(groove) and groove[n + 1][3] != bar:
            following = key_of("B1")  # the fill comes next
        elif n + 1 < len(roots):
            following = roots[n + 1]
        else:
            following = key_of("A1")  # the ending
        scale = E_MAJOR if bar >= CHORUS2_BAR else D_MAJOR
        fifth = root + 7 if (chord.root + 7) % 12 in chord.pcs or chord.bass != chord.root else root - 5
        chorus = bar >= CHORUS_BAR
        if not chorus:
            if stop - start == BAR:
                notes = [(0, 1.4, root, 92), (1.5, 0.45, root, 74), (2, 0.9, root, 84),
                         (3, 0.45, fifth, 76), (3.5, 0.45, approach(root, following, scale), 72)]
            else:
                notes = [(0, 1.4, root, 90), (1.5, 0.45, approach(root, following, scale), 72)]
        else:
            lift = 6 if bar >= CHORUS2_BAR else 0
            count = (stop - start) // (BEAT // 2)
            notes = []
            for i in range(count):
                k = root
                if i == count - 2 and count == 8:
                    k = fifth
                elif i == count - 1:
                    k = approach(root, following, scale) if following != root else root + 12
                notes.append((i * 0.5, 0.42, k, (98 if i % 2 == 0 else 80) + lift))
        for beat, length, k, velocity in notes:
            t.note(start + round(beat * BEAT), k, clamp(velocity + h.spread(3)), round(length * BEAT))

    # The fill: hits with the drums, then a walk up into the chorus in E.
    for beat, length, name, velocity in [(0, 1.4, "B1", 100), (1.5, 0.45, "B1", 96), (2, 0.45, "B1", 90),
                                         (2.5, 0.45, "B1", 84), (3, 0.45, "F#1", 96), (3.5, 0.45, "G#1", 100)]:
        t.note(at(FILL_BAR, beat), key_of(name), velocity, round(length * BEAT))

    # The ending: long notes, the last one low.
    t.note(at(30), key_of("A1"), 100, round(3.5 * BEAT))
    t.note(at(30, 3.5), key_of("G#1"), 80, BEAT // 2)
    t.note(at(31), key_of("A1"), 96, BAR - 20)
    t.note(at(32), key_of("E1"), 104, END_OF_MUSIC - at(32))
    return t


# ---------------------------------------------------------------------------
# Strings
# ---------------------------------------------------------------------------


def sustained(track, spans, voicing, low, high, velocity):
    """Chords held for their spans, voice-led; a common tone is held on,
    not struck again."""
    held = []  # [key, start] per voice
    for start, stop, chord, _ in spans:
        voicing = voice_lead(chord, voicing, low, high)
        if held and held[-1][2] == start:
            for i, k in enumerate(voicing):
                if held[i][0] != k:
                    track.note(held[i][1], held[i][0], velocity, start - held[i][1])
                    held[i] = [k, start, stop]
                else:
                    held[i][2] = stop
        else:
            for k0, s0, e0 in held:
                track.note(s0, k0, velocity, e0 - s0)
            held = [[k, start, stop] for k in voicing]
        for v in held:
            v[2] = stop
    for k0, s0, e0 in held:
        track.note(s0, k0, velocity, e0 - s0)
    return voicing


def strings():
    t = Track("Strings", STRINGS)
    channel_setup(t, STRING_ENSEMBLE, volume=112, pan=84, expression=56)

    # Intro: a swell, and the ensemble moving across from left to right.
    sustained(t, spans_in(1, 4), [50, 57, 62, 66], 48, 74, 80)
    t.ramp(at(1), at(3), 11, 56, 112)
    t.ramp(at(3), at(4, 3), 11, 112, 80)
    t.ramp(at(1), at(4, 3), 10, 28, 84, step=120)

    # Verse: low and quiet, breathing with the phrases.
    sustained(t, spans_in(VERSE_BAR, CHORUS_BAR - 1), [50, 54, 57, 62], 45, 64, 76)
    for phrase_bar in (VERSE_BAR, VERSE_BAR + 4):
        t.ramp(at(phrase_bar), at(phrase_bar + 2), 11, 72, 92)
        t.ramp(at(phrase_bar + 2), at(phrase_bar + 4) - 60, 11, 92, 80)
    t.ramp(at(12, 2), at(13) - 30, 11, 80, 100)

    # Chorus, fill and chorus in E: higher and fuller.
    voicing = sustained(t, spans_in(CHORUS_BAR, FILL_BAR), [59, 62, 67, 71], 57, 78, 88)
    for phrase_bar in (CHORUS_BAR, CHORUS_BAR + 4):
        t.ramp(at(phrase_bar), at(phrase_bar + 2), 11, 96, 112)
        t.ramp(at(phrase_bar + 2), at(phrase_bar + 4) - 60, 11, 112, 100)
    t.ramp(at(FILL_BAR), at(CHORUS2_BAR) - 30, 11, 88, 120)
    voicing = sustained(t, spans_in(CHORUS2_BAR, ENDING_BAR - 1), voicing, 59, 80, 92)
    t.control(at(CHORUS2_BAR) + 240, 11, 104)
    t.ramp(at(CHORUS2_BAR + 4), at(CHORUS2_BAR + 6), 11, 100, 114)

    # Ending: held chords, a last swell and a fade on the final chord.
    sustained(t, spans_in(ENDING_BAR, LAST_BAR), voicing, 52, 80, 92)
    t.ramp(at(30), at(31, 2), 11, 104, 114)
    t.ramp(at(32, 1), END_OF_MUSIC - 60, 11, 114, 60)
    return t


# ---------------------------------------------------------------------------
# Horn, then brass section
# ---------------------------------------------------------------------------


def brass():
    t = Track("Brass", BRASS)
    channel_setup(t, FRENCH_HORN, volume=120, pan=40, expression=50)
    h = Humanise(37)

    # Intro: the horn in thirds over the last two chords.
    sustained(t, spans_in(3, 4), [59, 62], 55, 67, 76)
    t.ramp(at(3), at(4), 11, 50, 100)
    t.ramp(at(4), at(4, 3), 11, 100, 70)

    # Chorus: two horns holding inner voices, swelling every two bars.
    sustained(t, spans_in(CHORUS_BAR, CHORUS_BAR + 7), [59, 62], 55, 69, 84)
    for b in range(CHORUS_BAR, CHORUS_BAR + 8, 2):
        t.ramp(at(b), at(b + 1), 11, 70, 108)
        t.ramp(at(b + 1), at(b + 2) - 60, 11, 108, 84)

    # The fill: the brass section enters with hits and a swell.
    t.program(at(FILL_BAR) - 120, BRASS_SECTION)
    t.control(at(FILL_BAR) - 100, 11, 116)
    fill_chords = spans_in(FILL_BAR, FILL_BAR)
    voicing = voice_lead(fill_chords[0][2], [59, 64, 66], 56, 74)
    for beat, length, velocity in [(0, 0.9, 108), (1.5, 0.4, 112)]:
        for k in voicing:
            t.note(at(FILL_BAR, beat), k, velocity, round(length * BEAT))
    voicing = voice_lead(fill_chords[1][2], voicing, 56, 74)
    for k in voicing:
        t.note(at(FILL_BAR, 2), k, 96, 2 * BEAT - 20)
    t.ramp(at(FILL_BAR, 2), at(FILL_BAR, 4) - 30, 11, 70, 124)
    t.control(at(CHORUS2_BAR) - 10, 11, 112)

    # Chorus in E: stabs off the beat, then long notes into the ending.
    for start, stop, chord, bar in spans_in(CHORUS2_BAR, CHORUS2_BAR + 5):
        voicing = voice_lead(chord, voicing, 56, 74)
        if stop - start == BAR:
            hits = [(0, 0.9, 104), (1.5, 0.4, 98), (2.5, 0.4, 92), (3, 0.9, 100)]
        else:
            hits = [(0, 0.9, 104), (1.5, 0.4, 98)]
        for beat, length, velocity in hits:
            for k in voicing:
                t.note(start + round(beat * BEAT), k, clamp(velocity + h.spread(3)), round(length * BEAT))
    voicing = sustained(t, spans_in(CHORUS2_BAR + 6, LAST_BAR), voicing, 56, 74, 96)
    t.ramp(at(CHORUS2_BAR + 6), at(CHORUS2_BAR + 8), 11, 90, 116)
    t.ramp(at(30), at(32), 11, 100, 112, step=120)
    t.ramp(at(32, 1), END_OF_MUSIC - 60, 11, 112, 56)
    return t


# ---------------------------------------------------------------------------
# Lead
# ---------------------------------------------------------------------------

VERSE_TUNE = [
    "r:q A4:e D5:e F#5:q. E5:e",        # D
    "F#5:q E5:e C#5:e A4:h",            # F#m/C#
    "r:e B4:e D5:e F#5:e B5:q.~ A5:e",  # Bm
    "G5:q F#5:e E5:e D5:h",             # G
    "r:q E5:e G5:e B5:q.~ A5:e",        # Em7
    "A5:q G5:e E5:e C#5:h",             # A/G
    "A5:q. E5:e D#5:q F#5:q",           # F#m7 B7
    "E5:q. F#5:e G5:q A5:q",            # Em7 A7
]

CHORUS_TUNE = [
    "B5:q. A5:e G5:q D5:q",             # G
    "E5:q. F#5:e A5:h~",                # A
    "C#6:q. B5:e A5:q E5:q",            # F#m7
    "F#5:q. A5:e B5:h~",                # Bm
    "D6:q. B5:e G5:q A5:q",             # G
    "B5:q. A5:e E5:h",                  # A
    "F#5:q A5:q G5:q B5:q",             # D/F# G
    "D6:h C#6:h",                       # Asus4 A
]

FILL_TUNE = ["F#5:h A5:e B5:e A5:q"]   # B7sus4 B7; the F#5 bends up from E5

ENDING_TUNE = [
    "C#6:q. B5:e A5:h",                 # A
    "C6:h B5:q A5:q",                   # Am6
    "G#5:w",                            # E
]


def scoop(track, tick, depth, length, steps=6):
    """A note bent up into pitch from depth (in bend units) below."""
    for i in range(steps):
        track.bend(tick + i * length // steps, round(-depth * (1 - i / steps)))
    track.bend(tick + length, 0)


def sing(track, bar, lines, shift, base, h):
    """Plays a tune bar by bar from bar on, transposed by shift."""
    for n, line in enumerate(lines):
        tick = at(bar + n)
        for k, length, marks in phrase(line):
            if k is not None:
                beat = (tick - SETUP) % BAR / BEAT
                stress = 10 if beat == 0 else 5 if beat == 2 else 0 if beat == int(beat) else -6
                height = (k - 76) // 2
                velocity = clamp(base + stress + height + h.spread(3))
                track.note(tick, k + shift, velocity, length - 24)
                if "~" in marks:
                    scoop(track, tick, 4096, 100)
            tick += length


def lead():
    t = Track("Lead", LEAD)
    channel_setup(t, SQUARE_LEAD, volume=127, pan=72, expression=118, bend_range=2)
    h = Humanise(41)

    sing(t, VERSE_BAR, VERSE_TUNE, 0, 80, h)

    t.program(at(CHORUS_BAR) - 120, SAW_LEAD)
    t.control(at(CHORUS_BAR) - 100, 11, 124)
    sing(t, CHORUS_BAR, CHORUS_TUNE, 0, 88, h)

    # The fill: a whole-tone bend up into F sharp, slowly, then a turn.
    sing(t, FILL_BAR, FILL_TUNE, 0, 92, h)
    scoop(t, at(FILL_BAR), 8191, 360, steps=12)

    t.control(at(CHORUS2_BAR) - 100, 11, 127)
    sing(t, CHORUS2_BAR, CHORUS_TUNE, UP_A_TONE, 94, h)

    sing(t, ENDING_BAR, ENDING_TUNE, 0, 92, h)
    # A delayed vibrato on the last note, made with the bend wheel, and a fade.
    # One cycle in seven steps of 15 ticks, about 5.5 Hz at the final tempo;
    # the table (sines in thousandths) keeps the file the same on every machine.
    sine = [0, 782, 975, 434, -434, -975, -782]
    start = at(LAST_BAR, 1)
    for i in range((END_OF_MUSIC - start - 120) // 15):
        depth = min(24, i)  # grows over the first 24 steps
        t.bend(start + 15 * i, 820 * depth * sine[i % 7] // (24 * 1000))
    t.bend(END_OF_MUSIC - 100, 0)
    t.ramp(at(LAST_BAR, 1), END_OF_MUSIC - 60, 11, 127, 72)
    return t


# ---------------------------------------------------------------------------
# Drums
# ---------------------------------------------------------------------------


def drums():
    t = Track("Drums", DRUMS)
    channel_setup(t, 0, volume=110, pan=64, expression=108)
    h = Humanise(53)

    def hit(bar, beat, k, velocity):
        t.note(at(bar, beat), k, clamp(velocity + h.spread(4)), 60)

    def groove(bar, chorus, second, fill_from=4.0):
        beats = [b / 2 for b in range(8) if b / 2 < fill_from]
        for beat in beats:
            on = beat == int(beat)
            if chorus and second:
                hit(bar, beat, RIDE, 84 if on else 64)
            elif chorus and beat == 3.5 and bar % 2 == 1:
                hit(bar, beat, OPEN_HH, 78)
            else:
                hit(bar, beat, CLOSED_HH, (84 if chorus else 72) if on else (60 if chorus else 48))
        kicks = ([0, 1.5, 2.5] if bar % 2 == 0 else [0, 1.5, 2.5, 3.75]) if chorus else \
            ([0, 2.5] if bar % 2 == 1 else [0, 1.5, 2.5])
        for beat in kicks:
            if beat < fill_from:
                hit(bar, beat, KICK, 104 if beat == 0 else 92)
        for beat in (1, 3):
            if beat < fill_from:
                if chorus:
                    hit(bar, beat, SNARE, 102 if second else 96)
                elif bar < VERSE_BAR + 4:
                    hit(bar, beat, SIDE_STICK, 76)
                else:
                    hit(bar, beat, SNARE, 86)
        if chorus:
            for beat in (1.75, 3.25):
                if beat < fill_from:
                    hit(bar, beat, SNARE, 30)
            if second:
                for beat in (1, 3):
                    if beat < fill_from:
                        hit(bar, beat, TAMBOURINE, 66)

    def small_fill(bar):
        for i, velocity in enumerate([70, 78, 88, 98]):
            hit(bar, 3 + i / 4, SNARE, velocity)

    def tom_run(bar, start=2.0):
        run = [SNARE, SNARE, HIGH_TOM, HIGH_TOM, HIGH_MID_TOM, LOW_MID_TOM, LOW_TOM, HIGH_FLOOR_TOM]
        for i, k in enumerate(run):
            hit(bar, start + i / 4, k, 78 + 4 * i)
        hit(bar, start, KICK, 96)
        hit(bar, start + 1, KICK, 100)

    # Intro: a snare roll grows as the tempo presses on.
    for i in range(12):
        hit(4, 2 + i / 6, SNARE, 26 + 6 * i)
    hit(4, 3.5, KICK, 84)

    # Verse.
    for bar in range(VERSE_BAR, CHORUS_BAR):
        if bar == VERSE_BAR + 3:
            groove(bar, False, False, fill_from=3.0)
            small_fill(bar)
        elif bar == CHORUS_BAR - 1:
            groove(bar, False, False, fill_from=2.0)
            tom_run(bar)
        else:
            groove(bar, False, False)
    hit(VERSE_BAR, 0, CRASH, 96)

    # Chorus.
    for bar in range(CHORUS_BAR, FILL_BAR):
        if bar == CHORUS_BAR + 3:
            groove(bar, True, False, fill_from=3.0)
            small_fill(bar)
        else:
            groove(bar, True, False)
    hit(CHORUS_BAR, 0, CRASH, 108)
    t.control(at(CHORUS_BAR) - 20, 11, 127)
    hit(CHORUS_BAR + 4, 0, CRASH2, 100)

    # The fill: hits with the brass, then toms all the way down.
    hit(FILL_BAR, 0, CRASH2, 110)
    hit(FILL_BAR, 0, KICK, 110)
    hit(FILL_BAR, 1.5, KICK, 104)
    hit(FILL_BAR, 1.5, SNARE, 112)
    hit(FILL_BAR, 1, CLOSED_HH, 70)
    run = [HIGH_TOM, HIGH_TOM, HIGH_MID_TOM, HIGH_MID_TOM, LOW_MID_TOM, LOW_MID_TOM, LOW_TOM, LOW_TOM]
    for i, k in enumerate(run):
        hit(FILL_BAR, 2 + i / 4, k, 80 + 4 * i)
    for beat in (2, 3, 3.5):
        hit(FILL_BAR, beat, KICK, 100)

    # Chorus in E: ride and tambourine.
    for bar in range(CHORUS2_BAR, ENDING_BAR):
        if bar == CHORUS2_BAR + 3:
            groove(bar, True, True, fill_from=3.0)
            small_fill(bar)
        elif bar == ENDING_BAR - 1:
            groove(bar, True, True, fill_from=2.0)
            tom_run(bar)
        else:
            groove(bar, True, True)
    hit(CHORUS2_BAR, 0, CRASH, 116)
    hit(CHORUS2_BAR + 4, 0, CRASH2, 108)

    # Ending: half time, toms as it slows, and both crashes on the last chord.
    hit(30, 0, CRASH, 112)
    hit(30, 0, KICK, 108)
    for beat in (1, 2, 3):
        hit(30, beat, RIDE, 70)
    hit(30, 2, SNARE, 100)
    hit(30, 2, KICK, 96)
    hit(31, 0, KICK, 100)
    hit(31, 0, CRASH2, 90)
    hit(31, 2, SNARE, 96)
    toms = [HIGH_TOM, HIGH_MID_TOM, LOW_MID_TOM, LOW_TOM, HIGH_FLOOR_TOM, HIGH_FLOOR_TOM, LOW_FLOOR_TOM, LOW_FLOOR_TOM]
    for i, k in enumerate(toms):
        hit(31, 2 + i / 4, k, 76 + 4 * i)
    hit(32, 0, KICK, 116)
    hit(32, 0, CRASH, 112)
    hit(32, 0, CRASH2, 104)
    return t


def song():
    """The file's bytes."""
    tracks = [conductor(), piano(), bass(), strings(), brass(), lead(), drums()]
    return smf(tracks)


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, FILE_NAME), "wb") as f:
        f.write(song())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "data", "demo"))
