#!/usr/bin/env python3
"""Checks the demo songs in data/demo/: reads each file back with a reader of
its own, asserts what each song must show of General MIDI (drums on channel
10, the instruments, tempo and program changes, the sustain pedal, pitch bend
after an RPN 0 bend-range set-up, pan, expression and volume, a title and a
line saying the song was composed for qumbra, a GM System On at the start, a
final chord on the tonic), then writes the songs afresh into a temporary
folder and asserts that the committed files are byte-for-byte the same.

With --render QUMPLAY it also renders each song offline with that player
and the bank data/fmstone.dat, and asserts that the player loads it, that
it lasts as long as it should and that under 0.01 % of its samples clip.

    check.py [--render QUMPLAY] [DIR]      (default DIR: the repository's data/demo/)

Exits 0 when everything holds, 1 with a list of failures otherwise.
"""

import array
import os
import struct
import subprocess
import sys
import tempfile
import wave

sys.dont_write_bytecode = True  # the source tree may be read-only

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import make_demos  # noqa: E402

DEFAULT_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "data", "demo"))
GM_SYSTEM_ON = bytes([0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7])
PLAYER_VOICES = 24  # qumplay --render's default polyphony


class Event:
    def __init__(self, tick, kind, channel=None, data=b"", meta=None):
        self.tick, self.kind, self.channel, self.data, self.meta = tick, kind, channel, data, meta


def read_smf(path):
    """(format, division, [[Event]]) from a Standard MIDI File; kinds are
    'note_on' (velocity > 0), 'note_off', 'cc', 'program', 'bend', 'sysex',
    'meta', and the rarer channel messages by name."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"MThd", "no MThd header"
    length, fmt, count, division = struct.unpack(">IHHH", data[4:14])
    assert length == 6, "header length"
    pos = 8 + length
    tracks = []
    for _ in range(count):
        assert data[pos:pos + 4] == b"MTrk", f"no MTrk at {pos}"
        size = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        assert len(body) == size, "track runs past the end of the file"
        pos += 8 + size
        tracks.append(_read_track(body))
    assert pos == len(data), "bytes after the last track"
    return fmt, division, tracks


def _varlen(body, i):
    value = 0
    while True:
        b = body[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def _read_track(body):
    events, i, tick, status = [], 0, 0, None
    ended = False
    while i < len(body):
        assert not ended, "events after End of Track"
        delta, i = _varlen(body, i)
        tick += delta
        b = body[i]
        if b == 0xFF:
            kind = body[i + 1]
            length, i = _varlen(body, i + 2)
            events.append(Event(tick, "meta", data=body[i:i + length], meta=kind))
            i += length
            if kind == 0x2F:
                ended = True
            continue
        if b in (0xF0, 0xF7):
            length, i = _varlen(body, i + 1)
            events.append(Event(tick, "sysex", data=bytes([b]) + body[i:i + length]))
            i += length
            continue
        if b & 0x80:
            status = b
            i += 1
        assert status is not None, "running status without a status"
        high, channel = status & 0xF0, status & 0x0F
        size = 1 if high in (0xC0, 0xD0) else 2
        args = body[i:i + size]
        i += size
        if high == 0x90 and args[1] > 0:
            events.append(Event(tick, "note_on", channel, args))
        elif high in (0x80, 0x90):
            events.append(Event(tick, "note_off", channel, args))
        elif high == 0xB0:
            events.append(Event(tick, "cc", channel, args))
        elif high == 0xC0:
            events.append(Event(tick, "program", channel, args))
        elif high == 0xE0:
            events.append(Event(tick, "bend", channel, bytes([0]) + bytes(struct.pack(">h", (args[1] << 7 | args[0]) - 8192))))
        else:
            events.append(Event(tick, {0xA0: "poly_at", 0xD0: "chan_at"}[high], channel, args))
    assert ended, "no End of Track"
    return events


def bend_value(event):
    return struct.unpack(">h", event.data[1:3])[0]


class Song:
    """What the checks ask about a file."""

    def __init__(self, path):
        self.path = path
        self.format, self.division, self.tracks = read_smf(path)
        self.events = sorted((e for t in self.tracks for e in t), key=lambda e: e.tick)
        self.channel_events = [e for e in self.events if e.channel is not None]

    def metas(self, kind, track=None):
        source = self.tracks[track] if track is not None else self.events
        return [e for e in source if e.kind == "meta" and e.meta == kind]

    def ccs(self, controller, channel=None):
        return [e for e in self.channel_events
                if e.kind == "cc" and e.data[0] == controller and (channel is None or e.channel == channel)]

    def notes(self):
        """(channel, key, velocity, on tick, off tick), and the problems found
        pairing note-ons with note-offs."""
        held, notes, problems = {}, [], []
        for e in self.channel_events:
            if e.kind == "note_on":
                k = (e.channel, e.data[0])
                if k in held:
                    problems.append(f"key {e.data[0]} struck again on channel {e.channel + 1} at {e.tick} while held")
                held[k] = (e.tick, e.data[1])
            elif e.kind == "note_off":
                k = (e.channel, e.data[0])
                if k not in held:
                    problems.append(f"note-off without note-on: key {e.data[0]} channel {e.channel + 1} at {e.tick}")
                    continue
                on, velocity = held.pop(k)
                notes.append((e.channel, e.data[0], velocity, on, e.tick))
        problems += [f"key {k[1]} on channel {k[0] + 1} never released" for k in held]
        return notes, problems

    def programs(self):
        return {(e.channel, e.data[0]) for e in self.channel_events if e.kind == "program"}

    def seconds(self):
        """Playing time from the tempo map to the last event."""
        end = max(e.tick for e in self.events)
        tempi = sorted((e.tick, int.from_bytes(e.data, "big")) for e in self.metas(0x51))
        total, tick, usec = 0.0, 0, 500000
        for t, u in tempi + [(end, None)]:
            total += (t - tick) * usec / self.division / 1e6
            tick, usec = t, u if u is not None else usec
        return total

    def peak_polyphony(self, drum_ticks=240):
        """The most notes sounding at once, counting a note as long as its
        key or the sustain pedal holds it (drum notes for drum_ticks)."""
        notes, _ = self.notes()
        pedal = {}
        for e in self.ccs(64):
            pedal.setdefault(e.channel, []).append((e.tick, e.data[1] >= 64))

        def pedal_release(channel, off):
            # At one tick a note-off comes before a pedal change.
            events = pedal.get(channel, [])
            before = [state for tick, state in events if tick < off]
            if not before or not before[-1]:
                return off
            lifts = [tick for tick, state in events if tick >= off and not state]
            return lifts[0] if lifts else max(e.tick for e in self.events)

        spans = []
        for channel, k, _, on, off in notes:
            end = on + drum_ticks if channel == 9 else pedal_release(channel, off)
            spans.append((on, 1))
            spans.append((end, -1))
        peak = current = 0
        for _, step in sorted(spans):
            current += step
            peak = max(peak, current)
        return peak


def final_chord(song):
    """The keys struck within a beat of the last note-on of the song."""
    notes, _ = song.notes()
    pitched = [n for n in notes if n[0] != 9]
    last = max(n[3] for n in pitched)
    return sorted(n[1] for n in pitched if n[3] >= last - song.division)


def key_signature_tonic(song):
    """The tonic pitch class of the last key signature."""
    signatures = song.metas(0x59)
    if not signatures:
        return None
    sig = signatures[-1].data
    sharps = sig[0] - 256 if sig[0] > 127 else sig[0]
    major = (sharps * 7) % 12
    return (major + 9) % 12 if sig[1] else major


def common_checks(song, failures, seconds_range):
    def need(condition, message):
        if not condition:
            failures.append(f"{os.path.basename(song.path)}: {message}")

    need(song.format == 1, f"format {song.format}, not 1")
    need(song.division == 480, f"division {song.division}, not 480")
    need(len(song.tracks) >= 2, "fewer than two tracks")
    title = song.metas(0x03, track=0)
    need(title and title[0].tick == 0 and len(title[0].data) > 3, "no song title (meta 03) at the start of the first track")
    for n, track in enumerate(song.tracks[1:], 1):
        need(any(e.kind == "meta" and e.meta == 0x03 and e.data for e in track), f"track {n} has no name")
    texts = [e.data.decode("ascii", "replace").lower() for e in song.metas(0x01) + song.metas(0x02)]
    need(any("composed for qumbra" in t for t in texts), "no text or copyright line saying it was composed for qumbra")
    need(song.metas(0x02), "no copyright meta event")
    sysex = [e for e in song.events if e.kind == "sysex"]
    need(sysex and sysex[0].data == GM_SYSTEM_ON and sysex[0].tick == 0, "no GM System On at tick 0")
    first_channel = min((e.tick for e in song.channel_events), default=None)
    need(first_channel is not None, "no channel messages")
    need(sysex and first_channel is not None and first_channel > sysex[0].tick,
         "channel messages before the GM System On")
    notes, problems = song.notes()
    need(not problems, "; ".join(problems[:5]))
    need(len(notes) > 100, f"only {len(notes)} notes")
    velocities = {n[2] for n in notes}
    need(len(velocities) >= 20, f"only {len(velocities)} different velocities: no dynamics")
    need(song.metas(0x58) and song.metas(0x59), "no time or key signature")
    low, high = seconds_range
    seconds = song.seconds()
    need(low <= seconds <= high, f"lasts {seconds:.1f} s, not {low}-{high} s")
    down = [e for e in song.ccs(64) if e.data[1] >= 64]
    up = [e for e in song.ccs(64) if e.data[1] < 64]
    need(len(down) >= 4 and len(up) >= 4, "the sustain pedal (CC64) is not pressed and lifted")
    need(song.ccs(7) and song.ccs(11), "no volume (CC7) or expression (CC11)")
    chord = final_chord(song) if notes else []
    tonic = key_signature_tonic(song)
    need(chord and chord[0] % 12 == tonic, f"the final chord {chord} does not stand on the tonic")
    peak = song.peak_polyphony()
    need(peak <= PLAYER_VOICES, f"{peak} notes sound at once, more than the player's {PLAYER_VOICES} voices")
    return need


def check_arrangement(song, failures):
    need = common_checks(song, failures, (60, 80))
    notes, _ = song.notes()
    channels = {n[0] for n in notes}
    need(9 in channels, "no drum notes on channel 10")
    drum_keys = {n[1] for n in notes if n[0] == 9}
    need({36, 38, 42}.issubset(drum_keys), "the kit lacks kick, snare or closed hi-hat")
    need(len(drum_keys & {41, 43, 45, 47, 48, 50}) >= 4, "no tom fills")
    programs = song.programs()
    melodic = {c for c in channels if c != 9}

    def family(low, high, name):
        found = {c for c, p in programs if low <= p <= high and c in melodic}
        need(found, f"no {name} (programs {low}-{high}) playing")

    family(0, 7, "piano")
    family(32, 39, "bass")
    family(40, 51, "strings")
    family(56, 63, "brass")
    family(80, 87, "lead")
    need(all(any(pc[0] == c for pc in programs) for c in melodic), "a melodic channel plays without a program")
    later = [e for e in song.channel_events if e.kind == "program" and e.tick > song.division]
    need(len(later) >= 2, "no program changes during the song")
    tempi = {int.from_bytes(e.data, "big") for e in song.metas(0x51)}
    need(len(song.metas(0x51)) >= 2 and len(tempi) >= 2, "no tempo changes")
    bends = [e for e in song.channel_events if e.kind == "bend" and bend_value(e) != 0]
    need(bends, "no pitch bends")
    for channel in {e.channel for e in bends}:
        cc = [(e.tick, e.data[0], e.data[1]) for e in song.ccs(101, channel) + song.ccs(100, channel) + song.ccs(6, channel)]
        first_bend = min(e.tick for e in bends if e.channel == channel)
        set_up = [t for t, c, v in cc if c == 6 and t <= first_bend]
        selects = {(c, v) for t, c, v in cc if c in (100, 101) and t <= first_bend}
        need(set_up and (101, 0) in selects and (100, 0) in selects,
             f"channel {channel + 1} bends without an RPN 0 bend-range set-up before")
    returns = [e for e in song.channel_events if e.kind == "bend" and bend_value(e) == 0]
    need(returns and bends and returns[-1].tick >= bends[-1].tick, "the pitch bend is not returned to the centre")
    pans = song.ccs(10)
    need(len({e.data[1] for e in pans}) >= 4, "no pan (CC10) positions across the field")
    need(len({e.data[1] for e in song.ccs(11)}) >= 10, "expression (CC11) does not move")


def check_piano_solo(song, failures):
    need = common_checks(song, failures, (50, 80))
    notes, _ = song.notes()
    need({n[0] for n in notes} == {0}, "a solo piano piece plays on one channel")
    need(all(0 <= p <= 7 for _, p in song.programs()) and song.programs(), "not a piano program")
    need(len(song.metas(0x51)) >= 2, "no rubato: a single tempo")
    keys = [n[1] for n in notes]
    need(max(keys) - min(keys) >= 36, "the piece spans less than three octaves")


CHECKS = {"qumbra-demo.mid": check_arrangement, "piano-solo.mid": check_piano_solo}
RENDER_SECONDS = {"qumbra-demo.mid": (60, 82), "piano-solo.mid": (50, 82)}
BANK = os.path.normpath(os.path.join(HERE, "..", "..", "data", "fmstone.dat"))
MAX_CLIPPED = 0.0001  # of all samples


def check_render(player, path, failures):
    """Renders path with the player and checks the WAV it writes."""
    name = os.path.basename(path)
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "render.wav")
        run = subprocess.run([player, "--render", out, "--tones", BANK, path],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        if run.returncode != 0:
            failures.append(f"{name}: the player exits {run.returncode}: {run.stdout.decode(errors='replace').strip()}")
            return
        with wave.open(out) as w:
            rate, frames, width = w.getframerate(), w.getnframes(), w.getsampwidth()
            samples = array.array("h", w.readframes(frames))
    if width != 2 or not samples:
        failures.append(f"{name}: the render is not 16-bit audio")
        return
    if sys.byteorder == "big":
        samples.byteswap()
    seconds = frames / rate
    low, high = RENDER_SECONDS[name]
    if not low <= seconds <= high:
        failures.append(f"{name}: the render lasts {seconds:.1f} s, not {low}-{high} s")
    clipped = sum(1 for v in samples if v >= 32767 or v <= -32767)
    peak = max(max(samples), -min(samples))
    if clipped > MAX_CLIPPED * len(samples):
        failures.append(f"{name}: {clipped} of {len(samples)} samples clip")
    if peak < 1000:
        failures.append(f"{name}: the render is almost silent (peak {peak})")
    print(f"render {name}: {seconds:.1f} s, peak {peak}, {clipped} clipped samples")


def main():
    args = sys.argv[1:]
    player = None
    if args[:1] == ["--render"]:
        if len(args) < 2:
            print("check.py: --render needs the player", file=sys.stderr)
            return 2
        player, args = args[1], args[2:]
    folder = args[0] if args else DEFAULT_DIR
    failures = []
    with tempfile.TemporaryDirectory() as fresh:
        make_demos.write_all(fresh)
        made = sorted(os.listdir(fresh))
        if sorted(CHECKS) != made:
            failures.append(f"the generator writes {made}, the checks know {sorted(CHECKS)}")
        for name in made:
            committed = os.path.join(folder, name)
            if not os.path.exists(committed):
                failures.append(f"{committed} is missing: run tools/demo/make_demos.py")
                continue
            with open(committed, "rb") as a, open(os.path.join(fresh, name), "rb") as b:
                if a.read() != b.read():
                    failures.append(f"{committed} differs from what the generator writes: run tools/demo/make_demos.py")
            try:
                song = Song(committed)
                CHECKS.get(name, lambda s, f: f.append(f"no checks for {name}"))(song, failures)
            except (AssertionError, IndexError, KeyError, ValueError, struct.error) as problem:
                failures.append(f"{name}: unreadable: {problem!r}")
                continue
            if player:
                check_render(player, committed, failures)
    for f in failures:
        print("FAIL", f)
    if not failures:
        for name in sorted(CHECKS):
            song = Song(os.path.join(folder, name))
            print(f"ok {name}: {song.seconds():.1f} s, {len(song.notes()[0])} notes, "
                  f"{len(song.tracks)} tracks, peak {song.peak_polyphony()} notes at once")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
