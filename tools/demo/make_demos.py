#!/usr/bin/env python3
"""Writes qumbra's demo songs, composed for the project, as Standard MIDI
Files:

    qumbra-demo.mid   "First Light", the General MIDI arrangement (qumbra_demo.py)
    piano-solo.mid    "Lantern Waltz", for piano alone (piano_solo.py)

    make_demos.py [DIR]      (default: the repository's data/demo/)

Change the song scripts, run this, and commit the .mid files with them;
check.py tells when they differ.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import piano_solo  # noqa: E402
import qumbra_demo  # noqa: E402

SONGS = (qumbra_demo, piano_solo)
DEFAULT_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "data", "demo"))


def write_all(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for module in SONGS:
        with open(os.path.join(out_dir, module.FILE_NAME), "wb") as f:
            f.write(module.song())


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_DIR)
