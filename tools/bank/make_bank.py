#!/usr/bin/env python3
"""Writes qumbra's General MIDI bank: fmstone.dat (the player's tone file),
tone.dat (the module's default, the same bank) and inst.dat (the program
names), from the family templates in melodic.py and drums.py and the loudness
trims in levels.py.

    make_bank.py [--out DIR]      (default: the repository's data/ folder)
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import drums  # noqa: E402
import gm  # noqa: E402
import levels  # noqa: E402
import melodic  # noqa: E402
from fmbank import tone_text  # noqa: E402

DRUM_TONE_BASE = 128  # drum key k plays tone 128 + k


def bank_lines():
    lines = [
        "qumbratone 0.7",
        "// qumbra General MIDI bank: 128 programs under bank 0/0 and drum set 0.",
        "// Written by tools/bank/make_bank.py; change the generator, not this file.",
        "// Tone n plays program n; tone 128 + k plays percussion key k.",
    ]
    programs = melodic.programs()
    assert len(programs) == 128
    for number, tone in enumerate(programs):
        if number % 8 == 0:
            lines += ["", f"// ===== {gm.family(number)} ====="]
        tone.number = number
        tone.trim_db = levels.PROGRAM_TRIM_DB.get(number, 0.0)
        lines += tone_text(tone, f"{number} {gm.PROGRAMS[number][0]}: {tone.name}")

    lines += ["", "// ===== Drums ====="]
    kit = drums.kit()
    assert sorted(kit) == list(range(35, 82))
    for key in sorted(kit):
        note = kit[key]
        note.tone.number = DRUM_TONE_BASE + key
        note.tone.ref_key = note.sc
        note.tone.trim_db = levels.DRUM_TRIM_DB.get(key, 0.0)
        lines += tone_text(note.tone, f"key {key} {gm.PERCUSSION[key]}: {note.tone.name}")

    lines += ["", "tonemap{"]
    for number in range(128):
        lines.append(f"  tone[{number} 0 0]{{tn({number})}}  // {gm.PROGRAMS[number][0]}")
    lines.append("}")

    lines += ["", "// Drum set 0: sc = pitch key, pan as the drummer sees the kit, alt = key cut off."]
    lines.append("drumset[0]{")
    for key in sorted(kit):
        note = kit[key]
        alt = f" alt({note.alt})" if note.alt is not None else ""
        lines.append(f"  note[{key}]{{tn({DRUM_TONE_BASE + key}) sc({note.sc}) pan({note.pan}){alt}}}"
                     f"  // {gm.PERCUSSION[key]}")
    lines.append("}")
    return lines


def write(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "data"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    lines = bank_lines()
    write(os.path.join(args.out, "fmstone.dat"), lines)
    write(os.path.join(args.out, "tone.dat"), lines)
    write(os.path.join(args.out, "inst.dat"), [short for _, short in gm.PROGRAMS])


if __name__ == "__main__":
    main()
