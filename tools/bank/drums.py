"""Drum set 0: one tone per General MIDI percussion key 35-81.

Drums are built from noise (operators with strong self-feedback), pitched
bodies (sine carriers struck by a fast-falling modulation index) and clusters
of inharmonic operators for metal. Frequencies are given in Hz at the note's
`sc` key, which the engine plays the tone at. Every drum tone is percussive,
so a note-off never cuts it; `alt` cuts the partner of a pair instead, and
the release times say how fast such a cut is.

Pan positions are as the drummer sees the kit (0 left, 127 right): hi-hat
on the left, ride and floor toms on the right, toms falling in pitch from
left to right; the hand percussion is spread around them.
"""

from dataclasses import dataclass
from typing import Optional

from fmbank import C, Env, Lfo, M, Tone

NOISE = 12.0


def noise_source(release=0.1):
    """White noise held at full level, so its feedback stays chaotic; the
    carriers it modulates carry the envelopes."""
    return M(env=Env(release=release), fb=NOISE)


@dataclass
class DrumNote:
    tone: Tone
    sc: int
    pan: int
    alt: Optional[int] = None


def decay(t60, attack=0.0005, release=0.1, hold=0.0):
    tau = t60 / 6.9
    return Env(attack=attack, decay=[(1.2 * tau, 0.3), (1.8 * tau, 0.05)], fall=2.0 * tau,
               release=release, hold=hold)


def snap(length, hold=0.0, attack=0.0003, release=0.05):
    return Env(attack=attack, decay=[(length * 0.25, 0.25)], fall=length * 0.75, release=release, hold=hold)


def no_lfo():
    return Lfo(wheel=0)


def skin(name, hz, t60, modes=(), strike=2.0, strike_len=0.04, noise=0.15, noise_len=0.03,
         noise_hz=None, lpf=1.0, lfo=None, release=0.1):
    """A drum head: the fundamental struck by a modulator at its own
    frequency whose index falls away at once, upper modes (ratio, amp,
    decay share), and stick or hand noise."""
    ops = [M(hz=hz, env=snap(strike_len)),
           C(hz=hz, amp=1.0, env=decay(t60, release=release), mods=[0], idx=strike)]
    for ratio, amp, share in modes:
        ops.append(C(hz=hz * ratio, amp=amp, env=decay(t60 * share, release=release)))
    if noise:
        ops.append(noise_source())
        ops.append(C(hz=noise_hz or 4000.0, amp=noise, env=snap(noise_len, release=release),
                     mods=[len(ops) - 1], idx=8.0))
    return Tone(name, ops, perc=True, lpf=lpf, lfo=lfo or no_lfo())


def kick(name, hz, t60, sweep, sweep_len, click=0.1, lpf=0.6):
    ops = [M(hz=hz * 1.5, env=snap(sweep_len)),
           C(hz=hz, amp=1.0, env=decay(t60), mods=[0], idx=sweep),
           C(hz=hz * 1.6, amp=0.2, env=decay(t60 * 0.3)),
           noise_source(),
           C(hz=3000.0, amp=click, env=snap(0.012), mods=[3], idx=10.0)]
    return Tone(name, ops, perc=True, lpf=lpf, lfo=no_lfo())


def snare(name, hz, body_t60, wires, wires_t60, wire_hz=5500.0, lpf=1.0, ring=0.3):
    ops = [M(hz=hz, env=snap(0.03)),
           C(hz=hz, amp=1.0, env=decay(body_t60), mods=[0], idx=1.5),
           C(hz=hz * 1.63, amp=ring, env=decay(body_t60 * 0.7)),
           noise_source(),
           C(hz=wire_hz, amp=wires, env=decay(wires_t60), mods=[3], idx=9.0),
           C(hz=wire_hz * 1.9, amp=wires * 0.5, env=decay(wires_t60 * 0.6), mods=[3], idx=9.0)]
    return Tone(name, ops, perc=True, lpf=lpf, lfo=no_lfo())


def metal(name, hz, t60, ratios=(1.47, 2.13), idx=(5.0, 4.0), noise=0.3, attack=0.0005, release=0.1,
          lpf=1.0, ping=None, lfo=None, body=None):
    """Cymbals and hi-hats: a carrier modulated by a chain of inharmonic
    operators at high indices, plus noise; `ping` (Hz, amp, t60) adds a
    bell-like stick sound, `body` (Hz, amp, t60) a low shell tone."""
    a, b = ratios
    ops = [M(hz=hz * b, env=decay(t60 * 1.3, attack=attack, release=release)),
           M(hz=hz * a, env=decay(t60 * 1.2, attack=attack, release=release), mods=[0], idx=idx[1]),
           C(hz=hz, amp=1.0, env=decay(t60, attack=attack, release=release), mods=[1], idx=idx[0])]
    if noise:
        ops.append(noise_source(release))
        ops.append(C(hz=hz * 1.2, amp=noise, env=decay(t60 * 0.8, attack=attack, release=release),
                     mods=[3], idx=10.0))
    if ping:
        p_hz, p_amp, p_t60 = ping
        ops.append(C(hz=p_hz, amp=p_amp, env=decay(p_t60, release=release)))
    if body:
        b_hz, b_amp, b_t60 = body
        ops.append(C(hz=b_hz, amp=b_amp, env=decay(b_t60, release=release)))
    assert len(ops) <= 6, name
    return Tone(name, ops, perc=True, lpf=lpf, lfo=lfo or no_lfo())


def shaker(name, hz, t60, attack=0.004, idx=6.0, grains=(), lpf=1.0, lfo=None, release=0.05):
    """Beads, seeds and jingles: high band noise, optionally re-struck by
    later grains (hold seconds, amp)."""
    ops = [noise_source(release),
           C(hz=hz, amp=1.0, env=decay(t60, attack=attack, release=release), mods=[0], idx=idx)]
    for hold, amp in grains:
        ops.append(C(hz=hz * 0.9, amp=amp, env=decay(t60 * 0.7, attack=attack, release=release, hold=hold),
                     mods=[0], idx=idx))
    return Tone(name, ops, perc=True, lpf=lpf, lfo=lfo or no_lfo())


def block(name, hz, t60, partials=((2.7, 0.3),), strike=0.8, click=0.05):
    ops = [M(hz=hz, env=snap(0.01)),
           C(hz=hz, amp=1.0, env=decay(t60), mods=[0], idx=strike)]
    for ratio, amp in partials:
        ops.append(C(hz=hz * ratio, amp=amp, env=decay(t60 * 0.5)))
    if click:
        ops.append(noise_source())
        ops.append(C(hz=hz, amp=click, env=snap(0.006), mods=[len(ops) - 1], idx=10.0))
    return Tone(name, ops, perc=True, lfo=no_lfo())


def clap():
    ops = [noise_source(0.05)]
    for i, hold in enumerate((0.0, 0.010, 0.021)):
        ops.append(C(hz=1100.0 + 150.0 * i, amp=0.45, env=snap(0.014, hold=hold), mods=[0], idx=9.0))
    ops.append(C(hz=1250.0, amp=0.8, env=decay(0.4, hold=0.03), mods=[0], idx=9.0))
    return Tone("hand clap: three slaps and a room tail", ops, perc=True, lpf=0.45, lfo=no_lfo())


def whistle(name, hz, length):
    ops = [C(hz=hz, amp=1.0, env=Env(attack=0.01, decay=[(length * 0.6, 0.7)], fall=length * 0.4,
                                     release=0.03)),
           C(hz=hz * 2, amp=0.08, env=Env(attack=0.01, decay=[(length * 0.6, 0.7)], fall=length * 0.4,
                                           release=0.03)),
           noise_source(0.03),
           C(hz=hz, amp=0.05, env=snap(length * 0.5), mods=[2], idx=10.0)]
    # The pea rattles the pitch: a fast trill.
    return Tone(name, ops, perc=True, lfo=Lfo(raw={"dly": 0.0, "spd": 26.0, "dpt": 1.0, "amd": 0.3,
                                                   "pmd": 0.7}))


def guiro(name, length, strokes):
    ops = [noise_source(0.03),
           C(hz=3200.0, amp=1.0, env=Env(attack=0.01, decay=[(length * 0.8, 0.6)], fall=length * 0.2,
                                          release=0.03), mods=[0], idx=5.0),
           C(hz=1400.0, amp=0.4, env=Env(attack=0.01, decay=[(length * 0.8, 0.6)], fall=length * 0.2,
                                          release=0.03), mods=[0], idx=3.0)]
    return Tone(name, ops, perc=True, lpf=0.5, lfo=Lfo(raw={"dly": 0.0, "spd": strokes, "dpt": 1.0,
                                                            "amd": 0.75, "pmd": 0.0}))


def cuica(name, hz, length, swing):
    ops = [M(hz=hz, env=Env(attack=0.01, decay=[(length * 0.5, 0.5)], fall=length * 0.5, release=0.03)),
           C(hz=hz, amp=1.0, env=Env(attack=0.01, decay=[(length * 0.5, 0.6)], fall=length * 0.5,
                                     release=0.03), mods=[0], idx=1.2)]
    # The rubbed stick pulls the head: the pitch rises and falls back.
    return Tone(name, ops, perc=True, lfo=Lfo(raw={"dly": 0.0, "spd": 0.5 / length, "dpt": 1.9, "amd": 0.0,
                                                   "pmd": swing}))


def triangle(name, t60):
    hz = 4200.0
    ops = [M(hz=hz * 1.41, env=snap(0.01)),
           C(hz=hz, amp=0.8, env=decay(t60, release=0.04), mods=[0], idx=0.6),
           C(hz=hz * 1.59, amp=0.35, env=decay(t60 * 0.8, release=0.04)),
           C(hz=hz * 2.33, amp=0.25, env=decay(t60 * 0.6, release=0.04)),
           C(hz=hz * 0.61, amp=0.2, env=decay(t60 * 0.9, release=0.04))]
    return Tone(name, ops, perc=True, lfo=no_lfo())


def kit():
    K = {}

    def put(key, tone, pan, sc=60, alt=None):
        K[key] = DrumNote(tone, sc, pan, alt)

    put(35, kick("acoustic kick: deep, felt beater", 50.0, 0.7, sweep=2.5, sweep_len=0.05, click=0.08), 64)
    put(36, kick("kick: punchy", 58.0, 0.5, sweep=3.5, sweep_len=0.035, click=0.14, lpf=0.7), 64)
    put(37, block("side stick: rim click", 1700.0, 0.1, partials=((0.31, 0.6), (1.41, 0.3)), strike=1.2,
                  click=0.1), 58)
    put(38, snare("acoustic snare", 185.0, 0.18, wires=0.55, wires_t60=0.32, lpf=0.7), 58)
    put(39, clap(), 64)
    put(40, snare("electric snare: tight and bright", 230.0, 0.12, wires=0.7, wires_t60=0.22, wire_hz=7000.0,
                  ring=0.15, lpf=0.85), 58)
    toms = {41: (82.0, 1.0, 90), 43: (98.0, 0.9, 84), 45: (110.0, 0.8, 76), 47: (131.0, 0.7, 68),
            48: (147.0, 0.65, 60), 50: (175.0, 0.6, 52)}
    for key, (hz, t60, pan) in toms.items():
        put(key, skin("tom", hz, t60, modes=((1.59, 0.2, 0.5), (2.14, 0.08, 0.3)), strike=2.2, noise=0.1,
                      noise_len=0.025, lfo=Lfo(raw={"dly": 0.0, "spd": 1.5, "dpt": 1.0, "amd": 0.0,
                                                    "pmd": -0.5})), pan)
    put(42, metal("closed hi-hat", 7200.0, 0.09, idx=(5.0, 4.0), noise=0.5, release=0.03), 40, alt=46)
    put(44, metal("pedal hi-hat: the chick of closing cymbals", 6400.0, 0.11, idx=(4.0, 3.0), noise=0.4,
                  attack=0.003, release=0.03, body=(420.0, 0.15, 0.03)), 40, alt=46)
    put(46, metal("open hi-hat", 7000.0, 1.4, idx=(5.0, 4.0), noise=0.5, release=0.06), 40, alt=44)
    put(49, metal("crash cymbal", 4300.0, 4.5, ratios=(1.47, 2.37), idx=(6.0, 5.0), noise=0.6,
                  ping=(5300.0, 0.1, 0.6)), 44)
    put(51, metal("ride cymbal: stick ping over a wash", 3900.0, 5.0, ratios=(1.53, 2.29), idx=(3.0, 3.0),
                  noise=0.25, ping=(3100.0, 0.4, 1.2)), 86)
    put(52, metal("china cymbal: trashy", 3100.0, 3.0, ratios=(1.31, 2.71), idx=(8.0, 6.0), noise=0.8,
                  lpf=0.9), 94)
    put(53, metal("ride bell", 2500.0, 2.5, ratios=(2.07, 3.34), idx=(1.2, 1.0), noise=0.08,
                  ping=(1250.0, 0.5, 2.0)), 86)
    put(54, shaker("tambourine: jingles", 8500.0, 0.35, attack=0.002, idx=5.0, grains=((0.012, 0.6),)), 72)
    put(55, metal("splash cymbal", 5200.0, 1.6, ratios=(1.43, 2.21), idx=(6.0, 5.0), noise=0.6), 50)
    put(56, Tone("cowbell: two square-ish tones",
                 [M(hz=1080.0, env=decay(0.5)), C(hz=540.0, amp=0.6, env=decay(0.4), mods=[0], idx=1.1),
                  M(hz=1600.0, env=decay(0.4)), C(hz=800.0, amp=0.5, env=decay(0.3), mods=[2], idx=1.0)],
                 perc=True, lpf=0.8, lfo=no_lfo()), 70, sc=72)
    put(57, metal("crash cymbal 2: larger", 3800.0, 5.0, ratios=(1.39, 2.53), idx=(6.0, 5.0), noise=0.6,
                  ping=(4700.0, 0.1, 0.5)), 88)
    put(58, metal("vibraslap: rattling teeth", 2600.0, 1.0, ratios=(1.73, 2.9), idx=(3.0, 2.0), noise=0.3,
                  lfo=Lfo(raw={"dly": 0.0, "spd": 28.0, "dpt": 1.0, "amd": 0.95, "pmd": 0.0})), 76)
    put(59, metal("ride cymbal 2: darker", 3400.0, 5.0, ratios=(1.61, 2.19), idx=(3.0, 3.0), noise=0.3,
                  ping=(2700.0, 0.3, 0.7), lpf=0.85), 80)
    put(60, skin("high bongo", 400.0, 0.2, modes=((1.52, 0.2, 0.4),), strike=1.5, noise=0.15, noise_len=0.01,
                 noise_hz=3000.0), 80, sc=67)
    put(61, skin("low bongo", 300.0, 0.28, modes=((1.52, 0.2, 0.4),), strike=1.5, noise=0.15, noise_len=0.01,
                 noise_hz=2500.0), 74, sc=62)
    put(62, skin("muted high conga: slap", 330.0, 0.15, modes=((1.55, 0.3, 0.5),), strike=2.5, noise=0.3,
                 noise_len=0.015, noise_hz=2200.0), 50, sc=64)
    put(63, skin("open high conga", 330.0, 0.45, modes=((1.55, 0.15, 0.4),), strike=1.2, noise=0.1,
                 noise_len=0.01, noise_hz=2000.0), 50, sc=64)
    put(64, skin("low conga", 220.0, 0.5, modes=((1.55, 0.15, 0.4),), strike=1.2, noise=0.1, noise_len=0.01,
                 noise_hz=1800.0), 42, sc=57)
    put(65, skin("high timbale: ringing metal shell", 700.0, 0.6, modes=((1.47, 0.35, 0.7), (2.31, 0.2, 0.5)),
                 strike=1.5, noise=0.2, noise_len=0.02, noise_hz=4000.0), 84, sc=77)
    put(66, skin("low timbale", 480.0, 0.7, modes=((1.47, 0.35, 0.7), (2.31, 0.2, 0.5)), strike=1.5,
                 noise=0.2, noise_len=0.02, noise_hz=3500.0), 76, sc=71)
    put(67, block("high agogo", 900.0, 0.6, partials=((2.63, 0.3), (4.12, 0.1)), strike=0.6, click=0.03),
        36, sc=81)
    put(68, block("low agogo", 650.0, 0.7, partials=((2.63, 0.3), (4.12, 0.1)), strike=0.6, click=0.03),
        44, sc=76)
    put(69, shaker("cabasa: beads on a gourd", 9500.0, 0.16, attack=0.006, idx=4.0,
                   grains=((0.02, 0.5), (0.045, 0.3))), 96)
    put(70, shaker("maracas", 10500.0, 0.09, attack=0.008, idx=4.0, grains=((0.015, 0.4),)), 32)
    put(71, whistle("short whistle", 2400.0, 0.15), 100, sc=86, alt=72)
    put(72, whistle("long whistle", 2400.0, 0.6), 100, sc=86, alt=71)
    put(73, guiro("short guiro: one quick scrape", 0.2, 45.0), 28, alt=74)
    put(74, guiro("long guiro: a slow scrape", 0.6, 32.0), 28, alt=73)
    put(75, block("claves", 2500.0, 0.15, partials=((2.23, 0.1),), strike=0.3, click=0.03), 92, sc=88)
    put(76, block("high wood block", 1200.0, 0.12, partials=((2.7, 0.3),), strike=0.9), 86, sc=75)
    put(77, block("low wood block", 850.0, 0.14, partials=((2.7, 0.3),), strike=0.9), 80, sc=68)
    put(78, cuica("muted cuica", 650.0, 0.14, swing=1.2), 36, sc=76, alt=79)
    put(79, cuica("open cuica", 520.0, 0.6, swing=1.9), 36, sc=72, alt=78)
    put(80, triangle("muted triangle", 0.2), 104, alt=81)
    put(81, triangle("open triangle", 3.0), 104, alt=80)
    return K
