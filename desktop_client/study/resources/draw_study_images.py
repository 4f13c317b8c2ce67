#!/usr/bin/env python3
"""Draws the study centre's simple built-in pictures (flat shapes, no artwork).

Run from this folder to redraw them; the PNG files are committed, so the
build does not need Python. Uses the canvas of the shell's drawing script.
"""
import argparse
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shell", "resources"))
from draw_images import Canvas  # noqa: E402

BLUE = (0x3a, 0x7f, 0xff, 255)
GREY = (0x66, 0x66, 0x66, 255)
RED = (0xf6, 0x51, 0x64, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def card_icon(path, kind, color):
    """18 x 15 icons of the card's hover buttons."""
    c = Canvas(18, 15)
    if kind == "sc":  # delete: a bin
        c.rect(3, 3, 15, 4, color)
        c.rect(7, 1, 11, 3, color)
        c.round_rect(4, 5, 14, 15, 1, color)
        c.rect(7, 7, 8, 13, WHITE)
        c.rect(10, 7, 11, 13, WHITE)
    elif kind == "yc":  # shown again: an open eye
        c.circle(9, 7.5, 7, color, ring=1.6)
        c.circle(9, 7.5, 2.5, color)
    elif kind == "yc1":  # hide: a crossed eye
        c.circle(9, 7.5, 7, color, ring=1.6)
        c.circle(9, 7.5, 2.5, color)
        c.line(2, 14, 16, 1, 1.6, color)
    elif kind == "zd":  # remove pin: a bar over a crossed arrow
        c.rect(2, 1, 16, 3, color)
        c.line(9, 4, 9, 14, 1.8, color)
        c.line(4, 13, 14, 5, 1.6, color)
    else:  # pin: a bar over an arrow
        c.rect(2, 1, 16, 3, color)
        c.line(9, 5, 9, 14, 1.8, color)
        c.line(5, 9, 9, 5, 1.8, color)
        c.line(9, 5, 13, 9, 1.8, color)
    c.save(path)


def gif(path, frames, w, h, palette, delay_cs=10):
    """An animated GIF of palette-index frames, LZW-coded without compression
    (a clear code before every run of literals keeps codes at 9 bits)."""
    def lzw(pixels):
        clear, end = 256, 257
        codes, run = [], 0
        for p in pixels:
            if run == 0:
                codes.append(clear)
            codes.append(p)
            run = (run + 1) % 254
        codes.append(end)
        bits, nbits, out = 0, 0, bytearray()
        for code in codes:
            bits |= code << nbits
            nbits += 9
            while nbits >= 8:
                out.append(bits & 0xff)
                bits >>= 8
                nbits -= 8
        if nbits:
            out.append(bits & 0xff)
        blocks = bytearray([8])
        for i in range(0, len(out), 255):
            chunk = out[i:i + 255]
            blocks += bytes([len(chunk)]) + chunk
        return bytes(blocks + b"\x00")

    pal = list(palette) + [(0, 0, 0)] * (256 - len(palette))
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, h, 0xf7, 0, 0))
    for r, g, b in pal:
        data += bytes([r, g, b])
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        data += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 0, 0)
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data += lzw(frame)
    data += b"\x3b"
    with open(path, "wb") as f:
        f.write(data)


def bars_frames(w, h, colour_index, count):
    """Three bars rising and falling, a frame per step."""
    frames = []
    for step in range(count):
        px = [0] * (w * h)
        for bar in range(3):
            level = 0.35 + 0.65 * abs(math.sin((step / count + bar / 3.0) * math.pi))
            top = int(h - level * (h - 2))
            x0 = 3 + bar * (w - 6) // 3
            for y in range(top, h - 1):
                for x in range(x0, x0 + max(2, (w - 6) // 3 - 2)):
                    px[y * w + x] = colour_index
        frames.append(px)
    return frames


def main():
    for kind in ("sc", "yc", "yc1", "zd", "zd1"):
        card_icon("icon_%s.png" % kind, kind, GREY)
        card_icon("icon_%s_sel.png" % kind, kind, BLUE)
    # Expired veil mark: a round stamp; the client writes the word for expired
    # across its middle.
    c = Canvas(65, 65)
    c.circle(32.5, 32.5, 31, (255, 255, 255, 230), ring=3)
    c.circle(32.5, 32.5, 27, (255, 255, 255, 200), ring=1.5)
    c.save("kc_ygq.png")
    # Live mark behind "Live broadcast".
    c = Canvas(73, 20)
    c.round_rect(0, 0, 73, 20, 10, RED)
    c.circle(11, 10, 4, WHITE)
    c.save("kc_zbz.png")
    # Empty state: a stack of cards.
    c = Canvas(100, 90)
    c.round_rect(18, 8, 82, 60, 6, (0xdf, 0xe7, 0xf5, 255))
    c.round_rect(10, 20, 90, 76, 6, (0xc9, 0xd7, 0xf0, 255))
    c.rect(24, 36, 76, 40, WHITE)
    c.rect(24, 46, 60, 50, WHITE)
    c.save("img_zwkc.png")
    # Details page.
    # Its back arrow, dark on the light page and light on the dark one.
    for name, colour in (("icon_xt_fh.png", (0x33, 0x33, 0x33, 255)), ("dark/icon_xt_fh.png", (0xb6, 0xb8, 0xc0, 255))):
        c = Canvas(9, 16)
        c.line(8, 1, 1, 8, 2, colour)
        c.line(1, 8, 8, 15, 2, colour)
        c.save(name)
    for name, colour in (("icon_xq_qfw", (0x3a, 0x7f, 0xff, 255)), ("icon_xq_qfw1", (0x1a, 0x61, 0xe5, 255))):
        c = Canvas(56, 56)
        c.circle(28, 28, 27, colour)
        c.round_rect(15, 18, 41, 36, 5, WHITE)
        c.line(20, 36, 16, 42, 3, WHITE)
        c.save(name + ".png")
    for name, fill, w in (("icon_xx", (0xff, 0xb4, 0x00, 255), 20), ("icon_xx1", (0xdd, 0xdd, 0xdd, 255), 21)):
        c = Canvas(w, 20)
        pts = [(10 + 9.5 * math.cos(math.pi / 2 + k * math.pi / 5) * (1 if k % 2 == 0 else 0.45),
                10 - 9.5 * math.sin(math.pi / 2 + k * math.pi / 5) * (1 if k % 2 == 0 else 0.45)) for k in range(10)]
        for y in range(20):
            for x in range(w):
                px, py, inside = x + 0.5, y + 0.5, False
                for i in range(10):
                    (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % 10]
                    if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                        inside = not inside
                if inside:
                    c.blend(x, y, fill)
        c.save(name + ".png")
    c = Canvas(100, 90)
    c.round_rect(14, 10, 86, 70, 8, (0xdf, 0xe7, 0xf5, 255))
    c.line(30, 30, 70, 30, 4, WHITE)
    c.line(30, 44, 58, 44, 4, WHITE)
    c.line(30, 70, 24, 82, 6, (0xdf, 0xe7, 0xf5, 255))
    c.save("img_zwpj.png")
    c = Canvas(148, 36)
    c.round_rect(0, 0, 148, 36, 18, (0xf6, 0x51, 0x64, 240))
    c.save("img_zhibo.png")
    c = Canvas(20, 20)
    c.line(6, 6, 14, 14, 2, WHITE)
    c.line(14, 6, 6, 14, 2, WHITE)
    c.save("livedelivery_close.png")
    for name, colour in (("icon_tc_gb", (0x99, 0x99, 0x99, 255)), ("icon_tc_gb1", BLUE)):
        c = Canvas(20, 20)
        c.line(5, 5, 15, 15, 2, colour)
        c.line(15, 5, 5, 15, 2, colour)
        c.save(name + ".png")
    for i, colour in enumerate(((0x3a, 0x7f, 0xff, 255), (0x2c, 0xb8, 0x6b, 255), (0xff, 0x9f, 0x1a, 255),
                                (0xa0, 0x5c, 0xf0, 255)), start=1):
        c = Canvas(42, 42)
        c.circle(21, 21, 8, colour)
        c.circle(21, 21, 14, colour, ring=2)
        c.save("icon_xq+dian%d.png" % i)
    for name, (x0, y0, x1, y1, x2, y2) in (("icon_xq_up", (5, 13, 10, 7, 15, 13)), ("icon_xq_down", (5, 7, 10, 13, 15, 7))):
        c = Canvas(20, 20)
        c.line(x0, y0, x1, y1, 2, (0x99, 0x99, 0x99, 255))
        c.line(x1, y1, x2, y2, 2, (0x99, 0x99, 0x99, 255))
        c.save(name + ".png")
    kinds = (("sp", (0x3a, 0x7f, 0xff, 255)), ("zb", RED), ("zb1", (0xbb, 0xbb, 0xbb, 255)),
             ("hf", (0x2c, 0xb8, 0x6b, 255)), ("sj", (0xff, 0x9f, 0x1a, 255)), ("wz", (0xa0, 0x5c, 0xf0, 255)),
             ("zl", (0xfc, 0x77, 0x73, 255)))
    for kind, colour in kinds:
        c = Canvas(45, 45)
        c.round_rect(4, 4, 41, 41, 10, colour)
        c.round_rect(14, 14, 31, 31, 3, WHITE)
        c.save("icon_xq_%s.png" % kind)
    c = Canvas(45, 45)
    c.circle(22.5, 22.5, 22, (0xc9, 0xd7, 0xf0, 255))
    c.circle(22.5, 17, 8, WHITE)
    c.circle(22.5, 40, 14, WHITE)
    c.save("head.png")
    os.makedirs("default", exist_ok=True)
    gif("icon_live_move.gif", bars_frames(20, 20, 1, 8), 20, 20, [(255, 255, 255), (0xf6, 0x51, 0x64)])
    gif("default/class_on.gif", bars_frames(20, 20, 1, 8), 20, 20, [(0xf6, 0x51, 0x64), (255, 255, 255)])


if __name__ == "__main__":
    # Help, and arguments it does not take, answer before a picture is drawn.
    argparse.ArgumentParser(description=__doc__.splitlines()[0]).parse_args()
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    main()
