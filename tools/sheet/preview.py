#!/usr/bin/env python3
"""Shows the sprite sheet as the player will: writes, into DIR,

    sheet.png         the sheet enlarged four times, transparent pixels as a
                      magenta checkerboard;
    frame_full.png    a 640 x 480 frame with the full keyboard view, put
    frame_half.png    together from the sheet with the player's own drawing
    frame_flow7.png   rules (copy, colour key, 32-level blend, saturating
    frame_flow12.png  add) and its fonts, with a few notes sounding, knobs
    frame_drum.png    turned and lamps lit; enlarged twice.

    preview.py DIR

Nothing here is used by the build; it is for looking at the artwork.
"""

import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True  # the source tree may be read-only
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "fonts"))

import make_fonts  # noqa: E402
import make_sheet as ms  # noqa: E402


def png_bytes(rows):
    """rows of (r, g, b) 8-bit tuples as an RGB PNG."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b in row:
            raw += bytes((r, g, b))

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def to_rgb8(c):
    return tuple((v << 3) | (v >> 2) for v in ms.channels(c))


def enlarged(pixels, scale, show_clear=False):
    """Each pixel as a scale x scale block; with show_clear the transparent
    key as a magenta checkerboard, so it stands apart from near-black."""
    rows = []
    for y, row in enumerate(pixels):
        for sy in range(scale):
            line = []
            for x, c in enumerate(row):
                for sx in range(scale):
                    if show_clear and c == ms.CLEAR:
                        odd = ((x * scale + sx) // 2 + (y * scale + sy) // 2) % 2
                        line.append((96, 0, 96) if odd else (48, 0, 48))
                    else:
                        line.append(to_rgb8(c))
            rows.append(line)
    return rows


class Surface:
    """A frame to draw into with the player's rules; clip as (l, t, r, b)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0] * width for _ in range(height)]
        self.clip = (0, 0, width, height)

    def fill(self, l, t, r, b, colour):
        cl, ct, cr, cb = self.clip
        for y in range(max(t, ct), min(b, cb)):
            for x in range(max(l, cl), min(r, cr)):
                self.pixels[y][x] = colour

    def copy_down(self, x, y, w, h, dy):
        """The frame's own rectangle copied dy rows further down, top row first."""
        for row in range(h):
            self.pixels[y + dy + row][x:x + w] = self.pixels[y + row][x:x + w]


class Sprite:
    def __init__(self, sheet, x, y, w, h, origin=(0, 0)):
        self.block = [sheet.pixels[yy][x:x + w] for yy in range(y, y + h)]
        self.w, self.h = w, h
        self.origin = origin

    def draw(self, dest, x, y, rule="copy", level=32, clipped=True):
        x -= self.origin[0]
        y -= self.origin[1]
        cl, ct, cr, cb = dest.clip if clipped else (0, 0, dest.width, dest.height)
        for sy in range(self.h):
            dy = y + sy
            if not ct <= dy < cb:
                continue
            for sx in range(self.w):
                dx = x + sx
                if not cl <= dx < cr:
                    continue
                s = self.block[sy][sx]
                d = dest.pixels[dy][dx]
                if rule == "copy":
                    dest.pixels[dy][dx] = s
                elif rule == "keyed":
                    if s:
                        dest.pixels[dy][dx] = s
                elif rule == "blend":
                    if s:
                        dest.pixels[dy][dx] = ms.rgb(*((a * level + b * (32 - level)) >> 5
                                                      for a, b in zip(ms.channels(s), ms.channels(d))))
                elif rule == "add":
                    dest.pixels[dy][dx] = ms.rgb(*(min(31, b + (a * level >> 5))
                                                  for a, b in zip(ms.channels(s), ms.channels(d))))


def cut(sheet, name, dx=0, dy=0, w=None, h=None, origin=(0, 0)):
    x, y, rw, rh, _ = ms.SHEET_MAP[name]
    return Sprite(sheet, x + dx, y + dy, w or rw, h or rh, origin)


class Fonts:
    def __init__(self):
        self.sheets = {s.name: s for s in make_fonts.SHEETS}

    def text(self, dest, x, y, text, ink, font="fnm"):
        sheet = self.sheets[font]
        for ch in text:
            if ch in sheet.glyphs:
                for gy, row in enumerate(sheet.glyphs[ch]):
                    for gx, bit in enumerate(row):
                        px, py = x + gx, y + gy
                        if bit and 0 <= px < dest.width and 0 <= py < dest.height:
                            dest.pixels[py][px] = ink
            x += sheet.cell_w


TXNM, TXNMDK, TXNMLT, TXNMBR, TXNMBL = 0x739C, 0x5294, 0x7FFF, 0x43F0, 0x0422


class Frame:
    """One 640 x 480 frame of the player, drawn the way its screens draw."""

    def __init__(self, sheet):
        self.sheet = sheet
        self.f = Surface(640, 480)
        self.fonts = Fonts()
        strip = [sheet.pixels[r][0] for r in range(8)]
        self.strip, self.body, self.edge, self.left_edge = strip, strip[7], sheet.pixels[0][1], strip[0]
        labels = {}
        for name, group in ms.LABELS.items():
            left = 0
            labels[name] = []
            for _, width in group:
                labels[name].append(cut(sheet, name, dx=left, w=width))
                left += width
        self.l1, self.l2, self.l3 = labels["labels_1"], labels["labels_2"], labels["labels_3"]

    def panel(self, l, t, r, b):
        for y in range(t, min(b, t + 8)):
            self.f.pixels[y][l:r] = [self.strip[y - t]] * (r - l)
        if b - t > 8:
            self.f.fill(l, t + 8, r - 1, b, self.body)
        self.f.fill(l, b - 1, r, b, self.edge)
        self.f.fill(r - 1, t, r, b, self.edge)
        self.f.fill(l, t, l + 1, b, self.left_edge)

    def text(self, x, y, text, ink=TXNM, font="fnm"):
        self.fonts.text(self.f, x, y, text, ink, font)

    def menu(self, current, hover):
        names = ["KB.FULL", "KB.HALF", "KB.FLOW7", "KB.FLOW12", "DRUM FLOW", "OPTION"]
        for k, name in enumerate(names):
            state = "_current" if k + 1 == current else ("_hover" if k == hover else "")
            cut(self.sheet, "menu_button" + state).draw(self.f, 64 * k, 0)
            self.text(64 * k + 32 - len(name) * 6 // 2, 4, name, TXNMBL)

    def knob(self, x, y, position, lit, value):
        cut(self.sheet, "knobs_lit" if lit else "knobs", dx=12 * position, w=12).draw(self.f, x - 6, y - 6, "keyed")
        self.text(x + 6 - len(value) * 4, y + 7, value, TXNM, "fsm")

    def status(self, gm, gs, xg, playing):
        p, f = self.panel, self.f
        p(384, 0, 640, 16)
        p(0, 16, 640, 44)
        for label, (x, y) in zip(self.l2, [(11, 18), (49, 18), (87, 26), (110, 18), (137, 18), (170, 18)]):
            label.draw(f, x, y, "keyed")
        p(632, 44, 640, 384)
        for box in [(0, 384, 168, 416), (0, 416, 168, 440), (0, 440, 168, 464)]:
            p(*box)
        for i, (x, y) in enumerate([(3, 386), (3, 402), (67, 402), (108, 402), (3, 418)]):
            self.l3[i].draw(f, x, y, "keyed")
        self.text(3, 392, "01'23\"45 / 03'20\"00" if playing else "00'00\"00 / 00'00\"00")
        self.text(3, 408, "0031/0087" if playing else "0000/0000")
        self.text(67, 408, "03/04" if playing else "00/00")
        self.text(108, 408, "0240/0480" if playing else "0000/0000")
        m = 83456 * 160 // 200000 + 4 if playing else 4
        f.fill(4, 430, m, 434, 0x7E94)
        f.fill(m, 430, 164, 434, 0x3DEF)
        for box in [(168, 384, 316, 416), (168, 416, 316, 440), (168, 440, 220, 464)]:
            p(*box)
        self.l2[1].draw(f, 171, 386, "keyed")
        self.l3[5].draw(f, 237, 386, "keyed")
        self.text(171, 392, "120.0" if playing else "0.0")
        self.text(237, 392, "04/04" if playing else "00/01")
        p(0, 464, 640, 480)
        cut(self.sheet, "title").draw(f, 0, 44)
        # The channel strip's template row, repeated down.
        for box in [(0, 64, 23, 81), (23, 64, 100, 81), (100, 64, 178, 84), (178, 64, 195, 84), (195, 64, 212, 84)]:
            p(*box)
        f.fill(0, 81, 100, 84, self.body)
        for y in (65, 71, 77):
            f.fill(116, y, 138, y + 5, 0x4210)
        for y in (65, 71):
            f.fill(153, y, 175, y + 5, 0x4210)
        f.copy_down(0, 64, 212, 300, 20)
        p(316, 384, 640, 404)
        f.copy_down(316, 384, 324, 60, 20)
        for label, y in zip([self.l1[0], self.l1[4], self.l1[5], self.l1[6]], (386, 406, 426, 446)):
            label.draw(f, 318, y, "keyed")
        if playing:
            self.text(318, 392, "qumbra demo song")
            self.text(318, 412, "composed for qumbra")
            self.text(318, 432, "la la la")
        for name, x, on in (("gm", 220, gm), ("gs", 252, gs), ("xg", 284, xg)):
            cut(self.sheet, f"{name}_lamp_{'on' if on else 'off'}").draw(f, x, 440)

    def channel_strip(self, channels):
        level = [self.sheet.pixels[0][64 + i] for i in range(16)]
        centre = [self.sheet.pixels[1][64 + i] for i in range(16)]
        lamp_on, lamp_off = cut(self.sheet, "lamp_on", origin=(2, 2)), cut(self.sheet, "lamp_off", origin=(2, 2))
        for c in range(16):
            y = 70 + 20 * c
            ch = channels.get(c, {})
            prog, vol, expr, mod, pan, bend = (ch.get(k, d) for k, d in
                                               (("prog", 1), ("vol", 100), ("expr", 127), ("mod", 0),
                                                ("pan", 64), ("bend", 64)))
            self.text(26, y - 5, f"{prog:03d}  000 000", TXNM, "fsm")
            self.text(26, y + 3, "DrumSet" if c == 9 else ch.get("name", "Grand Piano"))
            peak = ch.get("peak", 0)
            lv = (peak * expr * vol * 98) >> 21
            self.f.fill(1, y + 12, lv + 1, y + 13, level[lv * 15 // 98])
            for v, top in ((vol, y - 5), (expr, y + 1), (mod, y + 7)):
                self.f.fill(116, top, 116 + v * 22 // 127, top + 5, level[v * 15 // 127])
                self.text(103, top, f"{v:3d}", TXNM, "fsm")
            for r, top in ((pan, y - 5), (bend, y + 1)):
                j = r - 64
                if j >= 0:
                    self.f.fill(164, top, 165 + 22 * j // 127, top + 5, centre[r * 15 // 127])
                else:
                    a = 164 + int(11 * j / 64)
                    self.f.fill(a, top, a + 1 - int(22 * j / 127), top + 5, centre[r * 15 // 127])
                self.text(140, top, f"{j:3d}", TXNM, "fsm")
            for v, top in ((40, y - 4), (0, y + 2), (0, y + 8)):
                self.text(181, top, f"{v:3d}", TXNM, "fsm")
            for flag, (x, ly) in (("hold", (206, y - 1)), ("sost", (206, y + 8)), ("porta", (199, y - 1)),
                                  ("soft", (199, y + 8))):
                (lamp_on if ch.get(flag) else lamp_off).draw(self.f, x, ly, "keyed")
            muted = ch.get("muted")
            self.text(3, 69 + 20 * c, f"A{c + 1:02d}", TXNMDK if muted else (TXNMLT if c == 2 else TXNM))

    def controls(self, knobs, hover_knob, play_state):
        for i, (x, pos, text) in enumerate(zip((24, 60, 120, 144, 180), knobs[0], knobs[1])):
            self.knob(x, 30, pos, i == hover_knob, text)
        cut(self.sheet, "play_button" + play_state).draw(self.f, 240, 420)
        cut(self.sheet, "stop_button").draw(self.f, 224, 420)

    def keyboard(self, kind, notes, scroll=0):
        kb = ms.KEYBOARDS[kind]
        octave = cut(self.sheet, kb["octave"])
        width = octave.w
        keys = []
        for state in ("pressed", "lit"):
            row, left = [], 0
            for offset, w in kb["keys"]:
                row.append(cut(self.sheet, kb[state], dx=left, w=w, origin=(-offset, 0)))
                left += w
            keys.append(row)
        f = self.f
        if kind == "small":
            self.panel(212, 44, 632, 64)
            for i in range(10):
                octave.draw(f, 212 + 42 * i, 64)
        else:
            self.panel(212, 44, 632, 56)
            f.clip = (212, 64, 632, 384)
            for i in range(6):
                octave.draw(f, 212 + 84 * i - scroll % 84, 64)
        f.copy_down(212, 64, 420, 300, 20)
        for channel, key, held, age in notes:
            x = 212 + width * (key // 12) - scroll
            y = 64 + 20 * channel
            if held:
                keys[0][key % 12].draw(f, x, y, "keyed")
            if age < 192:
                keys[1][key % 12].draw(f, x, y, "blend", (6144 - 32 * age) // 192)
        f.clip = (0, 0, 640, 480)

    def flow(self, kind, notes, falling, scroll=0, beat=0):
        kb = ms.KEYBOARDS[kind]
        sheet, f = self.sheet, self.f
        px = lambda name, i=0: sheet.pixels[ms.SHEET_MAP[name][1]][ms.SHEET_MAP[name][0] + i]
        a, b, c, d = px("flow_lane_a"), px("flow_lane_b"), px("flow_tick"), px("flow_octave")
        octave = cut(sheet, kb["octave"])
        pressed, left = [], 0
        for offset, w in kb["keys"]:
            pressed.append(cut(sheet, kb["pressed"], dx=left, w=w, origin=(-offset, 0)))
            left += w
        seven = kind == "flow7"
        lane_x = [0, 6, 12, 18, 24, 36, 42, 48, 54, 60, 66, 72] if seven else [7 * p for p in range(12)]
        self.panel(212, 44, 632, 56)
        f.clip = (212, 64, 632, 384)
        r = -(scroll % 84)
        for k in range(6):
            xk = 212 + r + 84 * k
            f.fill(xk, 64, xk + 36, 65, a)
            f.fill(xk + 36, 64, xk + 84, 65, b)
            f.fill(xk, 64, xk + 1, 65, d)
            for j in range(1, 7 if seven else 12):
                xx = xk + (12 if seven else 7) * j
                f.fill(xx, 64, xx + 1, 65, c)
            octave.draw(f, xk, 352)
        f.copy_down(212, 64, 420, 287, 1)
        self.time_grid(212, 632, c, d, beat)
        for i, y in enumerate((348, 349, 351)):
            f.fill(212, y, 632, y + (2 if i == 1 else 1), px("flow_separators", i))
        glow = cut(sheet, "glow", w=12 if seven else 7, h=32, origin=(0, 32 if seven else 28))
        for key, held, age in notes:
            o, p = key // 12, key % 12
            if held:
                pressed[p].draw(f, 212 + 84 * o - scroll, 352, "keyed")
            g = (3072 - 16 * age) // 192 if age < 192 else 0
            if held:
                g = max(g, 8)
            if seven:
                glow.draw(f, 212 + 84 * o + lane_x[p] - scroll, 352, "add", g)
            else:
                glow.draw(f, 212 + 7 * key - scroll, 348, "add", g)
        name = "flow7_notes" if seven else "flow12_notes"
        white, black = cut(sheet, name, h=4), cut(sheet, name, dy=4, h=4)
        for key, dist in falling:
            note = black if key % 12 in ms.BLACK_KEYS else white
            x = 212 + 84 * (key // 12) + lane_x[key % 12] - scroll if seven else 212 + 7 * key - scroll
            note.draw(f, x, 384 - 36 - dist)
        f.clip = (0, 0, 640, 480)

    def time_grid(self, x0, x1, beat_colour, bar_colour, phase):
        for i in range(0, 9):
            dist = phase + 32 * i
            if dist < 288:
                self.f.fill(x0, 351 - dist, x1, 352 - dist, bar_colour if i % 4 == 0 else beat_colour)

    def drum(self, struck, falling):
        sheet, f, L = self.sheet, self.f, 212
        lanes = [(102, 32, 0, "drum_note_crash"), (134, 24, 0, "drum_note_hihat"), (158, 24, 1, "drum_note_snare"),
                 (182, 32, 2, "drum_note_bass"), (214, 24, 3, "drum_note_high_tom"), (238, 24, 4, "drum_note_low_tom"),
                 (262, 24, 5, "drum_note_floor_tom"), (286, 32, 0, "drum_note_crash")]
        self.panel(212, 44, 632, 64)
        f.clip = (212, 64, 632, 384)
        self.panel(L, 64, L + 102, 384)
        lx, ly = ms.SHEET_MAP["drum_lane_colours"][:2]
        for i, (x, w, colour, _) in enumerate(lanes):
            f.fill(L + x, 64, L + x + w, 352, sheet.pixels[ly][lx + colour])
            f.fill(L + x - 1, 64, L + x + 1, 384, 0x4210 if i in (2, 5, 6) else 0x6318)
        self.panel(L + 318, 64, L + 420, 384)
        f.fill(L + 317, 64, L + 319, 384, 0x6318)
        self.time_grid(L + 102, L + 318, 0x294A, 0x5294, 20)
        cut(sheet, "drum_kit").draw(f, L + 102, 352)
        sep = ms.SHEET_MAP["flow_separators"]
        for i, y in enumerate((348, 349, 351)):
            f.fill(L + 102, y, L + 318, y + (2 if i == 1 else 1), sheet.pixels[sep[1]][sep[0] + i])
        for lane, age in struck:
            x, w = lanes[lane][:2]
            cut(sheet, "glow", w=w, origin=(0, 32)).draw(f, L + x, 352, "add", (3072 - 16 * age) // 192)
        for lane, dist in falling:
            x, w, _, name = lanes[lane]
            cut(sheet, name).draw(f, L + x, 384 - 36 - dist)
        f.clip = (0, 0, 640, 480)


def frame(sheet, view):
    fr = Frame(sheet)
    screens = {"full": 1, "half": 2, "flow7": 3, "flow12": 4, "drum": 5}
    fr.status(gm=True, gs=False, xg=False, playing=True)
    channels = {0: dict(prog=1, peak=110, hold=True), 1: dict(prog=34, name="Fingered Bass", peak=90, pan=30),
                2: dict(prog=49, name="Strings", peak=60, mod=40, bend=100, sost=True),
                3: dict(prog=81, name="Square Lead", peak=120, pan=110, vol=127, porta=True),
                9: dict(prog=1, peak=127, vol=127), 5: dict(muted=True, soft=True)}
    fr.channel_strip(channels)
    fr.menu(screens[view], hover=2)
    knobs = ([6, 6, 6, 8, 2], ["6", "1.0", "0", "+2", "1.0"])
    fr.controls(knobs, hover_knob=3, play_state="_hover")
    notes = [(0, 48, True, 300), (0, 52, True, 20), (0, 55, True, 100), (0, 61, True, 400), (1, 36, True, 50),
             (1, 43, False, 150), (2, 66, True, 500), (2, 70, True, 500), (3, 79, True, 5), (9, 42, True, 30),
             (9, 36, True, 120), (3, 82, False, 60)]
    if view in ("full", "half"):
        fr.keyboard("small" if view == "full" else "large", notes, scroll=210 if view == "half" else 0)
        if view == "half":
            sx, sy, sl = 212, 56, 420
            thumb, tl = 212 + 105, 210
            col = lambda c, r: sheet.pixels[r][c]
            for x in range(sx, sx + sl):
                for r in range(8):
                    fr.f.pixels[sy + r][x] = col(16, r) if not thumb <= x < thumb + tl else col(17, r)
            for x, c in ((sx, col(16, 0)), (sx + sl, col(16, 7)), (thumb, col(17, 0)), (thumb + tl, col(17, 7))):
                if x < 640:
                    fr.f.fill(x, sy, x + 1, sy + 8, c)
    elif view in ("flow7", "flow12"):
        sounding = [(48, True, 300), (52, True, 20), (55, True, 100), (61, True, 40), (67, False, 90), (72, True, 10)]
        falling = [(48, 60), (52, 60), (55, 60), (60, 120), (62, 150), (63, 180), (64, 210), (66, 240), (67, 270),
                   (70, 0), (73, 100), (75, 30)]
        fr.flow(view, sounding, falling, scroll=210)
        sx, sy = 212, 56
        for x in range(sx, sx + 420):
            for r in range(8):
                fr.f.pixels[sy + r][x] = sheet.pixels[r][18 if 317 <= x < 527 else 16]
    else:
        fr.drum(struck=[(3, 10), (1, 40), (7, 100)],
                falling=[(0, 200), (1, 40), (1, 104), (1, 168), (2, 72), (3, 136), (4, 230), (5, 250), (6, 262),
                         (7, 8)])
    cut(sheet, "pointer").draw(fr.f, 300, 200 if view != "drum" else 150, "blend", 21)
    fr.text(576, 4, "FPS: 60.00")
    return fr.f.pixels


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = argv[0]
    os.makedirs(out, exist_ok=True)
    sheet = ms.draw_sheet()
    with open(os.path.join(out, "sheet.png"), "wb") as f:
        f.write(png_bytes(enlarged(sheet.pixels, 4, show_clear=True)))
    for view in ("full", "half", "flow7", "flow12", "drum"):
        with open(os.path.join(out, f"frame_{view}.png"), "wb") as f:
            f.write(png_bytes(enlarged(frame(sheet, view), 2)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
