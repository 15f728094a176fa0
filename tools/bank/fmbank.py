"""Building blocks of the bank: operators, envelopes, LFO, tones and the writer
of the tone-definition text.

Tones are described in musical terms and converted here into the file's units:

* An envelope gives durations in seconds and levels as amplitude fractions of
  the operator's peak.  The engine squares its level, so an amplitude a is the
  level sqrt(a), and the file's times are the times to cross the full level
  range: a segment of d seconds over a level change of L becomes d / L.
* A carrier's `amp` is its peak output amplitude (1.0 = a full-scale
  operator); above 1 the level stays full and the operator gain `vs` adds the
  rest.  A modulator's `amp` scales the index it contributes.
* `idx` on an operator is the peak modulation index, in radians, that a
  modulator at amplitude 1 causes in it: the file's `ml` is idx / 2 pi.
  `fb` is the self-feedback index at the operator's own peak.
* Key scaling (index, time, amplitude) is sampled at a few keys and written as
  key sections, between which the engine interpolates.
"""

import math
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence, Tuple, Union

TWO_PI = 2.0 * math.pi
SECTION_KEYS = (24, 40, 56, 72, 88, 108)

# A key-scaling curve: a number is an exponent per octave around key 60
# (factor 2 ** (-curve * octaves) for times and indices, dB per octave for
# amplitude); a dict maps keys to factors (dB for amplitude), interpolated
# between its keys and held beyond them.
Curve = Union[float, Dict[int, float]]


def num(x: float) -> str:
    """A number as the tone file reads it: at most 9 bytes, no exponent."""
    if abs(x) < 5e-10:
        return "0"
    if abs(x - round(x)) < 1e-9 and abs(x) < 1e8:
        return str(int(round(x)))
    for digits in range(8, -1, -1):
        s = f"{x:.{digits}f}".rstrip("0").rstrip(".")
        if len(s) > 9 and s.startswith(("0.", "-0.")):
            s = s.replace("0.", ".", 1)
        if len(s) <= 9:
            if s in ("", "-", ".", "-.", "0", "-0"):
                raise ValueError(f"{x} does not fit the tone file's numbers")
            return s
    raise ValueError(f"{x} does not fit the tone file's numbers")


def key_hz(key: float) -> float:
    return 440.0 * 2.0 ** ((key - 69.0) / 12.0)


def _curve(curve: Optional[Curve], key: int, log_domain: bool) -> float:
    """The factor a curve gives at a key (dB when log_domain is False)."""
    if curve is None:
        return 1.0 if log_domain else 0.0
    if isinstance(curve, dict):
        keys = sorted(curve)
        if key <= keys[0]:
            v = curve[keys[0]]
        elif key >= keys[-1]:
            v = curve[keys[-1]]
        else:
            for a, b in zip(keys, keys[1:]):
                if a <= key <= b:
                    t = (key - a) / (b - a)
                    if log_domain:
                        v = math.exp(math.log(curve[a]) * (1 - t) + math.log(curve[b]) * t)
                    else:
                        v = curve[a] * (1 - t) + curve[b] * t
                    break
        return v
    octaves = (key - 60) / 12.0
    if log_domain:
        return 2.0 ** (-curve * octaves)
    return curve * octaves


@dataclass
class Env:
    """Amplitude envelope of one operator.

    attack: seconds from silence to the peak; knee=(t, a) reaches amplitude a
    after t seconds first.  decay: up to two (seconds, amplitude) steps after
    the peak; the last amplitude is held (the sustain level).  fall: seconds
    from the sustain level to silence, None to hold it until the note-off.
    release: seconds from the peak to silence after the note-off; tail=(a, t)
    stops the release at amplitude a and takes t seconds from there.
    hold: seconds of silence before the attack.
    """

    attack: float = 0.0
    decay: Sequence[Tuple[float, float]] = ()
    fall: Optional[float] = None
    release: float = 0.1
    knee: Optional[Tuple[float, float]] = None
    tail: Optional[Tuple[float, float]] = None
    hold: float = 0.0

    def ends(self) -> bool:
        return self.fall is not None


@dataclass
class Op:
    mul: float = 1.0
    amp: float = 1.0
    env: Env = field(default_factory=Env)
    carrier: bool = False
    mods: Sequence[int] = ()
    idx: float = 0.0           # radians per unit modulator amplitude
    fb: float = 0.0            # self-feedback index at this operator's peak
    cents: float = 0.0         # detune
    phase: float = 0.0         # start phase in cycles
    ks_idx: Optional[Curve] = None   # scales idx and fb by key
    ks_time: Optional[Curve] = None  # scales decay, fall and release by key
    ks_attack: Optional[Curve] = None
    ks_amp: Optional[Curve] = None   # dB by key (carriers)
    hz: Optional[float] = None       # fixed frequency at the tone's reference key (drums)


def C(mul=1.0, amp=1.0, env=None, **kw) -> Op:
    """A carrier."""
    return Op(mul=mul, amp=amp, env=env or Env(), carrier=True, **kw)


def M(mul=1.0, amp=1.0, env=None, **kw) -> Op:
    """A modulator."""
    return Op(mul=mul, amp=amp, env=env or Env(), carrier=False, **kw)


@dataclass
class Lfo:
    """Vibrato and tremolo.  vib: automatic vibrato depth in cents after
    `delay` seconds; trem: automatic tremolo depth (fraction of amplitude);
    wheel: vibrato in cents that the modulation wheel adds at full.  The
    engine fades the depth in over 0.2 s times its ceiling."""

    speed: float = 5.5
    delay: float = 0.0
    vib: float = 0.0
    trem: float = 0.0
    wheel: float = 40.0
    wheel_trem: float = 0.0
    raw: Optional[Dict[str, float]] = None  # the file's dly, spd, dpt, amd, pmd as given

    def values(self) -> Dict[str, float]:
        if self.raw is not None:
            return dict(self.raw)
        # The wheel adds about one unit of depth; the tone's own depth is the
        # ceiling `dpt`, so the pitch depth is shared between the two.
        if self.vib > 0:
            depth = min(max(self.vib / self.wheel, 0.25), 1.9)
            pmd = self.vib / 100.0 / depth
            amd = self.trem / depth
        elif self.trem > 0:
            depth, pmd, amd = 1.0, 0.0, self.trem
        else:
            depth, pmd, amd = 0.0, self.wheel / 100.0, self.wheel_trem
        return {"dly": self.delay, "spd": self.speed, "dpt": depth, "amd": amd, "pmd": pmd}


@dataclass
class Tone:
    name: str
    ops: List[Op]
    lfo: Lfo = field(default_factory=Lfo)
    perc: bool = False
    lpf: float = 1.0
    ks_time: Optional[Curve] = None   # defaults for every operator
    ks_idx: Optional[Curve] = None
    ks_amp: Optional[Curve] = None
    ref_key: int = 60                 # key at which `hz` operators are tuned
    sections: Optional[Sequence[int]] = None
    trim_db: float = 0.0
    number: int = -1


def _scaled(op: Op, tone: Tone, key: int):
    def pick(own, default):
        return own if own is not None else default
    k_idx = _curve(pick(op.ks_idx, tone.ks_idx), key, True)
    k_time = _curve(pick(op.ks_time, tone.ks_time), key, True)
    k_att = _curve(op.ks_attack, key, True)
    k_amp_db = _curve(pick(op.ks_amp, tone.ks_amp), key, False)
    return k_idx, k_time, k_att, k_amp_db


def _op_values(op: Op, index: int, tone: Tone, key: int, amps: List[float]) -> Dict[str, float]:
    """The 19 file values of one operator at one key."""
    k_idx, k_time, k_att, k_amp_db = _scaled(op, tone, key)
    amp = amps[index]
    if op.carrier:
        amp *= 10.0 ** ((k_amp_db + tone.trim_db) / 20.0)
    amp = max(amp, 0.0)
    # Peak level and gain: amplitude = (level * (1 + vs)) ** 2.
    if amp <= 1.0:
        scale, vs = math.sqrt(amp), 0.0
    else:
        scale, vs = 1.0, math.sqrt(amp) - 1.0
    e = op.env

    def lv(a):
        return scale * math.sqrt(max(a, 0.0))

    def rate_time(duration, from_amp, to_amp):
        change = abs(lv(from_amp) - lv(to_amp))
        if duration <= 0 or change <= 0:
            return 0.0
        return duration / change

    v: Dict[str, float] = {}
    mul = op.mul
    if op.hz is not None:
        mul = op.hz / key_hz(tone.ref_key)
    v["mul"] = mul
    v["det"] = op.cents / 100.0
    v["ph"] = op.phase
    depth = 1.0  # no modulators: the file default, which changes nothing
    if op.mods:
        depth = op.idx / TWO_PI
    if op.fb:
        self_amp = amp if amp > 0 else 1.0
        fb_depth = op.fb / (TWO_PI * self_amp)
        if op.mods and abs(fb_depth - depth) > 1e-9 * max(1.0, depth):
            raise ValueError(f"{tone.name}: op {index} has feedback and modulators with different depths")
        depth = fb_depth
        # Feedback past about 1.2 turns chaotic, so key scaling only lowers it
        # (noise operators are meant to be chaotic and stay as they are).
        if op.fb < 3.0:
            k_idx = min(k_idx, 1.0)
    if not op.mods and not op.fb:
        k_idx = 1.0  # nothing to scale
    v["ml"] = depth * k_idx
    v["vs"] = vs
    v["ht"] = e.hold

    # Attack.
    attack = e.attack * k_att
    if e.knee:
        t1, a1 = e.knee
        t1 *= k_att
        v["at1"] = rate_time(t1, 0.0, a1)
        v["at2"] = rate_time(max(attack - t1, 0.0), a1, 1.0)
        al = lv(a1)
    else:
        v["at1"] = rate_time(attack, 0.0, 1.0)
        v["at2"] = 0.0
        al = lv(1.0)
    # Decays.
    steps = list(e.decay)
    if len(steps) > 2:
        raise ValueError(f"{tone.name}: at most two decay steps")
    if any(b > a + 1e-12 for a, b in zip([1.0] + [a for _, a in steps], [a for _, a in steps])):
        raise ValueError(f"{tone.name}: op {index} decays upward")
    points = [1.0] + [a for _, a in steps]
    d1 = steps[0] if steps else (0.0, 1.0)
    d2 = steps[1] if len(steps) > 1 else (0.0, d1[1])
    v["dt1"] = rate_time(d1[0] * k_time, 1.0, d1[1])
    v["dt2"] = rate_time(d2[0] * k_time, d1[1], d2[1])
    sustain = points[-1]
    if e.fall is None:
        v["st"] = -1.0
    else:
        v["st"] = rate_time(e.fall * k_time, sustain, 0.0)
    # Release: from the peak to silence in `release` seconds, or to the
    # tail's amplitude and on from there.
    rel = e.release * k_time
    if e.tail:
        ta, tt = e.tail
        v["rt1"] = rel / scale if scale > 0 else 0.0
        v["rl"] = lv(ta)
        v["rt2"] = rate_time(tt * k_time, ta, 0.0)
    else:
        v["rt1"] = rel / scale if scale > 0 else 0.0
        v["rl"] = 0.0
        v["rt2"] = 0.0
    v["il"] = 0.0
    v["al"] = al
    v["tl"] = lv(1.0)
    v["dl"] = lv(d1[1])
    v["sl"] = lv(sustain)
    _check(v, tone.name, index, key)
    return v


# What the file's fixed-point values hold without wrapping, and what the
# engine's envelope and gain steps expect.
LIMITS = {"mul": 2047.0, "ml": 127.0, "vs": 7.0, "det": 1.99, "ht": 10.0}


def _check(values: Dict[str, float], tone_name: str, index: int, key: int) -> None:
    for name, limit in LIMITS.items():
        if abs(values[name]) > limit:
            raise ValueError(f"{tone_name}: op {index} {name} {values[name]:.3f} out of range at key {key}")
    if values["vs"] < 0:
        raise ValueError(f"{tone_name}: op {index} negative gain")
    for name in ("il", "al", "tl", "dl", "sl", "rl"):
        if not 0.0 <= values[name] <= 1.0:
            raise ValueError(f"{tone_name}: op {index} level {name} out of range at key {key}")


ORDER = ("mul", "det", "ph", "ml", "vs", "ht", "at1", "at2", "dt1", "dt2", "st",
         "rt1", "rt2", "il", "al", "tl", "dl", "sl", "rl")
DEFAULTS = {"mul": 1.0, "det": 0.0, "ph": 0.0, "ml": 1.0, "vs": 0.0, "ht": 0.0,
            "at1": 0.0, "at2": 0.0, "dt1": 0.0, "dt2": 0.0, "st": -1.0, "rt1": 0.1,
            "rt2": 0.0, "il": 0.0, "al": 0.0, "tl": 0.0, "dl": 1.0, "sl": 1.0, "rl": 0.0}


# The voice scales the carriers' sum by velocity and tremolo in 32 bits; at
# velocity 127 that sum wraps from about 2.03 full-scale operators, so a
# tone's carriers together stay below this (divided by its tremolo peak).
CARRIER_SUM_LIMIT = 1.9


def _keys(tone: Tone) -> List[int]:
    keys = [tone.ref_key]
    if _needs_sections(tone):
        keys += list(tone.sections or SECTION_KEYS)
    return keys


def carrier_sum(tone: Tone) -> float:
    """The largest sum of the carriers' peak amplitudes over the tone's keys."""
    worst = 0.0
    for key in _keys(tone):
        total = 0.0
        for op in tone.ops:
            if op.carrier:
                k_amp_db = _scaled(op, tone, key)[3]
                total += op.amp * 10.0 ** ((k_amp_db + tone.trim_db) / 20.0)
        worst = max(worst, total)
    return worst


def tremolo_peak(tone: Tone) -> float:
    """The largest tremolo factor: the tone's depth plus a full wheel."""
    lfo = tone.lfo.values()
    return 1.0 + abs(lfo["amd"]) * (lfo["dpt"] + 1.0)


def headroom_db(tone: Tone) -> float:
    """How far the tone's trim may rise before its carriers could wrap."""
    return 20.0 * math.log10(CARRIER_SUM_LIMIT / tremolo_peak(tone) / carrier_sum(tone))


def _needs_sections(tone: Tone) -> bool:
    if tone.sections:
        return True
    curves = [tone.ks_time, tone.ks_idx, tone.ks_amp]
    for op in tone.ops:
        curves += [op.ks_idx, op.ks_time, op.ks_attack, op.ks_amp]
    return any(c not in (None, 0, 0.0) for c in curves)


def _fields(values: Dict[str, float], base: Optional[Dict[str, float]]) -> str:
    out = []
    for name in ORDER:
        text = num(values[name])
        ref = num(base[name]) if base is not None else num(DEFAULTS[name])
        if text != ref:
            out.append(f"{name}({text})")
    return " ".join(out)


def _inherit_detune(tone: Tone) -> None:
    """A modulator that serves one detuned operator only takes its detune, so
    the stack stays harmonic (a 1:1 stack a few cents apart would otherwise
    beat at the difference frequency, a slow wobble near 0 Hz)."""
    for i, op in enumerate(tone.ops):
        if not op.cents:
            continue
        for j in op.mods:
            mod = tone.ops[j]
            targets = [k for k, o in enumerate(tone.ops) if j in o.mods]
            if mod.cents == 0 and targets == [i]:
                mod.cents = op.cents


def tone_text(tone: Tone, comment: str) -> List[str]:
    """The lines of one tone definition."""
    if not 1 <= len(tone.ops) <= 6:
        raise ValueError(f"{tone.name}: 1 to 6 operators")
    carriers = [i for i, op in enumerate(tone.ops) if op.carrier]
    if not carriers:
        raise ValueError(f"{tone.name}: no carrier")
    for i, op in enumerate(tone.ops):
        for j in op.mods:
            if j == i or not 0 <= j < len(tone.ops):
                raise ValueError(f"{tone.name}: op {i} names modulator {j}")
            if tone.ops[j].carrier:
                raise ValueError(f"{tone.name}: carrier {j} also modulates op {i}")
    if tone.perc and not all(tone.ops[i].env.ends() for i in carriers):
        raise ValueError(f"{tone.name}: a percussive tone's carriers must fade out")
    if headroom_db(tone) < -0.01:
        raise ValueError(f"{tone.name}: carriers too loud by {-headroom_db(tone):.2f} dB")
    _inherit_detune(tone)
    con = sum(1 << i for i in carriers)
    amps = [op.amp for op in tone.ops]
    lines = [f"// {comment}"]
    lines.append(f"tone[{tone.number}]{{")
    head = f"  on({len(tone.ops)}) con({con})"
    if tone.perc:
        head += " perc(1)"
    if tone.lpf != 1.0:
        head += f" lpf({num(tone.lpf)})"
    lines.append(head)
    lfo = tone.lfo.values()
    lines.append("  lfo{" + " ".join(f"{k}({num(v)})" for k, v in lfo.items()) + "}")
    base = []
    for i, op in enumerate(tone.ops):
        mask = sum(1 << j for j in op.mods) | ((1 << i) if op.fb else 0)
        values = _op_values(op, i, tone, tone.ref_key, amps)
        base.append(values)
        body = _fields(values, None)
        if mask:
            body = f"con({mask}) " + body
        lines.append(f"  op[{i}]{{{body.strip()}}}")
    if _needs_sections(tone):
        keys = list(tone.sections or SECTION_KEYS)
        if len(keys) > 6:
            raise ValueError(f"{tone.name}: at most six key sections")
        lines.append(f"  sn({len(keys)})")
        for s, key in enumerate(keys):
            parts = []
            for i, op in enumerate(tone.ops):
                body = _fields(_op_values(op, i, tone, key, amps), base[i])
                if body:
                    parts.append(f"op[{i}]{{{body}}}")
            lines.append(f"  sec[{s}]{{sc({key}) " + " ".join(parts) + "}")
    lines.append("}")
    return lines
