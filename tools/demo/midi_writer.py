"""A small Standard MIDI File writer and the notation helpers the demo songs
share: note names, durations, phrases written as text, chords, voice leading
and a deterministic random source for humanised velocities.

Only the Python 3 standard library is used. Output is byte-for-byte
deterministic, so the committed .mid files can be compared with a fresh run.
"""

import struct

DIVISION = 480  # ticks per quarter note

# ---------------------------------------------------------------------------
# Notation
# ---------------------------------------------------------------------------

_STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def pitch_class(name):
    """'F#' -> 6, 'Bb' -> 10."""
    pc = _STEPS[name[0].upper()]
    for accidental in name[1:]:
        pc += {"#": 1, "b": -1}[accidental]
    return pc % 12


def key(name):
    """A note name with octave, middle C = C4 = 60: 'F#5' -> 78, 'Bb2' -> 46."""
    i = 1
    while i < len(name) and name[i] in "#b":
        i += 1
    octave = int(name[i:])
    base = _STEPS[name[0].upper()] + sum({"#": 1, "b": -1}[a] for a in name[1:i])
    return 12 * (octave + 1) + base


_BEATS = {"w": 4.0, "h": 2.0, "q": 1.0, "e": 0.5, "s": 0.25, "t": 1.0 / 3.0}


def ticks(duration):
    """A duration in ticks: 'q' 480, 'q.' 720, 'e' 240, 'h+e' 1200, 't' a
    triplet eighth. A number is taken as beats."""
    if isinstance(duration, (int, float)):
        return round(duration * DIVISION)
    total = 0.0
    for part in duration.split("+"):
        beats = _BEATS[part[0]]
        dots = len(part) - 1
        assert part[1:] == "." * dots, duration
        total += beats * (2.0 - 0.5 ** dots)
    return round(total * DIVISION)


def phrase(text):
    """Parses 'r:q A4:e D5:e F#5:q.~ E5:e' into (key or None, ticks, marks)
    tuples. 'r' is a rest; a trailing '~' on a note asks for a pitch-bend
    scoop into it, '>' for an accent."""
    notes = []
    for token in text.split():
        name, duration = token.split(":")
        marks = ""
        while duration[-1] in "~>":
            marks += duration[-1]
            duration = duration[:-1]
        notes.append((None if name == "r" else key(name), ticks(duration), marks))
    return notes


# Chord qualities as intervals above the root.
_QUALITIES = {
    "": (0, 4, 7),
    "m": (0, 3, 7),
    "7": (0, 4, 7, 10),
    "m7": (0, 3, 7, 10),
    "maj7": (0, 4, 7, 11),
    "sus4": (0, 5, 7),
    "7sus4": (0, 5, 7, 10),
    "m6": (0, 3, 7, 9),
    "6": (0, 4, 7, 9),
    "add9": (0, 2, 4, 7),
}


class Chord:
    """A chord symbol such as 'F#m7', 'A/G' or 'Bbmaj7', with its pitch
    classes (root first) and the pitch class of its bass note."""

    def __init__(self, symbol):
        self.symbol = symbol
        body, _, bass = symbol.partition("/")
        root_len = 2 if len(body) > 1 and body[1] in "#b" else 1
        self.root = pitch_class(body[:root_len])
        self.quality = body[root_len:]
        self.intervals = _QUALITIES[self.quality]
        self.pcs = [(self.root + i) % 12 for i in self.intervals]
        self.bass = pitch_class(bass) if bass else self.root

    def transposed(self, semitones):
        c = Chord.__new__(Chord)
        c.symbol = f"{self.symbol}{semitones:+d}"
        c.root = (self.root + semitones) % 12
        c.quality = self.quality
        c.intervals = self.intervals
        c.pcs = [(p + semitones) % 12 for p in self.pcs]
        c.bass = (self.bass + semitones) % 12
        return c

    def third(self):
        for i, interval in enumerate(self.intervals):
            if interval in (3, 4):
                return self.pcs[i]
        return None


def nearest(pc, target, low=0, high=127):
    """The key of pitch class pc nearest to target, kept within [low, high]."""
    best = None
    for k in range(low, high + 1):
        if k % 12 == pc and (best is None or abs(k - target) < abs(best - target)):
            best = k
    return best


def voice_lead(chord, previous, low, high):
    """The voicing of chord for len(previous) voices (ascending) that moves
    least from previous: each voice takes a chord tone near where it was,
    voices never cross or double at the unison, the root and the third are
    always present and so is the seventh or the sixth when there are four
    voices or more."""
    count = len(previous)
    candidates = []
    for k in previous:
        options = [c for c in range(max(low, k - 7), min(high, k + 7) + 1) if c % 12 in chord.pcs]
        candidates.append(options)
    required = {chord.root}
    if chord.third() is not None:
        required.add(chord.third())
    if count >= 4 and len(chord.pcs) >= 4:
        required.add(chord.pcs[3])
    if chord.quality in ("sus4", "7sus4"):
        required.add((chord.root + 5) % 12)
    best, best_cost = None, None

    def search(i, chosen, cost):
        nonlocal best, best_cost
        if best_cost is not None and cost >= best_cost:
            return
        if i == count:
            if not required <= {c % 12 for c in chosen}:
                return
            extra = 0
            third = chord.third()
            if third is not None and sum(1 for c in chosen if c % 12 == third) > 1:
                extra += 3  # a doubled third sounds heavy
            if cost + extra < (best_cost if best_cost is not None else 10 ** 9):
                best, best_cost = list(chosen), cost + extra
            return
        for c in candidates[i]:
            if chosen and c <= chosen[-1]:
                continue
            search(i + 1, chosen + [c], cost + abs(c - previous[i]))

    search(0, [], 0)
    assert best is not None, (chord.symbol, previous)
    return best


class Humanise:
    """A tiny linear congruential generator, so velocities vary the same way
    on every run and every Python version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state

    def spread(self, amount):
        """An integer in [-amount, amount]."""
        return (self.next() >> 8) % (2 * amount + 1) - amount


def clamp(value, low=1, high=127):
    return max(low, min(high, int(round(value))))


# ---------------------------------------------------------------------------
# Standard MIDI File
# ---------------------------------------------------------------------------

# At one tick, note-offs go first (a repeated key is released before it is
# struck again), then meta events, system exclusive and channel set-up, then
# note-ons.
_NOTE_OFF, _SETUP, _NOTE_ON = 0, 1, 2


def _varlen(value):
    assert 0 <= value < 0x10000000
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Track:
    """One track of a format 1 file. Times are absolute ticks; events are
    sorted when the track is encoded."""

    def __init__(self, name, channel=None):
        self.channel = channel
        self.events = []  # (tick, order, sequence, bytes)
        self.end = 0
        self.meta(0, 0x03, name.encode("ascii"))

    def _add(self, tick, order, data):
        assert tick >= 0, tick
        self.events.append((int(tick), order, len(self.events), bytes(data)))
        self.end = max(self.end, int(tick))

    def _ch(self, channel):
        channel = self.channel if channel is None else channel
        assert channel is not None and 0 <= channel < 16
        return channel

    # Meta and system exclusive events.
    def meta(self, tick, kind, data):
        self._add(tick, _SETUP, bytes([0xFF, kind]) + _varlen(len(data)) + bytes(data))

    def text(self, tick, text):
        self.meta(tick, 0x01, text.encode("ascii"))

    def copyright(self, tick, text):
        self.meta(tick, 0x02, text.encode("ascii"))

    def marker(self, tick, text):
        self.meta(tick, 0x06, text.encode("ascii"))

    def tempo(self, tick, bpm):
        self.meta(tick, 0x51, struct.pack(">I", round(60_000_000 / bpm))[1:])

    def time_signature(self, tick, numerator, denominator):
        power = denominator.bit_length() - 1
        assert 1 << power == denominator
        self.meta(tick, 0x58, bytes([numerator, power, 24, 8]))

    def key_signature(self, tick, sharps, minor=False):
        self.meta(tick, 0x59, bytes([sharps & 0xFF, 1 if minor else 0]))

    def sysex(self, tick, message):
        message = bytes(message)
        assert message[0] == 0xF0 and message[-1] == 0xF7
        self._add(tick, _SETUP, b"\xF0" + _varlen(len(message) - 1) + message[1:])

    # Channel messages.
    def program(self, tick, program, channel=None):
        self._add(tick, _SETUP, [0xC0 | self._ch(channel), program])

    def control(self, tick, controller, value, channel=None):
        assert 0 <= controller < 128 and 0 <= value < 128, (controller, value)
        self._add(tick, _SETUP, [0xB0 | self._ch(channel), controller, value])

    def ramp(self, start, stop, controller, first, last, step=60, channel=None):
        """Controller values moving evenly from first (at start) to last (at
        stop), one event every step ticks where the value changes."""
        previous = None
        span = max(1, stop - start)
        for t in range(start, stop + 1, step):
            value = clamp(first + (last - first) * (t - start) / span, 0, 127)
            if value != previous:
                self.control(t, controller, value, channel)
                previous = value
        if previous != last:
            self.control(stop, controller, last, channel)

    def rpn(self, tick, msb, lsb, value, fine=0, channel=None):
        """Sets registered parameter msb/lsb (0/0 is the pitch-bend range in
        semitones) through data entry, then deselects it."""
        for controller, v in ((101, msb), (100, lsb), (6, value), (38, fine), (101, 127), (100, 127)):
            self.control(tick, controller, v, channel)

    def bend(self, tick, value, channel=None):
        """Pitch bend, value -8192..8191 around the centre."""
        raw = max(0, min(16383, value + 8192))
        self._add(tick, _SETUP, [0xE0 | self._ch(channel), raw & 0x7F, raw >> 7])

    def note(self, tick, key_number, velocity, length, channel=None):
        ch = self._ch(channel)
        assert 0 <= key_number < 128 and 1 <= velocity < 128 and length > 0, (key_number, velocity, length)
        self._add(tick, _NOTE_ON, [0x90 | ch, key_number, velocity])
        self._add(tick + length, _NOTE_OFF, [0x80 | ch, key_number, 64])

    def encode(self, end=None):
        end = self.end if end is None else max(end, self.end)
        out = bytearray()
        now = 0
        for tick, _, _, data in sorted(self.events):
            out += _varlen(tick - now) + data
            now = tick
        out += _varlen(end - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(out)) + bytes(out)


GM_SYSTEM_ON = bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7])


def smf(tracks, division=DIVISION):
    """A format 1 Standard MIDI File; every track ends at the same tick."""
    end = max(t.end for t in tracks)
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), division)
    return header + b"".join(t.encode(end) for t in tracks)
