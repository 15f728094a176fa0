"""Renders every program of a tone file (a short phrase across its range) and
the drum kit to WAV files with qumprobe, and draws one spectrogram contact
sheet per family as PNG.

    audition.py --probe PATH --bank FILE --out DIR [--only FAMILY|PROGRAM ...]
"""

import argparse
import os
import subprocess
import sys
import wave

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bank"))
import gm  # noqa: E402

RATE = 44100

# Key ranges of the programs as the bank checks use them (from qumprobe).
RANGES = {}


def load_ranges(probe):
    out = subprocess.run([probe, "ranges"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        p, lo, hi, _ = (int(v) for v in line.split())
        RANGES[p] = (lo, hi)


def phrase(program):
    """Five short notes rising through the range, then a held middle note."""
    lo, hi = RANGES[program]
    keys = [round(lo + (hi - lo) * f) for f in (0.0, 0.25, 0.5, 0.75, 1.0)]
    notes, t = [], 0.0
    for k in keys:
        notes.append(f"{k}:{t:.3f}:0.45:100")
        t += 0.7
    mid = round((lo + hi) / 2)
    notes.append(f"{mid}:{t:.3f}:1.6:100")
    return ",".join(notes), t + 3.2


def kit_phrase():
    notes, t = [], 0.0
    for key in range(35, 82):
        notes.append(f"{key}:{t:.3f}:0.1:100")
        t += 0.5
    return ",".join(notes), t + 1.5


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    return data.reshape(-1, 2).mean(axis=1) / 32768.0


def spectrogram(ax, x, title, fmax=16000):
    n, hop = 2048, 256
    if len(x) < n:
        x = np.pad(x, (0, n - len(x)))
    win = np.hanning(n)
    frames = 1 + (len(x) - n) // hop
    idx = np.arange(n)[None, :] + hop * np.arange(frames)[:, None]
    mag = np.abs(np.fft.rfft(x[idx] * win, axis=1)) / (n / 4)
    db = 20 * np.log10(mag + 1e-9)
    freqs = np.fft.rfftfreq(n, 1 / RATE)
    keep = freqs <= fmax
    # The colour scale follows each render's own peak, over 90 dB.
    top = float(np.max(db[:, keep])) if db.size else 0.0
    ax.imshow(db[:, keep].T, origin="lower", aspect="auto", cmap="magma", vmin=top - 90, vmax=top,
              extent=[0, len(x) / RATE, 0, freqs[keep][-1] / 1000])
    ax.set_title(title, fontsize=8)
    ax.set_ylabel("kHz", fontsize=7)
    ax.tick_params(labelsize=6)
    # Loudness trace (dBFS of 10 ms blocks) over the spectrogram, right axis.
    block = 441
    m = len(x) // block
    rms = np.sqrt(np.mean(x[: m * block].reshape(m, block) ** 2, axis=1) + 1e-12)
    tw = ax.twinx()
    tw.plot((np.arange(m) + 0.5) * block / RATE, 20 * np.log10(rms), color="cyan", lw=0.6)
    tw.set_ylim(-100, -10)
    tw.tick_params(labelsize=6, colors="cyan")


def sheet(paths_titles, out_png, title, fmax=16000):
    rows = (len(paths_titles) + 1) // 2
    fig, axes = plt.subplots(rows, 2, figsize=(14, 2.6 * rows), squeeze=False)
    for ax, (path, t) in zip(axes.flat, paths_titles):
        spectrogram(ax, read_wav(path), t, fmax)
    for ax in list(axes.flat)[len(paths_titles):]:
        ax.axis("off")
    fig.suptitle(title, fontsize=11)
    fig.tight_layout()
    fig.savefig(out_png, dpi=80)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--bank", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--only", nargs="*", default=None,
                    help="family numbers 0-15, 'drums', or p<program>")
    args = ap.parse_args()
    load_ranges(args.probe)
    os.makedirs(args.out, exist_ok=True)
    wanted = set(args.only or [])

    def want_family(f):
        return not wanted or str(f) in wanted

    for fam in range(16):
        if not want_family(fam) and not any(f"p{p}" in wanted for p in range(fam * 8, fam * 8 + 8)):
            continue
        items = []
        for p in range(fam * 8, fam * 8 + 8):
            notes, length = phrase(p)
            wav = os.path.join(args.out, f"p{p:03d}.wav")
            subprocess.run([args.probe, "phrase", args.bank, str(p), notes, f"{length:.2f}", wav], check=True)
            items.append((wav, f"{p} {gm.PROGRAMS[p][0]}  keys {RANGES[p][0]}-{RANGES[p][1]}"))
        name = gm.FAMILIES[fam].lower().replace(" ", "_")
        png = os.path.join(args.out, f"sheet_{fam:02d}_{name}.png")
        # Basses are looked at below 8 kHz, where their harmonics are.
        sheet(items, png, f"qumbra bank: {gm.FAMILIES[fam]}", fmax=8000 if fam == 4 else 16000)
        print(png)

    if not wanted or "drums" in wanted:
        items = []
        keys = list(range(35, 82))
        groups = [keys[i:i + 4] for i in range(0, len(keys), 4)]
        for g in groups:
            notes = ",".join(f"{k}:{i * 0.8:.2f}:0.1:100" for i, k in enumerate(g))
            wav = os.path.join(args.out, f"drums_{g[0]}_{g[-1]}.wav")
            subprocess.run([args.probe, "phrase", args.bank, "drums", notes, f"{len(g) * 0.8 + 1.6:.2f}", wav],
                           check=True)
            items.append((wav, "  ".join(f"{k} {gm.PERCUSSION[k]}" for k in g)))
        notes, length = kit_phrase()
        wav = os.path.join(args.out, "drum_kit.wav")
        subprocess.run([args.probe, "phrase", args.bank, "drums", notes, f"{length:.2f}", wav], check=True)
        png = os.path.join(args.out, "sheet_16_drums.png")
        sheet(items, png, "qumbra bank: drum set 0, keys 35-81", fmax=20000)
        print(png)


if __name__ == "__main__":
    main()
