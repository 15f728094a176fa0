"""The 128 melodic programs, family by family.

Each family has a template function whose arguments are the few things that
tell its members apart; `programs()` lists the members in program order.
Loudness is balanced afterwards by the trims in levels.py, so the `amp`
values here only balance the operators of one tone against each other.

Operator order matters to the engine: an operator hears the current sample
of lower-numbered modulators and the previous sample of higher-numbered ones,
so modulators come before the operators they modulate.
"""

import math

from fmbank import C, Env, Lfo, M, Tone

# ---------------------------------------------------------------- envelopes


def ring(t60, attack=0.002, release=0.3, hold=0.0):
    """An exponential-like fade to silence, -60 dB after about t60 seconds."""
    tau = t60 / 6.9
    return Env(attack=attack, decay=[(1.2 * tau, 0.3), (1.8 * tau, 0.05)], fall=2.0 * tau,
               release=release, hold=hold)


def ring2(prompt, mid, t60, attack=0.002, release=0.3, hold=0.0):
    """A quick drop to amplitude `mid` in `prompt` seconds, then a long ring."""
    tau = t60 / 6.9
    return Env(attack=attack, decay=[(prompt, mid), (2.0 * tau, mid * 0.12)], fall=2.5 * tau,
               release=release, hold=hold)


def held(attack=0.005, release=0.1, sustain=1.0, decay=0.0, knee=None, tail=None, hold=0.0):
    """Held until the note-off, optionally after a decay to `sustain`."""
    steps = [(decay, sustain)] if sustain < 1.0 else []
    return Env(attack=attack, decay=steps, release=release, knee=knee, tail=tail, hold=hold)


def burst(length, attack=0.0005, hold=0.0):
    """A short transient for strikes, chiffs and clicks."""
    return Env(attack=attack, decay=[(length * 0.3, 0.3)], fall=length * 0.7, release=length, hold=hold)


NOISE = 12.0  # self-feedback index at which an operator gives broadband noise


def noise_source(release=0.5):
    """White noise for breath, bow and air: a feedback operator held at full
    level, so that its feedback stays chaotic; the carriers it modulates with
    a large index carry the envelope. (A noise carrier of its own would turn
    into a buzz as it faded and its feedback fell.)"""
    return M(1, 1.0, Env(release=release), fb=NOISE)


def with_noise(ops, mul, amp, env, idx=10.0, **kw):
    """The operators with a noise source and a carrier it modulates added."""
    return ops + [noise_source(), C(mul, amp, env, mods=[len(ops)], idx=idx, **kw)]


def vibrato(cents=12.0, delay=0.35, speed=5.5):
    return Lfo(speed=speed, delay=delay, vib=cents, wheel=40.0)


# ------------------------------------------------------------------- piano


def piano(name, bright=1.0, t60=9.0, prompt=0.5, detune=3.0, upper=3.0, upper_idx=1.1,
          hammer=1.0, release=0.25, lpf=1.0, second=0.5):
    ops = [
        M(1, 1.0, Env(decay=[(0.15, 0.6), (1.5, 0.3)], fall=6.0, release=release)),
        C(1, 1.0 - second, ring2(0.5, prompt, t60, release=release), mods=[0], idx=2.0 * bright),
        M(upper, 1.0, Env(decay=[(0.08, 0.4), (0.8, 0.12)], fall=2.0, release=release)),
        C(1, second, ring2(0.4, prompt, t60 * 0.8, release=release), mods=[2], idx=upper_idx * bright,
          cents=detune),
    ]
    ops = with_noise(ops, 1, 0.04 * hammer, burst(0.03), ks_amp=3.0)
    return Tone(name, ops, ks_time=0.55, ks_idx=0.3, lpf=lpf, lfo=Lfo(wheel=30))


def electric_piano(name, tine=14.0, tine_idx=2.2, body_idx=1.1, t60=5.0, detune=0.0, chorus=0.0,
                   release=0.3, trem=0.0):
    ops = [
        M(1, 1.0, Env(decay=[(0.3, 0.5), (2.0, 0.2)], fall=4.0, release=release)),
        C(1, 0.75, ring2(0.6, 0.6, t60, release=release), mods=[0], idx=body_idx),
        M(tine, 1.0, burst(0.12), ks_idx={60: 1.0, 84: 0.5, 100: 0.05}),
        C(1, 0.25, ring(t60 * 0.4, release=release), mods=[2], idx=tine_idx, cents=detune),
    ]
    if chorus:
        ops += [M(1, 1.0, Env(decay=[(0.3, 0.5), (2.0, 0.2)], fall=4.0, release=release)),
                C(1, 0.5, ring2(0.6, 0.6, t60, release=release), mods=[4], idx=body_idx * 1.3, cents=chorus)]
    lfo = Lfo(speed=5.0, trem=trem) if trem else Lfo(wheel=30)
    return Tone(name, ops, ks_time=0.5, ks_idx=0.25, lfo=lfo)


def harpsichord():
    ops = [
        M(1, 1.0, Env(decay=[(0.5, 0.6)], fall=6.0, release=0.12), fb=0.6),
        C(1, 0.6, ring2(0.3, 0.5, 5.0, release=0.12), mods=[0], idx=3.2),
        M(3, 1.0, Env(decay=[(0.2, 0.4)], fall=3.0, release=0.12)),
        C(2, 0.3, ring2(0.3, 0.4, 4.0, release=0.12), mods=[2], idx=1.2),
    ]
    ops = with_noise(ops, 1, 0.05, burst(0.015))
    return Tone("two plucked registers, 8' and 4'", ops, ks_time=0.5, ks_idx=0.35)


def clavinet():
    ops = [
        M(1, 1.0, Env(decay=[(0.15, 0.5)], fall=3.0, release=0.05), fb=0.8),
        C(1, 0.7, ring2(0.2, 0.5, 2.5, release=0.05), mods=[0], idx=2.6),
        M(3, 1.0, Env(decay=[(0.05, 0.3)], fall=1.0, release=0.05)),
        C(1, 0.3, ring2(0.1, 0.4, 1.5, release=0.05), mods=[2], idx=1.8, cents=4),
    ]
    return Tone("plucked string through a bright pickup", ops, ks_time=0.45, ks_idx=0.35)


# ---------------------------------------------------- chromatic percussion


def bars(name, partials, strike_mul, strike_idx, t60, perc=True, release=0.4, trem=0.0,
         mallet=0.03, ks_time=0.5):
    """Struck bars and tubes: the fundamental carrier takes a short strike
    modulation; the other partials (mul, amplitude, decay share) ring as
    carriers of their own, fading out toward the top of the keyboard so they
    never pass half the sample rate."""
    ops = [M(strike_mul, 1.0, burst(mallet * 3), ks_idx={60: 1.0, 96: 0.3}),
           C(1, partials[0][1], ring(t60, release=release), mods=[0], idx=strike_idx)]
    for mul, amp, share in partials[1:]:
        limit = 69 + 12 * math.log2(16000.0 / 440.0 / mul)  # key at which mul x f = 16 kHz
        ops.append(C(mul, amp, ring(t60 * share, release=release),
                     ks_amp={int(limit) - 18: 0.0, int(limit): -30.0}))
    lfo = Lfo(speed=5.5, trem=trem) if trem else Lfo(wheel=20)
    return Tone(name, ops, perc=perc, ks_time=ks_time, lfo=lfo)


def fm_bell(name, ratio, idx, t60, partials=(), perc=True, release=0.5):
    """A carrier with an inharmonic modulator whose index fades early, so the
    clangour of the strike gives way to the bell's pitch, and inharmonic
    partials (mul, amp, share of the ring) that fade before the fundamental."""
    ops = [M(ratio, 1.0, ring(t60 * 0.2, release=release), ks_idx={60: 1.0, 96: 0.25}),
           C(1, 0.7, ring(t60, release=release), mods=[0], idx=idx)]
    for mul, amp, share in partials:
        ops.append(C(mul, amp, ring(t60 * share, release=release), ks_amp={72: 0.0, 100: -24.0}))
    return Tone(name, ops, perc=perc, ks_time=0.45, lfo=Lfo(wheel=20))


def dulcimer():
    ops = [
        M(1, 1.0, Env(decay=[(0.2, 0.4)], fall=3.0, release=0.3)),
        C(1, 0.5, ring2(0.2, 0.5, 3.5), mods=[0], idx=2.2),
        M(3, 1.0, Env(decay=[(0.1, 0.3)], fall=1.5, release=0.3)),
        C(1, 0.5, ring2(0.2, 0.5, 3.0), mods=[2], idx=1.3, cents=7),
    ]
    ops = with_noise(ops, 1, 0.04, burst(0.02))
    return Tone("hammered metal string courses", ops, perc=True, ks_time=0.5, ks_idx=0.35)


# ------------------------------------------------------------------- organ


def drawbars(name, footages, attack=0.004, release=0.03, click=1.0, lfo=None, perc=None, drive=0.0,
             tail=None):
    """Additive pipes or tonewheels: (mul, amplitude) per carrier; the upper
    ones fade out before they would fold over. `perc` (mul, amp, decay)
    adds a decaying harmonic; `click` a key-contact transient on the
    fundamental; `drive` modulates the fundamental for an overdriven tone."""
    ops = []
    if click or drive:
        ops.append(M(9 if not drive else 1, 1.0,
                     burst(0.012) if not drive else held(attack, release)))
    base = len(ops)
    for i, (mul, amp) in enumerate(footages):
        limit = int(69 + 12 * math.log2(15000.0 / 440.0 / mul))
        env = held(attack * (1.0 if mul <= 2 else 0.7), release, tail=tail)
        kw = {}
        if i == 0 and ops:
            kw = {"mods": [0], "idx": drive if drive else 1.2 * click}
        ops.append(C(mul, amp, env, ks_amp={limit - 14: 0.0, limit: -30.0} if limit < 120 else None, **kw))
    if perc:
        mul, amp, decay = perc
        ops.append(C(mul, amp, Env(attack=0.002, decay=[(decay * 0.3, 0.3)], fall=decay, release=release)))
    assert len(ops) <= 6, name
    return Tone(name, ops, lfo=lfo or Lfo(wheel=30))


def reeds(name, ranks, idx=1.6, fb=0.4, attack=0.03, release=0.08, lpf=1.0, lfo=None, formant=None):
    """Free reeds: one bright stack per rank (cents detune), optionally a
    formant carrier at a harmonic."""
    ops = []
    # Ranks of unequal strength, so their beating never cancels the sound.
    weights = {1: (1.0,), 2: (0.62, 0.38), 3: (0.45, 0.33, 0.22)}[len(ranks)]
    for cents, weight in zip(ranks, weights):
        ops.append(M(1, 1.0, held(attack * 0.8, release), fb=fb))
        ops.append(C(1, weight, held(attack, release), mods=[len(ops) - 1], idx=idx, cents=cents))
    if formant:
        mul, amp = formant
        ops.append(C(mul, amp, held(attack, release), ks_amp={60: 0.0, 84: -6.0, 96: -20.0}))
    return Tone(name, ops, lpf=lpf, ks_idx=0.2, lfo=lfo or Lfo(wheel=30))


# ------------------------------------------------------------------ guitar


def plucked(name, idx=1.6, idx_hold=0.3, bright_time=0.25, t60=3.0, upper=3.0, upper_idx=0.8,
            upper_amp=0.35, release=0.3, pick=0.04, lpf=1.0, detune=0.0, fb=0.0, perc=False,
            ks_time=0.5, ks_idx=0.3, lfo=None):
    """A plucked string: a 1:1 stack whose index falls after the pluck, an
    upper stack for the bite and a short noise for the pick or finger."""
    ops = [
        M(1, 1.0, Env(decay=[(bright_time, idx_hold)], fall=t60, release=release), fb=fb),
        C(1, 1.0 - upper_amp, ring2(0.4, 0.6, t60, release=release), mods=[0], idx=idx),
        M(upper, 1.0, Env(decay=[(bright_time * 0.4, 0.2)], fall=t60 * 0.3, release=release)),
        C(1, upper_amp, ring2(0.2, 0.5, t60 * 0.7, release=release), mods=[2], idx=upper_idx, cents=detune),
    ]
    if pick:
        ops = with_noise(ops, 1, pick, burst(0.02))
    return Tone(name, ops, perc=perc, lpf=lpf, ks_time=ks_time, ks_idx=ks_idx, lfo=lfo or Lfo(wheel=30))


def driven(name, fb=1.0, idx=2.0, second=0.5, detune=7.0, lpf=1.0, t60=12.0, release=0.15, upper=2.0,
           lfo=None):
    """An overdriven string: a saw-like feedback modulator driving two
    carriers a few cents apart, with a slow fade."""
    ops = [
        M(1, 1.0, Env(decay=[(0.2, 0.7)], fall=t60, release=release), fb=fb),
        C(1, 1.0 - second, ring2(0.3, 0.7, t60, release=release), mods=[0], idx=idx),
        M(upper, 1.0, Env(decay=[(0.3, 0.6)], fall=t60, release=release), fb=fb * 0.5),
        C(1, second, ring2(0.3, 0.7, t60, release=release), mods=[2], idx=idx * 0.6, cents=detune),
    ]
    ops = with_noise(ops, 1, 0.03, burst(0.02))
    return Tone(name, ops, lpf=lpf, ks_idx=0.35, ks_time=0.3, lfo=lfo or Lfo(wheel=35))


# -------------------------------------------------------------------- bass


def bass(name, idx=1.2, idx_hold=0.45, bright_time=0.2, t60=4.0, pop=0.0, pop_mul=3.0, thump=0.03,
         release=0.12, lpf=1.0, fb=0.0, attack=0.002, mod_attack=0.0):
    ops = [
        M(1, 1.0, Env(attack=mod_attack, decay=[(bright_time, idx_hold)], fall=t60 * 1.5, release=release),
          fb=fb),
        C(1, 1.0, ring2(0.5, 0.6, t60, attack=attack, release=release), mods=[0], idx=idx),
    ]
    if pop:
        ops += [M(pop_mul, 1.0, burst(0.08)),
                C(1, 0.35, ring2(0.08, 0.3, t60 * 0.5, release=release), mods=[2], idx=pop)]
    if thump:
        ops = with_noise(ops, 1, thump, burst(0.02))
    return Tone(name, ops, lpf=lpf, ks_time=0.35, ks_idx=0.3, lfo=Lfo(wheel=25))


def synth_bass(name, fb=1.0, idx_peak=3.5, idx_sus=1.0, sweep_time=0.25, square=False, sub=0.0,
               release=0.06, detune=0.0):
    ops = [
        M(2 if square else 1, 1.0, Env(decay=[(sweep_time, idx_sus / idx_peak)], release=release),
          fb=0.0 if square else fb),
        C(1, 1.0, held(0.002, release, sustain=0.8, decay=0.6), mods=[0], idx=idx_peak),
    ]
    if detune:
        ops += [M(1, 1.0, Env(decay=[(sweep_time, idx_sus / idx_peak)], release=release), fb=fb),
                C(1, 0.7, held(0.002, release, sustain=0.8, decay=0.6), mods=[2], idx=idx_peak,
                  cents=detune)]
    if sub:
        ops.append(C(1, sub, held(0.002, release)))
    return Tone(name, ops, ks_idx=0.35, lfo=Lfo(wheel=30))


# ----------------------------------------------------------------- strings


def bowed(name, idx=1.8, fb=0.7, attack=0.09, release=0.25, lpf=1.0, formant=(3, 0.25),
          vib=13.0, vib_delay=0.35, vib_speed=5.6, bow=0.012, detune=0.0, brightness_attack=None,
          trem=0.0):
    """A bowed string: feedback modulator for the saw-like drive, a formant
    carrier for the body, a little bow noise, delayed vibrato."""
    ba = brightness_attack if brightness_attack is not None else attack * 1.4
    ops = [
        M(1, 1.0, held(ba, release), fb=fb),
        C(1, 1.0, held(attack, release, knee=(attack * 0.4, 0.4)), mods=[0], idx=idx),
        M(1, 1.0, held(ba, release)),
        C(formant[0], formant[1], held(attack * 1.2, release), mods=[2], idx=0.8, cents=detune,
          ks_amp={60: 0.0, 84: -6.0, 100: -24.0}),
    ]
    if bow:
        ops.append(noise_source())
        ops.append(C(1, bow, held(attack * 0.5, release * 0.5, sustain=0.3, decay=0.1), mods=[len(ops) - 1],
                     idx=10.0))
    lfo = Lfo(speed=vib_speed, delay=vib_delay, vib=vib, trem=trem)
    return Tone(name, ops, lpf=lpf, ks_idx=0.25, lfo=lfo)


def ensemble(name, idx=1.6, fb=0.5, attack=0.15, release=0.4, spread=7.0, lpf=1.0, vib=9.0,
             vib_delay=0.3, trem=0.0, speed=5.3, fall=None):
    """Three detuned saw-like stacks: a section rather than one player."""
    ops = []
    # Unequal players a little apart: the beating never cancels the sound.
    for i, (cents, amp) in enumerate(((0.0, 0.45), (spread, 0.33), (-0.7 * spread, 0.22))):
        env_c = held(attack * (1.0 + 0.15 * i), release)
        if fall:
            env_c = Env(attack=attack * (1.0 + 0.15 * i), decay=[(0.3, 0.6)], fall=fall, release=release)
        ops.append(M(1, 1.0, held(attack * 1.3, release), fb=fb))
        ops.append(C(1, amp, env_c, mods=[len(ops) - 1], idx=idx, cents=cents))
    lfo = Lfo(speed=speed, delay=vib_delay, vib=vib, trem=trem)
    return Tone(name, ops, lpf=lpf, ks_idx=0.25, lfo=lfo)


def voices(name, formants, idx=0.7, attack=0.15, release=0.35, vib=11.0, spread=6.0, lpf=1.0,
           breath=0.0, vib_delay=0.25):
    """Voices: the fundamental plus formant carriers at harmonics, each
    a little detuned from the others like a group of singers."""
    ops = [M(1, 1.0, held(attack, release)),
           C(1, 0.6, held(attack, release), mods=[0], idx=idx)]
    for i, (mul, amp) in enumerate(formants):
        ops.append(C(mul, amp, held(attack * 1.1, release), mods=[0], idx=idx * 0.7,
                     cents=spread * (1 if i % 2 == 0 else -1), ks_amp={60: 0.0, 84: -8.0, 100: -24.0}))
    if breath:
        ops.append(noise_source())
        ops.append(C(1, breath, held(attack, release, sustain=0.5, decay=0.2), mods=[len(ops) - 1], idx=10.0))
    return Tone(name, ops, lpf=lpf, lfo=Lfo(speed=5.2, delay=vib_delay, vib=vib))


# ------------------------------------------------------------------- brass


def brass(name, peak=3.0, sus=2.0, attack=0.04, release=0.12, fb=0.5, lpf=1.0, vib=9.0,
          vib_delay=0.45, second=None, spread=0.0, bright_attack=None):
    """Brass: the modulation envelope lags the attack and overshoots, so a
    note opens up bright and settles."""
    ba = bright_attack if bright_attack is not None else attack * 1.5
    menv = Env(attack=ba, decay=[(0.12, sus / peak)], release=release)
    ops = [M(1, 1.0, menv, fb=fb),
           C(1, 1.0, held(attack, release, knee=(attack * 0.5, 0.5)), mods=[0], idx=peak)]
    if second:
        mul, amp, idx = second
        ops += [M(1, 1.0, menv),
                C(mul, amp, held(attack * 1.2, release), mods=[2], idx=idx, cents=spread,
                  ks_amp={60: 0.0, 84: -6.0, 100: -24.0})]
    if spread and not second:
        ops += [M(1, 1.0, menv, fb=fb),
                C(1, 0.8, held(attack * 1.15, release, knee=(attack * 0.5, 0.5)), mods=[2], idx=peak,
                  cents=spread)]
    return Tone(name, ops, lpf=lpf, ks_idx=0.3, lfo=Lfo(speed=5.3, delay=vib_delay, vib=vib))


def synth_brass(name, peak=4.0, sus=1.6, attack=0.03, sweep_time=0.4, spread=8.0, release=0.2,
                fb=0.9, lpf=1.0):
    menv = Env(attack=attack * 2, decay=[(sweep_time, sus / peak)], release=release)
    ops = [M(1, 1.0, menv, fb=fb),
           C(1, 0.55, held(attack, release), mods=[0], idx=peak),
           M(1, 1.0, menv, fb=fb),
           C(1, 0.45, held(attack, release), mods=[2], idx=peak, cents=spread)]
    return Tone(name, ops, lpf=lpf, ks_idx=0.35, lfo=Lfo(wheel=40))


# -------------------------------------------------------------------- reed


def reed(name, idx=2.0, fb=0.6, attack=0.04, release=0.1, formant=(3, 0.3), formant_idx=1.0,
         breath=0.02, vib=11.0, vib_delay=0.4, lpf=1.0, odd=False, peak=1.3):
    """Single and double reeds; `odd` makes the 1:2 stack of a cylindrical
    bore (odd harmonics)."""
    menv = Env(attack=attack * 1.3, decay=[(0.1, 1.0 / peak)], release=release)
    ops = [M(2 if odd else 1, 1.0, menv, fb=0.0 if odd else fb),
           C(1, 1.0, held(attack, release), mods=[0], idx=idx * peak)]
    if formant:
        mul, amp = formant
        ops += [M(1, 1.0, menv),
                C(mul, amp, held(attack, release), mods=[2], idx=formant_idx,
                  ks_amp={60: 0.0, 84: -8.0, 100: -24.0})]
    if breath:
        ops.append(noise_source())
        ops.append(C(1, breath, held(attack * 0.7, release, sustain=0.4, decay=0.15), mods=[len(ops) - 1],
                     idx=10.0))
    return Tone(name, ops, lpf=lpf, ks_idx=0.3, lfo=Lfo(speed=5.2, delay=vib_delay, vib=vib))


# -------------------------------------------------------------------- pipe


def flute(name, idx=0.45, second=0.12, air=0.035, chiff=0.1, attack=0.06, release=0.12,
          vib=9.0, vib_delay=0.3, lpf=0.6):
    """Edge tones: a near-sine with a weak octave, breath noise from a noise
    modulator (`air` is its index in radians; the voice filter darkens it),
    and a chiff at the start."""
    ops = [M(1, 1.0, held(attack, release)),
           M(1, air / idx, held(attack * 0.5, release, sustain=0.6, decay=0.15), fb=NOISE),
           C(1, 1.0, held(attack, release, knee=(attack * 0.3, 0.3)), mods=[0, 1], idx=idx)]
    if second:
        ops.append(C(2, second, held(attack * 0.8, release), ks_amp={72: 0.0, 96: -20.0}))
    if chiff:
        # The breath source, turned up for a moment.
        ops.append(C(2, chiff, burst(0.05, attack=0.005), mods=[1], idx=10.0 * idx / air))
    return Tone(name, ops, lpf=lpf, lfo=Lfo(speed=5.0, delay=vib_delay, vib=vib))


# -------------------------------------------------------------- synth lead


def lead(name, kind="saw", spread=0.0, attack=0.005, release=0.08, vib=0.0, vib_delay=0.4, lpf=1.0,
         extra=None, idx=1.6, fb=1.0, decay=None):
    ops = []

    def voice(cents, amp):
        env = held(attack, release) if decay is None else Env(attack=attack, decay=[(decay, 0.6)],
                                                                    release=release)
        if kind == "saw":
            ops.append(C(1, amp, env, fb=fb, cents=cents))
        else:  # square: odd harmonics from a 1:2 stack
            ops.append(M(2, 1.0, held(attack, release)))
            ops.append(C(1, amp, env, mods=[len(ops) - 1], idx=idx, cents=cents))

    voice(0.0, 1.0 if not spread else 0.64)
    if spread:
        voice(spread, 0.36)
    for mul, amp in extra or ():
        ops.append(C(mul, amp, held(attack, release), ks_amp={60: 0.0, 90: -10.0}))
    lfo = Lfo(speed=5.5, delay=vib_delay, vib=vib) if vib else Lfo(wheel=45)
    return Tone(name, ops, lpf=lpf, ks_idx=0.3, lfo=lfo)


# --------------------------------------------------------------- synth pad


def pad(name, idx=1.4, fb=0.5, attack=0.5, release=0.8, spread=8.0, lpf=0.6, vib=6.0, speed=4.5,
        bell=None, sweep_time=None, shimmer=None, trem=0.0):
    """Slow detuned stacks; `bell` (mul, idx, decay) adds a struck layer,
    `sweep_time` lets the index rise and fall slowly, `shimmer` (mul, amp)
    a soft high carrier."""
    if sweep_time:
        menv = Env(attack=sweep_time, decay=[(sweep_time * 1.5, 0.35)], release=release)
    else:
        menv = held(attack * 1.2, release)
    ops = [M(1, 1.0, menv, fb=fb),
           C(1, 0.62, held(attack, release), mods=[0], idx=idx),
           M(1, 1.0, menv, fb=fb),
           C(1, 0.38, held(attack * 1.1, release), mods=[2], idx=idx, cents=spread)]
    if bell:
        mul, bidx, decay = bell
        ops += [M(mul, 1.0, ring(decay * 0.6, release=release)),
                C(1, 0.45, ring(decay, release=release), mods=[4], idx=bidx)]
    elif shimmer:
        mul, amp = shimmer
        ops.append(C(mul, amp, held(attack * 1.3, release), ks_amp={60: 0.0, 90: -18.0}))
    return Tone(name, ops, lpf=lpf, ks_idx=0.3, lfo=Lfo(speed=speed, delay=0.2, vib=vib, trem=trem))


# ----------------------------------------------------------- synth effects


def echoes():
    ops = []
    for i, (delay, amp) in enumerate(((0.0, 0.55), (0.27, 0.3), (0.54, 0.15))):
        ops.append(M(1, 1.0, Env(hold=delay, decay=[(0.3, 0.3)], fall=2.0, release=1.2)))
        ops.append(C(1, amp, Env(hold=delay, attack=0.003, decay=[(0.25, 0.45)], fall=2.5, release=1.2),
                     mods=[2 * i], idx=1.6, cents=3 * i))
    return Tone("a plucked note and its two echoes", ops, ks_idx=0.3, lfo=Lfo(wheel=30))


# ------------------------------------------------------------------ ethnic


def twang(name, idx=2.6, fb=0.6, t60=1.5, buzz=0.0, upper=3.0, upper_idx=1.5, release=0.2, perc=False,
          pick=0.05, hold_idx=0.45):
    tone = plucked(name, idx=idx, idx_hold=hold_idx, bright_time=0.3, t60=t60, upper=upper,
                   upper_idx=upper_idx, upper_amp=0.4, release=release, pick=pick, fb=fb, perc=perc)
    if buzz:
        tone.ops[0].env = Env(decay=[(0.05, 0.8)], fall=t60 * 2, release=release)
    return tone


# -------------------------------------------------------------- percussive


def drum_body(name, partials, t60, noise=0.1, noise_len=0.05, strike_idx=1.2, lfo=None, lpf=1.0):
    ops = [M(1, 1.0, burst(0.05)),
           C(1, partials[0][1], ring(t60, release=0.5), mods=[0], idx=strike_idx)]
    for mul, amp, share in partials[1:]:
        ops.append(C(mul, amp, ring(t60 * share, release=0.5)))
    if noise:
        ops = with_noise(ops, 1, noise, burst(noise_len))
    return Tone(name, ops, perc=True, ks_time=0.3, lpf=lpf, lfo=lfo or Lfo(wheel=20))


# -------------------------------------------------------------------- list


def programs():
    P = []
    # Piano
    P.append(piano("two struck strings, hammer noise, key-scaled decay"))
    P.append(piano("brighter hammers", bright=1.4, upper=4.0, upper_idx=1.4, hammer=1.4, t60=8.0))
    P.append(piano("electric grand: bright, chorused strings", bright=1.3, t60=6.0, detune=7.0, upper=2.0,
                   upper_idx=1.4, hammer=0.6, second=0.55))
    P.append(piano("honky-tonk: two strings detuned against each other", bright=1.2, detune=16.0, t60=6.0,
                   second=0.4, prompt=0.4))
    P[-1].ops[1].cents = -6.0
    P.append(electric_piano("tine piano: mellow body, bell-like tine"))
    P.append(electric_piano("chorused glassy electric piano", tine=5.0, tine_idx=1.8, body_idx=1.6, t60=4.0,
                            detune=6.0, chorus=-6.0))
    P.append(harpsichord())
    P.append(clavinet())
    # Chromatic percussion
    P.append(bars("celesta: struck plates over resonators",
                  [(1, 0.85, 1.0), (4.0, 0.12, 0.25)], strike_mul=3.5, strike_idx=1.0, t60=2.2,
                  mallet=0.03))
    P.append(bars("glockenspiel: steel bar modes 1, 2.76, 5.40",
                  [(1, 0.7, 1.0), (2.76, 0.22, 0.45), (5.40, 0.12, 0.2)], strike_mul=7.0, strike_idx=0.6,
                  t60=3.2, mallet=0.015, ks_time=0.35))
    P.append(bars("music box: plucked comb teeth",
                  [(1, 0.8, 1.0), (5.9, 0.12, 0.2)], strike_mul=3.0, strike_idx=0.7, t60=2.0, mallet=0.01))
    P.append(bars("vibraphone: bars tuned 1:4 with motor tremolo",
                  [(1, 0.85, 1.0), (4.0, 0.15, 0.3)], strike_mul=10.0, strike_idx=0.5, t60=5.0, perc=False,
                  release=0.35, trem=0.3, ks_time=0.4))
    P.append(bars("marimba: wooden bars tuned 1:4, soft mallet",
                  [(1, 0.9, 1.0), (3.93, 0.18, 0.25)], strike_mul=1.0, strike_idx=0.6, t60=1.3,
                  mallet=0.02, ks_time=0.6))
    P.append(bars("xylophone: hard bars tuned 1:3",
                  [(1, 0.75, 1.0), (3.0, 0.25, 0.5), (6.2, 0.08, 0.2)], strike_mul=5.0, strike_idx=0.8,
                  t60=0.9, mallet=0.01, ks_time=0.5))
    P.append(fm_bell("tubular bell: inharmonic tube modes", ratio=4.13, idx=0.7, t60=7.0,
                     partials=[(2.76, 0.2, 0.3), (5.40, 0.12, 0.2), (8.93, 0.06, 0.12)]))
    P.append(dulcimer())
    # Organ
    P.append(drawbars("tonewheel organ, drawbars 8' 4' 2 2/3' 2' 1 1/3'",
                      [(1, 0.42), (2, 0.3), (3, 0.2), (4, 0.18), (6, 0.1)]))
    P.append(drawbars("tonewheel organ with a decaying third-harmonic percussion",
                      [(1, 0.45), (2, 0.3), (4, 0.12)], perc=(3, 0.6, 0.5)))
    P.append(drawbars("overdriven organ through a fast rotary speaker",
                      [(1, 0.45), (2, 0.3), (3, 0.22), (4, 0.15), (8, 0.06)], drive=1.4,
                      lfo=Lfo(speed=6.6, vib=7.0, trem=0.12, wheel=20)))
    P.append(drawbars("pipe organ principal chorus with mixture, slow speech",
                      [(1, 0.45), (2, 0.32), (3, 0.18), (4, 0.18), (6, 0.09)], attack=0.07, release=0.25,
                      click=0.5, tail=(0.04, 1.0)))
    P.append(reeds("reed organ: pressure-blown reeds", [0.0, 4.0], idx=1.5, fb=0.3, attack=0.06,
                   release=0.1, lpf=0.75))
    P.append(reeds("accordion: musette reeds tuned apart", [0.0, 14.0, -10.0], idx=1.9, fb=0.4, attack=0.03,
                   release=0.06))
    P.append(reeds("harmonica: one breathy reed", [0.0], idx=1.6, fb=0.5, attack=0.04, release=0.08,
                   formant=(4, 0.2), lfo=vibrato(10.0, delay=0.5, speed=5.0)))
    P.append(reeds("bandoneon: darker reeds close together", [0.0, 5.0], idx=1.3, fb=0.3, attack=0.04,
                   release=0.08, lpf=0.6))
    # Guitar
    P.append(plucked("nylon string, finger pluck", idx=1.9, idx_hold=0.3, t60=3.5, upper_idx=0.9, fb=0.3,
                     lpf=0.85))
    P.append(plucked("steel string, pick", idx=2.8, idx_hold=0.35, t60=4.0, upper=4.0, upper_idx=1.6,
                     detune=4.0, pick=0.06, fb=0.5))
    P.append(plucked("jazz archtop: warm neck pickup", idx=1.3, idx_hold=0.5, t60=4.0, upper=2.0,
                     upper_idx=0.6, lpf=0.55, release=0.2, fb=0.2))
    P.append(plucked("clean electric: bright single coil", idx=2.2, idx_hold=0.55, t60=4.5, upper=3.0,
                     upper_idx=1.3, release=0.2, fb=0.4))
    P.append(plucked("palm-muted electric", idx=1.8, idx_hold=0.3, bright_time=0.06, t60=0.6, upper=2.0,
                     upper_idx=0.8, release=0.08, ks_time=0.3, fb=0.3))
    P.append(driven("overdriven amplifier", fb=0.9, idx=1.8, lpf=0.75))
    P.append(driven("heavy distortion", fb=1.15, idx=3.0, second=0.55, detune=10.0, lpf=0.65, upper=1.0))
    P.append(plucked("flageolet harmonics", idx=0.3, idx_hold=0.5, t60=3.0, upper=2.0, upper_idx=0.3,
                     upper_amp=0.25, pick=0.0, release=0.4))
    # Bass
    P.append(bass("upright bass: plucked gut string", idx=1.2, idx_hold=0.3, t60=2.5, thump=0.05))
    P.append(bass("finger bass", idx=1.6, idx_hold=0.55, t60=3.5, fb=0.4))
    P.append(bass("pick bass: bright attack", idx=2.6, idx_hold=0.4, bright_time=0.1, t60=4.0, pop=1.2,
                  pop_mul=4.0, thump=0.05, fb=0.6))
    P.append(bass("fretless: the index swells after the attack", idx=1.2, idx_hold=0.6, bright_time=0.4,
                  t60=5.0, mod_attack=0.08, thump=0.0, fb=0.3))
    P.append(bass("slap: thumb thump and popping string", idx=1.4, idx_hold=0.4, t60=3.0, pop=3.5,
                  pop_mul=3.0, thump=0.08))
    P.append(bass("harder slap", idx=1.8, idx_hold=0.4, t60=2.5, pop=4.5, pop_mul=5.0, thump=0.1, fb=0.3))
    P.append(synth_bass("resonant-sweep saw bass", fb=1.0, idx_peak=3.5, idx_sus=0.8, sweep_time=0.25))
    P.append(synth_bass("square bass with a sub sine", square=True, idx_peak=2.2, idx_sus=0.9,
                        sweep_time=0.2, sub=0.4))
    # Strings
    P.append(bowed("violin", idx=1.9, fb=0.75, attack=0.08, formant=(3, 0.3)))
    P.append(bowed("viola: darker", idx=1.7, fb=0.65, attack=0.09, formant=(2, 0.3), lpf=0.8, vib=12.0))
    P.append(bowed("cello", idx=1.8, fb=0.6, attack=0.1, formant=(2, 0.35), lpf=0.75, vib=12.0,
                   vib_speed=5.2))
    P.append(bowed("contrabass: bowed, dark", idx=1.6, fb=0.5, attack=0.12, formant=(2, 0.3), lpf=0.55,
                   vib=10.0, vib_speed=5.0))
    P.append(ensemble("tremolo bowing", idx=1.7, attack=0.05, release=0.3, vib=0.0, trem=0.5, speed=8.5))
    P.append(plucked("pizzicato section", idx=1.1, idx_hold=0.3, bright_time=0.05, t60=0.9, upper=2.0,
                     upper_idx=0.5, detune=6.0, pick=0.02, perc=True, ks_time=0.45, lpf=0.8))
    P.append(plucked("concert harp", idx=0.8, idx_hold=0.2, bright_time=0.1, t60=4.0, upper=2.0,
                     upper_idx=0.4, pick=0.015, perc=True, ks_time=0.55))
    P.append(drum_body("timpani: principal membrane mode over weak overtones",
                       [(1, 0.85, 1.0), (1.5, 0.12, 0.6), (1.98, 0.12, 0.5)], t60=3.0,
                       noise=0.05, noise_len=0.06, strike_idx=1.0, lpf=0.55))
    # Ensemble
    P.append(ensemble("string section", idx=1.6, attack=0.15, release=0.4))
    P.append(ensemble("slow strings", idx=1.3, attack=0.45, release=0.6, lpf=0.7, spread=9.0))
    P.append(ensemble("analog string machine", idx=1.5, fb=0.8, attack=0.08, release=0.35, spread=10.0,
                      vib=0.0, trem=0.0))
    P[-1].lfo = Lfo(speed=0.7, vib=4.0, wheel=40)
    P.append(ensemble("slow analog strings", idx=1.2, fb=0.7, attack=0.6, release=0.8, spread=12.0, lpf=0.6,
                      vib=4.0, speed=0.8, vib_delay=0.0))
    P.append(voices("choir 'aah': formants near the 3rd and 5th harmonics", [(3, 0.35), (5, 0.2)],
                    breath=0.008, lpf=0.8))
    P.append(voices("voices 'ooh': round and soft", [(2, 0.25)], idx=0.4, lpf=0.6, attack=0.12))
    P.append(voices("synth voice", [(2, 0.3), (4, 0.2)], idx=0.9, attack=0.08, vib=8.0, spread=4.0))
    P.append(Tone("orchestra hit: brass and strings stab",
                  [M(1, 1.0, ring(0.9), fb=0.8), C(1, 0.4, ring(1.2), mods=[0], idx=3.0),
                   M(1, 1.0, ring(0.8)), C(1, 0.35, ring(1.1), mods=[2], idx=2.0, cents=12),
                   M(2, 1.0, ring(0.6)), C(2, 0.25, ring(0.9), mods=[4], idx=1.5, cents=-8)],
                  perc=True, ks_idx=0.3, ks_time=0.2))
    # Brass
    P.append(brass("trumpet", peak=3.2, sus=2.2, attack=0.035, fb=0.55, vib=9.0))
    P.append(brass("trombone", peak=2.4, sus=1.6, attack=0.05, fb=0.45, lpf=0.8, vib=7.0))
    P.append(brass("tuba", peak=1.6, sus=1.1, attack=0.06, fb=0.35, lpf=0.55, vib=5.0))
    P.append(brass("muted trumpet: nasal cup mute", peak=1.8, sus=1.3, attack=0.03, fb=0.5,
                   second=(4, 0.5, 1.2), vib=8.0))
    P.append(brass("french horn: mellow, covered", peak=1.5, sus=1.0, attack=0.07, fb=0.3, lpf=0.45,
                   vib=6.0, vib_delay=0.6))
    P.append(brass("brass section: three players", peak=3.0, sus=2.0, attack=0.045, fb=0.5, spread=9.0,
                   vib=6.0))
    P.append(synth_brass("analog brass: swept saws"))
    P.append(synth_brass("soft synth brass", peak=2.6, sus=1.2, attack=0.1, sweep_time=0.8, lpf=0.7))
    # Reed
    P.append(reed("soprano sax", idx=2.0, fb=0.5, formant=(3, 0.25), vib=12.0, breath=0.015))
    P.append(reed("alto sax", idx=2.2, fb=0.6, formant=(2, 0.3), vib=12.0))
    P.append(reed("tenor sax", idx=2.4, fb=0.7, formant=(2, 0.35), vib=11.0, lpf=0.85))
    P.append(reed("baritone sax", idx=2.4, fb=0.7, formant=(2, 0.3), vib=9.0, lpf=0.7))
    P.append(reed("oboe: narrow double reed", idx=1.6, fb=0.3, formant=(4, 0.45), formant_idx=0.8, vib=9.0,
                  breath=0.01, attack=0.03))
    P.append(reed("english horn: darker double reed", idx=1.5, fb=0.3, formant=(3, 0.4), formant_idx=0.7,
                  vib=8.0, lpf=0.8, breath=0.01))
    P.append(reed("bassoon", idx=1.7, fb=0.4, formant=(3, 0.35), formant_idx=0.8, vib=6.0, lpf=0.65,
                  breath=0.01))
    P.append(reed("clarinet: odd harmonics of a closed bore", idx=1.3, odd=True, formant=None, vib=0.0,
                  breath=0.015, attack=0.035))
    P[-1].lfo = Lfo(wheel=30)
    # Pipe
    P.append(flute("piccolo", idx=0.35, second=0.08, air=0.025, chiff=0.06, attack=0.04, vib=8.0, lpf=0.75))
    P.append(flute("flute", idx=0.45, second=0.12, air=0.035, chiff=0.08))
    P.append(flute("recorder: pure, soft chiff", idx=0.3, second=0.2, air=0.015, chiff=0.12, vib=0.0,
                   attack=0.03))
    P[-1].lfo = Lfo(wheel=25)
    P.append(flute("pan pipes: breathy with a strong chiff", idx=0.3, second=0.05, air=0.07, chiff=0.18,
                   attack=0.05, vib=10.0, vib_delay=0.4, lpf=0.45))
    P.append(flute("blown bottle: sine and air", idx=0.1, second=0.0, air=0.12, chiff=0.06, attack=0.09,
                   vib=0.0, lpf=0.35))
    P[-1].lfo = Lfo(wheel=30)
    P.append(flute("shakuhachi: airy, deep delayed vibrato", idx=0.4, second=0.1, air=0.09, chiff=0.2,
                   attack=0.07, vib=18.0, vib_delay=0.5, lpf=0.45))
    P.append(flute("whistle: nearly pure", idx=0.12, second=0.0, air=0.01, chiff=0.0, attack=0.03,
                   vib=15.0, vib_delay=0.15, lpf=0.8))
    P.append(flute("ocarina: round, hollow", idx=0.2, second=0.05, air=0.015, chiff=0.04, attack=0.04,
                   vib=6.0, lpf=0.5))
    # Synth lead
    P.append(lead("square wave", kind="square", idx=2.3, vib=8.0, vib_delay=0.45))
    P.append(lead("two detuned saws", kind="saw", spread=9.0, fb=1.0, lpf=0.9, vib=8.0, vib_delay=0.45))
    P.append(Tone("calliope: steam pipe with breath",
                  [M(1, 1.0, held(0.03, 0.08)), M(1, 0.06, held(0.02, 0.08), fb=NOISE),
                   C(1, 0.8, held(0.03, 0.08), mods=[0, 1], idx=0.7), C(2, 0.35, held(0.03, 0.08)),
                   C(3, 0.15, held(0.03, 0.08), ks_amp={72: 0.0, 96: -20.0})],
                  lpf=0.7, lfo=Lfo(speed=5.8, delay=0.2, vib=12.0)))
    P.append(Tone("chiff lead: a breathy onset on a soft square",
                  with_noise([M(2, 1.0, held(0.01, 0.1)), C(1, 0.8, held(0.01, 0.1), mods=[0], idx=1.0),
                              C(1, 0.25, burst(0.1), fb=0.9)], 3, 0.3, burst(0.08, attack=0.003)),
                  ks_idx=0.3, lfo=Lfo(speed=5.5, delay=0.4, vib=8.0)))
    P.append(driven("charang: distorted plucked lead", fb=1.1, idx=2.4, detune=6.0, t60=8.0, lpf=0.8,
                    lfo=Lfo(speed=5.5, delay=0.5, vib=10.0)))
    P.append(voices("voice lead: one singer, bright", [(3, 0.4)], idx=1.0, attack=0.05, vib=14.0, spread=3.0,
                    vib_delay=0.3, release=0.15))
    P.append(lead("saw with a parallel fifth", kind="saw", fb=1.0, extra=[(1.5, 0.45)], lpf=0.85, vib=6.0))
    P.append(Tone("bass and lead: saw over a square an octave apart in colour",
                  [C(1, 0.6, held(0.004, 0.08), fb=1.1), M(2, 1.0, held(0.004, 0.08)),
                   C(1, 0.45, held(0.004, 0.08), mods=[1], idx=1.4, cents=5), C(1, 0.3, held(0.004, 0.08))],
                  ks_idx=0.3, lfo=Lfo(wheel=40)))
    # Synth pad
    P.append(pad("new age: bell strike over a warm pad", bell=(7.0, 1.2, 3.0), attack=0.25, lpf=0.8))
    P.append(pad("warm pad", idx=1.3, attack=0.5, lpf=0.55, spread=7.0))
    P.append(pad("polysynth: brassy detuned saws", idx=1.7, fb=0.8, attack=0.03, release=0.5, spread=11.0,
                 lpf=0.8, vib=0.0))
    P[-1].lfo = Lfo(wheel=40)
    P.append(voices("choir pad", [(3, 0.3), (5, 0.15)], idx=0.6, attack=0.6, release=1.0, spread=9.0,
                    breath=0.01, lpf=0.7, vib=7.0, vib_delay=0.5))
    P.append(pad("bowed glass: the index rises with the bow", idx=1.6, fb=0.2, attack=0.4, release=0.9,
                 sweep_time=1.2, lpf=0.7, shimmer=(4, 0.1)))
    P.append(pad("metallic pad", idx=1.4, fb=0.3, attack=0.3, release=1.0, spread=4.0, lpf=0.8,
                 bell=(7.0, 1.0, 4.0)))
    P.append(voices("halo pad: airy choir with shimmer", [(2, 0.3), (4, 0.15)], idx=0.6, attack=0.5,
                    release=1.2, spread=10.0, breath=0.015, vib=6.0, lpf=0.7))
    P.append(pad("sweep pad: slow index sweep", idx=2.4, fb=0.6, attack=0.3, release=1.0, sweep_time=1.5,
                 lpf=0.7, spread=9.0))
    # Synth effects
    P.append(pad("rain: glassy drops over a thin pad", bell=(3.5, 1.6, 1.2), idx=0.8, attack=0.35, lpf=0.8,
                 trem=0.0))
    P.append(pad("soundtrack: slow, wide pad", idx=1.3, attack=0.8, release=1.5, spread=12.0, lpf=0.55,
                 shimmer=(2, 0.25)))
    P.append(fm_bell("crystal: bright inharmonic bells", ratio=7.07, idx=1.4, t60=4.0,
                     partials=[(2.76, 0.25, 0.5), (5.40, 0.15, 0.3), (11.2, 0.06, 0.15)]))
    P.append(pad("atmosphere: plucked string in a pad", bell=(1.0, 2.0, 2.5), idx=1.0, attack=0.4, lpf=0.7))
    P.append(pad("brightness: bright stacks, slow attack", idx=2.4, fb=0.7, attack=0.3, release=1.0,
                 spread=6.0, lpf=0.9, shimmer=(4, 0.15)))
    P.append(pad("goblins: slow eerie sweep", idx=2.0, fb=0.9, attack=1.0, release=1.5, sweep_time=2.0,
                 lpf=0.6, vib=12.0, speed=2.0))
    P.append(echoes())
    P.append(pad("sci-fi: warbling bright pad", idx=2.2, fb=0.4, attack=0.2, release=0.8, spread=5.0,
                 lpf=0.8, vib=22.0, speed=3.5, shimmer=(5, 0.12)))
    # Ethnic
    P.append(twang("sitar: buzzing bridge", idx=3.0, fb=0.8, t60=3.0, buzz=1.0, upper=2.0, upper_idx=1.6))
    P.append(twang("banjo: drum-headed twang", idx=2.6, fb=0.4, t60=1.3, upper=4.0, upper_idx=1.5,
                   pick=0.07))
    P.append(twang("shamisen: snapping silk string", idx=2.8, fb=0.6, t60=1.2, upper=3.0, upper_idx=2.0,
                   buzz=1.0, pick=0.06))
    P.append(twang("koto", idx=1.8, fb=0.3, t60=2.5, upper=2.0, upper_idx=0.8, pick=0.04, hold_idx=0.3))
    P.append(bars("kalimba: tines with a clamped-bar overtone",
                  [(1, 0.9, 1.0), (6.27, 0.1, 0.15)], strike_mul=1.0, strike_idx=0.8, t60=1.6, mallet=0.01))
    P.append(reeds("bagpipe chanter: loud, nasal", [0.0, 3.0], idx=2.3, fb=0.6, attack=0.02, release=0.05,
                   formant=(4, 0.3)))
    P.append(bowed("fiddle: bright, quick vibrato", idx=2.1, fb=0.85, attack=0.05, formant=(4, 0.3), vib=14.0,
                   vib_delay=0.3, vib_speed=6.2))
    P.append(reed("shanai: bright double reed", idx=2.0, fb=0.5, formant=(5, 0.4), formant_idx=1.0, vib=14.0,
                  breath=0.01, attack=0.03))
    # Percussive
    P.append(fm_bell("tinkle bell: small bright bell", ratio=5.19, idx=1.0, t60=2.0,
                     partials=[(2.76, 0.2, 0.3), (5.40, 0.12, 0.2)]))
    P.append(bars("agogo: two-tone cast bell",
                  [(1, 0.8, 1.0), (2.63, 0.25, 0.5), (4.9, 0.1, 0.3)], strike_mul=1.41, strike_idx=0.8,
                  t60=0.9, mallet=0.01))
    P.append(bars("steel drum: pan notes tuned 1:2:3",
                  [(1, 0.7, 1.0), (2, 0.3, 0.7), (3, 0.12, 0.5)], strike_mul=1.0, strike_idx=1.0, t60=1.8,
                  mallet=0.025, ks_time=0.4))
    P.append(bars("wood block", [(1, 0.85, 1.0), (2.57, 0.2, 0.5)], strike_mul=1.0, strike_idx=0.9,
                  t60=0.35, mallet=0.005, ks_time=0.2))
    P.append(drum_body("taiko: deep drum with a heavy stick",
                       [(1, 0.9, 1.0), (1.59, 0.12, 0.5), (2.14, 0.07, 0.3)], t60=1.4, noise=0.25,
                       noise_len=0.08, strike_idx=0.9))
    P.append(drum_body("melodic tom", [(1, 0.9, 1.0), (1.59, 0.1, 0.5)], t60=0.9, noise=0.15,
                       noise_len=0.04, strike_idx=0.8))
    P.append(drum_body("synth drum: the pitch falls after the hit", [(1, 1.0, 1.0)], t60=0.9, noise=0.08,
                       noise_len=0.03, strike_idx=0.6,
                       lfo=Lfo(raw={"dly": 0.0, "spd": 1.2, "dpt": 1.0, "amd": 0.0, "pmd": -1.9})))
    # A one-second swell. The trims level a note's first second, so a longer
    # swell, peaking past it, was trimmed up until its loudest 400 ms stood
    # 8 dB above the bank's median; this one peaks as that second ends.
    P.append(Tone("reverse cymbal: noise swelling to a cut",
                  [noise_source(0.1),
                   C(9, 1.0, Env(attack=1.0, knee=(0.7, 0.15), fall=0.05, release=0.1), mods=[0], idx=8.0),
                   C(1, 0.4, Env(attack=1.0, knee=(0.7, 0.15), fall=0.05, release=0.1), mods=[0], idx=10.0)],
                  perc=True, lpf=0.9, lfo=Lfo(wheel=0)))
    # Sound effects
    P.append(Tone("guitar fret noise: string squeak",
                  [noise_source(0.05),
                   C(6, 1.0, Env(attack=0.02, decay=[(0.05, 0.4)], fall=0.12, release=0.05), mods=[0], idx=2.0),
                   C(2.5, 0.4, Env(attack=0.01, decay=[(0.03, 0.3)], fall=0.1, release=0.05))],
                  perc=True, lpf=0.8,
                  lfo=Lfo(raw={"dly": 0.0, "spd": 3.0, "dpt": 1.0, "amd": 0.0, "pmd": 1.5})))
    P.append(Tone("breath noise",
                  [noise_source(0.2),
                   C(2, 1.0, held(0.1, 0.2, sustain=0.7, decay=0.3), mods=[0], idx=6.0),
                   C(1, 0.5, held(0.08, 0.15, sustain=0.6, decay=0.3), mods=[0], idx=10.0)],
                  lpf=0.35, lfo=Lfo(speed=0.8, trem=0.2)))
    P.append(Tone("seashore: surf rising and falling",
                  [noise_source(1.5), C(1, 1.0, held(0.4, 1.5), mods=[0], idx=10.0),
                   C(3, 0.6, held(0.6, 1.5), mods=[0], idx=10.0)],
                  lpf=0.25, lfo=Lfo(raw={"dly": 0.0, "spd": 0.18, "dpt": 1.0, "amd": 0.6, "pmd": 0.0})))
    P.append(Tone("bird tweet: warbling chirps",
                  [M(1, 1.0, held(0.01, 0.05)), C(4, 1.0, held(0.01, 0.08), mods=[0], idx=0.3)],
                  lfo=Lfo(raw={"dly": 0.0, "spd": 11.0, "dpt": 1.0, "amd": 0.9, "pmd": 1.8})))
    P.append(Tone("telephone ring: bell struck twenty times a second",
                  [M(2.76, 1.0, held(0.0, 0.05)), C(4, 0.6, held(0.005, 0.05), mods=[0], idx=1.2),
                   C(5.04, 0.4, held(0.005, 0.05))],
                  lfo=Lfo(raw={"dly": 0.0, "spd": 17.0, "dpt": 1.0, "amd": 1.0, "pmd": 0.0})))
    P.append(Tone("helicopter: rotor chop over engine noise",
                  [noise_source(0.6), C(0.5, 1.0, held(0.3, 0.6), mods=[0], idx=6.0),
                   C(1, 0.5, held(0.3, 0.6), mods=[0], idx=10.0)],
                  lpf=0.2, lfo=Lfo(raw={"dly": 0.0, "spd": 13.0, "dpt": 1.0, "amd": 0.9, "pmd": 0.0})))
    P.append(Tone("applause: many hands",
                  [noise_source(0.7), C(1, 0.6, held(0.2, 0.6), mods=[0], idx=10.0),
                   C(7, 0.6, held(0.25, 0.7), mods=[0], idx=14.0),
                   C(2, 0.4, held(0.3, 0.6), mods=[0], idx=10.0)],
                  lpf=0.55, lfo=Lfo(raw={"dly": 0.0, "spd": 9.0, "dpt": 1.0, "amd": 0.45, "pmd": 0.0})))
    P.append(Tone("gunshot: crack and rolling boom",
                  [noise_source(0.5),
                   C(1, 1.0, Env(decay=[(0.03, 0.3), (0.3, 0.05)], fall=0.6, release=0.5), mods=[0], idx=10.0),
                   C(0.25, 0.8, Env(decay=[(0.08, 0.4), (0.4, 0.08)], fall=0.8, release=0.5), mods=[0], idx=3.0)],
                  perc=True, lpf=0.5, lfo=Lfo(wheel=0)))
    assert len(P) == 128, len(P)
    return P
