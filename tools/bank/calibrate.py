#!/usr/bin/env python3
"""Balances the bank's loudness: writes the bank to a scratch folder, measures
every program and drum key with `qumprobe measure` (RMS over the first second
of a held note at velocity 100, volume 100, expression 127, level shift 6)
and moves each trim in levels.py toward the target, a few rounds, since
feedback and gain make loudness slightly nonlinear in the trim.

    calibrate.py --probe PATH [--rounds N] [--program-db DB] [--drum-db DB]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import drums  # noqa: E402
import levels  # noqa: E402
import melodic  # noqa: E402
from fmbank import headroom_db  # noqa: E402

# Where the bank sits, in dBFS RMS: programs and drums. Chosen so that a
# dense forte General MIDI passage keeps its clipping below 0.01 % of the
# samples at level shift 6.
PROGRAM_TARGET_DB = -40.0
DRUM_TARGET_DB = -40.5
# A tone whose peak stands far above its loudness (a struck or plucked
# attack, a short drum) is heard louder than its one-second RMS says, and its
# peaks are what clips a full mix. Such tones sit lower, smooth ones higher:
# 0.4 dB per dB of crest factor (peak over RMS) away from a typical crest,
# within a band that stays well inside the +-4 dB the bank checks allow.
PROGRAM_CREST_DB, PROGRAM_BAND_DB = 10.0, (-2.5, 2.0)
DRUM_CREST_DB, DRUM_BAND_DB = 20.0, (-3.0, 2.0)


def crest_offset(rms_db, peak, typical, band):
    crest = 20.0 * math.log10(max(peak, 1) / 32768.0) - rms_db
    return min(max(-0.4 * (crest - typical), band[0]), band[1])


def measure(probe, folder):
    subprocess.run([sys.executable, os.path.join(HERE, "make_bank.py"), "--out", folder], check=True)
    out = subprocess.run([probe, "measure", os.path.join(folder, "fmstone.dat")], check=True,
                         capture_output=True, text=True).stdout
    programs, drums, pitches = {}, {}, []
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        f = line.split("\t")
        if f[0] == "level":
            programs[int(f[1])] = (float(f[3]), int(f[4]))
        elif f[0] == "drum":
            drums[int(f[1])] = (float(f[3]), int(f[4]))
        elif f[0] == "pitch":
            pitches.append((int(f[1]), int(f[2]), f[5], f[6]))
    return programs, drums, pitches


def write_levels(programs, drums):
    def table(d):
        items = [f"    {k}: {v:.2f}," for k, v in sorted(d.items())]
        return "{\n" + "\n".join(items) + "\n}"
    text = ('"""Loudness trims in dB, kept by calibrate.py from renders of the bank."""\n\n'
            f"PROGRAM_TRIM_DB = {table(programs)}\n\n"
            f"DRUM_TRIM_DB = {table(drums)}\n")
    with open(os.path.join(HERE, "levels.py"), "w") as f:
        f.write(text)


def clamp_to_headroom(trims_p, trims_d):
    """Lowers trims that would let a tone's carriers wrap, and saves them."""
    tones = melodic.programs()
    for p, tone in enumerate(tones):
        tone.trim_db = trims_p.get(p, 0.0)
        trims_p[p] = round(min(tone.trim_db, tone.trim_db + headroom_db(tone) - 0.02), 2)
    for k, note in drums.kit().items():
        note.tone.ref_key = note.sc
        note.tone.trim_db = trims_d.get(k, 0.0)
        trims_d[k] = round(min(note.tone.trim_db, note.tone.trim_db + headroom_db(note.tone) - 0.02), 2)
    write_levels(trims_p, trims_d)
    levels.PROGRAM_TRIM_DB, levels.DRUM_TRIM_DB = trims_p, trims_d


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--program-db", type=float, default=PROGRAM_TARGET_DB)
    ap.add_argument("--drum-db", type=float, default=DRUM_TARGET_DB)
    args = ap.parse_args()
    trims_p = dict(levels.PROGRAM_TRIM_DB)
    trims_d = dict(levels.DRUM_TRIM_DB)
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(args.rounds):
            clamp_to_headroom(trims_p, trims_d)
            programs, drums, _ = measure(args.probe, folder)
            goal_p = {p: args.program_db + crest_offset(db, peak, PROGRAM_CREST_DB, PROGRAM_BAND_DB)
                      for p, (db, peak) in programs.items()}
            goal_d = {k: args.drum_db + crest_offset(db, peak, DRUM_CREST_DB, DRUM_BAND_DB)
                      for k, (db, peak) in drums.items()}
            for p, (db, _) in programs.items():
                trims_p[p] = round(trims_p.get(p, 0.0) + goal_p[p] - db, 2)
            for k, (db, _) in drums.items():
                trims_d[k] = round(trims_d.get(k, 0.0) + goal_d[k] - db, 2)
            clamp_to_headroom(trims_p, trims_d)
            worst = max(abs(goal_p[p] - v[0]) for p, v in programs.items())
            worst_d = max(abs(goal_d[k] - v[0]) for k, v in drums.items())
            print(f"largest distance from the target: programs {worst:.2f} dB, drums {worst_d:.2f} dB")
        programs, drums, _ = measure(args.probe, folder)
        p_db = sorted(v[0] for v in programs.values())
        d_db = sorted(v[0] for v in drums.values())
        print(f"after: programs {p_db[0]:.2f} .. {p_db[-1]:.2f} dB (median {p_db[len(p_db) // 2]:.2f}), "
              f"drums {d_db[0]:.2f} .. {d_db[-1]:.2f} dB (median {d_db[len(d_db) // 2]:.2f})")


if __name__ == "__main__":
    main()
