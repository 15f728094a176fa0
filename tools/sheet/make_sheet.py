#!/usr/bin/env python3
"""Draws the player's sprite sheet and writes it as bmp.dat: a 24-bit BMP of
480 x 176 pixels holding every picture and colour pixel the screens cut from
it, each exactly at its rectangle of SHEET_MAP below.

    make_sheet.py [--out DIR]

--out defaults to the repository's data folder. Standard library only, and
the output is the same bytes on every run: the committed file is checked
against it. preview.py beside this file shows the sheet and a mock frame.

Colours are held as RGB555 pixels (five bits a channel) and written as 8-bit
channels times 8, so the player's conversion back to RGB555 is lossless.
0x0000 is the transparent key of the keyed, blended and additive draws:
only pictures marked keyed in the map may hold it; every dark colour that
must show is a near-black such as (1, 1, 1).
"""

import argparse
import math
import os
import struct
import sys

SHEET_WIDTH = 480
SHEET_HEIGHT = 176

# The sheet map: name -> (x, y, width, height, keyed). keyed: the player
# draws the picture with the colour key (or blends or adds it), so 0x0000
# there is transparent; every other rectangle is copied as it is and holds
# no 0x0000. Sprites cut narrower than their rectangle (the glow, the drum
# notes) are listed as the player cuts them.
SHEET_MAP = {
    # Panel title strip: column 0 rows 0-7 are the title-bar rows; (0, 0) is
    # also the left edge, (0, 7) the body. (1, 0) is the right/bottom edge.
    "panel_strip": (0, 0, 1, 8, False),
    "panel_edge": (1, 0, 1, 1, False),
    # Scroll bar: track, thumb, active thumb; rows 0 and 7 double as the
    # colours of the end lines.
    "scroll_track": (16, 0, 1, 8, False),
    "scroll_thumb": (17, 0, 1, 8, False),
    "scroll_thumb_active": (18, 0, 1, 8, False),
    # Colour ramps, colour i at x = 64 + i. A value of 127 picks i = 15
    # (127 * 15 / 127), so the ramps carry a sixteenth colour at x = 79.
    "level_ramp": (64, 0, 16, 1, False),
    "centre_ramp": (64, 1, 16, 1, False),
    # Keyboard views: one octave, and twelve pressed / lit key pictures side
    # by side in pitch-class order (widths in KEYBOARDS).
    "small_octave": (0, 8, 42, 20, False),
    "large_octave": (64, 8, 84, 20, False),
    "small_keys_pressed": (0, 28, 62, 20, True),
    "small_keys_lit": (0, 48, 62, 20, True),
    "large_keys_pressed": (64, 28, 119, 20, True),
    "large_keys_lit": (64, 48, 119, 20, True),
    # Flow views: keyboard octave and twelve pressed keys of each.
    "flow7_octave": (192, 0, 84, 32, False),
    "flow7_keys_pressed": (192, 32, 119, 32, True),
    "flow12_octave": (320, 0, 84, 32, False),
    "flow12_keys_pressed": (320, 32, 119, 32, True),
    # Falling notes, white-key note (rows 0-3) above black-key note (rows 4-7).
    "flow7_notes": (276, 0, 12, 8, False),
    "flow12_notes": (404, 0, 7, 8, False),
    # Glow, added above sounding keys and over struck drums; cut at widths 7,
    # 12, 24 and 32 from its left edge, so it is the same in every column.
    "glow": (448, 0, 32, 64, True),
    # Flow background colours.
    "flow_lane_a": (276, 8, 1, 1, False),
    "flow_lane_b": (277, 8, 1, 1, False),
    "flow_tick": (276, 9, 1, 1, False),
    "flow_octave": (277, 9, 1, 1, False),
    "flow_separators": (278, 8, 3, 1, False),
    # Drum flow view: kit, the seven lanes' falling notes (one 4-row strip
    # each, cut at the lane's width), lane colours 0-5.
    "drum_kit": (224, 64, 216, 32, False),
    "drum_note_crash": (440, 64, 32, 4, False),
    "drum_note_hihat": (440, 68, 24, 4, False),
    "drum_note_snare": (440, 72, 24, 4, False),
    "drum_note_bass": (440, 76, 32, 4, False),
    "drum_note_high_tom": (440, 80, 24, 4, False),
    "drum_note_low_tom": (440, 84, 24, 4, False),
    "drum_note_floor_tom": (440, 88, 24, 4, False),
    "drum_lane_colours": (464, 68, 6, 1, False),
    # Title, the three label groups (widths in LABELS).
    "title": (0, 68, 212, 20, False),
    "labels_1": (0, 88, 179, 5, True),
    "labels_2": (0, 93, 120, 5, True),
    "labels_3": (0, 98, 113, 5, True),
    # Pointer (hot spot 0, 0; blended at level 21), pedal lamps (hot spot 2, 2).
    "pointer": (0, 104, 16, 24, True),
    "lamp_on": (28, 104, 5, 5, True),
    "lamp_off": (28, 109, 5, 5, True),
    # Knobs at positions 0-12 side by side, plain above lit.
    "knobs": (40, 104, 156, 12, True),
    "knobs_lit": (40, 116, 156, 12, True),
    # Buttons: normal, under the pointer, pressed (for the menu: current screen).
    "menu_button": (0, 128, 64, 16, False),
    "menu_button_hover": (0, 144, 64, 16, False),
    "menu_button_current": (0, 160, 64, 16, False),
    "stop_button": (112, 128, 16, 16, False),
    "stop_button_hover": (112, 144, 16, 16, False),
    "stop_button_pressed": (112, 160, 16, 16, False),
    "play_button": (128, 128, 24, 16, False),
    "play_button_hover": (128, 144, 24, 16, False),
    "play_button_pressed": (128, 160, 24, 16, False),
    # Mode lamps, on above off.
    "gm_lamp_on": (200, 128, 32, 24, False),
    "gm_lamp_off": (200, 152, 32, 24, False),
    "gs_lamp_on": (232, 128, 32, 24, False),
    "gs_lamp_off": (232, 152, 32, 24, False),
    "xg_lamp_on": (264, 128, 32, 24, False),
    "xg_lamp_off": (264, 152, 32, 24, False),
}

# Key pictures per keyboard, (offset in the octave, width) for C, C#, ... B;
# the pictures lie side by side in the sheet in that order. black_rows: how
# far down the black keys reach.
KEYBOARDS = {
    "small": dict(octave="small_octave", pressed="small_keys_pressed", lit="small_keys_lit", black_rows=12,
                  keys=[(0, 6), (3, 4), (6, 6), (11, 4), (12, 6), (18, 6), (21, 4), (24, 6), (28, 4), (30, 6),
                        (35, 4), (36, 6)]),
    "large": dict(octave="large_octave", pressed="large_keys_pressed", lit="large_keys_lit", black_rows=12,
                  keys=[(0, 12), (7, 7), (12, 12), (21, 7), (24, 11), (35, 13), (42, 7), (48, 12), (56, 7),
                        (60, 12), (70, 7), (72, 12)]),
    "flow7": dict(octave="flow7_octave", pressed="flow7_keys_pressed", lit=None, black_rows=20,
                  keys=[(0, 12), (7, 7), (12, 12), (21, 7), (24, 12), (36, 12), (42, 7), (48, 12), (56, 7),
                        (60, 12), (70, 7), (72, 12)]),
    "flow12": dict(octave="flow12_octave", pressed="flow12_keys_pressed", lit=None, black_rows=20,
                   keys=[(0, 12), (7, 7), (12, 12), (21, 7), (24, 11), (35, 13), (42, 7), (48, 12), (56, 7),
                         (60, 12), (70, 7), (72, 12)]),
}
BLACK_KEYS = {1, 3, 6, 8, 10}

# Label images: what each says, side by side from x = 0 at its width. The
# player draws them over panel title bars: group 1 names the song texts,
# group 2 the knobs (and the tempo panel), group 3 the clock panels.
LABELS = {
    "labels_1": [("TITLE", 17), ("NAME", 17), ("SEQUENCE", 31), ("COMMENT", 31), ("COPYRIGHT", 33),
                 ("LYRIC", 17), ("SONG TEXT", 33)],
    "labels_2": [("MUTE LV", 27), ("TEMPO", 21), ("TRANS", 19), ("SOUND", 19), ("VIEW", 15), ("SPEED", 19)],
    "labels_3": [("TIME", 15), ("BAR", 11), ("BEAT", 14), ("TICK", 13), ("SONG POS", 29), ("TIME SIG", 31)],
}


def rgb(r, g, b):
    """An RGB555 pixel from five-bit channels."""
    return (r << 10) | (g << 5) | b


def channels(c):
    return (c >> 10) & 31, (c >> 5) & 31, c & 31


def mix(a, b, t):
    """a toward b by t (0-1), rounded per channel."""
    return rgb(*(round(x + (y - x) * t) for x, y in zip(channels(a), channels(b))))


def shade(c, delta):
    """c with delta added to every channel, kept within 1-31."""
    return rgb(*(min(31, max(1, x + delta)) for x in channels(c)))


CLEAR = 0x0000  # the transparent key

# The panel theme: a cool dark grey-blue with a lighter bevel and amber
# accents for whatever is active.
NEAR_BLACK = rgb(1, 1, 1)
PANEL_HIGHLIGHT = rgb(12, 13, 16)  # title-bar top row and left edge
PANEL_BODY = rgb(5, 5, 7)
PANEL_EDGE = rgb(2, 2, 3)  # right and bottom edges
PANEL_TITLE_ROWS = [PANEL_HIGHLIGHT, rgb(9, 10, 12), rgb(8, 9, 11), rgb(7, 8, 10), rgb(7, 7, 9), rgb(6, 7, 9),
                    rgb(6, 6, 8), PANEL_BODY]
LABEL_INK = rgb(27, 20, 9)  # muted amber on the title bars
AMBER = rgb(31, 21, 6)
AMBER_LIGHT = rgb(31, 27, 14)
AMBER_DARK = rgb(18, 10, 2)
BUTTON_FACE = rgb(19, 20, 23)  # light enough for the near-black button texts
BUTTON_FACE_HOVER = rgb(24, 25, 28)

# Keys: soft ivory, near-black black keys; pressed keys orange, the strike
# flash a pale yellow that fades into it.
IVORY = rgb(24, 24, 22)
IVORY_LIP = rgb(28, 28, 26)
KEY_GAP = rgb(11, 11, 12)
KEY_SHADOW = rgb(13, 13, 13)
KEY_BED = rgb(2, 2, 3)
EBONY = rgb(3, 3, 4)
EBONY_FRONT = rgb(8, 8, 10)
EBONY_SHINE = rgb(6, 6, 8)
PRESSED_WHITE = rgb(30, 17, 5)
PRESSED_WHITE_LIP = rgb(31, 22, 9)
PRESSED_BLACK = rgb(21, 9, 2)
PRESSED_BLACK_FRONT = rgb(26, 13, 3)
LIT_WHITE = rgb(31, 30, 22)
LIT_BLACK = rgb(31, 26, 14)

# Drums, in lane-colour order: cymbals, snare, bass drum, three toms.
DRUM_HUES = [rgb(30, 24, 8), rgb(22, 24, 28), rgb(29, 9, 7), rgb(8, 26, 20), rgb(8, 20, 28), rgb(16, 12, 29)]


class Sheet:
    """The whole image as RGB555 pixels, drawn one named picture at a time."""

    def __init__(self):
        self.pixels = [[CLEAR] * SHEET_WIDTH for _ in range(SHEET_HEIGHT)]
        owner = [[None] * SHEET_WIDTH for _ in range(SHEET_HEIGHT)]
        for name, (x, y, w, h, _) in SHEET_MAP.items():
            if x < 0 or y < 0 or x + w > SHEET_WIDTH or y + h > SHEET_HEIGHT:
                raise ValueError(f"{name} lies outside the sheet")
            for yy in range(y, y + h):
                for xx in range(x, x + w):
                    if owner[yy][xx] is not None:
                        raise ValueError(f"{name} overlaps {owner[yy][xx]} at {xx}, {yy}")
                    owner[yy][xx] = name

    def picture(self, name):
        return Picture(self, name)

    def check(self):
        """Every picture drawn; opaque ones free of the key."""
        for name, (x, y, w, h, keyed) in SHEET_MAP.items():
            block = [self.pixels[yy][x:x + w] for yy in range(y, y + h)]
            if all(p == CLEAR for row in block for p in row):
                raise ValueError(f"{name} is empty")
            if not keyed and any(p == CLEAR for row in block for p in row):
                raise ValueError(f"{name} is copied as it is but holds the transparent key")


class Picture:
    """One rectangle of the sheet, in its own coordinates."""

    def __init__(self, sheet, name):
        self.sheet = sheet
        self.name = name
        self.x, self.y, self.width, self.height, self.keyed = SHEET_MAP[name]

    def set(self, x, y, colour):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError(f"{self.name}: ({x}, {y}) lies outside it")
        self.sheet.pixels[self.y + y][self.x + x] = colour

    def fill(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.set(xx, yy, colour)

    def blit(self, x, y, rows, palette):
        """rows of characters; palette maps each to a colour ('.' and absent: left alone)."""
        for yy, row in enumerate(rows):
            for xx, ch in enumerate(row):
                if ch in palette:
                    self.set(x + xx, y + yy, palette[ch])


def draw_panel_colours(sheet):
    strip = sheet.picture("panel_strip")
    for r, colour in enumerate(PANEL_TITLE_ROWS):
        strip.set(0, r, colour)
    sheet.picture("panel_edge").set(0, 0, PANEL_EDGE)


def draw_scroll_bar(sheet):
    # Rows top to bottom. The track is sunk (dark top, light bottom), the
    # thumb raised; rows 0 and 7 are also the left and right end lines.
    columns = {
        "scroll_track": [rgb(1, 1, 2), rgb(2, 2, 3), rgb(3, 3, 4), rgb(3, 3, 4), rgb(3, 3, 4), rgb(3, 3, 4),
                         rgb(4, 4, 5), rgb(9, 10, 12)],
        "scroll_thumb": [rgb(20, 21, 24), rgb(16, 17, 20), rgb(14, 15, 18), rgb(13, 14, 17), rgb(12, 13, 16),
                         rgb(11, 12, 15), rgb(9, 10, 12), rgb(4, 4, 6)],
        "scroll_thumb_active": [AMBER_LIGHT, rgb(31, 24, 9), AMBER, rgb(29, 19, 5), rgb(27, 17, 4),
                                rgb(25, 15, 3), rgb(22, 12, 2), rgb(12, 6, 1)],
    }
    for name, colours in columns.items():
        column = sheet.picture(name)
        for r, colour in enumerate(colours):
            column.set(0, r, colour)


def draw_ramps(sheet):
    # Level bars: deep green through green and yellow to amber (no red: a
    # full volume or expression is normal, not an alarm).
    level_stops = [(0, rgb(2, 9, 4)), (5, rgb(6, 22, 6)), (10, rgb(22, 29, 6)), (15, rgb(31, 23, 5))]
    # Centred bars (pan, pitch bend): cyan at the low end, pale at the centre
    # (value 64 gives colour 7), orange at the high end.
    centre_stops = [(0, rgb(4, 18, 31)), (7, rgb(22, 24, 26)), (8, rgb(24, 24, 24)), (15, rgb(31, 14, 3))]
    for name, stops in (("level_ramp", level_stops), ("centre_ramp", centre_stops)):
        ramp = sheet.picture(name)
        for i in range(16):
            (i0, c0), (i1, c1) = next((a, b) for a, b in zip(stops, stops[1:]) if a[0] <= i <= b[0])
            ramp.set(i, 0, mix(c0, c1, (i - i0) / (i1 - i0)))


def key_at(keyboard, x, y):
    """Pitch class (0-11) of the key that shows at (x, y) of the octave."""
    if y < keyboard["black_rows"]:
        for pc in BLACK_KEYS:
            offset, width = keyboard["keys"][pc]
            if offset <= x < offset + width:
                return pc
    for pc, (offset, width) in enumerate(keyboard["keys"]):
        if pc not in BLACK_KEYS and offset <= x < offset + width:
            return pc
    raise ValueError(f"no key at {x}, {y}")


def key_pixel(keyboard, x, y, height, state):
    """Colour of the octave at (x, y) for a key in state (None: up,
    "pressed", "lit"), or CLEAR where the key does not show (its lines and
    the parts of it that other keys cover)."""
    pc = key_at(keyboard, x, y)
    offset, width = keyboard["keys"][pc]
    black_rows = keyboard["black_rows"]
    if height == 20 and y == 0:  # the channel views' keyboard rows stand on a dark bed line
        return KEY_BED if state is None else CLEAR
    if pc in BLACK_KEYS:
        front = y >= black_rows - 2
        if state == "pressed":
            return PRESSED_BLACK_FRONT if front else PRESSED_BLACK
        if state == "lit":
            return LIT_BLACK
        if front:
            return EBONY_FRONT
        return EBONY_SHINE if x == offset + 1 else EBONY
    # White keys: a gap line on the right and a shadow row at the bottom,
    # which stay when the key goes down, and a lighter front lip.
    gap = x == offset + width - 1
    if gap or y == height - 1:
        if state is not None:
            return CLEAR
        return KEY_GAP if gap else KEY_SHADOW
    lip = y >= height - 3
    if state == "pressed":
        return PRESSED_WHITE_LIP if lip else PRESSED_WHITE
    if state == "lit":
        return LIT_WHITE
    return IVORY_LIP if lip else IVORY


def draw_keyboards(sheet):
    for keyboard in KEYBOARDS.values():
        octave = sheet.picture(keyboard["octave"])
        for y in range(octave.height):
            for x in range(octave.width):
                octave.set(x, y, key_pixel(keyboard, x, y, octave.height, None))
        for state in ("pressed", "lit"):
            if keyboard[state] is None:
                continue
            keys = sheet.picture(keyboard[state])
            left = 0
            for pc, (offset, width) in enumerate(keyboard["keys"]):
                for y in range(keys.height):
                    for x in range(width):
                        shown = key_at(keyboard, offset + x, y) == pc
                        colour = key_pixel(keyboard, offset + x, y, keys.height, state) if shown else CLEAR
                        keys.set(left + x, y, colour)
                left += width
            if left != keys.width:
                raise ValueError(f"{keys.name}: key widths add up to {left}")


def draw_falling_notes(sheet):
    # A 4-row bar with a light top, a dark bottom and darker ends, so that
    # neighbouring lanes' notes stay apart. White-key notes are light orange,
    # black-key notes a deeper orange.
    for name in ("flow7_notes", "flow12_notes"):
        notes = sheet.picture(name)
        for top, body in ((0, rgb(31, 20, 7)), (4, rgb(23, 11, 3))):
            rows = [shade(body, 5), body, body, shade(body, -9)]
            for y, colour in enumerate(rows):
                for x in range(notes.width):
                    end = x in (0, notes.width - 1)
                    notes.set(x, top + y, shade(colour, -5) if end else colour)


def draw_glow(sheet):
    # Added to what lies beneath, at levels up to 16 of 32. Rows 0-31 rise
    # from a key or drum (brightest at row 31) and fade upwards; rows 32-63
    # fall over the drum kit. Every column is the same, so any width cut
    # from the left looks alike.
    glow = sheet.picture("glow")
    warm = (31, 22, 8)
    for y in range(glow.height):
        t = (y + 1) / 32 if y < 32 else (64 - y) / 32
        strength = t ** 1.3
        colour = rgb(*(int(c * strength) for c in warm))
        glow.fill(0, y, glow.width, 1, colour)


def draw_flow_colours(sheet):
    colours = {
        "flow_lane_a": [rgb(2, 3, 5)],  # lanes of C to E
        "flow_lane_b": [rgb(4, 5, 7)],  # lanes of F to B
        "flow_tick": [rgb(6, 7, 9)],  # lane boundaries and beat lines
        "flow_octave": [rgb(10, 11, 14)],  # octave boundaries and bar lines
        "flow_separators": [rgb(14, 15, 18), rgb(8, 8, 10), NEAR_BLACK],  # above the keyboard, top to bottom
    }
    for name, row in colours.items():
        picture = sheet.picture(name)
        for x, colour in enumerate(row):
            picture.set(x, 0, colour)


# Where the lanes start in the kit picture: crash, hi-hat, snare, bass drum,
# high, low and floor tom, ride.
DRUM_LANE_LEFTS = [0, 32, 56, 80, 112, 136, 160, 184]


def draw_drum_notes(sheet):
    # Each lane's falling note is a bar in its drum's colour in the kit; the
    # lane colours are the same hues deep in shadow.
    notes = ["drum_note_crash", "drum_note_hihat", "drum_note_snare", "drum_note_bass", "drum_note_high_tom",
             "drum_note_low_tom", "drum_note_floor_tom"]
    hues = [DRUM_HUES[0], shade(DRUM_HUES[0], -3), DRUM_HUES[1], DRUM_HUES[2], DRUM_HUES[3], DRUM_HUES[4],
            DRUM_HUES[5]]
    for name, hue in zip(notes, hues):
        note = sheet.picture(name)
        rows = [shade(hue, 4), hue, hue, shade(hue, -10)]
        for y, colour in enumerate(rows):
            for x in range(note.width):
                note.set(x, y, shade(colour, -6) if x in (0, note.width - 1) else colour)
    lanes = sheet.picture("drum_lane_colours")
    for i, hue in enumerate(DRUM_HUES):
        lanes.set(i, 0, mix(PANEL_EDGE, hue, 0.11))


def draw_drum_kit(sheet):
    # A front view of the kit on a dark stage, one instrument in each lane in
    # the lane's colour; the floor is row 30.
    kit = sheet.picture("drum_kit")
    for y in range(kit.height):
        kit.fill(0, y, kit.width, 1, mix(rgb(2, 2, 3), rgb(6, 6, 8), y / 31))
    for left in DRUM_LANE_LEFTS[1:]:
        kit.fill(left, 0, 1, 30, rgb(6, 6, 8))
    chrome, chrome_dark = rgb(20, 21, 23), rgb(10, 10, 12)
    head, head_shade = rgb(27, 27, 26), rgb(19, 19, 19)

    def stand(x, top):
        kit.fill(x, top, 1, 30 - top, chrome)
        kit.fill(x - 4, 30, 9, 1, chrome_dark)
        kit.fill(x - 2, 29, 5, 1, chrome_dark)

    def cymbal(cx, y, half, hue):
        # A bronze disc seen nearly edge-on, light on top, with its bell.
        kit.fill(cx - 1, y - 2, 3, 1, shade(hue, 3))
        kit.fill(cx - 3, y - 1, 7, 1, shade(hue, 1))
        kit.fill(cx - half + 3, y, 2 * half - 5, 1, shade(hue, 2))
        kit.fill(cx - half, y + 1, 2 * half + 1, 1, hue)
        kit.fill(cx - half + 2, y + 2, 2 * half - 3, 1, shade(hue, -10))

    def drum(cx, top, width, depth, hue):
        # A shell seen a little from above: the head as a flat ellipse, the
        # hoop, the shell shaded as a cylinder with lugs, the bottom hoop.
        left = cx - width // 2
        kit.fill(left + 2, top, width - 4, 1, head)
        kit.fill(left, top + 1, width, 1, head_shade)
        kit.fill(left, top + 2, width, 1, chrome)
        for u in range(width):
            light = math.sin(math.pi * (u + 0.5) / width) - 0.35 * ((u + 0.5) / width)
            colour = mix(shade(hue, -14), shade(hue, 3), max(0.0, light))
            kit.fill(left + u, top + 3, 1, depth - 4, colour)
        for u in range(2, width - 1, 5):
            kit.fill(left + u, top + 4, 1, max(1, depth - 6), chrome)
        kit.fill(left, top + depth - 1, width, 1, chrome_dark)

    gold = DRUM_HUES[0]
    stand(16, 8)
    cymbal(16, 7, 13, gold)
    stand(44, 12)
    cymbal(44, 9, 10, shade(gold, -2))
    cymbal(44, 12, 10, shade(gold, -4))
    stand(68, 21)
    drum(68, 13, 20, 9, DRUM_HUES[1])
    # The kick from the front: hoop, a ring of shell, the resonant head.
    cx, cy, r = 95.5, 16.5, 13.8
    for y in range(kit.height):
        for x in range(80, 112):
            d = math.hypot(x + 0.5 - cx - 0.5, y + 0.5 - cy - 0.5)
            if d > r:
                continue
            if d > r - 1.2:
                colour = chrome if y < cy else chrome_dark
            elif d > r - 2.6:
                colour = DRUM_HUES[2]
            else:
                glare = max(0.0, 1 - math.hypot(x - cx + 5, y - cy + 5) / 8)
                colour = mix(mix(rgb(3, 2, 2), DRUM_HUES[2], 0.35), rgb(24, 16, 15), 0.3 * glare)
            kit.set(x, y, colour)
    for i in range(8):  # tension lugs round the hoop
        angle = 2 * math.pi * (i + 0.5) / 8
        kit.set(int(cx + (r - 1.9) * math.sin(angle)), int(cy - (r - 1.9) * math.cos(angle)), chrome)
    for x in (84, 107):
        kit.fill(x, 27, 1, 4, chrome_dark)
    drum(124, 7, 16, 10, DRUM_HUES[3])
    kit.fill(124, 17, 1, 13, chrome_dark)
    drum(148, 8, 18, 12, DRUM_HUES[4])
    kit.fill(148, 20, 1, 10, chrome_dark)
    drum(172, 9, 22, 17, DRUM_HUES[5])
    for x in (162, 182):
        kit.fill(x, 26, 1, 5, chrome_dark)
    stand(200, 10)
    cymbal(200, 9, 14, shade(gold, -2))


# The tiny font of the labels: 5 rows; glyphs one to five columns wide,
# one blank column between glyphs (none for the pairs in KERNING).
LABEL_GLYPHS = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."],
    "G": [".##", "#..", "#.#", "#.#", ".##"],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["#", "#", "#", "#", "#"],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#"],
    "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "Q": [".#.", "#.#", "#.#", "##.", ".##"],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    ".": [".", ".", ".", ".", "#"],
    " ": [".", ".", ".", ".", "."],
}
# A's right leg and T's bar leave room for each other.
KERNING = {"AT"}


def label_rows(text):
    """text set in the label font: five strings of '#' and '.'."""
    rows = [""] * 5
    for i, ch in enumerate(text):
        if i > 0 and text[i - 1:i + 1] not in KERNING:
            rows = [row + "." for row in rows]
        rows = [row + part for row, part in zip(rows, LABEL_GLYPHS[ch])]
    return rows


def draw_labels(sheet):
    # Each label's text starts at its left edge; a text narrower than the
    # label leaves clear columns on the right.
    for name, labels in LABELS.items():
        group = sheet.picture(name)
        left = 0
        for text, width in labels:
            rows = label_rows(text)
            if len(rows[0]) > width:
                raise ValueError(f"label {text!r} is {len(rows[0])} wide, more than {width}")
            group.blit(left, 0, rows, {"#": LABEL_INK})
            left += width
        if left != group.width:
            raise ValueError(f"{name}: label widths add up to {left}")


# The product's name, drawn large: two-pixel stems, x-height 8 (rows 4-11)
# with ascender (rows 0-3) and descender (rows 12-15); two blank columns
# between letters.
LOGO_GLYPHS = {
    "q": ["........"] * 4 + [".#######", "##....##", "##....##", "##....##", "##....##", "##....##", "##...###",
                             ".###.###", "......##", "......##", "......##", "......##"],
    "u": ["........"] * 4 + ["##....##", "##....##", "##....##", "##....##", "##....##", "##....##", "##...###",
                             ".###.###"] + ["........"] * 4,
    "m": ["............"] * 4 + ["##.###.###..", "###..###..#.", "##...##...##", "##...##...##", "##...##...##",
                                 "##...##...##", "##...##...##", "##...##...##"] + ["............"] * 4,
    "b": ["##......"] * 4 + ["##.####.", "###...##", "##....##", "##....##", "##....##", "##....##", "###...##",
                             "##.####."] + ["........"] * 4,
    "r": [".......", ".......", ".......", ".......", "##.####", "###...#", "##.....", "##.....", "##.....",
          "##.....", "##.....", "##....."] + ["......."] * 4,
    "a": ["........"] * 4 + [".######.", "......##", "......##", ".#######", "##....##", "##....##", "##...###",
                             ".###.###"] + ["........"] * 4,
}


def logo_rows(text):
    rows = [""] * 16
    for i, ch in enumerate(text):
        rows = [row + (".." if i else "") + part for row, part in zip(rows, LOGO_GLYPHS[ch])]
    return rows


def draw_title(sheet):
    # A panel of its own: the logo in an amber gradient with a dark drop
    # shadow, an FM waveform, and the player's name and version.
    title = sheet.picture("title")
    for y in range(title.height):
        title.fill(0, y, title.width, 1, PANEL_TITLE_ROWS[y] if y < 8 else PANEL_BODY)
    logo = logo_rows("qumbra")
    left, top = 7, 2
    # A carrier bent by a slower modulator, fading in and out.
    wave_left, wave_right = left + len(logo[0]) + 8, 152
    last = None
    for x in range(wave_left, wave_right):
        phase = (x - wave_left) / (wave_right - wave_left)
        y = round(10 + 4 * math.sin(2 * math.pi * 4 * phase + 1.8 * math.sin(2 * math.pi * phase)))
        colour = mix(PANEL_BODY, rgb(8, 22, 24), 0.6 * math.sin(math.pi * phase) ** 0.5)
        low, high = (y, y) if last is None else (min(y, last + 1), max(y, last - 1))
        title.fill(x, low, 1, high - low + 1, colour)  # steep parts joined column to column
        last = y
    shadow = rgb(1, 1, 2)
    for y, row in enumerate(logo):
        for x, ch in enumerate(row):
            if ch == "#":
                title.set(left + x + 1, top + y + 1, shadow)
    for y, row in enumerate(logo):
        ink = mix(AMBER_LIGHT, rgb(30, 14, 2), y / (len(logo) - 1))
        for x, ch in enumerate(row):
            if ch == "#":
                title.set(left + x, top + y, ink)
    # The caption sits on the logo's base line (row 11).
    caption = label_rows("QUMPLAY 0.70")
    title.blit(title.width - len(caption[0]) - 7, top + 11 - 4, caption, {"#": rgb(19, 20, 24)})
    title.fill(0, 0, 1, title.height, PANEL_HIGHLIGHT)
    title.fill(title.width - 1, 0, 1, title.height, PANEL_EDGE)
    title.fill(0, title.height - 1, title.width, 1, PANEL_EDGE)


POINTER = [
    "o...........",
    "oo..........",
    "o#o.........",
    "o##o........",
    "o###o.......",
    "o####o......",
    "o#####o.....",
    "o######o....",
    "o#######o...",
    "o########o..",
    "o#########o.",
    "o######oooo.",
    "o###o##o....",
    "o##o.o##o...",
    "o#o..o##o...",
    "oo....o##o..",
    "o.....o##o..",
    ".......oo...",
]


def draw_pointer(sheet):
    # The arrow, hot spot at its tip (0, 0); drawn two-thirds blended, so a
    # white fill and a near-black outline keep it visible on any view.
    pointer = sheet.picture("pointer")
    pointer.blit(0, 0, POINTER, {"o": rgb(2, 2, 3), "#": rgb(31, 31, 31)})
    pointer.set(1, 2, rgb(31, 31, 31))


def draw_lamps(sheet):
    # Round 5 x 5 LEDs, hot spot in the middle: green when on, a dim socket
    # when off.
    shape = [".ooo.", "ooooo", "ooooo", "ooooo", ".ooo."]
    for name, rim, body, shine in (("lamp_on", rgb(6, 20, 6), rgb(10, 31, 10), rgb(26, 31, 24)),
                                   ("lamp_off", rgb(2, 3, 2), rgb(5, 8, 5), rgb(8, 11, 8))):
        lamp = sheet.picture(name)
        lamp.blit(0, 0, shape, {"o": rim})
        lamp.fill(1, 1, 3, 3, body)
        lamp.set(1, 1, shine)


KNOB_START_DEGREES = 210  # 7 o'clock, clockwise from 12 o'clock
KNOB_STEP_DEGREES = 25  # 12 steps over 300 degrees to 5 o'clock


def draw_knobs(sheet):
    # A dark cap lit from the top left in a round rim, with a pointer from
    # the middle to the edge, rendered four by four samples a pixel.
    for name, lit in (("knobs", False), ("knobs_lit", True)):
        strip = sheet.picture(name)
        rim = AMBER_DARK if lit else rgb(2, 2, 3)
        pointer_ink = AMBER_LIGHT if lit else rgb(28, 28, 28)
        cap_light = rgb(16, 17, 20) if lit else rgb(13, 14, 17)
        cap_dark = rgb(6, 6, 8) if lit else rgb(5, 5, 7)
        for k in range(13):
            angle = math.radians(KNOB_START_DEGREES + KNOB_STEP_DEGREES * k)
            dx, dy = math.sin(angle), -math.cos(angle)
            for y in range(12):
                for x in range(12):
                    inside = hits = 0
                    for sy in range(4):
                        for sx in range(4):
                            px = x + (sx + 0.5) / 4 - 6
                            py = y + (sy + 0.5) / 4 - 6
                            if math.hypot(px, py) > 5.9:
                                continue
                            inside += 1
                            along = px * dx + py * dy
                            across = abs(px * dy - py * dx)
                            hits += 0.8 <= along <= 5.4 and across <= 0.85
                    if inside < 8:
                        continue
                    r = math.hypot(x + 0.5 - 6, y + 0.5 - 6)
                    if r > 4.6:
                        colour = rim
                    else:
                        colour = mix(cap_light, cap_dark, min(1, max(0, (x + y - 3) / 16)))
                    colour = mix(colour, pointer_ink, hits / 16)
                    strip.set(12 * k + x, y, colour)


def draw_button(picture, face, pressed):
    """A bevelled button over the whole picture: raised, or sunk when pressed."""
    w, h = picture.width, picture.height
    for y in range(h):
        picture.fill(0, y, w, 1, mix(shade(face, 2), shade(face, -3), y / (h - 1)))
    light, dark = shade(face, 7), rgb(2, 2, 3)
    mid = shade(face, -7)
    if pressed:
        light, dark = dark, light
        mid = shade(face, 4)
    picture.fill(0, 0, w, 1, light)
    picture.fill(0, 0, 1, h, light)
    picture.fill(0, h - 1, w, 1, dark)
    picture.fill(w - 1, 0, 1, h, dark)
    if pressed:
        picture.fill(1, 1, w - 2, 1, shade(face, -8))
        picture.fill(1, 1, 1, h - 2, shade(face, -8))
    else:
        picture.fill(1, h - 2, w - 2, 1, mid)
        picture.fill(w - 2, 1, 1, h - 2, mid)


STOP_ICON = ["#######"] * 7
PLAY_ICON = [  # play and pause in one: the button does both
    "#.......##..##",
    "##......##..##",
    "###.....##..##",
    "####....##..##",
    "#####...##..##",
    "####....##..##",
    "###.....##..##",
    "##......##..##",
    "#.......##..##",
]


def draw_buttons(sheet):
    # The menu text and the icons are near-black on a light face; the
    # current screen and a pressed button turn amber.
    faces = [("", BUTTON_FACE, False), ("_hover", BUTTON_FACE_HOVER, False), ("_pressed", AMBER, True)]
    for suffix, face, pressed in faces:
        menu = sheet.picture("menu_button" + ("_current" if pressed else suffix))
        draw_button(menu, face, pressed)
        shift = 1 if pressed else 0  # a pressed icon moves down and right with its face
        stop = sheet.picture("stop_button" + suffix)
        draw_button(stop, face, pressed)
        stop.blit(4 + shift, 4 + shift, STOP_ICON, {"#": rgb(2, 2, 3)})
        play = sheet.picture("play_button" + suffix)
        draw_button(play, face, pressed)
        play.blit(5 + shift, 3 + shift, PLAY_ICON, {"#": rgb(2, 2, 3)})


MODE_GLYPHS = {
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
}


def draw_mode_lamps(sheet):
    # Each lamp is a small panel of its own (they sit side by side with no
    # panel under them) with a window whose letters light up.
    hues = {"gm": rgb(12, 31, 12), "gs": rgb(31, 22, 6), "xg": rgb(10, 24, 31)}
    for mode, hue in hues.items():
        for state in ("on", "off"):
            lamp = sheet.picture(f"{mode}_lamp_{state}")
            for y in range(lamp.height):
                lamp.fill(0, y, lamp.width, 1, PANEL_TITLE_ROWS[y] if y < 8 else PANEL_BODY)
            lamp.fill(0, 0, 1, lamp.height, PANEL_HIGHLIGHT)
            lamp.fill(lamp.width - 1, 0, 1, lamp.height, PANEL_EDGE)
            lamp.fill(0, lamp.height - 1, lamp.width, 1, PANEL_EDGE)
            # The window, sunk: dark top and left, light bottom and right.
            wx, wy, ww, wh = 4, 5, 24, 14
            back = mix(NEAR_BLACK, hue, 0.22) if state == "on" else rgb(3, 3, 4)
            lamp.fill(wx, wy, ww, wh, back)
            lamp.fill(wx - 1, wy - 1, ww + 2, 1, NEAR_BLACK)
            lamp.fill(wx - 1, wy - 1, 1, wh + 2, NEAR_BLACK)
            lamp.fill(wx - 1, wy + wh, ww + 2, 1, PANEL_HIGHLIGHT)
            lamp.fill(wx + ww, wy - 1, 1, wh + 2, PANEL_HIGHLIGHT)
            ink = hue if state == "on" else rgb(8, 8, 10)
            letters = mode.upper()
            x = wx + (ww - 11) // 2
            for ch in letters:
                if state == "on":  # a soft halo around lit letters
                    halo = mix(back, hue, 0.35)
                    for dy in (-1, 0, 1):
                        for dx in (-1, 0, 1):
                            lamp.blit(x + dx, wy + 4 + dy, MODE_GLYPHS[ch], {"#": halo})
                x += 6
            x = wx + (ww - 11) // 2
            for ch in letters:
                lamp.blit(x, wy + 4, MODE_GLYPHS[ch], {"#": ink})
                x += 6
            if state == "on":
                lamp.fill(wx, wy, ww, 1, mix(back, hue, 0.15))


def draw_sheet():
    sheet = Sheet()
    draw_panel_colours(sheet)
    draw_scroll_bar(sheet)
    draw_ramps(sheet)
    draw_keyboards(sheet)
    draw_falling_notes(sheet)
    draw_glow(sheet)
    draw_flow_colours(sheet)
    draw_drum_notes(sheet)
    draw_drum_kit(sheet)
    draw_title(sheet)
    draw_labels(sheet)
    draw_pointer(sheet)
    draw_lamps(sheet)
    draw_knobs(sheet)
    draw_buttons(sheet)
    draw_mode_lamps(sheet)
    sheet.check()
    return sheet


def bmp_bytes(pixels):
    """24-bit BMP with a 40-byte header, rows bottom-up padded to 4 bytes;
    each five-bit channel c is written as 8 c."""
    height = len(pixels)
    width = len(pixels[0])
    stride = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for c in row:
            r, g, b = channels(c)
            line += bytes((b * 8, g * 8, r * 8))
        data += line.ljust(stride, b"\x00")
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return file_header + info_header + bytes(data)


def main(argv):
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description="Writes the player's sprite sheet bmp.dat.")
    parser.add_argument("--out", default=os.path.join(repo, "data"), help="folder for bmp.dat")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "bmp.dat"), "wb") as f:
        f.write(bmp_bytes(draw_sheet().pixels))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
