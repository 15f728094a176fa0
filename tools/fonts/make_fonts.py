#!/usr/bin/env python3
"""Draws the two bitmap fonts from the glyphs below and writes them as
24-bit BMP files: fnm.dat (6 x 8 cells, "!" to "~") and fsm.dat (4 x 6 cells,
"+" to "9"), ten cells to a row, white glyphs on black.

    make_fonts.py [--out DIR] [--preview DIR]

--out defaults to the repository's data folder; --preview also writes each
sheet as a PNG enlarged four times with the cell grid in grey, for editing.
Standard library only, and the output is the same bytes on every run: the
committed files are checked against it.
"""

import argparse
import os
import struct
import sys
import zlib

# Each group: a line naming its characters, then one line per pixel row with
# the glyphs side by side. "#" is ink, "." is background. Glyphs narrower
# than the cell get blank columns on the right (the gap between letters).
# Capitals and digits stand on row 6; row 7 is for descenders.
FNM_GLYPHS = r"""
!      "      #      $      %      &      '      (
..#..  .#.#.  .#.#.  ..#..  ##...  .##..  ..#..  ...#.
..#..  .#.#.  .#.#.  .####  ##..#  #..#.  ..#..  ..#..
..#..  .....  #####  #.#..  ...#.  #.#..  .....  .#...
..#..  .....  .#.#.  .###.  ..#..  .#...  .....  .#...
..#..  .....  #####  ..#.#  .#...  #.#.#  .....  .#...
.....  .....  .#.#.  ####.  #..##  #..#.  .....  ..#..
..#..  .....  .#.#.  ..#..  ...##  .##.#  .....  ...#.
.....  .....  .....  .....  .....  .....  .....  .....

)      *      +      ,      -      .      /      0
.#...  .....  .....  .....  .....  .....  .....  .###.
..#..  ..#..  ..#..  .....  .....  .....  ....#  #...#
...#.  #.#.#  ..#..  .....  .....  .....  ...#.  #..##
...#.  .###.  #####  .....  #####  .....  ..#..  #.#.#
...#.  #.#.#  ..#..  .....  .....  .....  .#...  ##..#
..#..  ..#..  ..#..  .##..  .....  .##..  #....  #...#
.#...  .....  .....  ..#..  .....  .##..  .....  .###.
.....  .....  .....  .#...  .....  .....  .....  .....

1      2      3      4      5      6      7      8
..#..  .###.  #####  ...#.  #####  ..##.  #####  .###.
.##..  #...#  ...#.  ..##.  #....  .#...  ....#  #...#
..#..  ....#  ..#..  .#.#.  ####.  #....  ...#.  #...#
..#..  ...#.  ...#.  #..#.  ....#  ####.  ..#..  .###.
..#..  ..#..  ....#  #####  ....#  #...#  .#...  #...#
..#..  .#...  #...#  ...#.  #...#  #...#  .#...  #...#
.###.  #####  .###.  ...#.  .###.  .###.  .#...  .###.
.....  .....  .....  .....  .....  .....  .....  .....

9      :      ;      <      =      >      ?      @
.###.  .....  .....  ...#.  .....  .#...  .###.  .###.
#...#  .##..  .##..  ..#..  .....  ..#..  #...#  #...#
#...#  .##..  .##..  .#...  #####  ...#.  ....#  ....#
.####  .....  .....  #....  .....  ....#  ...#.  .##.#
....#  .##..  .##..  .#...  #####  ...#.  ..#..  #.#.#
...#.  .##..  ..#..  ..#..  .....  ..#..  .....  #.#.#
.##..  .....  .#...  ...#.  .....  .#...  ..#..  .###.
.....  .....  .....  .....  .....  .....  .....  .....

A      B      C      D      E      F      G      H
.###.  ####.  .###.  ###..  #####  #####  .###.  #...#
#...#  #...#  #...#  #..#.  #....  #....  #...#  #...#
#...#  #...#  #....  #...#  #....  #....  #....  #...#
#####  ####.  #....  #...#  ####.  ####.  #.###  #####
#...#  #...#  #....  #...#  #....  #....  #...#  #...#
#...#  #...#  #...#  #..#.  #....  #....  #...#  #...#
#...#  ####.  .###.  ###..  #####  #....  .####  #...#
.....  .....  .....  .....  .....  .....  .....  .....

I      J      K      L      M      N      O      P
.###.  ..###  #...#  #....  #...#  #...#  .###.  ####.
..#..  ...#.  #..#.  #....  ##.##  #...#  #...#  #...#
..#..  ...#.  #.#..  #....  #.#.#  ##..#  #...#  #...#
..#..  ...#.  ##...  #....  #.#.#  #.#.#  #...#  ####.
..#..  ...#.  #.#..  #....  #...#  #..##  #...#  #....
..#..  #..#.  #..#.  #....  #...#  #...#  #...#  #....
.###.  .##..  #...#  #####  #...#  #...#  .###.  #....
.....  .....  .....  .....  .....  .....  .....  .....

Q      R      S      T      U      V      W      X
.###.  ####.  .####  #####  #...#  #...#  #...#  #...#
#...#  #...#  #....  ..#..  #...#  #...#  #...#  #...#
#...#  #...#  #....  ..#..  #...#  #...#  #...#  .#.#.
#...#  ####.  .###.  ..#..  #...#  #...#  #.#.#  ..#..
#.#.#  #.#..  ....#  ..#..  #...#  #...#  #.#.#  .#.#.
#..#.  #..#.  ....#  ..#..  #...#  .#.#.  #.#.#  #...#
.##.#  #...#  ####.  ..#..  .###.  ..#..  .#.#.  #...#
.....  .....  .....  .....  .....  .....  .....  .....

Y      Z      [      \      ]      ^      _      `
#...#  #####  .###.  .....  .###.  ..#..  .....  .#...
#...#  ....#  .#...  #....  ...#.  .#.#.  .....  ..#..
.#.#.  ...#.  .#...  .#...  ...#.  #...#  .....  .....
..#..  ..#..  .#...  ..#..  ...#.  .....  .....  .....
..#..  .#...  .#...  ...#.  ...#.  .....  .....  .....
..#..  #....  .#...  ....#  ...#.  .....  .....  .....
..#..  #####  .###.  .....  .###.  .....  .....  .....
.....  .....  .....  .....  .....  .....  #####  .....

a      b      c      d      e      f      g      h
.....  #....  .....  ....#  .....  ..##.  .....  #....
.....  #....  .....  ....#  .....  .#..#  .....  #....
.###.  #.##.  .###.  .##.#  .###.  .#...  .####  #.##.
....#  ##..#  #....  #..##  #...#  ###..  #...#  ##..#
.####  #...#  #....  #...#  #####  .#...  #...#  #...#
#...#  #...#  #...#  #...#  #....  .#...  .####  #...#
.####  ####.  .###.  .####  .###.  .#...  ....#  #...#
.....  .....  .....  .....  .....  .....  .###.  .....

i      j      k      l      m      n      o      p
..#..  ...#.  #....  .##..  .....  .....  .....  .....
.....  .....  #....  ..#..  .....  .....  .....  .....
.##..  ..##.  #..#.  ..#..  ##.#.  #.##.  .###.  ####.
..#..  ...#.  #.#..  ..#..  #.#.#  ##..#  #...#  #...#
..#..  ...#.  ##...  ..#..  #.#.#  #...#  #...#  #...#
..#..  ...#.  #.#..  ..#..  #...#  #...#  #...#  ####.
.###.  #..#.  #..#.  .###.  #...#  #...#  .###.  #....
.....  .##..  .....  .....  .....  .....  .....  #....

q      r      s      t      u      v      w      x
.....  .....  .....  .#...  .....  .....  .....  .....
.....  .....  .....  .#...  .....  .....  .....  .....
.####  #.##.  .####  ###..  #...#  #...#  #...#  #...#
#...#  ##..#  #....  .#...  #...#  #...#  #...#  .#.#.
#...#  #....  .###.  .#...  #...#  #...#  #.#.#  ..#..
.####  #....  ....#  .#..#  #..##  .#.#.  #.#.#  .#.#.
....#  #....  ####.  ..##.  .##.#  ..#..  .#.#.  #...#
....#  .....  .....  .....  .....  .....  .....  .....

y      z      {      |      }      ~
.....  .....  ...#.  ..#..  .#...  .....
.....  .....  ..#..  ..#..  ..#..  .....
#...#  #####  ..#..  ..#..  ..#..  .#...
#...#  ...#.  .#...  ..#..  ...#.  #.#.#
#...#  ..#..  ..#..  ..#..  ..#..  ...#.
.####  .#...  ..#..  ..#..  ..#..  .....
....#  #####  ...#.  ..#..  .#...  .....
.###.  .....  .....  .....  .....  .....
"""

# Digits and the signs around them, 3 x 5 on row 4; row 5 takes the comma.
FSM_GLYPHS = r"""
+    ,    -    .    /    0    1    2
...  ...  ...  ...  ..#  ###  .#.  ###
.#.  ...  ...  ...  ..#  #.#  ##.  ..#
###  ...  ###  ...  .#.  #.#  .#.  ###
.#.  ...  ...  ...  #..  #.#  .#.  #..
...  .#.  ...  .#.  #..  ###  ###  ###
...  #..  ...  ...  ...  ...  ...  ...

3    4    5    6    7    8    9
###  #.#  ###  ###  ###  ###  ###
..#  #.#  #..  #..  ..#  #.#  #.#
.##  ###  ###  ###  ..#  ###  ###
..#  ..#  ..#  #.#  ..#  #.#  ..#
###  ..#  ###  ###  ..#  ###  ###
...  ...  ...  ...  ...  ...  ...
"""


class FontSheet:
    def __init__(self, name, glyph_text, cell_w, cell_h, first, last, columns=10):
        self.name = name
        self.cell_w = cell_w
        self.cell_h = cell_h
        self.first = first
        self.last = last
        self.columns = columns
        self.glyphs = parse_glyphs(glyph_text, cell_w, cell_h)
        expected = {chr(c) for c in range(first, last + 1)}
        if set(self.glyphs) != expected:
            missing = "".join(sorted(expected - set(self.glyphs)))
            extra = "".join(sorted(set(self.glyphs) - expected))
            raise ValueError(f"{name}: missing {missing!r}, unexpected {extra!r}")

    def size(self):
        count = self.last - self.first + 1
        rows = (count + self.columns - 1) // self.columns
        return self.columns * self.cell_w, rows * self.cell_h

    def pixels(self):
        """Rows of 0/1, top row first."""
        width, height = self.size()
        image = [[0] * width for _ in range(height)]
        for code in range(self.first, self.last + 1):
            index = code - self.first
            left = index % self.columns * self.cell_w
            top = index // self.columns * self.cell_h
            for y, row in enumerate(self.glyphs[chr(code)]):
                for x, ink in enumerate(row):
                    image[top + y][left + x] = ink
        return image


def parse_glyphs(text, cell_w, cell_h):
    glyphs = {}
    groups = [g for g in text.strip("\n").split("\n\n") if g.strip()]
    for group in groups:
        lines = group.split("\n")
        names = lines[0].split()
        rows = [line.split() for line in lines[1:]]
        if len(rows) != cell_h:
            raise ValueError(f"group {' '.join(names)}: {len(rows)} rows, cells have {cell_h}")
        for r, row in enumerate(rows):
            if len(row) != len(names):
                raise ValueError(f"group {' '.join(names)}: row {r} has {len(row)} glyphs")
        for i, name in enumerate(names):
            if len(name) != 1 or name in glyphs:
                raise ValueError(f"bad or repeated glyph name {name!r}")
            glyph = []
            for row in rows:
                bits = row[i]
                if len(bits) > cell_w or set(bits) - set("#."):
                    raise ValueError(f"glyph {name!r}: bad row {bits!r}")
                glyph.append([1 if b == "#" else 0 for b in bits.ljust(cell_w, ".")])
            glyphs[name] = glyph
    return glyphs


def bmp_bytes(image):
    """24-bit BMP with a 40-byte header, rows bottom-up padded to 4 bytes."""
    height = len(image)
    width = len(image[0])
    stride = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(image):
        line = bytearray()
        for ink in row:
            line += b"\xff\xff\xff" if ink else b"\x00\x00\x00"
        data += line.ljust(stride, b"\x00")
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return file_header + info_header + bytes(data)


def png_bytes(image, scale, cell_w, cell_h):
    """The sheet enlarged, ink white, background black, cell borders grey."""
    height = len(image) * scale
    width = len(image[0]) * scale
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            ink = image[y // scale][x // scale]
            border = x % (cell_w * scale) == 0 or y % (cell_h * scale) == 0
            raw += b"\xff\xff\xff" if ink else (b"\x40\x40\x40" if border else b"\x00\x00\x00")

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


SHEETS = [
    FontSheet("fnm", FNM_GLYPHS, 6, 8, ord("!"), ord("~")),
    FontSheet("fsm", FSM_GLYPHS, 4, 6, ord("+"), ord("9")),
]


def main(argv):
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description="Writes the bitmap font files.")
    parser.add_argument("--out", default=os.path.join(repo, "data"), help="folder for fnm.dat and fsm.dat")
    parser.add_argument("--preview", help="folder for enlarged PNG views of the sheets")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for sheet in SHEETS:
        image = sheet.pixels()
        with open(os.path.join(args.out, sheet.name + ".dat"), "wb") as f:
            f.write(bmp_bytes(image))
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            with open(os.path.join(args.preview, sheet.name + ".png"), "wb") as f:
                f.write(png_bytes(image, 4, sheet.cell_w, sheet.cell_h))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
